// Tests of the tag scanner and the tag interpreter, each driven with a recorder in place
// of what it calls.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "html/interpreter.h"
#include "html/scanner.h"
#include "tests/row_name.h"
#include "tests/pair_recorder.h"
#include "tests/worked_example.h"
#include "support/reporter.h"
#include "icon/favicon.h"
#include "tree/entry_format.h"
#include "tree/entry_name.h"
#include "tree/folder_writer.h"

using namespace std::string_literals;

namespace {

pair_list
scan_whole(const std::string& input, int* names_not_empty = nullptr)
{
	pair_recorder recorder;
	recorder.scribble = true;
	tag_scanner scanner;
	prepare_scanner(&scanner, record_pair, &recorder);
	for (char b : input)
		scan_byte(&scanner, b);
	if (names_not_empty != nullptr)
		*names_not_empty = recorder.names_not_empty;
	return recorder.pairs;
}

// Feeds the input as the run does, through one read buffer that every read overwrites,
// in reads of random sizes up to that buffer's size.
pair_list
scan_in_reads(const std::string& input, std::mt19937* random, size_t largest)
{
	pair_recorder recorder;
	recorder.scribble = true;
	tag_scanner scanner;
	prepare_scanner(&scanner, record_pair, &recorder);
	char read_buffer[1024];
	std::uniform_int_distribution<size_t> size(1, largest);
	for (size_t at = 0; at < input.size();) {
		size_t count = std::min(size(*random), input.size() - at);
		memset(read_buffer, '<', sizeof(read_buffer));
		memcpy(read_buffer, input.data() + at, count);
		for (size_t i = 0; i < count; i++)
			scan_byte(&scanner, read_buffer[i]);
		at += count;
	}
	return recorder.pairs;
}

void
expect_reads_do_not_matter(const std::string& input, unsigned seed)
{
	pair_list whole = scan_whole(input);
	std::mt19937 random(seed);
	// Single bytes, short reads and long ones split the input at different places.
	for (size_t largest : {1, 3, 17, 200, 1024}) {
		SCOPED_TRACE("reads of at most " + std::to_string(largest) + " bytes");
		for (int round = 0; round < (largest == 1 ? 1 : 4); round++)
			ASSERT_EQ(scan_in_reads(input, &random, largest), whole);
	}
}

struct hands_over_pairs_row {
	const char* what;
	std::string input;
	pair_list expected;
};

const hands_over_pairs_row hands_over_pairs_rows[] = {
	{"worked example", worked_example, {
		{"!DOCTYPE NETSCAPE-Bookmark-file-1", "\n"}, {"TITLE", "Bookmarks"},
		{"/TITLE", "\n"}, {"H1", "Bookmarks"}, {"/H1", "\n"}, {"DL", ""}, {"p", "\n"},
		{"DT", ""}, {"H3", "Tools"}, {"/H3", "\n"}, {"DL", ""}, {"p", "\n"},
		{"DT", ""}, {"A HREF=\"file:///boot/home/todo.txt\"", "Todo"}, {"/A", "\n"},
		{"/DL", ""}, {"p", "\n"}, {"/DL", ""}}},
	{"bytes before the first tag", "ab>c<A>x<B>", {{"A", "x"}}},
	{"'>' inside a text", "<A>a>b<B>c<C>", {{"A", "ab"}, {"B", "c"}}},
	{"'<' inside a tag", "<A<B>x<C>", {{"AB", "x"}}},
	{"'<>' after a text", "<A>x<>y<C>", {{"A", "xy"}}},
	{"two '<' after a text", "<A>x<<B>y<C>", {{"AB", "xy"}}},
	{"empty tag", "<>abc<D>", {{"", "abc"}}},
	{"empty tag after a comment", "<!-- c --><>abc<D>", {{"", "abc"}}},
	{"empty texts", "<A><B><C>", {{"A", ""}, {"B", ""}}},
	{"comment with a tag inside", "<A>t<!-- a <b> c -->\n<X>y<Z>",
		{{"A", "t"}, {"b", " c --\n"}, {"X", "y"}}},
	{"no comment: closed after the opener", "<A>t<!-->u<B>v<C>",
		{{"A", "t"}, {"!--", "u"}, {"B", "v"}}},
	{"comment of four dashes", "<A>t<!---->u<B>v<C>", {{"A", "t"}, {"B", "v"}}},
	{"comment with a letter", "<A>t<!--x-->u<B>v<C>", {{"A", "t"}, {"B", "v"}}},
	{"'<' right after the opener", "<A>t<!--<b>u<C>v<D>", {{"A", "t"}, {"C", "v"}}},
	{"'!' tag that is no comment", "<A>t<!-x>u<B>", {{"A", "t"}, {"!-x", "u"}}},
	{"blank after '<'", "<A>t< B>u<C>", {{"A", "t"}, {" B", "u"}}},
	{"bytes as they stand", "<dt a=b>&amp; \n\t \n<B>", {{"dt a=b", "&amp; \n\t \n"}}},
	{"zero and high bytes", "<A\0\x80>\xFF\0x<B>"s, {{"A\0\x80"s, "\xFF\0x"s}}},
	{"end of input in a text", "<A>x", {}},
	{"end of input after a tag", "<A>x<B>", {{"A", "x"}}},
	{"end of input after a '<'", "<A>x<B>y<", {{"A", "x"}}},
	{"no '<' at all", "plain text > here", {}},
	{"one tag only", "<A>", {}},
	{"empty input", "", {}},
};

void
PrintTo(const hands_over_pairs_row& row, std::ostream* os)
{
	*os << testing::PrintToString(row.what);
}

class HandsOverPairs : public testing::TestWithParam<hands_over_pairs_row> {
};

TEST_P(HandsOverPairs, Holds)
{
	const hands_over_pairs_row& c = GetParam();
	int names_not_empty = -1;
	EXPECT_EQ(scan_whole(c.input, &names_not_empty), c.expected);
	EXPECT_EQ(names_not_empty, 0) << "the name buffer was not emptied after a pair";
}

INSTANTIATE_TEST_SUITE_P(Scanner, HandsOverPairs, testing::ValuesIn(hands_over_pairs_rows),
	[](const testing::TestParamInfo<hands_over_pairs_row>& row) {
		return row_name(row.param.what);
	});

TEST(Scanner, ReadSizesDoNotMatterOnExample)
{
	expect_reads_do_not_matter(worked_example, 20240601);
}

TEST(Scanner, ReadSizesDoNotMatterOnCorpus)
{
	std::filesystem::path corpus = BMTREE_CORPUS;
	if (!std::filesystem::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	unsigned seed = 1;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
		if (!entry.is_regular_file())
			continue;
		SCOPED_TRACE(entry.path().string());
		std::ifstream file(entry.path(), std::ios::binary);
		std::string input((std::istreambuf_iterator<char>(file)),
			std::istreambuf_iterator<char>());
		expect_reads_do_not_matter(input, seed++);
	}
}

// A tag and a text are kept whole up to the bound and cut there, which the pair tells;
// the buffers grow only as far as the longest tag and text need, and the pair after a
// long one starts clean.
struct long_tags_and_texts_row {
	const char* what;
	size_t length;
	int32 room;	// of the buffer afterwards
	bool cut;
};

const long_tags_and_texts_row long_tags_and_texts_rows[] = {
	{"511 bytes: the first room", 511, 511, false},
	{"512 bytes: grown once", 512, 1023, false},
	{"1 MiB: the bound", 1048576, 1048576, false},
	{"1 MiB and one byte: cut", 1048577, 1048576, true},
};

void
PrintTo(const long_tags_and_texts_row& row, std::ostream* os)
{
	*os << testing::PrintToString(row.what);
}

class LongTagsAndTexts : public testing::TestWithParam<long_tags_and_texts_row> {
};

TEST_P(LongTagsAndTexts, Holds)
{
	const long_tags_and_texts_row& c = GetParam();
	size_t kept = std::min(c.length, size_t(pair_bound));
	std::string tag = pattern(c.length, 'A'), text = pattern(c.length, 'a');
	for (int which = 0; which < 2; which++) {
		SCOPED_TRACE(which == 0 ? "tag" : "text");
		std::string input = which == 0 ? "<" + tag + ">x<B>y<C>" : "<A>" + text + "<B>y<C>";
		pair_list expected = which == 0
			? pair_list{{tag.substr(0, kept), "x"}, {"B", "y"}}
			: pair_list{{"A", text.substr(0, kept)}, {"B", "y"}};
		pair_recorder recorder;
		recorder.scribble = true;
		std::unique_ptr<tag_scanner> scanner(new tag_scanner);
		prepare_scanner(scanner.get(), record_pair, &recorder);
		for (char b : input)
			scan_byte(scanner.get(), b);
		EXPECT_EQ(recorder.pairs, expected);
		EXPECT_EQ(recorder.cuts, (std::vector<std::pair<bool, bool>>{
			{which == 0 && c.cut, which == 1 && c.cut}, {false, false}}));
		EXPECT_EQ(which == 0 ? scanner->tag_room : scanner->text_room, c.room);
		EXPECT_EQ(which == 0 ? scanner->text_room : scanner->tag_room, pair_room);
	}
}

INSTANTIATE_TEST_SUITE_P(Scanner, LongTagsAndTexts, testing::ValuesIn(long_tags_and_texts_rows),
	[](const testing::TestParamInfo<long_tags_and_texts_row>& row) {
		return row_name(row.param.what);
	});

// The time as the tables write it, seconds and nine digits of nanoseconds; "" when none.
std::string
time_text(const entry_time& time)
{
	if (!time.present)
		return "";
	char text[40];
	snprintf(text, sizeof(text), "%lld.%09d", static_cast<long long>(time.seconds),
		static_cast<int>(time.nanoseconds));
	return text;
}

// Writes each call down as one line, so that a table can name the calls it expects. A
// title is written only where it differs from the name; keywords, a description, the
// time and a cut tag only when there are any. When announce is set, each bookmark is
// also named on standard error, so that a table can show where a warning falls among
// them.
class recording_writer : public bookmark_writer {
public:
	void
	open_folder(const bookmark_folder& folder) override
	{
		char name[name_room + 1];
		name_of_folder(folder, false, length_limit, name);
		std::string call = "open_folder [" + std::string(name) + "]";
		if (folder.time.present)
			call += " at " + time_text(folder.time);
		if (folder.role == ROLE_TOOLBAR)
			call += " toolbar";
		calls.push_back(call);
	}

	void
	close_folder() override
	{
		calls.push_back("close_folder");
	}

	void
	add_bookmark(const bookmark_link& link) override
	{
		char name[name_room + 1];
		name_of_title(link.title, length_limit, name);
		std::string call = "add_bookmark [" + std::string(name) + "] [" + link.url + "]";
		if (strcmp(link.title, name) != 0)
			call += " title [" + std::string(link.title) + "]";
		if (*link.keywords != '\0')
			call += " keywords [" + std::string(link.keywords) + "]";
		if (*link.description != '\0')
			call += " description [" + std::string(link.description) + "]";
		if (link.time.present)
			call += " at " + time_text(link.time);
		if (link.note != nullptr)
			call += " cut";
		favicon_icons icons;
		if (link.icon.form == ICON_ADDRESS
			&& convert_favicon(link.icon.address, link.icon.length, &icons))
			call += " icon " + std::to_string(icons.mini_icon[0]);
		calls.push_back(call);
		if (announce)
			fprintf(stderr, "(%s written)\n", name);
	}

	void
	message(message_kind kind, const char* text, size_t length) override
	{
		report->replay(kind, text, length);
	}

	void
	message_about(message_kind kind, const char* format, const char* title) override
	{
		char name[name_room + 1];
		name_of_title(title, length_limit, name);
		ASSERT_EQ(kind, warning_message);
		report->warning(format, name);
	}

	std::vector<std::string> calls;
	bool announce = false;
	int32 length_limit = 511;
	reporter* report = nullptr;
};

const char invocation[] = "./bmtree-under-test";

struct handled {
	std::vector<std::string> calls;
	std::string out;
	std::string err;
	int32 links_left_out = 0;
};

// Gives a fresh interpreter with the length limit to feed, then ends the input, which
// writes a link that waits for a description; returns what the writer was asked and what
// was printed.
template <typename Feed>
handled
interpreted(int32 length_limit, Feed feed, bool announce = false)
{
	recording_writer writer;
	writer.announce = announce;
	reporter report(invocation);
	writer.length_limit = length_limit;
	writer.report = &report;
	std::unique_ptr<tag_interpreter> interpreter(new tag_interpreter);
	interpreter->writer = &writer;
	interpreter->report = &report;

	handled result;
	fflush(stdout);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	feed(interpreter.get());
	handle_end_of_input(interpreter.get());
	fflush(stdout);
	fflush(stderr);
	result.err = testing::internal::GetCapturedStderr();
	result.out = testing::internal::GetCapturedStdout();
	result.calls = writer.calls;
	result.links_left_out = interpreter->links_left_out;
	return result;
}

// Hands one pair to the interpreter in buffers of the size the scanner gives it, so that
// a write past them is caught by the address sanitizer, and then ends the input, which
// writes a link that waits for a description.
handled
handle(const std::string& tag, const std::string& text, int32 length_limit,
	bool tag_cut = false, bool text_cut = false)
{
	size_t tag_size = std::max(tag.size(), size_t(pair_room)) + 1;
	size_t text_size = std::max(text.size(), size_t(pair_room)) + 1;
	std::unique_ptr<char[]> tag_buffer(new char[tag_size]);
	std::unique_ptr<char[]> text_buffer(new char[text_size]);
	std::unique_ptr<char[]> name_buffer(new char[pair_room + 1]);
	memcpy(tag_buffer.get(), tag.data(), tag.size());
	// The scanner's buffer always holds a first byte, also for an empty tag.
	tag_buffer[tag.size()] = '\0';
	memcpy(text_buffer.get(), text.data(), text.size());
	name_buffer[0] = '\0';
	tag_pair pair = {tag_buffer.get(), static_cast<int32>(tag.size()), text_buffer.get(),
		static_cast<int32>(text.size()), name_buffer.get(), tag_cut, text_cut};

	return interpreted(length_limit, [&](tag_interpreter* interpreter) {
		handle_tag_pair(interpreter, &pair);
	});
}

std::string
folder(const std::string& name, const std::string& time = "")
{
	return "open_folder [" + name + "]" + (time.empty() ? "" : " at " + time);
}

std::string
bookmark(const std::string& name, const std::string& url,
	const std::string& keywords = "", const std::string& time = "")
{
	return "add_bookmark [" + name + "] [" + url + "]"
		+ (keywords.empty() ? "" : " keywords [" + keywords + "]")
		+ (time.empty() ? "" : " at " + time);
}

// A bookmark whose title is not its name.
std::string
titled(const std::string& name, const std::string& url, const std::string& title)
{
	return "add_bookmark [" + name + "] [" + url + "] title [" + title + "]";
}

const std::string list_end = "close_folder";
const std::string malformed = std::string(invocation) + ": Malformed Link !\n";

// The warning for a link that has no address, by the name it would have had.
std::string
no_address(const std::string& name)
{
	return std::string(invocation) + ": Link \"" + name + "\" has no address: left out !\n";
}

struct pair_case {
	const char* what;
	std::string tag;
	std::string text;
	int32 length_limit;
	std::vector<std::string> calls;
	std::string err;
	bool text_cut = false;	// the scanner dropped bytes after the text
};

void
expect_pairs(const std::vector<pair_case>& cases)
{
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled h = handle(c.tag, c.text, c.length_limit, false, c.text_cut);
		EXPECT_EQ(h.calls, c.calls);
		EXPECT_EQ(h.out, "");
		EXPECT_EQ(h.err, c.err);
	}
}

// Which tags are folder headings, list ends and links, and where a link's address is.
TEST(Interpreter, ReadsElementsAndAttributes)
{
	// A tag cut by the 511-byte limit inside its address's quotes.
	const std::string cut_address = pattern(pair_room - 8, 'a');
	expect_pairs({
		// Folder headings: an element named H3, in any case, alone or with attributes.
		{"H3 alone", "H3", "T", 511, {folder("T")}, ""},
		{"h3 in lower case", "h3", "T", 511, {folder("T")}, ""},
		{"H3 with attributes", "H3 ADD_DATE=\"x\" LAST_MODIFIED=\"2\"", "T", 511,
			{folder("T")}, ""},
		{"h3 with attributes", "h3 id='x'", "T", 511, {folder("T")}, ""},
		{"H3 and a tab", "H3\tx", "T", 511, {folder("T")}, ""},
		{"H3 and a carriage return", "H3\rx", "T", 511, {folder("T")}, ""},
		{"H3 and a line feed", "H3\nx", "T", 511, {folder("T")}, ""},
		{"H3 with an address", "H3 HREF=\"u\"", "a/b", 511, {folder("a\\b")}, ""},
		{"H3 holding A HREF", "H3 A HREF=\"u\"", "T", 511, {folder("T")}, ""},
		{"H3 and a letter", "H3x", "T", 511, {}, ""},
		{"blank before H3", " H3", "T", 511, {}, ""},
		{"closing H3", "/H3", "T", 511, {}, ""},
		{"closing H3 and a blank", "/H3 x", "T", 511, {}, ""},
		{"H1", "H1", "T", 511, {}, ""},
		{"H alone", "H", "T", 511, {}, ""},
		{"DT", "DT", "T", 511, {}, ""},
		{"DL", "DL", "T", 511, {}, ""},
		{"empty tag", "", "T", 511, {}, ""},
		// List ends: an element named /DL, whatever the text says.
		{"/DL", "/DL", "Tools", 511, {list_end}, ""},
		{"/dl in lower case", "/dl", "T", 511, {list_end}, ""},
		{"/DL and a blank", "/DL ", "T", 511, {list_end}, ""},
		{"/DL and an attribute", "/DL\tx=1", "T", 511, {list_end}, ""},
		{"/DL and a letter", "/DLx", "T", 511, {}, ""},
		{"blank inside the name", "/ DL", "T", 511, {}, ""},
		{"/D", "/D", "T", 511, {}, ""},
		{"/ alone", "/", "T", 511, {}, ""},
		// Links: an element named A with an HREF attribute, in any case and place.
		{"link", "A HREF=\"http://a.example/\" ID=\"1\"", "T", 511,
			{bookmark("T", "http://a.example/")}, ""},
		{"a href in lower case", "a href=\"u\"", "T", 511, {bookmark("T", "u")}, ""},
		{"mixed case", "A hReF=\"u\"", "T", 511, {bookmark("T", "u")}, ""},
		{"attribute before HREF", "A ID=\"1\" HREF=\"u\"", "T", 511, {bookmark("T", "u")}, ""},
		{"attribute without a value before HREF", "A SUBSCRIBE HREF=\"u\"", "T", 511,
			{bookmark("T", "u")}, ""},
		{"two blanks before HREF", "A  HREF=\"u\"", "T", 511, {bookmark("T", "u")}, ""},
		{"tab and line breaks as separators", "A\tID=1\r\nHREF=\"u\"", "T", 511,
			{bookmark("T", "u")}, ""},
		{"no blank after a closing quote", "A ID=\"1\"HREF=\"u\"", "T", 511,
			{bookmark("T", "u")}, ""},
		{"single quotes", "A HREF='http://a.example/'", "T", 511,
			{bookmark("T", "http://a.example/")}, ""},
		{"a double quote in single quotes", "A HREF='a\"b'", "T", 511,
			{bookmark("T", "a\"b")}, ""},
		{"a single quote in double quotes", "A HREF=\"a'b\"", "T", 511,
			{bookmark("T", "a'b")}, ""},
		{"no quotes", "A HREF=http://a.example/ ID=\"1\"", "T", 511,
			{bookmark("T", "http://a.example/")}, ""},
		{"no quotes, to the end", "A HREF=http://a.example/", "T", 511,
			{bookmark("T", "http://a.example/")}, ""},
		{"a quote inside an unquoted value", "A HREF=a\"b", "T", 511, {bookmark("T", "a\"b")},
			""},
		{"blanks around '='", "A HREF = \"u\"", "T", 511, {bookmark("T", "u")}, ""},
		{"tab and line feed around '='", "A HREF\t=\n'u'", "T", 511, {bookmark("T", "u")}, ""},
		{"blank after '=', no quotes", "A HREF= u", "T", 511, {bookmark("T", "u")}, ""},
		// Blanks after '=' go with it, so the next word is the value.
		{"blank after '=', then an attribute", "A HREF= ID=\"1\"", "T", 511,
			{bookmark("T", "ID=\"1\"")}, ""},
		{"two HREFs", "A HREF=\"1\" HREF=\"2\"", "T", 511, {bookmark("T", "1")}, ""},
		// An empty address, and an A without HREF, make no bookmark.
		{"empty address", "A HREF=\"\"", "T", 511, {}, no_address("T")},
		{"empty address in single quotes", "A HREF=''", "T", 511, {}, no_address("T")},
		{"nothing after '='", "A HREF=", "T", 511, {}, no_address("T")},
		{"only blanks after '='", "A HREF= \t", "T", 511, {}, no_address("T")},
		{"an address of one blank", "A HREF=\" \"", "T", 511, {bookmark("T", " ")}, ""},
		{"HREF without a value", "A HREF", "T", 511, {}, malformed},
		{"HREF without a value, then another", "A HREF ID=\"1\" HREF=\"u\"", "T", 511, {},
			malformed},
		// An A that names a place with NAME or ID is an anchor, and no link.
		{"anchor", "A NAME=\"top\"", "T", 511, {}, ""},
		{"anchor of an ID", "a id=top", "T", 511, {}, ""},
		{"A without HREF", "A ADD_DATE=\"1\" NAMES=\"x\" IDS", "T", 511, {}, no_address("T")},
		{"A alone", "A", "T", 511, {}, no_address("T")},
		{"other names that hold HREF", "A XHREF=\"u\" HREFS=\"v\" DATA-HREF=w", "T", 511, {},
			no_address("T")},
		{"HREF inside a value", "A TITLE=\"x HREF=y\" ID='HREF=\"z\"'", "T", 511, {}, ""},
		{"AREA HREF", "AREA HREF=\"map.html\"", "T", 511, {}, ""},
		{"ABBR HREF", "ABBR HREF=\"u\"", "T", 511, {}, ""},
		{"A HREF inside another element", "X TITLE=\"t\" A HREF=\"u\"", "T", 511, {}, ""},
		{"closing A", "/A", "T", 511, {}, ""},
		{"closing A with an address", "/A HREF=\"u\"", "T", 511, {}, ""},
		{"H3 in an icon", "A HREF=\"http://a.example/\" ICON=\"data:image/png;base64,iVBH3Rw\"",
			"T", 511, {bookmark("T", "http://a.example/")}, ""},
		{"H3 in the address", "A HREF=\"http://a.example/H3/\"", "T", 511,
			{bookmark("T", "http://a.example/H3/")}, ""},
		{"address left raw", "A HREF=\"http://a.example/\xE9%41\"", "T", 511,
			{bookmark("T", "http://a.example/\xE9%41")}, ""},
		// A quoted value without its closing quote runs to the end of the tag.
		{"unclosed quote", "A HREF=\"http://a.example/ ADD_DATE=1", "T", 511,
			{bookmark("T", "http://a.example/ ADD_DATE=1")}, ""},
		{"unclosed single quote", "A HREF='u v", "T", 511, {bookmark("T", "u v")}, ""},
		{"tag cut inside the address's quotes", "A HREF=\"" + cut_address, "T", 511,
			{bookmark("T", cut_address)}, ""},
		// A zero byte ends the tag for every test.
		{"zero byte after H3", "H3\0x"s, "T", 511, {folder("T")}, ""},
		{"zero byte after /DL", "/DL\0x"s, "T", 511, {list_end}, ""},
		{"zero byte after A", "A\0 HREF=\"u\""s, "T", 511, {}, no_address("T")},
		{"zero byte inside HREF", "A HR\0EF=\"u\""s, "T", 511, {}, no_address("T")},
		{"zero byte after '='", "A HREF=\0\"u\""s, "T", 511, {}, no_address("T")},
		{"zero byte inside the address", "A HREF=\"ab\0cd\""s, "T", 511, {bookmark("T", "ab")},
			""},
		// Character references in addresses: decoded in place, never converted.
		{"reference in a URL", "A HREF=\"a?b=1&amp;c=2&#47;\"", "T", 511,
			{bookmark("T", "a?b=1&c=2/")}, ""},
		{"reference in an unquoted URL", "A HREF=a&amp;b&quot;", "T", 511,
			{bookmark("T", "a&b\"")}, ""},
		{"reference to a quote in single quotes", "A HREF='a&apos;b'", "T", 511,
			{bookmark("T", "a'b")}, ""},
	});
}

TEST(Interpreter, MakesNames)
{
	const std::string a509 = std::string(509, 'a');
	expect_pairs({
		// Titles read as code page 1252.
		{"empty text", "H3", "", 511, {folder(" ")}, ""},
		{"empty text of a link", "A HREF=\"u\"", "", 511, {bookmark(" ", "u")}, ""},
		{"code-page letter", "H3", "Caf\xE9", 511, {folder("Caf\xC3\xA9")}, ""},
		{"euro sign", "H3", "\x80", 511, {folder("\xE2\x82\xAC")}, ""},
		{"unmapped byte", "H3", "\x81", 511, {folder("\x1A")}, ""},
		{"quotes and latin-1", "H3", "\x93q\x94\xA0\xFF", 511,
			{folder("\xE2\x80\x9Cq\xE2\x80\x9D\xC2\xA0\xC3\xBF")}, ""},
		{"incomplete sequence in a short title", "H3", "Caf\xC3", 511,
			{folder("Caf\xC3\x83")}, ""},
		{"overlong form", "H3", "\xC0\xAF", 511, {folder("\xC3\x80\xC2\xAF")}, ""},
		{"surrogate", "H3", "\xED\xA0\x80", 511, {folder("\xC3\xAD\xC2\xA0\xE2\x82\xAC")}, ""},
		{"above U+10FFFF", "H3", "\xF4\x90\x80\x80", 511,
			{folder("\xC3\xB4\x1A\xE2\x82\xAC\xE2\x82\xAC")}, ""},
		{"UTF-8 and a stray byte", "H3", "\xC3\xA9\xE9", 511,
			{folder("\xC3\x83\xC2\xA9\xC3\xA9")}, ""},
		// Titles that are UTF-8 already.
		{"UTF-8 title", "H3", "Caf\xC3\xA9 \xF0\x9F\x98\x80", 511,
			{folder("Caf\xC3\xA9 \xF0\x9F\x98\x80")}, ""},
		{"UTF-8 title of a link", "A HREF=\"u\"", "\xE2\x82\xAC", 511,
			{bookmark("\xE2\x82\xAC", "u")}, ""},
		// Where the scanner cut the text, a character cut short at its end is dropped
		// and the rest read as UTF-8; anywhere else it is code page 1252.
		{"UTF-8 cut where the text was cut", "A HREF=\"u\"", "\xC3\xA9xyz\xE2\x82", 511,
			{bookmark("\xC3\xA9xyz", "u")}, "", true},
		{"UTF-8 cut after ASCII only", "A HREF=\"u\"", "xyz\xE2\x82", 511,
			{bookmark("xyz", "u")}, "", true},
		{"code page, cut at the end", "A HREF=\"u\"", "\xE9xyz\xE2\x82", 511,
			{bookmark("\xC3\xA9xyz\xC3\xA2\xE2\x80\x9A", "u")}, "", true},
		{"a sequence cut short in a whole text", "A HREF=\"u\"", "xyz\xE2\x82", 511,
			{bookmark("xyz\xC3\xA2\xE2\x80\x9A", "u")}, ""},
		{"ASCII of 511", "H3", std::string(511, 'z'), 511, {folder(std::string(255, 'z'))}, ""},
		// A zero byte ends the title, before the UTF-8 check too.
		{"zero byte in a title", "H3", "ab\0cd"s, 511, {folder("ab")}, ""},
		{"zero byte before a stray byte", "H3", "\xC3\xA9\0\xFF"s, 511, {folder("\xC3\xA9")},
			""},
		{"zero byte first", "H3", "\0x"s, 511, {folder(" ")}, ""},	// an empty title
		// The length limit counts the bytes of the name and ends on a whole character.
		{"limit cuts before a letter", "H3", "abc\xE9", 4, {folder("abc")}, ""},
		// The title is whole: only the name is cut.
		{"limit of a link's name", "A HREF=\"u\"", "abc\xE9", 4,
			{titled("abc", "u", "abc\xC3\xA9")}, ""},
		{"a link's title past the cap", "A HREF=\"u\"", std::string(300, 'a') + "&amp;", 511,
			{titled(std::string(255, 'a'), "u", std::string(300, 'a') + "&")}, ""},
		{"limit just fits", "H3", "abc\xE9", 5, {folder("abc\xC3\xA9")}, ""},
		{"limit cuts ASCII", "H3", "abcd", 3, {folder("abc")}, ""},
		{"limit cuts UTF-8", "H3", "ab\xE2\x82\xAC", 4, {folder("ab")}, ""},
		{"limit leaves nothing", "H3", "\xE9x", 1, {folder("")}, ""},
		{"limit counts decoded bytes", "H3", "a&amp;bc", 3, {folder("a&b")}, ""},
		{"limit on a decoded character", "H3", "&#233;x", 2, {folder("\xC3\xA9")}, ""},
		// No name is longer than 255 bytes, whatever the limit; that cut, too, ends on a
		// whole character.
		{"cap of 255 just fits", "H3", std::string(253, 'a') + "\xE9", 511,
			{folder(std::string(253, 'a') + "\xC3\xA9")}, ""},
		{"cap of 255 cuts before a letter", "H3", std::string(254, 'a') + "\xE9", 511,
			{folder(std::string(254, 'a'))}, ""},
		{"cap under a limit just above it", "H3", std::string(300, 'a'), 256,
			{folder(std::string(255, 'a'))}, ""},
		{"limit under the cap", "H3", std::string(300, 'a'), 254,
			{folder(std::string(254, 'a'))}, ""},
		{"cap counts decoded bytes", "H3", std::string(254, 'a') + "&#233;", 511,
			{folder(std::string(254, 'a'))}, ""},
		// Slashes become backslashes, in names only: a link's title keeps them.
		{"slashes in a folder", "H3", "a/b/c", 511, {folder("a\\b\\c")}, ""},
		{"slashes in a link", "A HREF=\"http://a/b\"", "a/b", 511,
			{titled("a\\b", "http://a/b", "a/b")}, ""},
		{"decoded slash in a link", "A HREF=\"u\"", "a&#47;b", 511,
			{titled("a\\b", "u", "a/b")}, ""},
		// Character references in titles.
		{"&amp;", "H3", "Tom &amp; Jerry", 511, {folder("Tom & Jerry")}, ""},
		{"&lt; and &gt;", "H3", "&lt;b&gt;", 511, {folder("<b>")}, ""},
		{"&quot;", "H3", "&quot;q&quot;", 511, {folder("\"q\"")}, ""},
		{"&apos;", "H3", "it&apos;s", 511, {folder("it's")}, ""},
		{"decimal slash", "H3", "a&#47;b", 511, {folder("a\\b")}, ""},
		{"hex slash", "H3", "a&#x2F;b", 511, {folder("a\\b")}, ""},
		{"upper-case X", "H3", "&#X41;", 511, {folder("A")}, ""},
		{"decimal", "H3", "Caf&#233;", 511, {folder("Caf\xC3\xA9")}, ""},
		{"four bytes", "H3", "&#x1F600;", 511, {folder("\xF0\x9F\x98\x80")}, ""},
		{"largest code point", "H3", "&#1114111;", 511, {folder("\xF4\x8F\xBF\xBF")}, ""},
		{"one pass", "H3", "&amp;lt;", 511, {folder("&lt;")}, ""},
		{"named in upper case", "H3", "&AMP;", 511, {folder("&AMP;")}, ""},
		{"unknown name", "H3", "&foo;", 511, {folder("&foo;")}, ""},
		{"zero", "H3", "&#0;", 511, {folder("&#0;")}, ""},
		{"surrogate reference", "H3", "&#xD800;", 511, {folder("&#xD800;")}, ""},
		{"past U+10FFFF", "H3", "&#1114112;", 511, {folder("&#1114112;")}, ""},
		{"huge number", "H3", "&#99999999999999999999;", 511,
			{folder("&#99999999999999999999;")}, ""},
		{"no semicolon", "H3", "&amp &#65 x", 511, {folder("&amp &#65 x")}, ""},
		{"no digits", "H3", "&#; &#x; &", 511, {folder("&#; &#x; &")}, ""},
		{"with a code-page letter", "H3", "Caf\xE9 &amp; co", 511, {folder("Caf\xC3\xA9 & co")},
			""},
	});
}

// A title as it names a folder and a link: the name made of it, and the title that the
// link keeps.
struct title_case {
	const char* label;
	std::string text;
	int32 length_limit;
	std::string name;
	std::string title;
};

void
PrintTo(const title_case& c, std::ostream* out)
{
	*out << c.label;
}

class TitleNames : public testing::TestWithParam<title_case> {
};

TEST_P(TitleNames, OfAFolderAndALink)
{
	const title_case& c = GetParam();
	handled heading = handle("H3", c.text, c.length_limit);
	EXPECT_EQ(heading.calls, std::vector<std::string>{folder(c.name)});
	handled link = handle("A HREF=\"u\"", c.text, c.length_limit);
	EXPECT_EQ(link.calls, std::vector<std::string>{c.title == c.name ? bookmark(c.name, "u")
		: titled(c.name, "u", c.title)});
	EXPECT_EQ(heading.out + heading.err + link.out + link.err, "");
}

std::string
label_of(const testing::TestParamInfo<title_case>& info)
{
	return info.param.label;
}

// A title loses its blanks at both ends, after the references are decoded; inside, a
// line break or a tab is a space in the name only.
INSTANTIATE_TEST_SUITE_P(Blanks, TitleNames, testing::Values(
	title_case{"BothEnds", " \t\r\n a  b \n\t", 511, "a  b", "a  b"},
	title_case{"InsideOfTheName", "a\tb\rc\nd", 511, "a b c d", "a\tb\rc\nd"},
	title_case{"LineEndOfTwoBytes", "Split\r\nover lines", 511, "Split  over lines",
		"Split\r\nover lines"},
	title_case{"OnlyBlanks", " \t\r\n", 511, " ", " "},
	title_case{"BeforeAZeroByte", " \0x"s, 511, " ", " "},
	title_case{"DecodedAtTheEnds", "&#32;a&#9;b&#10;", 511, "a b", "a\tb"},
	title_case{"CodePage", "\tcaf\xE9 ", 511, "caf\xC3\xA9", "caf\xC3\xA9"},
	// Only those four: a no-break space stays.
	title_case{"NoBreakSpaceStays", "\xA0x\xA0", 511, "\xC2\xA0x\xC2\xA0",
		"\xC2\xA0x\xC2\xA0"},
	// The limit counts the name from the first byte that is no blank.
	title_case{"LimitAfterTheBlanks", "  abcd", 2, "ab", "abcd"},
	title_case{"CutOnABreak", "ab\ncd", 3, "ab ", "ab\ncd"}), label_of);

// "." and ".." would be the folder itself and the folder above it: each dot is spelled
// with U+2024 instead, once the name is cut and its slashes replaced.
INSTANTIATE_TEST_SUITE_P(DotNames, TitleNames, testing::Values(
	title_case{"Dot", ".", 511, "\xE2\x80\xA4", "."},
	title_case{"TwoDots", "..", 511, "\xE2\x80\xA4\xE2\x80\xA4", ".."},
	title_case{"ThreeDots", "...", 511, "...", "..."},
	title_case{"DotAfterALetter", "a.", 511, "a.", "a."},
	title_case{"DotBetweenBlanks", " . ", 511, "\xE2\x80\xA4", "."},
	title_case{"DotAndALineFeed", "..\n", 511, "\xE2\x80\xA4\xE2\x80\xA4", ".."},
	title_case{"DotReference", "&#46;", 511, "\xE2\x80\xA4", "."},
	title_case{"DotAndASlash", "./", 511, ".\\", "./"},
	title_case{"TwoDotsLeftByTheLimit", "..x", 2, "\xE2\x80\xA4\xE2\x80\xA4", "..x"},
	// A dot name has no shorter spelling: it may be longer than the limit.
	title_case{"DotUnderALimitOfOne", ". x", 1, "\xE2\x80\xA4", ". x"},
	title_case{"DotsAndABlankUnderTheLimit", ". .", 2, ". ", ". ."}), label_of);

// An empty tag means nothing, whatever its buffer still holds from earlier tags.
TEST(Interpreter, EmptyTagOverOldBytes)
{
	for (const char* old : {"A HREF=\"u\"", "H3", "/DL"}) {
		SCOPED_TRACE(old);
		char tag[pair_room + 1], text[pair_room + 1] = "T", name[pair_room + 1] = "";
		strcpy(tag, old);
		tag_pair pair = {tag, 0, text, 1, name, false, false};
		recording_writer writer;
		tag_interpreter interpreter;
		interpreter.writer = &writer;
		handle_tag_pair(&interpreter, &pair);
		handle_end_of_input(&interpreter);
		EXPECT_EQ(writer.calls, std::vector<std::string>{});
	}
}

// ADD_DATE gives a link or a folder heading its time, in the unit its size shows.
struct reads_dates_row {
	std::string attribute;
	std::string time;	// "" when there is none
};

const reads_dates_row reads_dates_rows[] = {
	{"ADD_DATE=\"1\"", "1.000000000"},
	{"ADD_DATE=\"1700000000\"", "1700000000.000000000"},
	{"ADD_DATE=\"99999999999\"", "99999999999.000000000"},	// the last in seconds
	{"ADD_DATE=\"100000000000\"", "100000000.000000000"},	// the first in milliseconds
	{"ADD_DATE=\"1700000000123\"", "1700000000.123000000"},
	{"ADD_DATE=\"99999999999999\"", "99999999999.999000000"},
	{"ADD_DATE=\"100000000000000\"", "100000000.000000000"},	// in microseconds
	{"ADD_DATE=\"1700000000123456\"", "1700000000.123456000"},
	{"ADD_DATE=\"99999999999999999\"", "99999999999.999999000"},
	{"ADD_DATE=\"100000000000000000\"", ""},	// 10^17: too large
	// Leading zeros are digits: the value, not the count of digits, picks the unit.
	{"ADD_DATE=\"0001700000000\"", "1700000000.000000000"},
	{"ADD_DATE=\"00000000000000000000099999999999999999\"", "99999999999.999999000"},
	{"ADD_DATE=\"99999999999999999999999999\"", ""},
	{"ADD_DATE=\"18446744073709551617\"", ""},	// 2^64 + 1, which would wrap to 1
	{"ADD_DATE=\"1700000000x\"", ""},
	{"ADD_DATE=\"0\"", ""},
	{"ADD_DATE=\"000\"", ""},
	{"ADD_DATE=\"\"", ""},
	{"ADD_DATE=", ""},
	{"ADD_DATE", ""},
	{"ADD_DATE=\"invaliddate\"", ""},
	{"ADD_DATE=\"2023-05-01T10:00:00Z\"", ""},
	{"ADD_DATE=\"-1\"", ""},
	{"ADD_DATE=\"+1\"", ""},
	{"ADD_DATE=\"1.5\"", ""},
	{"ADD_DATE=\" 1\"", ""},
	{"ADD_DATE=\"0x10\"", ""},
	{"ADD_DATE=1700000000", "1700000000.000000000"},
	{"add_date='1700000000'", "1700000000.000000000"},
	{"ADD_DATE=\"5\" ADD_DATE=\"6\"", "5.000000000"},	// the first counts
	{"ADD_DATE=\"x\" ADD_DATE=\"6\"", ""},
	{"LAST_MODIFIED=\"5\"", ""},
};

void
PrintTo(const reads_dates_row& row, std::ostream* os)
{
	*os << testing::PrintToString(row.attribute);
}

class ReadsDates : public testing::TestWithParam<reads_dates_row> {
};

TEST_P(ReadsDates, Holds)
{
	const reads_dates_row& c = GetParam();
	handled link = handle("A HREF=\"u\" " + c.attribute, "T", 511);
	EXPECT_EQ(link.calls, std::vector<std::string>{bookmark("T", "u", "", c.time)});
	handled heading = handle("H3 " + c.attribute, "T", 511);
	EXPECT_EQ(heading.calls, std::vector<std::string>{folder("T", c.time)});
	EXPECT_EQ(link.err + heading.err, "");
}

// An attribute as a test name: its signs spelled out, since rows differ only in them.
std::string
spelled(const std::string& attribute)
{
	std::string text;
	for (char c : attribute) {
		switch (c) {
		case '=': text += " is "; break;
		case '"': text += " quote "; break;
		case '\'': text += " apostrophe "; break;
		case ' ': text += " blank "; break;
		case '-': text += " minus "; break;
		case '+': text += " plus "; break;
		case '.': text += " point "; break;
		case ':': text += " colon "; break;
		case '_': break;
		default: text += c; break;
		}
	}
	return row_name(text);
}

INSTANTIATE_TEST_SUITE_P(Interpreter, ReadsDates, testing::ValuesIn(reads_dates_rows),
	[](const testing::TestParamInfo<reads_dates_row>& row) {
		return spelled(row.param.attribute);
	});

// TAGS is converted as a title is, and passed whole for the writer to cut.
TEST(Interpreter, ReadsKeywords)
{
	const std::string head = "A HREF=\"u\" TAGS=\"";
	const std::string fill(600, 'k');
	std::string euros;
	for (int i = 0; i < 700; i++)
		euros += "\xE2\x82\xAC";
	const struct {
		const char* what;
		std::string tag;
		std::string keywords;
		bool tag_cut;	// the scanner dropped bytes after the tag
	} cases[] = {
		{"plain", head + "news,linux, haiku\"", "news,linux, haiku", false},
		{"slashes and blanks kept", head + " a/b ,, c \"", " a/b ,, c ", false},
		{"references", head + "a&amp;b,&#233;&lt;\"", "a&b,\xC3\xA9<", false},
		{"code page 1252", head + "caf\xE9,\x80\"", "caf\xC3\xA9,\xE2\x82\xAC", false},
		{"UTF-8 kept", head + "caf\xC3\xA9\"", "caf\xC3\xA9", false},
		{"UTF-8 and a stray byte", head + "\xC3\xA9\xE9\"", "\xC3\x83\xC2\xA9\xC3\xA9", false},
		// Closed before the end of the tag, an incomplete sequence is code page 1252.
		{"incomplete sequence, not cut", head + "\xC3\xA9\xE2\x82\"",
			"\xC3\x83\xC2\xA9\xC3\xA2\xE2\x80\x9A", false},
		{"incomplete sequence in a cut tag, value closed",
			head + "k\xE2\x82\" X=\"" + fill, "k\xC3\xA2\xE2\x80\x9A", true},
		// Running to the end of a tag that the scanner cut, it is dropped; at the end of
		// a tag that was not cut, it is code page 1252.
		{"cut tag, UTF-8 cut short", head + "\xC3\xA9" + fill + "\xE2\x82",
			"\xC3\xA9" + fill, true},
		{"cut tag, ASCII, then a cut sequence", head + fill + "\xE2\x82", fill, true},
		{"whole tag, ASCII, then a cut sequence", head + fill + "\xE2\x82",
			fill + "\xC3\xA2\xE2\x80\x9A", false},
		{"cut tag, unquoted",
			"A HREF=\"u\" TAGS=" + fill + "\xC3\xA9\xE2\x82\x82\xF0\x9F",
			fill + "\xC3\xA9\xE2\x82\x82", true},
		{"code page, grown threefold", head + std::string(700, '\x80') + "\"", euros, false},
		{"long, passed whole", head + fill + "\"", fill, false},
		{"single quotes", "A TAGS='a,b' HREF=\"u\"", "a,b", false},
		{"unquoted, before HREF", "a tags=a,b href=u", "a,b", false},
		{"two TAGS", "A HREF=\"u\" TAGS=\"a\" TAGS=\"b\"", "a", false},
		{"zero byte in the value", head + "a\0b\""s, "a", false},
		{"empty", head + "\"", "", false},
		{"nothing after '='", "A HREF=\"u\" TAGS=", "", false},
		{"no value", "A HREF=\"u\" TAGS", "", false},
		{"none", "A HREF=\"u\"", "", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled h = handle(c.tag, "T", 511, c.tag_cut);
		EXPECT_EQ(h.calls, std::vector<std::string>{bookmark("T", "u", c.keywords)
			+ (c.tag_cut ? " cut" : "")});
		EXPECT_EQ(h.out + h.err, "");
	}
}

void
interpret_pair(void* interpreter, tag_pair* pair)
{
	handle_tag_pair(static_cast<tag_interpreter*>(interpreter), pair);
}

// Runs a whole input through the scanner, as the run does, into the interpreter, and
// ends it.
handled
interpret(const std::string& input, bool announce = false)
{
	std::unique_ptr<tag_scanner> scanner(new tag_scanner);
	return interpreted(511, [&](tag_interpreter* interpreter) {
		prepare_scanner(scanner.get(), interpret_pair, interpreter);
		scan_bytes(scanner.get(), input.data(), input.size());
	}, announce);
}

std::string
described(const std::string& name, const std::string& url, const std::string& description)
{
	return "add_bookmark [" + name + "] [" + url + "] description [" + description + "]";
}

// The first ICON attribute of a link, in any case and any quotes, is converted; a later
// one, one without a value and ICON_URI are not. The icons are the conversion's (a red
// top left pixel is palette index 42).
TEST(Interpreter, ReadsTheFirstIcon)
{
	const std::string icon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9h"
		"AAAAIElEQVR42mP4z8Dwn1zMAAIDb8BgAP8p8MUoGAWDBQAApfB3idgtWioAAAAASUVORK5CYII=";
	const struct { const char* what; std::string tag; const char* icon; } cases[] = {
		{"icon", "A HREF=\"u\" ICON=\"" + icon + "\"", " icon 42"},
		{"before the address, lower case, single quotes",
			"A icon='" + icon + "' HREF=\"u\"", " icon 42"},
		{"the first is no PNG", "A HREF=\"u\" ICON=\"data:,x\" ICON=\"" + icon + "\"", ""},
		{"no value", "A HREF=\"u\" ICON ICON=\"" + icon + "\"", ""},
		{"ICON_URI", "A HREF=\"u\" ICON_URI=\"" + icon + "\"", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled result = handle(c.tag, "T", 511);
		EXPECT_EQ(result.calls, std::vector<std::string>{"add_bookmark [T] [u]"
			+ std::string(c.icon)});
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, "");
	}
}

// A DD after a link, with nothing but closing A tags between, is its description; the
// link is written when the pair after it shows that, before that pair is acted on.
TEST(Interpreter, ReadsDescriptions)
{
	const std::string link = "<DT><A HREF=\"u\">T</A>\n";
	const std::string plain = bookmark("T", "u");
	const struct {
		const char* what;
		std::string input;
		std::vector<std::string> calls;
		std::string err;
	} cases[] = {
		{"after the link", link + "<DD>About T\n</DL><p>", {described("T", "u", "About T"),
			list_end}, ""},
		{"with no closing A", "<DT><A HREF=\"u\">T<DD>About T\n</DL><p>",
			{described("T", "u", "About T"), list_end}, ""},
		{"after two closing A", "<A HREF=\"u\">T</A>\n</a>\n<DD>d</DL><p>",
			{described("T", "u", "d"), list_end}, ""},
		{"blanks at both ends", link + "<DD> \t\r\n a \n b \n\t</DL><p>",
			{described("T", "u", "a \n b"), list_end}, ""},
		{"only blanks", link + "<DD> \n\t\r </DL><p>", {plain, list_end}, ""},
		{"empty", link + "<DD></DL><p>", {plain, list_end}, ""},
		{"references and the code page", link + "<DD>caf\xE9 &amp; &#x263A;&lt;</DL><p>",
			{described("T", "u", "caf\xC3\xA9 & \xE2\x98\xBA<"), list_end}, ""},
		{"UTF-8 and slashes kept", link + "<DD>\xC3\xA9t\xC3\xA9 a/b</DL><p>",
			{described("T", "u", "\xC3\xA9t\xC3\xA9 a/b"), list_end}, ""},
		{"a zero byte ends it", link + "<DD>ab\0cd</DL><p>"s, {described("T", "u", "ab"), list_end},
			""},
		{"lower case, with an attribute", link + "<dd class=\"x\">d</DL><p>",
			{described("T", "u", "d"), list_end}, ""},
		{"DDX is no DD", link + "<DDX>d</DL><p>", {plain, list_end}, ""},
		{"after a folder heading", "<DT><H3>F</H3>\n<DD>About F\n<DL><p>\n", {folder("F")}, ""},
		{"twice", link + "<DD>one<DD>two</DL><p>", {described("T", "u", "one"), list_end}, ""},
		{"after another pair", link + "<P><DD>d</DL><p>", {plain, list_end}, ""},
		{"after an anchor", link + "<A NAME=\"x\">y</A><DD>d</DL><p>", {plain, list_end}, ""},
		{"after a link without an address", link + "<A>y</A><DD>d</DL><p>", {plain, list_end},
			no_address("y")},
		{"after a malformed link", link + "<A HREF>M</A><DD>d</DL><p>", {plain, list_end},
			malformed},
		{"of the second of two links", link + "<DT><A HREF=\"v\">V</A>\n<DD>d</DL><p>",
			{plain, described("V", "v", "d"), list_end}, ""},
		// The pair that a DD ending the input makes is never handed over.
		{"at the end of the input", link + "<DD>never", {plain}, ""},
		{"the link at the end of the input", link, {plain}, ""},
		{"before a folder heading", link + "<DT><H3>F</H3>", {plain, folder("F")}, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled h = interpret(c.input);
		EXPECT_EQ(h.calls, c.calls);
		EXPECT_EQ(h.out, "");
		EXPECT_EQ(h.err, c.err);
	}
}

// A link needs an address: without HREF or with an empty one it makes no bookmark, and
// the warning names it as it would have been named, after the link before it is
// written; the links around it are made as ever, a folder around it too. An HREF
// without a value is malformed. An anchor, an A that names a place in a page with NAME
// or ID and has no HREF, is passed over without a word, as before.
TEST(Interpreter, LinksWithoutAnAddress)
{
	const std::string before = "<DL><p><DT><A HREF=\"b\">Before</A>\n";
	const std::string after = "<DT><A HREF=\"a\">After</A>\n</DL><p>";
	const std::vector<std::string> around = {bookmark("Before", "b"), bookmark("After", "a"),
		list_end};
	const std::string made_before = "(Before written)\n", made_after = "(After written)\n";
	const std::string cut_head = "<DT><A ICON=\"";
	const std::string cut_fill(pair_bound - (cut_head.size() - 4), 'i');
	const struct {
		const char* what;
		std::string link;
		std::vector<std::string> calls;
		std::string err;
		int32 left_out = 1;
	} cases[] = {
		{"no HREF", "<DT><A ADD_DATE=\"1\">Gone</A>\n", around, no_address("Gone")},
		{"an anchor", "<DT><A NAME=\"x\" ADD_DATE=\"1\">Here</A>\n<DT><a Id=y>There</a>\n",
			around, "", 0},
		{"an empty HREF beside a NAME", "<DT><A NAME=\"x\" HREF=\"\">Gone</A>\n", around,
			no_address("Gone")},
		{"an empty HREF", "<DT><A HREF=\"\" TAGS=\"t\">Gone</A>\n<DD>About\n", around,
			no_address("Gone")},
		{"nothing after '='", "<DT><A HREF= >Gone</A>\n", around, no_address("Gone")},
		{"HREF without a value", "<DT><A HREF>Gone</A>\n", around, malformed},
		{"named as it would be", "<DT><A HREF=''> a/b\n..</A>\n", around,
			no_address("a\\b ..")},
		{"a dot name", "<DT><A>..</A>\n", around, no_address("\xE2\x80\xA4\xE2\x80\xA4")},
		{"an empty title", "<DT><A HREF=\"\"></A>\n", around, no_address(" ")},
		{"control bytes escaped", "<DT><A>\x1B[2J</A>\n", around, no_address("\\x1b[2J")},
		{"in a folder", "<DT><H3>F</H3>\n<DL><p><DT><A HREF=\"\">Gone</A>\n</DL><p>\n",
			{bookmark("Before", "b"), folder("F"), list_end, bookmark("After", "a"), list_end},
			no_address("Gone")},
		// The tag was cut before it came to an address; that is said first.
		{"a cut tag", cut_head + cut_fill + "\" HREF=\"u\">Gone</A>\n", around,
			std::string(invocation) + ": Tag of \"Gone\" was cut to 1048576 bytes !\n"
			+ no_address("Gone")},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled h = interpret(before + c.link + after, true);
		EXPECT_EQ(h.calls, c.calls);
		EXPECT_EQ(h.out, "");
		EXPECT_EQ(h.err, made_before + c.err + made_after);
		EXPECT_EQ(h.links_left_out, c.left_out);
	}
	EXPECT_EQ(interpret(before + after).links_left_out, 0);
}

// A tag that runs past the bound gives a link made of what was kept, which says so.
TEST(Interpreter, LinkOfACutTag)
{
	const std::string head = "<A HREF=\"u\" ICON=\"";
	const size_t fill = pair_bound - (head.size() - 1) - 1;	// the tag is then 1 MiB long
	std::string input = head + std::string(fill, 'i') + "\">T</A>\n<DD>d</DL><p>";
	EXPECT_EQ(interpret(input).calls,
		(std::vector<std::string>{described("T", "u", "d"), list_end}));
	input = head + std::string(fill + 1, 'i') + "\">T</A>\n<DD>d</DL><p>";
	EXPECT_EQ(interpret(input).calls,
		(std::vector<std::string>{described("T", "u", "d") + " cut", list_end}));
}

TEST(Interpreter, WorkedExample)
{
	recording_writer writer;
	std::unique_ptr<tag_interpreter> interpreter(new tag_interpreter);
	interpreter->writer = &writer;
	reporter report(invocation);
	writer.report = &report;
	interpreter->report = &report;
	std::unique_ptr<tag_scanner> scanner(new tag_scanner);
	prepare_scanner(scanner.get(), interpret_pair, interpreter.get());

	fflush(stdout);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	for (const char* p = worked_example; *p != '\0'; p++)
		scan_byte(scanner.get(), *p);
	fflush(stdout);
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();

	std::vector<std::string> expected = {folder("Tools"),
		bookmark("Todo", "file:///boot/home/todo.txt"), list_end, list_end};
	EXPECT_EQ(writer.calls, expected);
	EXPECT_EQ(out, "");
	EXPECT_EQ(err, "");
}

}	// namespace
