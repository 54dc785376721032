// Fuzzes the whole run: an input is converted, as a file, into a fresh root several empty
// levels deep inside the fuzzer's own temporary folder, and nothing outside that root may
// change. Every bookmark that a verbose run counts must be a file of its own: none may take
// the place of another. The exit status is 0 exactly when the run printed no failure, and
// then it found a folder or a link; nothing it prints holds a control byte that came from
// the input. Then the same input is converted into an archive at the same place, whose
// folders must be the tree's and whose entries must carry exactly the attributes that the
// tree's files were given, in the same order. Then the tree and the archive may be changed
// as a user would change them (a file of the user's where a bookmark stands, a bookmark
// and a folder swapped, a symbolic or a hard link, the archive made private), and a second
// input (the first one again, unless the input holds two) is converted into the same tree
// and the same archive: it destroys nothing that the first one made, no file that is no
// bookmark changes by a byte or an attribute, and each bookmark it writes again is its
// link whole, while an attribute of someone else's stays.
//
// The input: an option byte (bit 0 is -v, bit 1 gives -l, bit 2 is the high bit of the
// length, bit 3 is -b, bit 4 holds the run to one processor, bits 5 and 6 add -l0, a -l
// out of range or -h, and bit 7 says that a step byte follows the length), the low byte
// of the length (1 + the two modulo 511), the step byte where there is one, and the
// bookmark file. When the bytes of second_marker follow, the rest is a second input of the
// same form; otherwise the first input runs again. The step byte of the second input says
// how the tree or the archive changes before it runs.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sched.h>
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/ZipArchive.h"
#include "support/version.h"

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

// The same, naming the entry below the root that broke the rule.
[[noreturn]] static void
violation(const char* rule, const std::string& entry)
{
	if (saved_stderr >= 0)
		dup2(saved_stderr, STDERR_FILENO);
	fprintf(stderr, "entry: \"%s\"\n", entry.c_str());
	violation(rule);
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

// Whether the directory holds exactly the names given (those that are not nullptr), and
// nothing else.
static bool
holds_only(const std::string& path, std::initializer_list<const char*> names)
{
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		return false;
	int found = 0, expected = 0;
	for (const char* name : names)
		expected += name != nullptr ? 1 : 0;
	bool only = true;
	for (struct dirent* e; (e = readdir(dir)) != nullptr;) {
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		bool known = false;
		for (const char* name : names)
			known = known || (name != nullptr && strcmp(e->d_name, name) == 0);
		if (known)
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

// What one run printed and returned.
struct outcome {
	int status;
	bool failed;	// a failure was printed
	bool nothing_found;	// the run said that it found no folder and no link
	bool stopped;
	bool converted;	// the command line was taken and the conversion ran
};

// The messages that report something taken in part or left out, not a failure. Every
// other line on standard error reports a failure.
static bool
is_warning(const std::string& line)
{
	return line == "bmtree: Malformed Link !"
		|| starts_ends(line, "bmtree: Link \"", "\" has no address: left out !")
		|| starts_ends(line, "bmtree: Tag of \"", "\" was cut to 1048576 bytes !")
		|| starts_ends(line, "bmtree: Link \"", "\" has no address: left out !")
		|| (starts_ends(line, "bmtree: Icon of \"", " !")
			&& line.find("\" left out: ") != std::string::npos);
}

// Standard error: whole lines, each free of control bytes, each a failure or a warning.
static void
check_messages(const std::string& text, outcome* result)
{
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
		if (starts_ends(line, "bmtree: No folders or links found in ", " !")) {
			result->nothing_found = true;
			result->failed = true;
		} else if (line.compare(0, 17, "bmtree: Stopped: ") == 0) {
			result->stopped = true;
			result->failed = true;
		} else if (!is_warning(line)) {
			result->failed = true;
		}
		at = end + 1;
	}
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

// The names of the attributes that bmtree writes; a re-made bookmark holds of these only
// what its new link gives.
static bool
is_own_attribute(const std::string& name)
{
	static const char* const own[] = {"BEOS:TYPE", "BEOS:PREF_APP", "META:url", "META:title",
		"META:keyw", "META:description", "BEOS:M:STD_ICON", "BEOS:L:STD_ICON"};
	for (const char* o : own) {
		if (name == o)
			return true;
	}
	return false;
}

// An attribute of someone else's that each file of the first run is given before the
// second one, which must leave it alone.
static const char foreign_xattr[] = "user.haiku.Tracker:fuzz-foreign";
static const char foreign_value[] = "RTSCkept";

// A node of a tree as read back from the disk: its kind, its inode and, for a file, its
// attributes by their Haiku names (the type code and the bytes, as stored).
struct tree_node {
	mode_t kind;
	ino_t inode;
	std::map<std::string, std::string> attrs;

	bool operator==(const tree_node& other) const
	{
		return kind == other.kind && inode == other.inode && attrs == other.attrs;
	}
};

typedef std::map<std::string, tree_node> tree_snapshot;	// by the path below the root

static size_t root_length;
static tree_snapshot* snapshot_target;

static std::string
haiku_name(const char* xattr)
{
	std::string name;
	for (const char* p = xattr; *p != '\0'; p++) {
		if (*p == '%' && p[1] != '\0') {
			p++;
			name.push_back(*p == '%' ? '%' : '/');
		} else {
			name.push_back(*p);
		}
	}
	return name;
}

static int
snapshot_node(const char* path, const struct stat* st, int, struct FTW*)
{
	if (strlen(path) <= root_length)
		return 0;
	tree_node node{(mode_t)(st->st_mode & S_IFMT), st->st_ino, {}};
	if (S_ISREG(st->st_mode)) {
		char names[65536];
		ssize_t size = llistxattr(path, names, sizeof(names));
		if (size < 0)
			violation("a file's attributes cannot be listed");
		static const char prefix[] = "user.haiku.";
		for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
			const char* xattr = names + at;
			if (strncmp(xattr, prefix, sizeof(prefix) - 1) != 0)
				continue;
			ssize_t length = lgetxattr(path, xattr, nullptr, 0);
			std::string value(length > 0 ? length : 0, '\0');
			ssize_t got = length > 0 ? lgetxattr(path, xattr, &value[0], value.size()) : length;
			if (got < 0)
				violation("a file's attribute cannot be read back");
			value.resize(got);
			node.attrs[haiku_name(xattr + sizeof(prefix) - 1)] = value;
		}
	}
	(*snapshot_target)[path + root_length + 1] = node;
	return 0;
}

static tree_snapshot
snapshot(const std::string& root)
{
	tree_snapshot nodes;
	struct stat st;
	if (lstat(root.c_str(), &st) != 0)
		return nodes;
	root_length = root.size();
	snapshot_target = &nodes;
	nftw(root.c_str(), snapshot_node, 16, FTW_PHYS);
	return nodes;
}

// The tree's files by their path below the root, with what the last run wrote to each,
// and whether it wrote to it at all.
struct tree_file {
	written_file writes;
	bool written;
};

static std::map<std::string, tree_file>
files_of(const tree_snapshot& nodes, const std::string& root)
{
	std::map<std::string, tree_file> files;
	for (const auto& [below, node] : nodes) {
		if (node.kind != S_IFREG)
			continue;
		std::string path = root + "/" + below;
		auto found = writes.find(key_of(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW));
		files[below] = found != writes.end() ? tree_file{found->second, true}
			: tree_file{written_file(), false};
	}
	return files;
}

// Whether the disk could hold no entry at that path below the root: a name longer than
// its 255 bytes, or a path longer than the system takes.
static bool
too_long_for_disk(const std::string& root, const std::string& below)
{
	if (root.size() + 1 + below.size() >= PATH_MAX)
		return true;
	size_t start = 0;
	while (start <= below.size()) {
		size_t end = below.find('/', start);
		if (end == std::string::npos)
			end = below.size();
		if (end - start > NAME_MAX)
			return true;
		start = end + 1;
	}
	return false;
}

// The last level holds the root and the archive where they are said to be there, and
// nothing else.
static void
check_outside(bool root_there, bool archive_there)
{
	const char* root_name = level_names[level_count - 1];
	std::string archive_name = std::string(root_name) + ".zip";
	if (!same_node(state_of(top), top_state) || !holds_only(top, {"input.html", level_names[0]}))
		violation("the temporary folder changed");
	if (!same_contents(state_of(input_path), input_state))
		violation("the input changed");
	for (int i = 0; i < level_count - 1; i++) {
		// The level above the root changes its time when the root is made; the others
		// do not change at all.
		node_state now = state_of(level_paths[i]);
		bool last = i == level_count - 2;
		bool same = last ? same_node(now, level_states[i]) : same_contents(now, level_states[i]);
		bool holds = last ? holds_only(level_paths[i], {root_there ? root_name : nullptr,
			archive_there ? archive_name.c_str() : nullptr})
			: holds_only(level_paths[i], {level_names[i + 1]});
		if (!same || !holds)
			violation("a level above the root changed");
	}
	struct stat st;
	std::string path = level_paths[level_count - 2] + "/" + root_name;
	if (root_there && (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
		violation("the root is not a directory");
	path += ".zip";
	if (archive_there && (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
		violation("the archive is not a regular file");
}

// The archive's files must be the tree's, each with the attributes its file got, in the
// order written; where the disk refused an attribute, the archive holds all that the tree
// tried. A file the tree could not make (a path too long for the disk) may be in the
// archive only; a file of the tree may be missing from the archive only when its block
// was too large for the field as it is, and so may have been too large even deflated.
// Only the files that the run wrote count: a tree that the run went into may hold others.
// The archive's folders are the tree's, but for those too long for the disk; when the
// tree was made by this run alone (fresh), every folder of the tree is in the archive too.
// In a tree that was there, an entry that failed (a bookmark where a folder is, a folder
// where a file is) leaves its name free for the next, so the names of the two agree only
// when the tree's run failed nowhere: after a failure (strict false) only the archive
// itself is looked at.
// Returns whether the archive holds any entry below its top folder.
static bool
compare_archive(const std::string& path, const std::string& root,
	const std::map<std::string, tree_file>& files, const tree_snapshot& nodes, bool fresh,
	bool strict, bool verbose)
{
	BZipArchive archive(path.c_str(), B_READ_ONLY);
	if (archive.InitCheck() != B_OK)
		violation("the archive cannot be read back");
	std::string top_prefix = std::string(level_names[level_count - 1]) + "/";
	long entries = 0, archive_files = 0;
	std::set<std::string> seen, folders;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		if (archive.GetEntryInfo(i, &info) != B_OK)
			violation("an entry of the archive cannot be read back");
		if (strncmp(info.name, top_prefix.c_str(), top_prefix.size()) != 0)
			violation("an entry lies outside the archive's top folder");
		std::string below = info.name + top_prefix.size();
		if (info.is_directory) {
			if (below.empty())
				continue;
			entries++;
			below.pop_back();
			folders.insert(below);
			if (!strict)
				continue;
			auto node = nodes.find(below);
			if (node != nodes.end() && node->second.kind == S_IFDIR)
				continue;
			if (!too_long_for_disk(root, below))
				violation("a folder of the archive is missing from the tree", below);
			continue;
		}
		entries++;
		archive_files++;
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
		auto found = files.find(below);
		if (!strict || found == files.end() || !found->second.written)
			continue;
		seen.insert(below);
		const written_file& file = found->second.writes;
		if (file.refused.empty()) {
			if (attrs != file.kept)
				violation("an archive entry's attributes are not those of its file", below);
			continue;
		}
		for (const std::vector<attribute>* list : {&file.kept, &file.refused}) {
			for (const attribute& want : *list) {
				bool there = false;
				for (const attribute& a : attrs)
					there = there || a == want;
				if (!there)
					violation("an archive entry lacks an attribute that its file got", below);
			}
		}
	}
	for (const auto& [below, file] : files) {
		if (!strict || seen.count(below) != 0 || (!fresh && !file.written))
			continue;
		size_t block = 0;
		for (const attribute& a : file.writes.kept)
			block += zip_attr_size(a.name.c_str(), a.bytes.size());
		if (file.writes.refused.empty() && block <= zip_attr_block_room)
			violation("a file of the tree is missing from the archive", below);
	}
	if (fresh) {
		for (const auto& [below, node] : nodes) {
			if (node.kind == S_IFDIR && folders.count(below) == 0)
				violation("a folder of the tree is missing from the archive", below);
		}
	}
	if (verbose && archive_files != counted_urls())
		violation("the bookmarks counted are not the files in the archive");
	return entries > 0;
}

// Whether the second run gave an entry a numbered name because what stood under the
// plain name (or a longer one that the name was cut from) before it (a bookmark where a folder now comes, a folder where a link now
// comes) is not its to write over: then the tree's names part from those of an archive,
// which is written whole. An entry of the plain name that the run wrote again was its own.
static bool
names_held(const tree_snapshot& before, const tree_snapshot& after,
	const std::map<std::string, tree_file>& files_again)
{
	for (const auto& [below, node] : after) {
		size_t open = below.rfind(" (");
		if (open == std::string::npos || below.back() != ')'
			|| below.find('/', open) != std::string::npos)
			continue;
		// A numbered name is the plain one cut to make room for its number: every entry
		// of the folder whose name begins so may be the one that held it.
		std::string base = below.substr(0, open);
		size_t slash = base.rfind('/');
		for (auto plain = before.lower_bound(base); plain != before.end()
				&& plain->first.compare(0, base.size(), base) == 0; plain++) {
			if (plain->first.find('/', slash == std::string::npos ? 0 : slash + 1)
					!= std::string::npos)
				continue;
			if (plain->second.kind != node.kind)
				return true;
			auto file = files_again.find(plain->first);
			if (node.kind != S_IFDIR && (file == files_again.end() || !file->second.written))
				return true;
		}
	}
	return false;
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

// What the option byte adds to -v and -l: nothing, -l0 (which means 32), a -l out of
// range, which the command line refuses, or -h, which shows the help and converts nothing.
enum option_form {
	FORM_PLAIN,
	FORM_LENGTH_ZERO,
	FORM_BAD_LENGTH,
	FORM_HELP
};

// One input's options, as the command line gives them, whether its run is held to one
// processor (the favicons are then decoded in line), how the tree changes before it runs
// when it is the second input, and its bookmark file.
struct run_input {
	bool verbose;
	bool length_given;
	int length;
	bool bookmark_bar;
	bool one_processor;
	option_form form;
	uint8_t step;
	std::string bytes;
};

// The option byte, the length's low byte and, where bit 7 says so, the step byte, then
// the file; missing bytes count as 0.
static run_input
read_input(const uint8_t* data, size_t size)
{
	uint8_t flags = size > 0 ? data[0] : 0, low = size > 1 ? data[1] : 0;
	size_t head = size < 2 ? size : 2;
	run_input input;
	input.verbose = (flags & 1) != 0;
	input.length_given = (flags & 2) != 0;
	input.length = 1 + ((((flags >> 2) & 1) << 8) | low) % 511;
	input.bookmark_bar = (flags & 8) != 0;
	input.one_processor = (flags & 16) != 0;
	input.form = (option_form)((flags >> 5) & 3);
	input.step = 0;
	if ((flags & 0x80) != 0) {
		input.step = size > 2 ? data[2] : 0;
		head = size < 3 ? size : 3;
	}
	input.bytes.assign((const char*)data + head, size - head);
	return input;
}

static const char second_marker[] = "\0second\0";
static const size_t second_marker_length = sizeof(second_marker) - 1;

static void
write_input(const run_input& input)
{
	int fd = open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0 || write(fd, input.bytes.data(), input.bytes.size())
			!= (ssize_t)input.bytes.size() || close(fd) != 0)
		violation("the input could not be written");
	input_state = state_of(input_path);
	// The parent's time moves when the input is made; only what the run does counts.
	top_state = state_of(top);
}

// Holds the calling thread, which the run starts its own from, to the one processor it
// may run on first for the length of a run, as taskset would: the program then finds one
// usable processor and decodes the favicons in line. Nothing is held where the thread
// may run on one processor only anyway, or where the affinity cannot be set.
class one_processor {
public:
	explicit one_processor(bool wanted)
	{
		fHeld = false;
		if (!wanted || sched_getaffinity(0, sizeof(fBefore), &fBefore) != 0
			|| CPU_COUNT(&fBefore) < 2)
			return;
		cpu_set_t one;
		CPU_ZERO(&one);
		for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
			if (CPU_ISSET(cpu, &fBefore)) {
				CPU_SET(cpu, &one);
				break;
			}
		}
		fHeld = sched_setaffinity(0, sizeof(one), &one) == 0;
	}
	~one_processor()
	{
		if (fHeld && sched_setaffinity(0, sizeof(fBefore), &fBefore) != 0)
			violation("the processors could not be given back");
	}

private:
	cpu_set_t fBefore;
	bool fHeld;
};

// Converts the input into dest as the command line would, with standard output and
// standard error in files in memory; the status must be 0 exactly when no failure was
// printed, and nothing printed may hold a control byte. A command line that asks for the
// help or gives a length out of range converts nothing: the help is asked without a
// message, and the length refused with the one message that says so.
static outcome
convert(const run_input& input, const std::string& dest)
{
	char name[] = "bmtree", verbose[] = "-v", bar[] = "-b", length_option[] = "-l";
	char length_zero[] = "-l0", help[] = "-h";
	char length[16];
	int length_value = input.length;
	if (input.form == FORM_BAD_LENGTH)
		length_value = input.length % 2 == 0 ? 511 + input.length : -input.length;
	snprintf(length, sizeof(length), "%d", length_value);
	std::string source = input_path, destination = dest;
	char* argv[10];
	int argc = 0;
	argv[argc++] = name;
	if (input.verbose)
		argv[argc++] = verbose;
	if (input.bookmark_bar)
		argv[argc++] = bar;
	if (input.length_given || input.form == FORM_BAD_LENGTH) {
		argv[argc++] = length_option;
		argv[argc++] = length;
	}
	if (input.form == FORM_LENGTH_ZERO)
		argv[argc++] = length_zero;
	if (input.form == FORM_HELP)
		argv[argc++] = help;
	argv[argc++] = &source[0];
	argv[argc++] = &destination[0];
	argv[argc] = nullptr;
	// libFuzzer may have put its own sink on standard output since the last run
	// (-close_fd_mask), so the file is put back every time.
	fflush(stdout);
	if (ftruncate(output_fd, 0) != 0 || lseek(output_fd, 0, SEEK_SET) != 0
		|| dup2(output_fd, STDOUT_FILENO) < 0 || ftruncate(error_fd, 0) != 0
		|| lseek(error_fd, 0, SEEK_SET) != 0 || dup2(error_fd, STDERR_FILENO) < 0)
		violation("the output could not be emptied");
	// getopt starts afresh only when optind is 0.
	optind = 0;
	run_options options;
	int parsed = parse_options(argc, argv, &options);
	outcome result{};
	if (input.form == FORM_HELP || input.form == FORM_BAD_LENGTH) {
		fflush(stderr);
		if (dup2(saved_stderr, STDERR_FILENO) < 0)
			violation("standard error could not be put back");
		std::string said = contents(error_fd);
		if (input.form == FORM_HELP && (parsed != PARSE_HELP || !said.empty()))
			violation("-h was not taken as asking for the help");
		if (input.form == FORM_BAD_LENGTH && (parsed != PARSE_ERROR
				|| said != std::string("bmtree ") + VERSION
					+ ": Length must be between 1 and 511 !\n"))
			violation("a length out of range was not refused");
		result.status = parsed == PARSE_HELP ? 0 : 1;
		result.failed = parsed != PARSE_HELP;
		return result;
	}
	if (parsed != PARSE_GO_ON)
		violation("the command line was refused");
	if (options.verbose != input.verbose || options.bookmark_bar != input.bookmark_bar
		|| options.length_limit != (input.form == FORM_LENGTH_ZERO ? 32
			: input.length_given ? input.length : 511))
		violation("the options were not read as given");
	result.converted = true;
	{
		one_processor held(input.one_processor);
		result.status = run_conversion(options, argc, argv, optind);
	}
	fflush(stdout);
	fflush(stderr);
	if (dup2(saved_stderr, STDERR_FILENO) < 0)
		violation("standard error could not be put back");
	check_messages(contents(error_fd), &result);
	if (result.status != (result.failed ? 1 : 0))
		violation("the exit status does not say whether a failure was printed");
	check_output(contents(output_fd));
	return result;
}

static bool
exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

// A verbose run into a tree counts every bookmark it wrote whole and none it did not
// write; a file whose attribute the disk refused is not counted.
static void
check_tree_count(const std::map<std::string, tree_file>& files, bool verbose)
{
	if (!verbose)
		return;
	long written = 0, whole = 0, urls = counted_urls();
	for (const auto& [below, file] : files) {
		written += file.written ? 1 : 0;
		whole += file.written && file.writes.refused.empty() ? 1 : 0;
	}
	if (urls < whole || urls > written)
		violation("the bookmarks counted are not the files in the tree");
}

static bool
any_refused(const std::map<std::string, tree_file>& files)
{
	for (const auto& [below, file] : files) {
		if (!file.writes.refused.empty())
			return true;
	}
	return false;
}

// bmtree's own attributes of a node, without anyone else's.
static std::map<std::string, std::string>
own_attrs(const tree_node& node)
{
	std::map<std::string, std::string> own;
	for (const auto& [name, value] : node.attrs) {
		if (is_own_attribute(name))
			own[name] = value;
	}
	return own;
}

// The type that makes a file a bookmark, as the tree reader decides it: its "BEOS:TYPE"
// read as a string, up to its first zero, whatever the attribute's type code.
static bool
is_bookmark_node(const tree_node& node)
{
	auto type = node.attrs.find("BEOS:TYPE");
	if (type == node.attrs.end() || type->second.size() < 4)
		return false;
	std::string value = type->second.substr(4);
	return value.substr(0, value.find('\0')) == "application/x-vnd.Be-bookmark";
}

static void
write_file(const std::string& path, const std::string& bytes)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0640);
	if (fd < 0)
		return;
	if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
		violation("a file of the user's could not be written");
	close(fd);
}

// Sets an attribute as Haiku names it: the type code, little-endian, before the bytes.
static void
set_haiku_attr(const std::string& path, const char* name, type_code type,
	const std::string& bytes)
{
	std::string value(4, '\0');
	for (int i = 0; i < 4; i++)
		value[i] = (char)(type >> (8 * i));
	value += bytes;
	std::string xattr = std::string("user.haiku.") + name;
	lsetxattr(path.c_str(), xattr.c_str(), value.data(), value.size(), 0);
}

static const type_code mime_string_type = 0x4D494D53;	// 'MIMS'
static const type_code string_type = 0x43535452;	// 'CSTR'

// A file of the user's: a note, perhaps with a type of its own and an attribute.
static void
make_user_file(const std::string& path, bool typed)
{
	write_file(path, "A note of the user's, which no run may change.\n");
	if (typed)
		set_haiku_attr(path, "BEOS:TYPE", mime_string_type, std::string("text/plain", 11));
	set_haiku_attr(path, "Tracker:fuzz-user", string_type, "mine");
}

// How the tree or the archive changes between the two runs, as the second input's step
// byte says: its low three bits the kind, bit 3 a variant, the high four bits which of
// the bookmarks or folders of the first run (in the order of their paths).
enum step_kind {
	STEP_NONE,
	STEP_USER_FILE,	// a file of the user's where a bookmark is (bit 3: with a type of its own)
	STEP_BOOKMARK_TO_FOLDER,	// a folder, with a file of the user's, where a bookmark is
	STEP_FOLDER_TO_BOOKMARK,	// a bookmark where a folder is (bit 3: a file of the user's)
	STEP_SYMLINK,	// a link to the input where a bookmark is (bit 3: to the root's parent
		// where a folder is)
	STEP_HARD_LINK,	// the input where a bookmark is (bit 3: a file of the user's, twice)
	STEP_PRIVATE_ARCHIVE,	// the archive made readable by its owner only
	STEP_ADDED_FILE	// a file of the user's added to a folder, at a name of its own
};

// Changes the tree as the step says; returns whether the tree changed.
static bool
change_tree(uint8_t step, const tree_snapshot& tree, const std::string& root,
	const std::string& archive)
{
	int kind = step & 7;
	bool variant = (step & 8) != 0;
	size_t which = step >> 4;
	std::vector<std::string> bookmarks, folders{""};
	for (const auto& [below, node] : tree) {
		if (node.kind == S_IFREG && is_bookmark_node(node))
			bookmarks.push_back(below);
		else if (node.kind == S_IFDIR)
			folders.push_back(below);
	}
	if (kind == STEP_PRIVATE_ARCHIVE) {
		chmod(archive.c_str(), 0600);
		return false;
	}
	if (kind == STEP_ADDED_FILE) {
		std::string folder = folders[which % folders.size()];
		make_user_file(root + (folder.empty() ? "" : "/" + folder) + "/Notes", variant);
		return true;
	}
	bool on_folder = kind == STEP_FOLDER_TO_BOOKMARK || (kind == STEP_SYMLINK && variant);
	if (on_folder && folders.size() < 2)
		return false;
	if (!on_folder && bookmarks.empty())
		return false;
	std::string path = root + "/" + (on_folder ? folders[1 + which % (folders.size() - 1)]
		: bookmarks[which % bookmarks.size()]);
	if (on_folder)
		nftw(path.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS);
	else
		unlink(path.c_str());
	switch (kind) {
		case STEP_USER_FILE:
			make_user_file(path, variant);
			break;
		case STEP_BOOKMARK_TO_FOLDER:
			if (mkdir(path.c_str(), 0755) == 0)
				make_user_file(path + "/Kept", false);
			break;
		case STEP_FOLDER_TO_BOOKMARK:
			if (variant) {
				make_user_file(path, false);
			} else {
				write_file(path, "");
				set_haiku_attr(path, "BEOS:TYPE", mime_string_type,
					std::string("application/x-vnd.Be-bookmark", 30));
				set_haiku_attr(path, "META:url", string_type,
					std::string("http://user.example/", 21));
			}
			break;
		case STEP_SYMLINK:
			symlink(variant ? level_paths[level_count - 2].c_str() : input_path.c_str(),
				path.c_str());
			break;
		case STEP_HARD_LINK:
			if (variant) {
				std::string twin = root + "/Twin of the user's";
				make_user_file(twin, false);
				link(twin.c_str(), path.c_str());
			} else {
				link(input_path.c_str(), path.c_str());
			}
			break;
	}
	return true;
}

// A file that is no bookmark, as it stood before a run: its node, its permissions, its
// bytes and every attribute it has, or, for a symbolic link, where it points.
struct kept_file {
	ino_t inode;
	mode_t mode;
	std::string bytes;
	std::map<std::string, std::string> xattrs;
};

static kept_file
kept_state(const std::string& path, const struct stat& st)
{
	kept_file kept{st.st_ino, st.st_mode, {}, {}};
	if (S_ISLNK(st.st_mode)) {
		char target[PATH_MAX];
		ssize_t length = readlink(path.c_str(), target, sizeof(target));
		if (length > 0)
			kept.bytes.assign(target, length);
		return kept;
	}
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
	if (fd >= 0) {
		char buffer[65536];
		for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
			kept.bytes.append(buffer, got);
		close(fd);
	}
	char names[65536];
	ssize_t size = llistxattr(path.c_str(), names, sizeof(names));
	for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
		ssize_t length = lgetxattr(path.c_str(), names + at, nullptr, 0);
		std::string value(length > 0 ? length : 0, '\0');
		if (length > 0 && lgetxattr(path.c_str(), names + at, &value[0], value.size()) >= 0)
			kept.xattrs[names + at] = value;
	}
	return kept;
}

static bool
operator==(const kept_file& a, const kept_file& b)
{
	return a.inode == b.inode && a.mode == b.mode && a.bytes == b.bytes && a.xattrs == b.xattrs;
}

// The files of the tree that a run may not change: every regular file that is no
// bookmark, has more than one link or is the input, and every symbolic link.
static std::map<std::string, kept_file>
files_to_keep(const tree_snapshot& tree, const std::string& root)
{
	std::map<std::string, kept_file> kept;
	struct stat input_st;
	bool input_there = lstat(input_path.c_str(), &input_st) == 0;
	for (const auto& [below, node] : tree) {
		std::string path = root + "/" + below;
		struct stat st;
		if ((node.kind != S_IFREG && node.kind != S_IFLNK) || lstat(path.c_str(), &st) != 0)
			continue;
		bool input = input_there && st.st_dev == input_st.st_dev && st.st_ino == input_st.st_ino;
		if (node.kind == S_IFLNK || !is_bookmark_node(node) || st.st_nlink > 1 || input)
			kept[below] = kept_state(path, st);
	}
	return kept;
}

static void
check_kept(const std::map<std::string, kept_file>& kept, const std::string& root)
{
	for (const auto& [below, before] : kept) {
		std::string path = root + "/" + below;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0 || !(kept_state(path, st) == before))
			violation("a file that is no bookmark changed", below);
	}
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const uint8_t* marker = (const uint8_t*)memmem(data, size, second_marker,
		second_marker_length);
	size_t first_size = marker != nullptr ? marker - data : size;
	run_input first = read_input(data, first_size);
	run_input second = marker == nullptr ? first
		: read_input(marker + second_marker_length,
			size - first_size - second_marker_length);
	bool same = marker == nullptr;
	std::string root = level_paths[level_count - 1];
	std::string archive = root + ".zip";

	// The first input makes the root itself, as a user's first run would.
	write_input(first);
	writes.clear();
	recording = true;
	outcome tree_run = convert(first, root);
	recording = false;
	bool made = exists(root);
	if (made && !tree_run.converted)
		violation("a command line that converts nothing made a tree");
	if (made && tree_run.nothing_found)
		violation("a run that found nothing left the tree it made");
	if (!made && !tree_run.failed && tree_run.converted)
		violation("a run without a failure made no tree");
	check_outside(made, false);
	tree_snapshot made_tree = snapshot(root);
	std::map<std::string, tree_file> files = files_of(made_tree, root);
	check_tree_count(files, first.verbose && tree_run.converted);
	bool refused = any_refused(files);
	if (tree_run.converted && tree_run.status == 0 && made_tree.empty())
		violation("a run with status 0 found no folder and no link");

	// The same input into an archive beside the root.
	outcome archive_run = convert(first, archive);
	if (!tree_run.stopped && !archive_run.stopped
		&& tree_run.nothing_found != archive_run.nothing_found)
		violation("a tree and an archive of one input disagree on whether it holds anything");
	bool archived = exists(archive);
	if (archived && (archive_run.nothing_found || !archive_run.converted))
		violation("a run that found nothing made an archive");
	if (!archived && !archive_run.failed && archive_run.converted)
		violation("a run without a failure made no archive");
	check_outside(made, archived);
	if (archived) {
		bool any = compare_archive(archive, root, files, made_tree, true, true,
			first.verbose);
		if (archive_run.status == 0 && !any)
			violation("a run with status 0 found no folder and no link");
	}

	// Before the second run each file gets an attribute of someone else's; where the disk
	// has no room for it, the file is looked at without it.
	for (const auto& [below, node] : made_tree) {
		if (node.kind == S_IFREG) {
			std::string path = root + "/" + below;
			lsetxattr(path.c_str(), foreign_xattr, foreign_value, sizeof(foreign_value) - 1, 0);
		}
	}
	// Then the tree or the archive may change as a user changes them; the files that are
	// no bookmark then must stay as they are, byte for byte and attribute for attribute.
	bool stepped = change_tree(second.step, made_tree, root, archive);
	tree_snapshot before = snapshot(root);
	bool root_before = exists(root);
	struct stat archive_before_state;
	bool archive_was = lstat(archive.c_str(), &archive_before_state) == 0;

	// The second input into the same tree: whatever was there stays, with its inode and
	// the foreign attribute, and each bookmark written again holds its new link whole.
	// The files to keep are taken once the input is written, since a hard link of it in
	// the tree changes with it.
	if (!same)
		write_input(second);
	std::map<std::string, kept_file> kept = files_to_keep(before, root);
	writes.clear();
	recording = true;
	outcome tree_again = convert(second, root);
	recording = false;
	bool root_now = exists(root);
	if (made && !root_now)
		violation("a second run took away the tree");
	if (!made && root_now && tree_again.nothing_found)
		violation("a run that found nothing left the tree it made");
	if (!root_now && !tree_again.failed && tree_again.converted)
		violation("a run without a failure made no tree");
	check_outside(root_now, archived);
	tree_snapshot after = snapshot(root);
	if (tree_again.nothing_found && !(after == before))
		violation("a run that found nothing changed the tree");
	if (!tree_again.converted && (root_now != root_before || !(after == before)))
		violation("a command line that converts nothing changed the tree");
	check_kept(kept, root);
	for (const auto& [below, node] : before) {
		auto now = after.find(below);
		if (now == after.end() || now->second.kind != node.kind
			|| now->second.inode != node.inode)
			violation("a second run took away what the first one made", below);
		auto foreign = node.attrs.find("Tracker:fuzz-foreign");
		if (foreign != node.attrs.end()) {
			auto kept = now->second.attrs.find(foreign->first);
			if (kept == now->second.attrs.end() || kept->second != foreign->second)
				violation("a second run changed an attribute of someone else's", below);
		}
	}
	std::map<std::string, tree_file> files_again = files_of(after, root);
	check_tree_count(files_again, second.verbose && tree_again.converted);
	for (const auto& [below, file] : files_again) {
		if (!file.written || !file.writes.refused.empty())
			continue;
		std::map<std::string, std::string> wanted;
		for (const attribute& a : file.writes.kept) {
			if (is_own_attribute(a.name)) {
				std::string value(4, '\0');
				for (int i = 0; i < 4; i++)
					value[i] = (char)(a.type >> (8 * i));
				wanted[a.name] = value + a.bytes;
			}
		}
		if (own_attrs(after[below]) != wanted)
			violation("a bookmark written again holds attributes its link does not give", below);
	}
	// The same input again gives the same tree, when no attribute was refused either time.
	bool refused_again = any_refused(files_again);
	if (same && !refused && !refused_again && !stepped) {
		if (after.size() != made_tree.size())
			violation("the same input again did not give the same tree");
		for (const auto& [below, node] : made_tree) {
			auto now = after.find(below);
			if (now == after.end() || now->second.kind != node.kind
				|| own_attrs(now->second) != own_attrs(node))
				violation("the same input again did not give the same tree");
		}
	}

	// The second input into the archive: a new archive of it alone, or, when it found
	// nothing, the old archive as it was.
	outcome archive_again = convert(second, archive);
	if (!tree_again.stopped && !archive_again.stopped
		&& tree_again.nothing_found != archive_again.nothing_found)
		violation("a tree and an archive of one input disagree on whether it holds anything");
	// An archive is replaced by renaming a new file over it, so one that keeps its inode
	// was not written again: then the run failed and left it as it was.
	struct stat archive_state;
	bool archived_again = lstat(archive.c_str(), &archive_state) == 0;
	bool replaced = archived_again
		&& (!archive_was || archive_state.st_ino != archive_before_state.st_ino);
	check_outside(root_now, archived_again);
	if (archived && !archived_again)
		violation("a second run took away the archive");
	if (!replaced && !archive_again.failed && archive_again.converted)
		violation("a run without a failure wrote no archive");
	if (replaced && (archive_again.nothing_found || !archive_again.converted))
		violation("a run that found nothing changed the archive");
	// A new archive takes the mode of the one it replaces.
	if (replaced && archive_was && (archive_state.st_mode & 07777)
			!= (archive_before_state.st_mode & 07777))
		violation("a new archive did not keep the mode of the one it replaced");
	if (archived_again && !replaced && (archive_state.st_size != archive_before_state.st_size
			|| archive_state.st_mtim.tv_sec != archive_before_state.st_mtim.tv_sec
			|| archive_state.st_mtim.tv_nsec != archive_before_state.st_mtim.tv_nsec))
		violation("a run that wrote no archive changed the one there");
	if (replaced) {
		// After a step, or where the first run's entries hold names that the second gives
		// to entries of another kind, the tree's names may part from the archive's: the
		// tree keeps what was there and gives the new entry the next free name.
		bool any = compare_archive(archive, root, files_again, after, false,
			!tree_again.failed && !stepped && !names_held(made_tree, after, files_again),
			second.verbose);
		if (archive_again.status == 0 && !any)
			violation("a run with status 0 found no folder and no link");
	}

	if (exists(root) && nftw(root.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS) != 0)
		violation("the root could not be removed");
	if (exists(archive) && unlink(archive.c_str()) != 0)
		violation("the archive could not be removed");
	return 0;
}
