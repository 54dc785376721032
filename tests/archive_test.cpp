// End-to-end tests of the zip archive that bmtree writes when its destination ends in
// ".zip": every entry, its time and its attribute field read back with libzip, what
// Info-ZIP's unzip says of the archive, and what a run that fails leaves in place.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Node.h"
#include "platform/SupportDefs.h"
#include "platform/ZipArchive.h"
#include "tests/e2e_support.h"
#include "tests/row_name.h"
#include "tests/listing.h"
#include "tests/worked_example.h"

using bm::BNode;
using bm::BZipArchive;

using namespace std::string_literals;

namespace {

struct stored_attr {
	std::string name;
	type_code type;
	std::string bytes;

	bool operator==(const stored_attr& other) const
	{
		return name == other.name && type == other.type && bytes == other.bytes;
	}
};

void
PrintTo(const stored_attr& attr, std::ostream* out)
{
	*out << attr.name << " " << std::hex << attr.type << std::dec << " "
		<< testing::PrintToString(attr.bytes);
}

// An entry of an archive as libzip reads it back.
struct archived {
	std::string name;
	bool is_directory;
	int64 modified;
	status_t status;	// of reading its attribute field
	std::vector<stored_attr> attrs;
};

std::vector<archived>
read_archive(const fs::path& path)
{
	std::vector<archived> entries;
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	EXPECT_EQ(archive.InitCheck(), B_OK) << path;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		archived entry;
		entry.status = archive.GetEntryInfo(i, &info);
		entry.name = info.name != nullptr ? info.name : "<none>";
		entry.is_directory = info.is_directory;
		entry.modified = info.modified;
		size_t offset = 0;
		zip_attr attr;
		status_t status;
		while ((status = next_zip_attr(info.attributes, info.attributes_size, &offset, &attr))
			== B_OK) {
			entry.attrs.push_back(stored_attr{attr.name, attr.type,
				std::string((const char*)attr.data, attr.size)});
		}
		EXPECT_EQ(status, B_ENTRY_NOT_FOUND) << entry.name;
		entries.push_back(entry);
	}
	return entries;
}

// The attributes of a bookmark, in the order in which a tree gets them.
std::vector<stored_attr>
bookmark_attrs(const std::string& url, const std::string& title,
	const char* keywords = nullptr)
{
	std::vector<stored_attr> attrs = {
		{"BEOS:TYPE", B_MIME_STRING_TYPE, mime_of(bookmark_type)},
		{"BEOS:PREF_APP", B_MIME_STRING_TYPE, mime_of(bookmark_app)},
		{"META:url", B_STRING_TYPE, string_of(url)},
		{"META:title", B_STRING_TYPE, string_of(title)},
	};
	if (keywords != nullptr)
		attrs.push_back({"META:keyw", B_STRING_TYPE, string_of(keywords)});
	return attrs;
}

// Where a program of that name lies on the search path, or "" when it is not there.
std::string
find_program(const char* name)
{
	const char* path = getenv("PATH");
	std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
	for (size_t start = 0; start <= dirs.size();) {
		size_t end = dirs.find(':', start);
		if (end == std::string::npos)
			end = dirs.size();
		std::string candidate = dirs.substr(start, end - start) + "/" + name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return "";
}

// Info-ZIP's own test of every entry. CI installs unzip; elsewhere the check is left out.
void
expect_unzip_passes(const fs::path& archive)
{
	static const std::string unzip = find_program("unzip");
	if (unzip.empty())
		return;
	result r = run_program(unzip, {"-t", archive.string()}, archive.parent_path());
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("No errors detected"), std::string::npos) << r.out;
}

// The files beside an archive, to see that no temporary file was left.
// An entry that a row expects: a folder has no URL; a date of 0 means the time of the run.
struct expected_entry {
	const char* name;
	const char* url;
	const char* title;
	const char* keywords;
	int64 date;
};

// The converter reads its source 64 KiB at a time; a chunk fills one such read.
std::string
chunk(std::string bytes)
{
	bytes.resize(64 * 1024, ' ');
	return bytes;
}

// Every entry below a top, by its path below it (a folder's with a slash after it), with
// its attributes by name: the same text for a tree and for an archive that hold the same.
typedef std::map<std::string, std::map<std::string, stored_attr>> entry_map;

entry_map
tree_entries(const fs::path& root)
{
	static const std::string prefix = "user.haiku.";
	entry_map entries;
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(root, error);
		!error && it != fs::recursive_directory_iterator(); it.increment(error)) {
		std::string path = it->path().lexically_relative(root).string();
		if (it->is_directory())
			path += "/";
		auto& attrs = entries[path];
		char names[4096];
		ssize_t size = llistxattr(it->path().c_str(), names, sizeof(names));
		for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
			std::string name = names + at;
			if (name.compare(0, prefix.size(), prefix) != 0)
				continue;
			ssize_t length = lgetxattr(it->path().c_str(), name.c_str(), nullptr, 0);
			std::string value(length > 0 ? length : 0, '\0');
			if (length > 0)
				length = lgetxattr(it->path().c_str(), name.c_str(), value.data(), length);
			if (length < 4) {
				ADD_FAILURE() << path << ": " << name;
				continue;
			}
			type_code type = (uint8)value[0] | ((uint8)value[1] << 8) | ((uint8)value[2] << 16)
				| ((type_code)(uint8)value[3] << 24);
			name = name.substr(prefix.size());
			attrs[name] = stored_attr{name, type, value.substr(4, length - 4)};
		}
	}
	return entries;
}

entry_map
archive_entries(const fs::path& archive, const std::string& top)
{
	entry_map entries;
	for (const archived& e : read_archive(archive)) {
		EXPECT_EQ(e.status, B_OK) << e.name;
		if (e.name == top + "/")
			continue;
		EXPECT_EQ(e.name.compare(0, top.size() + 1, top + "/"), 0) << e.name;
		auto& attrs = entries[e.name.substr(top.size() + 1)];
		for (const stored_attr& attr : e.attrs)
			attrs[attr.name] = attr;
	}
	return entries;
}

// The names of the entries whose attributes the disk refused, as the run reported them,
// with those reports taken out of its messages.
std::set<std::string>
refused_entries(std::string* err)
{
	static const std::string head = "bmtree: Attribute \"", middle = "\" of \"",
		tail = "\" could not be written: ";
	std::set<std::string> names;
	std::string kept;
	for (size_t start = 0; start < err->size();) {
		size_t end = err->find('\n', start);
		end = end == std::string::npos ? err->size() : end + 1;
		std::string line = err->substr(start, end - start);
		size_t of = line.find(middle), cause = line.rfind(tail);
		if (line.compare(0, head.size(), head) == 0 && of != std::string::npos
			&& cause != std::string::npos && cause > of)
			names.insert(line.substr(of + middle.size(), cause - of - middle.size()));
		else
			kept += line;
		start = end;
	}
	*err = kept;
	return names;
}

// Letters drawn at random, which deflate cannot pack below three quarters of their size.
std::string
random_letters(size_t count)
{
	static const char letters[] =
		"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
	std::string text;
	unsigned state = 12345;
	for (size_t i = 0; i < count; i++) {
		state = state * 1103515245 + 12345;
		text.push_back(letters[(state >> 16) % 64]);
	}
	return text;
}

}	// namespace

static const std::string url = "http://a.example/";
static const std::string deep = folder("A", folder("B", folder("C", folder("D",
	folder("E", anchor("Deep", url))))));

struct archive_row {
	const char* what;
	std::string input;
	fault f;	// call nullptr: no fault
	int status;
	std::string out, err;
	std::vector<expected_entry> entries;
};

static const archive_row archive_rows[] = {
	{"worked example", worked_example, {}, 0,
		"Creating DIR \"Bookmarks/Tools\"\n\tAdding Bookmark \"Todo\"\n" + summary(1, 1), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Tools/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Tools/Todo", "file:///boot/home/todo.txt", "Todo", nullptr, 0}}},
	{"a collision", netscape(anchor("Same", url) + anchor("Same", "http://b.example/")),
		{}, 0,
		"\tAdding Bookmark \"Same\"\n\tAdding Bookmark \"Same (2)\"\n" + summary(0, 2), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Same", "http://a.example/", "Same", nullptr, 0},
			{"Bookmarks/Same (2)", "http://b.example/", "Same", nullptr, 0}}},
	// The fraction of a second has no place in a zip archive.
	{"dates", netscape(folder("Dated",
			anchor("Link", url, " ADD_DATE=\"1600000000123\"")
			+ anchor("Undated", "http://b.example/"), " ADD_DATE=\"1700000000\"")),
		{}, 0, "Creating DIR \"Bookmarks/Dated\"\n\tAdding Bookmark \"Link\"\n"
			"\tAdding Bookmark \"Undated\"\n" + summary(1, 2), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Dated/", nullptr, nullptr, nullptr, 1700000000},
			{"Bookmarks/Dated/Link", "http://a.example/", "Link", nullptr, 1600000000},
			{"Bookmarks/Dated/Undated", "http://b.example/", "Undated", nullptr, 0}}},
	{"keywords", netscape(anchor("Tagged", url, " TAGS=\"haiku,beos &amp; more\"")),
		{}, 0, "\tAdding Bookmark \"Tagged\"\n" + summary(0, 1), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Tagged", "http://a.example/", "Tagged", "haiku,beos & more", 0}}},
	{"an empty and a deep folder", netscape(folder("Empty", "") + deep), {}, 0,
		"Creating DIR \"Bookmarks/Empty\"\nCreating DIR \"Bookmarks/A\"\n"
			"Creating DIR \"Bookmarks/A/B\"\nCreating DIR \"Bookmarks/A/B/C\"\n"
			"Creating DIR \"Bookmarks/A/B/C/D\"\nCreating DIR \"Bookmarks/A/B/C/D/E\"\n"
			"\tAdding Bookmark \"Deep\"\n" + summary(6, 1), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Empty/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/B/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/B/C/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/B/C/D/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/B/C/D/E/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/A/B/C/D/E/Deep", "http://a.example/", "Deep", nullptr, 0}}},
	// A slash in a title is a backslash in the name, one level, as in a tree; the
	// title keeps it. A byte
	// that code page 1252 leaves undefined becomes a control character, which
	// keeps libzip from flagging the name as UTF-8; the name is kept all the same,
	// and only the progress line shows it escaped.
	{"UTF-8, backslash and control names", netscape(folder("Caf\xC3\xA9",
			anchor("cr\xE8me", url) + anchor("A/B\\C", "http://b.example/")
			+ folder("x\x81y", anchor("In", url)))),
		{}, 0, "Creating DIR \"Bookmarks/Caf\xC3\xA9\"\n\tAdding Bookmark \"cr\xC3\xA8me\"\n"
			"\tAdding Bookmark \"A\\B\\C\"\nCreating DIR \"Bookmarks/Caf\xC3\xA9/x\\x1ay\"\n"
			"\tAdding Bookmark \"In\"\n" + summary(2, 3), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Caf\xC3\xA9/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Caf\xC3\xA9/cr\xC3\xA8me", "http://a.example/", "cr\xC3\xA8me",
				nullptr, 0},
			{"Bookmarks/Caf\xC3\xA9/A\\B\\C", "http://b.example/", "A/B\\C", nullptr, 0},
			{"Bookmarks/Caf\xC3\xA9/x\x1Ay/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Caf\xC3\xA9/x\x1Ay/In", "http://a.example/", "In", nullptr, 0}}},
	// "." and ".." are spelled with U+2024 ONE DOT LEADER; the titles keep the dots.
	{"dot names", netscape(folder(" . ", anchor("In", url)) + anchor("..", url)), {}, 0,
		"Creating DIR \"Bookmarks/\xE2\x80\xA4\"\n\tAdding Bookmark \"In\"\n"
			"\tAdding Bookmark \"\xE2\x80\xA4\xE2\x80\xA4\"\n" + summary(1, 2), "",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/\xE2\x80\xA4/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/\xE2\x80\xA4/In", "http://a.example/", "In", nullptr, 0},
			{"Bookmarks/\xE2\x80\xA4\xE2\x80\xA4", "http://a.example/", "..", nullptr, 0}}},
	// What came before the failed read is kept, and the archive is complete.
	{"read failure mid-input", chunk("<DL><p>\n" + anchor("Before", url))
			+ anchor("After", url) + "</DL>\n",
		{"read", 2, "EIO"}, 1,
		"\tAdding Bookmark \"Before\"\n" + summary(0, 1),
		"bmtree: Error reading file in.html: " + status_text(B_IO_ERROR) + "\n",
		{{"Bookmarks/", nullptr, nullptr, nullptr, 0},
			{"Bookmarks/Before", "http://a.example/", "Before", nullptr, 0}}},
};

static void
PrintTo(const archive_row& row, std::ostream* os)
{
	*os << row.what;
}

class ArchiveHoldsWhatTheTreeWould : public Bmtree, public testing::WithParamInterface<archive_row> {
};

// Everything the tree gets, the archive gets: the same names, collisions, dates,
// keywords and messages, with each folder's path printed as it lies in the archive.
TEST_P(ArchiveHoldsWhatTheTreeWould, ForEachInput)
{
	const archive_row& c = GetParam();
	write_file(dir / "in.html", c.input);
	int64 start = time(nullptr);
	std::vector<std::string> args = {"-v", "in.html", "Bookmarks.zip"};
	result r = c.f.call != nullptr ? run_with_fault(dir, args, c.f) : run(args);
	int64 end = time(nullptr);
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.out, c.out);
	EXPECT_EQ(r.err, c.err);

	std::vector<archived> entries = read_archive(dir / "Bookmarks.zip");
	ASSERT_EQ(entries.size(), c.entries.size());
	for (size_t i = 0; i < entries.size(); i++) {
		const archived& got = entries[i];
		const expected_entry& want = c.entries[i];
		SCOPED_TRACE(want.name);
		EXPECT_EQ(got.name, want.name);
		EXPECT_EQ(got.status, B_OK);
		EXPECT_EQ(got.is_directory, want.url == nullptr);
		if (want.date != 0) {
			EXPECT_EQ(got.modified, want.date);
		} else {
			EXPECT_GE(got.modified, start);
			EXPECT_LE(got.modified, end);
		}
		if (want.url == nullptr)
			EXPECT_EQ(got.attrs, std::vector<stored_attr>{});
		else
			EXPECT_EQ(got.attrs, bookmark_attrs(want.url, want.title, want.keywords));
	}
	expect_unzip_passes(dir / "Bookmarks.zip");
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveHoldsWhatTheTreeWould, testing::ValuesIn(archive_rows),
	[](const testing::TestParamInfo<archive_row>& row) { return row_name(row.param.what); });

// More than 65 535 entries need ZIP64's records; libzip writes them, and every entry
// comes back.
TEST_F(Bmtree, ArchiveOfMoreThan65535EntriesIsReadBackWhole)
{
	const int links = 65600;
	std::string body;
	for (int i = 0; i < links; i++)
		body += "<DT><A HREF=\"http://a.example/" + std::to_string(i) + "\">L"
			+ std::to_string(i) + "</A>\n";
	write_file(dir / "in.html", netscape(body));
	result r = run({"in.html", "Big.zip"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "");
	std::string bytes = read_file(dir / "Big.zip");
	EXPECT_NE(bytes.find("PK\6\6", bytes.size() - 200), std::string::npos)
		<< "no ZIP64 end of central directory";

	std::vector<archived> entries = read_archive(dir / "Big.zip");
	ASSERT_EQ(entries.size(), (size_t)links + 1);
	EXPECT_EQ(entries[0].name, "Big/");
	std::set<std::string> names;
	for (size_t i = 1; i < entries.size(); i++) {
		const archived& e = entries[i];
		names.insert(e.name);
		std::string number = e.name.substr(strlen("Big/L"));
		ASSERT_EQ(e.attrs.size(), 4u) << e.name;
		EXPECT_EQ(e.attrs[2].bytes, string_of("http://a.example/" + number)) << e.name;
	}
	EXPECT_EQ(names.size(), (size_t)links);
	expect_unzip_passes(dir / "Big.zip");
}

struct archive_fault {
	fault f;
	const char* text;
};

const archive_fault archive_faults[] = {
	{{"write", 3, "ENOSPC"}, "No space left on device"},
	{{"write", 1, "EIO"}, strstatus(B_IO_ERROR)},
	{{"rename", 1, "EACCES"}, "Permission denied"},
};

void
PrintTo(const archive_fault& row, std::ostream* os)
{
	*os << row.f.call << " " << row.f.nth << " fails with " << row.f.errno_name;
}

class OldArchiveIsReplacedOnlyByACompleteOne : public Bmtree,
	public testing::WithParamInterface<archive_fault> {
};

// The archive is written beside its place and renamed over it only when complete: a run
// that fails while writing it leaves the old archive as it was, and nothing beside it.
TEST_P(OldArchiveIsReplacedOnlyByACompleteOne, WhateverFails)
{
	const archive_fault& c = GetParam();
	write_file(dir / "in.html", worked_example);
	ASSERT_EQ(run({"in.html", "Bookmarks.zip"}).status, 0);
	std::string old = read_file(dir / "Bookmarks.zip");
	const std::vector<std::string> present = {"Bookmarks.zip", "in.html"};
	write_file(dir / "in.html", netscape(anchor("New", "http://n.example/")));

	result r = run_with_fault(dir, {"-v", "in.html", "Bookmarks.zip"}, c.f);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "\tAdding Bookmark \"New\"\n" + summary(0, 1));
	EXPECT_EQ(r.err, "bmtree: Error creating archive \"Bookmarks.zip\": "s + c.text
		+ " !\n");
	EXPECT_EQ(read_file(dir / "Bookmarks.zip"), old);
	EXPECT_EQ(names_in(dir, fault_log_name), present);

	r = run({"in.html", "Bookmarks.zip"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	std::vector<archived> entries = read_archive(dir / "Bookmarks.zip");
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[1].name, "Bookmarks/New");
	EXPECT_EQ(names_in(dir, fault_log_name), present);
}

INSTANTIATE_TEST_SUITE_P(Rows, OldArchiveIsReplacedOnlyByACompleteOne,
	testing::ValuesIn(archive_faults), [](const testing::TestParamInfo<archive_fault>& row) {
		return row_name(std::string(row.param.f.call) + " " + row.param.f.errno_name);
	});

struct unmakeable_archive {
	const char* destination;
	const char* text;
};

const unmakeable_archive unmakeable_archives[] = {
	{"missing/Bookmarks.zip", "No such file or directory"},
	{"in.html/Bookmarks.zip", "Not a directory"},
	{"Folder.zip", "Is a directory"},
	// The top folder would be "" or "..", no level of its own.
	{".zip", strstatus(B_BAD_VALUE)},
	{"..ZIP", strstatus(B_BAD_VALUE)},
};

void
PrintTo(const unmakeable_archive& row, std::ostream* os)
{
	*os << row.destination;
}

class ArchiveThatCannotBeMadeIsReportedFirst : public Bmtree,
	public testing::WithParamInterface<unmakeable_archive> {
};

// An archive that cannot be made is found before the input is read: nothing is
// converted, nothing is left, and the run ends with status 1.
TEST_P(ArchiveThatCannotBeMadeIsReportedFirst, AndNothingIsLeft)
{
	const unmakeable_archive& c = GetParam();
	write_file(dir / "in.html", worked_example);
	fs::create_directory(dir / "Folder.zip");
	result r = run({"-v", "in.html", c.destination});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "bmtree: Error creating archive \""s + c.destination + "\": "
		+ c.text + " !\n");
	EXPECT_EQ(names_in(dir, fault_log_name),
		(std::vector<std::string>{"Folder.zip", "in.html"}));
	EXPECT_TRUE(fs::is_empty(dir / "Folder.zip"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ArchiveThatCannotBeMadeIsReportedFirst,
	testing::ValuesIn(unmakeable_archives),
	[](const testing::TestParamInfo<unmakeable_archive>& row) {
		return row_name(row.param.destination);
	});

// bmls lists an archive exactly as the tree that the same input gives.
TEST_F(Bmtree, BmlsListsAnArchiveAsItsTree)
{
	std::string example = read_file(fs::path(BMTREE_EXAMPLES) / "bookmarks.html");
	ASSERT_FALSE(example.empty());
	write_file(dir / "in.html", example);
	ASSERT_EQ(run({"in.html", "Bookmarks"}).status, 0);
	ASSERT_EQ(run({"in.html", "Bookmarks.zip"}).status, 0);
	result tree = run_program(BMLS_BIN, {"Bookmarks"}, dir, {}, "bmls");
	result archive = run_program(BMLS_BIN, {"Bookmarks.zip"}, dir, {}, "bmls");
	EXPECT_EQ(tree.status, 0);
	EXPECT_NE(tree.out, "");
	EXPECT_EQ(archive.status, 0);
	// Keywords and an export's date are shown; a link without a date shows none. A tree
	// tells a date from the time the entry was made by the time it was made, which not
	// every file system keeps; without it the tree shows no dates.
	struct statx made;
	bool has_birth = statx(AT_FDCWD, (dir / "Bookmarks").c_str(), 0, STATX_BTIME, &made) == 0
		&& (made.stx_mask & STATX_BTIME) != 0;
	if (has_birth) {
		EXPECT_EQ(archive.out, tree.out);
	}
	EXPECT_EQ(archive.err, "");
	EXPECT_NE(archive.out.find("\n  Haiku Project <https://www.haiku-os.org/>  "
		"[keywords: haiku,os]  [2023-11-14 22:13:21 UTC]\n"), std::string::npos) << archive.out;
	EXPECT_NE(archive.out.find("\n  API & Kits <https://www.haiku-os.org/docs/api/>\n"),
		std::string::npos) << archive.out;

	write_file(dir / "text.zip", "not an archive\n");
	result broken = run_program(BMLS_BIN, {"text.zip"}, dir, {}, "bmls");
	EXPECT_EQ(broken.status, 1);
	EXPECT_EQ(broken.out, "");
	EXPECT_EQ(broken.err, "bmls: text.zip: not a bookmark tree or archive\n");
}

// Every real export gives an archive that holds its tree: the same entries with the same
// attributes, and the same messages.
TEST_F(Bmtree, CorpusArchivesHoldTheirTrees)
{
	fs::path corpus = BMTREE_CORPUS;
	if (!fs::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	std::vector<fs::path> files;
	for (const auto& item : fs::recursive_directory_iterator(corpus)) {
		// The list of sources describes the corpus and is no export.
		if (item.is_regular_file() && item.path().filename() != "SOURCES.md")
			files.push_back(item.path());
	}
	std::sort(files.begin(), files.end());
	ASSERT_FALSE(files.empty());
	for (const fs::path& file : files) {
		SCOPED_TRACE(fs::relative(file, corpus).string());
		fs::remove_all(dir / "Tree");
		fs::remove(dir / "Tree.zip");
		result tree = run({file, "Tree"});
		result archive = run({file, "Tree.zip"});
		EXPECT_EQ(archive.status, tree.status);
		// A file system may refuse a long attribute, which the archive holds all the
		// same: such an entry keeps on the disk only what was written before.
		std::set<std::string> refused = refused_entries(&tree.err);
		EXPECT_EQ(archive.err, tree.err);
		if (tree.err.find("No folders or links found") != std::string::npos) {
			EXPECT_FALSE(fs::exists(dir / "Tree"));
			EXPECT_FALSE(fs::exists(dir / "Tree.zip"));
			continue;
		}
		entry_map in_archive = archive_entries(dir / "Tree.zip", "Tree");
		entry_map in_tree = tree_entries(dir / "Tree");
		for (auto& [path, attrs] : in_tree) {
			auto found = in_archive.find(path);
			if (found == in_archive.end() || !refused.count(fs::path(path).filename()))
				continue;
			for (const auto& [name, attr] : attrs)
				EXPECT_EQ(found->second[name], attr) << path;
			attrs = found->second;
		}
		EXPECT_EQ(in_archive, in_tree);
		expect_unzip_passes(dir / "Tree.zip");
	}
}

// Attributes too large for the field as they are go in deflated, and unzip's own test
// checks their CRC-32 and stream: it passes them, and fails one whose CRC-32 was changed.
TEST_F(Bmtree, UnzipChecksDeflatedAttributes)
{
	std::string url = "http://a.example/?" + random_letters(70000);
	std::string block(zip_attr_size("META:url", url.size() + 1), '\0');
	size_t used = 0;
	ASSERT_EQ(add_zip_attr((uint8*)block.data(), block.size(), &used, "META:url",
		B_STRING_TYPE, url.c_str(), url.size() + 1), B_OK);
	{
		BZipArchive archive((dir / "Large.zip").c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddDirectory("Large", nullptr), B_OK);
		ASSERT_EQ(archive.AddFile("Large/Link", (const uint8*)block.data(), block.size(),
			nullptr), B_OK);
		ASSERT_EQ(archive.Close(), B_OK);
	}
	std::vector<archived> entries = read_archive(dir / "Large.zip");
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[1].attrs, (std::vector<stored_attr>{
		{"META:url", B_STRING_TYPE, url + '\0'}}));
	expect_unzip_passes(dir / "Large.zip");

	if (find_program("unzip").empty())
		GTEST_SKIP() << "no unzip";
	// The link's local header follows the folder's; its "Be" field follows the name.
	std::string bytes = read_file(dir / "Large.zip");
	size_t local = bytes.find("PK\3\4", 4);
	ASSERT_NE(local, std::string::npos);
	auto le16 = [&bytes](size_t at) { return (uint8)bytes[at] | ((uint8)bytes[at + 1] << 8); };
	size_t field = local + 30 + le16(local + 26);
	size_t extra_end = field + le16(local + 28);
	while (field + 4 <= extra_end && bytes.compare(field, 2, "Be") != 0)
		field += 4 + le16(field + 2);
	ASSERT_LT(field + 4 + 11, extra_end) << "no Be field";
	ASSERT_EQ(bytes[field + 4 + 4], '\0') << "the block is not deflated";
	bytes[field + 4 + 7] ^= 1;	// the CRC-32's first byte
	write_file(dir / "Broken.zip", bytes);
	result r = run_program(find_program("unzip"), {"-t", "Broken.zip"}, dir);
	EXPECT_NE(r.status, 0);
	EXPECT_NE(r.out.find("bad CRC for extended attributes"), std::string::npos) << r.out;
}

// A link whose attributes are too large for the field goes in deflated, whole; one too
// large even deflated is reported and not made, and the run goes on.
TEST_F(Bmtree, ArchiveDeflatesLargeAttributesAndRefusesTooLargeOnes)
{
	std::string repeated = "http://a.example/?";
	for (int i = 0; i < 25000; i++)
		repeated += "q=1&";
	std::string noise = "http://n.example/" + random_letters(200000);
	write_file(dir / "in.html", netscape(anchor("Long", repeated)
		+ anchor("Noise", noise) + anchor("After", "http://a.example/")));
	result r = run({"-v", "in.html", "Bookmarks.zip"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "\tAdding Bookmark \"Long\"\n\tAdding Bookmark \"Noise\"\n"
		"\tAdding Bookmark \"After\"\n" + summary(0, 2));
	EXPECT_EQ(r.err, "bmtree: File \"Noise\" could not be created: "
		"Value too large for defined data type !\n");

	std::vector<archived> entries = read_archive(dir / "Bookmarks.zip");
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[1].name, "Bookmarks/Long");
	EXPECT_EQ(entries[2].name, "Bookmarks/After");
	std::string url;
	for (const stored_attr& attr : entries[1].attrs) {
		if (attr.name == "META:url")
			url = attr.bytes;
	}
	EXPECT_TRUE(url == repeated + '\0') << url.size() << " bytes";
	expect_unzip_passes(dir / "Bookmarks.zip");
	result listing = run_program(BMLS_BIN, {"Bookmarks.zip"}, dir, {}, "bmls");
	EXPECT_EQ(listing.status, 0);
	EXPECT_TRUE(listing.out == "After <http://a.example/>\nLong <" + repeated + ">\n")
		<< listing.out.size() << " bytes";
}

// bmls shows every string whole, in either form (a string and its zero, or a block
// padded with zeros), the title where it is not the name, and the start of the
// description below: for a tree and for an archive alike.
TEST_F(Bmtree, BmlsShowsWholeValuesTitlesAndDescriptions)
{
	std::string long_url = "http://a.example/" + std::string(300, 'p');
	// The 200th byte falls inside the "\xC3\xA9", which goes whole.
	std::string long_description = std::string(199, 'x') + "\xC3\xA9" + std::string(60, 'y');
	std::string exact_description(200, 'z');
	auto text = [](const std::string& value) { return value + '\0'; };
	auto padded = [](const std::string& value) {
		std::string block = value;
		block.resize(255, '\0');
		return block;
	};
	const struct {
		const char* name;
		std::vector<stored_attr> attrs;
	} bookmarks[] = {
		{"A\\B", {
			{"BEOS:TYPE", B_MIME_STRING_TYPE, mime_of(bookmark_type)},
			{"META:url", B_STRING_TYPE, text(long_url)},
			{"META:title", B_STRING_TYPE, text("A/B")},
			{"META:description", B_STRING_TYPE, text(long_description)}}},
		{"Old", {
			{"BEOS:TYPE", B_MIME_STRING_TYPE, mime_of(bookmark_type)},
			{"META:url", B_STRING_TYPE, padded("http://old.example/")},
			{"META:title", B_STRING_TYPE, padded("Old")},
			{"META:keyw", B_STRING_TYPE, padded("k1,k2")},
			{"META:description", B_STRING_TYPE, text("two\nlines")}}},
		{"Same (2)", {
			{"BEOS:TYPE", B_MIME_STRING_TYPE, mime_of(bookmark_type)},
			{"META:url", B_STRING_TYPE, text("http://b.example/")},
			{"META:title", B_STRING_TYPE, text("Same")},
			{"META:description", B_STRING_TYPE, text(exact_description)}}},
	};
	fs::create_directory(dir / "Tree");
	{
		BZipArchive archive((dir / "Tree.zip").c_str(), B_WRITE_ONLY);
		ASSERT_EQ(archive.AddDirectory("Tree", nullptr), B_OK);
		for (const auto& b : bookmarks) {
			write_file(dir / "Tree" / b.name, "");
			BNode node((dir / "Tree" / b.name).c_str());
			ASSERT_EQ(node.InitCheck(), B_OK);
			std::string block;
			for (const stored_attr& a : b.attrs) {
				ASSERT_EQ(node.WriteAttr(a.name.c_str(), a.type, 0, a.bytes.data(),
					a.bytes.size()), (ssize_t)a.bytes.size());
				size_t used = block.size();
				block.resize(used + zip_attr_size(a.name.c_str(), a.bytes.size()));
				ASSERT_EQ(add_zip_attr((uint8*)block.data(), block.size(), &used,
					a.name.c_str(), a.type, a.bytes.data(), a.bytes.size()), B_OK);
			}
			ASSERT_EQ(archive.AddFile(("Tree/"s + b.name).c_str(), (const uint8*)block.data(),
				block.size(), nullptr), B_OK);
		}
		ASSERT_EQ(archive.Close(), B_OK);
	}
	const std::string expected = "A\\B <" + long_url + ">  [title: A/B]\n"
		"    " + std::string(199, 'x') + "...\n"
		"Old <http://old.example/>  [keywords: k1,k2]\n"
		"    two\\nlines\n"	// escaped, as all that bmls prints
		"Same (2) <http://b.example/>  [title: Same]\n"
		"    " + exact_description + "\n";
	for (const char* listed : {"Tree", "Tree.zip"}) {
		SCOPED_TRACE(listed);
		result r = run_program(BMLS_BIN, {listed}, dir, {}, "bmls");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, expected);
		EXPECT_EQ(r.err, "");
	}
}
