// The folder writer through a store that records its calls: the levels it goes into, the
// names it gives, and what it does when the store refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "tests/recording_store.h"
#include "support/reporter.h"
#include "tree/folder_writer.h"

namespace {

typedef std::vector<std::string> lines;

// What a run printed and what the writer counted.
struct run_result {
	std::string out;
	std::string err;
	run_counts counts;
	int32 attr_room_failures;
	bool stopped;
};

// Feeds script to a writer over store: "+title" opens a folder (dated 100), "-" ends a
// list, anything else is a link of that title; each is named after its title.
run_result
run_script(recording_store* store, const lines& script, bool verbose = false)
{
	reporter report("bmtree");
	folder_writer writer(store, verbose, 255, &report);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	for (const std::string& step : script) {
		if (step == "-") {
			writer.close_folder();
		} else if (step[0] == '+') {
			entry_time time;
			time.present = true;
			time.seconds = 100;
			writer.open_folder(bookmark_folder{step.c_str() + 1, time, ROLE_NONE});
		} else {
			bookmark_link link = {step.c_str(), "https://example.org/", "", "", entry_time(),
				bookmark_icon{}, nullptr};
			writer.add_bookmark(link);
		}
	}
	run_result result;
	result.out = testing::internal::GetCapturedStdout();
	result.err = testing::internal::GetCapturedStderr();
	result.counts = writer.counts();
	result.attr_room_failures = writer.attr_room_failures();
	result.stopped = writer.stopped();
	return result;
}

// Every table's row is named by its label, in the test's name, and in a failure by the
// operator<< of its own.
template <typename row>
std::string
row_label(const testing::TestParamInfo<row>& info)
{
	return info.param.label;
}

// A failure line as the reporter prints it, with the platform's own text for status.
std::string
failure(const std::string& text, status_t status)
{
	return "bmtree: " + text + ": " + strstatus(status) + " !\n";
}

// What becomes of a folder and what it holds, by what the store says when it is made.
struct level_case {
	const char* label;
	status_t made;
	lines calls;	// make_folder, open_bookmark and set_folder_time
	int32 dir_count;
	int32 url_count;
	std::string err;

	friend std::ostream& operator<<(std::ostream& os, const level_case& c)
		{ return os << c.label; }
};

class FolderLevels : public testing::TestWithParam<level_case> {};

TEST_P(FolderLevels, FollowTheStateOfTheirFolder)
{
	const level_case& c = GetParam();
	recording_store store;
	store.answer("make_folder top/a", c.made);
	// Two links of one name show whether the names in the folder are recorded.
	run_result result = run_script(&store, {"+a", "+b", "x", "x", "-", "y", "-", "z"});
	EXPECT_EQ(store.calls_of("make_folder open_bookmark set_folder_time"), c.calls);
	EXPECT_EQ(result.counts.dir_count, c.dir_count);
	EXPECT_EQ(result.counts.url_count, c.url_count);
	EXPECT_EQ(result.err, c.err);
	EXPECT_FALSE(result.stopped);
}

INSTANTIATE_TEST_SUITE_P(FolderWriter, FolderLevels, testing::Values(
	level_case{"Made", B_OK,
		{"make_folder top/a", "make_folder top/a/b", "open_bookmark top/a/b/x",
			"open_bookmark top/a/b/x (2)", "set_folder_time top/a/b 100",
			"open_bookmark top/a/y", "set_folder_time top/a 100", "open_bookmark top/z"},
		2, 4, ""},
	level_case{"Entered", B_FILE_EXISTS,
		{"make_folder top/a", "make_folder top/a/b", "open_bookmark top/a/b/x",
			"open_bookmark top/a/b/x (2)", "set_folder_time top/a/b 100",
			"open_bookmark top/a/y", "set_folder_time top/a 100", "open_bookmark top/z"},
		2, 4, ""},
	// What a folder that could not be made holds is tried, a folder made in it too,
	// but no name is recorded there and neither gets a time.
	level_case{"Failed", B_PERMISSION_DENIED,
		{"make_folder top/a", "make_folder top/a/b", "open_bookmark top/a/b/x",
			"open_bookmark top/a/b/x", "open_bookmark top/a/y", "open_bookmark top/z"},
		1, 4, failure("Error creating directory \"a\"", B_PERMISSION_DENIED)},
	// Below a symbolic link nothing is tried until its list ends.
	// A folder whose name a link or a file holds takes the next free name.
	level_case{"HeldByALink", B_LINK_LIMIT,
		{"make_folder top/a", "make_folder top/a (2)", "make_folder top/a (2)/b",
			"open_bookmark top/a (2)/b/x", "open_bookmark top/a (2)/b/x (2)",
			"set_folder_time top/a (2)/b 100", "open_bookmark top/a (2)/y",
			"set_folder_time top/a (2) 100", "open_bookmark top/z"},
		2, 4, ""},
	level_case{"HeldByAFile", B_NOT_A_DIRECTORY,
		{"make_folder top/a", "make_folder top/a (2)", "make_folder top/a (2)/b",
			"open_bookmark top/a (2)/b/x", "open_bookmark top/a (2)/b/x (2)",
			"set_folder_time top/a (2)/b 100", "open_bookmark top/a (2)/y",
			"set_folder_time top/a (2) 100", "open_bookmark top/z"},
		2, 4, ""}),
	row_label<level_case>);

// The names given in one folder, by the entries that come into it.
struct name_case {
	const char* label;
	lines script;
	lines calls;	// make_folder and open_bookmark
	// What the store answers for some of those calls, B_OK for the others.
	std::vector<std::pair<std::string, status_t>> answers = {};

	friend std::ostream& operator<<(std::ostream& os, const name_case& c)
		{ return os << c.label; }
};

class FolderNames : public testing::TestWithParam<name_case> {};

TEST_P(FolderNames, AreGivenOnce)
{
	const name_case& c = GetParam();
	recording_store store;
	for (const auto& answer : c.answers)
		store.answer(answer.first, answer.second);
	run_script(&store, c.script);
	EXPECT_EQ(store.calls_of("make_folder open_bookmark"), c.calls);
}

INSTANTIATE_TEST_SUITE_P(FolderWriter, FolderNames, testing::Values(
	name_case{"LinksTakeTheNextNumber", {"x", "x", "x"},
		{"open_bookmark top/x", "open_bookmark top/x (2)", "open_bookmark top/x (3)"}},
	// Two lists of one name become one folder.
	name_case{"FoldersOfOneNameMerge", {"+f", "a", "-", "+f", "a", "-"},
		{"make_folder top/f", "open_bookmark top/f/a", "make_folder top/f",
			"open_bookmark top/f/a (2)"}},
	// A folder never takes a bookmark's name, and every list of that name goes into
	// the one numbered folder.
	name_case{"FolderAfterBookmark", {"f", "+f", "-", "+f", "-", "f"},
		{"open_bookmark top/f", "make_folder top/f (2)", "make_folder top/f (2)",
			"open_bookmark top/f (3)"}},
	name_case{"BookmarkAfterFolder", {"+f", "-", "f"},
		{"make_folder top/f", "open_bookmark top/f (2)"}},
	// Each folder has names of its own.
	name_case{"NamesPerFolder", {"x", "+f", "x", "-", "+g", "x", "-"},
		{"open_bookmark top/x", "make_folder top/f", "open_bookmark top/f/x",
			"make_folder top/g", "open_bookmark top/g/x"}},
	// A name held by what the store found there stays held for the rest of the run:
	// the links and folders of that name take numbered names, the folders one for all.
	name_case{"HeldNamesStayHeld", {"x", "x", "+f", "-", "+f", "-", "f"},
		{"open_bookmark top/x", "open_bookmark top/x (2)", "open_bookmark top/x (3)",
			"open_bookmark top/x (4)", "make_folder top/f", "make_folder top/f (2)",
			"make_folder top/f (2)", "open_bookmark top/f (3)"},
		{{"open_bookmark top/x", B_FILE_EXISTS}, {"open_bookmark top/x (2)", B_FILE_EXISTS},
			{"make_folder top/f", B_NOT_A_DIRECTORY}}},
	// An empty title names no entry, and what lies in such a folder reaches no store;
	// a title of dots is spelled with dot leaders, a slash as a backslash.
	name_case{"NoSingleLevel", {"", "+", "x", "-", "y"}, {"open_bookmark top/y"}},
	name_case{"DotsAndSlashes", {".", "+..", "-", "a/b"},
		{"open_bookmark top/\xE2\x80\xA4", "make_folder top/\xE2\x80\xA4\xE2\x80\xA4",
			"open_bookmark top/a\\b"}}),
	row_label<name_case>);

// The progress line of a folder below a dead level names every level down to it; a top
// of "/" is shown as "".
struct dead_case {
	const char* label;
	const char* top;
	lines script;
	const char* out;

	friend std::ostream& operator<<(std::ostream& os, const dead_case& c)
		{ return os << c.label; }
};

class DeadLevels : public testing::TestWithParam<dead_case> {};

TEST_P(DeadLevels, ShowTheirWholePath)
{
	const dead_case& c = GetParam();
	recording_store store(c.top);
	run_result result = run_script(&store, c.script, true);
	EXPECT_EQ(result.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(FolderWriter, DeadLevels, testing::Values(
	dead_case{"BelowTop", "top", {"+a", "+", "+b", "-", "-", "+c"},
		"Creating DIR \"top/a\"\n"
		"Creating DIR \"top/a/\"\n"
		"Creating DIR \"top/a//b\"\n"
		"Creating DIR \"top/a/c\"\n"},
	dead_case{"BelowRoot", "/", {"+", "+b", "-", "-", "+c"},
		"Creating DIR \"/\"\n"
		"Creating DIR \"//b\"\n"
		"Creating DIR \"/c\"\n"},
	dead_case{"BelowLink", "/", {"+l", "+b", "+c"},
		"Creating DIR \"/l\"\n"
		"Creating DIR \"/l/b\"\n"
		"Creating DIR \"/l/b/c\"\n"}),
	row_label<dead_case>);

TEST(FolderWriter, ReportsAFolderTimeNotSet)
{
	recording_store store;
	store.answer("set_folder_time top/a/b 100", B_PERMISSION_DENIED);
	run_result result = run_script(&store, {"+a", "+b", "-", "-"});
	EXPECT_EQ(result.err, failure("Time of \"b\" could not be set", B_PERMISSION_DENIED));
	EXPECT_EQ(result.counts.dir_count, 2);
}

// A path longer than Haiku opens is never asked of the store.
TEST(FolderWriter, MakesNoPathLongerThanHaikuOpens)
{
	recording_store store;
	std::string name(250, 'n');
	lines script;
	for (int i = 0; i < 5; i++)
		script.push_back("+" + name);
	run_result result = run_script(&store, script);
	EXPECT_EQ(store.calls_of("make_folder").size(), 4u);
	EXPECT_EQ(result.counts.dir_count, 4);
	EXPECT_EQ(result.err, failure("Error creating directory \"" + name + "\"",
		B_NAME_TOO_LONG));
}

// A bookmark whose attributes cannot all be written is dropped and not counted; only a
// full file system ends the run.
struct attribute_case {
	const char* label;
	status_t refused;
	bool volume_full;
	int32 attr_room_failures;
	bool stopped;

	friend std::ostream& operator<<(std::ostream& os, const attribute_case& c)
		{ return os << c.label; }
};

class RefusedAttributes : public testing::TestWithParam<attribute_case> {};

TEST_P(RefusedAttributes, DropTheBookmark)
{
	const attribute_case& c = GetParam();
	recording_store store;
	store.answer("write_attribute META:title", c.refused);
	store.set_volume_full(c.volume_full);
	run_result result = run_script(&store, {"x", "y"});
	EXPECT_EQ(store.calls_of("drop_bookmark close_bookmark")[0], "drop_bookmark");
	EXPECT_EQ(result.counts.url_count, 0);
	EXPECT_EQ(result.attr_room_failures, c.attr_room_failures);
	EXPECT_EQ(result.stopped, c.stopped);
	// A stopped writer takes no more calls.
	EXPECT_EQ(store.calls_of("open_bookmark").size(), c.stopped ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(FolderWriter, RefusedAttributes, testing::Values(
	attribute_case{"FileRoomFull", B_DEVICE_FULL, false, 2, false},
	attribute_case{"VolumeFull", B_DEVICE_FULL, true, 0, true},
	attribute_case{"ValueTooLarge", B_TOO_MANY_ARGS, false, 2, false},
	attribute_case{"ReadOnly", B_READ_ONLY_DEVICE, false, 0, true},
	attribute_case{"IoError", B_IO_ERROR, false, 0, false}),
	row_label<attribute_case>);

}	// namespace
