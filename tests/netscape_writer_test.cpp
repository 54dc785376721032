// Tests of the Netscape writer on its own: what it writes for the folders, bookmarks and
// other entries handed to it, line by line, with the escapes, the indents, the toolbar,
// the icons and the folders it leaves out.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "html/netscape_writer.h"
#include "icon/icon_png.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "tests/export_support.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

entry_time
at(int64 seconds, bool present = true)
{
	entry_time time;
	time.present = present;
	time.seconds = seconds;
	return time;
}

bookmark_folder
named(const char* title, entry_time time = entry_time(), folder_role role = ROLE_NONE)
{
	return bookmark_folder{title, time, role};
}

bookmark_link
link_to(const char* url, const char* title, entry_time time = entry_time())
{
	return bookmark_link{title, url, "", "", time,
		bookmark_icon{ICON_NONE, nullptr, 0, nullptr, nullptr}, nullptr};
}

struct writer_case {
	const char* label;
	std::function<void(netscape_writer* w)> write;
	const char* body;	// between the header and the last line
	int32 folders;
	int32 bookmarks;
};

const writer_case writer_cases[] = {
	// A date only when there is one and it is after 1970; an empty title stays empty;
	// an icon's address as it was given, the tags and the description in their places.
	{"BookmarkFields", [](netscape_writer* w) {
		w->add_bookmark(link_to("http://a/", "A", at(1700000000)));
		w->add_bookmark(link_to("http://b/", "", at(-5)));
		w->add_bookmark(link_to("http://c/", "C", at(1700000000, false)));
		bookmark_link d = link_to("http://d/", "D", at(1));
		d.keywords = "t1,t2";
		d.description = "About d";
		d.icon.form = ICON_ADDRESS;
		d.icon.address = "data:image/png;base64,AAAA\"";
		d.icon.length = 26;
		w->add_bookmark(d);
	},
		"    <DT><A HREF=\"http://a/\" ADD_DATE=\"1700000000\">A</A>\n"
		"    <DT><A HREF=\"http://b/\"></A>\n"
		"    <DT><A HREF=\"http://c/\">C</A>\n"
		"    <DT><A HREF=\"http://d/\" ADD_DATE=\"1\" ICON=\"data:image/png;base64,AAAA\" "
		"TAGS=\"t1,t2\">D</A>\n"
		"    <DD>About d\n", 0, 4},
	// '"' is escaped in values only; a byte outside well-formed UTF-8 (a lone
	// continuation, a truncated or overlong sequence, a surrogate) becomes U+FFFD, one per
	// byte, while whole characters of two to four bytes stay.
	{"EscapesAndReplacement", [](netscape_writer* w) {
		bookmark_link b = link_to("http://x/?a=\"1\"&b=<2>\x80",
			"\"q\" & <t> \xC3\xA9\xE2\x82\xAC");
		b.keywords = "\"k\"";
		b.description = "\xC0\xAF \xED\xA0\x80 \xF0\x9F\x98\x80 \xE2\x82";
		w->add_bookmark(b);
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
	// Four spaces per level; the toolbar's folder is marked by its role, not its title,
	// and the other roles have no mark.
	{"IndentAndToolbar", [](netscape_writer* w) {
		w->open_folder(named("Bar", at(1700000000), ROLE_TOOLBAR));
		w->open_folder(named("Toolbar", at(0)));
		w->add_bookmark(link_to("http://deep/", "Deep"));
		w->close_folder();
		w->close_folder();
		w->open_folder(named("Other", entry_time(), ROLE_OTHER));
		w->close_folder();
		w->open_folder(named("Mobile", entry_time(), ROLE_MOBILE));
		w->close_folder();
	},
		"    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3>Toolbar</H3>\n"
		"        <DL><p>\n"
		"            <DT><A HREF=\"http://deep/\">Deep</A>\n"
		"        </DL><p>\n"
		"    </DL><p>\n"
		"    <DT><H3>Other</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n"
		"    <DT><H3>Mobile</H3>\n"
		"    <DL><p>\n"
		"    </DL><p>\n", 4, 1},
	// A folder that holds files but no bookmark at any depth is left out, and so is the
	// one above it when that holds nothing else; an empty folder is kept, and keeps the
	// folder it lies in. The writer says which it left out as each closes.
	{"LeftOutAndKept", [](netscape_writer* w) {
		w->open_folder(named("Outer"));
		w->open_folder(named("Pages"));
		w->add_other();
		w->close_folder();
		EXPECT_TRUE(w->left_out());
		w->close_folder();
		EXPECT_TRUE(w->left_out());
		w->open_folder(named("Keeps"));
		w->add_other();
		w->open_folder(named("Empty"));
		w->close_folder();
		EXPECT_FALSE(w->left_out());
		w->close_folder();
		EXPECT_FALSE(w->left_out());
		w->open_folder(named("Mixed"));
		w->add_other();
		w->add_bookmark(link_to("http://m/", "M"));
		w->close_folder();
		EXPECT_FALSE(w->left_out());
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
		w->add_bookmark(link_to("http://b/", "b"));
	},
		"    <DT><H3>A</H3>\n"
		"    <DL><p>\n"
		"        <DT><H3>B</H3>\n"
		"        <DL><p>\n"
		"            <DT><A HREF=\"http://b/\">b</A>\n"
		"        </DL><p>\n"
		"    </DL><p>\n", 2, 1},
};

// What the writer wrote, whole, once write has told it what to write and it finished.
std::string
written_in(const fs::path& dir, const std::function<void(netscape_writer* w)>& write)
{
	fs::path path = dir / "out.html";
	bm::BWholeFile out(path.c_str());
	EXPECT_EQ(out.InitCheck(), B_OK);
	reporter report("bmexport", stderr);
	netscape_writer w(&out, &report);
	w.begin();
	write(&w);
	EXPECT_EQ(w.finish(), B_OK);
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template<typename Base>
class in_temp_dir : public Base {
protected:
	void SetUp() override
	{
		dir = make_temp_dir("bmtree-writer");
		ASSERT_FALSE(dir.empty());
	}

	void TearDown() override { remove_temp_dir(dir); }

	std::string written(const std::function<void(netscape_writer* w)>& write) const
	{
		return written_in(dir, write);
	}

	fs::path dir;
};

class NetscapeWriter : public in_temp_dir<testing::TestWithParam<writer_case>> {};
class NetscapeWriterIcons : public in_temp_dir<testing::Test> {};

}	// namespace

TEST_P(NetscapeWriter, WritesTheLines)
{
	const writer_case& c = GetParam();
	int32 folders = -1, bookmarks = -1;
	std::string text = written([&](netscape_writer* w) {
		c.write(w);
		folders = w->folders();
		bookmarks = w->bookmarks();
	});
	EXPECT_EQ(text, std::string(netscape_header) + c.body + "</DL>\n");
	EXPECT_EQ(folders, c.folders);
	EXPECT_EQ(bookmarks, c.bookmarks);
}

INSTANTIATE_TEST_SUITE_P(, NetscapeWriter, testing::ValuesIn(writer_cases),
	[](const testing::TestParamInfo<writer_case>& info) { return info.param.label; });

// An image of the model becomes the data URL that icon/ makes of it: the large icon where
// there is one, the small one alone, or the vector icon (drawn only where libbe is).
TEST_F(NetscapeWriterIcons, EncodesTheImageGiven)
{
	uint8 small[mini_icon_size], large[large_icon_size];
	for (size_t i = 0; i < mini_icon_size; i++)
		small[i] = i % 251;
	for (size_t i = 0; i < large_icon_size; i++)
		large[i] = (i * 3) % 256;
	const char vector[] = "ncif\x01";
	std::string of_small, of_large, of_vector;
	ASSERT_TRUE(icon_data_url(small, nullptr, nullptr, 0, &of_small));
	ASSERT_TRUE(icon_data_url(nullptr, large, nullptr, 0, &of_large));
	icon_data_url(nullptr, nullptr, vector, sizeof(vector) - 1, &of_vector);
	struct {
		bookmark_icon icon;
		const std::string& url;
	} cases[] = {
		{{ICON_INDEXED, nullptr, 0, small, large}, of_large},
		{{ICON_INDEXED, nullptr, 0, small, nullptr}, of_small},
		{{ICON_INDEXED, nullptr, 0, nullptr, large}, of_large},
		{{ICON_VECTOR, vector, sizeof(vector) - 1, nullptr, nullptr}, of_vector},
	};
	for (const auto& c : cases) {
		std::string text = written([&](netscape_writer* w) {
			bookmark_link l = link_to("http://i/", "I");
			l.icon = c.icon;
			w->add_bookmark(l);
		});
		std::string icon = c.url.empty() ? "" : " ICON=\"" + c.url + "\"";
		EXPECT_EQ(text, std::string(netscape_header) + "    <DT><A HREF=\"http://i/\""
			+ icon + ">I</A>\n</DL>\n") << "icon form " << c.icon.form;
	}
}
