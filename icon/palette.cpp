// Haiku's system palette and the app_server's map of colours to it.
#include "icon/palette.h"

#include <stdlib.h>

#include <algorithm>

// Haiku's system palette, the colour of each index; 255 is B_TRANSPARENT_MAGIC_CMAP8.
static const uint8 system_palette[256][3] = {
	{0, 0, 0}, {8, 8, 8}, {16, 16, 16}, {24, 24, 24}, {32, 32, 32},
	{40, 40, 40}, {48, 48, 48}, {56, 56, 56}, {64, 64, 64}, {72, 72, 72},
	{80, 80, 80}, {88, 88, 88}, {96, 96, 96}, {104, 104, 104}, {112, 112, 112},
	{120, 120, 120}, {128, 128, 128}, {136, 136, 136}, {144, 144, 144}, {152, 152, 152},
	{160, 160, 160}, {168, 168, 168}, {176, 176, 176}, {184, 184, 184}, {192, 192, 192},
	{200, 200, 200}, {208, 208, 208}, {216, 216, 216}, {224, 224, 224}, {232, 232, 232},
	{240, 240, 240}, {248, 248, 248}, {0, 0, 255}, {0, 0, 229}, {0, 0, 204},
	{0, 0, 179}, {0, 0, 154}, {0, 0, 129}, {0, 0, 105}, {0, 0, 80},
	{0, 0, 55}, {0, 0, 30}, {255, 0, 0}, {228, 0, 0}, {203, 0, 0},
	{178, 0, 0}, {153, 0, 0}, {128, 0, 0}, {105, 0, 0}, {80, 0, 0},
	{55, 0, 0}, {30, 0, 0}, {0, 255, 0}, {0, 228, 0}, {0, 203, 0},
	{0, 178, 0}, {0, 153, 0}, {0, 128, 0}, {0, 105, 0}, {0, 80, 0},
	{0, 55, 0}, {0, 30, 0}, {0, 152, 51}, {255, 255, 255}, {203, 255, 255},
	{203, 255, 203}, {203, 255, 152}, {203, 255, 102}, {203, 255, 51}, {203, 255, 0},
	{152, 255, 255}, {152, 255, 203}, {152, 255, 152}, {152, 255, 102}, {152, 255, 51},
	{152, 255, 0}, {102, 255, 255}, {102, 255, 203}, {102, 255, 152}, {102, 255, 102},
	{102, 255, 51}, {102, 255, 0}, {51, 255, 255}, {51, 255, 203}, {51, 255, 152},
	{51, 255, 102}, {51, 255, 51}, {51, 255, 0}, {255, 152, 255}, {255, 152, 203},
	{255, 152, 152}, {255, 152, 102}, {255, 152, 51}, {255, 152, 0}, {0, 102, 255},
	{0, 102, 203}, {203, 203, 255}, {203, 203, 203}, {203, 203, 152}, {203, 203, 102},
	{203, 203, 51}, {203, 203, 0}, {152, 203, 255}, {152, 203, 203}, {152, 203, 152},
	{152, 203, 102}, {152, 203, 51}, {152, 203, 0}, {102, 203, 255}, {102, 203, 203},
	{102, 203, 152}, {102, 203, 102}, {102, 203, 51}, {102, 203, 0}, {51, 203, 255},
	{51, 203, 203}, {51, 203, 152}, {51, 203, 102}, {51, 203, 51}, {51, 203, 0},
	{255, 102, 255}, {255, 102, 203}, {255, 102, 152}, {255, 102, 102}, {255, 102, 51},
	{255, 102, 0}, {0, 102, 152}, {0, 102, 102}, {203, 152, 255}, {203, 152, 203},
	{203, 152, 152}, {203, 152, 102}, {203, 152, 51}, {203, 152, 0}, {152, 152, 255},
	{152, 152, 203}, {152, 152, 152}, {152, 152, 102}, {152, 152, 51}, {152, 152, 0},
	{102, 152, 255}, {102, 152, 203}, {102, 152, 152}, {102, 152, 102}, {102, 152, 51},
	{102, 152, 0}, {51, 152, 255}, {51, 152, 203}, {51, 152, 152}, {51, 152, 102},
	{51, 152, 51}, {51, 152, 0}, {230, 134, 0}, {255, 51, 203}, {255, 51, 152},
	{255, 51, 102}, {255, 51, 51}, {255, 51, 0}, {0, 102, 51}, {0, 102, 0},
	{203, 102, 255}, {203, 102, 203}, {203, 102, 152}, {203, 102, 102}, {203, 102, 51},
	{203, 102, 0}, {152, 102, 255}, {152, 102, 203}, {152, 102, 152}, {152, 102, 102},
	{152, 102, 51}, {152, 102, 0}, {102, 102, 255}, {102, 102, 203}, {102, 102, 152},
	{102, 102, 102}, {102, 102, 51}, {102, 102, 0}, {51, 102, 255}, {51, 102, 203},
	{51, 102, 152}, {51, 102, 102}, {51, 102, 51}, {51, 102, 0}, {255, 0, 255},
	{255, 0, 203}, {255, 0, 152}, {255, 0, 102}, {255, 0, 51}, {255, 175, 19},
	{0, 51, 255}, {0, 51, 203}, {203, 51, 255}, {203, 51, 203}, {203, 51, 152},
	{203, 51, 102}, {203, 51, 51}, {203, 51, 0}, {152, 51, 255}, {152, 51, 203},
	{152, 51, 152}, {152, 51, 102}, {152, 51, 51}, {152, 51, 0}, {102, 51, 255},
	{102, 51, 203}, {102, 51, 152}, {102, 51, 102}, {102, 51, 51}, {102, 51, 0},
	{51, 51, 255}, {51, 51, 203}, {51, 51, 152}, {51, 51, 102}, {51, 51, 51},
	{51, 51, 0}, {255, 203, 102}, {255, 203, 152}, {255, 203, 203}, {255, 203, 255},
	{0, 51, 152}, {0, 51, 102}, {0, 51, 51}, {0, 51, 0}, {203, 0, 255},
	{203, 0, 203}, {203, 0, 152}, {203, 0, 102}, {203, 0, 51}, {255, 227, 70},
	{152, 0, 255}, {152, 0, 203}, {152, 0, 152}, {152, 0, 102}, {152, 0, 51},
	{152, 0, 0}, {102, 0, 255}, {102, 0, 203}, {102, 0, 152}, {102, 0, 102},
	{102, 0, 51}, {102, 0, 0}, {51, 0, 255}, {51, 0, 203}, {51, 0, 152},
	{51, 0, 102}, {51, 0, 51}, {51, 0, 0}, {255, 203, 51}, {255, 203, 0},
	{255, 255, 0}, {255, 255, 51}, {255, 255, 102}, {255, 255, 152}, {255, 255, 203},
	{255, 255, 255},
};

// The app_server maps each 15-bit colour (r5, g5, b5) to the palette entry nearest to
// (r5 << 3, g5 << 3, b5 << 3) by the distance
//	((512 + m) * dr * dr >> 8) + 4 * dg * dg + ((767 - m) * db * db >> 8),
// with m the mean of the two reds, the lowest index winning a tie.
//
// The map is made for a block of 4 x 4 x 4 colours at a time. Over a block, an entry's
// distance is at least 2 dr^2 + 4 dg^2 + 2 db^2 with its least differences from the
// block, and less than 3 dr^2 + 4 dg^2 + 3 db^2 with its greatest (the weights of red
// and blue lie between 512 / 256 and 767 / 256). An entry whose least distance exceeds
// another's greatest is nearest to no colour of the block, so each colour is compared
// only with the few entries that remain (a dozen on average), in the order of their
// index, so that the lowest index wins a tie as in a search of all 256.
static void
make_index_map(uint8* map)
{
	// The terms of those bounds, for each axis, each of its eight block positions and
	// each entry.
	static uint32 least_term[3][8][256], greatest_term[3][8][256];
	static const uint32 least_weight[3] = {2, 4, 2}, greatest_weight[3] = {3, 4, 3};
	for (int32 axis = 0; axis < 3; axis++) {
		for (int32 at = 0; at < 8; at++) {
			int32 low = at * 32, high = low + 24;
			for (int32 i = 0; i < 256; i++) {
				int32 v = system_palette[i][axis];
				int32 least = v < low ? low - v : v > high ? v - high : 0;
				int32 greatest = std::max(abs(v - low), abs(v - high));
				least_term[axis][at][i] = least_weight[axis] * least * least;
				greatest_term[axis][at][i] = greatest_weight[axis] * greatest * greatest;
			}
		}
	}
	for (int32 block = 0; block < 512; block++) {
		int32 rb = block >> 6, gb = block >> 3 & 7, bb = block & 7;
		uint32 bound = UINT32_MAX;
		for (int32 i = 0; i < 256; i++) {
			bound = std::min(bound, greatest_term[0][rb][i] + greatest_term[1][gb][i]
				+ greatest_term[2][bb][i]);
		}
		uint8 candidates[256];
		int32 count = 0;
		for (int32 i = 0; i < 256; i++) {
			if (least_term[0][rb][i] + least_term[1][gb][i] + least_term[2][bb][i] <= bound)
				candidates[count++] = i;
		}
		// The distance, taken apart: the red term and the blue weight depend on the red
		// alone, the green term on the green.
		uint32 red_term[256], green_sum[256], blue_weight[256];
		for (int32 r5 = rb * 4; r5 < rb * 4 + 4; r5++) {
			int32 r = r5 << 3;
			for (int32 j = 0; j < count; j++) {
				int32 er = system_palette[candidates[j]][0];
				int32 m = (r + er) / 2, dr = r - er;
				red_term[j] = ((512 + m) * dr * dr) >> 8;
				blue_weight[j] = 767 - m;
			}
			for (int32 g5 = gb * 4; g5 < gb * 4 + 4; g5++) {
				int32 g = g5 << 3;
				for (int32 j = 0; j < count; j++) {
					int32 dg = g - system_palette[candidates[j]][1];
					green_sum[j] = red_term[j] + 4 * dg * dg;
				}
				for (int32 b5 = bb * 4; b5 < bb * 4 + 4; b5++) {
					int32 b = b5 << 3;
					uint32 best = UINT32_MAX;
					uint8 best_index = 0;
					for (int32 j = 0; j < count; j++) {
						int32 db = b - system_palette[candidates[j]][2];
						uint32 distance = green_sum[j] + ((blue_weight[j] * db * db) >> 8);
						if (distance < best) {
							best = distance;
							best_index = candidates[j];
						}
					}
					map[r5 << 10 | g5 << 5 | b5] = best_index;
				}
			}
		}
	}
}

namespace {

struct index_map {
	uint8 bytes[32768];
	index_map() { make_index_map(bytes); }
};

}	// namespace

// Made at the first call, once, also when two threads convert favicons at the same time.
const uint8*
cmap8_index_map()
{
	static const index_map map;
	return map.bytes;
}

const uint8*
cmap8_color(uint8 index)
{
	return system_palette[index];
}

uint8
cmap8_index(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	return cmap8_index_in(cmap8_index_map(), red, green, blue, alpha);
}

const uint8*
cmap8_exported_color(uint8 index)
{
	static uint8 colors[256][3];
	static bool made = false;
	if (!made) {
		const uint8* map = cmap8_index_map();
		bool found[256] = {};
		for (int32 i = 0; i < 256; i++) {
			const uint8* rgb = system_palette[i];
			found[i] = cmap8_index_in(map, rgb[0], rgb[1], rgb[2], 255) == i;
			for (int32 axis = 0; axis < 3; axis++)
				colors[i][axis] = rgb[axis];
		}
		for (int32 c = 0; c < 32768; c++) {
			uint8 i = map[c];
			if (found[i])
				continue;
			found[i] = true;
			colors[i][0] = (c >> 10 & 31) << 3;
			colors[i][1] = (c >> 5 & 31) << 3;
			colors[i][2] = (c & 31) << 3;
		}
		made = true;
	}
	return colors[index];
}
