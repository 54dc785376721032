// Tests of the Netscape writer on its own: what it writes for the folders, bookmarks and
// files handed to it, line by line, with the escapes, the indents, the toolbar and the
// folders it leaves out.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "html/netscape_writer.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "tests/export_support.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

folder
named(const char* name, int64 time = 0)
{
	folder f;
	f.name = name;
	f.time = time;
	return f;
}

bookmark
link(const char* url, const char* title = nullptr, int64 time = 0)
{
	bookmark b;
	b.name = "entry";
	b.url = url;
	if (title != nullptr) {
		b.title = title;
		b.has_title = true;
	}
	b.time = time;
	return b;
}

struct writer_case {
	const char* label;
	std::function<void(netscape_writer* w)> write;
	const char* body;	// between the header and the last line
	int32 folders;
	int32 bookmarks;
};

const writer_case writer_cases[] = {
	// A date only when it is after 1970; the entry's name when the title is missing or
	// empty; the icon, the tags and the description in their places.
	{"BookmarkFields", [](netscape_writer* w) {
		w->add_bookmark(link("http://a/", "A", 1700000000), "");
		w->add_bookmark(link("http://b/", "", -5), "");
		w->add_bookmark(link("http://c/", nullptr, 0), "");
		bookmark d = link("http://d/", "D", 1);
		d.keywords = "t1,t2";
		d.description = "About d";
		w->add_bookmark(d, "data:image/png;base64,AAAA");
	},
		"    <DT><A HREF=\"http://a/\" ADD_DATE=\"1700000000\">A</A>\n"
		"    <DT><A HREF=\"http://b/\">entry</A>\n"
		"    <DT><A HREF=\"http://c/\">entry</A>\n"
		"    <DT><A HREF=\"http://d/\" ADD_DATE=\"1\" ICON=\"data:image/png;base64,AAAA\" "
		"TAGS=\"t1,t2\">D</A>\n"
		"    <DD>About d\n", 0, 4},
	// '"' is escaped in values only; a byte outside well-formed UTF-8 (a lone
	// continuation, a truncated or overlong sequence, a surrogate) becomes U+FFFD, one per
	// byte, while whole characters of two to four bytes stay.
	{"EscapesAndReplacement", [](netscape_writer* w) {
		bookmark b = link("http://x/?a=\"1\"&b=<2>\x80", "\"q\" & <t> \xC3\xA9\xE2\x82\xAC");
		b.keywords = "\"k\"";
		b.description = "\xC0\xAF \xED\xA0\x80 \xF0\x9F\x98\x80 \xE2\x82";
		w->add_bookmark(b, "");
		w->open_folder(named("F \"1\" & <2> \xFF"));
		w->close_folder();
	},
		"    <DT><A HREF=\"http://x/?a=&quot;1&quot;&amp;b=&lt;2&gt;\xEF\xBF\xBD\" "
		"TAGS=\"&quot;k&quot;\">\"q\" &amp; &lt;t&gt; \xC3\xA9\xE2\x82\xAC</A>\n"
		"    <DD>\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
		"\xF0\x9F\x98\x80 \xEF\xBF\xBD\xEF\xBF\xBD\n"
		"    <DT><H3>F \"1\" &amp; &lt;2&gt; \xEF\xBF\xBD</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n", 1, 1},
	// Four spaces per level; the bookmark bar is the toolbar only at the top.
	{"IndentAndToolbar", [](netscape_writer* w) {
		w->open_folder(named("Bookmark bar", 1700000000));
		w->open_folder(named("Bookmark bar"));
		w->add_bookmark(link("http://deep/", "Deep"), "");
		w->close_folder();
		w->close_folder();
		w->open_folder(named("bookmark bar"));
		w->close_folder();
	},
		"    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmark bar</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3>Bookmark bar</H3>\n"
		"        <DL><p>\n"
		"            <DT><A HREF=\"http://deep/\">Deep</A>\n"
		"        </DL><p>\n"
		"    </DL><p>\n"
		"    <DT><H3>bookmark bar</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n", 3, 1},
	// A folder that holds files but no bookmark at any depth is left out, and so is the
	// one above it when that holds nothing else; an empty folder is kept, and keeps the
	// folder it lies in.
	{"LeftOutAndKept", [](netscape_writer* w) {
		w->open_folder(named("Outer"));
		w->open_folder(named("Pages"));
		w->note_file();
		w->close_folder();
		w->close_folder();
		w->open_folder(named("Keeps"));
		w->note_file();
		w->open_folder(named("Empty"));
		w->close_folder();
		w->close_folder();
		w->open_folder(named("Mixed"));
		w->note_file();
		w->add_bookmark(link("http://m/", "M"), "");
		w->close_folder();
	},
		"    <DT><H3>Keeps</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3>Empty</H3>\n"
		"        <DL><p>\n"
		"        </DL><p>\n"
		"    </DL><p>\n"
		"    <DT><H3>Mixed</H3>\n"
		"    <DL><p>\n"
		"        <DT><A HREF=\"http://m/\">M</A>\n"
		"    </DL><p>\n", 3, 1},
	// Folders still open at the end are closed.
	{"ClosedAtTheEnd", [](netscape_writer* w) {
		w->open_folder(named("A"));
		w->open_folder(named("B"));
		w->add_bookmark(link("http://b/", "b"), "");
	},
		"    <DT><H3>A</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3>B</H3>\n"
		"        <DL><p>\n"
		"            <DT><A HREF=\"http://b/\">b</A>\n"
		"        </DL><p>\n"
		"    </DL><p>\n", 2, 1},
};

class NetscapeWriter : public testing::TestWithParam<writer_case> {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("bmtree-writer");
		ASSERT_FALSE(dir.empty());
	}

	void TearDown() override { remove_temp_dir(dir); }

	fs::path dir;
};

}	// namespace

TEST_P(NetscapeWriter, WritesTheLines)
{
	const writer_case& c = GetParam();
	fs::path path = dir / "out.html";
	bm::BWholeFile out(path.c_str());
	ASSERT_EQ(out.InitCheck(), B_OK);
	netscape_writer w(&out);
	w.begin();
	c.write(&w);
	ASSERT_EQ(w.finish(), B_OK);
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, std::string(netscape_header) + c.body + "</DL>\n");
	EXPECT_EQ(w.folders(), c.folders);
	EXPECT_EQ(w.bookmarks(), c.bookmarks);
}

INSTANTIATE_TEST_SUITE_P(, NetscapeWriter, testing::ValuesIn(writer_cases),
	[](const testing::TestParamInfo<writer_case>& info) { return info.param.label; });
