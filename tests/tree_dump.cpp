// tree_dump: prints everything of a directory tree that two conversions must agree on, so
// that their trees can be compared with diff: each entry's path, kind, mode, size (but a
// directory's, which is the file system's own), data, link target, access and modification
// times to the nanosecond, and every extended attribute of it, name and bytes, in one
// sorted text.
//
//	tree_dump root [first last]
//
// A time in the seconds from first to last (those of the runs that made the trees) is
// printed as "run": an entry without a date of its own has the time at which it was made,
// which two runs cannot share. Every other time came from the export and is printed.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

static long long first_run = 0, last_run = -1;

static std::string
hex(const char* bytes, size_t size)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (size_t i = 0; i < size; i++) {
		text.push_back(digits[(unsigned char)bytes[i] >> 4]);
		text.push_back(digits[(unsigned char)bytes[i] & 0xF]);
	}
	return text;
}

static std::string
time_text(const struct timespec& t)
{
	if (t.tv_sec >= first_run && t.tv_sec <= last_run)
		return "run";
	return std::to_string((long long)t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

static bool
dump_xattrs(const std::string& path)
{
	ssize_t size = llistxattr(path.c_str(), nullptr, 0);
	if (size < 0)
		return false;
	std::vector<char> names(size + 1);
	size = llistxattr(path.c_str(), names.data(), size);
	if (size < 0)
		return false;
	std::vector<std::string> sorted;
	for (ssize_t at = 0; at < size; at += strlen(names.data() + at) + 1)
		sorted.push_back(names.data() + at);
	std::sort(sorted.begin(), sorted.end());
	for (const std::string& name : sorted) {
		ssize_t length = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
		std::vector<char> value(length > 0 ? length : 1);
		if (length < 0 || lgetxattr(path.c_str(), name.c_str(), value.data(), length) != length)
			return false;
		printf("  xattr %s = %s\n", name.c_str(), hex(value.data(), length).c_str());
	}
	return true;
}

static bool
dump(const std::string& root, const std::string& relative)
{
	std::string path = relative.empty() ? root : root + "/" + relative;
	struct stat info;
	if (lstat(path.c_str(), &info) != 0) {
		perror(path.c_str());
		return false;
	}
	const char* kind = S_ISDIR(info.st_mode) ? "dir" : S_ISREG(info.st_mode) ? "file"
		: S_ISLNK(info.st_mode) ? "link" : "other";
	printf("%s %s mode %o", relative.empty() ? "." : relative.c_str(), kind,
		(unsigned)(info.st_mode & 07777));
	if (!S_ISDIR(info.st_mode))
		printf(" size %lld", (long long)info.st_size);
	printf(" mtime %s atime %s", time_text(info.st_mtim).c_str(),
		time_text(info.st_atim).c_str());
	if (S_ISLNK(info.st_mode)) {
		char target[4096];
		ssize_t length = readlink(path.c_str(), target, sizeof(target));
		printf(" -> %s", hex(target, length > 0 ? length : 0).c_str());
	} else if (S_ISREG(info.st_mode) && info.st_size > 0) {
		FILE* file = fopen(path.c_str(), "rb");
		std::string data;
		char buffer[4096];
		size_t count;
		while (file != nullptr && (count = fread(buffer, 1, sizeof(buffer), file)) > 0)
			data.append(buffer, count);
		if (file != nullptr)
			fclose(file);
		printf(" data %s", hex(data.data(), data.size()).c_str());
	}
	printf("\n");
	bool ok = dump_xattrs(path);
	if (!ok)
		perror(path.c_str());
	if (!S_ISDIR(info.st_mode))
		return ok;

	DIR* dir = opendir(path.c_str());
	if (dir == nullptr) {
		perror(path.c_str());
		return false;
	}
	std::vector<std::string> names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names)
		ok = dump(root, relative.empty() ? name : relative + "/" + name) && ok;
	return ok;
}

int
main(int argc, char* argv[])
{
	if (argc != 2 && argc != 4) {
		fprintf(stderr, "Usage: %s root [first last]\n", argv[0]);
		return 2;
	}
	if (argc == 4) {
		first_run = atoll(argv[2]);
		last_run = atoll(argv[3]);
	}
	return dump(argv[1], "") ? 0 : 1;
}
