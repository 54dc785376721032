// End-to-end tests of bmexport: trees and archives written as Netscape bookmark files, read
// back by bmtree, and what it says of trees and archives that are broken or hostile.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "icon/palette.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/StorageDefs.h"
#include "platform/SupportDefs.h"
#include "platform/ZipArchive.h"
#include "tests/e2e_support.h"
#include "tests/export_support.h"
#include "tests/row_name.h"
#include "tests/worked_example.h"

using bm::BNode;
using bm::BZipArchive;

namespace {

// A bookmark entry as Haiku's own browser writes it, with the time given.
void
make_bookmark(const fs::path& path, const std::string& url, const char* title = nullptr,
	int64 time = 1700000000)
{
	write_file(path, "");
	set_attr(path, "BEOS:TYPE", B_MIME_STRING_TYPE, mime_of(bookmark_type));
	set_attr(path, "META:url", B_STRING_TYPE, string_of(url));
	if (title != nullptr)
		set_attr(path, "META:title", B_STRING_TYPE, string_of(title));
	BNode(path.c_str()).SetTimes(time, 0);
}

class Bmexport : public Bmtree {
protected:
	result exporting(const std::vector<std::string>& args)
	{
		return run_program(BMEXPORT_BIN, args, dir, {}, "bmexport");
	}
};

// Everything of a tree that a round trip keeps: each path with its kind, its data, its
// modification time to the second and every attribute. A 16 x 16 icon is left out where
// the 32 x 32 one is not its doubling, since the file then carries the large one alone.
std::string
tree_text(const fs::path& root)
{
	std::vector<fs::path> paths;
	for (auto& e : fs::recursive_directory_iterator(root))
		paths.push_back(e.path());
	std::sort(paths.begin(), paths.end());
	std::string text;
	for (const fs::path& path : paths) {
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		text += path.lexically_relative(root).string() + (S_ISDIR(st.st_mode) ? "/" : "")
			+ " " + std::to_string((long long)st.st_mtim.tv_sec) + "\n";
		if (!S_ISREG(st.st_mode))
			continue;
		text += "  data " + read_file(path) + "\n";
		std::string mini = raw_attr(path, "BEOS:M:STD_ICON");
		std::string large = raw_attr(path, "BEOS:L:STD_ICON");
		bool doubled = mini.size() == 4 + 256 && large.size() == 4 + 1024;
		for (size_t i = 0; doubled && i < 1024; i++)
			doubled = large[4 + i] == mini[4 + (i / 64) * 16 + (i % 32) / 2];
		for (const char* name : {"BEOS:TYPE", "BEOS:PREF_APP", "META:url", "META:title",
				"META:keyw", "META:description", "BEOS:L:STD_ICON"})
			text += std::string("  ") + name + " " + testing::PrintToString(
				raw_attr(path, name)) + "\n";
		if (doubled || large == "<missing>")
			text += "  BEOS:M:STD_ICON " + testing::PrintToString(mini) + "\n";
	}
	return text;
}

size_t
count_of(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

}	// namespace

TEST_F(Bmexport, WorkedExample)
{
	write_file(dir / "in.html", worked_example);
	ASSERT_EQ(run({"in.html", "T"}).status, 0);
	BNode((dir / "T" / "Tools").c_str()).SetTimes(1700000000, 0);
	BNode((dir / "T" / "Tools" / "Todo").c_str()).SetTimes(1700000001, 0);
	result r = exporting({"T"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, std::string(netscape_header)
		+ "    <DT><H3 ADD_DATE=\"1700000000\">Tools</H3>\n"
		"    <DL><p>\n"
		"        <DT><A HREF=\"file:///boot/home/todo.txt\" ADD_DATE=\"1700000001\">Todo</A>\n"
		"    </DL><p>\n"
		"</DL>\n");

	r = exporting({"-v", "T", "out.html"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "Folder \"Tools\"\n\tBookmark \"Tools/Todo\"\n"
		"1 folders and 1 bookmarks written, 0 entries skipped.\n");
	EXPECT_EQ(read_file(dir / "out.html"), exporting({"T", "-"}).out);
	struct stat st;
	ASSERT_EQ(stat((dir / "out.html").c_str(), &st), 0);
	mode_t mask = umask(0);
	umask(mask);
	EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// bmtree -b, bmexport and bmtree -b again give the tree that the first run gave, for the worked
// example and every corpus file; the tree and its archive export alike.
TEST_F(Bmexport, RoundTripsTheCorpus)
{
	std::vector<fs::path> inputs = {BMTREE_EXAMPLES "/bookmarks.html"};
	fs::path corpus = BMTREE_CORPUS;
	if (fs::is_directory(corpus)) {
		for (auto& e : fs::recursive_directory_iterator(corpus)) {
			std::string ext = e.path().extension().string();
			if (e.is_regular_file() && (ext == ".html" || ext == ".htm"))
				inputs.push_back(e.path());
		}
	} else {
		std::cout << "no corpus at " << corpus << ": the worked example alone\n";
	}
	std::sort(inputs.begin(), inputs.end());
	for (const fs::path& input : inputs) {
		SCOPED_TRACE(input.string());
		fs::remove_all(dir / "T1");
		fs::remove_all(dir / "T2");
		fs::remove(dir / "T1.zip");
		int made = run({"-b", input.string(), "T1"}).status;
		ASSERT_TRUE(made == 0 || made == 1);
		// An input without a folder or a link leaves no tree to export.
		if (!fs::exists(dir / "T1"))
			continue;
		result r = exporting({"T1", "H.html"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		run({"-b", "H.html", "T2"});
		EXPECT_EQ(tree_text(dir / "T2"), tree_text(dir / "T1"));

		// The archive's entries have their own times; those of the tree are given to
		// them by the export of an archive made from the tree's export.
		ASSERT_EQ(run({"H.html", "T1.zip"}).status, 0);
		result from_archive = exporting({"T1.zip"});
		EXPECT_EQ(from_archive.status, 0);
		EXPECT_EQ(from_archive.out, read_file(dir / "H.html"));
	}
}

// Titles that bmtree names otherwise: cut on a whole character, with a slash, dot names,
// blanks of a split title, and taken twice so that the second is numbered (and cut
// further). Each leaves as its title, so that the round trip is exact; an entry that
// the user renamed leaves under its name.
TEST_F(Bmexport, TitleWhereTheNameIsBmtreesElseTheName)
{
	std::string long_title;
	for (int i = 0; i < 150; i++)
		long_title += "\xC3\xA9";	// 300 bytes: the cut falls inside a character
	std::string body;
	for (const std::string& title : {std::string("a/b"), std::string("."),
			std::string(".."), std::string("tab\there"), std::string("Same")}) {
		for (const char* url : {"http://1/", "http://2/"})
			body += anchor(title, url, " ADD_DATE=\"1700000000\"");
	}
	// The long title once: numbered, its cut name would sort before the whole one, and
	// the two links would swap names on the way back.
	body += anchor(long_title, "http://3/", " ADD_DATE=\"1700000000\"");
	write_file(dir / "in.html", netscape_header + body + "</DL>\n");
	ASSERT_EQ(run({"-b", "in.html", "T1"}).status, 0);
	ASSERT_EQ(exporting({"T1", "H.html"}).status, 0);
	std::string html = read_file(dir / "H.html");
	EXPECT_EQ(count_of(html, ">" + long_title + "</A>"), 1u);
	EXPECT_EQ(count_of(html, ">a/b</A>"), 2u);
	EXPECT_EQ(count_of(html, ">Same</A>"), 2u);
	ASSERT_EQ(run({"-b", "H.html", "T2"}).status, 0);
	EXPECT_EQ(tree_text(dir / "T2"), tree_text(dir / "T1"));

	// The long title numbered: cut further, both leave under the whole title.
	write_file(dir / "long.html", netscape_header + anchor(long_title, "http://1/")
		+ anchor(long_title, "http://2/") + "</DL>\n");
	ASSERT_EQ(run({"long.html", "T3"}).status, 0);
	ASSERT_TRUE(fs::exists(dir / "T3" / (long_title.substr(0, 250) + " (2)")));
	EXPECT_EQ(count_of(exporting({"T3"}).out, ">" + long_title + "</A>"), 2u);

	// Renamed in Tracker: the name is the title now. A number that bmtree would not
	// write is a name of the user's too.
	fs::rename(dir / "T1" / "Same", dir / "T1" / "Mine");
	fs::rename(dir / "T1" / "Same (2)", dir / "T1" / "Same (02)");
	fs::rename(dir / "T1" / "a\\b", dir / "T1" / "a-b");
	result r = exporting({"T1"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(count_of(r.out, ">Same</A>"), 0u);
	EXPECT_EQ(count_of(r.out, ">Mine</A>"), 1u);
	EXPECT_EQ(count_of(r.out, ">Same (02)</A>"), 1u);
	EXPECT_EQ(count_of(r.out, ">a-b</A>"), 1u);
	EXPECT_EQ(count_of(r.out, ">a/b</A>"), 1u);
}

// The set that Haiku gives every WebPositive user, zipped on Haiku with Info-ZIP's zip:
// every bookmark with its title, address and icon, the bar as the toolbar, and the
// folder of pages that are not bookmarks left out.
TEST_F(Bmexport, WebPositiveBookmarks)
{
	fs::path zip = BMTREE_HAIKU "/WebPositiveBookmarks.zip";
	if (!fs::exists(zip))
		GTEST_SKIP() << "no " << zip;
	result r = exporting({"-v", zip.string(), "H.html"});
	EXPECT_EQ(r.status, 0);
	EXPECT_TRUE(ends_with(r.err, "4 folders and 17 bookmarks written, 5 entries skipped.\n"))
		<< r.err;
	std::string html = read_file(dir / "H.html");
	EXPECT_EQ(count_of(html, "<DT><A HREF="), 17u);
	EXPECT_EQ(html.find("LoaderPages\""), std::string::npos);
	EXPECT_EQ(html.find("LoaderPages</H3>"), std::string::npos);
	EXPECT_NE(html.find("    <DT><H3 ADD_DATE=\"1766850173\" PERSONAL_TOOLBAR_FOLDER=\"true\">"
		"Bookmark bar</H3>\n"), std::string::npos);
	EXPECT_NE(html.find("<DT><A HREF=\"https://www.haiku-os.org/\" ADD_DATE=\"1272142982\" "
		"ICON=\"data:image/png;base64,"), std::string::npos);
	// Haiku's set was renamed by hand: each bookmark leaves under the name it has, not
	// under the title of the page it was made from ("Quick Tour" and "Welcome" are both
	// "Welcome to Haiku!").
	std::vector<std::string> titles;
	for (size_t at = html.find("<DT><A "); at != std::string::npos;
		at = html.find("<DT><A ", at + 1)) {
		size_t start = html.find('>', at + 7) + 1;
		titles.push_back(html.substr(start, html.find("</A>", start) - start));
	}
	EXPECT_EQ(titles, (std::vector<std::string>{"BeBook", "Haiku Book",
		"Haiku Interface Translation", "Haiku User Documentation Translation", "Quick Tour",
		"UserGuide", "Welcome", "Bug Tracker", "Building Haiku Guide", "Community Links",
		"Haiku Forums", "Haiku, Inc.", "Home", "Nightly Images", "HaikuArchives",
		"HaikuPorts", "List of Software Sites"}));

	// Read back, each icon is the one in the archive.
	ASSERT_EQ(run({"H.html", "T"}).status, 0);
	BZipArchive archive(zip.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	int64 index;
	ASSERT_EQ(archive.FindEntry("Bookmarks/Haiku Project/Home", &index), B_OK);
	zip_entry_info info;
	ASSERT_EQ(archive.GetEntryInfo(index, &info), B_OK);
	std::string large = "<missing>";
	size_t offset = 0;
	zip_attr attr;
	while (next_zip_attr(info.attributes, info.attributes_size, &offset, &attr) == B_OK) {
		if (strcmp(attr.name, "BEOS:L:STD_ICON") == 0)
			large = std::string("NOCI") + std::string((const char*)attr.data, attr.size);
	}
	EXPECT_EQ(raw_attr(dir / "T" / "Haiku Project" / "Home", "BEOS:L:STD_ICON"), large);
}

namespace {

// An archive of entries with the attribute blocks given, as bmtree's archive store or
// Haiku's zip would write them.
struct zipped {
	const char* name;
	std::vector<zip_attr> attributes;
};

void
make_archive(const fs::path& path, const std::vector<zipped>& entries)
{
	BZipArchive archive(path.c_str(), B_WRITE_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	for (const zipped& e : entries) {
		int64 index;
		size_t length = strlen(e.name);
		if (length > 0 && e.name[length - 1] == '/') {
			std::string name(e.name, length - 1);
			ASSERT_EQ(archive.AddDirectory(name.c_str(), &index), B_OK);
		} else {
			std::vector<uint8> block(zip_attr_block_room);
			size_t used = 0;
			for (const zip_attr& a : e.attributes) {
				ASSERT_EQ(add_zip_attr(block.data(), block.size(), &used, a.name, a.type,
					a.data, a.size), B_OK);
			}
			ASSERT_EQ(archive.AddFile(e.name, block.data(), used, &index), B_OK);
		}
		ASSERT_EQ(archive.SetModificationTime(index, 1700000000), B_OK);
	}
	ASSERT_EQ(archive.Close(), B_OK);
}

zip_attr
zip_string(const char* name, const char* value, type_code type = B_STRING_TYPE)
{
	return zip_attr{name, type, (const uint8*)value, strlen(value) + 1};
}

const zip_attr zip_type = zip_string("BEOS:TYPE", "application/x-vnd.Be-bookmark",
	B_MIME_STRING_TYPE);

std::string
link_line(int depth, const char* url, const char* title)
{
	return std::string(depth * 4, ' ') + "<DT><A HREF=\"" + url
		+ "\" ADD_DATE=\"1700000000\">" + title + "</A>\n";
}

struct source_case {
	const char* label;
	std::function<void(const fs::path& dir)> make;	// makes "S", a tree or an archive
	int status;
	const char* err;	// standard error's whole text, "S" standing where the run said it
	const char* body;	// what stands between the header and the last line, or nullptr
};

class BmexportSources : public Bmexport, public testing::WithParamInterface<source_case> {
};

const std::string deep_path = [] {
	std::string path;
	for (int i = 0; i < 513; i++)
		path += "d/";
	return path;
}();

const source_case source_cases[] = {
	{"NotThere", [](const fs::path&) {}, 1,
		"bmexport: S: No such file or directory\n", nullptr},
	{"NotAnArchive", [](const fs::path& d) { write_file(d / "S", "plain text\n"); }, 1,
		"bmexport: S: not a bookmark tree or archive\n", nullptr},
	{"Device", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "S"); }, 1,
		"bmexport: S: not a bookmark tree or archive\n", nullptr},
	// What is not a bookmark is left out: a file of another type, without an address or
	// with an empty one, a type attribute that is not a string, a link (never followed)
	// and a pipe.
	{"OnlyBookmarksTaken", [](const fs::path& d) {
		fs::create_directory(d / "S");
		make_bookmark(d / "S" / "good", "http://a.example/");
		make_bookmark(d / "S" / "no url", "http://b.example/");
		BNode((d / "S" / "no url").c_str()).RemoveAttr("META:url");
		// An empty address, of which bmtree would make no link.
		make_bookmark(d / "S" / "empty url", "");
		write_file(d / "S" / "text", "hello");
		set_attr(d / "S" / "text", "BEOS:TYPE", B_MIME_STRING_TYPE, "text/plain");
		make_bookmark(d / "S" / "int type", "http://c.example/");
		set_attr(d / "S" / "int type", "BEOS:TYPE", 0x4C4F4E47,
			"application/x-vnd.Be-bookmark");
		fs::create_symlink("/", d / "S" / "root");
		fs::create_directory_symlink("..", d / "S" / "loop");
		mkfifo((d / "S" / "pipe").c_str(), 0644);
	}, 0, "", "    <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\">good</A>\n"},
	// Strings as Haiku writes them and as earlier bmtree wrote them, padded to 255
	// bytes, and a type without its zero.
	{"StringForms", [](const fs::path& d) {
		fs::create_directory(d / "S");
		make_bookmark(d / "S" / "Padded\\x", "http://a.example/");
		set_attr(d / "S" / "Padded\\x", "META:title", B_STRING_TYPE,
			std::string("Padded/x") + std::string(247, '\0'));
		set_attr(d / "S" / "Padded\\x", "BEOS:TYPE", B_STRING_TYPE, bookmark_type);
	}, 0, "", "    <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\">Padded/x</A>\n"},
	// A title of 3 000 bytes, an empty attribute and attributes of other names and types
	// are no trouble.
	{"LargeAndStrangeAttributes", [](const fs::path& d) {
		fs::create_directory(d / "S");
		make_bookmark(d / "S" / "a", "http://a.example/");
		set_attr(d / "S" / "a", "META:title", B_STRING_TYPE, std::string(3000, 't'));
		set_attr(d / "S" / "a", "BEOS:L:STD_ICON", B_LARGE_ICON_TYPE, "short");
		set_attr(d / "S" / "a", "BEOS:M:STD_ICON", B_STRING_TYPE, std::string(256, 'x'));
		set_attr(d / "S" / "a", "\xFF\x01odd", 0x12345678, "\x01\x02");
		// An empty attribute, which is read as no text at all.
		set_attr(d / "S" / "a", "META:keyw", B_STRING_TYPE, "");
	}, 0, "", nullptr},
	{"TooDeep", [](const fs::path& d) {
		fs::create_directories(d / "S" / deep_path);
		make_bookmark(d / "S" / "top", "http://a.example/");
	}, 1, nullptr, nullptr},
	{"ArchiveOfOneFolder", [](const fs::path& d) {
		make_archive(d / "S", {{"Top/", {}},
			{"Top/a", {zip_type, zip_string("META:url", "http://a.example/")}},
			{"Top/Sub/b", {zip_type, zip_string("META:url", "http://b.example/")}}});
	}, 0, "",
		"    <DT><H3>Sub</H3>\n"
		"    <DL><p>\n"
		"        <DT><A HREF=\"http://b.example/\" ADD_DATE=\"1700000000\">b</A>\n"
		"    </DL><p>\n"
		"    <DT><A HREF=\"http://a.example/\" ADD_DATE=\"1700000000\">a</A>\n"},
	// Two folders are kept at the top: the archive's top stays.
	{"ArchiveOfTwoFolders", [](const fs::path& d) {
		make_archive(d / "S", {{"A/x", {zip_type, zip_string("META:url", "http://x/")}},
			{"B/y", {zip_type, zip_string("META:url", "http://y/")}},
			{"C/", {}}});
	}, 0, "",
		"    <DT><H3>A</H3>\n"
		"    <DL><p>\n"
		"        <DT><A HREF=\"http://x/\" ADD_DATE=\"1700000000\">x</A>\n"
		"    </DL><p>\n"
		"    <DT><H3>B</H3>\n"
		"    <DL><p>\n"
		"        <DT><A HREF=\"http://y/\" ADD_DATE=\"1700000000\">y</A>\n"
		"    </DL><p>\n"
		"    <DT><H3 ADD_DATE=\"1700000000\">C</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n"},
	// A broken attribute block: the entry fails, the rest is written.
	{"ArchiveWithBrokenBlock", [](const fs::path& d) {
		make_archive(d / "S", {{"Top/a", {zip_type, zip_string("META:url", "http://a/")}},
			{"Top/b", {zip_type, zip_string("META:url", "http://b/")}}});
		// The second entry's local attribute field gets a flag that no zip sets.
		std::string bytes = read_file(d / "S");
		size_t second = bytes.find("PK\x03\x04", bytes.find("PK\x03\x04") + 4);
		size_t at = bytes.find("Be", second);
		ASSERT_NE(at, std::string::npos);
		bytes[at + 8] = 0x03;
		write_file(d / "S", bytes);
	}, 1, "bmexport: Bookmark \"S/Top/b\" could not be read: Bad data !\n",
		"    <DT><A HREF=\"http://a/\" ADD_DATE=\"1700000000\">a</A>\n"},
};

}	// namespace

TEST_P(BmexportSources, ExportsWhatCanBeRead)
{
	const source_case& c = GetParam();
	c.make(dir);
	if (HasFatalFailure())
		return;
	fs::remove(dir / "H.html");
	write_file(dir / "H.html", "kept\n");
	result r = exporting({"S", "H.html"});
	EXPECT_EQ(r.status, c.status);
	if (c.err != nullptr) {
		// Each platform has its own text for a status.
		std::string err = c.err;
		size_t at = err.find("Bad data");
		if (at != std::string::npos)
			err.replace(at, 8, status_text(B_BAD_DATA));
		EXPECT_EQ(r.err, err);
	} else {
		EXPECT_TRUE(r.err.rfind("bmexport: Bookmark \"S/d/d/", 0) == 0) << r.err;
	}
	std::string html = read_file(dir / "H.html");
	if (r.err.rfind("bmexport: S: ", 0) == 0) {
		// The source could not be read at all: the file that was there stays.
		EXPECT_EQ(html, "kept\n");
		return;
	}
	EXPECT_TRUE(html.rfind(netscape_header, 0) == 0) << html;
	EXPECT_TRUE(ends_with(html, "</DL>\n")) << html;
	if (c.body != nullptr) {
		EXPECT_EQ(html, netscape_header + std::string(c.body) + "</DL>\n");
	}
}

INSTANTIATE_TEST_SUITE_P(, BmexportSources, testing::ValuesIn(source_cases),
	[](const testing::TestParamInfo<source_case>& info) { return info.param.label; });

namespace {

// What bmexport leaves as it was when it refuses: every entry of the folder, with its
// data, mode, group and attributes, and nothing added beside them.
std::string
folder_state(const fs::path& dir)
{
	std::vector<fs::path> entries;
	for (auto& e : fs::directory_iterator(dir))
		entries.push_back(e.path());
	std::sort(entries.begin(), entries.end());
	std::string text;
	for (const fs::path& e : entries) {
		struct stat st;
		lstat(e.c_str(), &st);
		text += e.filename().string() + " group " + std::to_string(st.st_gid) + "\n"
			+ snapshot(e);
	}
	return text;
}

void
make_source_tree(const fs::path& d)
{
	fs::create_directories(d / "S" / "Sub");
	make_bookmark(d / "S" / "a", "http://a.example/");
	make_bookmark(d / "S" / "Sub" / "b", "http://b.example/");
}

void
make_source_archive(const fs::path& d)
{
	make_archive(d / "S", {{"Top/a", {zip_type, zip_string("META:url", "http://a/")}}});
}

struct refusal_case {
	const char* label;
	std::function<void(const fs::path& dir)> make;	// makes "S" and what lies beside it
	std::vector<std::string> args;
	const char* err;	// standard error's whole text
};

class BmexportRefusals : public Bmexport, public testing::WithParamInterface<refusal_case> {
};

const char untyped_hint[] = " (copied without its extended attributes?)";

const refusal_case refusal_cases[] = {
	// Nothing found: no file is written, nor anything to standard output.
	{"EmptyFolder", [](const fs::path& d) { fs::create_directory(d / "S"); },
		{"S", "H.html"}, "bmexport: No bookmarks found in \"S\"\n"},
	{"FoldersOnlyToStandardOutput", [](const fs::path& d) {
		fs::create_directories(d / "S" / "A");
	}, {"-v", "S"}, "Folder \"A\"\nbmexport: No bookmarks found in \"S\"\n"},
	// cp -r keeps no extended attribute: the bookmarks are empty files without a type.
	{"CopiedWithoutAttributes", [](const fs::path& d) {
		make_source_tree(d);
		fs::rename(d / "S", d / "T");
		fs::copy(d / "T", d / "S", fs::copy_options::recursive);
		fs::remove_all(d / "T");
		ASSERT_EQ(raw_attr(d / "S" / "a", "BEOS:TYPE"), "<missing>");
	}, {"S", "H.html"}, "bmexport: No bookmarks found in \"S\" (copied without its "
		"extended attributes?)\n"},
	{"PlainFilesAsInEtc", [](const fs::path& d) {
		fs::create_directories(d / "S" / "ssl" / "certs");
		fs::create_directories(d / "S" / "empty");
		write_file(d / "S" / "hosts", "127.0.0.1 localhost\n");
		write_file(d / "S" / "ssl" / "certs" / "a.pem", "-----BEGIN");
	}, {"S", "H.html"}, "bmexport: No bookmarks found in \"S\" (copied without its "
		"extended attributes?)\n"},
	{"ArchiveOfOtherFiles", [](const fs::path& d) {
		make_archive(d / "S", {{"notes/", {}}, {"notes/a.txt", {}}, {"b.txt", {}}});
	}, {"S", "H.html"}, "bmexport: No bookmarks found in \"S\" (copied without its "
		"extended attributes?)\n"},
	// Files that have a type, but not a bookmark's: the hint does not fit.
	{"FilesOfOtherTypes", [](const fs::path& d) {
		fs::create_directory(d / "S");
		write_file(d / "S" / "text", "hello");
		set_attr(d / "S" / "text", "BEOS:TYPE", B_MIME_STRING_TYPE, mime_of("text/plain"));
		make_bookmark(d / "S" / "no address", "");
	}, {"S", "H.html"}, "bmexport: No bookmarks found in \"S\"\n"},
	// The output is the source, reached however.
	{"TheArchiveItself", make_source_archive, {"S", "S"}, "bmexport: \"S\" is the source\n"},
	{"TheFolderItself", make_source_tree, {"S", "./S/"},
		"bmexport: \"./S/\" is the source\n"},
	{"AHardLinkToTheArchive", [](const fs::path& d) {
		make_source_archive(d);
		fs::create_hard_link(d / "S", d / "H.html");
	}, {"S", "H.html"}, "bmexport: \"H.html\" is the source\n"},
	{"ALinkToTheArchive", [](const fs::path& d) {
		make_source_archive(d);
		fs::create_symlink("S", d / "H.html");
	}, {"S", "H.html"}, "bmexport: \"H.html\" is the source\n"},
	// Inside the source's tree, a new file or one of its entries, by a link too.
	{"ANewFileInTheTree", make_source_tree, {"S", "S/Sub/H.html"},
		"bmexport: \"S/Sub/H.html\" is inside the source\n"},
	{"AnEntryThroughALink", [](const fs::path& d) {
		make_source_tree(d);
		fs::create_directory_symlink("S/Sub", d / "L");
	}, {"S", "L/b"}, "bmexport: \"L/b\" is inside the source\n"},
	{"AnEntryReachedByALinkToIt", [](const fs::path& d) {
		make_source_tree(d);
		fs::create_symlink("S/a", d / "H.html");
	}, {"S", "H.html"}, "bmexport: \"H.html\" is inside the source\n"},
	// An archive, by its first bytes, whatever its name.
	{"AnArchive", [](const fs::path& d) {
		make_source_tree(d);
		make_archive(d / "H.html", {{"Top/", {}}});
	}, {"S", "H.html"}, "bmexport: \"H.html\" is an archive: name another file\n"},
	{"AnEmptyArchive", [](const fs::path& d) {
		make_source_tree(d);
		write_file(d / "H.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
	}, {"S", "H.zip"}, "bmexport: \"H.zip\" is an archive: name another file\n"},
	// The output is looked at before the source is read.
	{"TheOutputBeforeTheBookmarks", [](const fs::path& d) {
		fs::create_directory(d / "S");
	}, {"S", "S/H.html"}, "bmexport: \"S/H.html\" is inside the source\n"},
};

}	// namespace

// Nothing that is there is changed: not the source, not a file at the output, and
// nothing is left beside them.
TEST_P(BmexportRefusals, LeaveEverythingAsItWas)
{
	const refusal_case& c = GetParam();
	c.make(dir);
	if (HasFatalFailure())
		return;
	// An earlier export, private to its user, where the row leaves none.
	if (!fs::exists(fs::symlink_status(dir / "H.html"))) {
		write_file(dir / "H.html", "kept\n");
		chmod((dir / "H.html").c_str(), 0600);
	}
	std::string before = folder_state(dir);
	result r = exporting(c.args);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, c.err);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(folder_state(dir), before);
}

INSTANTIATE_TEST_SUITE_P(, BmexportRefusals, testing::ValuesIn(refusal_cases),
	[](const testing::TestParamInfo<refusal_case>& info) { return info.param.label; });

// A file written over keeps its mode and its group, as an archive that bmtree writes over
// does; a group that the user may not give is left to the system.
TEST_F(Bmexport, ReplacedFileKeepsModeAndGroup)
{
	make_source_tree(dir);
	write_file(dir / "in.html", worked_example);
	// A group that the user may give a file, other than the one a new file gets.
	gid_t group = getegid();
	if (geteuid() == 0) {
		group = getegid() + 4242;
	} else {
		std::vector<gid_t> groups(getgroups(0, nullptr) + 1);
		int count = getgroups(groups.size(), groups.data());
		for (int i = 0; i < count; i++) {
			if (groups[i] != getegid())
				group = groups[i];
		}
	}
	if (group == getegid())
		std::cout << "no second group to give: the mode alone is looked at\n";
	for (const char* name : {"H.html", "A.zip"}) {
		SCOPED_TRACE(name);
		write_file(dir / name, "old\n");
		ASSERT_EQ(chown((dir / name).c_str(), (uid_t)-1, group), 0) << strerror(errno);
		ASSERT_EQ(chmod((dir / name).c_str(), 0640), 0);
		result r = name[0] == 'H' ? exporting({"S", name}) : run({"in.html", name});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_NE(read_file(dir / name), "old\n");
		struct stat st;
		ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 07777, 0640u);
		EXPECT_EQ(st.st_gid, group);
	}
}

// An archive damaged on the way is named so by bmls and bmexport, with what is wrong with
// it; a file that is no archive at all is not a damaged one.
TEST_F(Bmexport, DamagedArchivesAreNamedSo)
{
	make_source_archive(dir);
	std::string whole = read_file(dir / "S");
	size_t end = whole.rfind("PK\x05\x06");
	ASSERT_NE(end, std::string::npos);
	std::string miscounted = whole;
	miscounted[end + 8]++;	// the entries on this disk
	miscounted[end + 10]++;	// and in all
	struct damaged {
		const char* label;
		std::string bytes;
		const char* what;	// what the message says after the name, without the program
	};
	for (const damaged& d : {
			damaged{"CutShort", whole.substr(0, whole.size() - 30),
				"\"S.zip\" is a damaged archive: its central directory is missing (cut short?)"},
			damaged{"Miscounted", miscounted, "\"S.zip\" is a damaged archive: its central "
				"directory does not match its entries"},
			damaged{"OnlyTheStart", std::string("PK\x03\x04", 4) + "broken",
				"\"S.zip\" is a damaged archive: its central directory is missing (cut short?)"},
			damaged{"NoArchiveAtAll", "PK but text\n",
				"S.zip: not a bookmark tree or archive"}}) {
		SCOPED_TRACE(d.label);
		write_file(dir / "S.zip", d.bytes);
		result listed = run_program(BMLS_BIN, {"S.zip"}, dir, {}, "bmls");
		EXPECT_EQ(listed.status, 1);
		EXPECT_EQ(listed.out, "");
		EXPECT_EQ(listed.err, std::string("bmls: ") + d.what + "\n");
		result r = exporting({"S.zip", "H.html"});
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, std::string("bmexport: ") + d.what + "\n");
		EXPECT_FALSE(fs::exists(dir / "H.html"));
	}
}

// The deepest bookmark of an archive that the reader takes lies in 512 folders, below
// the top that is unwrapped; one folder more is too deep, and fails.
TEST_F(Bmexport, ArchiveBookmarksUpTo512FoldersDeep)
{
	std::string folders;
	for (int i = 0; i < 512; i++)
		folders += "d/";
	make_archive(dir / "S", {{"Top/", {}},
		{("Top/" + folders + "deepest").c_str(), {zip_type, zip_string("META:url",
			"http://deepest/")}},
		{("Top/" + folders + "d/too deep").c_str(), {zip_type, zip_string("META:url",
			"http://too-deep/")}}});
	if (HasFatalFailure())
		return;
	result r = exporting({"S"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmexport: Bookmark \"S/" + folders + "d/too deep\" could not be "
		"read: " + status_text(B_NAME_TOO_LONG) + " !\n");
	EXPECT_EQ(count_of(r.out, "<DT><H3"), 512u);
	EXPECT_EQ(count_of(r.out, std::string(4 * 513, ' ') + "<DT><A HREF=\"http://deepest/\""),
		1u);
	EXPECT_EQ(r.out.find("too-deep"), std::string::npos);
}

// Values and texts escaped, and each byte that is not part of well-formed UTF-8 written
// as U+FFFD: in names, titles, addresses, keywords and descriptions.
TEST_F(Bmexport, EscapesAndInvalidUtf8)
{
	fs::create_directory(dir / "S");
	fs::create_directory(dir / "S" / "a<b>&\"c\"\xFF");
	BNode((dir / "S" / "a<b>&\"c\"\xFF").c_str()).SetTimes(1700000000, 0);
	fs::path n = dir / "S" / "T <i>&amp; \"q\"";
	make_bookmark(n, "http://a.example/?a=1&b=\"<2>\"", "T <i>&amp; \"q\"");
	set_attr(n, "META:keyw", B_STRING_TYPE, string_of("k\"1\",<k2>"));
	set_attr(n, "META:description", B_STRING_TYPE,
		string_of("d & <e> \"f\" \xC3\x28 \xE2\x82 \xED\xA0\x80 \xF0\x9F\x98\x80 \xC3\xA9"));
	BNode(n.c_str()).SetTimes(1700000000, 0);
	make_bookmark(dir / "S" / "\xC0\xAF name", "http://b.example/\xFE");
	result r = exporting({"S"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, std::string(netscape_header)
		+ "    <DT><H3 ADD_DATE=\"1700000000\">a&lt;b&gt;&amp;\"c\"\xEF\xBF\xBD</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n"
		"    <DT><A HREF=\"http://a.example/?a=1&amp;b=&quot;&lt;2&gt;&quot;\" "
		"ADD_DATE=\"1700000000\" TAGS=\"k&quot;1&quot;,&lt;k2&gt;\">"
		"T &lt;i&gt;&amp;amp; \"q\"</A>\n"
		"    <DD>d &amp; &lt;e&gt; \"f\" \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD "
		"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xF0\x9F\x98\x80 \xC3\xA9\n"
		// A name that is not UTF-8 sorts as U+FFFD, after the letters.
		"    <DT><A HREF=\"http://b.example/\xEF\xBF\xBD\" ADD_DATE=\"1700000000\">"
		"\xEF\xBF\xBD\xEF\xBF\xBD name</A>\n"
		"</DL>\n");
}

namespace {

struct order_case {
	const char* label;
	const char* first;
	const char* second;
};

class BmexportOrder : public Bmexport, public testing::WithParamInterface<order_case> {
};

const order_case order_cases[] = {
	{"Numbers", "Item 2", "Item 10"},
	{"CaseAlone", "apple", "Banana"},
	{"CaseTieGoesByBytes", "ABC", "abc"},
	{"AccentsCount", "cote", "c\xC3\xB4te"},
	{"AccentAfterBaseLetter", "e\xCC\x81t\xC3\xA9", "f"},
	{"LeadingZeros", "file 9", "file 010"},
};

}	// namespace

// Two bookmarks, and two folders, in either order of making, come out in Haiku's order,
// the folders first.
TEST_P(BmexportOrder, AsHaikuMenusShowThem)
{
	const order_case& c = GetParam();
	fs::create_directory(dir / "S");
	make_bookmark(dir / "S" / c.second, "http://2/");
	make_bookmark(dir / "S" / c.first, "http://1/");
	fs::create_directory(dir / "S" / (std::string("F ") + c.second));
	fs::create_directory(dir / "S" / (std::string("F ") + c.first));
	result r = exporting({"S"});
	EXPECT_EQ(r.status, 0);
	size_t folder1 = r.out.find(std::string(">F ") + c.first + "</H3>");
	size_t folder2 = r.out.find(std::string(">F ") + c.second + "</H3>");
	size_t link1 = r.out.find("http://1/"), link2 = r.out.find("http://2/");
	ASSERT_NE(folder1, std::string::npos);
	ASSERT_NE(folder2, std::string::npos);
	EXPECT_LT(folder1, folder2);
	EXPECT_LT(folder2, link1);
	EXPECT_LT(link1, link2);
}

INSTANTIATE_TEST_SUITE_P(, BmexportOrder, testing::ValuesIn(order_cases),
	[](const testing::TestParamInfo<order_case>& info) { return info.param.label; });

// A folder that holds files but no bookmark at any depth is left out; an empty one is
// kept, and so is what holds one.
TEST_F(Bmexport, LeavesOutFoldersWithoutBookmarks)
{
	fs::create_directories(dir / "S" / "Pages" / "Deeper");
	write_file(dir / "S" / "Pages" / "Deeper" / "page.html", "<p>");
	fs::create_directories(dir / "S" / "Outer" / "Empty");
	write_file(dir / "S" / "Outer" / "note", "");
	fs::create_directories(dir / "S" / "Links");
	make_bookmark(dir / "S" / "Links" / "a", "http://a/");
	for (const char* d : {"Pages/Deeper", "Pages", "Outer/Empty", "Outer", "Links"})
		BNode((dir / "S" / d).c_str()).SetTimes(1700000000, 0);
	result r = exporting({"-v", "S"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, std::string(netscape_header)
		+ "    <DT><H3 ADD_DATE=\"1700000000\">Links</H3>\n"
		"    <DL><p>\n"
		+ link_line(2, "http://a/", "a")
		+ "    </DL><p>\n"
		"    <DT><H3 ADD_DATE=\"1700000000\">Outer</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3 ADD_DATE=\"1700000000\">Empty</H3>\n"
		"        <DL><p>\n"
		"        </DL><p>\n"
		"    </DL><p>\n"
		"</DL>\n");
	EXPECT_EQ(r.err, "Folder \"Links\"\n"
		"\tBookmark \"Links/a\"\n"
		"Folder \"Outer\"\n"
		"Folder \"Outer/Empty\"\n"
		"Skipped \"Outer/note\": not a bookmark\n"
		"Folder \"Pages\"\n"
		"Folder \"Pages/Deeper\"\n"
		"Skipped \"Pages/Deeper/page.html\": not a bookmark\n"
		"Left out \"Pages/Deeper\": it holds no bookmark\n"
		"Left out \"Pages\": it holds no bookmark\n"
		"3 folders and 1 bookmarks written, 4 entries skipped.\n");
}

// The command line: the usage, the version, and a file that cannot be written, which
// leaves nothing behind.
TEST_F(Bmexport, CommandLine)
{
	result help = exporting({"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.out.rfind("Usage: bmexport [-v] ", 0), 0u) << help.out;
	result version = exporting({"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, "bmexport 1.1.0\n");
	for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
			{}, {"-x", "S"}, {"S", "a", "b"}}) {
		result r = exporting(args);
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.out, "");
		EXPECT_NE(r.err.find("Usage: bmexport "), std::string::npos) << r.err;
	}
	EXPECT_EQ(exporting({"-x", "S"}).err.rfind("bmexport: Unknown option -x\nUsage: ", 0), 0u);
	fs::create_directory(dir / "S");
	make_bookmark(dir / "S" / "a", "http://a/");
	result r = exporting({"S", "missing/H.html"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmexport: Error creating file \"missing/H.html\": No such file or "
		"directory !\n");
	fs::create_directory(dir / "D");
	r = exporting({"S", "D"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmexport: Error creating file \"D\": Is a directory !\n");
	std::vector<std::string> left;
	for (auto& e : fs::directory_iterator(dir))
		left.push_back(e.path().filename().string());
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, (std::vector<std::string>{"D", "S"}));

	// A link is followed: the file it points to is replaced, the link stays.
	write_file(dir / "real.html", "old\n");
	fs::create_symlink("real.html", dir / "link.html");
	EXPECT_EQ(exporting({"S", "link.html"}).status, 0);
	EXPECT_TRUE(fs::is_symlink(dir / "link.html"));
	EXPECT_EQ(read_file(dir / "real.html"), exporting({"S"}).out);
}

// Icons: the 32 x 32 one when it is valid, else the 16 x 16 one, as a PNG that gives the
// same indices back, and the same bytes for the same icon.
class IconsConvertBack : public Bmexport {
protected:
	// Writes a tree S of bookmarks with either icon, both, or only a vector icon, and
	// exports it into H.html.
	void
	ExportIcons()
	{
		large.assign(1024, '\0');
		mini.assign(256, '\0');
		for (int i = 0; i < 1024; i++)
			large[i] = (char)(i / 4);
		for (int i = 0; i < 256; i++)
			mini[i] = (char)(255 - i);
		fs::create_directory(dir / "S");
		make_bookmark(dir / "S" / "both", "http://both/");
		set_attr(dir / "S" / "both", "BEOS:L:STD_ICON", B_LARGE_ICON_TYPE, large);
		set_attr(dir / "S" / "both", "BEOS:M:STD_ICON", B_MINI_ICON_TYPE, mini);
		make_bookmark(dir / "S" / "mini", "http://mini/");
		set_attr(dir / "S" / "mini", "BEOS:M:STD_ICON", B_MINI_ICON_TYPE, mini);
		make_bookmark(dir / "S" / "mini again", "http://mini/again");
		set_attr(dir / "S" / "mini again", "BEOS:M:STD_ICON", B_MINI_ICON_TYPE, mini);
		// A large icon of the wrong size is not valid: the small one is taken.
		set_attr(dir / "S" / "mini again", "BEOS:L:STD_ICON", B_LARGE_ICON_TYPE, mini);
		make_bookmark(dir / "S" / "vector only", "http://vector/");
		set_attr(dir / "S" / "vector only", "BEOS:ICON", 0x5649434E, "ncif");
		result r = exporting({"S", "H.html"});
		ASSERT_EQ(r.status, 0);
	}

	std::string large, mini;
};

TEST_F(IconsConvertBack, AsTheSameBytesForTheSameIcon)
{
	ASSERT_NO_FATAL_FAILURE(ExportIcons());
	std::string html = read_file(dir / "H.html");
	EXPECT_EQ(count_of(html, " ICON=\"data:image/png;base64,"), 3u);
	size_t a = html.find("http://mini/\""), b = html.find("http://mini/again\"");
	std::string icon_a = html.substr(html.find("ICON=", a), html.find('"',
		html.find("ICON=", a) + 6) - html.find("ICON=", a));
	std::string icon_b = html.substr(html.find("ICON=", b), icon_a.size());
	EXPECT_EQ(icon_a, icon_b);
	ASSERT_EQ(exporting({"S", "again.html"}).status, 0);
	EXPECT_EQ(read_file(dir / "again.html"), html);

	ASSERT_EQ(run({"H.html", "T"}).status, 0);
	EXPECT_EQ(raw_attr(dir / "T" / "vector only", "BEOS:L:STD_ICON"), "<missing>");
}

struct icon_back {
	const char* name;
	const char* attr;
	bool large;	// whether the icon given is the large one, else the mini one
};

const icon_back icons_back[] = {
	{"both", "BEOS:L:STD_ICON", true},
	{"mini", "BEOS:M:STD_ICON", false},
	{"mini again", "BEOS:M:STD_ICON", false},
};

void
PrintTo(const icon_back& row, std::ostream* os)
{
	*os << row.name;
}

class IconsReadBack : public IconsConvertBack,
	public testing::WithParamInterface<icon_back> {
};

// Read back, every index that the colour map gives comes back as it was; the others,
// which no colour brings back, are the only ones to differ.
TEST_P(IconsReadBack, WithTheIndicesTheColourMapGives)
{
	const icon_back& b = GetParam();
	ASSERT_NO_FATAL_FAILURE(ExportIcons());
	ASSERT_EQ(run({"H.html", "T"}).status, 0);
	const uint8* map = cmap8_index_map();
	std::set<uint8> given(map, map + 32768);
	given.insert(255);
	const std::string& icon = b.large ? large : mini;
	std::string read = raw_attr(dir / "T" / b.name, b.attr);
	ASSERT_EQ(read.size(), 4 + icon.size());
	int kept = 0;
	for (size_t i = 0; i < icon.size(); i++) {
		if (given.count((uint8)icon[i]) != 0) {
			EXPECT_EQ((int)(uint8)read[4 + i], (int)(uint8)icon[i]) << i;
			kept++;
		}
	}
	EXPECT_GT(kept, (int)icon.size() * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Bmexport, IconsReadBack, testing::ValuesIn(icons_back),
	[](const testing::TestParamInfo<icon_back>& row) { return row_name(row.param.name); });

// With -b the toolbar's folder is WebPositive's bookmark bar, entered when it is there
// already; a heading that says "false" is not; without -b nothing changes. bmexport makes
// the bar the toolbar again.
TEST_F(Bmexport, BookmarkBarBothWays)
{
	write_file(dir / "in.html", netscape(
		"<DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n"
		"<DL><p>\n<DT><A HREF=\"http://bar/\" ADD_DATE=\"1700000000\">On the bar</A>\n</DL><p>\n"
		"<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"false\">Other</H3>\n<DL><p>\n</DL><p>\n"));
	ASSERT_EQ(run({"in.html", "Plain"}).status, 0);
	EXPECT_TRUE(fs::is_directory(dir / "Plain" / "Bookmarks Toolbar"));
	fs::create_directories(dir / "WebPositive" / "Bookmark bar");
	make_bookmark(dir / "WebPositive" / "Bookmark bar" / "Kept", "http://kept/");
	ASSERT_EQ(run({"-b", "in.html", "WebPositive"}).status, 0);
	EXPECT_EQ(read_attr(dir / "WebPositive" / "Bookmark bar" / "On the bar", "META:url"),
		string_of("http://bar/"));
	EXPECT_TRUE(fs::exists(dir / "WebPositive" / "Bookmark bar" / "Kept"));
	EXPECT_TRUE(fs::is_directory(dir / "WebPositive" / "Other"));
	EXPECT_FALSE(fs::exists(dir / "WebPositive" / "Bookmarks Toolbar"));

	result r = exporting({"WebPositive"});
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.out.find("    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">"
		"Bookmark bar</H3>\n"), std::string::npos) << r.out;
	EXPECT_EQ(count_of(r.out, "PERSONAL_TOOLBAR_FOLDER"), 1u);
}
