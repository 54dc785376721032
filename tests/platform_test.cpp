// Tests of the platform layer: the code-page conversion, the on-disk form of attributes,
// the creation of files and directories, reading a source, paths and status texts.
#include <gtest/gtest.h>

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Node.h"
#include "platform/Path.h"
#include "platform/UTF8.h"
#include "tests/row_name.h"
#include "tests/temp_dir.h"

using bm::BDirectory;
using bm::BEntry;
using bm::BFile;
using bm::BNode;
using bm::BPath;

namespace {

void
put_file(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
}

std::string
get_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The raw value of an xattr, read without following a link, or "<missing>".
std::string
raw_xattr(const std::string& path, const char* name)
{
	char value[1024];
	ssize_t size = lgetxattr(path.c_str(), name, value, sizeof(value));
	return size < 0 ? std::string("<missing>") : std::string(value, size);
}

// The kind of node at path (S_IFREG, S_IFLNK, ...), 0 when there is none.
mode_t
kind_of(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Converts input as code page 1252 into room bytes, the way the interpreter calls it.
// The bytes past the output are checked to be untouched, so that a character that was
// begun and then found not to fit shows up.
std::string
convert(const std::string& input, int32 room, char substitute = B_SUBSTITUTE)
{
	char buffer[600];
	memset(buffer, 0x55, sizeof(buffer));
	int32 in = input.size(), out = room, state = 0;
	status_t status = convert_to_utf8(B_MS_WINDOWS_CONVERSION, input.data(), &in, buffer,
		&out, &state, substitute);
	EXPECT_EQ(status, B_OK);
	EXPECT_GE(out, 0);
	EXPECT_LE(out, room);
	if (out < 0 || out > room)
		return "<bad length>";
	for (int32 i = out; i < (int32)sizeof(buffer); i++) {
		if (buffer[i] != 0x55) {
			ADD_FAILURE() << "byte " << i << " written past the output of " << out;
			break;
		}
	}
	return std::string(buffer, out);
}

// Every byte of the row that code page 1252 gives its own characters, and the five it
// leaves empty.
struct high_byte {
	unsigned char byte;
	const char* utf8;
};

const high_byte high_row[] = {
	{0x80, "\xE2\x82\xAC"},	// U+20AC euro sign
	{0x81, "\x1A"},
	{0x82, "\xE2\x80\x9A"},	// U+201A single low-9 quotation mark
	{0x83, "\xC6\x92"},	// U+0192 f with hook
	{0x84, "\xE2\x80\x9E"},	// U+201E double low-9 quotation mark
	{0x85, "\xE2\x80\xA6"},	// U+2026 ellipsis
	{0x86, "\xE2\x80\xA0"},	// U+2020 dagger
	{0x87, "\xE2\x80\xA1"},	// U+2021 double dagger
	{0x88, "\xCB\x86"},	// U+02C6 modifier circumflex
	{0x89, "\xE2\x80\xB0"},	// U+2030 per mille sign
	{0x8A, "\xC5\xA0"},	// U+0160 S with caron
	{0x8B, "\xE2\x80\xB9"},	// U+2039 single left angle quotation mark
	{0x8C, "\xC5\x92"},	// U+0152 ligature OE
	{0x8D, "\x1A"},
	{0x8E, "\xC5\xBD"},	// U+017D Z with caron
	{0x8F, "\x1A"},
	{0x90, "\x1A"},
	{0x91, "\xE2\x80\x98"},	// U+2018 left single quotation mark
	{0x92, "\xE2\x80\x99"},	// U+2019 right single quotation mark
	{0x93, "\xE2\x80\x9C"},	// U+201C left double quotation mark
	{0x94, "\xE2\x80\x9D"},	// U+201D right double quotation mark
	{0x95, "\xE2\x80\xA2"},	// U+2022 bullet
	{0x96, "\xE2\x80\x93"},	// U+2013 en dash
	{0x97, "\xE2\x80\x94"},	// U+2014 em dash
	{0x98, "\xCB\x9C"},	// U+02DC small tilde
	{0x99, "\xE2\x84\xA2"},	// U+2122 trade mark sign
	{0x9A, "\xC5\xA1"},	// U+0161 s with caron
	{0x9B, "\xE2\x80\xBA"},	// U+203A single right angle quotation mark
	{0x9C, "\xC5\x93"},	// U+0153 ligature oe
	{0x9D, "\x1A"},
	{0x9E, "\xC5\xBE"},	// U+017E z with caron
	{0x9F, "\xC5\xB8"},	// U+0178 Y with diaeresis
};

void
PrintTo(const high_byte& row, std::ostream* os)
{
	*os << "byte 0x" << std::hex << (int)row.byte;
}

class WindowsRowOf0x80To0x9F : public testing::TestWithParam<high_byte> {
};

TEST_P(WindowsRowOf0x80To0x9F, ByteAlone)
{
	EXPECT_EQ(convert(std::string(1, (char)GetParam().byte), 511), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(ConvertToUtf8, WindowsRowOf0x80To0x9F, testing::ValuesIn(high_row),
	[](const testing::TestParamInfo<high_byte>& row) {
		static const char digits[] = "0123456789ABCDEF";
		return std::string("Byte") + digits[row.param.byte >> 4] + digits[row.param.byte & 15];
	});

// All in one call, so that each character's length is counted right in the middle of a
// text too.
TEST(ConvertToUtf8, WindowsRowOf0x80To0x9FInOneText)
{
	std::string row, expected;
	for (const auto& c : high_row) {
		row.push_back((char)c.byte);
		expected += c.utf8;
	}
	EXPECT_EQ(convert(row, 511), expected);
}

TEST(ConvertToUtf8, SubstituteIsTheOneGiven)
{
	EXPECT_EQ(convert("\x81\x8D\x8F\x90\x9D", 511, '?'), "?????");
	EXPECT_EQ(convert("a\x90z", 511), "a\x1Az");
}

struct latin_row {
	const char* what;
	const char* input;
	int32 room;
	const char* expected;
};

const latin_row latin_rows[] = {
	{"ASCII", "plain ASCII ~\x7F", 511, "plain ASCII ~\x7F"},
	{"A0", "\xA0", 511, "\xC2\xA0"},	// no-break space, the first Latin-1 byte
	{"A9", "\xA9", 511, "\xC2\xA9"},	// copyright sign
	{"BF", "\xBF", 511, "\xC2\xBF"},	// the last byte that takes the 0xC2 lead
	{"C0", "\xC0", 511, "\xC3\x80"},	// the first that takes 0xC3
	{"E9", "\xE9", 511, "\xC3\xA9"},
	{"FF", "\xFF", 511, "\xC3\xBF"},
	{"empty", "", 511, ""},
	// The two-byte character does not fit and is left out.
	{"two bytes without room", "abc\xE9", 4, "abc"},
	{"two bytes with room", "abc\xE9", 5, "abc\xC3\xA9"},
	{"euro sign without room", "ab\x80", 4, "ab"},	// nor does the three-byte euro sign
	{"euro sign with room", "ab\x80", 5, "ab\xE2\x82\xAC"},
	// Output stops there: no later character slips in.
	{"no room for the first", "\x80z", 2, ""},
	{"ASCII cut", "abcdef", 3, "abc"},
	{"no room at all", "abc", 0, ""},
};

void
PrintTo(const latin_row& row, std::ostream* os)
{
	*os << testing::PrintToString(row.input) << " room " << row.room;
}

class LatinHalfAndCutsAtWholeCharacters : public testing::TestWithParam<latin_row> {
};

TEST_P(LatinHalfAndCutsAtWholeCharacters, Converts)
{
	EXPECT_EQ(convert(GetParam().input, GetParam().room), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ConvertToUtf8, LatinHalfAndCutsAtWholeCharacters,
	testing::ValuesIn(latin_rows), [](const testing::TestParamInfo<latin_row>& row) {
		return row_name(row.param.what);
	});

// A fresh directory for each test, removed with all in it afterwards.
class PlatformDir : public testing::Test {
protected:
	void
	SetUp() override
	{
		dir = make_temp_dir("bmtree-platform");
		ASSERT_FALSE(dir.empty());
	}

	void
	TearDown() override
	{
		remove_temp_dir(dir);
	}

	std::string
	at(const std::string& name) const
	{
		return dir + "/" + name;
	}

	std::string dir;
};

TEST_F(PlatformDir, AttributeIsOneXattrWithTypeCodeFirst)
{
	std::string path = at("entry");
	put_file(path, "");
	// A bookmark's block: the text, zeros, and a last byte that is not zero, so that a
	// value cut short at a zero or one byte early shows.
	char block[255] = "http://a.example/";
	block[254] = '\xFF';
	{
		BNode node(path.c_str());
		ASSERT_EQ(node.InitCheck(), B_OK);
		EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, block, 255), 255);
	}
	std::string raw = raw_xattr(path, "user.haiku.META:url");
	ASSERT_EQ(raw.size(), 259u);
	EXPECT_EQ(raw.substr(0, 4), "\x52\x54\x53\x43");
	EXPECT_EQ(raw.substr(4), std::string(block, 255));

	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	char back[300];
	ASSERT_EQ(node.ReadAttr("META:url", B_STRING_TYPE, 0, back, sizeof(back)), 255);
	EXPECT_EQ(std::string(back, 255), std::string(block, 255));
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("META:url", &info), B_OK);
	EXPECT_EQ(info.type, (type_code)B_STRING_TYPE);
	EXPECT_EQ(info.size, 255);
	// The type and size with the bytes: whole, or as much as the room holds.
	attr_info with{};
	ASSERT_EQ(node.ReadAttrWithInfo("META:url", &with, back, sizeof(back)), 255);
	EXPECT_EQ(with.type, (type_code)B_STRING_TYPE);
	EXPECT_EQ(with.size, 255);
	EXPECT_EQ(std::string(back, 255), std::string(block, 255));
	with = attr_info{};
	ASSERT_EQ(node.ReadAttrWithInfo("META:url", &with, back, 10), 10);
	EXPECT_EQ(with.size, 255);
	EXPECT_EQ(std::string(back, 10), std::string(block, 10));
	EXPECT_EQ(node.ReadAttrWithInfo("META:title", &with, back, sizeof(back)),
		B_ENTRY_NOT_FOUND);

	// A second write replaces the value whole; nothing of the longer one is left.
	EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, "short", 5), 5);
	EXPECT_EQ(raw_xattr(path, "user.haiku.META:url"), std::string("RTSC") + "short");
	EXPECT_EQ(node.ReadAttr("META:url", B_STRING_TYPE, 0, back, sizeof(back)), 5);
	ASSERT_EQ(node.GetAttrInfo("META:url", &info), B_OK);
	EXPECT_EQ(info.size, 5);

	EXPECT_EQ(node.ReadAttr("META:title", B_STRING_TYPE, 0, back, sizeof(back)),
		B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.GetAttrInfo("META:title", &info), B_ENTRY_NOT_FOUND);
}

struct escaped_name {
	const char* what;
	const char* name;
	const char* xattr;
};

const escaped_name escaped_names[] = {
	{"plain", "BEOS:TYPE", "user.haiku.BEOS:TYPE"},
	{"percent", "a%b", "user.haiku.a%%b"},
	{"slash", "a/b", "user.haiku.a%\\b"},
	{"percents and a slash", "%/%", "user.haiku.%%%\\%%"},
	{"percent and backslash", "a%\\b", "user.haiku.a%%\\b"},	// not the xattr of "a/b"
};

void
PrintTo(const escaped_name& row, std::ostream* os)
{
	*os << row.name;
}

class AttributeNamesAreEscaped : public PlatformDir,
	public testing::WithParamInterface<escaped_name> {
};

// The row's name is written first and read back after every other row's, so that two
// names that shared an xattr would show.
TEST_P(AttributeNamesAreEscaped, IntoAnXattrOfTheirOwn)
{
	const escaped_name& c = GetParam();
	std::string path = at("entry");
	put_file(path, "");
	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	std::string value = std::string("value of ") + c.name;
	EXPECT_EQ(node.WriteAttr(c.name, B_STRING_TYPE, 0, value.data(), value.size()),
		(ssize_t)value.size());
	EXPECT_EQ(raw_xattr(path, c.xattr), "RTSC" + value);
	for (const auto& other : escaped_names) {
		if (strcmp(other.name, c.name) == 0)
			continue;
		std::string its = std::string("value of ") + other.name;
		ASSERT_EQ(node.WriteAttr(other.name, B_STRING_TYPE, 0, its.data(), its.size()),
			(ssize_t)its.size());
	}
	char back[64];
	ssize_t size = node.ReadAttr(c.name, B_STRING_TYPE, 0, back, sizeof(back));
	ASSERT_GT(size, 0);
	EXPECT_EQ(std::string(back, size), value);
}

INSTANTIATE_TEST_SUITE_P(PlatformDir, AttributeNamesAreEscaped, testing::ValuesIn(escaped_names),
	[](const testing::TestParamInfo<escaped_name>& row) {
		return row_name(row.param.what);
	});

// The attributes are listed by their own names, and only they: an extended attribute of
// another kind is no attribute. One that is removed is gone; a value is written whole.
TEST_F(PlatformDir, AttributesAreListedAndRemoved)
{
	std::string path = at("entry");
	put_file(path, "");
	ASSERT_EQ(setxattr(path.c_str(), "user.other", "x", 1, 0), 0);
	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const char* name : {"META:url", "a/b", "%"})
		ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, "value", 5), 5);

	std::vector<std::string> names;
	char name[B_ATTR_NAME_LENGTH + 1];
	status_t status;
	while ((status = node.GetNextAttrName(name)) == B_OK)
		names.push_back(name);
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"%", "META:url", "a/b"}));
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	EXPECT_EQ(node.GetNextAttrName(name), B_OK);

	EXPECT_EQ(node.RemoveAttr("a/b"), B_OK);
	EXPECT_EQ(raw_xattr(path, "user.haiku.a%\\b"), "<missing>");
	EXPECT_EQ(node.RemoveAttr("a/b"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(raw_xattr(path, "user.other"), "x");

	EXPECT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 3, "UE", 2), B_NOT_SUPPORTED);
	EXPECT_EQ(raw_xattr(path, "user.haiku.META:url"), "RTSCvalue");
}

TEST_F(PlatformDir, CreateFileMakesEmptyRegularFile)
{
	std::string path = at("new");
	BDirectory directory(dir.c_str());
	BFile file(path.c_str(), B_READ_WRITE);
	ASSERT_EQ(directory.CreateFile(path.c_str(), &file, false), B_OK);
	EXPECT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(kind_of(path), (mode_t)S_IFREG);
	EXPECT_EQ(get_file(path), "");
	// The file object stands on the new file: what is written through it is there.
	EXPECT_EQ(file.WriteAttr("META:title", B_STRING_TYPE, 0, "T", 1), 1);
	EXPECT_EQ(raw_xattr(path, "user.haiku.META:title"), "RTSCT");
}

TEST_F(PlatformDir, CreateFileEmptiesExistingFileAndKeepsItsAttributes)
{
	std::string path = at("old");
	put_file(path, "data from before");
	{
		BNode node(path.c_str());
		ASSERT_EQ(node.WriteAttr("META:title", B_STRING_TYPE, 0, "kept", 4), 4);
	}
	struct stat before;
	ASSERT_EQ(stat(path.c_str(), &before), 0);

	BDirectory directory(dir.c_str());
	BFile file(path.c_str(), B_READ_WRITE);
	ASSERT_EQ(directory.CreateFile(path.c_str(), &file, false), B_OK);
	EXPECT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(get_file(path), "");
	struct stat after;
	ASSERT_EQ(stat(path.c_str(), &after), 0);
	EXPECT_EQ(after.st_ino, before.st_ino);	// emptied, not made anew
	EXPECT_EQ(raw_xattr(path, "user.haiku.META:title"), "RTSCkept");
}

// The entries are made in tree/; "outside" stands for a file elsewhere that a link in
// the tree may point to, and must never be touched through it.
class CreateFileRefuses : public PlatformDir {
protected:
	void
	SetUp() override
	{
		PlatformDir::SetUp();
		ASSERT_EQ(mkdir(at("tree").c_str(), 0777), 0);
		outside = at("outside");
		put_file(outside, "outside data");
		BNode node(outside.c_str());
		ASSERT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, "x", 1), 1);
	}

	void
	ExpectOutsideUntouched()
	{
		EXPECT_EQ(get_file(outside), "outside data");
		EXPECT_EQ(raw_xattr(outside, "user.haiku.META:url"), "RTSCx");
		EXPECT_EQ(kind_of(at("nowhere")), 0u);
	}

	std::string outside;
};

typedef void (*maker)(const std::string& path, const std::string& dir);

struct refused_node {
	const char* what;
	maker make;
	status_t status;
};

const refused_node refused_nodes[] = {
	{"link to a file outside",
		[](const std::string& p, const std::string& d) {
			ASSERT_EQ(symlink((d + "/outside").c_str(), p.c_str()), 0);
		},
		B_LINK_LIMIT},
	// Following this one would make the file that it names.
	{"link to nothing",
		[](const std::string& p, const std::string& d) {
			ASSERT_EQ(symlink((d + "/nowhere").c_str(), p.c_str()), 0);
		},
		B_LINK_LIMIT},
	{"link to a directory",
		[](const std::string& p, const std::string& d) {
			ASSERT_EQ(symlink(d.c_str(), p.c_str()), 0);
		},
		B_LINK_LIMIT},
	{"directory",
		[](const std::string& p, const std::string&) {
			ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
		},
		B_IS_A_DIRECTORY},
	// Opened for writing or without O_NONBLOCK, a FIFO with no reader would hang.
	{"FIFO",
		[](const std::string& p, const std::string&) {
			ASSERT_EQ(mkfifo(p.c_str(), 0666), 0);
		},
		B_BAD_VALUE},
	{"socket",
		[](const std::string& p, const std::string&) {
			int s = socket(AF_UNIX, SOCK_STREAM, 0);
			ASSERT_GE(s, 0);
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			ASSERT_LT(p.size(), sizeof(address.sun_path));
			memcpy(address.sun_path, p.c_str(), p.size() + 1);
			ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
			close(s);
		},
		B_BAD_VALUE},
	// A device is looked at, never opened: opening one may have effects of its own.
	// Only root may make one; elsewhere the row is a second FIFO.
	{"character device",
		[](const std::string& p, const std::string&) {
			if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
				ASSERT_EQ(mkfifo(p.c_str(), 0666), 0);
			}
		},
		B_BAD_VALUE},
};

void
PrintTo(const refused_node& row, std::ostream* os)
{
	*os << row.what;
}

class CreateFileRefusesAnythingButRegularFile : public CreateFileRefuses,
	public testing::WithParamInterface<refused_node> {
};

TEST_P(CreateFileRefusesAnythingButRegularFile, LeavesTheNodeAsItWas)
{
	const refused_node& c = GetParam();
	alarm(30);	// a hang ends the test program rather than the whole CI run
	std::string path = at("tree/entry");
	c.make(path, dir);
	mode_t kind = kind_of(path);
	BDirectory directory(at("tree").c_str());
	BFile file(path.c_str(), B_READ_WRITE);
	EXPECT_EQ(directory.CreateFile(path.c_str(), &file, false), c.status);
	EXPECT_NE(file.InitCheck(), B_OK);
	EXPECT_EQ(kind_of(path), kind);
	alarm(0);
	ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(PlatformDir, CreateFileRefusesAnythingButRegularFile,
	testing::ValuesIn(refused_nodes), [](const testing::TestParamInfo<refused_node>& row) {
		return row_name(row.param.what);
	});

TEST_F(CreateFileRefuses, MissingParent)
{
	std::string path = at("tree/none/entry");
	BDirectory directory(at("tree/none").c_str());
	BFile file(path.c_str(), B_READ_WRITE);
	EXPECT_EQ(directory.CreateFile(path.c_str(), &file, false), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(kind_of(at("tree/none")), 0u);
	ExpectOutsideUntouched();
}

struct erased_node {
	const char* name;
	status_t status;
};

const erased_node erased_nodes[] = {
	{"file", B_OK},
	{"link", B_LINK_LIMIT},
	{"dir", B_IS_A_DIRECTORY},
	{"fifo", B_BAD_VALUE},
	{"missing", B_ENTRY_NOT_FOUND},
};

void
PrintTo(const erased_node& row, std::ostream* os)
{
	*os << row.name;
}

class EraseFileEmptiesOnlyARegularFile : public PlatformDir,
	public testing::WithParamInterface<erased_node> {
};

// Erasing opens only the regular file that is there: nothing is made, no link followed,
// and no other kind of node kept open.
TEST_P(EraseFileEmptiesOnlyARegularFile, Opens)
{
	const erased_node& c = GetParam();
	put_file(at("file"), "data");
	ASSERT_EQ(symlink(at("file").c_str(), at("link").c_str()), 0);
	ASSERT_EQ(mkdir(at("dir").c_str(), 0777), 0);
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0666), 0);
	BFile file(at(c.name).c_str(), B_READ_WRITE | B_ERASE_FILE);
	EXPECT_EQ(file.InitCheck(), c.status);
	if (c.status == B_OK) {
		EXPECT_EQ(get_file(at("file")), "");
	}
	EXPECT_EQ(kind_of(at("missing")), 0u);
}

INSTANTIATE_TEST_SUITE_P(PlatformDir, EraseFileEmptiesOnlyARegularFile,
	testing::ValuesIn(erased_nodes), [](const testing::TestParamInfo<erased_node>& row) {
		return row_name(row.param.name);
	});

// The entries come with their kinds: from the listing where it tells them, else from a
// look at each that does not follow a link.
TEST_F(PlatformDir, GetNextDirentsGivesNamesAndKinds)
{
	put_file(at("file"), "");
	ASSERT_EQ(mkdir(at("dir").c_str(), 0777), 0);
	ASSERT_EQ(symlink("nowhere", at("link").c_str()), 0);
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0666), 0);
	std::string long_name(255, 'n');
	put_file(at(long_name), "");
	BDirectory directory(dir.c_str());
	std::map<std::string, uint32> kinds;
	// A buffer for two entries of the longest name, so that the listing takes several
	// calls.
	const size_t longest = offsetof(struct dirent, d_name) + NAME_MAX + 1;
	alignas(struct dirent) char buffer[2 * longest + 16];
	int32 count;
	while ((count = directory.GetNextDirents(reinterpret_cast<struct dirent*>(buffer),
			sizeof(buffer))) > 0) {
		const char* p = buffer;
		for (int32 i = 0; i < count; i++) {
			const struct dirent* entry = reinterpret_cast<const struct dirent*>(p);
			kinds[entry->d_name] = directory.GetDirentFlavor(entry);
			p += entry->d_reclen;
		}
	}
	EXPECT_EQ(count, 0);
	EXPECT_EQ(kinds.size(), 7u);	// with "." and ".."
	EXPECT_EQ(kinds["file"], (uint32)B_FILE_NODE);
	EXPECT_EQ(kinds["dir"], (uint32)B_DIRECTORY_NODE);
	EXPECT_EQ(kinds["link"], (uint32)B_SYMLINK_NODE);
	EXPECT_EQ(kinds["fifo"], 0u);
	EXPECT_EQ(kinds[long_name], (uint32)B_FILE_NODE);
	EXPECT_EQ(directory.GetNextDirents(reinterpret_cast<struct dirent*>(buffer),
		longest - 1), B_BAD_VALUE);
}

TEST_F(PlatformDir, CreateDirectoryMakesOneLevelAndTakesTheObjectThere)
{
	// Made on the parent, so that the object can be seen to move to the new directory.
	BDirectory directory(dir.c_str());
	ASSERT_EQ(directory.CreateDirectory(at("folder").c_str(), &directory), B_OK);
	EXPECT_EQ(kind_of(at("folder")), (mode_t)S_IFDIR);
	EXPECT_EQ(directory.InitCheck(), B_OK);
	BDirectory other;
	ASSERT_EQ(directory.CreateDirectory(at("folder/sub").c_str(), &other), B_OK);
	EXPECT_EQ(other.InitCheck(), B_OK);

	put_file(at("folder/sub/inside"), "");
	BEntry entry;
	ASSERT_EQ(directory.GetNextEntry(&entry), B_OK);
	EXPECT_STREQ(entry.Name(), "sub");
	EXPECT_EQ(directory.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(other.GetNextEntry(&entry), B_OK);
	EXPECT_STREQ(entry.Name(), "inside");
	EXPECT_EQ(other.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
}

struct directory_failure {
	const char* what;
	std::string name;	// in the test's directory; empty: the empty path itself
	status_t status;
};

const directory_failure directory_failures[] = {
	{"directory", "folder", B_FILE_EXISTS},
	{"file", "file", B_FILE_EXISTS},
	{"link to nothing", "link", B_FILE_EXISTS},	// and what it names is not made
	{"missing parent", "none/folder", B_ENTRY_NOT_FOUND},	// one level only
	{"empty path", "", B_ENTRY_NOT_FOUND},	// never the working directory
	{"name too long", std::string(NAME_MAX + 1, 'n'), B_NAME_TOO_LONG},
};

void
PrintTo(const directory_failure& row, std::ostream* os)
{
	*os << row.what;
}

class CreateDirectoryFailures : public PlatformDir,
	public testing::WithParamInterface<directory_failure> {
};

TEST_P(CreateDirectoryFailures, LeaveThePathAsItWas)
{
	const directory_failure& c = GetParam();
	ASSERT_EQ(mkdir(at("folder").c_str(), 0777), 0);
	put_file(at("file"), "data");
	ASSERT_EQ(symlink(at("nowhere").c_str(), at("link").c_str()), 0);
	std::string path = c.name.empty() ? std::string() : at(c.name);
	mode_t kind = kind_of(path);
	BDirectory directory(path.c_str());
	EXPECT_EQ(directory.CreateDirectory(path.c_str(), &directory), c.status);
	EXPECT_EQ(kind_of(path), kind);
	EXPECT_EQ(get_file(at("file")), "data");
	EXPECT_EQ(kind_of(at("nowhere")), 0u);
	EXPECT_EQ(kind_of(at("none")), 0u);
}

INSTANTIATE_TEST_SUITE_P(PlatformDir, CreateDirectoryFailures,
	testing::ValuesIn(directory_failures),
	[](const testing::TestParamInfo<directory_failure>& row) {
		return row_name(row.param.what);
	});

TEST_F(PlatformDir, FileReadsInSequenceAndZeroAtEnd)
{
	std::string path = at("source");
	put_file(path, "0123456789");
	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	char buffer[4];
	std::string got;
	ssize_t count;
	while ((count = file.Read(buffer, sizeof(buffer))) > 0)
		got.append(buffer, count);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(got, "0123456789");
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);

	put_file(at("empty"), "");
	BFile empty(at("empty").c_str(), B_READ_ONLY);
	ASSERT_EQ(empty.InitCheck(), B_OK);
	EXPECT_EQ(empty.Read(buffer, sizeof(buffer)), 0);
}

struct open_failure {
	const char* name;
	status_t status;
	const char* text;
};

const open_failure open_failures[] = {
	{"folder", B_IS_A_DIRECTORY, "Is a directory"},
	{"missing", B_ENTRY_NOT_FOUND, "No such file or directory"},
	{"missing/below", B_ENTRY_NOT_FOUND, "No such file or directory"},
};

void
PrintTo(const open_failure& row, std::ostream* os)
{
	*os << row.name;
}

class FileOpenFailuresAreDescribed : public PlatformDir,
	public testing::WithParamInterface<open_failure> {
};

TEST_P(FileOpenFailuresAreDescribed, ByTheSystemsText)
{
	const open_failure& c = GetParam();
	ASSERT_EQ(mkdir(at("folder").c_str(), 0777), 0);
	BFile file(at(c.name).c_str(), B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), c.status);
	EXPECT_STREQ(strstatus(file.InitCheck()), c.text);
}

INSTANTIATE_TEST_SUITE_P(PlatformDir, FileOpenFailuresAreDescribed,
	testing::ValuesIn(open_failures), [](const testing::TestParamInfo<open_failure>& row) {
		return row_name(row.param.name);
	});

TEST(FileOpen, EmptyPathIsNotFound)
{
	BFile file("", B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(FileRead, PipeIsReadLikeAFile)
{
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	ASSERT_EQ(write(ends[1], "through a pipe", 14), 14);
	// The pipe is opened by name while its writing end is still open, so that the open
	// does not wait for a writer; closing that end afterwards gives the end of input.
	std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
	BFile file(path.c_str(), B_READ_ONLY);
	close(ends[1]);
	close(ends[0]);
	ASSERT_EQ(file.InitCheck(), B_OK);
	char buffer[64];
	std::string got;
	ssize_t count;
	while ((count = file.Read(buffer, sizeof(buffer))) > 0)
		got.append(buffer, count);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(got, "through a pipe");
}

struct path_text {
	const char* what;
	const char* dir;
	const char* leaf;
	const char* expected;
};

const path_text path_texts[] = {
	{"absolute", "/a/b", nullptr, "/a/b"},
	{"repeated and trailing slashes", "/a//b///", nullptr, "/a/b"},
	{"two leading slashes", "//a", nullptr, "/a"},
	{"root", "/", nullptr, "/"},
	{"root in three slashes", "///", nullptr, "/"},
	{"dots", "/a/./b/../c", nullptr, "/a/./b/../c"},	// no link is resolved
	{"relative with slashes", "a//b/", nullptr, "a/b"},
	{"below dot", "./a", nullptr, "./a"},
	{"dot", ".", nullptr, "."},
	{"dot dot", "..", nullptr, ".."},
	{"leaf with slashes", "/a", "b//c/", "/a/b/c"},
	{"leaf under root", "/", "b", "/b"},
	{"leaf with a leading slash", "a", "/b", "a/b"},
};

void
PrintTo(const path_text& row, std::ostream* os)
{
	*os << row.dir << " + " << (row.leaf ? row.leaf : "(none)");
}

class AsGivenWithRepeatedAndTrailingSlashesDropped
	: public testing::TestWithParam<path_text> {
};

// A path is kept as it was given, relative or absolute, so that no working directory of
// any length has to be looked up.
TEST_P(AsGivenWithRepeatedAndTrailingSlashesDropped, Reads)
{
	const path_text& c = GetParam();
	BPath path(c.dir, c.leaf, false);
	EXPECT_EQ(path.InitCheck(), B_OK);
	EXPECT_EQ(std::string(path.Path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BPathText, AsGivenWithRepeatedAndTrailingSlashesDropped,
	testing::ValuesIn(path_texts), [](const testing::TestParamInfo<path_text>& row) {
		return row_name(row.param.what);
	});

TEST(BPathText, EmptyIsNoPath)
{
	BPath empty("", nullptr, false);
	EXPECT_NE(empty.InitCheck(), B_OK);
}

TEST(BPathText, AppendAndGetParentWalkTheTree)
{
	// The writer's walk: down by an entry name, up to the parent into the same object.
	BPath cursor("/dest", nullptr, false);
	ASSERT_EQ(cursor.Append("A\\B", false), B_OK);
	EXPECT_STREQ(cursor.Path(), "/dest/A\\B");
	ASSERT_EQ(cursor.Append(" ", false), B_OK);
	EXPECT_STREQ(cursor.Path(), "/dest/A\\B/ ");
	EXPECT_STREQ(cursor.Leaf(), " ");
	ASSERT_EQ(cursor.GetParent(&cursor), B_OK);
	EXPECT_STREQ(cursor.Path(), "/dest/A\\B");
	ASSERT_EQ(cursor.Append("x//y/", false), B_OK);
	EXPECT_STREQ(cursor.Path(), "/dest/A\\B/x/y");
}

struct path_parent {
	const char* what;
	const char* path;
	const char* parent;	// nullptr: there is none
};

const path_parent path_parents[] = {
	{"absolute two levels", "/a/b", "/a"},
	{"absolute one level", "/a", "/"},
	{"root", "/", nullptr},
	{"relative two levels", "a/b", "a"},
	{"relative one level", "a", nullptr},
};

void
PrintTo(const path_parent& row, std::ostream* os)
{
	*os << row.path;
}

class GetParent : public testing::TestWithParam<path_parent> {
};

TEST_P(GetParent, IntoAnotherAndIntoItself)
{
	const path_parent& c = GetParam();
	BPath path(c.path, nullptr, false);
	BPath parent;
	if (c.parent == nullptr) {
		EXPECT_NE(path.GetParent(&parent), B_OK);
		// Into itself the failure leaves the path as it was.
		EXPECT_NE(path.GetParent(&path), B_OK);
		EXPECT_STREQ(path.Path(), c.path);
		return;
	}
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), c.parent);
	EXPECT_STREQ(path.Path(), c.path);
	ASSERT_EQ(path.GetParent(&path), B_OK);
	EXPECT_STREQ(path.Path(), c.parent);
}

INSTANTIATE_TEST_SUITE_P(BPathText, GetParent, testing::ValuesIn(path_parents),
	[](const testing::TestParamInfo<path_parent>& row) { return row_name(row.param.what); });

struct named_status {
	const char* name;
	status_t status;
	int error;	// 0: a status of the layer's own, which no call leaves in errno
};

const named_status named_statuses[] = {
	{"B_NO_MEMORY", B_NO_MEMORY, ENOMEM},
	{"B_IO_ERROR", B_IO_ERROR, EIO},
	{"B_PERMISSION_DENIED", B_PERMISSION_DENIED, EACCES},
	{"B_BAD_VALUE", B_BAD_VALUE, EINVAL},
	{"B_BUSY", B_BUSY, EBUSY},
	{"B_NOT_ALLOWED", B_NOT_ALLOWED, EPERM},
	{"B_FILE_EXISTS", B_FILE_EXISTS, EEXIST},
	{"B_ENTRY_NOT_FOUND", B_ENTRY_NOT_FOUND, ENOENT},
	{"B_NAME_TOO_LONG", B_NAME_TOO_LONG, ENAMETOOLONG},
	{"B_NOT_A_DIRECTORY", B_NOT_A_DIRECTORY, ENOTDIR},
	{"B_DEVICE_FULL", B_DEVICE_FULL, ENOSPC},
	{"B_READ_ONLY_DEVICE", B_READ_ONLY_DEVICE, EROFS},
	{"B_IS_A_DIRECTORY", B_IS_A_DIRECTORY, EISDIR},
	{"B_LINK_LIMIT", B_LINK_LIMIT, ELOOP},
	{"B_NOT_SUPPORTED", B_NOT_SUPPORTED, EOPNOTSUPP},
	{"B_TOO_MANY_ARGS", B_TOO_MANY_ARGS, E2BIG},
	{"B_BAD_DATA", B_BAD_DATA, 0},
	{"B_NO_INIT", B_NO_INIT, 0},
	{"B_CANCELED", B_CANCELED, 0},
};

void
PrintTo(const named_status& row, std::ostream* os)
{
	*os << row.name;
}

class EachStatusIsTheSystemsOwn : public testing::TestWithParam<named_status> {
};

// Every status that the layer names stands for one errno value of the system, or for
// none, and is described by the system's own text for it.
TEST_P(EachStatusIsTheSystemsOwn, AndDescribed)
{
	const named_status& c = GetParam();
	EXPECT_LT(c.status, 0);
	EXPECT_NE(strstatus(c.status), nullptr);
	EXPECT_STRNE(strstatus(c.status), strstatus(B_OK));
	if (c.error == 0)
		return;
	EXPECT_EQ(status_from_errno(c.error), c.status);
	EXPECT_STREQ(strstatus(c.status), strerror(c.error));
}

INSTANTIATE_TEST_SUITE_P(Strstatus, EachStatusIsTheSystemsOwn,
	testing::ValuesIn(named_statuses), [](const testing::TestParamInfo<named_status>& row) {
		return row_name(row.param.name);
	});

TEST(Strstatus, NoTwoNamesShareAStatus)
{
	std::map<status_t, std::string> seen;
	for (const auto& c : named_statuses)
		EXPECT_TRUE(seen.emplace(c.status, c.name).second) << c.name << " is the same as "
			<< seen[c.status];
}

TEST(Strstatus, ValuesWithoutAnErrno)
{
	// A failure that left no errno still reads as one.
	EXPECT_EQ(status_from_errno(0), B_IO_ERROR);
	// The two values that the layer gives on Linux, where no errno stands for them, are
	// Haiku's, and so are their texts.
	EXPECT_EQ(B_FILE_EXISTS, (status_t)0x80006002);
	EXPECT_EQ(B_BAD_DATA, (status_t)0x80000010);
#ifndef BMTREE_HAIKU_KIT
	// Haiku's host libroot describes only the statuses that Linux has an errno for.
	EXPECT_STREQ(strstatus(B_BAD_DATA), "Bad data");
	EXPECT_STREQ(strstatus(B_OK), "No error");
#endif
}

}	// namespace
