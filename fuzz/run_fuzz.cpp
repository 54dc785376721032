// Fuzzes the whole run: each input is converted, as a file, into a fresh root several
// empty levels deep inside the fuzzer's own temporary folder, and nothing outside that
// root may change. Every bookmark that a verbose run counts must be a file of its own:
// none may take the place of another. The exit status is 0 exactly when the run printed
// no failure, and nothing it prints holds a control byte that came from the input.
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

static int saved_stderr = -1;

[[noreturn]] static void
violation(const char* rule)
{
	if (saved_stderr >= 0)
		dup2(saved_stderr, STDERR_FILENO);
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

// Standard output goes to a file in memory, emptied before every run, and so does
// standard error for the length of each run.
static int output_fd = -1;
static int error_fd = -1;

static std::string
contents(int fd)
{
	off_t size = lseek(fd, 0, SEEK_END);
	std::string text(size, '\0');
	if (size > 0 && pread(fd, &text[0], size, 0) != size)
		violation("the output could not be read back");
	return text;
}

static bool
starts_ends(const std::string& line, const char* head, const char* tail)
{
	size_t head_length = strlen(head), tail_length = strlen(tail);
	return line.size() >= head_length + tail_length
		&& line.compare(0, head_length, head) == 0
		&& line.compare(line.size() - tail_length, tail_length, tail) == 0;
}

// The messages that report something taken in part or left out, not a failure. Every
// other line on standard error reports a failure.
static bool
is_warning(const std::string& line)
{
	return line == "bmtree: Malformed Link !"
		|| starts_ends(line, "bmtree: URL of \"", "\" was cut to 255 bytes !")
		|| starts_ends(line, "bmtree: Keywords of \"", "\" were cut to 255 bytes !")
		|| starts_ends(line, "bmtree: No folders or links found in ", " !");
}

// Standard error: whole lines, each free of control bytes, each a failure or a warning.
// Returns whether a failure was among them.
static bool
check_messages(const std::string& text)
{
	bool failed = false;
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			violation("a message does not end its line");
		std::string line = text.substr(at, end - at);
		for (unsigned char c : line) {
			if (c < 0x20 || c == 0x7F)
				violation("a message holds a control byte");
		}
		if (line.compare(0, 8, "bmtree: ") != 0)
			violation("a message does not begin with the invocation name");
		if (!is_warning(line))
			failed = true;
		at = end + 1;
	}
	return failed;
}

// Standard output: a tab only where a progress line begins with one.
static void
check_output(const std::string& text)
{
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		if ((c < 0x20 && c != '\n' && !(c == '\t' && (i == 0 || text[i - 1] == '\n')))
			|| c == 0x7F)
			violation("the output holds a control byte");
	}
}

static void
check_summary(const std::string& root, const std::string& text)
{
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
	// Standard error is taken over only while a run goes on. The sanitizers report to
	// a copy of it, so that a report from inside a run is not lost; libFuzzer, started
	// with -close_fd_mask=2, sets its own copy instead, which comes to the same.
	error_fd = memfd_create("bmtree-errors", MFD_CLOEXEC);
	saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
	if (error_fd < 0 || saved_stderr < 0) {
		perror("memfd_create");
		exit(1);
	}
	__sanitizer_set_report_fd(reinterpret_cast<void*>((intptr_t)saved_stderr));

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
		|| dup2(output_fd, STDOUT_FILENO) < 0 || ftruncate(error_fd, 0) != 0
		|| lseek(error_fd, 0, SEEK_SET) != 0 || dup2(error_fd, STDERR_FILENO) < 0)
		violation("the output could not be emptied");
	int status = run_conversion(options, 3, argv, 1);
	fflush(stdout);
	fflush(stderr);
	if (dup2(saved_stderr, STDERR_FILENO) < 0)
		violation("standard error could not be put back");
	bool failed = check_messages(contents(error_fd));
	if (status != (failed ? 1 : 0))
		violation("the exit status does not say whether a failure was printed");
	std::string output = contents(output_fd);
	check_output(output);
	if (options.verbose)
		check_summary(root, output);

	check_outside("input.html");
	if (nftw(root.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS) != 0)
		violation("the root could not be removed");
	return 0;
}
