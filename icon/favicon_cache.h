// A small cache of recent favicon conversions, by the base64 text they came from.
#ifndef ICON_FAVICON_CACHE_H
#define ICON_FAVICON_CACHE_H

#include <stddef.h>

#include "platform/SupportDefs.h"
#include "icon/favicon.h"

struct cache_slot;

// Where a text's result is kept, or would be: found by look_up_favicon, filled by
// remember_favicon.
struct favicon_place {
	uint64 hash;
	cache_slot* slot;	// none for a text too long to keep
	char* kept_text;
};

// Whether the text was converted lately: true, with *converted and, when it gave icons,
// *icons set as that conversion set them; false when it was not, with place set for
// remember_favicon.
bool look_up_favicon(const char* text, size_t length, favicon_place* place,
	bool* converted, favicon_icons* icons);

// Keeps the result of the text's conversion in the place that look_up_favicon gave.
void remember_favicon(const favicon_place& place, const char* text, size_t length,
	bool converted, const favicon_icons& icons);

#endif
