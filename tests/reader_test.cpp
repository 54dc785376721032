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

#include "reader/interpreter.h"
#include "reader/scanner.h"
#include "tests/worked_example.h"
#include "writer/writer.h"

using namespace std::string_literals;

namespace {

// Feeds byte strings to the scanner and single pairs to the interpreter, and compares what comes
// out with tables of expected results. Scanner tests go through scan_whole or scan_in_reads, where
// record_pair is the callback and a recorder is its context. Interpreter tests go through handle,
// which builds a pair by hand, gives the interpreter a writer that notes its calls, and captures
// both output streams. The last test joins the two halves, with interpret_pair as the link. In
// each path prepare_scanner, or the setting of the interpreter's fields, has to come before the
// first byte or pair.
typedef std::vector<std::pair<std::string, std::string>> pair_list;

// Context of record_pair. It has to outlive the scanner's last byte, since the scanner holds only
// a pointer to it.
struct pair_recorder {
	pair_list pairs;
	// Counts the pairs that arrived with something in the name buffer; the scanner has to hand
	// that buffer over empty each time.
	int names_not_empty = 0;
};

// The scanner lends its own buffers for the length of the call, so the pair is copied.
// Afterwards the recorder scribbles over everything the interpreter may rewrite, to show
// that the scanner takes nothing back from those bytes.
void
record_pair(void* context, tag_pair* pair)
{
	pair_recorder* recorder = static_cast<pair_recorder*>(context);
	// The lengths are passed on explicitly, so a zero byte inside a tag or text stays in the copy
	// instead of ending it.
	recorder->pairs.emplace_back(std::string(pair->tag, pair->tag_length),
		std::string(pair->text, pair->text_length));
	// This check has to come before the scribbling below. As each call leaves the name buffer full
	// of '#', the next pair passes only if the scanner has emptied the buffer again.
	if (pair->name[0] != '\0')
		recorder->names_not_empty++;
	// The extra byte covers the place just after the tag, so even an empty tag has one byte
	// overwritten.
	memset(pair->tag, '#', pair->tag_length + 1);
	memset(pair->text, '#', pair->text_length + 1);
	memset(pair->name, '#', pair_room);
	// The name is left as the longest string the buffer can hold: pair_room marks and a terminator
	// in the last of its pair_room + 1 bytes.
	pair->name[pair_room] = '\0';
}

// Returns the pairs in the order they were handed over. The scanner is not told that the input has
// ended, so a text still open at the end is missing from the result: "<A>x" gives no pair.
pair_list
scan_whole(const std::string& input, int* names_not_empty = nullptr)
{
	pair_recorder recorder;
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
	tag_scanner scanner;
	prepare_scanner(&scanner, record_pair, &recorder);
	char read_buffer[1024];
	// Both bounds are included. The lower bound of 1 makes each pass of the loop advance, and
	// largest may not exceed the 1024 bytes of read_buffer.
	std::uniform_int_distribution<size_t> size(1, largest);
	for (size_t at = 0; at < input.size();) {
		// Trims the last read to what is left: with 10 bytes of input, 8 of them fed and a size of
		// 5 drawn, count is 2.
		size_t count = std::min(size(*random), input.size() - at);
		// Wipes the previous read with tag openers, so a scanner that still looked at old buffer
		// bytes would produce different pairs.
		memset(read_buffer, '<', sizeof(read_buffer));
		memcpy(read_buffer, input.data() + at, count);
		for (size_t i = 0; i < count; i++)
			scan_byte(&scanner, read_buffer[i]);
		at += count;
	}
	return recorder.pairs;
}

// Takes the pairs of an undivided scan as the reference and compares every divided scan with them.
// ASSERT_EQ leaves only this function at the first mismatch, so a caller's loop goes on with its
// next input.
void
expect_reads_do_not_matter(const std::string& input, unsigned seed)
{
	pair_list whole = scan_whole(input);
	// One generator serves all rounds, so they split the input differently, while the fixed seed
	// lets a failing run be repeated.
	std::mt19937 random(seed);
	// Single bytes, short reads and long ones split the input at different places.
	for (size_t largest : {1, 3, 17, 200, 1024}) {
		SCOPED_TRACE("reads of at most " + std::to_string(largest) + " bytes");
		// Reads of at most one byte can split the input in only one way, so a single round is
		// enough; the other four sizes get four rounds each, 17 comparisons in all.
		for (int round = 0; round < (largest == 1 ? 1 : 4); round++)
			ASSERT_EQ(scan_in_reads(input, &random, largest), whole);
	}
}

// Bytes that differ from one position to the next, so that a kept prefix can be told
// from any other run of the same length.
std::string
pattern(size_t length, char first)
{
	std::string s;
	// The bytes run through 23 letters, 'A' to 'W' or 'a' to 'w', and so never contain '<' or '>'.
	// The first 511 of 600 bytes start with 'A', but the last 511 start at index 89, and 89 % 23
	// is 20, which gives 'U'; keeping the wrong end would therefore show.
	for (size_t i = 0; i < length; i++)
		s += static_cast<char>(first + i % 23);
	return s;
}

// The rows expect a pair to go out only once another tag has begun after its text. A bare '<' is
// not enough: "<A>x<B>y<" gives the pair of A but not that of B, and in "<A>x<>y<C>" the text
// simply runs on to "xy".
TEST(Scanner, HandsOverPairs)
{
	static const struct {
		const char* what;
		// Rows with zero bytes need the s suffix on their literals; without it the string would
		// end at the first zero byte.
		std::string input;
		pair_list expected;
	} cases[] = {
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
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Starts at -1, which no count can be, so the check for 0 also fails if scan_whole never
		// stores its result.
		int names_not_empty = -1;
		EXPECT_EQ(scan_whole(c.input, &names_not_empty), c.expected);
		EXPECT_EQ(names_not_empty, 0) << "the name buffer was not emptied after a pair";
	}
}

TEST(Scanner, ReadSizesDoNotMatterOnExample)
{
	expect_reads_do_not_matter(worked_example, 20240601);
}

TEST(Scanner, ReadSizesDoNotMatterOnCorpus)
{
	std::filesystem::path corpus = BMTREE_CORPUS;
	// A missing corpus marks the test as skipped rather than failed, and keeps the iterator below
	// from throwing on a directory that does not exist.
	if (!std::filesystem::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	// Goes up by one per file, so each file gets its own splits. The directory order is
	// unspecified, so a file's seed can differ between machines.
	unsigned seed = 1;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
		if (!entry.is_regular_file())
			continue;
		SCOPED_TRACE(entry.path().string());
		// Binary mode keeps line ends and other control bytes as they are on disk.
		std::ifstream file(entry.path(), std::ios::binary);
		// The stream-buffer iterators do not skip white space, which belongs to the expected
		// texts. The extra parentheses keep the line from being read as a function declaration.
		std::string input((std::istreambuf_iterator<char>(file)),
			std::istreambuf_iterator<char>());
		expect_reads_do_not_matter(input, seed++);
	}
}

// The buffers keep 511 bytes of a tag and of a text; what lies past them is dropped, and
// the pair after a long one starts clean.
TEST(Scanner, LongTagsAndTexts)
{
	// Tags are built from upper-case letters and texts from lower-case ones, so bytes that stray
	// from one buffer into the other are visible. 511 is the longest length kept whole; of 600
	// bytes the last 89 are dropped.
	std::string t511 = pattern(511, 'A'), t600 = pattern(600, 'A');
	std::string x511 = pattern(511, 'a'), x600 = pattern(600, 'a');
	const struct {
		const char* what;
		std::string input;
		pair_list expected;
	} cases[] = {
		{"tag of 511", "<" + t511 + ">x<B>y<C>", {{t511, "x"}, {"B", "y"}}},
		{"text of 511", "<A>" + x511 + "<B>y<C>", {{"A", x511}, {"B", "y"}}},
		{"both of 511", "<" + t511 + ">" + x511 + "<B>y<C>", {{t511, x511}, {"B", "y"}}},
		{"tag of 600", "<" + t600 + ">x<B>y<C>", {{t600.substr(0, 511), "x"}, {"B", "y"}}},
		{"text of 600", "<A>" + x600 + "<B>y<C>", {{"A", x600.substr(0, 511)}, {"B", "y"}}},
		{"both of 600", "<" + t600 + ">" + x600 + "<B>y<C>",
			{{t600.substr(0, 511), x600.substr(0, 511)}, {"B", "y"}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(scan_whole(c.input), c.expected);
	}
}

// Writes each call down as one line, so that a table can name the calls it expects.
class recording_writer : public bookmark_writer {
public:
	// Copies the name during the call, because the record is read after the interpreter's buffers
	// are gone. The time is left out, so the tables do not check it.
	void
	open_folder(const char* entry_name, const entry_time& /*time*/) override
	{
		calls.push_back("open_folder [" + std::string(entry_name) + "]");
	}

	void
	close_folder() override
	{
		calls.push_back("close_folder");
	}

	// Keywords and time are left out of the line. The brackets make empty names and blanks at
	// either end visible in a failure message.
	void
	add_bookmark(const char* entry_name, const char* url, const char* /*keywords*/,
		const entry_time& /*time*/) override
	{
		calls.push_back("add_bookmark [" + std::string(entry_name) + "] [" + url + "]");
	}

	// In call order; the tests compare the whole list, so an extra, missing or swapped call fails.
	std::vector<std::string> calls;
};

// The interpreter's message on a malformed link starts with this name, and the expected text below
// is built from the same constant.
const char invocation[] = "./bmtree-under-test";

// Everything one pair caused: the writer calls and the text sent to each output stream.
struct handled {
	std::vector<std::string> calls;
	std::string out;
	std::string err;
};

// Hands one pair to the interpreter in buffers of the scanner's exact size, so that a
// write past them is caught by the address sanitizer.
handled
handle(const std::string& tag, const std::string& text, int32 length_limit)
{
	// The tag and text may have at most pair_room + 1 bytes, as nothing checks their size before
	// the copy. No terminator is added after the copied bytes, so the lengths in the pair are what
	// marks their end.
	std::unique_ptr<char[]> tag_buffer(new char[pair_room + 1]);
	std::unique_ptr<char[]> text_buffer(new char[pair_room + 1]);
	std::unique_ptr<char[]> name_buffer(new char[pair_room + 1]);
	memcpy(tag_buffer.get(), tag.data(), tag.size());
	memcpy(text_buffer.get(), text.data(), text.size());
	// Matches the state in which the scanner hands the name buffer over.
	name_buffer[0] = '\0';
	// The values are matched to the fields by position, so this line depends on their order in
	// tag_pair. The casts are needed because braces do not allow a size_t to narrow to int32.
	tag_pair pair = {tag_buffer.get(), static_cast<int32>(tag.size()), text_buffer.get(),
		static_cast<int32>(text.size()), name_buffer.get()};

	recording_writer writer;
	// A fresh interpreter for every pair keeps one table row from affecting the next.
	std::unique_ptr<tag_interpreter> interpreter(new tag_interpreter);
	interpreter->writer = &writer;
	interpreter->length_limit = length_limit;
	interpreter->invocation_name = invocation;

	handled result;
	// Output that is still buffered from before would otherwise land in the captured text.
	fflush(stdout);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	handle_tag_pair(interpreter.get(), &pair);
	// Pushes out what the interpreter printed while the capture is still on; later it would go to
	// the real stream and be missing from the result.
	fflush(stdout);
	fflush(stderr);
	result.err = testing::internal::GetCapturedStderr();
	result.out = testing::internal::GetCapturedStdout();
	result.calls = writer.calls;
	return result;
}

// Builds the line that recording_writer notes for a folder, so both formats have to change
// together: folder("T") is "open_folder [T]".
std::string
folder(const std::string& name)
{
	return "open_folder [" + name + "]";
}

// The counterpart for add_bookmark, tied to that method's format in the same way.
std::string
bookmark(const std::string& name, const std::string& url)
{
	return "add_bookmark [" + name + "] [" + url + "]";
}

const std::string list_end = "close_folder";
// Compared as a whole, so the blank before the exclamation mark and the final line feed count too.
const std::string malformed = std::string(invocation) + ": Malformed Link !\n";

TEST(Interpreter, HandlesPairs)
{
	// Sized so that two more bytes reach 511. A euro sign cut to "\xE2\x82" there is dropped and
	// the title still counts as UTF-8, while the lone "\xC3" of the 4-byte "Caf\xC3" is read as a
	// code-page letter. In the row that starts with "\xE9", that letter takes 2 bytes and the 508
	// letters after it make 510, so the next one, 2 bytes long, no longer fits.
	const std::string a509 = std::string(509, 'a');
	const struct {
		const char* what;
		// The rows take the address from the first quote in the tag up to the next one, or to the
		// tag's end if there is none. The quote need not belong to HREF: "A HREF=u TITLE=\"t\""
		// gives "t".
		std::string tag;
		// References are decoded before slashes are replaced, so "a&#47;b" becomes "a\b" in a
		// name, and in a single pass, so "&amp;lt;" ends as "&lt;".
		std::string text;
		// Applies to the name after conversion: "abc\xE9" becomes 5 bytes, so a limit of 5 keeps
		// it whole and a limit of 4 leaves "abc".
		int32 length_limit;
		// Empty when the tag is to be ignored. A tag can lead to two calls: a heading that holds a
		// link opens a folder and then adds a bookmark.
		std::vector<std::string> calls;
		std::string err;
	} cases[] = {
		// Folder headings: an H3 element alone or with attributes, and nothing else.
		{"H3 alone", "H3", "T", 511, {folder("T")}, ""},
		{"H3 with attributes", "H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\"", "T", 511,
			{folder("T")}, ""},
		{"H3 and a tab", "H3\tx", "T", 511, {folder("T")}, ""},
		{"H3 and a carriage return", "H3\rx", "T", 511, {folder("T")}, ""},
		{"H3 and a line feed", "H3\nx", "T", 511, {folder("T")}, ""},
		{"H3 and a letter", "H3x", "T", 511, {}, ""},
		{"blank before H3", " H3", "T", 511, {}, ""},
		{"closing H3", "/H3", "T", 511, {}, ""},
		{"closing H3 and a blank", "/H3 x", "T", 511, {}, ""},
		{"h3 in lower case", "h3", "T", 511, {}, ""},
		{"H1", "H1", "T", 511, {}, ""},
		{"DT", "DT", "T", 511, {}, ""},
		{"DL", "DL", "T", 511, {}, ""},
		{"empty tag", "", "T", 511, {}, ""},
		// List ends: "/DL" exactly, whatever the text says.
		{"/DL", "/DL", "Tools", 511, {list_end}, ""},
		{"/DL and a blank", "/DL ", "T", 511, {}, ""},
		{"/dl in lower case", "/dl", "T", 511, {}, ""},
		// Links.
		{"link", "A HREF=\"http://a.example/\" ADD_DATE=\"1\"", "T", 511,
			{bookmark("T", "http://a.example/")}, ""},
		{"link without quotes", "A HREF=http://a.example/", "T", 511, {}, malformed},
		{"link in single quotes", "A HREF='http://a.example/'", "T", 511, {}, malformed},
		{"unquoted link, quoted attribute after it", "A HREF=u TITLE=\"t\"", "T", 511,
			{bookmark("T", "t")}, ""},
		{"quote before A HREF", "X TITLE=\"t\" A HREF=\"u\"", "T", 511, {bookmark("T", "t")}, ""},
		{"empty address", "A HREF=\"\"", "T", 511, {bookmark("T", "")}, ""},
		{"unclosed quote", "A HREF=\"http://a.example/ ADD_DATE=1", "T", 511,
			{bookmark("T", "http://a.example/ ADD_DATE=1")}, ""},
		{"AREA HREF", "AREA HREF=\"map.html\"", "T", 511, {bookmark("T", "map.html")}, ""},
		{"a href in lower case", "a href=\"u\"", "T", 511, {}, ""},
		{"two blanks before HREF", "A  HREF=\"u\"", "T", 511, {}, ""},
		{"attribute before HREF", "A ID=\"1\" HREF=\"u\"", "T", 511, {}, ""},
		{"closing A", "/A", "T", 511, {}, ""},
		{"H3 in an icon", "A HREF=\"http://a.example/\" ICON=\"data:image/png;base64,iVBH3Rw\"",
			"T", 511, {bookmark("T", "http://a.example/")}, ""},
		{"H3 in the address", "A HREF=\"http://a.example/H3/\"", "T", 511,
			{bookmark("T", "http://a.example/H3/")}, ""},
		{"heading that holds a link", "H3 A HREF=\"u\"", "a/b", 511,
			{folder("a\\b"), bookmark("a\\b", "u")}, ""},
		{"address left raw", "A HREF=\"http://a.example/\xE9%41\"", "T", 511,
			{bookmark("T", "http://a.example/\xE9%41")}, ""},
		// A zero byte ends the tag for every test.
		{"zero byte after H3", "H3\0x"s, "T", 511, {folder("T")}, ""},
		{"zero byte after /DL", "/DL\0x"s, "T", 511, {list_end}, ""},
		{"zero byte inside A HREF", "A HR\0EF=\"u\""s, "T", 511, {}, ""},
		{"zero byte inside the address", "A HREF=\"ab\0cd\""s, "T", 511, {bookmark("T", "ab")}, ""},
		// Titles read as code page 1252.
		{"empty text", "H3", "", 511, {folder(" ")}, ""},
		{"empty text of a link", "A HREF=\"u\"", "", 511, {bookmark(" ", "u")}, ""},
		{"code-page letter", "H3", "Caf\xE9", 511, {folder("Caf\xC3\xA9")}, ""},
		{"euro sign", "H3", "\x80", 511, {folder("\xE2\x82\xAC")}, ""},
		{"unmapped byte", "H3", "\x81", 511, {folder("\x1A")}, ""},
		{"quotes and latin-1", "H3", "\x93q\x94\xA0\xFF", 511,
			{folder("\xE2\x80\x9Cq\xE2\x80\x9D\xC2\xA0\xC3\xBF")}, ""},
		{"blanks and line breaks kept", "H3", " a \n", 511, {folder(" a \n")}, ""},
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
		{"UTF-8 cut by the 511-byte limit", "H3", "\xC3\xA9" + a509.substr(2) + "\xE2\x82",
			511, {folder("\xC3\xA9" + a509.substr(2))}, ""},
		{"UTF-8 cut after ASCII only", "H3", a509 + "\xE2\x82", 511, {folder(a509)}, ""},
		{"code page, 511 bytes, cut at the end", "H3", "\xE9" + a509.substr(1) + "\xE2\x82",
			511, {folder("\xC3\xA9" + a509.substr(1))}, ""},
		{"ASCII of 511", "H3", std::string(511, 'z'), 511, {folder(std::string(511, 'z'))}, ""},
		// A zero byte ends the title, before the UTF-8 check too.
		{"zero byte in a title", "H3", "ab\0cd"s, 511, {folder("ab")}, ""},
		{"zero byte before a stray byte", "H3", "\xC3\xA9\0\xFF"s, 511, {folder("\xC3\xA9")},
			""},
		{"zero byte first", "H3", "\0x"s, 511, {folder("")}, ""},
		// The length limit counts the bytes of the name and ends on a whole character.
		{"limit cuts before a letter", "H3", "abc\xE9", 4, {folder("abc")}, ""},
		{"limit of a link's name", "A HREF=\"u\"", "abc\xE9", 4, {bookmark("abc", "u")}, ""},
		{"limit just fits", "H3", "abc\xE9", 5, {folder("abc\xC3\xA9")}, ""},
		{"limit cuts ASCII", "H3", "abcd", 3, {folder("abc")}, ""},
		{"limit cuts UTF-8", "H3", "ab\xE2\x82\xAC", 4, {folder("ab")}, ""},
		{"limit leaves nothing", "H3", "\xE9x", 1, {folder("")}, ""},
		{"limit counts decoded bytes", "H3", "a&amp;bc", 3, {folder("a&b")}, ""},
		{"limit on a decoded character", "H3", "&#233;x", 2, {folder("\xC3\xA9")}, ""},
		// Slashes become backslashes, in names only.
		{"slashes in a folder", "H3", "a/b/c", 511, {folder("a\\b\\c")}, ""},
		{"slashes in a link", "A HREF=\"http://a/b\"", "a/b", 511,
			{bookmark("a\\b", "http://a/b")}, ""},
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
		// Character references in addresses: decoded in place, never converted.
		{"reference in a URL", "A HREF=\"a?b=1&amp;c=2&#47;\"", "T", 511,
			{bookmark("T", "a?b=1&c=2/")}, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handled h = handle(c.tag, c.text, c.length_limit);
		EXPECT_EQ(h.calls, c.calls);
		// No row expects anything on standard output; the malformed-link message belongs on
		// standard error.
		EXPECT_EQ(h.out, "");
		EXPECT_EQ(h.err, c.err);
	}
}

// Fits handle_tag_pair to the scanner's callback type. The context has to be the tag_interpreter
// given to prepare_scanner, as the cast is unchecked.
void
interpret_pair(void* interpreter, tag_pair* pair)
{
	handle_tag_pair(static_cast<tag_interpreter*>(interpreter), pair);
}

TEST(Interpreter, WorkedExample)
{
	recording_writer writer;
	std::unique_ptr<tag_interpreter> interpreter(new tag_interpreter);
	interpreter->writer = &writer;
	interpreter->length_limit = 511;
	interpreter->invocation_name = invocation;
	std::unique_ptr<tag_scanner> scanner(new tag_scanner);
	prepare_scanner(scanner.get(), interpret_pair, interpreter.get());

	fflush(stdout);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// Stops at the terminator, so the example has to be free of zero bytes.
	for (const char* p = worked_example; *p != '\0'; p++)
		scan_byte(scanner.get(), *p);
	fflush(stdout);
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();

	// Headings other than H3, and tags such as DT and p, lead to no call. Two list ends follow a
	// single folder because the outermost list is closed as well, though no open_folder came
	// before it.
	std::vector<std::string> expected = {folder("Tools"),
		bookmark("Todo", "file:///boot/home/todo.txt"), list_end, list_end};
	EXPECT_EQ(writer.calls, expected);
	EXPECT_EQ(out, "");
	EXPECT_EQ(err, "");
}

}	// namespace
