// Tests of the zip archive layer and the archive store: the bytes of the entries and their
// extra fields as another program reads them, times, the attribute block, and what a
// failed or unfinished archive leaves behind.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/ZipArchive.h"
#include "tree/archive_store.h"
#include "tests/listing.h"
#include "tests/row_name.h"
#include "tests/temp_dir.h"

using bm::BZipArchive;

namespace fs = std::filesystem;

namespace {

std::string
get_file(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void
put_file(const fs::path& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
}

uint32
le(const std::string& bytes, size_t at, int size)
{
	uint32 value = 0;
	for (int i = size - 1; i >= 0; i--)
		value = (value << 8) | (uint8)bytes.at(at + i);
	return value;
}

std::string
le_bytes(uint32 value, int size)
{
	std::string bytes;
	for (int i = 0; i < size; i++)
		bytes.push_back((char)((value >> (8 * i)) & 0xFF));
	return bytes;
}

std::string
be_bytes(uint64 value, int size)
{
	std::string bytes;
	for (int i = size - 1; i >= 0; i--)
		bytes.push_back((char)((value >> (8 * i)) & 0xFF));
	return bytes;
}

// An entry as the archive's bytes hold it, read here without libzip: the central
// directory's record and the local header it points to, with each extra field by its ID.
struct raw_entry {
	std::string name;
	uint16 made_by, central_flags, local_flags, method, dos_time, dos_date;
	uint32 size, external;
	std::map<uint16, std::string> central_fields, local_fields;
	size_t local_extra_at;	// where the local extra fields start in the file
};

std::map<uint16, std::string>
split_fields(const std::string& extra)
{
	std::map<uint16, std::string> fields;
	for (size_t at = 0; at + 4 <= extra.size();) {
		uint16 id = le(extra, at, 2), size = le(extra, at + 2, 2);
		fields[id] = extra.substr(at + 4, size);
		at += 4 + size;
	}
	return fields;
}

std::vector<raw_entry>
raw_entries(const std::string& bytes)
{
	std::vector<raw_entry> entries;
	size_t end = bytes.rfind(std::string("PK\5\6", 4));
	if (end == std::string::npos) {
		ADD_FAILURE() << "no end of central directory";
		return entries;
	}
	size_t count = le(bytes, end + 10, 2);
	size_t at = le(bytes, end + 16, 4);
	for (size_t i = 0; i < count; i++) {
		raw_entry e;
		EXPECT_EQ(bytes.substr(at, 4), std::string("PK\1\2", 4));
		e.made_by = le(bytes, at + 4, 2);
		e.central_flags = le(bytes, at + 8, 2);
		e.method = le(bytes, at + 10, 2);
		e.dos_time = le(bytes, at + 12, 2);
		e.dos_date = le(bytes, at + 14, 2);
		e.size = le(bytes, at + 24, 4);
		size_t name_size = le(bytes, at + 28, 2), extra_size = le(bytes, at + 30, 2);
		size_t comment_size = le(bytes, at + 32, 2);
		e.external = le(bytes, at + 38, 4);
		size_t local = le(bytes, at + 42, 4);
		e.name = bytes.substr(at + 46, name_size);
		e.central_fields = split_fields(bytes.substr(at + 46 + name_size, extra_size));
		at += 46 + name_size + extra_size + comment_size;

		EXPECT_EQ(bytes.substr(local, 4), std::string("PK\3\4", 4));
		e.local_flags = le(bytes, local + 6, 2);
		EXPECT_EQ(le(bytes, local + 8, 2), e.method) << e.name;
		EXPECT_EQ(le(bytes, local + 10, 2), e.dos_time) << e.name;
		EXPECT_EQ(le(bytes, local + 12, 2), e.dos_date) << e.name;
		size_t local_name = le(bytes, local + 26, 2), local_extra = le(bytes, local + 28, 2);
		EXPECT_EQ(bytes.substr(local + 30, local_name), e.name);
		e.local_extra_at = local + 30 + local_name;
		e.local_fields = split_fields(bytes.substr(e.local_extra_at, local_extra));
		entries.push_back(e);
	}
	return entries;
}

// The files in a directory, to see that nothing (no temporary file) was left beside.
std::string
block_of(const std::vector<zip_attr>& attrs)
{
	uint8 block[1024];
	size_t used = 0;
	for (const zip_attr& a : attrs)
		EXPECT_EQ(add_zip_attr(block, sizeof(block), &used, a.name, a.type, a.data, a.size),
			B_OK);
	return std::string((const char*)block, used);
}

// A block of one attribute whose bytes are size letters: the same few over and over,
// which deflate packs tightly, or drawn at random from 64, which it cannot pack below
// three quarters.
std::string
letters_block(size_t size, bool random)
{
	std::mt19937 draw(size);
	std::string bytes(size, 'a');
	for (size_t i = 0; i < size; i++)
		bytes[i] = random ? "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"
			[draw() % 64] : "abcdefg"[i % 7];
	std::string block(zip_attr_size("META:url", size), '\0');
	size_t used = 0;
	EXPECT_EQ(add_zip_attr((uint8*)block.data(), block.size(), &used, "META:url",
		B_STRING_TYPE, bytes.data(), bytes.size()), B_OK);
	return block;
}

// A raw deflate stream unpacked here with zlib itself, apart from the archive's reader;
// "<broken>" when it is no whole stream.
std::string
inflated(const std::string& packed, size_t size)
{
	std::string out(size + 1, '\0');
	z_stream stream = {};
	if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
		return "<broken>";
	stream.next_in = (Bytef*)packed.data();
	stream.avail_in = packed.size();
	stream.next_out = (Bytef*)out.data();
	stream.avail_out = out.size();
	int result = inflate(&stream, Z_FINISH);
	out.resize(out.size() - stream.avail_out);
	inflateEnd(&stream);
	return result == Z_STREAM_END ? out : "<broken>";
}

class Zip : public testing::Test {
protected:
	void
	SetUp() override
	{
		// The DOS fields hold local time; the expected values are in UTC.
		setenv("TZ", "UTC", 1);
		tzset();
		dir = make_temp_dir("bmtree-zip");
		ASSERT_FALSE(dir.empty());
	}

	void
	TearDown() override
	{
		remove_temp_dir(dir);
	}

	fs::path dir;
};

TEST_F(Zip, EntriesAndTheirFieldsAsInfoZipReadsThem)
{
	static const uint8 url[] = "http://a.example/";
	std::string block = block_of({
		{"BEOS:TYPE", 0x4D494D53, (const uint8*)"application/x-vnd.Be-bookmark", 30},
		{"META:url", B_STRING_TYPE, url, sizeof(url)},
	});
	fs::path path = dir / "a.zip";
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.InitCheck(), B_OK);
		int64 top, link, plain;
		ASSERT_EQ(archive.AddDirectory("Top", &top), B_OK);
		ASSERT_EQ(archive.AddFile("Top/Caf\xC3\xA9 A\\B", (const uint8*)block.data(),
			block.size(), &link), B_OK);
		ASSERT_EQ(archive.AddFile("Top/plain", nullptr, 0, &plain), B_OK);
		ASSERT_EQ(archive.AddFile("Top/sub\x1A\xC3\xA9", nullptr, 0, nullptr), B_OK);
		EXPECT_EQ(archive.AddFile("Top/plain", nullptr, 0, nullptr), B_FILE_EXISTS);
		EXPECT_EQ(archive.SetModificationTime(top, 1000000000), B_OK);
		EXPECT_EQ(archive.SetModificationTime(link, 1700000001), B_OK);
		EXPECT_EQ(archive.AddDirectory("Top", nullptr), B_FILE_EXISTS);
		ASSERT_EQ(archive.Close(), B_OK);
	}

	std::vector<raw_entry> entries = raw_entries(get_file(path));
	ASSERT_EQ(entries.size(), 4u);
	const raw_entry& top = entries[0];
	const raw_entry& link = entries[1];
	EXPECT_EQ(top.name, "Top/");
	EXPECT_EQ(link.name, "Top/Caf\xC3\xA9 A\\B");
	EXPECT_EQ(entries[2].name, "Top/plain");
	for (const raw_entry& e : entries) {
		SCOPED_TRACE(e.name);
		EXPECT_EQ(e.made_by >> 8, 3);	// Unix
		EXPECT_EQ(e.method, 0);	// stored
		EXPECT_EQ(e.size, 0u);
		EXPECT_EQ(e.local_flags, e.central_flags);
	}
	// libzip sets the language-encoding flag only where a name is not plain ASCII, in
	// which both readings of a name agree.
	EXPECT_EQ(link.central_flags & 0x0800, 0x0800);
	// A control character keeps libzip from taking a name as UTF-8; its bytes are kept.
	EXPECT_EQ(entries[3].name, "Top/sub\x1A\xC3\xA9");
	EXPECT_EQ(entries[3].central_flags & 0x0800, 0);
	EXPECT_EQ(top.external, (040755u << 16) | 0x10);
	EXPECT_EQ(link.external, 0100644u << 16);

	// The attributes ride in the local field whole, the central one says how many bytes
	// they are; nothing but a bookmark carries them.
	EXPECT_EQ(link.local_fields.at(0x6542), le_bytes(block.size(), 4) + "\x01" + block);
	EXPECT_EQ(link.central_fields.at(0x6542), le_bytes(block.size(), 4) + "\x01");
	EXPECT_EQ(top.local_fields.count(0x6542), 0u);
	EXPECT_EQ(entries[2].local_fields.count(0x6542), 0u);
	std::string stamp = "\x01" + le_bytes(1700000001, 4);
	EXPECT_EQ(link.local_fields.at(0x5455), stamp);
	EXPECT_EQ(link.central_fields.at(0x5455), stamp);
	EXPECT_EQ(top.central_fields.at(0x5455), "\x01" + le_bytes(1000000000, 4));

	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	ASSERT_EQ(archive.CountEntries(), 4);
	zip_entry_info info;
	ASSERT_EQ(archive.GetEntryInfo(1, &info), B_OK);
	EXPECT_STREQ(info.name, "Top/Caf\xC3\xA9 A\\B");
	EXPECT_FALSE(info.is_directory);
	EXPECT_EQ(info.modified, 1700000001);
	EXPECT_EQ(std::string((const char*)info.attributes, info.attributes_size), block);
	ASSERT_EQ(archive.GetEntryInfo(0, &info), B_OK);
	EXPECT_TRUE(info.is_directory);
	EXPECT_EQ(info.attributes, nullptr);
	int64 index;
	EXPECT_EQ(archive.FindEntry("Top/plain", &index), B_OK);
	EXPECT_EQ(index, 2);
	EXPECT_EQ(archive.FindEntry("Top/sub\x1A\xC3\xA9", &index), B_OK);
	EXPECT_EQ(index, 3);
	ASSERT_EQ(archive.GetEntryInfo(3, &info), B_OK);
	EXPECT_STREQ(info.name, "Top/sub\x1A\xC3\xA9");
	EXPECT_EQ(archive.FindEntry("Top/none", &index), B_ENTRY_NOT_FOUND);
}

struct time_row {
	int64 seconds;
	uint16 dos_date, dos_time;
	bool stamp;		// whether a "UT" field holds the seconds
	int64 read_back;
};

const time_row time_rows[] = {
	// 2023-11-14 22:13:21: the DOS fields keep every second second
	{1700000001, (43 << 9) | (11 << 5) | 14, (22 << 11) | (13 << 5) | 10, true, 1700000001},
	// before 1980 the DOS fields stay at its start; the stamp has the time
	{0, (1 << 5) | 1, 0, true, 0},
	{-1, (1 << 5) | 1, 0, false, 315532800},
	// 2106-02-07 06:28:15 is the last second that 32 unsigned bits hold
	{4294967295, (126 << 9) | (2 << 5) | 7, (6 << 11) | (28 << 5) | 7, true, 4294967295},
	{4294967296, (126 << 9) | (2 << 5) | 7, (6 << 11) | (28 << 5) | 8, false, 4294967296},
	// 2107-06-01 00:00:00 is still in the DOS fields' range
	{4336329600, (127 << 9) | (6 << 5) | 1, 0, false, 4336329600},
	// the year 5138 gets the last time that the DOS fields hold, 2107-12-31 23:59:58
	{100000000000, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, false,
		4354819198},
};

void
PrintTo(const time_row& row, std::ostream* os)
{
	*os << row.seconds << " seconds";
}

class TimesInTheDosFieldsAndTheExtendedTimestamp : public Zip,
	public testing::WithParamInterface<time_row> {
};

TEST_P(TimesInTheDosFieldsAndTheExtendedTimestamp, AreWrittenAndReadBack)
{
	const time_row& c = GetParam();
	fs::path path = dir / "t.zip";
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.InitCheck(), B_OK);
		int64 index;
		std::string name = std::to_string(c.seconds);
		ASSERT_EQ(archive.AddFile(name.c_str(), nullptr, 0, &index), B_OK);
		ASSERT_EQ(archive.SetModificationTime(index, c.seconds), B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	std::vector<raw_entry> entries = raw_entries(get_file(path));
	ASSERT_EQ(entries.size(), 1u);
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	EXPECT_EQ(entries[0].dos_date, c.dos_date);
	EXPECT_EQ(entries[0].dos_time, c.dos_time);
	EXPECT_EQ(entries[0].local_fields.count(0x5455), c.stamp ? 1u : 0u);
	EXPECT_EQ(entries[0].central_fields.count(0x5455), c.stamp ? 1u : 0u);
	zip_entry_info info;
	ASSERT_EQ(archive.GetEntryInfo(0, &info), B_OK);
	EXPECT_EQ(info.modified, c.read_back);
}

INSTANTIATE_TEST_SUITE_P(Zip, TimesInTheDosFieldsAndTheExtendedTimestamp,
	testing::ValuesIn(time_rows), [](const testing::TestParamInfo<time_row>& row) {
		return (row.param.seconds < 0 ? "Minus" + std::to_string(-row.param.seconds)
			: std::to_string(row.param.seconds)) + "Seconds";
	});

TEST_F(Zip, EntriesWithoutATimeGetTheTimeOfOpening)
{
	fs::path path = dir / "now.zip";
	int64 before = time(nullptr);
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddDirectory("d", nullptr), B_OK);
		ASSERT_EQ(archive.AddFile("d/f", nullptr, 0, nullptr), B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	int64 after = time(nullptr);
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	for (int64 i = 0; i < 2; i++) {
		zip_entry_info info;
		ASSERT_EQ(archive.GetEntryInfo(i, &info), B_OK);
		EXPECT_GE(info.modified, before);
		EXPECT_LE(info.modified, after);
	}
}

TEST(ZipAttrBlock, RoundTripAndLayout)
{
	static const uint8 zeros[3] = {0, 0, 0};
	std::string block = block_of({
		{"A", 0x01020304, (const uint8*)"xy", 2},
		{"", B_STRING_TYPE, nullptr, 0},
		{"BEOS:TYPE", 0x4D494D53, zeros, sizeof(zeros)},
	});
	EXPECT_EQ(block.substr(0, 16), std::string("A\0", 2) + be_bytes(0x01020304, 4)
		+ be_bytes(2, 8) + "xy");
	size_t offset = 0;
	zip_attr attr;
	const uint8* bytes = (const uint8*)block.data();
	ASSERT_EQ(next_zip_attr(bytes, block.size(), &offset, &attr), B_OK);
	EXPECT_STREQ(attr.name, "A");
	EXPECT_EQ(attr.type, 0x01020304u);
	EXPECT_EQ(std::string((const char*)attr.data, attr.size), "xy");
	ASSERT_EQ(next_zip_attr(bytes, block.size(), &offset, &attr), B_OK);
	EXPECT_STREQ(attr.name, "");
	EXPECT_EQ(attr.size, 0u);
	ASSERT_EQ(next_zip_attr(bytes, block.size(), &offset, &attr), B_OK);
	EXPECT_STREQ(attr.name, "BEOS:TYPE");
	EXPECT_EQ(std::string((const char*)attr.data, attr.size), std::string(3, '\0'));
	EXPECT_EQ(next_zip_attr(bytes, block.size(), &offset, &attr), B_ENTRY_NOT_FOUND);

	// An attribute fits to the last byte of room, and not one byte beyond.
	uint8 room[2 + 12 + 4];
	size_t used = 0;
	EXPECT_EQ(add_zip_attr(room, sizeof(room), &used, "A", 1, "abcde", 5), B_TOO_MANY_ARGS);
	EXPECT_EQ(used, 0u);
	EXPECT_EQ(add_zip_attr(room, sizeof(room), &used, "A", 1, "abcd", 4), B_OK);
	EXPECT_EQ(used, sizeof(room));
}

struct broken_block {
	const char* what;
	std::string block;
};

const broken_block broken_blocks[] = {
	{"name without its zero", "BEOS"},
	{"header cut short", std::string("A\0", 2) + be_bytes(1, 4) + be_bytes(0, 7)},
	{"size past the end", std::string("A\0", 2) + be_bytes(1, 4) + be_bytes(5, 8) + "abcd"},
	{"size beyond 32 bits", std::string("A\0", 2) + be_bytes(1, 4)
		+ be_bytes(0x100000001ull, 8) + "a"},
};

void
PrintTo(const broken_block& row, std::ostream* os)
{
	*os << row.what;
}

class BrokenBlocksAreBadData : public testing::TestWithParam<broken_block> {
};

TEST_P(BrokenBlocksAreBadData, WhenRead)
{
	const broken_block& c = GetParam();
	size_t offset = 0;
	zip_attr attr;
	EXPECT_EQ(next_zip_attr((const uint8*)c.block.data(), c.block.size(), &offset, &attr),
		B_BAD_DATA);
}

INSTANTIATE_TEST_SUITE_P(ZipAttrBlock, BrokenBlocksAreBadData, testing::ValuesIn(broken_blocks),
	[](const testing::TestParamInfo<broken_block>& row) { return row_name(row.param.what); });

struct broken_field {
	const char* what;
	size_t at;
	char byte;
	status_t status;
};

const broken_field broken_fields[] = {
	{"unknown flag bit", 4, 0x03, B_BAD_DATA},
	// The flag says compressed, so the block's first bytes ("ME") read as the method.
	{"compressed by an unknown method", 4, 0x00, B_NOT_SUPPORTED},
	{"block size not the field's", 0, 0x7F, B_BAD_DATA},
};

void
PrintTo(const broken_field& row, std::ostream* os)
{
	*os << row.what;
}

class BrokenAttributeFieldsAreReported : public Zip,
	public testing::WithParamInterface<broken_field> {
};

// A "Be" field that Haiku's unzip would refuse is refused here as well.
TEST_P(BrokenAttributeFieldsAreReported, AndTheirBlockIsNotHandedOut)
{
	const broken_field& c = GetParam();
	std::string block = block_of({{"META:url", B_STRING_TYPE, (const uint8*)"u", 1}});
	fs::path path = dir / "a.zip";
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddFile("f", (const uint8*)block.data(), block.size(), nullptr),
			B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	std::string good = get_file(path);
	std::vector<raw_entry> entries = raw_entries(good);
	ASSERT_EQ(entries.size(), 1u);
	// Past the field's ID and size, where its block size and flags start.
	size_t field = good.find("Be", entries[0].local_extra_at) + 4;
	std::string bytes = good;
	bytes[field + c.at] = c.byte;
	put_file(path, bytes);
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	zip_entry_info info;
	EXPECT_EQ(archive.GetEntryInfo(0, &info), c.status);
	EXPECT_STREQ(info.name, "f");
	EXPECT_EQ(info.attributes, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Zip, BrokenAttributeFieldsAreReported, testing::ValuesIn(broken_fields),
	[](const testing::TestParamInfo<broken_field>& row) { return row_name(row.param.what); });

struct large_block {
	const char* what;
	size_t letters;
	bool random;
	bool deflated;
	bool fits;
};

const large_block large_blocks[] = {
	// With its name and header, the attribute fills the 65 517 bytes to the last.
	{"the most that fits as it is", zip_attr_block_room - 21, true, false, true},
	{"one byte more", zip_attr_block_room - 20, true, true, true},
	{"four megabytes of a few letters", 4 << 20, false, true, true},
	{"random letters deflated past the room", 90000, true, true, false},
};

void
PrintTo(const large_block& row, std::ostream* os)
{
	*os << row.what;
}

class LargeBlocksAreDeflated : public Zip, public testing::WithParamInterface<large_block> {
};

// A block too large for the field as it is goes in deflated, in the form that Info-ZIP's
// unzip unpacks: no flag, the size as it is, the method, the CRC-32 and a raw stream. One
// that does not fit even so is refused, and nothing is added for it.
TEST_P(LargeBlocksAreDeflated, OrRefusedWhenTheyStillDoNotFit)
{
	const large_block& c = GetParam();
	fs::path path = dir / "large.zip";
	const std::string block = letters_block(c.letters, c.random);
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.InitCheck(), B_OK);
		int64 index = -1;
		EXPECT_EQ(archive.AddFile(c.what, (const uint8*)block.data(), block.size(), &index),
			c.fits ? B_OK : status_from_errno(EOVERFLOW));
		EXPECT_EQ(index == -1, !c.fits);
		if (!c.fits) {
			// The name of a block refused is free: nothing was added.
			EXPECT_EQ(archive.AddFile(c.what, nullptr, 0, nullptr), B_OK);
		}
		ASSERT_EQ(archive.Close(), B_OK);
	}

	std::vector<raw_entry> entries = raw_entries(get_file(path));
	ASSERT_EQ(entries.size(), 1u);
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	const raw_entry& e = entries[0];
	EXPECT_EQ(e.name, c.what);
	zip_entry_info info;
	ASSERT_EQ(archive.GetEntryInfo(0, &info), B_OK);
	if (!c.fits) {
		EXPECT_EQ(e.local_fields.count(0x6542), 0u);
		EXPECT_EQ(info.attributes_size, 0u);
		return;
	}
	const std::string& field = e.local_fields.at(0x6542);
	EXPECT_EQ(e.central_fields.at(0x6542), le_bytes(block.size(), 4)
		+ (c.deflated ? '\0' : '\1'));
	EXPECT_EQ(le(field, 0, 4), block.size());
	if (c.deflated) {
		EXPECT_EQ(field[4], '\0');
		EXPECT_EQ(le(field, 5, 2), 8u);
		EXPECT_EQ(le(field, 7, 4), crc32(0, (const Bytef*)block.data(), block.size()));
		EXPECT_TRUE(inflated(field.substr(11), block.size()) == block);
	} else {
		EXPECT_EQ(field, le_bytes(block.size(), 4) + "\x01" + block);
	}
	EXPECT_TRUE(std::string((const char*)info.attributes, info.attributes_size) == block);
}

INSTANTIATE_TEST_SUITE_P(Zip, LargeBlocksAreDeflated, testing::ValuesIn(large_blocks),
	[](const testing::TestParamInfo<large_block>& row) { return row_name(row.param.what); });

struct broken_deflated {
	const char* what;
	size_t at;	// in the field, past its ID and size
	char change;	// added to the byte there
	status_t status;
};

const broken_deflated broken_deflated_fields[] = {
	{"size one more than the stream gives", 0, 1, B_BAD_DATA},
	{"size one less than the stream gives", 0, -1, B_BAD_DATA},
	{"the CRC-32 of other bytes", 7, 1, B_BAD_DATA},
	{"a broken stream", 11, 0x40, B_BAD_DATA},
	{"bzip2, not deflate", 5, 4, B_NOT_SUPPORTED},
	{"stored in the compressed form, of another size", 5, -8, B_BAD_DATA},
};

void
PrintTo(const broken_deflated& row, std::ostream* os)
{
	*os << row.what;
}

class BrokenDeflatedFieldsAreBadData : public Zip,
	public testing::WithParamInterface<broken_deflated> {
};

// A deflated field that unzip would find broken is broken here too; its block is never
// handed out.
TEST_P(BrokenDeflatedFieldsAreBadData, AndTheirBlockIsNotHandedOut)
{
	const broken_deflated& c = GetParam();
	std::string block = letters_block(100000, false);
	fs::path path = dir / "a.zip";
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddFile("f", (const uint8*)block.data(), block.size(), nullptr),
			B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	std::string good = get_file(path);
	std::vector<raw_entry> entries = raw_entries(good);
	ASSERT_EQ(entries.size(), 1u);
	size_t field = good.find("Be", entries[0].local_extra_at) + 4;
	std::string bytes = good;
	bytes[field + c.at] += c.change;
	put_file(path, bytes);
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	zip_entry_info info;
	EXPECT_EQ(archive.GetEntryInfo(0, &info), c.status);
	EXPECT_STREQ(info.name, "f");
	EXPECT_EQ(info.attributes, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Zip, BrokenDeflatedFieldsAreBadData,
	testing::ValuesIn(broken_deflated_fields),
	[](const testing::TestParamInfo<broken_deflated>& row) {
		return row_name(row.param.what);
	});

struct unopenable_archive {
	const char* name;
	uint32 mode;
	status_t status;
};

const unopenable_archive unopenable_archives[] = {
	{"none/a.zip", B_WRITE_ONLY, B_ENTRY_NOT_FOUND},	// its folder is missing
	{"text.zip/a.zip", B_WRITE_ONLY, B_NOT_A_DIRECTORY},
	{"d.zip", B_WRITE_ONLY, B_IS_A_DIRECTORY},
	{"d.zip", B_READ_ONLY, B_IS_A_DIRECTORY},
	{"fifo.zip", B_WRITE_ONLY, B_BAD_VALUE},	// never opened, so nothing waits
	{"fifo.zip", B_READ_ONLY, B_BAD_VALUE},
	{"text.zip", B_READ_ONLY, B_BAD_DATA},
	{"missing.zip", B_READ_ONLY, B_ENTRY_NOT_FOUND},
};

std::string
what_is_opened(const unopenable_archive& row)
{
	return std::string(row.name) + (row.mode == B_READ_ONLY ? " read" : " write");
}

void
PrintTo(const unopenable_archive& row, std::ostream* os)
{
	*os << what_is_opened(row);
}

class OpenRefusesWhatCannotBeAnArchive : public Zip,
	public testing::WithParamInterface<unopenable_archive> {
};

TEST_P(OpenRefusesWhatCannotBeAnArchive, AndLeavesItAsItWas)
{
	const unopenable_archive& c = GetParam();
	fs::create_directory(dir / "d.zip");
	ASSERT_EQ(mkfifo((dir / "fifo.zip").c_str(), 0644), 0);
	put_file(dir / "text.zip", "not a zip file\n");
	{
		BZipArchive archive((dir / c.name).c_str(), c.mode);
		EXPECT_EQ(archive.InitCheck(), c.status);
		EXPECT_EQ(archive.Close(), B_NO_INIT);
	}
	EXPECT_EQ(names_in(dir), (std::vector<std::string>{"d.zip", "fifo.zip", "text.zip"}));
	EXPECT_EQ(get_file(dir / "text.zip"), "not a zip file\n");
}

INSTANTIATE_TEST_SUITE_P(Zip, OpenRefusesWhatCannotBeAnArchive,
	testing::ValuesIn(unopenable_archives),
	[](const testing::TestParamInfo<unopenable_archive>& row) {
		return row_name(what_is_opened(row.param));
	});

TEST_F(Zip, OldFileIsReplacedOnlyByAClosedArchive)
{
	fs::path path = dir / "a.zip";
	put_file(path, "old");
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.InitCheck(), B_OK);
		ASSERT_EQ(archive.AddDirectory("Top", nullptr), B_OK);
		ASSERT_EQ(archive.AddFile("Top/f", nullptr, 0, nullptr), B_OK);
	}
	EXPECT_EQ(get_file(path), "old");
	EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.zip"});
	{
		BZipArchive archive(path.c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddDirectory("Top", nullptr), B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.zip"});
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	EXPECT_EQ(archive.CountEntries(), 1);
}

// The store answers as a tree on the disk would, so that the writer needs no second set
// of rules for archives.
TEST_F(Zip, StoreAnswersAsTheDiskWould)
{
	fs::path path = dir / "Bookmarks.ZIP";
	archive_store store(path.c_str());
	ASSERT_EQ(store.init_check(), B_OK);
	EXPECT_STREQ(store.top_path(), "Bookmarks");
	static const uint8 a[] = "first", b[] = "second";
	entry_time date;
	date.present = true;
	date.seconds = 1234567890;

	EXPECT_EQ(store.make_folder("Bookmarks/Folder"), B_OK);
	EXPECT_EQ(store.make_folder("Bookmarks/Folder"), B_FILE_EXISTS);
	EXPECT_EQ(store.make_folder("Bookmarks/Folder/Deeper"), B_OK);
	EXPECT_EQ(store.set_folder_time("Bookmarks/Folder", date), B_OK);
	ASSERT_EQ(store.open_bookmark("Bookmarks/Link"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.write_attribute("META:title", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, b, sizeof(b)), B_OK);
	EXPECT_EQ(store.set_bookmark_time(date), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	// A folder's name taken by a file fails, as does what is made in it.
	EXPECT_EQ(store.make_folder("Bookmarks/Link"), B_NOT_A_DIRECTORY);
	EXPECT_EQ(store.make_folder("Bookmarks/Link/In"), B_NOT_A_DIRECTORY);
	EXPECT_EQ(store.open_bookmark("Bookmarks/Link/In"), B_NOT_A_DIRECTORY);
	EXPECT_EQ(store.open_bookmark("Bookmarks/None/In"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(store.open_bookmark("Bookmarks/Folder"), B_IS_A_DIRECTORY);
	// A bookmark opened again keeps what is not written again, as a file does.
	ASSERT_EQ(store.open_bookmark("Bookmarks/Folder/Again"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	ASSERT_EQ(store.open_bookmark("Bookmarks/Folder/Again"), B_OK);
	EXPECT_EQ(store.write_attribute("META:title", B_STRING_TYPE, b, sizeof(b)), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	// One made again ends as the last link made there when the writer takes away what
	// that link does not have.
	ASSERT_EQ(store.open_bookmark("Bookmarks/Folder/Remade"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.write_attribute("META:keyw", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	ASSERT_EQ(store.open_bookmark("Bookmarks/Folder/Remade"), B_OK);
	const char* const absent[] = {"META:keyw", "META:description"};
	const char* failed = nullptr;
	EXPECT_EQ(store.remove_attributes(absent, 2, &failed), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, b, sizeof(b)), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	// A name that libzip does not take as UTF-8 is found all the same.
	EXPECT_EQ(store.make_folder("Bookmarks/Sub\x1A"), B_OK);
	EXPECT_EQ(store.make_folder("Bookmarks/Sub\x1A"), B_FILE_EXISTS);
	ASSERT_EQ(store.open_bookmark("Bookmarks/Sub\x1A/In\x1A"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, a, sizeof(a)), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	EXPECT_EQ(store.set_folder_time("Bookmarks/Sub\x1A", date), B_OK);
	EXPECT_FALSE(fs::exists(path));
	ASSERT_EQ(store.finish(), B_OK);

	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	std::vector<std::string> listing;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		ASSERT_EQ(archive.GetEntryInfo(i, &info), B_OK);
		std::string line = info.name;
		if (info.modified == date.seconds)
			line += " (dated)";
		size_t offset = 0;
		zip_attr attr;
		while (next_zip_attr(info.attributes, info.attributes_size, &offset, &attr) == B_OK)
			line += std::string(" ") + attr.name + "=" + (const char*)attr.data;
		listing.push_back(line);
	}
	EXPECT_EQ(listing, (std::vector<std::string>{
		"Bookmarks/",
		"Bookmarks/Folder/ (dated)",
		"Bookmarks/Folder/Deeper/",
		"Bookmarks/Link (dated) META:title=first META:url=second",
		"Bookmarks/Folder/Again META:url=first META:title=second",
		"Bookmarks/Folder/Remade META:url=second",
		"Bookmarks/Sub\x1A/ (dated)",
		"Bookmarks/Sub\x1A/In\x1A META:url=first",
	}));
}

// Attributes of any size reach the archive through the store, also into a bookmark
// written again, whose deflated block is read back first; a bookmark whose block does not
// fit is not made, and the store goes on.
TEST_F(Zip, StoreTakesAttributesOfAnySize)
{
	fs::path path = dir / "Large.zip";
	archive_store store(path.c_str());
	ASSERT_EQ(store.init_check(), B_OK);
	std::string url(300000, 'u'), title(200000, 't');
	std::string noise = letters_block(200000, true);
	ASSERT_EQ(store.open_bookmark("Large/Link"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, url.data(), url.size()), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	ASSERT_EQ(store.open_bookmark("Large/Link"), B_OK);
	EXPECT_EQ(store.write_attribute("META:title", B_STRING_TYPE, title.data(), title.size()),
		B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	// Written again with too much, the bookmark stays as it was.
	ASSERT_EQ(store.open_bookmark("Large/Link"), B_OK);
	EXPECT_EQ(store.write_attribute("META:keyw", B_STRING_TYPE, noise.data(), noise.size()),
		B_OK);
	EXPECT_EQ(store.close_bookmark(), status_from_errno(EOVERFLOW));
	ASSERT_EQ(store.open_bookmark("Large/Noise"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, noise.data(), noise.size()),
		B_OK);
	EXPECT_EQ(store.close_bookmark(), status_from_errno(EOVERFLOW));
	ASSERT_EQ(store.open_bookmark("Large/After"), B_OK);
	EXPECT_EQ(store.write_attribute("META:url", B_STRING_TYPE, "a", 2), B_OK);
	EXPECT_EQ(store.close_bookmark(), B_OK);
	ASSERT_EQ(store.finish(), B_OK);

	BZipArchive archive(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(archive.InitCheck(), B_OK);
	std::vector<std::string> listing;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		ASSERT_EQ(archive.GetEntryInfo(i, &info), B_OK);
		std::string line = info.name;
		size_t offset = 0;
		zip_attr attr;
		while (next_zip_attr(info.attributes, info.attributes_size, &offset, &attr) == B_OK) {
			std::string bytes((const char*)attr.data, attr.size);
			line += std::string(" ") + attr.name + "="
				+ (bytes == url ? "url" : bytes == title ? "title" : bytes);
		}
		listing.push_back(line);
	}
	EXPECT_EQ(listing, (std::vector<std::string>{
		"Large/",
		"Large/Link META:url=url META:title=title",
		std::string("Large/After META:url=a\0", 23),
	}));
}

class StoreTopMustBeOneLevel : public Zip, public testing::WithParamInterface<const char*> {
};

TEST_P(StoreTopMustBeOneLevel, OrTheStoreIsRefused)
{
	const char* name = GetParam();
	{
		archive_store store((dir / name).c_str());
		EXPECT_EQ(store.init_check(), B_BAD_VALUE);
		EXPECT_EQ(store.make_folder("x/y"), B_BAD_VALUE);
		EXPECT_EQ(store.finish(), B_BAD_VALUE);
	}
	ASSERT_TRUE(fs::is_directory(dir));
	EXPECT_TRUE(names_in(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Zip, StoreTopMustBeOneLevel,
	testing::Values(".zip", "..zip", "...zip"),
	[](const testing::TestParamInfo<const char*>& row) { return row_name(row.param); });

}	// namespace
