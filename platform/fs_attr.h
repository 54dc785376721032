// The attribute calls of Haiku's <fs_attr.h>, through which every attribute is read and
// written. On Haiku they are libroot's, in a build against Haiku's host libraries they are
// its libroot_build's, and elsewhere platform/fs_attr.cpp gives them over Linux extended
// attributes. As on Haiku, a call that fails returns -1 and leaves the reason in errno.
#ifndef PLATFORM_FS_ATTR_H
#define PLATFORM_FS_ATTR_H

#include "platform/SupportDefs.h"

#ifdef PLATFORM_HAIKU_API

#include <fs_attr.h>

#else

#include <dirent.h>
#include <sys/types.h>

typedef struct attr_info {
	uint32 type;
	off_t size;
} attr_info;

extern "C" {

ssize_t fs_read_attr(int fd, const char* attribute, uint32 type, off_t pos, void* buffer,
	size_t readBytes);
ssize_t fs_write_attr(int fd, const char* attribute, uint32 type, off_t pos,
	const void* buffer, size_t writeBytes);
int fs_remove_attr(int fd, const char* attribute);
int fs_stat_attr(int fd, const char* attribute, struct attr_info* attrInfo);

// Not one of Haiku's calls: fs_stat_attr and fs_read_attr from the start in one, which
// the layout over extended attributes allows, since an attribute's type code and bytes
// are one xattr. Sets attrInfo and copies up to readBytes of the value into buffer; the
// bytes copied, or -1 with errno set.
ssize_t fs_read_attr_and_info(int fd, const char* attribute, struct attr_info* attrInfo,
	void* buffer, size_t readBytes);

// The names of a node's attributes, one entry at a time; d_name is the only field set.
DIR* fs_open_attr_dir(const char* path);
DIR* fs_fopen_attr_dir(int fd);
int fs_close_attr_dir(DIR* dir);
struct dirent* fs_read_attr_dir(DIR* dir);
void fs_rewind_attr_dir(DIR* dir);

}

#endif

#endif
