// The favicon conversion, from a data URL to the two icons.
#include "icon/favicon.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "icon/base64.h"
#include "icon/favicon_cache.h"
#include "icon/icon_scaling.h"
#include "icon/png_decoding.h"

static bool
convert_source(png_source* source, favicon_icons* icons)
{
	uint32 width, height;
	const uint8* pixels = decode_png(source, &width, &height);
	if (pixels == nullptr)
		return false;
	scale_icons(pixels, width, height, icons);
	return true;
}

bool
convert_png(const uint8* png, size_t length, favicon_icons* icons)
{
	png_source source;
	source.next = png;
	source.left = length;
	source.text = source.text_end = nullptr;
	return convert_source(&source, icons);
}

static inline bool
same_letters(const char* text, const char* lower, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		char c = text[i];
		if (c >= 'A' && c <= 'Z')
			c += 'a' - 'A';
		if (c != lower[i])
			return false;
	}
	return true;
}

const char*
favicon_base64(const char* value, size_t length, size_t* text_length)
{
	// "data:", the media type and its parameters (whatever they say: the bytes decide),
	// and ";base64" just before the first comma.
	if (length < 5 || !same_letters(value, "data:", 5))
		return nullptr;
	const char* comma = static_cast<const char*>(memchr(value + 5, ',', length - 5));
	if (comma == nullptr || comma - (value + 5) < 7
		|| !same_letters(comma - 7, ";base64", 7))
		return nullptr;
	const char* text = comma + 1;
	*text_length = length - (text - value);
	return text;
}

bool
convert_favicon_text(const char* text, size_t length, favicon_icons* icons)
{
	if (!is_base64(text, length))
		return false;
	png_source source;
	source.left = 0;
	source.text = text;
	source.text_end = text + length;
	return convert_source(&source, icons);
}

bool
convert_favicon(const char* value, size_t length, favicon_icons* icons)
{
	size_t text_length;
	const char* text = favicon_base64(value, length, &text_length);
	if (text == nullptr)
		return false;

	favicon_place place;
	bool converted = false;
	if (look_up_favicon(text, text_length, &place, &converted, icons))
		return converted;

	favicon_icons made;
	converted = convert_favicon_text(text, text_length, &made);
	remember_favicon(place, text, text_length, converted, made);
	if (converted)
		*icons = made;
	return converted;
}
