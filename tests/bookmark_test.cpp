// Tests of the bookmark model's palette: the colours an icon is exported in convert back
// to its indices.
#include <gtest/gtest.h>

#include <set>

#include "bookmark/palette.h"

// Every index that the colour map gives is given back for its exported colour; the few
// whose palette colour the map takes to another index get the first colour it gives them.
TEST(ExportedColor, ConvertsBackToItsIndex)
{
	const uint8* map = cmap8_index_map();
	std::set<int> given(map, map + 32768);
	std::set<int> moved;
	for (int i = 0; i < 255; i++) {
		const uint8* rgb = cmap8_exported_color(i);
		const uint8* palette = cmap8_color(i);
		if (given.count(i) != 0) {
			EXPECT_EQ(cmap8_index(rgb[0], rgb[1], rgb[2], 255), i) << i;
		}
		if (rgb[0] != palette[0] || rgb[1] != palette[1] || rgb[2] != palette[2])
			moved.insert(i);
	}
	for (int i : {46, 50, 60, 97, 175, 214})
		EXPECT_EQ(moved.count(i), 1u) << i;
	for (int i : moved) {
		const uint8* rgb = cmap8_exported_color(i);
		int first = 0;
		while (map[first] != i)
			first++;
		EXPECT_EQ(rgb[0], (first >> 10 & 31) << 3) << i;
		EXPECT_EQ(rgb[1], (first >> 5 & 31) << 3) << i;
		EXPECT_EQ(rgb[2], (first & 31) << 3) << i;
	}
}
