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
	// permissions of the one it replaces, or those that any new file would. A file
	// system that keeps no modes refuses them, and the file is written all the same.
	give_replaced_mode(fFd, path);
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

// Whether the node at path is that of the stat.
static bool
same_node(const char* path, const struct stat& node)
{
	struct stat st;
	return stat(path, &st) == 0 && st.st_dev == node.st_dev && st.st_ino == node.st_ino;
}

output_place
place_of_output(const char* path, const char* source)
{
	struct stat from, at;
	if (stat(source, &from) != 0)
		return OUTPUT_APART;
	// Where the file goes, a link followed as the file is written: a regular file is
	// replaced in the folder it lies in, a new one is made in the folder named.
	char resolved[PATH_MAX];
	std::string where;
	if (stat(path, &at) == 0) {
		if (at.st_dev == from.st_dev && at.st_ino == from.st_ino)
			return OUTPUT_IS_SOURCE;
		if (!S_ISREG(at.st_mode) || realpath(path, resolved) == nullptr)
			return OUTPUT_APART;
		where = resolved;
	} else {
		std::string named = path;
		size_t slash = named.rfind('/');
		std::string folder = slash == std::string::npos ? "."
			: slash == 0 ? "/" : named.substr(0, slash);
		if (realpath(folder.c_str(), resolved) == nullptr)
			return OUTPUT_APART;
		where = std::string(resolved) + "/" + named.substr(slash + 1);
	}
	if (!S_ISDIR(from.st_mode))
		return OUTPUT_APART;
	// The folders that hold it, from its own up to the root: the source among them
	// holds it, however it is reached.
	for (size_t slash; (slash = where.rfind('/')) != std::string::npos;) {
		where.resize(slash == 0 ? 1 : slash);
		if (same_node(where.c_str(), from))
			return OUTPUT_IN_SOURCE;
		if (slash == 0)
			break;
	}
	return OUTPUT_APART;
}

status_t
give_replaced_mode(int fd, const char* path)
{
	struct stat old;
	mode_t mode;
	if (stat(path, &old) == 0 && S_ISREG(old.st_mode)) {
		mode = old.st_mode & 07777;
		// The group first, since giving one may clear the set-group-ID bit; a group
		// that the user is not in is refused, and the file keeps its own.
		struct stat made;
		if (fstat(fd, &made) == 0 && made.st_gid != old.st_gid
			&& fchown(fd, (uid_t)-1, old.st_gid) != 0)
			mode &= ~S_ISGID;
	} else {
		mode_t mask = umask(022);
		umask(mask);
		mode = 0666 & ~mask;
	}
	if (fchmod(fd, mode) != 0)
		return status_from_errno(errno);
	return B_OK;
}

}	// namespace bm
