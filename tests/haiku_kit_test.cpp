// Tests of the build against Haiku's host kit: a converted tree read back through Haiku's
// own Storage Kit, as Tracker and WebPositive read it, and what Haiku's host libroot
// refuses.
#include <Bitmap.h>
#include <Node.h>
#include <NodeInfo.h>
#include <fs_attr.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "icon/palette.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "tests/e2e_support.h"

namespace {

const char mini_icon_name[] = "BEOS:M:STD_ICON";
const char large_icon_name[] = "BEOS:L:STD_ICON";
const type_code mini_icon_type = 'MICN';
const type_code large_icon_type = 'ICON';

// The bytes of an attribute as Haiku's libroot reads them, or "" when there is none.
std::string
raw_attr(const fs::path& path, const char* name)
{
	int fd = open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return "";
	std::string bytes(2048, '\0');
	ssize_t size = fs_read_attr(fd, name, 0, 0, bytes.data(), bytes.size());
	close(fd);
	bytes.resize(size > 0 ? size : 0);
	return bytes;
}

// One icon through BNodeInfo::GetIcon: in the 8-bit colour space its bytes are the
// attribute's, and Tracker's 32-bit one gets it too.
void
expect_icon(BNodeInfo& info, icon_size which, const std::string& attribute)
{
	SCOPED_TRACE(which == B_MINI_ICON ? "mini icon" : "large icon");
	float side = which == B_MINI_ICON ? 16 : 32;
	BBitmap indexed(BRect(0, 0, side - 1, side - 1), B_CMAP8);
	ASSERT_EQ(indexed.InitCheck(), B_OK);
	ASSERT_EQ(info.GetIcon(&indexed, which), B_OK);
	std::string rows;
	for (int32 y = 0; y < side; y++)
		rows.append((const char*)indexed.Bits() + y * indexed.BytesPerRow(), side);
	EXPECT_EQ(rows, attribute);
	BBitmap rgba(BRect(0, 0, side - 1, side - 1), B_RGBA32);
	ASSERT_EQ(rgba.InitCheck(), B_OK);
	EXPECT_EQ(info.GetIcon(&rgba, which), B_OK);
}

// What Tracker reads of a bookmark: its type, the application that opens it, and its own
// icons when it has them; without them it has none of its own, and Tracker shows the
// type's. Gives whether the entry had icons.
bool
expect_tracker_view(const fs::path& path)
{
	SCOPED_TRACE(path.string());
	BNode node(path.c_str());
	EXPECT_EQ(node.InitCheck(), B_OK);
	BNodeInfo info(&node);
	EXPECT_EQ(info.InitCheck(), B_OK);
	char type[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(info.GetType(type), B_OK);
	EXPECT_STREQ(type, bookmark_type);
	char app[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(info.GetPreferredApp(app), B_OK);
	EXPECT_STREQ(app, bookmark_app);

	std::string mini = raw_attr(path, mini_icon_name);
	std::string large = raw_attr(path, large_icon_name);
	if (mini.empty() && large.empty()) {
		BBitmap bitmap(BRect(0, 0, 15, 15), B_CMAP8);
		EXPECT_NE(info.GetIcon(&bitmap, B_MINI_ICON), B_OK);
		return false;
	}
	expect_icon(info, B_MINI_ICON, mini);
	expect_icon(info, B_LARGE_ICON, large);
	return true;
}

class HaikuKit : public Bmtree {
protected:
	// Converts an export into dir/name and gives the bookmark files there.
	std::vector<fs::path>
	convert(const fs::path& source, const char* name)
	{
		result r = run({source.string(), name});
		EXPECT_EQ(r.status, 0) << r.err;
		std::vector<fs::path> files;
		for (const auto& entry : fs::recursive_directory_iterator(dir / name)) {
			if (entry.is_regular_file())
				files.push_back(entry.path());
		}
		return files;
	}

	std::vector<fs::path>
	convert_example()
	{
		return convert(fs::path(BMTREE_EXAMPLES) / "bookmarks.html", "Bookmarks");
	}
};

}	// namespace

// The worked example, and an export whose links carry favicons of every kind: the icons
// are checked wherever a bookmark has them.
TEST_F(HaikuKit, TrackerReadsTheConvertedTree)
{
	std::vector<fs::path> files = convert_example();
	std::vector<fs::path> with_favicons = convert(fs::path(BMTREE_FIXTURES) / "favicons.html",
		"Favicons");
	ASSERT_FALSE(files.empty());
	ASSERT_FALSE(with_favicons.empty());
	files.insert(files.end(), with_favicons.begin(), with_favicons.end());
	for (const fs::path& path : files)
		expect_tracker_view(path);
}

// A bookmark that carries its own icons, as one written from an export with favicons:
// both icon attributes, each row by row in the system palette.
TEST_F(HaikuKit, TrackerReadsABookmarksOwnIcons)
{
	std::vector<fs::path> files = convert_example();
	ASSERT_FALSE(files.empty());
	const fs::path& path = files.front();
	std::string mini(256, '\0'), large(1024, '\0');
	for (size_t i = 0; i < mini.size(); i++)
		mini[i] = (char)(i % 255);	// every index but the transparent one, 255
	for (size_t i = 0; i < large.size(); i++)
		large[i] = (char)((i / 32 + i % 32) % 256);
	int fd = open(path.c_str(), O_RDONLY);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(fs_write_attr(fd, mini_icon_name, mini_icon_type, 0, mini.data(), mini.size()),
		(ssize_t)mini.size());
	EXPECT_EQ(fs_write_attr(fd, large_icon_name, large_icon_type, 0, large.data(),
		large.size()), (ssize_t)large.size());
	close(fd);
	EXPECT_TRUE(expect_tracker_view(path));
}

// Haiku's host libroot keeps an attribute of at most 40 960 bytes, and refuses a longer
// one before it reaches the file system; BFS itself has no such small bound.
TEST_F(HaikuKit, HostLibrootRefusesAnAttributeOverItsBound)
{
	write_file(dir / "entry", "");
	bm::BNode node((dir / "entry").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	std::string value(40961, 'x');
	EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, value.data(), value.size()),
		B_BAD_VALUE);
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("META:url", &info), B_ENTRY_NOT_FOUND);
}

// A bookmark with only a vector icon has it drawn at 32 x 32 by Haiku's BIconUtils, and
// bmtree reads the PNG back as that icon; one whose vector icon cannot be read has no icon,
// and what Haiku's importer says of it (on standard output) is not in the file.
TEST_F(HaikuKit, VectorIconsAreDrawn)
{
	// Haiku's HVIF: "ncif", one opaque red style, one closed path of four straight points
	// (the left half of the 64 x 64 icon space), one shape of that path in that style.
	const uint8 left_half[] = {'n', 'c', 'i', 'f', 1, 1, 0xFF, 0x00, 0x00, 0xFF,
		1, 0x0A, 4, 32, 32, 64, 32, 64, 96, 32, 96,
		1, 10, 0, 1, 0, 0};
	const uint8 broken[] = {'n', 'c', 'i', 'f', 1, 1};
	fs::create_directory(dir / "S");
	const struct {
		const char* name;
		const uint8* icon;
		size_t size;
	} entries[] = {{"Broken", broken, sizeof(broken)},
		{"Vector", left_half, sizeof(left_half)}};
	for (const auto& e : entries) {
		fs::path path = dir / "S" / e.name;
		write_file(path, "");
		bm::BNode node(path.c_str());
		ASSERT_EQ(node.InitCheck(), B_OK);
		std::string type = mime_of(bookmark_type);
		std::string url = string_of(std::string("http://") + e.name + "/");
		ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, type.data(),
			type.size()), (ssize_t)type.size());
		ASSERT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, url.data(), url.size()),
			(ssize_t)url.size());
		ASSERT_EQ(node.WriteAttr("BEOS:ICON", 'VICN', 0, e.icon, e.size), (ssize_t)e.size);
	}
	result r = run_program(BMEXPORT_BIN, {"S"}, dir, {}, "bmexport");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_NE(r.out.find("<DT><A HREF=\"http://Broken/\" ADD_DATE=\""), std::string::npos);
	EXPECT_EQ(r.out.find("Flat"), std::string::npos) << r.out;
	size_t icon = r.out.find(" ICON=\"data:image/png;base64,");
	ASSERT_NE(icon, std::string::npos) << r.out;
	EXPECT_EQ(r.out.find(" ICON=", icon + 1), std::string::npos) << r.out;
	EXPECT_GT(icon, r.out.find("http://Vector/"));

	write_file(dir / "H.html", r.out);
	ASSERT_EQ(run({"H.html", "T"}).status, 0);
	// Read through the platform layer, as bmexport reads it.
	std::string large(1024, '\0');
	{
		bm::BNode node((dir / "T" / "Vector").c_str());
		ASSERT_EQ(node.ReadAttr(large_icon_name, large_icon_type, 0, large.data(),
			large.size()), 1024);
	}
	uint8 red = (uint8)large[0];
	EXPECT_NE(red, 255);
	const uint8* rgb = cmap8_exported_color(red);
	EXPECT_EQ(rgb[0], 0xFF);
	EXPECT_EQ(rgb[1], 0x00);
	EXPECT_EQ(rgb[2], 0x00);
	// The columns beside the edge may be blended; the others are the style or nothing.
	for (int32 y = 0; y < 32; y++) {
		for (int32 x = 0; x < 32; x++) {
			if (x == 15 || x == 16)
				continue;
			EXPECT_EQ((uint8)large[y * 32 + x], x < 16 ? red : 255) << x << ", " << y;
		}
	}
	attr_info info;
	EXPECT_EQ(bm::BNode((dir / "T" / "Broken").c_str()).GetAttrInfo(large_icon_name, &info),
		B_ENTRY_NOT_FOUND);
}
