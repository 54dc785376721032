// Files.
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

BFile::BFile()
{
}

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

status_t
BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	if ((openMode & 3) != B_READ_ONLY)
		return fStatus = B_NO_INIT;

	int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		Adopt(-1, status_from_errno(errno));
		return fStatus;
	}
	// Linux opens a directory for reading; a file object must not be one.
	struct stat info;
	status_t status = B_OK;
	if (fstat(fd, &info) != 0)
		status = status_from_errno(errno);
	else if (S_ISDIR(info.st_mode))
		status = B_IS_A_DIRECTORY;
	if (status != B_OK) {
		close(fd);
		Adopt(-1, status);
		return fStatus;
	}
	Adopt(fd, B_OK);
	return fStatus;
}

ssize_t
BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	ssize_t count;
	do
		count = read(fFd, buffer, size);
	while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}
