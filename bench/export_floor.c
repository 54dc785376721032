/* export_floor: the least work of reading a bookmark tree back, against which bmexport is
 * measured. It walks the tree with readdir (the kind from d_type), and per file opens it,
 * reads with one fgetxattr each the attributes that bmexport reads (the type, address,
 * title, keywords, description, both icons and the vector icon, as "user.haiku." xattrs),
 * takes its time with fstat and closes it; per folder it takes its time with fstatat. It
 * sorts nothing and writes nothing: all of that is bmexport's own cost.
 *
 *	export_floor TREE
 *
 * It prints the number of files read; bench_floor time measures it as a whole process. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static const char* const names[] = {
	"user.haiku.BEOS:TYPE", "user.haiku.META:url", "user.haiku.META:title",
	"user.haiku.META:keyw", "user.haiku.META:description", "user.haiku.BEOS:M:STD_ICON",
	"user.haiku.BEOS:L:STD_ICON", "user.haiku.BEOS:ICON",
};

static char value[65536];
static long files, bytes;

static void
walk(int dir_fd)
{
	DIR* dir = fdopendir(dir_fd);
	if (dir == NULL) {
		perror("fdopendir");
		exit(1);
	}
	struct dirent* e;
	while ((e = readdir(dir)) != NULL) {
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		if (e->d_type == DT_DIR) {
			struct stat st;
			fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
			int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
			if (child >= 0)
				walk(child);
		} else if (e->d_type == DT_REG) {
			int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
			if (fd < 0)
				continue;
			for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
				ssize_t got = fgetxattr(fd, names[i], value, sizeof(value));
				if (got > 0)
					bytes += got;
			}
			struct stat st;
			fstat(fd, &st);
			close(fd);
			files++;
		}
	}
	closedir(dir);
}

int
main(int argc, char* argv[])
{
	if (argc != 2) {
		fprintf(stderr, "usage: export_floor TREE\n");
		return 2;
	}
	int fd = open(argv[1], O_RDONLY | O_DIRECTORY);
	if (fd < 0) {
		perror(argv[1]);
		return 1;
	}
	walk(fd);
	printf("%ld files, %ld attribute bytes\n", files, bytes);
	return 0;
}
