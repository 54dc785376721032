// Status values and their descriptions.
#include "platform/Errors.h"

#include <string.h>
#include <sys/stat.h>

status_t
status_from_errno(int error)
{
#ifdef PLATFORM_HAIKU_API
	return error < 0 ? error : B_IO_ERROR;
#else
	if (error == EEXIST)
		return B_FILE_EXISTS;
	if (error <= 0)
		return B_IO_ERROR;
	return -error;
#endif
}

const char*
strstatus(status_t status)
{
#ifdef PLATFORM_HAIKU_API
	return strerror(status);
#else
	if (status == B_OK)
		return "No error";
	if (status == B_FILE_EXISTS)
		return strerror(EEXIST);
	if (status == B_BAD_DATA)
		return "Bad data";
	if (status < 0 && status > -4096)
		return strerror(-status);
	return "Unknown error";
#endif
}

status_t
regular_file_status(mode_t mode)
{
	if (S_ISREG(mode))
		return B_OK;
	if (S_ISDIR(mode))
		return B_IS_A_DIRECTORY;
	if (S_ISLNK(mode))
		return B_LINK_LIMIT;
	return B_BAD_VALUE;
}

bool
is_quota_exceeded(status_t status)
{
	return status == status_from_errno(EDQUOT);
}

bool
is_not_supported(status_t status)
{
	return status == B_NOT_SUPPORTED || status == status_from_errno(EOPNOTSUPP)
		|| status == status_from_errno(ENOTSUP);
}
