// End-to-end tests of bmexport: trees and archives written as Netscape bookmark files, read
// back by bmtree, and what it says of trees and archives that are broken or hostile.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/StorageDefs.h"
#include "platform/SupportDefs.h"
#include "platform/ZipArchive.h"
#include "tests/e2e_support.h"
#include "tests/worked_example.h"

using bm::BNode;
using bm::BZipArchive;

namespace {

const char header[] =
	"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
	"<!-- This is an automatically generated file.\n"
	"     It will be read and overwritten.\n"
	"     DO NOT EDIT! -->\n"
	"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
	"<TITLE>Bookmarks</TITLE>\n"
	"<H1>Bookmarks</H1>\n"
	"\n"
	"<DL><p>\n";

void
set_attr(const fs::path& path, const char* name, type_code type, const std::string& bytes)
{
	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK) << path;
	ASSERT_EQ(node.WriteAttr(name, type, 0, bytes.data(), bytes.size()),
		(ssize_t)bytes.size()) << name;
}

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
	EXPECT_EQ(r.out, std::string(header)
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

// bmtree, bmexport and bmtree again give the tree that the first run gave, for the worked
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
		int made = run({input.string(), "T1"}).status;
		ASSERT_TRUE(made == 0 || made == 1);
		result r = exporting({"T1", "H.html"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		run({"H.html", "T2"});
		EXPECT_EQ(tree_text(dir / "T2"), tree_text(dir / "T1"));

		// The archive's entries have their own times; those of the tree are given to
		// them by the export of an archive made from the tree's export.
		ASSERT_EQ(run({"H.html", "T1.zip"}).status, 0);
		result from_archive = exporting({"T1.zip"});
		EXPECT_EQ(from_archive.status, 0);
		EXPECT_EQ(from_archive.out, read_file(dir / "H.html"));
	}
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
	EXPECT_NE(html.find(">Home | Haiku Project</A>\n"), std::string::npos);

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
	EXPECT_EQ(raw_attr(dir / "T" / "Haiku Project" / "Home | Haiku Project",
		"BEOS:L:STD_ICON"), large);
}
