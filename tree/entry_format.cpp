// The bookmark entry format.
#include "tree/entry_format.h"

#include <stdio.h>
#include <string.h>

const char* const bookmark_attr_names[BOOKMARK_ATTRIBUTES] = {
	"BEOS:TYPE",
	"BEOS:PREF_APP",
	"META:url",
	"META:title",
	"META:keyw",
	"META:description",
	"BEOS:M:STD_ICON",
	"BEOS:L:STD_ICON",
};

const char vector_icon_name[] = "BEOS:ICON";

const char bookmark_mime_type[] = "application/x-vnd.Be-bookmark";
const char bookmark_app_signature[] = "application/x-vnd.Be-NPOS";

bool
is_bookmark_type(type_code type, const void* bytes, size_t size)
{
	if (type != B_STRING_TYPE && type != B_MIME_STRING_TYPE)
		return false;
	size_t length = sizeof(bookmark_mime_type) - 1;
	if (size < length || memcmp(bytes, bookmark_mime_type, length) != 0)
		return false;
	return size == length || static_cast<const char*>(bytes)[length] == '\0';
}

attr_value
mime_attr(bookmark_attribute which, const char* string)
{
	return {bookmark_attr_names[which], B_MIME_STRING_TYPE, string, strlen(string) + 1};
}

attr_value
string_attr(bookmark_attribute which, const char* string)
{
	return {bookmark_attr_names[which], B_STRING_TYPE, string, strlen(string) + 1};
}

attr_value
icon_attr(bookmark_attribute which, const uint8* indices)
{
	bool mini = which == ATTR_MINI_ICON;
	return {bookmark_attr_names[which], mini ? B_MINI_ICON_TYPE : B_LARGE_ICON_TYPE,
		reinterpret_cast<const char*>(indices), mini ? mini_icon_size : large_icon_size};
}

bool
numbered_name(const char* name, uint32 number, size_t room, char* out)
{
	char suffix[16];
	size_t suffix_length = snprintf(suffix, sizeof(suffix), " (%u)", number);
	if (suffix_length >= room)
		return false;
	size_t kept = whole_characters(name, strlen(name), room - suffix_length);
	if (kept == 0)
		return false;
	memcpy(out, name, kept);
	memcpy(out + kept, suffix, suffix_length + 1);
	return true;
}
