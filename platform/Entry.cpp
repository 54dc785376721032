// Directory entries.
#include "platform/Entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Node.h"

namespace bm {

BEntry::BEntry()
	:
	fStatus(B_NO_INIT),
	fMode(0)
{
}

BEntry::BEntry(const char* path, bool traverse)
	:
	fStatus(B_NO_INIT),
	fMode(0)
{
	SetTo(path, traverse);
}

status_t
BEntry::InitCheck() const
{
	return fStatus;
}

status_t
BEntry::SetTo(const char* path, bool traverse)
{
	fMode = 0;
	if (path == nullptr) {
		fPath.clear();
		return fStatus = B_BAD_VALUE;
	}
	fPath = path;
	struct stat info;
	int result = traverse ? stat(path, &info) : lstat(path, &info);
	if (result != 0) {
		// A missing entry is still an entry object: it only does not exist.
		fStatus = errno == ENOENT ? B_OK : status_from_errno(errno);
		return fStatus;
	}
	fMode = info.st_mode;
	return fStatus = B_OK;
}

bool
BEntry::Exists() const
{
	return fMode != 0;
}

bool
BEntry::IsFile() const
{
	return S_ISREG(fMode);
}

bool
BEntry::IsDirectory() const
{
	return S_ISDIR(fMode);
}

bool
BEntry::IsSymLink() const
{
	return S_ISLNK(fMode);
}

status_t
BEntry::SetTimes(int64 seconds, int32 nanoseconds)
{
	return fStatus != B_OK ? fStatus : set_node_times(-1, fPath.c_str(), seconds, nanoseconds);
}

status_t
BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	if (!Exists())
		return B_ENTRY_NOT_FOUND;
	int result = S_ISDIR(fMode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
	if (result != 0)
		return status_from_errno(errno);
	fMode = 0;
	return B_OK;
}

const char*
BEntry::Path() const
{
	return fPath.c_str();
}

const char*
BEntry::Name() const
{
	size_t slash = fPath.rfind('/');
	return slash == std::string::npos ? fPath.c_str() : fPath.c_str() + slash + 1;
}

}	// namespace bm
