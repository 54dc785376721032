// Tests of the palette: the colours an icon is exported in convert back to its indices,
// and the colour map is Haiku's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "icon/palette.h"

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

// The colour map gives every 15-bit colour the index that Haiku's own gives it.
TEST(Palette, IndexMapIsHaikus)
{
	std::filesystem::path path = std::filesystem::path(BMTREE_HAIKU) / "index-map.bin";
	std::ifstream file(path, std::ios::binary);
	if (!file)
		GTEST_SKIP() << "no colour map at " << path;
	std::string haikus((std::istreambuf_iterator<char>(file)),
		std::istreambuf_iterator<char>());
	ASSERT_EQ(haikus.size(), 32768u);
	const uint8* map = cmap8_index_map();
	for (uint32 i = 0; i < 32768; i++) {
		if (map[i] != (uint8)haikus[i])
			FAIL() << "colour " << i << ": " << (int)map[i] << ", Haiku's "
				<< (int)(uint8)haikus[i];
	}
}
