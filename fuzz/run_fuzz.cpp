// Fuzzes the whole run: each input is converted, as a file, into a fresh root several
// empty levels deep inside the fuzzer's own temporary folder, and nothing outside that
// root may change. Every bookmark that a verbose run counts must be a file of its own:
// none may take the place of another. The exit status is 0 exactly when the run printed
// no failure, and nothing it prints holds a control byte that came from the input. Then
// the same input is converted into an archive at the same place, whose entries must carry
// exactly the attributes that the tree's files were given, in the same order.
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

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/ZipArchive.h"

using bm::BZipArchive;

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

// One attribute as the converter stored it, or tried to.
struct attribute {
	std::string name;
	type_code type;
	std::string bytes;

	bool operator==(const attribute& other) const
	{
		return name == other.name && type == other.type && bytes == other.bytes;
	}
};

// Every attribute write of the tree run, by the file it went to. The link of this target
// wraps fsetxattr, so that the writes are seen in their order, refused ones too, which
// the tree itself cannot tell.
struct written_file {
	std::vector<attribute> kept;	// in the order written, a name written again last
	std::vector<attribute> refused;
};

// A file is known by its inode and its birth time: a file that the converter made and took
// away again frees its inode for the next one, which must not inherit its writes.
typedef std::tuple<ino_t, int64_t, uint32_t> file_key;

static file_key
key_of(int dir_fd, const char* path, int flags)
{
	struct statx st;
	if (statx(dir_fd, path, flags, STATX_INO | STATX_BTIME, &st) != 0)
		return file_key(0, 0, 0);
	bool born = (st.stx_mask & STATX_BTIME) != 0;
	return file_key(st.stx_ino, born ? st.stx_btime.tv_sec : 0,
		born ? st.stx_btime.tv_nsec : 0);
}

static bool recording;
static std::map<file_key, written_file> writes;

extern "C" int __real_fsetxattr(int fd, const char* name, const void* value, size_t size,
	int flags);

extern "C" int
__wrap_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
	int result = __real_fsetxattr(fd, name, value, size, flags);
	int error = errno;
	static const char prefix[] = "user.haiku.";
	if (recording && size >= 4
		&& strncmp(name, prefix, sizeof(prefix) - 1) == 0) {
		// The platform's name escapes '%' as "%%" and '/' as "%\".
		attribute attr;
		for (const char* p = name + sizeof(prefix) - 1; *p != '\0'; p++) {
			if (*p == '%' && p[1] != '\0') {
				p++;
				attr.name.push_back(*p == '%' ? '%' : '/');
			} else {
				attr.name.push_back(*p);
			}
		}
		const uint8_t* bytes = (const uint8_t*)value;
		attr.type = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((type_code)bytes[3] << 24);
		attr.bytes.assign((const char*)bytes + 4, size - 4);
		written_file& file = writes[key_of(fd, "", AT_EMPTY_PATH)];
		if (result != 0) {
			file.refused.push_back(attr);
		} else {
			for (auto it = file.kept.begin(); it != file.kept.end(); ++it) {
				if (it->name == attr.name) {
					file.kept.erase(it);
					break;
				}
			}
			file.kept.push_back(attr);
		}
	}
	errno = error;
	return result;
}

static int
remove_node(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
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
		|| starts_ends(line, "bmtree: Link \"", "\" has no address: left out !")
		|| starts_ends(line, "bmtree: Tag of \"", "\" was cut to 1048576 bytes !")
		|| starts_ends(line, "bmtree: No folders or links found in ", " !")
		|| (starts_ends(line, "bmtree: Icon of \"", " !")
			&& line.find("\" left out: ") != std::string::npos);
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

// How many bookmarks the summary of a verbose run counts.
static int
counted_urls()
{
	fflush(stdout);
	std::string text = contents(output_fd);
	size_t at = text.rfind("\nSummary: ");
	int dirs, urls;
	if (at == std::string::npos
		|| sscanf(text.c_str() + at, "\nSummary: %d dirs and %d urls created.", &dirs, &urls) != 2)
		violation("a verbose run printed no summary");
	return urls;
}

// The tree's files by their path below the root, with what was written to each.
static size_t root_length;
static std::map<std::string, written_file> tree_files;

static int
collect_file(const char* path, const struct stat* st, int, struct FTW*)
{
	if (S_ISREG(st->st_mode)) {
		auto found = writes.find(key_of(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW));
		tree_files[path + root_length + 1] = found != writes.end() ? found->second
			: written_file();
	}
	return 0;
}

// what_is_there names the one entry that the last level holds: the root, or the archive.
static void
check_outside(const char* input_name, const char* what_is_there, bool archive)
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
		const char* next = i == level_count - 2 ? what_is_there : level_names[i + 1];
		if (!same || !holds_only(level_paths[i], next, nullptr))
			violation("a level above the root changed");
	}
	struct stat st;
	std::string path = level_paths[level_count - 2] + "/" + what_is_there;
	if (lstat(path.c_str(), &st) != 0 || (archive ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)))
		violation(archive ? "the archive is not a regular file" : "the root is not a directory");
}

// The archive's files must be the tree's, each with the attributes its file got, in the
// order written; where the disk refused an attribute, the archive holds all that the tree
// tried. A file the tree could not make (a path too long for the disk) may be in the
// archive only; a file of the tree may be missing from the archive only when its block
// was too large for the field as it is, and so may have been too large even deflated.
static void
compare_archive(const std::string& path, const char* top_name, bool verbose)
{
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	if (archive.InitCheck() != B_OK)
		violation("the archive cannot be read back");
	std::string top_prefix = std::string(top_name) + "/";
	long files = 0;
	std::map<std::string, bool> seen;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		if (archive.GetEntryInfo(i, &info) != B_OK)
			violation("an entry of the archive cannot be read back");
		if (strncmp(info.name, top_prefix.c_str(), top_prefix.size()) != 0)
			violation("an entry lies outside the archive's top folder");
		if (info.is_directory)
			continue;
		files++;
		std::vector<attribute> attrs;
		size_t offset = 0;
		zip_attr attr;
		status_t status;
		while ((status = next_zip_attr(info.attributes, info.attributes_size, &offset, &attr))
			== B_OK) {
			attrs.push_back(attribute{attr.name, attr.type,
				std::string((const char*)attr.data, attr.size)});
		}
		if (status != B_ENTRY_NOT_FOUND)
			violation("an attribute block of the archive is broken");
		std::string below = info.name + top_prefix.size();
		auto found = tree_files.find(below);
		if (found == tree_files.end())
			continue;
		seen[below] = true;
		const written_file& file = found->second;
		if (file.refused.empty()) {
			if (attrs != file.kept)
				violation("an archive entry's attributes are not those of its file");
			continue;
		}
		for (const std::vector<attribute>* list : {&file.kept, &file.refused}) {
			for (const attribute& want : *list) {
				bool there = false;
				for (const attribute& a : attrs)
					there = there || a == want;
				if (!there)
					violation("an archive entry lacks an attribute that its file got");
			}
		}
	}
	for (const auto& [below, file] : tree_files) {
		if (seen.count(below) != 0)
			continue;
		size_t block = 0;
		for (const attribute& a : file.kept)
			block += zip_attr_size(a.name.c_str(), a.bytes.size());
		if (file.refused.empty() && block <= zip_attr_block_room)
			violation("a file of the tree is missing from the archive");
	}
	if (verbose && files != counted_urls())
		violation("the bookmarks counted are not the files in the archive");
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

// Converts the input into dest, with standard output and standard error in files in
// memory; the status must be 0 exactly when no failure was printed, and nothing printed may
// hold a control byte.
static void
convert(const run_options& options, const std::string& dest)
{
	char name[] = "bmtree";
	std::string source = input_path, destination = dest;
	char* argv[] = {name, &source[0], &destination[0], nullptr};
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
	check_output(contents(output_fd));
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

	// Every other input runs verbose, so that the progress lines are covered too.
	run_options options;
	options.verbose = size % 2 == 1;

	// The run makes the root itself, as a user's first run would.
	std::string root = level_paths[level_count - 1];
	writes.clear();
	recording = true;
	convert(options, root);
	recording = false;
	tree_files.clear();
	root_length = root.size();
	nftw(root.c_str(), collect_file, 16, FTW_PHYS);
	// A file whose attribute the disk refused is not counted.
	if (options.verbose) {
		long files = tree_files.size(), whole = 0, urls = counted_urls();
		for (const auto& [below, file] : tree_files)
			whole += file.refused.empty() ? 1 : 0;
		if (urls < whole || urls > files)
			violation("the bookmarks counted are not the files in the tree");
	}
	check_outside("input.html", level_names[level_count - 1], false);
	if (nftw(root.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS) != 0)
		violation("the root could not be removed");

	// The same input into an archive in the root's place.
	std::string archive = root + ".zip";
	std::string archive_name = std::string(level_names[level_count - 1]) + ".zip";
	convert(options, archive);
	check_outside("input.html", archive_name.c_str(), true);
	compare_archive(archive, level_names[level_count - 1], options.verbose);
	if (unlink(archive.c_str()) != 0)
		violation("the archive could not be removed");
	return 0;
}
