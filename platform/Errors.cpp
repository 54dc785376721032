// Status values and their descriptions.
#include "platform/Errors.h"

#include <string.h>

status_t
status_from_errno(int error)
{
	if (error == EEXIST)
		return B_FILE_EXISTS;
	if (error <= 0)
		return -EIO;	// a failure without an errno still has to read as one
	return -error;
}

const char*
strstatus(status_t status)
{
	if (status == B_OK)
		return "No error";
	if (status == B_FILE_EXISTS)
		return "File exists";
	if (status == B_BAD_DATA)
		return "Bad data";
	if (status < 0 && status > -4096)
		return strerror(-status);
	return "Unknown error";
}
