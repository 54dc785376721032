// A bookmark's own icon as a Netscape file carries it: a data URL of an RGBA PNG.
#ifndef ICON_ICON_PNG_H
#define ICON_ICON_PNG_H

#include <string>

#include "platform/SupportDefs.h"

// Sets url to "data:image/png;base64,..." of large_icon, 32 x 32 palette indices, or of
// mini_icon, 16 x 16 of them, when there is no large one (an icon that is not there is
// nullptr), and returns true. Index 255 is a transparent pixel, any other the colour that
// converts back to it. The same icon gives the same bytes on every run. Without either,
// the vector icon (vector_length bytes as Haiku keeps them, none for none) is drawn at
// 32 x 32 where libbe is there. Returns false, url empty, when there is no icon to give or libpng
// fails. The PNGs of the last few hundred distinct icons are kept, so that a site's icon
// on many bookmarks is encoded once. One call runs at a time.
bool icon_data_url(const uint8* mini_icon, const uint8* large_icon,
	const char* vector_icon, size_t vector_length, std::string* url);

// The PNG of a size x size icon of palette indices, appended to png.
bool encode_icon_png(const uint8* indices, uint32 size, std::string* png);

#endif
