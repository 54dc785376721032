// The scaling of a favicon's picture to Haiku's two icons.
#ifndef ICON_ICON_SCALING_H
#define ICON_ICON_SCALING_H

#include "platform/SupportDefs.h"
#include "icon/favicon.h"

// Makes both icons of the picture, width x height pixels of 8-bit RGBA, in palette
// indices: a picture of k times an icon's size both ways is averaged over k x k blocks,
// the colours weighted by their alpha, so that a transparent pixel lends a block no
// colour; any other is sampled at the pixel nearest to each icon pixel's centre, which
// doubles each pixel of a 16 x 16 picture in the 32 x 32 icon.
void scale_icons(const uint8* pixels, uint32 width, uint32 height, favicon_icons* icons);

#endif
