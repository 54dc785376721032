// Loading libzip and zlib, and the statuses that libzip's errors stand for.
#include "platform/ZipLibrary.h"

#include <dlfcn.h>
#include <errno.h>

#include "platform/Errors.h"

namespace libzip {
#define LIBRARY_POINTER(name) decltype(&::name) name;
LIBZIP_CALLS(LIBRARY_POINTER)
}

namespace zlib {
ZLIB_CALLS(LIBRARY_POINTER)
#undef LIBRARY_POINTER
}

status_t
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
status_t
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

status_t
archive_status(zip_t* archive)
{
	status_t status = status_of(libzip::zip_get_error(archive));
	return status != B_OK ? status : B_IO_ERROR;
}
