// The model's rules.
#include "bookmark/bookmark.h"

bool
is_bookmark(const bookmark& entry)
{
	return !entry.url.empty() && entry.type == bookmark_mime_type;
}

const std::string&
shown_title(const bookmark& entry)
{
	return entry.has_title && !entry.title.empty() ? entry.title : entry.name;
}
