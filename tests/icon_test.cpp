// End-to-end tests of the icons that a link's favicon gives its bookmark: the attributes
// in a tree and in an archive, a later run without one, and how bmls shows them.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/SupportDefs.h"
#include "platform/ZipArchive.h"
#include "tests/e2e_support.h"
#include "tests/row_name.h"
#include "tests/terminal_run.h"

using bm::BZipArchive;

namespace {

const char* const icon_url = small_icon_url;

// Red and blue in Haiku's system palette; 255 is transparent.
const uint8 red = 42, blue = 32, clear = 255;

// The icon of size x size that the picture gives: each of its pixels scale times over.
std::string
expected_icon(int size)
{
	int scale = size / 16;
	std::string icon;
	for (int y = 0; y < size; y++) {
		int row = y / scale;
		for (int x = 0; x < size; x++) {
			uint8 index = clear;
			if (x / scale < 15)
				index = row <= 2 ? red : row == 5 ? blue : clear;
			icon += (char)index;
		}
	}
	return icon;
}

// The type code, little-endian, then the bytes.
std::string
raw_of(type_code type, const std::string& bytes)
{
	std::string raw;
	for (int i = 0; i < 4; i++)
		raw += (char)(type >> (8 * i));
	return raw + bytes;
}

std::string
icon_input(const char* icon = icon_url)
{
	std::string attribute = icon != nullptr ? std::string(" ICON=\"") + icon + "\"" : "";
	return netscape("<DT><A HREF=\"http://a.example/\"" + attribute + ">A</A>\n"
		"<DD>About A\n"
		"<DT><A HREF=\"http://b.example/\" ICON=\"data:image/png;base64,bm90IGEgUE5H\">B</A>\n");
}

class BmtreeIcons : public Bmtree {
};

// The favicon becomes both icons, after every other attribute; a value that is no PNG
// gives none and says nothing. An archive holds the same attributes.
TEST_F(BmtreeIcons, FaviconBecomesBothIconsInTreeAndArchive)
{
	write_file(dir / "in.html", icon_input());
	result r = run({"in.html", "Tree"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	expect_bookmark(dir / "Tree" / "A", "http://a.example/", "A", nullptr, "About A");
	EXPECT_EQ(raw_attr(dir / "Tree" / "A", "BEOS:M:STD_ICON"),
		raw_of(B_MINI_ICON_TYPE, expected_icon(16)));
	EXPECT_EQ(raw_attr(dir / "Tree" / "A", "BEOS:L:STD_ICON"),
		raw_of(B_LARGE_ICON_TYPE, expected_icon(32)));
	expect_bookmark(dir / "Tree" / "B", "http://b.example/", "B");
	EXPECT_EQ(raw_attr(dir / "Tree" / "B", "BEOS:M:STD_ICON"), "<missing>");
	EXPECT_EQ(raw_attr(dir / "Tree" / "B", "BEOS:L:STD_ICON"), "<missing>");

	r = run({"in.html", "Tree.zip"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	BZipArchive archive((dir / "Tree.zip").c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	int64 index;
	ASSERT_EQ(archive.FindEntry("Tree/A", &index), B_OK);
	zip_entry_info info;
	ASSERT_EQ(archive.GetEntryInfo(index, &info), B_OK);
	std::vector<std::string> names;
	std::string mini, large;
	size_t offset = 0;
	zip_attr attr;
	while (next_zip_attr(info.attributes, info.attributes_size, &offset, &attr) == B_OK) {
		names.push_back(attr.name);
		std::string bytes((const char*)attr.data, attr.size);
		if (names.back() == "BEOS:M:STD_ICON" && attr.type == B_MINI_ICON_TYPE)
			mini = bytes;
		else if (names.back() == "BEOS:L:STD_ICON" && attr.type == B_LARGE_ICON_TYPE)
			large = bytes;
	}
	EXPECT_EQ(names, (std::vector<std::string>{"BEOS:TYPE", "BEOS:PREF_APP", "META:url",
		"META:title", "META:description", "BEOS:M:STD_ICON", "BEOS:L:STD_ICON"}));
	EXPECT_EQ(mini, expected_icon(16));
	EXPECT_EQ(large, expected_icon(32));
}

// As with keywords, a link that has no icon this time takes away the icons that an
// earlier run wrote: a bookmark written again is the new link whole.
TEST_F(BmtreeIcons, LinkWithoutIconTakesTheEarlierIconAway)
{
	write_file(dir / "in.html", icon_input());
	ASSERT_EQ(run({"in.html", "Tree"}).status, 0);
	ASSERT_EQ(raw_attr(dir / "Tree" / "A", "BEOS:L:STD_ICON"),
		raw_of(B_LARGE_ICON_TYPE, expected_icon(32)));
	write_file(dir / "in.html", icon_input(nullptr));
	result r = run({"in.html", "Tree"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(raw_attr(dir / "Tree" / "A", "BEOS:M:STD_ICON"), "<missing>");
	EXPECT_EQ(raw_attr(dir / "Tree" / "A", "BEOS:L:STD_ICON"), "<missing>");
}

class BmlsMarksAndDrawsTheIcon : public BmtreeIcons,
	public testing::WithParamInterface<const char*> {
};

// bmls marks the entry that has both icons, and with -i draws the small one before it. On a
// terminal it draws in colour: two pixel rows a cell, the upper half block over the lower
// pixel's colour, a half block alone where the other pixel is transparent, a blank where
// both are. Elsewhere (a file, a pipe), and where NO_COLOR is set to anything, it draws the
// shape alone, without an escape sequence: a full block where both pixels are opaque.
TEST_P(BmlsMarksAndDrawsTheIcon, OfATreeOrAnArchive)
{
	const char* listed = GetParam();
	write_file(dir / "in.html", icon_input());
	ASSERT_EQ(run({"in.html", listed}).status, 0);
	const std::string listing = "A <http://a.example/> [icon]\n    About A\n"
		"B <http://b.example/>\n";
	auto line = [](const std::string& cell, const std::string& blank, const char* end) {
		std::string text;
		for (int i = 0; i < 15; i++)
			text += cell;
		return text + blank + end;
	};
	std::string colour = line("\033[0;38;2;255;0;0;48;2;255;0;0m\xE2\x96\x80", "\033[0m ",
		"\033[0m\n") + line("\033[0;38;2;255;0;0m\xE2\x96\x80", "\033[0m ", "\033[0m\n")
		+ line("\033[0;38;2;0;0;255m\xE2\x96\x84", "\033[0m ", "\033[0m\n");
	std::string shape = line("\xE2\x96\x88", " ", "\n") + line("\xE2\x96\x80", " ", "\n")
		+ line("\xE2\x96\x84", " ", "\n");
	for (int i = 0; i < 5; i++) {
		colour += line("\033[0m ", "\033[0m ", "\033[0m\n");
		shape += line(" ", " ", "\n");
	}
	result r = run_program(BMLS_BIN, {listed}, dir, {}, "bmls");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, listing);
	r = run_program(BMLS_BIN, {"-i", listed}, dir, {}, "bmls");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, shape + listing);

	static const struct {
		const char* environment;
		bool in_colour;
	} terminal_rows[] = {
		{"NO_COLOR_IS_NOT_SET=1", true},
		{"NO_COLOR=", true},	// set but empty, which no-color.org takes for unset
		{"NO_COLOR=1", false},
	};
	for (const auto& row : terminal_rows) {
		SCOPED_TRACE(row.environment);
		terminal_result t = run_on_terminal(BMLS_BIN, "bmls", {"-i", listed}, dir, true,
			false, {row.environment});
		EXPECT_EQ(t.status, 0);
		EXPECT_EQ(t.err, "");
		EXPECT_EQ(t.terminal, (row.in_colour ? colour : shape) + listing);
	}
}

INSTANTIATE_TEST_SUITE_P(BmtreeIcons, BmlsMarksAndDrawsTheIcon,
	testing::Values("Tree", "Tree.zip"),
	[](const testing::TestParamInfo<const char*>& row) { return row_name(row.param); });

// An icon of the wrong size is none to Tracker, nor to bmls.
TEST_F(BmtreeIcons, BmlsDrawsNoIconOfTheWrongSize)
{
	write_file(dir / "in.html", icon_input());
	ASSERT_EQ(run({"in.html", "Tree"}).status, 0);
	ASSERT_EQ(setxattr((dir / "Tree" / "A").c_str(), "user.haiku.BEOS:L:STD_ICON",
		raw_of(B_LARGE_ICON_TYPE, "short").data(), 9, 0), 0);
	result r = run_program(BMLS_BIN, {"-i", "Tree"}, dir, {}, "bmls");
	EXPECT_EQ(r.out, "A <http://a.example/>\n    About A\nB <http://b.example/>\n");
}

}	// namespace
