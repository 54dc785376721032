// Directories, and the creation of directories and files.
#include "platform/Directory.h"

#include <fcntl.h>
#include <limits.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/File.h"

namespace bm {

// The room that an entry of the longest name takes in a listing.
static const size_t longest_dirent = offsetof(struct dirent, d_name) + NAME_MAX + 1;

BDirectory::BDirectory()
	:
	fStatus(B_NO_INIT),
	fDir(nullptr)
{
}

BDirectory::BDirectory(const char* path)
	:
	fStatus(B_NO_INIT),
	fDir(nullptr)
{
	SetTo(path);
}

BDirectory::~BDirectory()
{
	if (fDir != nullptr)
		closedir(fDir);
}

status_t
BDirectory::InitCheck() const
{
	return fStatus;
}

status_t
BDirectory::SetTo(const char* path)
{
	if (fDir != nullptr)
		closedir(fDir);
	fDir = nullptr;
	if (path == nullptr || *path == '\0') {
		fPath.clear();
		return fStatus = B_BAD_VALUE;
	}
	// The kernel takes no longer path, and copying one for every folder of a deep tree
	// would cost time in the square of its depth.
	if (strnlen(path, PATH_MAX) >= PATH_MAX) {
		fPath.clear();
		return fStatus = B_NAME_TOO_LONG;
	}
	fPath = path;
	return fStatus = B_OK;
}

status_t
BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (mkdir(path, 0777) != 0)
		return status_from_errno(errno);
	if (dir != nullptr && dir != this)
		dir->SetTo(path);
	else if (dir == this && fPath != path)
		SetTo(path);
	return B_OK;
}

status_t
BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (path == nullptr || file == nullptr)
		return B_BAD_VALUE;

	// Read-only on purpose: with O_TRUNC Linux still empties a regular file (write
	// permission is checked all the same). The entry's data is never written, and
	// attributes need no write access on the descriptor. A new name takes one call, and
	// what it opens is the regular file it made.
	int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_CREAT
		| O_EXCL, 0666);
	if (fd >= 0) {
		file->Adopt(fd, B_OK);
		return B_OK;
	}
	status_t status = status_from_errno(errno);
	if (status != B_FILE_EXISTS || failIfExists) {
		file->Adopt(-1, status);
		return status;
	}

	// Something holds the name. It is looked at before it is opened, since opening a
	// device or a socket at all may have effects of its own.
	struct stat before;
	if (lstat(path, &before) != 0)
		status = status_from_errno(errno);
	else
		status = regular_file_status(before.st_mode);
	if (status != B_OK) {
		file->Adopt(-1, status);
		return status;
	}
	return file->SetTo(path, B_READ_WRITE | B_ERASE_FILE);
}

// The directory is opened for its entries only when they are first asked for.
status_t
BDirectory::OpenForReading()
{
	if (fStatus != B_OK)
		return fStatus;
	if (fDir == nullptr) {
		fDir = opendir(fPath.c_str());
		if (fDir == nullptr)
			return status_from_errno(errno);
	}
	return B_OK;
}

status_t
BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	status_t status = OpenForReading();
	if (status != B_OK)
		return status;
	for (;;) {
		errno = 0;
		struct dirent* item = readdir(fDir);
		if (item == nullptr)
			return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
			continue;
		std::string path = fPath;
		if (path.back() != '/')
			path.push_back('/');
		path += item->d_name;
		return entry->SetTo(path.c_str(), traverse);
	}
}

int32
BDirectory::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	status_t status = OpenForReading();
	if (status != B_OK)
		return status;
	char* out = reinterpret_cast<char*>(buffer);
	size_t used = 0;
	int32 placed = 0;
	if (size < longest_dirent)
		return B_BAD_VALUE;
	// An entry is taken only while the longest one would still fit. Haiku's struct
	// dirent has room for a name of one byte only, so its size is no bound.
	while (placed < count && used + longest_dirent <= size) {
		errno = 0;
		struct dirent* item = readdir(fDir);
		if (item == nullptr) {
			if (errno != 0 && placed == 0)
				return status_from_errno(errno);
			break;
		}
		size_t length = offsetof(struct dirent, d_name) + strlen(item->d_name) + 1;
		length = (length + alignof(struct dirent) - 1) & ~(alignof(struct dirent) - 1);
		struct dirent* copy = reinterpret_cast<struct dirent*>(out + used);
		memcpy(copy, item, offsetof(struct dirent, d_name));
		strcpy(copy->d_name, item->d_name);
		copy->d_reclen = length;
		used += length;
		placed++;
	}
	return placed;
}

uint32
BDirectory::GetDirentFlavor(const struct dirent* entry)
{
	if (entry == nullptr || fDir == nullptr)
		return B_ANY_NODE;
#if !defined(__HAIKU__) && !defined(BMTREE_HAIKU_KIT)
	switch (entry->d_type) {
	case DT_REG:
		return B_FILE_NODE;
	case DT_DIR:
		return B_DIRECTORY_NODE;
	case DT_LNK:
		return B_SYMLINK_NODE;
	case DT_UNKNOWN:
		break;
	default:
		return 0;
	}
#endif
	// A build against Haiku's host libraries takes this path too, as Haiku would.
	struct stat info;
	if (fstatat(dirfd(fDir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
		return B_ANY_NODE;
	if (S_ISREG(info.st_mode))
		return B_FILE_NODE;
	if (S_ISDIR(info.st_mode))
		return B_DIRECTORY_NODE;
	if (S_ISLNK(info.st_mode))
		return B_SYMLINK_NODE;
	return 0;
}

status_t
BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	if (fDir != nullptr)
		rewinddir(fDir);
	return B_OK;
}

}	// namespace bm
