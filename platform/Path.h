// A path in the file system, kept as text, in the shape of the BeOS BPath.
#ifndef PLATFORM_PATH_H
#define PLATFORM_PATH_H

#include <string>

#include "platform/SupportDefs.h"

namespace bm {

// A path as it was given, relative or absolute, with repeated and trailing slashes
// dropped; nothing else is touched: "." and ".." stay as they are and no link is
// resolved, whatever normalize says. The text has no fixed limit.
class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);

	status_t InitCheck() const;
	status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);

	// The full path; valid until the path changes.
	const char* Path() const;
	// The last component.
	const char* Leaf() const;

	// Adds path as one or more levels below this one.
	status_t Append(const char* path, bool normalize = false);
	// Sets parent (which may be this path) to the directory above; "/" has none, and
	// neither has a relative path of one level ("a").
	status_t GetParent(BPath* parent) const;

private:
	std::string fPath;
	status_t fStatus;
};

}	// namespace bm

#endif
