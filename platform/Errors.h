// Status values of the platform layer and the one function that describes them.
#ifndef PLATFORM_ERRORS_H
#define PLATFORM_ERRORS_H

#include <errno.h>
#include <sys/types.h>

#include "platform/SupportDefs.h"

#ifdef PLATFORM_HAIKU_API

// Haiku's errno values are its statuses, and its strerror describes every one of them.
#include <Errors.h>

#else

// Every status but two is the negated errno value of the call that failed, so that the
// C library's text describes it; an existing entry, and data that is not in the form it
// should be in (an archive that is no zip file, say), have the values Haiku gives them.
// The names are Haiku's, so that the code above this layer reads the same on both.
enum : status_t {
	B_OK = 0,
	B_BAD_DATA = (status_t)0x80000010,
	B_FILE_EXISTS = (status_t)0x80006002,
	B_NO_MEMORY = -ENOMEM,
	B_IO_ERROR = -EIO,
	B_PERMISSION_DENIED = -EACCES,
	B_BAD_VALUE = -EINVAL,
	B_NO_INIT = -EBADF,
	B_BUSY = -EBUSY,
	B_NOT_ALLOWED = -EPERM,
	B_CANCELED = -ECANCELED,
	B_INTERRUPTED = -EINTR,
	B_ENTRY_NOT_FOUND = -ENOENT,
	B_NAME_TOO_LONG = -ENAMETOOLONG,
	B_NOT_A_DIRECTORY = -ENOTDIR,
	B_DEVICE_FULL = -ENOSPC,
	B_READ_ONLY_DEVICE = -EROFS,
	B_IS_A_DIRECTORY = -EISDIR,
	B_LINK_LIMIT = -ELOOP,
	B_NOT_SUPPORTED = -EOPNOTSUPP,
	B_TOO_MANY_ARGS = -E2BIG	// Haiku's name for E2BIG, a value too large to keep
};

#endif

// The status for an errno value on this system: on Haiku the value itself, elsewhere
// B_FILE_EXISTS for EEXIST and the negated value for the rest. 0, which no failed call
// leaves, gives B_IO_ERROR, so that a failure always reads as one.
status_t status_from_errno(int error);

// Whether the status says that the file system does not do what was asked, such as keep
// extended attributes: B_NOT_SUPPORTED, and on Haiku also the distinct status of
// EOPNOTSUPP, which a host's refusal becomes there.
bool is_not_supported(status_t status);
// Whether the status says that this user's quota on the file system is used up; Haiku has
// no name of its own for it.
bool is_quota_exceeded(status_t status);

// The text for a status: the system's own, from strerror, for every status that stands
// for an errno value.
const char* strstatus(status_t status);

// What a node of this mode (st_mode) means for a file to be opened at its name: B_OK for a
// regular file, B_IS_A_DIRECTORY, B_LINK_LIMIT for a symbolic link, else B_BAD_VALUE.
status_t regular_file_status(mode_t mode);

#endif
