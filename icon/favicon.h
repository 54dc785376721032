// The favicon conversion: a link's icon, given as a data URL of a PNG, made into the two
// 8-bit icons that Haiku keeps with a file.
#ifndef ICON_FAVICON_H
#define ICON_FAVICON_H

#include "bookmark/bookmark.h"
#include "platform/SupportDefs.h"

// The largest picture taken, in either direction; anything larger gives no icon.
const uint32 favicon_limit = 512;

// The icons as Haiku's BNodeInfo::SetIcon keeps them: B_CMAP8 palette indices, row by
// row from the top, without padding; index 255 is a transparent pixel. mini_icon is
// 16 x 16, large_icon 32 x 32.

struct favicon_icons {
	uint8 mini_icon[mini_icon_size];
	uint8 large_icon[large_icon_size];
};

// Converts the value of a link's ICON attribute (length bytes, no terminator needed):
// "data:" in any case, any media type and parameters, ";base64," in any case, then
// base64 of a PNG. Returns true and fills icons when it gives both icons; returns false,
// leaving icons as they were, for anything else: another kind of address, bad base64,
// bytes that are not a PNG, a PNG larger than favicon_limit either way, or one that
// libpng refuses. Nothing is printed. The same text converted again in a run is mostly
// taken from a small cache of recent results (texts of up to 64 KB). The conversion keeps
// its buffers and that cache between calls, so one call runs at a time.
bool convert_favicon(const char* value, size_t length, favicon_icons* icons);

// The two steps of convert_favicon without the cache: where the base64 text of a value
// starts (its length in *text_length), or nullptr for a value that is no such data URL;
// and that text converted. Both are what convert_favicon does with a text it has not
// kept; the second keeps buffers of each thread's own, so that the favicon thread and
// the main thread never share them.
const char* favicon_base64(const char* value, size_t length, size_t* text_length);
bool convert_favicon_text(const char* text, size_t length, favicon_icons* icons);

// The same for the PNG bytes themselves, without the cache.
bool convert_png(const uint8* png, size_t length, favicon_icons* icons);

#endif
