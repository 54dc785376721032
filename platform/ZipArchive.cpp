// Zip archives over libzip, written whole or read: their entries, names and times.
#include "platform/ZipArchive.h"

#include <errno.h>
#include <fcntl.h>
#include <new>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Signals.h"
#include "platform/ZipLibrary.h"
#include "platform/ZipOutput.h"

static const uint16 time_field_id = 0x5455;	// "UT", Info-ZIP's extended timestamp
static const uint8 time_flag_modified = 0x01;
// The MS-DOS attribute of a directory, which Info-ZIP's zip sets beside the Unix mode.
static const uint32 dos_directory = 0x10;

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

// Opens an archive over source, which it then holds; a source that cannot be opened is
// freed, and the status is what error keeps. No source (nullptr) is an error kept too.
static status_t
open_archive(zip_source_t* source, int flags, zip_error_t* error, zip_t** archive)
{
	*archive = nullptr;
	if (source != nullptr) {
		*archive = libzip::zip_open_from_source(source, flags, error);
		if (*archive == nullptr)
			libzip::zip_source_free(source);
	}
	status_t status = *archive != nullptr ? B_OK : status_of(error);
	// A call that failed must not read as a success, whatever libzip kept.
	return status == B_OK && *archive == nullptr ? B_IO_ERROR : status;
}

// libzip asks between entries while it writes the archive out whether to go on: not once
// a signal asked the program to end. It then removes the temporary file.
static int
cancel_on_interrupt(zip_t* /*archive*/, void* /*state*/)
{
	return bm::interrupt_signal() != 0 ? 1 : 0;
}

// What is wrong with an archive that begins as a zip file does and that libzip refused
// with this code.
static const char*
damage_of(int code)
{
	switch (code) {
	case ZIP_ER_NOZIP:
		return "its central directory is missing (cut short?)";
	case ZIP_ER_INCONS:
		return "its central directory does not match its entries";
	case ZIP_ER_EOF:
		return "it ends before its central directory does";
	case ZIP_ER_CRC:
		return "a checksum is wrong";
	default:
		return "its central directory cannot be read";
	}
}

namespace bm {

bool
is_zip_file(const char* path)
{
	struct stat info;
	if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return false;
	uint8 start[4];
	ssize_t got = read(fd, start, sizeof(start));
	close(fd);
	return got == (ssize_t)sizeof(start) && start[0] == 'P' && start[1] == 'K'
		&& ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

BZipArchive::BZipArchive(const char* path, uint32 openMode)
	:
	fArchive(nullptr),
	fStatus(B_NO_INIT),
	fDamage(nullptr),
	fOpenTime(time(nullptr)),
	fEmptySource(nullptr),
	fField(nullptr),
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
	fStatus = open_archive(source, ZIP_RDONLY, &error, &fArchive);
	if (fStatus == B_BAD_DATA && is_zip_file(path))
		fDamage = damage_of(libzip::zip_error_code_zip(&error));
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
		end_zip_output(fOutput);
		delete fOutput;
	}
	delete[] fField;
}

status_t
BZipArchive::InitCheck() const
{
	return fStatus;
}

const char*
BZipArchive::Damage() const
{
	return fDamage;
}

status_t
BZipArchive::OpenForWriting(const char* path)
{
	status_t status = check_archive_path(path, true);
	if (status != B_OK)
		return status;

	// The temporary file is made only when the archive is written out; one made now
	// finds a folder that would refuse it before the run has done any work.
	status = check_output_folder(path);
	if (status != B_OK)
		return status;

	fField = new (std::nothrow) uint8[be_field_room];
	if (fField == nullptr)
		return B_NO_MEMORY;
	fOutput = new (std::nothrow) zip_output;
	if (fOutput == nullptr)
		return B_NO_MEMORY;
	status = init_zip_output(fOutput, path);
	if (status != B_OK)
		return status;
	// libzip reads nothing of an archive that is there, which stays until the new one
	// is renamed over it.
	zip_error_t zip_status;
	libzip::zip_error_init(&zip_status);
	fEmptySource = libzip::zip_source_buffer_create(nullptr, 0, 0, &zip_status);
	zip_source_t* source = fEmptySource != nullptr
		? zip_output_source(fOutput, &zip_status) : nullptr;
	status = open_archive(source, ZIP_CREATE | ZIP_TRUNCATE, &zip_status, &fArchive);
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
	return status != B_OK ? status : SetAttributeField(index, field_size);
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
	return fCodec.Pack(attributes, size, fField, fieldSize);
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
	const uint8* block;
	size_t block_size;
	status_t status = fCodec.Unpack(field, size, &block, &block_size);
	if (status != B_OK)
		return status;
	info->attributes = block;
	info->attributes_size = block_size;
	return B_OK;
}

}	// namespace bm
