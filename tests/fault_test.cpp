// Runs of the built converter in which one system call fails, made to fail by the fault
// shim (tests/faults) that is preloaded into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "platform/Errors.h"
#include "tests/e2e_support.h"
#include "tests/row_name.h"

namespace {

const char* const log_name = fault_log_name;
const char destination[] = "Bookmarks";

const char* const attr_names[4] = {"BEOS:TYPE", "BEOS:PREF_APP", "META:url", "META:title"};

// Every link and folder of the input, in the order in which the converter meets them;
// a folder has no URL.
struct input_entry {
	const char* path;
	const char* url;
};

const input_entry entries[] = {
	{"Alpha", "http://alpha.example/"},
	{"Tools", nullptr},
	{"Tools/Beta", "http://beta.example/"},
	{"Tools/Gamma", "http://gamma.example/"},
	{"News", nullptr},
	{"News/Delta", "http://delta.example/"},
	{"Epsilon", "http://epsilon.example/"},
};

// The converter reads its source 64 KiB at a time. A chunk fills one such read, so that
// a read's number tells which entries were handed over before it.
const size_t read_block = 64 * 1024;

std::string
chunk(std::string bytes)
{
	EXPECT_LE(bytes.size(), read_block);
	bytes.resize(read_block, ' ');
	return bytes;
}

// Chunk 1 holds Alpha, the heading of Tools and Beta; chunk 2 Gamma, the heading of
// News and Delta; chunk 3, the last and short one, Epsilon. So the converter makes, in
// this order: open 1 the source, mkdir 1 the root, open 2 and fsetxattr 1 the file that
// checks the root, read 1, open 3 Alpha (fsetxattr 2-5), mkdir 2 Tools, open 4 Beta (6-9,
// then time 1, its date), read 2, open 5 Gamma (10-13), mkdir 3 News, open 6 Delta
// (14-17), read 3, time 2 for the date of News at its list end, open 7 Epsilon (18-21),
// read 4 at the end of the file.
std::string
fault_input(const std::string& beta_url = entries[2].url)
{
	return chunk("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
			"<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
			"<DT><A HREF=\"http://alpha.example/\">Alpha</A>\n"
			"<DT><H3>Tools</H3>\n<DL><p>\n"
			"<DT><A HREF=\"" + beta_url + "\" ADD_DATE=\"1700000000\">Beta</A>\n")
		+ chunk("<DT><A HREF=\"http://gamma.example/\">Gamma</A>\n</DL><p>\n"
			"<DT><H3 ADD_DATE=\"1700000000\">News</H3>\n<DL><p>\n"
			"<DT><A HREF=\"http://delta.example/\">Delta</A>\n")
		+ "</DL><p>\n<DT><A HREF=\"http://epsilon.example/\">Epsilon</A>\n</DL><p>\n";
}

std::vector<std::string>
log_lines(const fs::path& cwd)
{
	std::istringstream text(read_file(cwd / log_name));
	std::vector<std::string> lines;
	for (std::string line; std::getline(text, line);)
		lines.push_back(line);
	return lines;
}

std::string
replaced(std::string text, const std::string& what, const std::string& by)
{
	size_t at = text.find(what);
	if (at != std::string::npos)
		text.replace(at, what.size(), by);
	return text;
}

// Everything in cwd but the destination and the shim's log, each child on its own so
// that the files the harness makes and removes in cwd do not show.
std::string
outside_snapshot(const fs::path& cwd)
{
	std::vector<fs::path> children;
	for (const fs::directory_entry& child : fs::directory_iterator(cwd)) {
		std::string name = child.path().filename().string();
		if (name != destination && name != log_name)
			children.push_back(child.path());
	}
	std::sort(children.begin(), children.end());
	std::string text;
	for (const fs::path& child : children)
		text += "== " + child.filename().string() + "\n" + snapshot(child);
	return text;
}

std::vector<std::string>
tree_paths(const fs::path& root)
{
	std::vector<std::string> paths;
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(root, error);
		!error && it != fs::recursive_directory_iterator(); it.increment(error))
		paths.push_back(fs::relative(it->path(), root).string());
	std::sort(paths.begin(), paths.end());
	return paths;
}

// The value an attribute of a complete entry holds.
std::string
attr_value(const input_entry& entry, int attr, const std::string& url)
{
	static const std::string fixed[2] = {
		"application/x-vnd.Be-bookmark", "application/x-vnd.Be-NPOS"};
	if (attr < 2)
		return fixed[attr];
	if (attr == 2)
		return url;
	return fs::path(entry.path).filename().string();
}

// Checks one bookmark entry: a file without data with all four attributes.
void
expect_bookmark(const fs::path& root, const input_entry& entry, const std::string& url)
{
	SCOPED_TRACE(entry.path);
	fs::path path = root / entry.path;
	ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
	EXPECT_EQ(fs::file_size(path), 0u);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(attr_names[i]);
		std::string expected = i < 2 ? mime_of(attr_value(entry, i, url))
			: string_of(attr_value(entry, i, url));
		EXPECT_EQ(read_attr(path, attr_names[i]), expected);
	}
}

// A part of the destination that was there before the run and that the input does not
// name: no failure may remove or alter it.
void
make_kept_part(const fs::path& root)
{
	fs::create_directories(root / "Kept");
	write_file(root / "Kept" / "Old", "kept data");
	static const char value[] = "RTSCkept";
	ASSERT_EQ(setxattr((root / "Kept" / "Old").c_str(), "user.haiku.META:url", value,
		sizeof(value) - 1, 0), 0);
}

class BmtreeFaults : public Bmtree {
};

TEST_F(BmtreeFaults, ReadFailureMidInputKeepsWhatWasWritten)
{
	fs::create_directories(dir / "in");
	write_file(dir / "in" / "bookmarks.html", fault_input());
	result r = run_with_fault(dir, {"-v", "in/bookmarks.html", destination},
		{"read", 2, "EIO"});

	std::string root = destination;
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmtree: Error reading file in/bookmarks.html: " + status_text(B_IO_ERROR)
		+ "\n");
	EXPECT_EQ(r.out, "[Destination-Directory created.]\n"
		"\tAdding Bookmark \"Alpha\"\n"
		"Creating DIR \"" + root + "/Tools\"\n"
		"\tAdding Bookmark \"Beta\"\n"
		"\nSummary: 1 dirs and 2 urls created.\n");
	EXPECT_EQ(tree_paths(dir / destination),
		(std::vector<std::string>{"Alpha", "Tools", "Tools/Beta"}));
	expect_bookmark(dir / destination, entries[0], entries[0].url);
	expect_bookmark(dir / destination, entries[2], entries[2].url);
}

// A bookmark whose attributes cannot all be written is no bookmark: a file that the run
// made for it is removed, and one that an earlier run made stays as it was. An attribute
// refused for want of room, on a file system with blocks to spare, fills the file's own
// attribute space, not the disk: the run goes on, and its last line says what keeps such
// a bookmark.
TEST_F(BmtreeFaults, FailedAttributeWriteIsReportedAndNotCounted)
{
	// Beta's URL, the attribute that fails, is a long one.
	std::string long_url = "http://beta.example/" + std::string(280, 'b');
	write_file(dir / "in.html", fault_input(long_url));
	result r = run_with_fault(dir, {"-v", "in.html", destination}, {"fsetxattr", 8, "ENOSPC"});

	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmtree: Attribute \"META:url\" of \"Beta\" could not be written: "
		"No space left on device !\n" + room_line(1));
	std::string root = destination;
	EXPECT_EQ(r.out, "[Destination-Directory created.]\n"
		"\tAdding Bookmark \"Alpha\"\n"
		"Creating DIR \"" + root + "/Tools\"\n"
		"\tAdding Bookmark \"Beta\"\n"
		"\tAdding Bookmark \"Gamma\"\n"
		"Creating DIR \"" + root + "/News\"\n"
		"\tAdding Bookmark \"Delta\"\n"
		"\tAdding Bookmark \"Epsilon\"\n"
		"\nSummary: 2 dirs and 4 urls created.\n");
	EXPECT_EQ(tree_paths(dir / destination), (std::vector<std::string>{"Alpha", "Epsilon",
		"News", "News/Delta", "Tools", "Tools/Gamma"}));
	for (const input_entry& entry : entries) {
		if (entry.url != nullptr && strcmp(entry.path, "Tools/Beta") != 0)
			expect_bookmark(dir / destination, entry, entry.url);
	}

	// Made whole by a run, then emptied by one that fails in the same place: the
	// entry keeps what the first run gave it and the second did not write again.
	ASSERT_EQ(run({"in.html", destination}).status, 0);
	write_file(dir / "in.html", fault_input());
	r = run_with_fault(dir, {"in.html", destination}, {"fsetxattr", 8, "EIO"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmtree: Attribute \"META:url\" of \"Beta\" could not be written: "
		+ status_text(B_IO_ERROR) + " !\n");
	expect_bookmark(dir / destination, entries[2], long_url);
}

struct refused_icon {
	const char* what;
	int nth;
	const char* errno_name;
	bool earlier_icon;
	bool full;
};

const refused_icon refused_icons[] = {
	{"the mini icon", 6, "ENOSPC", false, false},
	{"the large icon after the mini one", 7, "ENOSPC", false, false},
	{"the large icon too big, over an earlier run's", 7, "E2BIG", true, false},
	{"the large icon on a full disk, over an earlier run's", 7, "ENOSPC", true, true},
	{"the mini icon on a full quota", 6, "EDQUOT", false, false},	// whatever the disk says
};

void
PrintTo(const refused_icon& row, std::ostream* os)
{
	*os << "fsetxattr " << row.nth << " fails with " << row.errno_name
		<< (row.full ? " on a full disk" : "");
}

class RefusedIconIsLeftOutAndTheBookmarkStays : public BmtreeFaults,
	public testing::WithParamInterface<refused_icon> {
};

// An icon is never worth a bookmark: when the file system refuses either icon (ext4
// keeps about 4 KB of attributes per file), both go, icons of an earlier run too, the
// bookmark is made and counted, and the warning leaves the exit status alone. On a full
// disk the bookmark is still made without them, and it is the last: the run stops. The
// probe of the destination takes fsetxattr 1 and the link's other attributes 2 to 5.
TEST_P(RefusedIconIsLeftOutAndTheBookmarkStays, AndTheRunGoesOnOrStops)
{
	const refused_icon& c = GetParam();
	write_file(dir / "in.html", netscape(std::string("<DT><A HREF=\"http://a.example/\" "
		"ICON=\"") + small_icon_url + "\">A</A>\n"));
	if (c.earlier_icon) {
		ASSERT_EQ(run({"in.html", destination}).status, 0);
		ASSERT_NE(raw_attr(dir / destination / "A", "BEOS:L:STD_ICON"), "<missing>");
	}
	result r = run_with_fault(dir, {"-v", "in.html", destination},
		{"fsetxattr", c.nth, c.errno_name},
		{c.full ? "BMTREE_FAULT_FULL=1" : "BMTREE_FAULT_FULL=0"});
	std::string reason = strerror(c.errno_name == std::string("E2BIG") ? E2BIG
		: c.errno_name == std::string("EDQUOT") ? EDQUOT : ENOSPC);
	bool stops = c.full || c.errno_name == std::string("EDQUOT");
	EXPECT_EQ(r.status, stops ? 1 : 0);
	EXPECT_EQ(r.err, "bmtree: Icon of \"A\" left out: " + reason + " !\n"
		+ (stops ? "bmtree: Stopped: " + reason + " !\n" : ""));
	EXPECT_TRUE(ends_with(r.out, "\tAdding Bookmark \"A\"\n" + summary(0, 1))) << r.out;
	expect_bookmark(dir / destination, {"A", "http://a.example/"}, "http://a.example/");
	EXPECT_EQ(raw_attr(dir / destination / "A", "BEOS:M:STD_ICON"), "<missing>");
	EXPECT_EQ(raw_attr(dir / destination / "A", "BEOS:L:STD_ICON"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedIconIsLeftOutAndTheBookmarkStays,
	testing::ValuesIn(refused_icons), [](const testing::TestParamInfo<refused_icon>& row) {
		return row_name(row.param.what);
	});

struct errno_case {
	const char* name;
	int value;
};

#define ERRNO_CASE(e) {#e, e}

const std::vector<errno_case> read_errors = {ERRNO_CASE(EIO)};
const std::vector<errno_case> root_errors = {
	ERRNO_CASE(ENOSPC), ERRNO_CASE(EIO), ERRNO_CASE(EACCES), ERRNO_CASE(ENAMETOOLONG)};
const std::vector<errno_case> check_errors = {
	ERRNO_CASE(EACCES), ERRNO_CASE(EROFS), ERRNO_CASE(ENOSPC), ERRNO_CASE(EIO)};
const std::vector<errno_case> check_xattr_errors = {
	ERRNO_CASE(ENOTSUP), ERRNO_CASE(ENOSPC), ERRNO_CASE(EIO)};
const std::vector<errno_case> source_errors = {
	ERRNO_CASE(EIO), ERRNO_CASE(EACCES), ERRNO_CASE(ENAMETOOLONG)};
// Making an entry fails: for these the run goes on, and no later entry is spared by the
// last three, which end the run.
const std::vector<errno_case> create_errors = {
	ERRNO_CASE(EIO), ERRNO_CASE(EACCES), ERRNO_CASE(ENAMETOOLONG)};
const std::vector<errno_case> full_errors = {
	ERRNO_CASE(ENOSPC), ERRNO_CASE(EDQUOT), ERRNO_CASE(EROFS)};
const std::vector<errno_case> interrupt_errors = {ERRNO_CASE(EINTR)};
const std::vector<errno_case> xattr_errors = {ERRNO_CASE(EIO), ERRNO_CASE(ENOTSUP),
	ERRNO_CASE(EPERM)};
// The file's own room for attributes is full (the disk is not): that bookmark fails.
const std::vector<errno_case> room_errors = {ERRNO_CASE(ENOSPC), ERRNO_CASE(E2BIG)};
// No file's room says so: these end the run without asking the file system.
const std::vector<errno_case> disk_full_errors = {ERRNO_CASE(ENOSPC)};
const std::vector<errno_case> xattr_stop_errors = {ERRNO_CASE(EDQUOT), ERRNO_CASE(EROFS)};
const std::vector<errno_case> time_errors = {ERRNO_CASE(EPERM), ERRNO_CASE(EIO),
	ERRNO_CASE(EROFS)};

struct fault_case {
	const char* name;
	const char* call;
	int nth;
	const std::vector<errno_case>* errors;
	int status;
	// The whole of standard error; "{}" stands for the description of the errno.
	const char* err;
	// How standard output ends, or nullptr when the run stops before its summary.
	const char* summary;
	// Entries of the input that are not made; what lies in a folder named here is not
	// made either.
	std::vector<std::string> absent;
	// Whether the run stops at the failed call, with no counted call after it but the
	// calls_after that write the link that waited for the pair after it.
	bool stops;
	// Whether the destination stays exactly as it was, down to its own time stamps.
	bool untouched;
	// A call that the shim must have seen after the failed one, or nullptr.
	const char* tried = nullptr;
	int calls_after = 0;
	// Whether the shim's fstatvfs says that no block is left.
	bool full = false;
};

const fault_case fault_cases[] = {
	{"source cannot be opened", "open", 1, &source_errors, 1,
		"bmtree: Error opening file in.html: {}\n", nullptr,
		{"Alpha", "Tools", "News", "Epsilon"}, true, true},
	{"destination root cannot be made", "mkdir", 1, &root_errors, 1,
		"bmtree: Error creating directory \"Bookmarks\": {} !\n", nullptr,
		{"Alpha", "Tools", "News", "Epsilon"}, true, true},
	// The file that checks the root is removed again; the root's own time moves.
	{"destination root cannot take a file", "open", 2, &check_errors, 1,
		"bmtree: Cannot write bookmarks into \"Bookmarks\": {} !\n", nullptr,
		{"Alpha", "Tools", "News", "Epsilon"}, true, false},
	{"destination root cannot take an attribute", "fsetxattr", 1, &check_xattr_errors, 1,
		"bmtree: Cannot write bookmarks into \"Bookmarks\": {} !\n", nullptr,
		{"Alpha", "Tools", "News", "Epsilon"}, true, false},
	{"first read fails", "read", 1, &read_errors, 1,
		"bmtree: Error reading file in.html: {}\n", "\nSummary: 0 dirs and 0 urls created.\n",
		{"Alpha", "Tools", "News", "Epsilon"}, true, false},
	// Beta waited for the pair after it, which the failed read held: it is written
	// when the input ends, with its open, four attributes and its time.
	{"middle read fails", "read", 2, &read_errors, 1,
		"bmtree: Error reading file in.html: {}\n", "\nSummary: 1 dirs and 2 urls created.\n",
		{"Tools/Gamma", "News", "Epsilon"}, true, false, "Bookmarks/Tools/Beta", 6},
	// An interrupted read is tried again, so nothing is lost.
	{"read interrupted", "read", 2, &interrupt_errors, 0,
		"", "\nSummary: 2 dirs and 5 urls created.\n", {}, false, false},
	// The folder's entries are still tried on the disk and fail by themselves.
	{"folder cannot be made", "mkdir", 2, &create_errors, 1,
		"bmtree: Error creating directory \"Tools\": {} !\n"
		"bmtree: File \"Beta\" could not be created: No such file or directory !\n"
		"bmtree: File \"Gamma\" could not be created: No such file or directory !\n",
		"\nSummary: 1 dirs and 3 urls created.\n", {"Tools"}, false, false,
		"Bookmarks/Tools/Gamma"},
	{"folder cannot be made on a full file system", "mkdir", 2, &full_errors, 1,
		"bmtree: Error creating directory \"Tools\": {} !\nbmtree: Stopped: {} !\n",
		"\nSummary: 0 dirs and 1 urls created.\n", {"Tools", "News", "Epsilon"}, true, false},
	{"first entry cannot be created", "open", 3, &create_errors, 1,
		"bmtree: File \"Alpha\" could not be created: {} !\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Alpha"}, false, false},
	{"first entry cannot be created on a full file system", "open", 3, &full_errors, 1,
		"bmtree: File \"Alpha\" could not be created: {} !\nbmtree: Stopped: {} !\n",
		"\nSummary: 0 dirs and 0 urls created.\n", {"Alpha", "Tools", "News", "Epsilon"},
		true, false},
	{"middle entry cannot be created", "open", 5, &create_errors, 1,
		"bmtree: File \"Gamma\" could not be created: {} !\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Tools/Gamma"}, false, false},
	// The stop comes in the middle of a chunk read already: nothing more of it is
	// made, and nothing more is read.
	{"middle entry cannot be created on a full file system", "open", 5, &full_errors, 1,
		"bmtree: File \"Gamma\" could not be created: {} !\nbmtree: Stopped: {} !\n",
		"\nSummary: 1 dirs and 2 urls created.\n", {"Tools/Gamma", "News", "Epsilon"},
		true, false},
	// The entry made for the link is removed again, whatever the reason.
	{"first attribute cannot be written", "fsetxattr", 2, &xattr_errors, 1,
		"bmtree: Attribute \"BEOS:TYPE\" of \"Alpha\" could not be written: {} !\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Alpha"}, false, false},
	{"middle attribute cannot be written", "fsetxattr", 12, &xattr_errors, 1,
		"bmtree: Attribute \"META:url\" of \"Gamma\" could not be written: {} !\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Tools/Gamma"}, false, false},
	// The file system has blocks to spare: the file's room for attributes is full.
	{"first attribute does not fit its file", "fsetxattr", 2, &room_errors, 1,
		"bmtree: Attribute \"BEOS:TYPE\" of \"Alpha\" could not be written: {} !\n"
		"bmtree: 1 bookmarks did not fit this file system's room for attributes; "
		"a .zip destination keeps them whole.\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Alpha"}, false, false},
	{"middle attribute does not fit its file", "fsetxattr", 12, &room_errors, 1,
		"bmtree: Attribute \"META:url\" of \"Gamma\" could not be written: {} !\n"
		"bmtree: 1 bookmarks did not fit this file system's room for attributes; "
		"a .zip destination keeps them whole.\n",
		"\nSummary: 2 dirs and 4 urls created.\n", {"Tools/Gamma"}, false, false},
	// The file system says that no block is left, after the refusal only: a full disk
	// stops the run as for an entry, and the half-made entry goes.
	{"middle attribute refused on a full disk", "fsetxattr", 12, &disk_full_errors, 1,
		"bmtree: Attribute \"META:url\" of \"Gamma\" could not be written: {} !\n"
		"bmtree: Stopped: {} !\n",
		"\nSummary: 1 dirs and 2 urls created.\n", {"Tools/Gamma", "News", "Epsilon"},
		true, false, nullptr, 1, true},
	{"middle attribute refused on a full quota or read-only file system", "fsetxattr", 12,
		&xattr_stop_errors, 1,
		"bmtree: Attribute \"META:url\" of \"Gamma\" could not be written: {} !\n"
		"bmtree: Stopped: {} !\n",
		"\nSummary: 1 dirs and 2 urls created.\n", {"Tools/Gamma", "News", "Epsilon"},
		true, false},
	// A time that cannot be set leaves the entry whole: it stays and is counted.
	{"time of a bookmark cannot be set", "time", 1, &time_errors, 1,
		"bmtree: Time of \"Beta\" could not be set: {} !\n",
		"\nSummary: 2 dirs and 5 urls created.\n", {}, false, false},
	{"time of a folder cannot be set", "time", 2, &time_errors, 1,
		"bmtree: Time of \"News\" could not be set: {} !\n",
		"\nSummary: 2 dirs and 5 urls created.\n", {}, false, false},
};

bool
is_absent(const fault_case& c, const std::string& path)
{
	for (const std::string& name : c.absent) {
		if (path == name || path.compare(0, name.size() + 1, name + "/") == 0)
			return true;
	}
	return false;
}

void
check_fault_case(const fs::path& cwd, const fault_case& c, const errno_case& e)
{
	fs::path root = cwd / destination;
	write_file(cwd / "in.html", fault_input());
	fs::create_directories(cwd / "outside");
	write_file(cwd / "outside" / "Alpha", "outside data");
	make_kept_part(root);
	std::string outside_before = outside_snapshot(cwd);
	std::string kept_before = snapshot(root / "Kept");
	std::string root_before = snapshot(root);

	result r = run_with_fault(cwd, {"-v", "in.html", destination}, {c.call, c.nth, e.name},
		{c.full ? "BMTREE_FAULT_FULL=1" : "BMTREE_FAULT_FULL=0"});

	EXPECT_EQ(r.status, c.status);
	std::string err = replaced(replaced(c.err, "{}", strerror(e.value)), "{}",
		strerror(e.value));
	// A destination without extended attributes is refused with a pointer to the archive.
	if (e.value == ENOTSUP && err.find("Cannot write bookmarks") != std::string::npos) {
		err = replaced(err, " !", " (no extended attributes there; a .zip destination needs "
			"none) !");
	}
	EXPECT_EQ(r.err, err);
	if (c.summary == nullptr)
		EXPECT_EQ(r.out.find("Summary"), std::string::npos) << r.out;
	else
		EXPECT_TRUE(ends_with(r.out, c.summary)) << r.out;

	// The shim failed the call meant, once; a run that stops makes no counted call
	// after it, and one that goes on reads its input to the end.
	std::vector<std::string> lines = log_lines(cwd);
	std::string failed = std::string(c.call) + " " + std::to_string(c.nth) + " ";
	size_t failures = 0, failed_at = 0;
	for (size_t i = 0; i < lines.size(); i++) {
		if (ends_with(lines[i], " FAILS")) {
			failures++;
			failed_at = i;
			EXPECT_EQ(lines[i].compare(0, failed.size(), failed), 0) << lines[i];
		}
	}
	ASSERT_EQ(failures, 1u) << read_file(cwd / log_name);
	if (c.stops) {
		EXPECT_EQ(failed_at + 1 + c.calls_after, lines.size()) << read_file(cwd / log_name);
	} else {
		EXPECT_TRUE(failed_at + 1 < lines.size() && lines.back().compare(0, 5, "read ") == 0)
			<< read_file(cwd / log_name);
	}

	// The file system is asked whether it is full only after a bookmark's attribute was
	// refused for want of room (fsetxattr 1 is the check of the destination).
	bool probed = read_file(cwd / log_name).find("\nfstatvfs ") != std::string::npos;
	EXPECT_EQ(probed, std::string(c.call) == "fsetxattr" && c.nth > 1 && e.value == ENOSPC);

	if (c.tried != nullptr) {
		EXPECT_NE(read_file(cwd / log_name).find(c.tried), std::string::npos) << c.tried;
	}

	std::vector<std::string> expected = {"Kept", "Kept/Old"};
	for (const input_entry& entry : entries) {
		if (!is_absent(c, entry.path))
			expected.push_back(entry.path);
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(tree_paths(root), expected);
	for (const input_entry& entry : entries) {
		if (entry.url != nullptr && !is_absent(c, entry.path))
			expect_bookmark(root, entry, entry.url);
	}

	EXPECT_EQ(snapshot(root / "Kept"), kept_before);
	if (c.untouched) {
		EXPECT_EQ(snapshot(root), root_before);
	}
	EXPECT_EQ(outside_snapshot(cwd), outside_before);
}

// A row of the table below: one case of a failing call, with one of its errors.
struct fault_row {
	const fault_case* c;
	errno_case e;
};

std::vector<fault_row>
fault_rows()
{
	std::vector<fault_row> rows;
	for (const fault_case& c : fault_cases) {
		for (const errno_case& e : *c.errors)
			rows.push_back({&c, e});
	}
	return rows;
}

void
PrintTo(const fault_row& row, std::ostream* os)
{
	*os << row.c->name << ": " << row.c->call << " " << row.c->nth << " fails with "
		<< row.e.name;
}

class OneFailedCall : public Bmtree, public testing::WithParamInterface<fault_row> {
};

TEST_P(OneFailedCall, IsReportedOnceAndTheRunGoesOnOrStopsAsDocumented)
{
	fs::path cwd = dir / "case";
	fs::create_directory(cwd);
	check_fault_case(cwd, *GetParam().c, GetParam().e);
}

INSTANTIATE_TEST_SUITE_P(Rows, OneFailedCall, testing::ValuesIn(fault_rows()),
	[](const testing::TestParamInfo<fault_row>& row) {
		return row_name(std::string(row.param.c->name) + " " + row.param.e.name);
	});

// The first of the paths that names an executable file, or "".
std::string
first_program(std::initializer_list<const char*> paths)
{
	for (const char* path : paths) {
		if (access(path, X_OK) == 0)
			return path;
	}
	return "";
}

// A small ext4 file system of its own, loop-mounted in the test's directory, for the
// runs that must meet a real full disk. Mounting needs the superuser and a kernel that
// lends loop devices; where either is missing the tests are skipped.
class BmtreeFullDisk : public Bmtree {
protected:
	void SetUp() override
	{
		Bmtree::SetUp();
		std::string mkfs = first_program({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"});
		std::string mount = first_program({"/usr/bin/mount", "/bin/mount"});
		fUmount = first_program({"/usr/bin/umount", "/bin/umount"});
		if (mkfs.empty() || mount.empty() || fUmount.empty())
			GTEST_SKIP() << "no mkfs.ext4, mount or umount here";
		if (geteuid() != 0)
			GTEST_SKIP() << "mounting a file system image needs the superuser";
		fs::path image = dir / "disk.img";
		write_file(image, "");
		fs::resize_file(image, 8u << 20);
		// 4 KB blocks as on most disks, inodes with room for small attributes, no
		// journal and no blocks kept for the superuser, so that the disk fills whole.
		result made = run_program(mkfs, {"-q", "-F", "-b", "4096", "-I", "256", "-m", "0",
			"-O", "^has_journal", image.string()}, dir);
		if (made.status != 0)
			GTEST_SKIP() << "mkfs.ext4 failed: " << made.err;
		mnt = dir / "mnt";
		fs::create_directory(mnt);
		result mounted = run_program(mount, {"-o", "loop", image.string(), mnt.string()}, dir);
		if (mounted.status != 0)
			GTEST_SKIP() << "mount -o loop is not allowed here: " << mounted.err;
		fMounted = true;
	}

	void TearDown() override
	{
		if (fMounted) {
			EXPECT_EQ(run_program(fUmount, {mnt.string()}, dir).status, 0);
		}
		Bmtree::TearDown();
	}

	// Writes one file until the disk refuses more.
	void fill()
	{
		int fd = open((mnt / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
		ASSERT_GE(fd, 0);
		std::string block(4096, 'f');
		while (write(fd, block.data(), block.size()) > 0) {
		}
		fsync(fd);
		close(fd);
		struct statvfs info;
		ASSERT_EQ(statvfs(mnt.c_str(), &info), 0);
		ASSERT_EQ(info.f_bavail, 0u);
	}

	fs::path mnt;

private:
	std::string fUmount;
	bool fMounted = false;
};

// A value larger than ext4's block is refused for the file's room with "No space left on
// device" while the disk has room: that bookmark fails, the run goes on, and its last line
// says what keeps it. Once the disk is full, the first attribute that needs a block of its
// own is refused the same way, and then the run stops there, with nothing half-made.
TEST_F(BmtreeFullDisk, FullDiskStopsTheRunAndAFullFileDoesNot)
{
	write_file(dir / "long.html", netscape(
		"<DT><A HREF=\"http://long.example/" + std::string(5000, 'l') + "\">Long</A>\n"
		"<DT><A HREF=\"http://short.example/\">Short</A>\n"));
	result r = run({"long.html", (mnt / "Bookmarks").string()});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "bmtree: Attribute \"META:url\" of \"Long\" could not be written: "
		"No space left on device !\n" + room_line(1));
	::expect_bookmark(mnt / "Bookmarks" / "Short", "http://short.example/", "Short");
	EXPECT_FALSE(fs::exists(mnt / "Bookmarks" / "Long"));

	fill();
	std::string links;
	for (int i = 1; i <= 50; i++)
		links += "<DT><A HREF=\"http://l" + std::to_string(i) + ".example/\">L"
			+ std::to_string(i) + "</A>\n";
	write_file(dir / "many.html", netscape(links));
	r = run({"-v", "many.html", (mnt / "Bookmarks").string()});
	EXPECT_EQ(r.status, 1);
	EXPECT_TRUE(std::regex_match(r.err, std::regex("bmtree: Attribute \"[A-Z:_]+\" of \"L1\" "
		"could not be written: No space left on device !\n"
		"bmtree: Stopped: No space left on device !\n"))) << r.err;
	EXPECT_EQ(r.out, "\tAdding Bookmark \"L1\"\n" + summary(0, 0));
	std::vector<std::string> names;
	for (const fs::directory_entry& entry : fs::directory_iterator(mnt / "Bookmarks"))
		names.push_back(entry.path().filename().string());
	EXPECT_EQ(names, std::vector<std::string>{"Short"});
}

}	// namespace
