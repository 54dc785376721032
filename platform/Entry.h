// An entry in a directory, looked at without following a link, in the shape of BEntry.
#ifndef PLATFORM_ENTRY_H
#define PLATFORM_ENTRY_H

#include <string>

#include "platform/SupportDefs.h"

namespace bm {

class BEntry {
public:
	BEntry();
	// With traverse false a symbolic link is the entry itself, not what it points to.
	explicit BEntry(const char* path, bool traverse = false);

	status_t InitCheck() const;
	status_t SetTo(const char* path, bool traverse = false);

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	// Sets both the modification and the access time of the entry itself, never of what
	// a link points to.
	status_t SetTimes(int64 seconds, int32 nanoseconds);

	// Removes the entry: a file or a link is unlinked, an empty directory removed (for an
	// object set with traverse, the kind is that of what the link points to). The object
	// then names an entry that does not exist.
	status_t Remove();

	// The full path, and the last component of it.
	const char* Path() const;
	const char* Name() const;

private:
	std::string fPath;
	status_t fStatus;
	uint32 fMode;
};

}	// namespace bm

#endif
