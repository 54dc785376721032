// Nodes and their attributes.
#include "platform/Node.h"

#include <fcntl.h>
#include <new>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/Errors.h"

// The name Haiku's host tools give an attribute: a fixed prefix, then the name with
// '%' doubled and '/' written as "%\", since neither may stand alone there.
static const char attr_prefix[] = "user.haiku.";
static const size_t attr_name_room = 256;	// XATTR_NAME_MAX and its terminator
static const size_t xattr_value_room = 65536;	// XATTR_SIZE_MAX

static bool
make_xattr_name(const char* name, char* out)
{
	size_t length = sizeof(attr_prefix) - 1;
	memcpy(out, attr_prefix, length);
	for (const char* p = name; *p != '\0'; p++) {
		size_t need = (*p == '%' || *p == '/') ? 2 : 1;
		if (length + need >= attr_name_room)
			return false;
		if (need == 2) {
			out[length++] = '%';
			out[length++] = *p == '%' ? '%' : '\\';
		} else {
			out[length++] = *p;
		}
	}
	out[length] = '\0';
	return true;
}

static void
put_type_code(uint8* out, type_code type)
{
	out[0] = type & 0xFF;
	out[1] = (type >> 8) & 0xFF;
	out[2] = (type >> 16) & 0xFF;
	out[3] = type >> 24;
}

BNode::BNode()
	:
	fFd(-1),
	fStatus(B_NO_INIT)
{
}

BNode::BNode(const char* path)
	:
	fFd(-1),
	fStatus(B_NO_INIT)
{
	SetTo(path);
}

BNode::~BNode()
{
	Unset();
}

status_t
BNode::InitCheck() const
{
	return fStatus;
}

status_t
BNode::SetTo(const char* path)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	// A node is opened only to reach its attributes: never through a link, and never
	// waiting on a FIFO.
	int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	Adopt(fd, fd < 0 ? status_from_errno(errno) : B_OK);
	return fStatus;
}

void
BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fStatus = B_NO_INIT;
}

void
BNode::Adopt(int fd, status_t status)
{
	Unset();
	fFd = fd;
	fStatus = fd >= 0 ? B_OK : status;
}

ssize_t
BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	size_t length)
{
	if (fStatus != B_OK)
		return fStatus;
	if (name == nullptr || (buffer == nullptr && length > 0))
		return B_BAD_VALUE;
	if (offset != 0)
		return B_NOT_SUPPORTED;
	char xattr_name[attr_name_room];
	if (!make_xattr_name(name, xattr_name))
		return -ENAMETOOLONG;

	// No Linux file system keeps a value longer than this; the call would refuse it
	// with E2BIG, so it is refused before the copy below, which could be megabytes.
	if (length > xattr_value_room - 4)
		return status_from_errno(E2BIG);
	// Haiku's own tools keep an attribute on Linux as one xattr, the type code
	// little-endian and then the bytes, so the tree can move to BFS.
	uint8 small[4 + 1024];
	uint8* value = length <= 1024 ? small : new (std::nothrow) uint8[4 + length];
	if (value == nullptr)
		return B_NO_MEMORY;
	put_type_code(value, type);
	if (length > 0)
		memcpy(value + 4, buffer, length);
	int result = fsetxattr(fFd, xattr_name, value, 4 + length, 0);
	int error = errno;
	if (value != small)
		delete[] value;
	if (result != 0)
		return status_from_errno(error);
	return length;
}

status_t
BNode::RemoveAttr(const char* name)
{
	if (fStatus != B_OK)
		return fStatus;
	if (name == nullptr)
		return B_BAD_VALUE;
	char xattr_name[attr_name_room];
	if (!make_xattr_name(name, xattr_name))
		return -ENAMETOOLONG;
	if (fremovexattr(fFd, xattr_name) != 0)
		return status_from_errno(errno == ENODATA ? ENOENT : errno);
	return B_OK;
}

status_t
BNode::SetTimes(int64 seconds, int32 nanoseconds)
{
	if (fStatus != B_OK)
		return fStatus;
	struct timespec times[2];
	times[0].tv_sec = seconds;
	times[0].tv_nsec = nanoseconds;
	times[1] = times[0];
	if (futimens(fFd, times) != 0)
		return status_from_errno(errno);
	return B_OK;
}

status_t
BNode::GetModificationTime(int64* seconds) const
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat info;
	if (fstat(fFd, &info) != 0)
		return status_from_errno(errno);
	*seconds = info.st_mtim.tv_sec;
	return B_OK;
}

status_t
BNode::GetCreationTime(int64* seconds) const
{
	if (fStatus != B_OK)
		return fStatus;
	struct statx info;
	if (statx(fFd, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0)
		return status_from_errno(errno);
	if ((info.stx_mask & STATX_BTIME) == 0)
		return B_NOT_SUPPORTED;
	*seconds = info.stx_btime.tv_sec;
	return B_OK;
}

ssize_t
BNode::ReadAttr(const char* name, type_code /*type*/, off_t offset, void* buffer,
	size_t length) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (name == nullptr || offset < 0 || (buffer == nullptr && length > 0))
		return B_BAD_VALUE;
	char xattr_name[attr_name_room];
	if (!make_xattr_name(name, xattr_name))
		return -ENAMETOOLONG;
	ssize_t size = fgetxattr(fFd, xattr_name, nullptr, 0);
	if (size < 0)
		return status_from_errno(errno == ENODATA ? ENOENT : errno);
	uint8* value = new (std::nothrow) uint8[size > 0 ? size : 1];
	if (value == nullptr)
		return B_NO_MEMORY;
	size = fgetxattr(fFd, xattr_name, value, size);
	int error = errno;
	ssize_t result;
	if (size < 0) {
		result = status_from_errno(error);
	} else if (size < 4) {
		result = B_BAD_VALUE;	// not written in this layout
	} else {
		off_t available = size - 4 - offset;
		result = available <= 0 ? 0 : (size_t)available < length ? available : length;
		if (result > 0)
			memcpy(buffer, value + 4 + offset, result);
	}
	delete[] value;
	return result;
}

status_t
BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (name == nullptr || info == nullptr)
		return B_BAD_VALUE;
	char xattr_name[attr_name_room];
	if (!make_xattr_name(name, xattr_name))
		return -ENAMETOOLONG;
	uint8 head[4];
	ssize_t size = fgetxattr(fFd, xattr_name, nullptr, 0);
	if (size < 0)
		return status_from_errno(errno == ENODATA ? ENOENT : errno);
	if (size < 4)
		return B_BAD_VALUE;
	// The type code is only the first four bytes, but a short read of an xattr fails,
	// so the whole value is fetched.
	uint8* value = new (std::nothrow) uint8[size];
	if (value == nullptr)
		return B_NO_MEMORY;
	ssize_t got = fgetxattr(fFd, xattr_name, value, size);
	int error = errno;
	if (got >= 4)
		memcpy(head, value, 4);
	delete[] value;
	if (got < 0)
		return status_from_errno(error);
	if (got < 4)
		return B_BAD_VALUE;
	info->type = head[0] | (head[1] << 8) | (head[2] << 16) | ((type_code)head[3] << 24);
	info->size = got - 4;
	return B_OK;
}
