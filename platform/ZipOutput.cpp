// The output of an archive being written: libzip writes it through a source of the
// program's own into a temporary file beside the path, whose name is made here rather than
// inside libzip, so that a second interrupting signal can remove it (see
// platform/Signals.h); it is renamed over the path only when whole. Nothing of a file at
// the path is ever read.
#include "platform/ZipOutput.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Signals.h"
#include "platform/WholeFile.h"
#include "platform/ZipLibrary.h"

using bm::hold_interrupts;
using bm::release_interrupts;
using bm::set_interrupt_debris;

// The errno of the call that just failed, as libzip keeps it: the host's value, also in a
// build against Haiku's host libraries.
// The errno values that this file hands to libzip itself are the host's likewise; against
// Haiku's host libraries the host is Linux (see CMakeLists.txt).
#if defined(BMTREE_HAIKU_KIT) && !defined(__HAIKU__)
static const int host_ENOENT = 2, host_EEXIST = 17, host_EINVAL = 22, host_ENOSPC = 28,
	host_ENAMETOOLONG = 36;
#else
static const int host_ENOENT = ENOENT, host_EEXIST = EEXIST, host_EINVAL = EINVAL,
	host_ENOSPC = ENOSPC, host_ENAMETOOLONG = ENAMETOOLONG;
#endif

static int
host_errno()
{
#if defined(BMTREE_HAIKU_KIT) && !defined(__HAIKU__)
	return *__errno_location();
#else
	return errno;
#endif
}

// Writes what is gathered to the temporary file.
static bool
flush_output(zip_output* out, int* error)
{
	size_t done = 0;
	while (done < out->buffered) {
		ssize_t count = write(out->fd, out->buffer + done, out->buffered - done);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0) {
			*error = count < 0 ? host_errno() : host_ENOSPC;
			return false;
		}
		done += count;
	}
	out->buffered = 0;
	return true;
}

static zip_int64_t
fail_output(zip_output* out, int code, int system)
{
	libzip::zip_error_set(&out->error, code, system);
	return -1;
}

// Makes a new file of the name that name_template gives, its last six characters
// replaced by letters and digits, as mkstemp does; open() itself makes it, with O_EXCL, so
// that the file is the program's own and is seen as any other file it opens.
static int
make_temporary(char* name_template, int* error)
{
	static const char letters[] =
		"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	size_t length = strlen(name_template);
	if (length < 6) {
		*error = host_EINVAL;
		return -1;
	}
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	uint64 seed = ((uint64)now.tv_nsec << 16) ^ (uint64)now.tv_sec ^ ((uint64)getpid() << 40);
	for (int attempt = 0; attempt < 100; attempt++) {
		uint64 value = seed + attempt * 0x9E3779B97F4A7C15ull;
		for (size_t i = length - 6; i < length; i++) {
			name_template[i] = letters[value % (sizeof(letters) - 1)];
			value /= sizeof(letters) - 1;
		}
		int fd = open(name_template, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd >= 0 || errno != EEXIST) {
			*error = host_errno();
			return fd;
		}
	}
	*error = host_EEXIST;
	return -1;
}

// Makes the temporary file, with the mode that the archive will have: that of the file it
// replaces, or what the umask leaves of 0666 for a new one, as libzip's own does (see
// give_replaced_mode).
static zip_int64_t
begin_output(zip_output* out)
{
	out->buffered = 0;
	if ((size_t)snprintf(out->temporary, sizeof(out->temporary), "%s.XXXXXX", out->path)
			>= sizeof(out->temporary))
		return fail_output(out, ZIP_ER_TMPOPEN, host_ENAMETOOLONG);
	// No signal may come between the file's making and its naming to the handler.
	hold_interrupts();
	int error = 0;
	out->fd = make_temporary(out->temporary, &error);
	if (out->fd >= 0 && set_interrupt_debris(out->temporary) != B_OK) {
		close(out->fd);
		unlink(out->temporary);
		out->fd = -1;
		error = host_ENAMETOOLONG;
	}
	release_interrupts();
	if (out->fd < 0)
		return fail_output(out, ZIP_ER_TMPOPEN, error);
	if (bm::give_replaced_mode(out->fd, out->path) != B_OK) {
		error = host_errno();
		hold_interrupts();
		close(out->fd);
		unlink(out->temporary);
		set_interrupt_debris(nullptr);
		release_interrupts();
		out->fd = -1;
		return fail_output(out, ZIP_ER_TMPOPEN, error);
	}
	return 0;
}

static void
drop_output(zip_output* out)
{
	if (out->fd < 0)
		return;
	close(out->fd);
	hold_interrupts();
	unlink(out->temporary);
	set_interrupt_debris(nullptr);
	release_interrupts();
	out->fd = -1;
}

static zip_int64_t
commit_output(zip_output* out)
{
	if (close(out->fd) != 0) {
		int error = host_errno();
		out->fd = -1;
		hold_interrupts();
		unlink(out->temporary);
		set_interrupt_debris(nullptr);
		release_interrupts();
		return fail_output(out, ZIP_ER_CLOSE, error);
	}
	out->fd = -1;
	// A signal that came after libzip last asked still cancels the archive, which then
	// never replaces the file at the path. From the rename on, the archive is in place and
	// the older file gone: a signal could no longer keep it, so the signals stay held and
	// the program ends as if none had come.
	hold_interrupts();
	if (bm::interrupt_signal() != 0) {
		unlink(out->temporary);
		set_interrupt_debris(nullptr);
		release_interrupts();
		return fail_output(out, ZIP_ER_CANCELLED, 0);
	}
	int result = rename(out->temporary, out->path);
	int error = host_errno();
	if (result != 0)
		unlink(out->temporary);
	else
		bm::hold_interrupts_to_end();
	set_interrupt_debris(nullptr);
	release_interrupts();
	return result == 0 ? 0 : fail_output(out, ZIP_ER_RENAME, error);
}

static zip_int64_t
call_output(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
	zip_output* out = static_cast<zip_output*>(state);
	switch (command) {
	case ZIP_SOURCE_SUPPORTS:
		return ZIP_SOURCE_SUPPORTS_WRITABLE;
	case ZIP_SOURCE_STAT:
		// The archive is always a new one: what is at the path is not looked at.
		return fail_output(out, ZIP_ER_READ, host_ENOENT);
	case ZIP_SOURCE_ERROR:
		return libzip::zip_error_to_data(&out->error, data, length);
	case ZIP_SOURCE_BEGIN_WRITE:
		return begin_output(out);
	case ZIP_SOURCE_WRITE: {
		const char* bytes = static_cast<const char*>(data);
		zip_uint64_t done = 0;
		int error;
		while (done < length) {
			if (out->buffered == sizeof(out->buffer) && !flush_output(out, &error))
				return fail_output(out, ZIP_ER_WRITE, error);
			size_t room = sizeof(out->buffer) - out->buffered;
			size_t some = length - done < room ? length - done : room;
			memcpy(out->buffer + out->buffered, bytes + done, some);
			out->buffered += some;
			done += some;
		}
		return (zip_int64_t)done;
	}
	case ZIP_SOURCE_SEEK_WRITE: {
		if (length < sizeof(zip_source_args_seek_t))
			return fail_output(out, ZIP_ER_INVAL, 0);
		const zip_source_args_seek_t* seek = static_cast<const zip_source_args_seek_t*>(data);
		int error;
		if (!flush_output(out, &error))
			return fail_output(out, ZIP_ER_WRITE, error);
		if (lseek(out->fd, seek->offset, seek->whence) < 0)
			return fail_output(out, ZIP_ER_SEEK, host_errno());
		return 0;
	}
	case ZIP_SOURCE_TELL_WRITE: {
		off_t at = lseek(out->fd, 0, SEEK_CUR);
		return at < 0 ? fail_output(out, ZIP_ER_TELL, host_errno())
			: at + (off_t)out->buffered;
	}
	case ZIP_SOURCE_COMMIT_WRITE: {
		int error;
		if (!flush_output(out, &error)) {
			drop_output(out);
			return fail_output(out, ZIP_ER_WRITE, error);
		}
		return commit_output(out);
	}
	case ZIP_SOURCE_ROLLBACK_WRITE:
		drop_output(out);
		return 0;
	case ZIP_SOURCE_REMOVE:
		// Asked only for an archive left without entries, which this one never is; a
		// file at the path is not taken away for it.
		return 0;
	case ZIP_SOURCE_FREE:
		return 0;
	default:
		return fail_output(out, ZIP_ER_OPNOTSUPP, 0);
	}
}

status_t
check_output_folder(const char* path)
{
	char probe[PATH_MAX];
	if ((size_t)snprintf(probe, sizeof(probe), "%s.XXXXXX", path) >= sizeof(probe))
		return B_NAME_TOO_LONG;
	// Held back, no signal can end the program between the probe's making and its
	// removal.
	hold_interrupts();
	int fd = mkstemp(probe);
	int error = errno;
	if (fd >= 0) {
		close(fd);
		unlink(probe);
	}
	release_interrupts();
	if (fd < 0)
		return status_from_errno(error);
	return B_OK;
}

status_t
init_zip_output(zip_output* out, const char* path)
{
	out->fd = -1;
	out->buffered = 0;
	libzip::zip_error_init(&out->error);
	if (strlen(path) >= sizeof(out->path))
		return B_NAME_TOO_LONG;
	strcpy(out->path, path);
	return B_OK;
}

zip_source_t*
zip_output_source(zip_output* out, zip_error_t* error)
{
	return libzip::zip_source_function_create(call_output, out, error);
}

void
end_zip_output(zip_output* out)
{
	drop_output(out);
	libzip::zip_error_fini(&out->error);
}
