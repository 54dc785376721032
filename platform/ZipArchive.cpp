// Zip archives over libzip, and the attribute block of their BeOS extra field.
#include "platform/ZipArchive.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Signals.h"

// libzip, and the compression and crypto libraries that it brings along, are loaded when
// the first archive is opened, so that a run that writes a tree never pays for them in
// start-up time or memory. zlib, which deflates and unpacks the large attribute blocks,
// is one of them.
#define LIBZIP_CALLS(call) \
	call(zip_close) \
	call(zip_delete) \
	call(zip_dir_add) \
	call(zip_discard) \
	call(zip_error_clear) \
	call(zip_error_code_system) \
	call(zip_error_code_zip) \
	call(zip_error_fini) \
	call(zip_error_init) \
	call(zip_error_set) \
	call(zip_error_system_type) \
	call(zip_error_to_data) \
	call(zip_file_add) \
	call(zip_file_extra_field_delete_by_id) \
	call(zip_file_extra_field_get_by_id) \
	call(zip_file_extra_field_set) \
	call(zip_file_set_dostime) \
	call(zip_file_set_external_attributes) \
	call(zip_get_error) \
	call(zip_get_name) \
	call(zip_get_num_entries) \
	call(zip_open_from_source) \
	call(zip_register_cancel_callback_with_state) \
	call(zip_set_file_compression) \
	call(zip_source_buffer_create) \
	call(zip_source_file_create) \
	call(zip_source_free) \
	call(zip_source_function_create) \
	call(zip_source_keep) \
	call(zip_stat_index)

#define ZLIB_CALLS(call) \
	call(crc32) \
	call(deflate) \
	call(deflateEnd) \
	call(deflateInit2_) \
	call(deflateReset) \
	call(inflate) \
	call(inflateEnd) \
	call(inflateInit2_) \
	call(inflateReset)

namespace libzip {
#define LIBRARY_POINTER(name) static decltype(&::name) name;
LIBZIP_CALLS(LIBRARY_POINTER)
}

namespace zlib {
ZLIB_CALLS(LIBRARY_POINTER)
#undef LIBRARY_POINTER
}

static status_t
load_libzip()
{
	static status_t status = B_NO_INIT;
	if (status != B_NO_INIT)
		return status;
	void* library = dlopen(LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
	void* compression = library != nullptr ? dlopen(ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL)
		: nullptr;
	status = compression != nullptr ? B_OK : B_NOT_SUPPORTED;
#define LIBRARY_LOOKUP(space, from, name) \
	if (status == B_OK) { \
		space::name = reinterpret_cast<decltype(space::name)>(dlsym(from, #name)); \
		if (space::name == nullptr) \
			status = B_NOT_SUPPORTED; \
	}
#define LIBZIP_LOOKUP(name) LIBRARY_LOOKUP(libzip, library, name)
#define ZLIB_LOOKUP(name) LIBRARY_LOOKUP(zlib, compression, name)
	LIBZIP_CALLS(LIBZIP_LOOKUP)
	ZLIB_CALLS(ZLIB_LOOKUP)
#undef ZLIB_LOOKUP
#undef LIBZIP_LOOKUP
#undef LIBRARY_LOOKUP
	return status;
}

static const uint16 be_field_id = 0x6542;	// "Be", Info-ZIP's BeOS attributes
static const uint16 time_field_id = 0x5455;	// "UT", Info-ZIP's extended timestamp
// The field's flag bit 0 says the block is stored as it is, without compression; unzip
// takes any other bit for a field it does not know.
static const uint8 be_flag_stored = 0x01;
static const uint8 time_flag_modified = 0x01;
// Before the block, the local field holds its size (32 bits) and the flags byte; the
// central field holds nothing else. The size is the block's as it is, also when the
// local field holds it compressed: then the method (16 bits) and the CRC-32 of the
// block as it is (32 bits) come before the compressed bytes, which for deflate are a
// raw stream, without zlib's header.
static const size_t be_head_size = 5;
static const size_t be_packed_head_size = 11;
static const uint16 method_stored = 0;
static const uint16 method_deflated = 8;
// The most that the local field can hold, the block with its header.
static const size_t be_field_room = be_head_size + zip_attr_block_room;
// The room that unpacking a block starts with; it doubles from there.
static const size_t unpack_step = 65536;
// The MS-DOS attribute of a directory, which Info-ZIP's zip sets beside the Unix mode.
static const uint32 dos_directory = 0x10;

static void
put_le32(uint8* out, uint32 value)
{
	out[0] = value & 0xFF;
	out[1] = (value >> 8) & 0xFF;
	out[2] = (value >> 16) & 0xFF;
	out[3] = value >> 24;
}

static void
put_le16(uint8* out, uint16 value)
{
	out[0] = value & 0xFF;
	out[1] = value >> 8;
}

static uint32
get_le32(const uint8* in)
{
	return in[0] | (in[1] << 8) | (in[2] << 16) | ((uint32)in[3] << 24);
}

static void
put_be(uint8* out, uint64 value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--) {
		out[i] = value & 0xFF;
		value >>= 8;
	}
}

static uint64
get_be(const uint8* in, int bytes)
{
	uint64 value = 0;
	for (int i = 0; i < bytes; i++)
		value = (value << 8) | in[i];
	return value;
}

// The status for an errno value that libzip kept. In a build against Haiku's host
// libraries libzip is still the host's, and its values are the host's errno values: the
// host libroot, which turns those into Haiku's as it reads errno, is asked for the one.
static status_t
status_from_libzip_errno(int error)
{
#if defined(BMTREE_HAIKU_KIT) && !defined(__HAIKU__)
	*__errno_location() = error;
	return status_from_errno(_haiku_build_errno());
#else
	return status_from_errno(error);
#endif
}

// libzip keeps the errno of a failed system call beside its own code; the errno says
// more ("No space left on device"), so it wins where there is one.
static status_t
status_of(zip_error_t* error)
{
	int system = libzip::zip_error_code_system(error);
	if (libzip::zip_error_system_type(error) == ZIP_ET_SYS && system != 0)
		return status_from_libzip_errno(system);
	switch (libzip::zip_error_code_zip(error)) {
	case ZIP_ER_OK:
		return B_OK;
	case ZIP_ER_EXISTS:
		return B_FILE_EXISTS;
	case ZIP_ER_NOENT:
		return B_ENTRY_NOT_FOUND;
	case ZIP_ER_MEMORY:
		return B_NO_MEMORY;
	case ZIP_ER_INVAL:
		return B_BAD_VALUE;
	case ZIP_ER_RDONLY:
		return B_READ_ONLY_DEVICE;
	case ZIP_ER_INUSE:
		return B_BUSY;
	case ZIP_ER_CANCELLED:
		return B_CANCELED;
	case ZIP_ER_COMPNOTSUPP:
	case ZIP_ER_ENCRNOTSUPP:
	case ZIP_ER_OPNOTSUPP:
		return B_NOT_SUPPORTED;
	case ZIP_ER_NOZIP:
	case ZIP_ER_INCONS:
	case ZIP_ER_CRC:
	case ZIP_ER_EOF:
	case ZIP_ER_ZLIB:
		return B_BAD_DATA;
	default:
		return B_IO_ERROR;
	}
}

static status_t
archive_status(zip_t* archive)
{
	status_t status = status_of(libzip::zip_get_error(archive));
	// A call that failed must not read as a success, whatever libzip kept.
	return status != B_OK ? status : B_IO_ERROR;
}

// The DOS date and time fields of a moment. They hold local time, two seconds apart, from
// 1980 to 2107; a moment outside that range gets the nearest end of it.
static void
dos_time_of(int64 seconds, uint16* dos_time, uint16* dos_date)
{
	time_t moment = (time_t)seconds;
	struct tm local;
	bool known = localtime_r(&moment, &local) != nullptr;
	if (!known || local.tm_year < 80 || local.tm_year > 207) {
		bool late = known ? local.tm_year > 207 : seconds > 0;
		memset(&local, 0, sizeof(local));
		local.tm_year = late ? 207 : 80;
		local.tm_mon = late ? 11 : 0;
		local.tm_mday = late ? 31 : 1;
		if (late) {
			local.tm_hour = 23;
			local.tm_min = 59;
			local.tm_sec = 59;
		}
	}
	*dos_date = ((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
	*dos_time = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
}

size_t
zip_attr_size(const char* name, size_t size)
{
	size_t head = strlen(name) + 1 + 12;
	return size <= SIZE_MAX - head ? head + size : SIZE_MAX;
}

status_t
add_zip_attr(uint8* block, size_t room, size_t* used, const char* name, type_code type,
	const void* data, size_t size)
{
	if (block == nullptr || used == nullptr || name == nullptr
		|| (data == nullptr && size > 0) || *used > room)
		return B_BAD_VALUE;
	size_t name_size = strlen(name) + 1;
	size_t left = room - *used;
	if (name_size > left || size > left || name_size + 12 + size > left)
		return B_TOO_MANY_ARGS;
	uint8* out = block + *used;
	memcpy(out, name, name_size);
	out += name_size;
	put_be(out, type, 4);
	put_be(out + 4, size, 8);
	if (size > 0)
		memcpy(out + 12, data, size);
	*used += name_size + 12 + size;
	return B_OK;
}

status_t
next_zip_attr(const uint8* block, size_t size, size_t* offset, zip_attr* attr)
{
	size_t at = *offset;
	if (at >= size)
		return B_ENTRY_NOT_FOUND;
	const uint8* name_end = (const uint8*)memchr(block + at, '\0', size - at);
	if (name_end == nullptr)
		return B_BAD_DATA;
	size_t head = name_end + 1 - block;
	if (size - head < 12)
		return B_BAD_DATA;
	uint64 length = get_be(block + head + 4, 8);
	if (length > size - head - 12)
		return B_BAD_DATA;
	attr->name = (const char*)(block + at);
	attr->type = get_be(block + head, 4);
	attr->data = block + head + 12;
	attr->size = length;
	*offset = head + 12 + length;
	return B_OK;
}

// How a name is given to libzip. A UTF-8 name is flagged as UTF-8, but libzip refuses
// that flag on a name with a control character other than tab, CR and LF (a title may
// hold one, such as the substitute for a byte that code page 1252 leaves undefined).
// Such a name is given unflagged: libzip then keeps its bytes as they are, and Info-ZIP's
// unzip takes an unflagged name from an archive made on Unix as it is stored.
static zip_flags_t
name_flags(const char* name)
{
	for (const uint8* p = (const uint8*)name; *p != '\0'; p++) {
		if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
			return ZIP_FL_ENC_GUESS;
	}
	return ZIP_FL_ENC_UTF_8;
}

// What can stand at an archive's path: a regular file, or nothing yet. Anything else is
// refused before it is opened, since opening a FIFO to read it would wait for a writer.
static status_t
check_archive_path(const char* path, bool may_be_missing)
{
	if (path == nullptr || *path == '\0')
		return B_BAD_VALUE;
	struct stat info;
	if (stat(path, &info) != 0)
		return errno == ENOENT && may_be_missing ? B_OK : status_from_errno(errno);
	if (S_ISDIR(info.st_mode))
		return B_IS_A_DIRECTORY;
	if (!S_ISREG(info.st_mode))
		return B_BAD_VALUE;
	return B_OK;
}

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

// Where an archive being written goes: libzip writes it through this source into a
// temporary file beside the path, whose name is made here rather than inside libzip, so
// that a second interrupting signal can remove it (see platform/Signals.h); it is renamed
// over the path only when whole. Nothing of a file at the path is ever read.
using bm::hold_interrupts;
using bm::release_interrupts;
using bm::set_interrupt_debris;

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
// replaces, or what the umask leaves of 0666 for a new one, as libzip's own does.
static zip_int64_t
begin_output(zip_output* out)
{
	struct stat info;
	mode_t mode;
	if (stat(out->path, &info) == 0) {
		mode = info.st_mode & 07777;
	} else {
		mode_t mask = umask(022);
		umask(mask);
		mode = 0666 & ~mask;
	}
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
	if (fchmod(out->fd, mode) != 0) {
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
	hold_interrupts();
	int result = rename(out->temporary, out->path);
	int error = host_errno();
	if (result != 0)
		unlink(out->temporary);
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

// libzip asks between entries while it writes the archive out whether to go on: not once
// a signal asked the program to end. It then removes the temporary file.
static int
cancel_on_interrupt(zip_t* /*archive*/, void* /*state*/)
{
	return bm::interrupt_signal() != 0 ? 1 : 0;
}

namespace bm {

BZipArchive::BZipArchive(const char* path, uint32 openMode)
	:
	fArchive(nullptr),
	fStatus(B_NO_INIT),
	fOpenTime(time(nullptr)),
	fEmptySource(nullptr),
	fField(nullptr),
	fDeflate(nullptr),
	fInflate(nullptr),
	fUnpacked(nullptr),
	fUnpackedRoom(0),
	fOutput(nullptr)
{
	fStatus = load_libzip();
	if (fStatus != B_OK)
		return;
	if (openMode != B_READ_ONLY) {
		fStatus = OpenForWriting(path);
		return;
	}
	fStatus = check_archive_path(path, false);
	if (fStatus != B_OK)
		return;
	zip_error_t error;
	libzip::zip_error_init(&error);
	zip_source_t* source = libzip::zip_source_file_create(path, 0, -1, &error);
	if (source != nullptr) {
		fArchive = libzip::zip_open_from_source(source, ZIP_RDONLY, &error);
		if (fArchive == nullptr)
			libzip::zip_source_free(source);
	}
	fStatus = fArchive != nullptr ? B_OK : status_of(&error);
	if (fStatus == B_OK && fArchive == nullptr)
		fStatus = B_IO_ERROR;
	libzip::zip_error_fini(&error);
}

BZipArchive::~BZipArchive()
{
	// The entries hold their own references to the empty source.
	if (fEmptySource != nullptr)
		libzip::zip_source_free(fEmptySource);
	if (fArchive != nullptr)
		libzip::zip_discard(fArchive);
	if (fOutput != nullptr) {
		drop_output(fOutput);
		libzip::zip_error_fini(&fOutput->error);
		delete fOutput;
	}
	delete[] fField;
	if (fDeflate != nullptr)
		zlib::deflateEnd(fDeflate);
	delete fDeflate;
	if (fInflate != nullptr)
		zlib::inflateEnd(fInflate);
	delete fInflate;
	delete[] fUnpacked;
}

status_t
BZipArchive::InitCheck() const
{
	return fStatus;
}

status_t
BZipArchive::OpenForWriting(const char* path)
{
	status_t status = check_archive_path(path, true);
	if (status != B_OK)
		return status;

	// libzip makes its temporary file, named as this one, only when the archive is
	// closed. Making one now finds a missing folder or one without room for a new file
	// before the run has done any work that it would then lose.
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

	fField = new (std::nothrow) uint8[be_field_room];
	if (fField == nullptr)
		return B_NO_MEMORY;
	fOutput = new (std::nothrow) zip_output;
	if (fOutput == nullptr)
		return B_NO_MEMORY;
	fOutput->fd = -1;
	fOutput->buffered = 0;
	libzip::zip_error_init(&fOutput->error);
	if (strlen(path) >= sizeof(fOutput->path))
		return B_NAME_TOO_LONG;
	strcpy(fOutput->path, path);
	// libzip reads nothing of an archive that is there, which stays until the new one
	// is renamed over it.
	zip_error_t zip_status;
	libzip::zip_error_init(&zip_status);
	fEmptySource = libzip::zip_source_buffer_create(nullptr, 0, 0, &zip_status);
	zip_source_t* source = fEmptySource != nullptr
		? libzip::zip_source_function_create(call_output, fOutput, &zip_status) : nullptr;
	if (source != nullptr) {
		fArchive = libzip::zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE,
			&zip_status);
		if (fArchive == nullptr)
			libzip::zip_source_free(source);
	}
	status = fArchive != nullptr ? B_OK : status_of(&zip_status);
	if (status == B_OK && fArchive == nullptr)
		status = B_IO_ERROR;
	libzip::zip_error_fini(&zip_status);
	if (status == B_OK)
		libzip::zip_register_cancel_callback_with_state(fArchive, cancel_on_interrupt,
			nullptr, nullptr);
	return status;
}

status_t
BZipArchive::AddDirectory(const char* name, int64* index)
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	zip_int64_t added = libzip::zip_dir_add(fArchive, name, name_flags(name));
	if (added < 0)
		return archive_status(fArchive);
	if (libzip::zip_file_set_external_attributes(fArchive, added, 0, ZIP_OPSYS_UNIX,
			((uint32)(S_IFDIR | 0755) << 16) | dos_directory) != 0)
		return archive_status(fArchive);
	if (index != nullptr)
		*index = added;
	return SetModificationTime(added, fOpenTime);
}

status_t
BZipArchive::AddFile(const char* name, const uint8* attributes, size_t size, int64* index)
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	// The field is made first: a block that does not fit adds nothing.
	uint16 field_size;
	status_t status = MakeAttributeField(attributes, size, &field_size);
	if (status != B_OK)
		return status;
	// Every file takes a reference to the one empty source: a source of its own would
	// cost each entry some hundred bytes more until the archive is written.
	libzip::zip_source_keep(fEmptySource);
	zip_int64_t added = libzip::zip_file_add(fArchive, name, fEmptySource, name_flags(name));
	if (added < 0) {
		libzip::zip_source_free(fEmptySource);
		return archive_status(fArchive);
	}
	if (libzip::zip_set_file_compression(fArchive, added, ZIP_CM_STORE, 0) != 0
		|| libzip::zip_file_set_external_attributes(fArchive, added, 0, ZIP_OPSYS_UNIX,
			(uint32)(S_IFREG | 0644) << 16) != 0)
		status = archive_status(fArchive);
	if (status == B_OK)
		status = SetAttributeField(added, field_size);
	// A file that failed is not left half made in the archive.
	if (status != B_OK) {
		libzip::zip_delete(fArchive, added);
		return status;
	}
	if (index != nullptr)
		*index = added;
	return B_OK;
}

status_t
BZipArchive::ReplaceFile(int64 index, const uint8* attributes, size_t size)
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	uint16 field_size;
	status_t status = MakeAttributeField(attributes, size, &field_size);
	if (status != B_OK)
		return status;
	return SetAttributeField(index, field_size);
}

// Builds the local "Be" field for the block in fField: the block as it is when it fits,
// else deflated. EOVERFLOW when not even the deflated block fits; 0 bytes for no block.
status_t
BZipArchive::MakeAttributeField(const uint8* attributes, size_t size, uint16* fieldSize)
{
	if (attributes == nullptr && size > 0)
		return B_BAD_VALUE;
	*fieldSize = 0;
	if (size == 0)
		return B_OK;
	// Only an archive being written has room for a field.
	if (fField == nullptr)
		return status_from_errno(EROFS);
	if (size > UINT32_MAX)
		return status_from_errno(EOVERFLOW);
	put_le32(fField, size);
	if (size <= zip_attr_block_room) {
		fField[4] = be_flag_stored;
		memcpy(fField + be_head_size, attributes, size);
		*fieldSize = be_head_size + size;
		return B_OK;
	}

	// The same stream serves every large block of the archive.
	if (fDeflate == nullptr) {
		fDeflate = new (std::nothrow) z_stream();
		if (fDeflate == nullptr)
			return B_NO_MEMORY;
		// The room is what counts, not the time: the best compression lets the most fit.
		if (zlib::deflateInit2_(fDeflate, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY, ZLIB_VERSION, (int)sizeof(z_stream)) != Z_OK) {
			delete fDeflate;
			fDeflate = nullptr;
			return B_NO_MEMORY;
		}
	} else if (zlib::deflateReset(fDeflate) != Z_OK) {
		return status_from_errno(EIO);
	}
	fField[4] = 0;
	put_le16(fField + 5, method_deflated);
	put_le32(fField + 7, zlib::crc32(0, attributes, size));
	fDeflate->next_in = const_cast<Bytef*>(attributes);
	fDeflate->avail_in = size;
	fDeflate->next_out = fField + be_packed_head_size;
	fDeflate->avail_out = be_field_room - be_packed_head_size;
	// Told to finish, deflate stops where the room ends; it has not ended the stream then.
	int result = zlib::deflate(fDeflate, Z_FINISH);
	if (result != Z_STREAM_END)
		return status_from_errno(result == Z_OK || result == Z_BUF_ERROR ? EOVERFLOW : EIO);
	*fieldSize = be_field_room - fDeflate->avail_out;
	return B_OK;
}

// Gives the file at index the time of opening and the field that fField holds, in place
// of the ones it had. Haiku's unzip reads only the local field; the central field is the
// short form that Info-ZIP's zip writes, which says what the local one holds.
status_t
BZipArchive::SetAttributeField(int64 index, uint16 fieldSize)
{
	status_t status = SetModificationTime(index, fOpenTime);
	if (status != B_OK)
		return status;
	libzip::zip_file_extra_field_delete_by_id(fArchive, index, be_field_id, ZIP_EXTRA_FIELD_ALL,
		ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
	if (fieldSize == 0)
		return B_OK;
	return SetExtraField(index, be_field_id, fField, fieldSize, fField, be_head_size);
}

status_t
BZipArchive::SetModificationTime(int64 index, int64 seconds)
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	uint16 dos_time, dos_date;
	dos_time_of(seconds, &dos_time, &dos_date);
	if (libzip::zip_file_set_dostime(fArchive, index, dos_time, dos_date, 0) != 0)
		return archive_status(fArchive);
	libzip::zip_file_extra_field_delete_by_id(fArchive, index, time_field_id, ZIP_EXTRA_FIELD_ALL,
		ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
	// unzip takes a value with the top bit set for a time after 2038 when the DOS date
	// says so, which it does here; a time beyond 32 bits keeps only the DOS fields.
	if (seconds < 0 || seconds > (int64)UINT32_MAX)
		return B_OK;
	uint8 field[5];
	field[0] = time_flag_modified;
	put_le32(field + 1, (uint32)seconds);
	return SetExtraField(index, time_field_id, field, sizeof(field), field, sizeof(field));
}

// Sets a field in the local header and in the central directory. When both copies are the
// same, libzip keeps one.
status_t
BZipArchive::SetExtraField(int64 index, uint16 id, const uint8* local, uint16 localSize,
	const uint8* central, uint16 centralSize)
{
	if (local == central && localSize == centralSize) {
		if (libzip::zip_file_extra_field_set(fArchive, index, id, ZIP_EXTRA_FIELD_NEW, local,
				localSize, ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
			return archive_status(fArchive);
		return B_OK;
	}
	if (libzip::zip_file_extra_field_set(fArchive, index, id, ZIP_EXTRA_FIELD_NEW, local, localSize,
			ZIP_FL_LOCAL) != 0
		|| libzip::zip_file_extra_field_set(fArchive, index, id, ZIP_EXTRA_FIELD_NEW, central,
			centralSize, ZIP_FL_CENTRAL) != 0)
		return archive_status(fArchive);
	return B_OK;
}

status_t
BZipArchive::Close()
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	if (fEmptySource != nullptr)
		libzip::zip_source_free(fEmptySource);
	fEmptySource = nullptr;
	status_t status = B_OK;
	if (libzip::zip_close(fArchive) != 0) {
		// The temporary file is removed; what was at the path is untouched.
		status = archive_status(fArchive);
		libzip::zip_discard(fArchive);
	}
	fArchive = nullptr;
	fStatus = B_NO_INIT;
	return status;
}

status_t
BZipArchive::FindEntry(const char* name, int64* index) const
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	// libzip's own look-up compares a name that it did not take as UTF-8 in a converted
	// form, so the names are compared here as they are stored.
	zip_int64_t count = libzip::zip_get_num_entries(fArchive, 0);
	for (zip_int64_t i = 0; i < count; i++) {
		const char* stored = libzip::zip_get_name(fArchive, i, ZIP_FL_ENC_RAW);
		if (stored != nullptr && strcmp(stored, name) == 0) {
			if (index != nullptr)
				*index = i;
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

int64
BZipArchive::CountEntries() const
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	return libzip::zip_get_num_entries(fArchive, 0);
}

status_t
BZipArchive::GetEntryInfo(int64 index, zip_entry_info* info) const
{
	if (fArchive == nullptr)
		return B_NO_INIT;
	// The name as it is stored, as unzip on a Unix host takes it.
	info->name = libzip::zip_get_name(fArchive, index, ZIP_FL_ENC_RAW);
	if (info->name == nullptr)
		return archive_status(fArchive);
	size_t length = strlen(info->name);
	info->is_directory = length > 0 && info->name[length - 1] == '/';
	info->attributes = nullptr;
	info->attributes_size = 0;

	// The extended timestamp holds the time itself; the DOS fields only the local time,
	// to two seconds.
	zip_uint16_t size;
	const zip_uint8_t* field = libzip::zip_file_extra_field_get_by_id(fArchive, index, time_field_id,
		0, &size, ZIP_FL_CENTRAL);
	if (field != nullptr && size >= 5 && (field[0] & time_flag_modified) != 0) {
		info->modified = get_le32(field + 1);
	} else {
		zip_stat_t stat;
		if (libzip::zip_stat_index(fArchive, index, 0, &stat) != 0)
			return archive_status(fArchive);
		info->modified = (stat.valid & ZIP_STAT_MTIME) != 0 ? stat.mtime : 0;
	}

	libzip::zip_error_clear(fArchive);
	field = libzip::zip_file_extra_field_get_by_id(fArchive, index, be_field_id, 0, &size,
		ZIP_FL_LOCAL);
	if (field == nullptr) {
		int code = libzip::zip_error_code_zip(libzip::zip_get_error(fArchive));
		return code == ZIP_ER_NOENT || code == ZIP_ER_OK ? B_OK : archive_status(fArchive);
	}
	// The same checks as unzip's: no flag it does not know, and a stored block whose
	// size is what the field says.
	if (size < be_head_size || (field[4] & ~be_flag_stored) != 0)
		return B_BAD_DATA;
	if ((field[4] & be_flag_stored) == 0)
		return UnpackAttributes(field, size, info);
	if (get_le32(field) != size - be_head_size)
		return B_BAD_DATA;
	info->attributes = field + be_head_size;
	info->attributes_size = size - be_head_size;
	return B_OK;
}

// Unpacks the compressed block of a local "Be" field of size bytes, as unzip does: its
// bytes must come to the size that the field gives, with the CRC-32 that it gives.
status_t
BZipArchive::UnpackAttributes(const uint8* field, size_t size, zip_entry_info* info) const
{
	if (size < be_packed_head_size)
		return B_BAD_DATA;
	uint32 expected = get_le32(field);
	uint16 method = field[5] | (field[6] << 8);
	uint32 crc = get_le32(field + 7);
	const uint8* packed = field + be_packed_head_size;
	size_t packed_size = size - be_packed_head_size;
	const uint8* block = packed;
	if (method == method_stored) {
		if (packed_size != expected)
			return B_BAD_DATA;
	} else if (method == method_deflated) {
		if (fInflate == nullptr) {
			fInflate = new (std::nothrow) z_stream();
			if (fInflate == nullptr)
				return B_NO_MEMORY;
			if (zlib::inflateInit2_(fInflate, -MAX_WBITS, ZLIB_VERSION, (int)sizeof(z_stream))
					!= Z_OK) {
				delete fInflate;
				fInflate = nullptr;
				return B_NO_MEMORY;
			}
		} else if (zlib::inflateReset(fInflate) != Z_OK) {
			return status_from_errno(EIO);
		}
		fInflate->next_in = const_cast<Bytef*>(packed);
		fInflate->avail_in = packed_size;
		// The room grows with what the stream really gives, not with the size that the
		// field claims, and one byte past that size shows a stream that gives more.
		size_t produced = 0;
		int result = Z_OK;
		while (result != Z_STREAM_END) {
			if (produced == fUnpackedRoom) {
				if (produced > expected)
					return B_BAD_DATA;
				size_t room = fUnpackedRoom < unpack_step ? unpack_step : 2 * fUnpackedRoom;
				if (room > (size_t)expected + 1)
					room = (size_t)expected + 1;
				uint8* grown = new (std::nothrow) uint8[room];
				if (grown == nullptr)
					return B_NO_MEMORY;
				if (produced > 0)
					memcpy(grown, fUnpacked, produced);
				delete[] fUnpacked;
				fUnpacked = grown;
				fUnpackedRoom = room;
			}
			size_t room = fUnpackedRoom - produced;
			fInflate->next_out = fUnpacked + produced;
			fInflate->avail_out = room < UINT_MAX ? room : UINT_MAX;
			uInt offered = fInflate->avail_out;
			result = zlib::inflate(fInflate, Z_NO_FLUSH);
			produced += offered - fInflate->avail_out;
			if (result == Z_MEM_ERROR)
				return B_NO_MEMORY;
			// Without an end, a stream that gives nothing more is cut short.
			if (result != Z_OK && result != Z_STREAM_END)
				return B_BAD_DATA;
		}
		if (produced != expected)
			return B_BAD_DATA;
		block = fUnpacked;
	} else {
		return B_NOT_SUPPORTED;
	}
	if (zlib::crc32(0, block, expected) != crc)
		return B_BAD_DATA;
	info->attributes = block;
	info->attributes_size = expected;
	return B_OK;
}

}	// namespace bm
