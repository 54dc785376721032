// A file written whole or not at all.
#include "platform/WholeFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/Errors.h"

namespace bm {

// The bytes kept before they are written out.
static const size_t block_size = 64 * 1024;

BWholeFile::BWholeFile(const char* path)
	:
	fFd(-1),
	fStatus(B_NO_INIT),
	fBuffer(new (std::nothrow) char[block_size]),
	fUsed(0)
{
	if (fBuffer == nullptr) {
		fStatus = B_NO_MEMORY;
		return;
	}
	if (path == nullptr) {
		fFd = STDOUT_FILENO;
		fStatus = B_OK;
		return;
	}
	// A link is followed, so that the file it points to is replaced and the link stays;
	// a device or a pipe is written to as it is, since it cannot be replaced.
	struct stat st;
	char resolved[PATH_MAX];
	if (stat(path, &st) == 0) {
		if (S_ISDIR(st.st_mode)) {
			fStatus = B_IS_A_DIRECTORY;
			return;
		}
		if (!S_ISREG(st.st_mode)) {
			fFd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
			fStatus = fFd >= 0 ? B_OK : status_from_errno(errno);
			return;
		}
		if (realpath(path, resolved) == nullptr) {
			fStatus = status_from_errno(errno);
			return;
		}
		path = resolved;
	}
	char temporary[PATH_MAX];
	if ((size_t)snprintf(temporary, sizeof(temporary), "%s.XXXXXX", path)
			>= sizeof(temporary)) {
		fStatus = B_NAME_TOO_LONG;
		return;
	}
	fFd = mkstemp(temporary);
	if (fFd < 0) {
		fStatus = status_from_errno(errno);
		return;
	}
	fPath = path;
	fTemporary = temporary;
	// mkstemp makes a file that only its owner may read; a bookmark file gets the
	// permissions that any new file would.
	mode_t mask = umask(0);
	umask(mask);
	fchmod(fFd, 0666 & ~mask);
	fStatus = B_OK;
}

BWholeFile::~BWholeFile()
{
	Drop();
	delete[] fBuffer;
}

status_t
BWholeFile::InitCheck() const
{
	return fStatus;
}

status_t
BWholeFile::Write(const void* bytes, size_t length)
{
	const char* p = (const char*)bytes;
	while (fStatus == B_OK && length > 0) {
		size_t part = block_size - fUsed < length ? block_size - fUsed : length;
		memcpy(fBuffer + fUsed, p, part);
		fUsed += part;
		p += part;
		length -= part;
		if (fUsed == block_size)
			fStatus = Flush();
	}
	return fStatus;
}

status_t
BWholeFile::Flush()
{
	size_t done = 0;
	while (done < fUsed) {
		ssize_t written = write(fFd, fBuffer + done, fUsed - done);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		done += written;
	}
	fUsed = 0;
	return B_OK;
}

status_t
BWholeFile::Commit()
{
	if (fStatus == B_OK)
		fStatus = Flush();
	if (fTemporary.empty()) {
		status_t status = fStatus;
		if (fFd != STDOUT_FILENO && close(fFd) != 0 && status == B_OK)
			status = status_from_errno(errno);
		fFd = -1;
		fStatus = B_NO_INIT;
		return status;
	}
	// A file is whole once its bytes are on the disk, before it takes the old one's place.
	if (fStatus == B_OK && fsync(fFd) != 0)
		fStatus = status_from_errno(errno);
	if (close(fFd) != 0 && fStatus == B_OK)
		fStatus = status_from_errno(errno);
	fFd = -1;
	if (fStatus == B_OK && rename(fTemporary.c_str(), fPath.c_str()) != 0)
		fStatus = status_from_errno(errno);
	if (fStatus == B_OK)
		fTemporary.clear();
	status_t status = fStatus;
	Drop();
	fStatus = B_NO_INIT;
	return status;
}

void
BWholeFile::Drop()
{
	if (fFd >= 0 && fFd != STDOUT_FILENO)
		close(fFd);
	fFd = -1;
	if (!fTemporary.empty())
		unlink(fTemporary.c_str());
	fTemporary.clear();
}

}	// namespace bm
