// Tests of the tree and archive reader through a visitor that writes down what it is told:
// the kinds of entries, the forms of the type and of strings, the icons, the depth limit and
// the order options, for trees made in a temporary directory and for an archive.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/StorageDefs.h"
#include "platform/ZipArchive.h"
#include "tree/tree_reader.h"
#include "tests/export_support.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;
using bm::BNode;
using bm::BZipArchive;

namespace {

const char bookmark_mime[] = "application/x-vnd.Be-bookmark";
const type_code long_type = 0x4C4F4E47;	// 'LONG'
const type_code vector_type = 0x5649434E;	// 'VICN'

// One line per call, names relative to the folder read.
class recorder : public tree_visitor {
public:
	explicit recorder(const std::string& root) : fRoot(root) {}

	void open_folder(const folder& f) override
	{
		log += "open " + f.name + (f.time > 0 ? " dated" : "") + "\n";
	}

	void close_folder() override { log += "close\n"; }

	void add_entry(const bookmark& e) override
	{
		log += std::string(is_bookmark(e) ? "bookmark " : "file ") + e.name;
		if (!e.type.empty())
			log += " type=" + e.type;
		if (!e.url.empty())
			log += " url=" + e.url;
		if (e.has_title)
			log += " title=" + e.title;
		if (!e.keywords.empty())
			log += " keyw=" + e.keywords;
		if (!e.description.empty())
			log += " desc=" + e.description;
		if (e.has_mini_icon)
			log += " mini";
		if (e.has_large_icon)
			log += " large";
		if (!e.vector_icon.empty())
			log += " vector=" + std::to_string(e.vector_icon.size());
		log += "\n";
	}

	void add_other(const char* name) override { log += std::string("other ") + name + "\n"; }

	void failed(const char* path, const char* inner, status_t status) override
	{
		std::string p = path;
		if (p.rfind(fRoot, 0) == 0)
			p.erase(0, fRoot.size());
		log += "failed " + p + (inner != nullptr ? std::string(" ") + inner : "")
			+ (status == B_NAME_TOO_LONG ? " too deep" : " " + std::to_string(status))
			+ "\n";
	}

	std::string log;

private:
	std::string fRoot;
};

void
make_file(const fs::path& path)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
}

std::string
with_zero(const std::string& s)
{
	return s + std::string(1, '\0');
}

// A bookmark as Haiku's browser writes it: the type and the address, each with its zero.
void
make_bookmark(const fs::path& path, const std::string& url)
{
	make_file(path);
	set_attr(path, "BEOS:TYPE", B_MIME_STRING_TYPE, with_zero(bookmark_mime));
	set_attr(path, "META:url", B_STRING_TYPE, with_zero(url));
}

struct reader_case {
	const char* label;
	std::function<void(const fs::path& source)> make;	// a tree at source, or an archive
	std::function<void(tree_read_options* options)> options;	// nullptr: the defaults
	const char* log;
};

class TreeReader : public testing::TestWithParam<reader_case> {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("bmtree-reader");
		ASSERT_FALSE(dir.empty());
	}

	void TearDown() override { remove_temp_dir(dir); }

	fs::path dir;
};

// An archive of bookmarks (name, address) and folders (a name ending in '/'), all with one
// time but for those given their own.
void
make_archive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& e)
{
	BZipArchive archive(path.c_str(), B_WRITE_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	for (const auto& entry : e) {
		int64 index;
		if (entry.first.back() == '/') {
			std::string name = entry.first.substr(0, entry.first.size() - 1);
			ASSERT_EQ(archive.AddDirectory(name.c_str(), &index), B_OK);
		} else {
			std::vector<uint8> block(zip_attr_block_room);
			size_t used = 0;
			// The type without its zero, as a plain string; an empty address makes a
			// file that is no bookmark.
			ASSERT_EQ(add_zip_attr(block.data(), block.size(), &used, "BEOS:TYPE",
				B_STRING_TYPE, (const uint8*)bookmark_mime, strlen(bookmark_mime)), B_OK);
			if (!entry.second.empty()) {
				ASSERT_EQ(add_zip_attr(block.data(), block.size(), &used, "META:url",
					B_STRING_TYPE, (const uint8*)entry.second.c_str(),
					entry.second.size() + 1), B_OK);
			}
			ASSERT_EQ(archive.AddFile(entry.first.c_str(), block.data(), used, &index),
				B_OK);
		}
		ASSERT_EQ(archive.SetModificationTime(index, 1700000000), B_OK);
	}
	ASSERT_EQ(archive.Close(), B_OK);
}

const reader_case reader_cases[] = {
	// Each kind of entry, by the bytes of the names: a folder and what it holds, a
	// bookmark, a file that is none, and what is not a regular file (never followed).
	{"KindsOfEntries", [](const fs::path& s) {
		fs::create_directories(s / "folder" / "empty");
		make_bookmark(s / "folder" / "inner", "http://inner/");
		make_bookmark(s / "link", "http://a/");
		make_file(s / "plain");
		fs::create_symlink("link", s / "symlink");
		fs::create_directory_symlink("..", s / "up");
		ASSERT_EQ(mkfifo((s / "pipe").c_str(), 0644), 0);
	}, nullptr,
		"open folder dated\n"
		"open empty dated\n"
		"close\n"
		"bookmark inner type=application/x-vnd.Be-bookmark url=http://inner/\n"
		"close\n"
		"bookmark link type=application/x-vnd.Be-bookmark url=http://a/\n"
		"other pipe\n"
		"file plain\n"
		"other symlink\n"
		"other up\n"},
	// The type as a MIME string or a string, with or without its zero; of another type it
	// is no type at all.
	{"TypeForms", [](const fs::path& s) {
		fs::create_directory(s);
		const struct {
			const char* name;
			type_code type;
			bool zero;
		} forms[] = {{"a", B_MIME_STRING_TYPE, true}, {"b", B_MIME_STRING_TYPE, false},
			{"c", B_STRING_TYPE, true}, {"d", B_STRING_TYPE, false}, {"e", long_type, true}};
		for (const auto& f : forms) {
			make_bookmark(s / f.name, "http://x/");
			set_attr(s / f.name, "BEOS:TYPE", f.type,
				f.zero ? with_zero(bookmark_mime) : bookmark_mime);
		}
	}, nullptr,
		"bookmark a type=application/x-vnd.Be-bookmark url=http://x/\n"
		"bookmark b type=application/x-vnd.Be-bookmark url=http://x/\n"
		"bookmark c type=application/x-vnd.Be-bookmark url=http://x/\n"
		"bookmark d type=application/x-vnd.Be-bookmark url=http://x/\n"
		"file e url=http://x/\n"},
	// Strings in 255-byte blocks padded with zeros, as earlier bmtree wrote them, and
	// strings of another type, which count as strings; an empty title is still a title.
	{"StringForms", [](const fs::path& s) {
		fs::create_directory(s);
		make_bookmark(s / "a", "http://x/");
		set_attr(s / "a", "META:url", B_STRING_TYPE, "http://padded/" + std::string(241, '\0'));
		set_attr(s / "a", "META:title", B_STRING_TYPE, "Title" + std::string(250, '\0'));
		set_attr(s / "a", "META:keyw", long_type, "k1 k2");
		set_attr(s / "a", "META:description", B_STRING_TYPE, with_zero("d") + "after");
		make_bookmark(s / "b", "http://b/");
		set_attr(s / "b", "META:title", B_STRING_TYPE, "");
	}, nullptr,
		"bookmark a type=application/x-vnd.Be-bookmark url=http://padded/ title=Title "
		"keyw=k1 k2 desc=d\n"
		"bookmark b type=application/x-vnd.Be-bookmark url=http://b/ title=\n"},
	// Icons count only with Tracker's type and size; a vector icon only where the entry
	// has neither bitmap, and only of its own type.
	{"Icons", [](const fs::path& s) {
		fs::create_directory(s);
		make_bookmark(s / "both", "http://x/");
		set_attr(s / "both", "BEOS:M:STD_ICON", B_MINI_ICON_TYPE, std::string(256, 'm'));
		set_attr(s / "both", "BEOS:L:STD_ICON", B_LARGE_ICON_TYPE, std::string(1024, 'l'));
		set_attr(s / "both", "BEOS:ICON", vector_type, "ncif-bytes");
		make_bookmark(s / "wrong", "http://x/");
		set_attr(s / "wrong", "BEOS:M:STD_ICON", B_LARGE_ICON_TYPE, std::string(256, 'm'));
		set_attr(s / "wrong", "BEOS:L:STD_ICON", B_LARGE_ICON_TYPE, std::string(1023, 'l'));
		make_bookmark(s / "vector", "http://x/");
		set_attr(s / "vector", "BEOS:ICON", vector_type, "ncif-bytes");
		make_bookmark(s / "vector of another type", "http://x/");
		set_attr(s / "vector of another type", "BEOS:ICON", B_STRING_TYPE, "ncif-bytes");
	}, nullptr,
		"bookmark both type=application/x-vnd.Be-bookmark url=http://x/ mini large\n"
		"bookmark vector type=application/x-vnd.Be-bookmark url=http://x/ vector=10\n"
		"bookmark vector of another type type=application/x-vnd.Be-bookmark url=http://x/\n"
		"bookmark wrong type=application/x-vnd.Be-bookmark url=http://x/\n"},
	// A folder deeper than the limit is not entered, and fails; the rest is read.
	{"DepthLimit", [](const fs::path& s) {
		fs::create_directories(s / "a" / "b" / "c");
		make_bookmark(s / "a" / "in a", "http://a/");
		make_bookmark(s / "a" / "b" / "in b", "http://b/");
	}, [](tree_read_options* o) { o->depth_limit = 1; },
		"open a dated\n"
		"failed /a/b too deep\n"
		"bookmark in a type=application/x-vnd.Be-bookmark url=http://a/\n"
		"close\n"},
	// Folders first, then the rest, each in the order given.
	{"FoldersFirstInTheOrderGiven", [](const fs::path& s) {
		fs::create_directories(s / "b folder");
		fs::create_directories(s / "c folder");
		make_bookmark(s / "a", "http://a/");
		make_bookmark(s / "d", "http://d/");
	}, [](tree_read_options* o) {
		o->folders_first = true;
		o->before = [](const std::string& a, const std::string& b) { return a > b; };
	},
		"open c folder dated\n"
		"close\n"
		"open b folder dated\n"
		"close\n"
		"bookmark d type=application/x-vnd.Be-bookmark url=http://d/\n"
		"bookmark a type=application/x-vnd.Be-bookmark url=http://a/\n"},
	// An archive's one top folder is its top level; its folders are opened once, a folder
	// without an entry of its own when the first entry in it comes, and without a time.
	{"ArchiveOfOneTop", [](const fs::path& s) {
		make_archive(s, {{"Top/", ""}, {"Top/z", "http://z/"}, {"Top/Sub/b", "http://b/"},
			{"Top/Sub/a", ""}, {"Top/Empty/", ""}});
	}, nullptr,
		"open Empty dated\n"
		"close\n"
		"open Sub\n"
		"file a type=application/x-vnd.Be-bookmark\n"
		"bookmark b type=application/x-vnd.Be-bookmark url=http://b/\n"
		"close\n"
		"bookmark z type=application/x-vnd.Be-bookmark url=http://z/\n"},
	// Kept to what holds bookmarks, the top is one folder beside one that holds files
	// only: that folder is the top level, and the other stays beside it, to be left out.
	{"ArchiveUnwrappedToWhatIsKept", [](const fs::path& s) {
		make_archive(s, {{"Bookmarks/", ""}, {"Bookmarks/x", "http://x/"},
			{"Pages/page.html", ""}});
	}, [](tree_read_options* o) { o->unwrap = tree_read_options::UNWRAP_KEPT; },
		"open Pages\n"
		"file page.html type=application/x-vnd.Be-bookmark\n"
		"close\n"
		"bookmark x type=application/x-vnd.Be-bookmark url=http://x/\n"},
	// An empty folder is kept, and keeps the folder it lies in, files and all: then two
	// folders are left at the top, and neither is the top level.
	{"ArchiveKeptByAnEmptyFolder", [](const fs::path& s) {
		make_archive(s, {{"Bookmarks/", ""}, {"Bookmarks/x", "http://x/"},
			{"Pages/page.html", ""}, {"Pages/Empty/", ""}});
	}, [](tree_read_options* o) { o->unwrap = tree_read_options::UNWRAP_KEPT; },
		"open Bookmarks dated\n"
		"bookmark x type=application/x-vnd.Be-bookmark url=http://x/\n"
		"close\n"
		"open Pages\n"
		"open Empty dated\n"
		"close\n"
		"file page.html type=application/x-vnd.Be-bookmark\n"
		"close\n"},
};

}	// namespace

TEST_P(TreeReader, TellsWhatItFinds)
{
	const reader_case& c = GetParam();
	fs::path source = dir / "S";
	c.make(source);
	if (HasFatalFailure())
		return;
	tree_read_options options;
	if (c.options)
		c.options(&options);
	recorder r(source.string());
	EXPECT_EQ(read_tree(source.c_str(), options, &r), B_OK);
	EXPECT_EQ(r.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(, TreeReader, testing::ValuesIn(reader_cases),
	[](const testing::TestParamInfo<reader_case>& info) { return info.param.label; });
