// Haiku's attribute calls over Linux extended attributes, in the layout of Haiku's own
// host tools. Built only where neither Haiku's libroot nor its host build gives them.
#include "platform/fs_attr.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/xattr.h>

#include <new>

#include "platform/LittleEndian.h"

// The name Haiku's host tools give an attribute: a fixed prefix, then the name with
// '%' doubled and '/' written as "%\", since neither may stand alone there.
static const char attr_prefix[] = "user.haiku.";
static const size_t attr_prefix_length = sizeof(attr_prefix) - 1;
static const size_t attr_name_room = 256;	// XATTR_NAME_MAX and its terminator
// The largest value Linux keeps in one xattr (XATTR_SIZE_MAX), type code included.
static const size_t xattr_value_room = 65536;
// Values up to this size are built on the stack.
static const size_t small_value = 1024;

static bool
make_xattr_name(const char* name, char* out)
{
	size_t length = attr_prefix_length;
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

// The attribute name that an xattr name of Haiku's stands for, into out (which has room
// for one of attr_name_room bytes); false for an xattr that is not one of them.
static bool
attr_name_of(const char* xattr, char* out)
{
	if (strncmp(xattr, attr_prefix, attr_prefix_length) != 0)
		return false;
	size_t length = 0;
	for (const char* p = xattr + attr_prefix_length; *p != '\0'; p++) {
		if (length + 1 >= attr_name_room)
			return false;
		if (*p == '%' && (p[1] == '%' || p[1] == '\\')) {
			out[length++] = p[1] == '%' ? '%' : '/';
			p++;
		} else {
			out[length++] = *p;
		}
	}
	out[length] = '\0';
	return true;
}

// Fails a call as Haiku's do: -1, with the reason in errno.
static int
fail(int error)
{
	errno = error;
	return -1;
}

// The whole xattr of the attribute, its type code first, into room (which has
// xattr_value_room bytes); its size, at least 4, or -1 with errno set (ENOENT when there
// is no such attribute, EINVAL for a value not written in this layout). Linux keeps no
// xattr larger than xattr_value_room, so one read into that much room takes it whole, in
// one call rather than one for its size and one for its bytes.
static ssize_t
read_attr_value(int fd, const char* attribute, uint8* room)
{
	if (attribute == nullptr)
		return fail(EINVAL);
	char xattr_name[attr_name_room];
	if (!make_xattr_name(attribute, xattr_name))
		return fail(ENAMETOOLONG);
	ssize_t size = fgetxattr(fd, xattr_name, room, xattr_value_room);
	if (size < 0)
		return fail(errno == ENODATA ? ENOENT : errno);
	if (size < 4)
		return fail(EINVAL);
	return size;
}

// Copies what a read from pos gives of a value read whole (type code first).
static ssize_t
copy_value(const uint8* value, ssize_t size, off_t pos, void* buffer, size_t readBytes)
{
	off_t available = size - 4 - pos;
	ssize_t result = available <= 0 ? 0
		: (size_t)available < readBytes ? available : readBytes;
	if (result > 0)
		memcpy(buffer, value + 4 + pos, result);
	return result;
}

extern "C" ssize_t
fs_write_attr(int fd, const char* attribute, uint32 type, off_t pos, const void* buffer,
	size_t writeBytes)
{
	if (attribute == nullptr || pos < 0 || (buffer == nullptr && writeBytes > 0))
		return fail(EINVAL);
	char xattr_name[attr_name_room];
	if (!make_xattr_name(attribute, xattr_name))
		return fail(ENAMETOOLONG);

	// A write at the start replaces the value whole, as Haiku's call does. The layer
	// makes no other, so a write elsewhere is not given.
	if (pos != 0)
		return fail(EOPNOTSUPP);
	if (writeBytes > xattr_value_room)
		return fail(E2BIG);

	// Haiku's own tools keep an attribute on Linux as one xattr, the type code
	// little-endian and then the bytes, so the tree can move to BFS.
	uint8 small[4 + small_value];
	uint8* value = writeBytes <= small_value ? small
		: new (std::nothrow) uint8[4 + writeBytes];
	if (value == nullptr)
		return fail(ENOMEM);
	put_le32(value, type);
	if (writeBytes > 0)
		memcpy(value + 4, buffer, writeBytes);
	int result = fsetxattr(fd, xattr_name, value, 4 + writeBytes, 0);
	int error = errno;
	if (value != small)
		delete[] value;
	if (result != 0)
		return fail(error);
	return writeBytes;
}

extern "C" ssize_t
fs_read_attr(int fd, const char* attribute, uint32 /*type*/, off_t pos, void* buffer,
	size_t readBytes)
{
	if (pos < 0 || (buffer == nullptr && readBytes > 0))
		return fail(EINVAL);
	uint8 room[xattr_value_room];
	ssize_t size = read_attr_value(fd, attribute, room);
	if (size < 0)
		return -1;
	return copy_value(room, size, pos, buffer, readBytes);
}

extern "C" ssize_t
fs_read_attr_and_info(int fd, const char* attribute, struct attr_info* attrInfo,
	void* buffer, size_t readBytes)
{
	if (attrInfo == nullptr || (buffer == nullptr && readBytes > 0))
		return fail(EINVAL);
	uint8 room[xattr_value_room];
	ssize_t size = read_attr_value(fd, attribute, room);
	if (size < 0)
		return -1;
	attrInfo->type = get_le32(room);
	attrInfo->size = size - 4;
	return copy_value(room, size, 0, buffer, readBytes);
}

extern "C" int
fs_stat_attr(int fd, const char* attribute, struct attr_info* attrInfo)
{
	// The type code is only the first four bytes, but a short read of an xattr fails,
	// so the whole value is fetched all the same.
	return fs_read_attr_and_info(fd, attribute, attrInfo, nullptr, 0) < 0 ? -1 : 0;
}

extern "C" int
fs_remove_attr(int fd, const char* attribute)
{
	if (attribute == nullptr)
		return fail(EINVAL);
	char xattr_name[attr_name_room];
	if (!make_xattr_name(attribute, xattr_name))
		return fail(ENAMETOOLONG);
	if (fremovexattr(fd, xattr_name) != 0)
		return fail(errno == ENODATA ? ENOENT : errno);
	return 0;
}

// An open listing: the node's xattr names, read once, and the entry handed out last.
// A bookmark's names take about 200 bytes, so that they mostly fit the room kept here
// and are read with one call; names points to it or to a buffer of their own.
struct attr_dir {
	char* names;
	size_t size;
	size_t next;
	struct dirent entry;
	char room[1024];
};

// Opens a listing of the names that fd, or path when fd is negative, has.
static DIR*
open_attr_dir(int fd, const char* path)
{
	if (fd < 0 && path == nullptr) {
		errno = EINVAL;
		return nullptr;
	}
	attr_dir* dir = new (std::nothrow) attr_dir();
	if (dir == nullptr) {
		errno = ENOMEM;
		return nullptr;
	}
	ssize_t got = fd >= 0 ? flistxattr(fd, dir->room, sizeof(dir->room))
		: listxattr(path, dir->room, sizeof(dir->room));
	if (got >= 0) {
		dir->names = dir->room;
		dir->size = got;
		return reinterpret_cast<DIR*>(dir);
	}
	for (int attempt = 0; errno == ERANGE && attempt < 2; attempt++) {
		ssize_t size = fd >= 0 ? flistxattr(fd, nullptr, 0) : listxattr(path, nullptr, 0);
		if (size < 0)
			break;
		dir->names = new (std::nothrow) char[size > 0 ? size : 1];
		if (dir->names == nullptr) {
			errno = ENOMEM;
			break;
		}
		got = fd >= 0 ? flistxattr(fd, dir->names, size) : listxattr(path, dir->names, size);
		if (got >= 0) {
			dir->size = got;
			return reinterpret_cast<DIR*>(dir);
		}
		delete[] dir->names;
		dir->names = nullptr;
		// A name was added between the two calls: the list is asked for once more.
	}
	int error = errno;
	delete dir;
	errno = error;
	return nullptr;
}

extern "C" DIR*
fs_open_attr_dir(const char* path)
{
	return open_attr_dir(-1, path);
}

extern "C" DIR*
fs_fopen_attr_dir(int fd)
{
	if (fd < 0) {
		errno = EBADF;
		return nullptr;
	}
	return open_attr_dir(fd, nullptr);
}

extern "C" struct dirent*
fs_read_attr_dir(DIR* handle)
{
	attr_dir* dir = reinterpret_cast<attr_dir*>(handle);
	if (dir == nullptr) {
		errno = EINVAL;
		return nullptr;
	}
	while (dir->next < dir->size) {
		const char* xattr = dir->names + dir->next;
		size_t left = dir->size - dir->next;
		size_t length = strnlen(xattr, left);
		if (length == left)
			break;	// a last name without its terminator
		dir->next += length + 1;
		if (attr_name_of(xattr, dir->entry.d_name))
			return &dir->entry;
	}
	dir->next = dir->size;
	return nullptr;
}

extern "C" void
fs_rewind_attr_dir(DIR* handle)
{
	attr_dir* dir = reinterpret_cast<attr_dir*>(handle);
	if (dir != nullptr)
		dir->next = 0;
}

extern "C" int
fs_close_attr_dir(DIR* handle)
{
	attr_dir* dir = reinterpret_cast<attr_dir*>(handle);
	if (dir == nullptr)
		return fail(EINVAL);
	if (dir->names != dir->room)
		delete[] dir->names;
	delete dir;
	return 0;
}
