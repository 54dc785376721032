// The rules of a Haiku bookmark entry.
#include "tree/tree_entry.h"

bool
is_bookmark(const bookmark& entry)
{
	// The type was taken only from an attribute of a string type, up to its first zero.
	return !entry.url.empty()
		&& is_bookmark_type(B_MIME_STRING_TYPE, entry.type.data(), entry.type.size());
}

const std::string&
shown_title(const bookmark& entry)
{
	return entry.has_title && !entry.title.empty() ? entry.title : entry.name;
}
