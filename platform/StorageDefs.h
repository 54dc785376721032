// Open modes, limits and the kinds of nodes, as the BeOS storage kit names them.
#ifndef PLATFORM_STORAGE_DEFS_H
#define PLATFORM_STORAGE_DEFS_H

#include "platform/SupportDefs.h"

#ifdef PLATFORM_HAIKU_API

#include <StorageDefs.h>

#else

#include <fcntl.h>
#include <limits.h>

// The longest attribute name, without its terminator.
#define B_ATTR_NAME_LENGTH	NAME_MAX

// The open modes are the open() flags that they stand for, as on Haiku.
#define B_READ_ONLY		O_RDONLY
#define B_WRITE_ONLY	O_WRONLY
#define B_READ_WRITE	O_RDWR
#define B_ERASE_FILE	O_TRUNC

enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07
};

#endif

#endif
