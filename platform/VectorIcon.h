// Vector icons (Haiku's HVIF, the "BEOS:ICON" attribute) drawn as pixels, through
// BIconUtils where libbe is there: on Haiku, and in a build against Haiku's host kit.
#ifndef PLATFORM_VECTOR_ICON_H
#define PLATFORM_VECTOR_ICON_H

#include <stddef.h>

#include "platform/SupportDefs.h"

// Draws the icon at size x size (at most 64) into rgba, four bytes a pixel (red, green,
// blue, alpha), row after row. B_NOT_SUPPORTED where libbe is not there; a failure of
// libbe's when the icon cannot be read.
status_t render_vector_icon(const uint8* data, size_t length, uint32 size, uint8* rgba);

#endif
