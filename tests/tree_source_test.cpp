// Tests of the tree source through a writer that writes down what it is told: the roles
// of the folders, the titles that leave Haiku, the icons in the model's forms, and the
// entries that are no bookmarks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "platform/Errors.h"
#include "tree/tree_source.h"
#include "tests/export_support.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// One line per call; a folder titled "Pages" is the one the writer leaves out.
class recorder : public bookmark_writer {
public:
	void open_folder(const bookmark_folder& f) override
	{
		fOpen.push_back(f.title);
		log += std::string("open ") + f.title + (f.role == ROLE_TOOLBAR ? " toolbar" : "")
			+ (f.time.present && f.time.seconds > 0 ? " dated" : "") + "\n";
	}
	void close_folder() override
	{
		fLeftOut = fOpen.back() == "Pages";
		fOpen.pop_back();
		log += "close\n";
	}
	bool left_out() const override { return fLeftOut; }
	void add_bookmark(const bookmark_link& l) override
	{
		log += std::string("bookmark ") + l.title + " " + l.url
			+ (l.time.present && l.time.seconds > 0 ? " dated" : "");
		if (l.icon.form == ICON_INDEXED) {
			log += std::string(" indexed") + (l.icon.small != nullptr ? " small" : "")
				+ (l.icon.large != nullptr ? " large" : "");
		} else if (l.icon.form == ICON_VECTOR) {
			log += " vector=" + std::string(l.icon.address, l.icon.length);
		} else if (l.icon.form != ICON_NONE) {
			log += " other icon";
		}
		log += "\n";
	}
	void add_other() override { log += "other\n"; }
	void message(message_kind, const char*, size_t) override { log += "message\n"; }
	void message_about(message_kind, const char*, const char*) override
	{
		log += "message\n";
	}

	std::string log;

private:
	std::vector<std::string> fOpen;
	bool fLeftOut = false;
};

const type_code vector_type = 0x5649434E;	// 'VICN'

std::string
with_zero(const std::string& s)
{
	return s + std::string(1, '\0');
}

void
make_bookmark(const fs::path& path, const std::string& url)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.close();
	set_attr(path, "BEOS:TYPE", B_MIME_STRING_TYPE, with_zero("application/x-vnd.Be-bookmark"));
	set_attr(path, "META:url", B_STRING_TYPE, with_zero(url));
}

class TreeSource : public testing::Test {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("bmtree-source");
		ASSERT_FALSE(dir.empty());
	}

	void TearDown() override { remove_temp_dir(dir); }

	fs::path dir;
};

}	// namespace

// Only the bar at the top is the toolbar; a bookmark without a title, or with an empty
// one, leaves under its name, and one renamed by the user under the name it has now; the
// icons come as the entry keeps them; a file that is no bookmark and a symbolic link are
// other entries; a folder that the writer leaves out is skipped, as they are.
TEST_F(TreeSource, TellsTheWriterWhatTheTreeHolds)
{
	fs::path s = dir / "S";
	fs::create_directories(s / "Bookmark bar" / "Bookmark bar");
	fs::create_directories(s / "Pages");
	make_bookmark(s / "Bookmark bar" / "Bookmark bar" / "deep", "http://deep/");
	set_attr(s / "Bookmark bar" / "Bookmark bar" / "deep", "META:title", B_STRING_TYPE,
		with_zero("deep"));
	make_bookmark(s / "untitled", "http://u/");
	make_bookmark(s / "blank", "http://b/");
	set_attr(s / "blank", "META:title", B_STRING_TYPE, with_zero(""));
	make_bookmark(s / "Mine", "http://r/");
	set_attr(s / "Mine", "META:title", B_STRING_TYPE, with_zero("Theirs"));
	make_bookmark(s / "Same (2)", "http://n/");
	set_attr(s / "Same (2)", "META:title", B_STRING_TYPE, with_zero("Same"));
	make_bookmark(s / "small", "http://s/");
	set_attr(s / "small", "BEOS:M:STD_ICON", B_MINI_ICON_TYPE, std::string(256, '\x01'));
	make_bookmark(s / "vector", "http://v/");
	set_attr(s / "vector", "BEOS:ICON", vector_type, "ncif");
	std::ofstream(s / "notes").close();
	std::ofstream(s / "Pages" / "page.html").close();
	ASSERT_EQ(symlink("notes", (s / "zlink").c_str()), 0);

	recorder writer;
	reporter report("bmexport", stderr);
	tree_source source(&writer, &report, false);
	ASSERT_EQ(source.read(s.c_str(), nullptr), B_OK);
	EXPECT_EQ(writer.log,
		"open Bookmark bar toolbar dated\n"
		"open Bookmark bar dated\n"
		"bookmark deep http://deep/ dated\n"
		"close\n"
		"close\n"
		"open Pages dated\n"
		"other\n"
		"close\n"
		"bookmark blank http://b/ dated\n"
		"bookmark Mine http://r/ dated\n"
		"other\n"
		"bookmark Same http://n/ dated\n"
		"bookmark small http://s/ dated indexed small\n"
		"bookmark untitled http://u/ dated\n"
		"bookmark vector http://v/ dated vector=ncif\n"
		"other\n");
	EXPECT_EQ(source.skipped(), 4);
	EXPECT_FALSE(source.untyped_files());
}
