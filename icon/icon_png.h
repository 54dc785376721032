// A bookmark's own icon as a Netscape file carries it: a data URL of an RGBA PNG.
#ifndef ICON_ICON_PNG_H
#define ICON_ICON_PNG_H

#include <string>

#include "bookmark/bookmark.h"

// Sets url to "data:image/png;base64,..." of the bookmark's 32 x 32 icon, or of its
// 16 x 16 one when it has no valid large one, and returns true; returns false, url
// empty, when it has neither or libpng fails. Index 255 is a transparent pixel, any other
// the colour that converts back to it. The same icon gives the same bytes on every run;
// a bookmark with only a vector icon has it drawn at 32 x 32 where libbe is there, else
// no icon. The PNGs of the last few hundred distinct icons are kept, so that a site's
// icon on many bookmarks is encoded once. One call runs at a time.
bool icon_data_url(const bookmark& entry, std::string* url);

// The PNG of a size x size icon of palette indices, appended to png.
bool encode_icon_png(const uint8* indices, uint32 size, std::string* png);

#endif
