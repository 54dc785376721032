// libzip and zlib, loaded by name when the first archive is opened, and the statuses that
// libzip's errors stand for. Only the zip files of the platform layer include this.
#ifndef PLATFORM_ZIP_LIBRARY_H
#define PLATFORM_ZIP_LIBRARY_H

#include <zip.h>
#include <zlib.h>

#include "platform/SupportDefs.h"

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

// The calls are made through these pointers, set by load_libzip().
namespace libzip {
#define LIBRARY_POINTER(name) extern decltype(&::name) name;
LIBZIP_CALLS(LIBRARY_POINTER)
}

namespace zlib {
ZLIB_CALLS(LIBRARY_POINTER)
#undef LIBRARY_POINTER
}

// Loads both libraries and looks up every call, once; B_NOT_SUPPORTED when one of them
// is missing. Later calls return the first one's status.
status_t load_libzip();
// The status for what a libzip error holds.
status_t status_of(zip_error_t* error);
// The status for the archive's last error, never B_OK: a call that failed must not read
// as a success, whatever libzip kept.
status_t archive_status(zip_t* archive);

#endif
