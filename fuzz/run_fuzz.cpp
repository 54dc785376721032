// Fuzzes the whole run: each input is converted, as a file, into a fresh root several
// empty levels deep inside the fuzzer's own temporary folder, and nothing outside that
// root may change. Every bookmark that a verbose run counts must be a file of its own:
// none may take the place of another.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/options.h"
#include "cli/run.h"

[[noreturn]] static void
violation(const char* rule)
{
	__sanitizer_report_error_summary(rule);
	abort();
}

// The levels from the temporary folder down to the root: each holds nothing but the next
// one, and the temporary folder holds the input besides.
static const char* const level_names[] = {"a", "b", "c", "root"};
static const int level_count = 4;

static std::string top;	// the fuzzer's temporary folder
static std::string input_path;
static std::string level_paths[level_count];	// the last one is the root

// What may not change about a level or the input: the node itself, its kind and its
// permissions, and for the input its contents.
struct node_state {
	dev_t device;
	ino_t inode;
	mode_t mode;
	off_t size;
	struct timespec modified;
};

static node_state top_state, input_state, level_states[level_count - 1];

static node_state
state_of(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		violation("a node outside the root is gone");
	return node_state{st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtim};
}

static bool
same_node(const node_state& a, const node_state& b)
{
	return a.device == b.device && a.inode == b.inode && a.mode == b.mode;
}

static bool
same_contents(const node_state& a, const node_state& b)
{
	return same_node(a, b) && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec
		&& a.modified.tv_nsec == b.modified.tv_nsec;
}

// Whether the directory holds exactly the names given, and nothing else.
static bool
holds_only(const std::string& path, const char* first, const char* second)
{
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		return false;
	int found = 0, expected = second != nullptr ? 2 : 1;
	bool only = true;
	for (struct dirent* e; (e = readdir(dir)) != nullptr;) {
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		if (strcmp(e->d_name, first) == 0 || (second != nullptr && strcmp(e->d_name, second) == 0))
			found++;
		else
			only = false;
	}
	closedir(dir);
	return only && found == expected;
}

static int
remove_node(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

static long regular_files;

static int
count_node(const char*, const struct stat* st, int, struct FTW*)
{
	if (S_ISREG(st->st_mode))
		regular_files++;
	return 0;
}

// Standard output goes to a file in memory, emptied before every run.
static int output_fd = -1;

static void
check_summary(const std::string& root)
{
	fflush(stdout);
	off_t size = lseek(output_fd, 0, SEEK_END);
	std::string text(size, '\0');
	if (pread(output_fd, &text[0], size, 0) != size)
		violation("the output could not be read back");
	size_t at = text.rfind("\nSummary: ");
	int dirs, urls;
	if (at == std::string::npos
		|| sscanf(text.c_str() + at, "\nSummary: %d dirs and %d urls created.", &dirs, &urls) != 2)
		violation("a verbose run printed no summary");
	regular_files = 0;
	nftw(root.c_str(), count_node, 16, FTW_PHYS);
	if (regular_files != urls)
		violation("the bookmarks counted are not the files in the tree");
}

static void
check_outside(const char* input_name)
{
	if (!same_node(state_of(top), top_state) || !holds_only(top, input_name, level_names[0]))
		violation("the temporary folder changed");
	if (!same_contents(state_of(input_path), input_state))
		violation("the input changed");
	for (int i = 0; i < level_count - 1; i++) {
		// The level above the root changes its time when the root is made; the others
		// do not change at all.
		node_state now = state_of(level_paths[i]);
		bool same = i == level_count - 2 ? same_node(now, level_states[i])
			: same_contents(now, level_states[i]);
		if (!same || !holds_only(level_paths[i], level_names[i + 1], nullptr))
			violation("a level above the root changed");
	}
	struct stat st;
	if (lstat(level_paths[level_count - 1].c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		violation("the root is not a directory");
}

// The temporary folder goes when the fuzzer ends normally; after a crash it stays, to be
// looked at.
static void
remove_top()
{
	nftw(top.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS);
}

extern "C" int
LLVMFuzzerInitialize(int* /* argc */, char*** /* argv */)
{
	// The run reports on standard output; libFuzzer's own lines go to standard error.
	output_fd = memfd_create("bmtree-output", MFD_CLOEXEC);
	if (output_fd < 0 || dup2(output_fd, STDOUT_FILENO) < 0) {
		perror("memfd_create");
		exit(1);
	}

	const char* tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")
		+ "/bmtree-fuzz-run.XXXXXX";
	if (mkdtemp(&pattern[0]) == nullptr) {
		perror("mkdtemp");
		exit(1);
	}
	top = pattern;
	input_path = top + "/input.html";
	std::string path = top;
	for (int i = 0; i < level_count; i++) {
		path += "/";
		path += level_names[i];
		level_paths[i] = path;
	}
	for (int i = 0; i < level_count - 1; i++) {
		if (mkdir(level_paths[i].c_str(), 0755) != 0) {
			perror("mkdir");
			exit(1);
		}
	}
	top_state = state_of(top);
	for (int i = 0; i < level_count - 1; i++)
		level_states[i] = state_of(level_paths[i]);
	atexit(remove_top);
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	int fd = open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0 || write(fd, data, size) != (ssize_t)size || close(fd) != 0)
		violation("the input could not be written");
	input_state = state_of(input_path);
	// The parent's time moves when the input is made; only what the run does counts.
	top_state = state_of(top);

	// The run makes the root itself, as a user's first run would.
	char name[] = "bmtree";
	std::string source = input_path, root = level_paths[level_count - 1];
	char* argv[] = {name, &source[0], &root[0], nullptr};
	// Every other input runs verbose, so that the progress lines are covered too.
	run_options options;
	options.verbose = size % 2 == 1;
	// libFuzzer may have put its own sink on standard output since the last run
	// (-close_fd_mask), so the file is put back every time.
	fflush(stdout);
	if (ftruncate(output_fd, 0) != 0 || lseek(output_fd, 0, SEEK_SET) != 0
		|| dup2(output_fd, STDOUT_FILENO) < 0)
		violation("the output could not be emptied");
	int status = run_conversion(options, 3, argv, 1);
	if (status != 0)
		violation("a readable input did not end with status 0");
	if (options.verbose)
		check_summary(root);

	check_outside("input.html");
	if (nftw(root.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS) != 0)
		violation("the root could not be removed");
	return 0;
}
