/*
 * A fault shim for the end-to-end tests, loaded into the converter with LD_PRELOAD.
 *
 * It makes one chosen call of the converter fail with a chosen errno, without touching
 * permissions, so that it works for root as well. The environment chooses the call:
 *
 *   BMTREE_FAULT_CALL    read, mkdir, open (open, openat and their 64-bit and checking
 *                        forms), fsetxattr, setxattr (setxattr and lsetxattr),
 *                        time (futimens and utimensat), write (write, and fwrite on a
 *                        stream over a counted descriptor), rename (rename, counted
 *                        by the name it gives), or fstatvfs (and fstatvfs64)
 *   BMTREE_FAULT_NTH     which counted call of that kind fails, from 1; later ones pass
 *   BMTREE_FAULT_ERRNO   the errno it fails with: a name such as EIO or a number
 *   BMTREE_FAULT_PREFIX  the directory whose calls are counted
 *   BMTREE_FAULT_LOG     optional: a file to which every counted call is appended
 *   BMTREE_FAULT_FULL    optional: when 1, every counted fstatvfs that passes says that
 *                        no block is left, as on a full disk
 *   BMTREE_FAULT_STOP    optional: "<kind> <nth>" for mkdir, open, write or rename: once
 *                        the nth counted call of that kind has returned, the process
 *                        stops itself with SIGSTOP, so that a test can send it signals
 *                        at that very point and then continue it
 *
 * Only the converter's own work is counted, so that the numbers do not depend on the C
 * library, the dynamic loader or a sanitizer runtime: a call that names a path counts
 * when that path lies under the prefix (a relative path is taken against the working
 * directory), and a call on a descriptor counts when the descriptor was opened here on
 * such a path. Without a prefix nothing is counted and every call passes.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

enum call_kind {
	CALL_NONE,
	CALL_READ,
	CALL_MKDIR,
	CALL_OPEN,
	CALL_FSETXATTR,
	CALL_SETXATTR,
	CALL_TIME,
	CALL_WRITE,
	CALL_RENAME,
	CALL_FSTATVFS,
	CALL_KINDS
};

static const char* const kind_names[CALL_KINDS] = {
	"none", "read", "mkdir", "open", "fsetxattr", "setxattr", "time", "write",
	"rename", "fstatvfs",
};

struct errno_name {
	const char* name;
	int value;
};

static const struct errno_name errno_names[] = {
	{"EACCES", EACCES}, {"EDQUOT", EDQUOT}, {"EEXIST", EEXIST}, {"EFBIG", EFBIG},
	{"EINTR", EINTR}, {"EINVAL", EINVAL}, {"EIO", EIO}, {"EISDIR", EISDIR},
	{"ELOOP", ELOOP}, {"EMFILE", EMFILE}, {"EMLINK", EMLINK},
	{"ENAMETOOLONG", ENAMETOOLONG}, {"ENFILE", ENFILE}, {"ENOENT", ENOENT},
	{"ENOMEM", ENOMEM}, {"ENOSPC", ENOSPC}, {"ENOTDIR", ENOTDIR}, {"ENOTSUP", ENOTSUP},
	{"EOPNOTSUPP", EOPNOTSUPP}, {"EPERM", EPERM}, {"ERANGE", ERANGE}, {"EROFS", EROFS},
	{"E2BIG", E2BIG},
};

/* Descriptors below this are tracked; the converter never holds more than a few. */
#define TRACKED_FDS 4096

static int ready;
static enum call_kind fault_kind = CALL_NONE;
static long fault_nth;
static int fault_errno = EIO;
static char prefix[PATH_MAX];
static char real_prefix[PATH_MAX];
static int log_fd = -1;
static int report_full;
static enum call_kind stop_kind = CALL_NONE;
static long stop_nth;
static int stop_due;
static long counts[CALL_KINDS];
static unsigned char tracked[TRACKED_FDS];

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_read_chk)(int, void*, size_t, size_t);
static int (*real_mkdir)(const char*, mode_t);
static int (*real_mkdirat)(int, const char*, mode_t);
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
static int (*real_open_2)(const char*, int);
static int (*real_open64_2)(const char*, int);
static int (*real_openat_2)(int, const char*, int);
static int (*real_openat64_2)(int, const char*, int);
static int (*real_close)(int);
static int (*real_fsetxattr)(int, const char*, const void*, size_t, int);
static int (*real_setxattr)(const char*, const char*, const void*, size_t, int);
static int (*real_lsetxattr)(const char*, const char*, const void*, size_t, int);
static int (*real_futimens)(int, const struct timespec*);
static int (*real_utimensat)(int, const char*, const struct timespec*, int);
static ssize_t (*real_write)(int, const void*, size_t);
static size_t (*real_fwrite)(const void*, size_t, size_t, FILE*);
static int (*real_rename)(const char*, const char*);
static int (*real_fstatvfs)(int, struct statvfs*);
static int (*real_fstatvfs64)(int, struct statvfs64*);

static void*
next_symbol(const char* name)
{
	return dlsym(RTLD_NEXT, name);
}

static void
strip_slashes(char* path)
{
	size_t length = strlen(path);
	while (length > 1 && path[length - 1] == '/')
		path[--length] = '\0';
}

static int
parse_errno(const char* text)
{
	size_t i;
	if (text == NULL || *text == '\0')
		return EIO;
	for (i = 0; i < sizeof(errno_names) / sizeof(errno_names[0]); i++)
		if (strcmp(text, errno_names[i].name) == 0)
			return errno_names[i].value;
	if (atoi(text) > 0)
		return atoi(text);
	return EIO;
}

static void
set_up(void)
{
	const char* text;
	int i;

	if (ready)
		return;
	ready = 1;
	real_read = (ssize_t (*)(int, void*, size_t))next_symbol("read");
	real_read_chk = (ssize_t (*)(int, void*, size_t, size_t))next_symbol("__read_chk");
	real_mkdir = (int (*)(const char*, mode_t))next_symbol("mkdir");
	real_mkdirat = (int (*)(int, const char*, mode_t))next_symbol("mkdirat");
	real_open = (int (*)(const char*, int, ...))next_symbol("open");
	real_open64 = (int (*)(const char*, int, ...))next_symbol("open64");
	real_openat = (int (*)(int, const char*, int, ...))next_symbol("openat");
	real_openat64 = (int (*)(int, const char*, int, ...))next_symbol("openat64");
	real_open_2 = (int (*)(const char*, int))next_symbol("__open_2");
	real_open64_2 = (int (*)(const char*, int))next_symbol("__open64_2");
	real_openat_2 = (int (*)(int, const char*, int))next_symbol("__openat_2");
	real_openat64_2 = (int (*)(int, const char*, int))next_symbol("__openat64_2");
	real_close = (int (*)(int))next_symbol("close");
	real_fsetxattr = (int (*)(int, const char*, const void*, size_t, int))
		next_symbol("fsetxattr");
	real_setxattr = (int (*)(const char*, const char*, const void*, size_t, int))
		next_symbol("setxattr");
	real_lsetxattr = (int (*)(const char*, const char*, const void*, size_t, int))
		next_symbol("lsetxattr");
	real_futimens = (int (*)(int, const struct timespec*))next_symbol("futimens");
	real_utimensat = (int (*)(int, const char*, const struct timespec*, int))
		next_symbol("utimensat");
	real_write = (ssize_t (*)(int, const void*, size_t))next_symbol("write");
	real_fwrite = (size_t (*)(const void*, size_t, size_t, FILE*))next_symbol("fwrite");
	real_rename = (int (*)(const char*, const char*))next_symbol("rename");
	real_fstatvfs = (int (*)(int, struct statvfs*))next_symbol("fstatvfs");
	real_fstatvfs64 = (int (*)(int, struct statvfs64*))next_symbol("fstatvfs64");

	text = getenv("BMTREE_FAULT_CALL");
	if (text != NULL) {
		for (i = 1; i < CALL_KINDS; i++)
			if (strcmp(text, kind_names[i]) == 0)
				fault_kind = (enum call_kind)i;
	}
	text = getenv("BMTREE_FAULT_NTH");
	fault_nth = text != NULL ? atol(text) : 0;
	fault_errno = parse_errno(getenv("BMTREE_FAULT_ERRNO"));

	text = getenv("BMTREE_FAULT_PREFIX");
	if (text != NULL && *text != '\0' && strlen(text) < sizeof(prefix)) {
		strcpy(prefix, text);
		strip_slashes(prefix);
		/* The converter makes paths absolute from getcwd(), which resolves links. */
		if (realpath(prefix, real_prefix) == NULL)
			real_prefix[0] = '\0';
	}

	text = getenv("BMTREE_FAULT_STOP");
	if (text != NULL) {
		const char* space = strchr(text, ' ');
		for (i = 1; space != NULL && i < CALL_KINDS; i++) {
			if (strlen(kind_names[i]) == (size_t)(space - text)
				&& strncmp(text, kind_names[i], space - text) == 0) {
				stop_kind = (enum call_kind)i;
				stop_nth = atol(space + 1);
			}
		}
	}

	text = getenv("BMTREE_FAULT_FULL");
	report_full = text != NULL && strcmp(text, "1") == 0;

	text = getenv("BMTREE_FAULT_LOG");
	if (text != NULL && *text != '\0' && real_open != NULL)
		log_fd = real_open(text, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static int
starts_with_dir(const char* path, const char* dir)
{
	size_t length = strlen(dir);
	if (length == 0 || strncmp(path, dir, length) != 0)
		return 0;
	return path[length] == '\0' || path[length] == '/' || strcmp(dir, "/") == 0;
}

/* Whether a path, taken against dirfd as the call would take it, lies under the prefix. */
static int
under_prefix(int dirfd, const char* path)
{
	char full[PATH_MAX * 2];
	char base[PATH_MAX];

	if (prefix[0] == '\0' || path == NULL)
		return 0;
	if (path[0] == '/') {
		snprintf(full, sizeof(full), "%s", path);
	} else {
		if (dirfd == AT_FDCWD) {
			if (getcwd(base, sizeof(base)) == NULL)
				return 0;
		} else {
			char link[64];
			ssize_t length;
			snprintf(link, sizeof(link), "/proc/self/fd/%d", dirfd);
			length = readlink(link, base, sizeof(base) - 1);
			if (length < 0)
				return 0;
			base[length] = '\0';
		}
		snprintf(full, sizeof(full), "%s/%s", base, path);
	}
	return starts_with_dir(full, prefix)
		|| (real_prefix[0] != '\0' && starts_with_dir(full, real_prefix));
}

static int
is_tracked(int fd)
{
	return fd >= 0 && fd < TRACKED_FDS && tracked[fd];
}

static void
set_tracked(int fd, int on)
{
	if (fd >= 0 && fd < TRACKED_FDS)
		tracked[fd] = (unsigned char)on;
}

static void
log_call(enum call_kind kind, long nth, const char* what, int fails)
{
	char line[PATH_MAX + 128];
	int length;
	if (log_fd < 0)
		return;
	length = snprintf(line, sizeof(line), "%s %ld %s%s\n", kind_names[kind], nth, what,
		fails ? " FAILS" : "");
	if (length > 0) {
		if ((size_t)length >= sizeof(line))
			length = sizeof(line) - 1;
		if (write(log_fd, line, length) < 0) {
			/* Nothing to be done: the log only helps a reader of the tests. */
		}
	}
}

/* Counts one call of a kind; true when this is the one to fail. */
static int
count_call(enum call_kind kind, const char* what)
{
	long nth = ++counts[kind];
	int fails = kind == fault_kind && nth == fault_nth;
	log_call(kind, nth, what, fails);
	if (kind == stop_kind && nth == stop_nth)
		stop_due = 1;
	return fails;
}

/* Called after a call that may be the one to stop at, with what it returned; errno is
 * kept for the caller. */
static long
stop_if_due(long returned)
{
	if (stop_due) {
		int saved = errno;
		stop_due = 0;
		raise(SIGSTOP);
		errno = saved;
	}
	return returned;
}

static int
counted_path_call(enum call_kind kind, int dirfd, const char* path)
{
	if (!under_prefix(dirfd, path))
		return 0;
	return count_call(kind, path);
}

static int
counted_fd_call(enum call_kind kind, int fd)
{
	char what[32];
	if (!is_tracked(fd))
		return 0;
	snprintf(what, sizeof(what), "fd %d", fd);
	return count_call(kind, what);
}

static int
fail(void)
{
	errno = fault_errno;
	return -1;
}

ssize_t
read(int fd, void* buffer, size_t size)
{
	set_up();
	if (counted_fd_call(CALL_READ, fd))
		return fail();
	return real_read(fd, buffer, size);
}

ssize_t
__read_chk(int fd, void* buffer, size_t size, size_t room)
{
	set_up();
	if (counted_fd_call(CALL_READ, fd))
		return fail();
	return real_read_chk(fd, buffer, size, room);
}

int
mkdir(const char* path, mode_t mode)
{
	set_up();
	if (counted_path_call(CALL_MKDIR, AT_FDCWD, path))
		return fail();
	return (int)stop_if_due(real_mkdir(path, mode));
}

int
mkdirat(int dirfd, const char* path, mode_t mode)
{
	set_up();
	if (counted_path_call(CALL_MKDIR, dirfd, path))
		return fail();
	return (int)stop_if_due(real_mkdirat(dirfd, path, mode));
}

static int
takes_mode(int flags)
{
	return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* Counts an open, and tracks the descriptor it gave when it was on a counted path. */
static int
after_open(int counted, int fd)
{
	if (fd >= 0)
		set_tracked(fd, counted);
	return fd;
}

#define OPEN_WRAPPER(name, real)                                                       \
	int name(const char* path, int flags, ...)                                         \
	{                                                                                  \
		mode_t mode = 0;                                                               \
		int counted;                                                                   \
		set_up();                                                                      \
		if (takes_mode(flags)) {                                                       \
			va_list args;                                                              \
			va_start(args, flags);                                                     \
			mode = va_arg(args, mode_t);                                               \
			va_end(args);                                                              \
		}                                                                              \
		counted = under_prefix(AT_FDCWD, path);                                        \
		if (counted && count_call(CALL_OPEN, path))                                    \
			return fail();                                                             \
		return (int)stop_if_due(after_open(counted, real(path, flags, mode)));         \
	}

#define OPENAT_WRAPPER(name, real)                                                     \
	int name(int dirfd, const char* path, int flags, ...)                              \
	{                                                                                  \
		mode_t mode = 0;                                                               \
		int counted;                                                                   \
		set_up();                                                                      \
		if (takes_mode(flags)) {                                                       \
			va_list args;                                                              \
			va_start(args, flags);                                                     \
			mode = va_arg(args, mode_t);                                               \
			va_end(args);                                                              \
		}                                                                              \
		counted = under_prefix(dirfd, path);                                           \
		if (counted && count_call(CALL_OPEN, path))                                    \
			return fail();                                                             \
		return (int)stop_if_due(after_open(counted, real(dirfd, path, flags, mode)));  \
	}

OPEN_WRAPPER(open, real_open)
OPEN_WRAPPER(open64, real_open64)
OPENAT_WRAPPER(openat, real_openat)
OPENAT_WRAPPER(openat64, real_openat64)

#define OPEN_CHK_WRAPPER(name, real)                                                   \
	int name(const char* path, int flags)                                              \
	{                                                                                  \
		int counted;                                                                   \
		set_up();                                                                      \
		counted = under_prefix(AT_FDCWD, path);                                        \
		if (counted && count_call(CALL_OPEN, path))                                    \
			return fail();                                                             \
		return (int)stop_if_due(after_open(counted, real(path, flags)));               \
	}

#define OPENAT_CHK_WRAPPER(name, real)                                                 \
	int name(int dirfd, const char* path, int flags)                                   \
	{                                                                                  \
		int counted;                                                                   \
		set_up();                                                                      \
		counted = under_prefix(dirfd, path);                                           \
		if (counted && count_call(CALL_OPEN, path))                                    \
			return fail();                                                             \
		return (int)stop_if_due(after_open(counted, real(dirfd, path, flags)));        \
	}

OPEN_CHK_WRAPPER(__open_2, real_open_2)
OPEN_CHK_WRAPPER(__open64_2, real_open64_2)
OPENAT_CHK_WRAPPER(__openat_2, real_openat_2)
OPENAT_CHK_WRAPPER(__openat64_2, real_openat64_2)

int
close(int fd)
{
	set_up();
	set_tracked(fd, 0);
	return real_close(fd);
}

int
fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
	set_up();
	if (counted_fd_call(CALL_FSETXATTR, fd))
		return fail();
	return real_fsetxattr(fd, name, value, size, flags);
}

int
setxattr(const char* path, const char* name, const void* value, size_t size, int flags)
{
	set_up();
	if (counted_path_call(CALL_SETXATTR, AT_FDCWD, path))
		return fail();
	return real_setxattr(path, name, value, size, flags);
}

int
lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags)
{
	set_up();
	if (counted_path_call(CALL_SETXATTR, AT_FDCWD, path))
		return fail();
	return real_lsetxattr(path, name, value, size, flags);
}

int
futimens(int fd, const struct timespec times[2])
{
	set_up();
	if (counted_fd_call(CALL_TIME, fd))
		return fail();
	return real_futimens(fd, times);
}

int
utimensat(int dirfd, const char* path, const struct timespec times[2], int flags)
{
	set_up();
	if (counted_path_call(CALL_TIME, dirfd, path))
		return fail();
	return real_utimensat(dirfd, path, times, flags);
}

ssize_t
write(int fd, const void* buffer, size_t size)
{
	set_up();
	if (counted_fd_call(CALL_WRITE, fd))
		return fail();
	return (ssize_t)stop_if_due(real_write(fd, buffer, size));
}

/* A stream's own writes happen inside the C library, where they cannot be caught, so
 * the stream is failed at the call that hands it the bytes. */
size_t
fwrite(const void* buffer, size_t size, size_t count, FILE* stream)
{
	set_up();
	if (counted_fd_call(CALL_WRITE, fileno(stream))) {
		errno = fault_errno;
		return 0;
	}
	return (size_t)stop_if_due((long)real_fwrite(buffer, size, count, stream));
}

int
rename(const char* from, const char* to)
{
	set_up();
	if (counted_path_call(CALL_RENAME, AT_FDCWD, to))
		return fail();
	return (int)stop_if_due(real_rename(from, to));
}

/* A full disk as statvfs shows it: no block left, for this user or for the superuser. */
#define FSTATVFS_WRAPPER(name, real, type)                                             \
	int name(int fd, struct type* info)                                                \
	{                                                                                  \
		int counted, result;                                                           \
		set_up();                                                                      \
		counted = is_tracked(fd);                                                      \
		if (counted && counted_fd_call(CALL_FSTATVFS, fd))                             \
			return fail();                                                             \
		result = real(fd, info);                                                       \
		if (result == 0 && counted && report_full) {                                   \
			info->f_bavail = 0;                                                        \
			info->f_bfree = 0;                                                         \
		}                                                                              \
		return result;                                                                 \
	}

FSTATVFS_WRAPPER(fstatvfs, real_fstatvfs, statvfs)
FSTATVFS_WRAPPER(fstatvfs64, real_fstatvfs64, statvfs64)
