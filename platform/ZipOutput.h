// Where an archive being written goes: a temporary file beside its path, named by the
// program itself, that is renamed over the path only when the archive is whole.
#ifndef PLATFORM_ZIP_OUTPUT_H
#define PLATFORM_ZIP_OUTPUT_H

#include <limits.h>
#include <zip.h>

#include "platform/SupportDefs.h"

struct zip_output {
	char path[PATH_MAX];
	char temporary[PATH_MAX];
	int fd;
	zip_error_t error;
	// libzip writes an archive a header at a time; the bytes are gathered here so that
	// a system call carries many of them, as libzip's own buffered stream does.
	size_t buffered;
	char buffer[65536];
};

// Makes and removes a file of the temporary's form beside path, which finds a missing
// folder or one without room for a new file before the run has done any work that it
// would then lose.
status_t check_output_folder(const char* path);
// Readies out for an archive that goes to path; B_NAME_TOO_LONG when path does not fit.
// end_zip_output() must follow, also after a failure.
status_t init_zip_output(zip_output* out, const char* path);
// The libzip source that writes the archive through out; nullptr, with error set, when
// libzip cannot make it.
zip_source_t* zip_output_source(zip_output* out, zip_error_t* error);
// Removes the temporary file, when one is left, and frees what out holds.
void end_zip_output(zip_output* out);

#endif
