// Paths as text.
#include "platform/Path.h"

#include <limits.h>

#include "platform/Errors.h"

namespace bm {

// Adds text to path, one component at a time, dropping repeated slashes.
static void
append_components(std::string& path, const char* text)
{
	const char* p = text;
	while (*p != '\0') {
		while (*p == '/')
			p++;
		if (*p == '\0')
			break;
		const char* end = p;
		while (*end != '\0' && *end != '/')
			end++;
		if (!path.empty() && path.back() != '/')
			path.push_back('/');
		path.append(p, end - p);
		p = end;
	}
}

BPath::BPath()
	:
	fStatus(B_NO_INIT)
{
}

BPath::BPath(const char* dir, const char* leaf, bool normalize)
	:
	fStatus(B_NO_INIT)
{
	SetTo(dir, leaf, normalize);
}

status_t
BPath::InitCheck() const
{
	return fStatus;
}

status_t
BPath::SetTo(const char* dir, const char* leaf, bool /*normalize*/)
{
	fPath.clear();
	if (dir == nullptr || *dir == '\0') {
		// An empty path names nothing; it never stands for the working directory.
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	fPath.reserve(PATH_MAX);
	// A relative path stays relative: the system resolves it against the working
	// directory, whose own path may be longer than any buffer would hold.
	if (*dir == '/')
		fPath = "/";
	append_components(fPath, dir);
	if (leaf != nullptr)
		append_components(fPath, leaf);
	fStatus = B_OK;
	return fStatus;
}

const char*
BPath::Path() const
{
	return fPath.c_str();
}

const char*
BPath::Leaf() const
{
	size_t slash = fPath.rfind('/');
	return slash == std::string::npos ? fPath.c_str() : fPath.c_str() + slash + 1;
}

status_t
BPath::Append(const char* path, bool /*normalize*/)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || *path == '/')
		return B_BAD_VALUE;
	append_components(fPath, path);
	return B_OK;
}

status_t
BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	size_t slash = fPath.rfind('/');
	// "/" has no parent, and neither has a relative path of one level.
	if (fPath == "/" || slash == std::string::npos)
		return B_ENTRY_NOT_FOUND;
	if (parent != this) {
		parent->fPath = fPath;
		parent->fStatus = B_OK;
	}
	parent->fPath.resize(slash == 0 ? 1 : slash);
	return B_OK;
}

}	// namespace bm
