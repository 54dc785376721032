// The on-disk form of a bookmark entry: its two type attributes, as the system writes
// them, and its string attributes, each its string and one zero byte, as Haiku's own
// browser writes them.
#ifndef TREE_ENTRY_FORMAT_H
#define TREE_ENTRY_FORMAT_H

#include "platform/SupportDefs.h"
#include "bookmark/bookmark.h"
// The names, titles and keywords of this format are cut on a whole character, by
// whole_characters.
#include "platform/UTF8.h"

// The longest name that BFS and the Linux file systems accept.
const int32 name_room = 255;

// The name "<name> (number)" that an entry gets whose name is taken in its folder, in
// out (room + 1 bytes), with name cut on a whole character so that the whole fits room
// bytes; false when not even one character of name fits beside the number. The folder
// writer numbers names so, and bmexport knows them by it.
bool numbered_name(const char* name, uint32 number, size_t room, char* out);

// The attributes of a bookmark entry, in the order in which they are written. The
// keywords and the description are written only for a link that has them, the two icons
// last and only for a link that has an icon: Tracker shows a file's own icons before
// its type's, and needs both.
enum bookmark_attribute {
	ATTR_TYPE,
	ATTR_PREF_APP,
	ATTR_URL,
	ATTR_TITLE,
	ATTR_KEYWORDS,
	ATTR_DESCRIPTION,
	ATTR_MINI_ICON,
	ATTR_LARGE_ICON,
	BOOKMARK_ATTRIBUTES
};

// The icons are the model's indexed icons (mini_icon_size and large_icon_size indices),
// B_CMAP8 as BNodeInfo::SetIcon writes them. The vector icon that Haiku draws its own
// icons from has an attribute of its own, which bmtree never writes; a tree reader takes
// one of up to vector_icon_room bytes.
extern const char vector_icon_name[];	// "BEOS:ICON"
const type_code vector_icon_type = 0x5649434E;	// 'VICN'
const size_t vector_icon_room = 64 * 1024;

extern const char* const bookmark_attr_names[BOOKMARK_ATTRIBUTES];

extern const char bookmark_mime_type[];	// "application/x-vnd.Be-bookmark"
extern const char bookmark_app_signature[];	// "application/x-vnd.Be-NPOS"

// Whether a "BEOS:TYPE" attribute of this type and these bytes names the bookmark type:
// a string of either string type, read up to its first zero byte. The tree reader and a
// run that finds an entry where it would write one decide it alike.
bool is_bookmark_type(type_code type, const void* bytes, size_t size);

// One attribute as it is stored: its name, type code and bytes.
struct attr_value {
	const char* name;
	type_code type;
	const char* bytes;
	size_t length;
};

// The attribute of a MIME string ("BEOS:TYPE", "BEOS:PREF_APP"): type 'MIMS', the
// string and one terminating zero, as BNodeInfo writes and reads it.
attr_value mime_attr(bookmark_attribute which, const char* string);

// The attribute of a string, type 'CSTR': the string whole and one terminating zero.
attr_value string_attr(bookmark_attribute which, const char* string);

// The attribute of an icon ("BEOS:M:STD_ICON", type 'MICN', or "BEOS:L:STD_ICON", type
// 'ICON'): its indices, of the size above.
attr_value icon_attr(bookmark_attribute which, const uint8* indices);

#endif
