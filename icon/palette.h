// Haiku's 8-bit icon colours: the system palette of B_CMAP8 and the map that turns a
// colour into one of its indices, as the app_server gives it to every application.
#ifndef ICON_PALETTE_H
#define ICON_PALETTE_H

#include "platform/SupportDefs.h"

// The palette index of each 15-bit colour ((r >> 3) << 10 | (g >> 3) << 5 | b >> 3), as
// Haiku's app_server maps colours to its system palette: 32 768 entries, made on the
// first call.
const uint8* cmap8_index_map();

// The colour of a palette index in Haiku's system palette: its red, green and blue.
// Index 255 is a transparent pixel; its colour means nothing.
const uint8* cmap8_color(uint8 index);

// The palette index of an 8-bit RGBA pixel, as Haiku converts one: alpha below 128 is
// the transparent index, anything else the map's entry for its 15-bit colour.
inline uint8
cmap8_index_in(const uint8* map, uint32 red, uint32 green, uint32 blue, uint32 alpha)
{
	if (alpha < 128)
		return 255;
	return map[((red & 0xf8) << 7) | ((green & 0xf8) << 2) | (blue >> 3)];
}

uint8 cmap8_index(uint8 red, uint8 green, uint8 blue, uint8 alpha);

// The colour that an index is shown in outside Haiku, chosen so that the map gives the
// index back: its palette colour where it does, else the colour (r5 << 3, g5 << 3,
// b5 << 3) of the first 15-bit colour that the map gives it (the map takes a few
// palette colours to a neighbour of the same colour), else, for an index that the map
// never gives, its palette colour all the same. Made on the first call.
const uint8* cmap8_exported_color(uint8 index);

#endif
