// The decoding of a favicon's PNG, lent whole or as base64, into 8-bit RGBA pixels.
#ifndef ICON_PNG_DECODING_H
#define ICON_PNG_DECODING_H

#include <stddef.h>

#include "platform/SupportDefs.h"

// The bytes that libpng reads: either lent whole, or decoded from checked base64 text a
// few kilobytes at a time into staged, so that no length of text needs a buffer of its
// size.
const size_t staged_room = 3072;	// a multiple of three: whole groups of four digits

struct png_source {
	const uint8* next;	// the bytes not read yet
	size_t left;
	const char* text;	// the base64 not decoded yet
	const char* text_end;
	uint8 staged[staged_room];
};

// Decodes the PNG that source gives, at most favicon_limit pixels either way, into a
// picture of 8-bit RGBA rows, and returns it, its size in width and height; null for
// bytes that are not a PNG or one that libpng refuses. The picture is reused from call to
// call, so it holds only until the next of the same thread.
const uint8* decode_png(png_source* source, uint32* width, uint32* height);

#endif
