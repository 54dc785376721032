// A directory, in the shape of the BeOS BDirectory.
#ifndef PLATFORM_DIRECTORY_H
#define PLATFORM_DIRECTORY_H

#include <dirent.h>

#include <string>

#include "platform/Node.h"
#include "platform/StorageDefs.h"

namespace bm {

class BEntry;
class BFile;

class BDirectory {
public:
	BDirectory();
	// The directory need not exist: creation calls take full paths, so the object only
	// remembers where it stands and opens it when its entries are asked for.
	explicit BDirectory(const char* path);
	~BDirectory();

	status_t InitCheck() const;
	status_t SetTo(const char* path);

	// Makes one directory (its parent must exist). B_FILE_EXISTS when the name is taken,
	// by any kind of entry. On success dir, when given, refers to the new directory.
	status_t CreateDirectory(const char* path, BDirectory* dir);

	// Makes a regular file with no data, or empties the regular file that is there, and
	// sets file to it. A symbolic link at path is never followed (B_LINK_LIMIT), and
	// nothing but a regular file is opened: a directory gives B_IS_A_DIRECTORY, any
	// other kind of node B_BAD_VALUE. It never blocks.
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

	// The entries one by one, without "." and ".."; B_ENTRY_NOT_FOUND after the last.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	// The next entries, "." and ".." among them, without looking at any of them: up to
	// count of them into the buffer of size bytes, one after another, each d_reclen
	// bytes long. The buffer must hold at least one entry of the longest name. The
	// number placed, 0 after the last, or a status.
	int32 GetNextDirents(struct dirent* buffer, size_t size, int32 count = INT32_MAX);
	// The kind of an entry that the last GetNextDirents placed: B_FILE_NODE,
	// B_DIRECTORY_NODE or B_SYMLINK_NODE, 0 for any other kind of node, or B_ANY_NODE
	// when it cannot be told. Linux's listing carries the kind where the file system
	// gives it; Haiku's never does, and then the entry is looked at, without following
	// a link.
	uint32 GetDirentFlavor(const struct dirent* entry);
	status_t Rewind();

	BDirectory(const BDirectory&) = delete;
	BDirectory& operator=(const BDirectory&) = delete;

private:
	status_t OpenForReading();

	std::string fPath;
	status_t fStatus;
	DIR* fDir;
};

}	// namespace bm

#endif
