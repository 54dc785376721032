// bench_floor: the file-system work that converting a bookmark file cannot do without, and
// nothing else, so that the converter's time can be set against it.
//
//	bench_floor plan TREE PLAN		walk a tree that bmtree wrote, write its plan
//	bench_floor replay PLAN DEST		make the same tree under DEST, print the seconds
//	bench_floor time LOG PROGRAM [ARG...]	run a program, its output to LOG, print the seconds
//
// The plan lists the tree's folders and entries in the order in which they were made, each
// entry with the extended attributes it holds and the time the converter gave it, if any.
// Replaying it makes the root and checks it, as the converter does, with a file made, given
// one attribute and removed; then one directory per folder and, per entry, opens it with
// create-or-truncate, sets each attribute on that descriptor, sets its time on it when it
// has one and closes it; at the end it sets the times of the folders that have one, by path,
// as the converter does when a folder's list ends. On a re-run (the root is there already)
// each entry is opened as it is, not emptied, and asked for its links (fstat) and its
// type attribute, since only a bookmark of one name is written again; an entry that lacks any of the attributes that the converter writes only where a link has
// them (the keywords, the description, the two icons) is asked once for the names it holds,
// on its descriptor, and those of them that it holds are removed before anything is
// written, as the converter does so that an entry written again holds the new link whole.
// Only the replay is timed; loading the plan, building the full paths (the converter too
// works with full paths) and noting what each entry lacks come before the clock starts.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

extern char** environ;

static const char plan_magic[] = "bmtree-plan 2\n";

struct attribute {
	std::string name;
	std::string value;
};

struct plan_item {
	bool folder;
	std::string path;	// relative to the root, without a leading slash
	std::vector<attribute> attributes;
	// Which of the optional attributes the entry lacks, one bit each.
	unsigned absent = 0;
	// The time the converter set, when it set one.
	bool timed;
	struct timespec time;
	// Only for ordering the walk: when and in which order the item was made.
	int64_t birth;
	uint64_t inode;
};

static double
now()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

static void
die(const char* what, const std::string& path)
{
	fprintf(stderr, "bench_floor: %s %s: %s\n", what, path.c_str(), strerror(errno));
	exit(1);
}

static void
read_attributes(const std::string& path, plan_item* item)
{
	char names[65536];
	ssize_t size = llistxattr(path.c_str(), names, sizeof(names));
	if (size < 0)
		die("cannot list attributes of", path);
	for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
		attribute a;
		a.name = names + at;
		char value[65536];
		ssize_t length = lgetxattr(path.c_str(), a.name.c_str(), value, sizeof(value));
		if (length < 0)
			die("cannot read an attribute of", path);
		a.value.assign(value, length);
		item->attributes.push_back(a);
	}
	// The converter writes them in its own order; llistxattr's is the file system's. The
	// values are taken as they are: each string whole with its zero byte.
	static const char* const order[] = {
		"user.haiku.BEOS:TYPE", "user.haiku.BEOS:PREF_APP", "user.haiku.META:url",
		"user.haiku.META:title", "user.haiku.META:keyw", "user.haiku.META:description",
		"user.haiku.BEOS:M:STD_ICON", "user.haiku.BEOS:L:STD_ICON",
	};
	auto rank = [](const attribute& a) {
		for (size_t i = 0; i < std::size(order); i++) {
			if (a.name == order[i])
				return i;
		}
		return std::size(order);
	};
	std::stable_sort(item->attributes.begin(), item->attributes.end(),
		[&](const attribute& a, const attribute& b) { return rank(a) < rank(b); });
}

static void
walk(const std::string& root, const std::string& relative, std::vector<plan_item>* items)
{
	std::string path = relative.empty() ? root : root + "/" + relative;
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		die("cannot open", path);
	struct dirent* e;
	while ((e = readdir(dir)) != nullptr) {
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		plan_item item;
		item.path = relative.empty() ? e->d_name : relative + "/" + e->d_name;
		std::string full = root + "/" + item.path;
		struct statx info;
		if (statx(AT_FDCWD, full.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
				&info) != 0)
			die("cannot stat", full);
		item.inode = info.stx_ino;
		item.birth = (info.stx_mask & STATX_BTIME) != 0
			? (int64_t)info.stx_btime.tv_sec * 1000000000 + info.stx_btime.tv_nsec : 0;
		// An export's date lies before the run that made the entry; an entry that kept
		// the time of the run was changed no earlier than it was made.
		int64_t modified = (int64_t)info.stx_mtime.tv_sec * 1000000000 + info.stx_mtime.tv_nsec;
		item.timed = item.birth != 0 && modified < item.birth;
		item.time.tv_sec = info.stx_mtime.tv_sec;
		item.time.tv_nsec = info.stx_mtime.tv_nsec;
		if (S_ISDIR(info.stx_mode)) {
			item.folder = true;
			items->push_back(item);
			walk(root, item.path, items);
		} else if (S_ISREG(info.stx_mode)) {
			item.folder = false;
			read_attributes(full, &item);
			items->push_back(item);
		} else {
			fprintf(stderr, "bench_floor: %s is neither a folder nor an entry\n",
				full.c_str());
			exit(1);
		}
	}
	closedir(dir);
}

// Puts the items in the order in which they were made: by birth time, which the file
// system keeps only to a clock tick, then by inode number, which grows within a tick.
// A folder always comes before what it holds.
static std::vector<plan_item>
creation_order(std::vector<plan_item> items)
{
	std::stable_sort(items.begin(), items.end(), [](const plan_item& a, const plan_item& b) {
		return a.birth != b.birth ? a.birth < b.birth : a.inode < b.inode;
	});
	std::vector<plan_item> ordered;
	std::vector<bool> placed(items.size(), false);
	std::unordered_map<std::string, size_t> folders;
	for (size_t i = 0; i < items.size(); i++) {
		if (items[i].folder)
			folders[items[i].path] = i;
	}

	// Places the folder at path after the folders above it, unless it is placed already.
	auto place_folder = [&](const std::string& path, auto& self) -> void {
		auto found = folders.find(path);
		if (path.empty() || found == folders.end() || placed[found->second])
			return;
		size_t slash = path.rfind('/');
		self(slash == std::string::npos ? std::string() : path.substr(0, slash), self);
		placed[found->second] = true;
		ordered.push_back(items[found->second]);
	};
	for (size_t i = 0; i < items.size(); i++) {
		if (placed[i])
			continue;
		size_t slash = items[i].path.rfind('/');
		if (slash != std::string::npos)
			place_folder(items[i].path.substr(0, slash), place_folder);
		if (items[i].folder) {
			place_folder(items[i].path, place_folder);
		} else {
			placed[i] = true;
			ordered.push_back(items[i]);
		}
	}
	return ordered;
}

static void
put_string(FILE* f, const std::string& s)
{
	uint32_t length = s.size();
	fwrite(&length, sizeof(length), 1, f);
	fwrite(s.data(), 1, s.size(), f);
}

static bool
get_string(FILE* f, std::string* s)
{
	uint32_t length;
	if (fread(&length, sizeof(length), 1, f) != 1)
		return false;
	s->resize(length);
	return length == 0 || fread(&(*s)[0], 1, length, f) == length;
}

static int
make_plan(const char* root, const char* plan_path)
{
	std::vector<plan_item> items;
	walk(root, "", &items);
	std::vector<plan_item> ordered = creation_order(items);
	FILE* f = fopen(plan_path, "wb");
	if (f == nullptr)
		die("cannot create", plan_path);
	fputs(plan_magic, f);
	size_t folders = 0, entries = 0, timed = 0;
	for (const plan_item& item : ordered) {
		fputc(item.folder ? 'D' : 'F', f);
		put_string(f, item.path);
		int64_t time[2] = {item.timed ? (int64_t)item.time.tv_sec : -1,
			(int64_t)item.time.tv_nsec};
		fwrite(time, sizeof(time), 1, f);
		if (item.folder) {
			folders++;
			continue;
		}
		entries++;
		uint32_t count = item.attributes.size();
		fwrite(&count, sizeof(count), 1, f);
		for (const attribute& a : item.attributes) {
			put_string(f, a.name);
			put_string(f, a.value);
		}
	}
	if (fclose(f) != 0)
		die("cannot write", plan_path);
	for (const plan_item& item : ordered)
		timed += item.timed ? 1 : 0;
	printf("%zu folders, %zu entries, %zu with a time\n", folders, entries, timed);
	return 0;
}

static std::vector<plan_item>
load_plan(const char* plan_path)
{
	FILE* f = fopen(plan_path, "rb");
	if (f == nullptr)
		die("cannot open", plan_path);
	char magic[sizeof(plan_magic)];
	if (fgets(magic, sizeof(magic), f) == nullptr || strcmp(magic, plan_magic) != 0) {
		fprintf(stderr, "bench_floor: %s is not a plan\n", plan_path);
		exit(1);
	}
	std::vector<plan_item> items;
	int kind;
	while ((kind = fgetc(f)) != EOF) {
		plan_item item;
		item.folder = kind == 'D';
		bool good = get_string(f, &item.path);
		int64_t time[2];
		good = good && fread(time, sizeof(time), 1, f) == 1;
		item.timed = time[0] >= 0;
		item.time.tv_sec = time[0];
		item.time.tv_nsec = time[1];
		uint32_t count = 0;
		if (good && !item.folder)
			good = fread(&count, sizeof(count), 1, f) == 1;
		for (uint32_t i = 0; good && i < count; i++) {
			attribute a;
			good = get_string(f, &a.name) && get_string(f, &a.value);
			item.attributes.push_back(a);
		}
		if (!good || (kind != 'D' && kind != 'F')) {
			fprintf(stderr, "bench_floor: %s is cut short or damaged\n", plan_path);
			exit(1);
		}
		items.push_back(item);
	}
	fclose(f);
	return items;
}

// The attributes that the converter writes only where a link has them, and so removes from
// an entry written again whose link lacks them.
static const char* const optional_names[] = {
	"user.haiku.META:keyw", "user.haiku.META:description", "user.haiku.BEOS:M:STD_ICON",
	"user.haiku.BEOS:L:STD_ICON",
};
static const unsigned optional_count = std::size(optional_names);

static unsigned
absent_of(const plan_item& item)
{
	unsigned absent = (1u << optional_count) - 1;
	for (const attribute& a : item.attributes) {
		for (unsigned i = 0; i < optional_count; i++) {
			if (a.name == optional_names[i])
				absent &= ~(1u << i);
		}
	}
	return absent;
}

// On an entry that was there: one listing of its names, as the converter takes it (into
// 1 024 bytes of room), then a removal of each of those it lacks that the listing holds.
static int
remove_absent(int fd, unsigned absent)
{
	char names[1024];
	ssize_t size = flistxattr(fd, names, sizeof(names));
	if (size < 0)
		return 1;
	int failures = 0;
	for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
		for (unsigned i = 0; i < optional_count; i++) {
			if ((absent & (1u << i)) != 0 && strcmp(names + at, optional_names[i]) == 0
				&& fremovexattr(fd, optional_names[i]) != 0)
				failures++;
		}
	}
	return failures;
}

static int
replay(const char* plan_path, const char* destination)
{
	std::vector<plan_item> items = load_plan(plan_path);
	for (plan_item& item : items) {
		item.path = std::string(destination) + "/" + item.path;
		item.absent = item.folder ? 0 : absent_of(item);
	}
	std::string probe_path = std::string(destination) + "/.bmtree-check";

	// The converter's first run makes its root; on a re-run the root is there, and with
	// it every entry of the plan, from the run before.
	int failures = 0;
	double start = now();
	bool again = false;
	if (mkdir(destination, 0777) != 0) {
		if (errno == EEXIST)
			again = true;
		else
			failures++;
	}
	// Before it reads its input the converter checks that the root takes files with
	// attributes: it makes one of its own there, gives it the bookmark type and removes it.
	static const char probe_type[] = "SMIMapplication/x-vnd.Be-bookmark";
	int probe = open(probe_path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (probe < 0 || fsetxattr(probe, "user.haiku.BEOS:TYPE", probe_type, sizeof(probe_type),
			0) != 0)
		failures++;
	if (probe >= 0)
		close(probe);
	if (unlink(probe_path.c_str()) != 0)
		failures++;
	for (const plan_item& item : items) {
		if (item.folder) {
			if (mkdir(item.path.c_str(), 0777) != 0 && errno != EEXIST)
				failures++;
			continue;
		}
		struct timespec times[2] = {item.time, item.time};
		int fd = again ? open(item.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)
			: open(item.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		if (fd < 0) {
			failures++;
			continue;
		}
		if (again) {
			struct stat info;
			char type[64];
			if (fstat(fd, &info) != 0 || info.st_nlink != 1
				|| fgetxattr(fd, "user.haiku.BEOS:TYPE", type, sizeof(type)) < 0)
				failures++;
		}
		if (again && item.absent != 0)
			failures += remove_absent(fd, item.absent);
		for (const attribute& a : item.attributes) {
			if (fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0)
				failures++;
		}
		if (item.timed && futimens(fd, times) != 0)
			failures++;
		close(fd);
	}
	for (size_t i = items.size(); i-- > 0;) {
		const plan_item& item = items[i];
		struct timespec times[2] = {item.time, item.time};
		if (item.folder && item.timed
			&& utimensat(AT_FDCWD, item.path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
			failures++;
	}
	double seconds = now() - start;
	if (failures > 0) {
		fprintf(stderr, "bench_floor: %d calls failed\n", failures);
		return 1;
	}
	printf("%.6f\n", seconds);
	return 0;
}

// Times a whole process, from its start to its end, as the converter is timed.
static int
time_program(const char* log, char* argv[])
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	pid_t child;
	double start = now();
	int error = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
	if (error != 0) {
		errno = error;
		die("cannot start", argv[0]);
	}
	int status;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR)
		;
	double seconds = now() - start;
	posix_spawn_file_actions_destroy(&actions);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		fprintf(stderr, "bench_floor: %s failed (status %d), see %s\n", argv[0], status, log);
		return 1;
	}
	printf("%.6f\n", seconds);
	return 0;
}

int
main(int argc, char* argv[])
{
	if (argc == 4 && strcmp(argv[1], "plan") == 0)
		return make_plan(argv[2], argv[3]);
	if (argc == 4 && strcmp(argv[1], "replay") == 0)
		return replay(argv[2], argv[3]);
	if (argc >= 4 && strcmp(argv[1], "time") == 0)
		return time_program(argv[2], argv + 3);
	fprintf(stderr, "usage: bench_floor plan TREE PLAN\n"
		"       bench_floor replay PLAN DEST\n"
		"       bench_floor time LOG PROGRAM [ARG...]\n");
	return 2;
}
