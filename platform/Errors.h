// Status values of the platform layer and the one function that describes them.
#ifndef PLATFORM_ERRORS_H
#define PLATFORM_ERRORS_H

#include <errno.h>
#include <sys/types.h>

#include "platform/SupportDefs.h"

// Every failure but two is the negated errno value of the call that failed, so the
// C library's text describes it; only an existing entry, and data that is not in the form
// it should be in (an archive that is no zip file, say), have values of their own.
enum : status_t {
	B_OK = 0,
	B_BAD_DATA = (status_t)0x80000010,
	B_FILE_EXISTS = (status_t)0x80006002,
	B_BAD_VALUE = -EINVAL,
	B_ENTRY_NOT_FOUND = -ENOENT,
	B_NO_INIT = -EBADF,
	B_NOT_SUPPORTED = -EOPNOTSUPP,
	B_IS_A_DIRECTORY = -EISDIR,
	B_LINK_LIMIT = -ELOOP,
	B_NO_MEMORY = -ENOMEM
};

// Turns an errno value into a status: EEXIST becomes B_FILE_EXISTS, the rest are negated.
status_t status_from_errno(int error);

// The text for a status; strerror() cannot be used, since it knows only errno values.
const char* strstatus(status_t status);

// What a node of this mode (st_mode) means for a file to be opened at its name: B_OK for a
// regular file, B_IS_A_DIRECTORY, B_LINK_LIMIT for a symbolic link, else B_BAD_VALUE.
status_t regular_file_status(mode_t mode);

#endif
