// The on-disk form of a bookmark entry: its two type attributes, as the system writes
// them, and its string attributes of 255 bytes each.
#ifndef WRITER_ENTRY_FORMAT_H
#define WRITER_ENTRY_FORMAT_H

#include "platform/SupportDefs.h"

// Every string attribute value is exactly this long, whatever its string; NetPositive
// reads the blocks at this size.
const size_t attr_block_size = 255;

// The longest name that BFS and the Linux file systems accept.
const int32 name_room = 255;

struct attr_block {
	char bytes[attr_block_size];
};

// The attributes of a bookmark entry, in the order in which they are written. The
// keywords are written only for a link that has some.
enum bookmark_attribute {
	ATTR_TYPE,
	ATTR_PREF_APP,
	ATTR_URL,
	ATTR_TITLE,
	ATTR_KEYWORDS,
	BOOKMARK_ATTRIBUTES
};

extern const char* const bookmark_attr_names[BOOKMARK_ATTRIBUTES];

extern const char bookmark_mime_type[];	// "application/x-vnd.Be-bookmark"
extern const char bookmark_app_signature[];	// "application/x-vnd.Be-NPOS"

// One attribute as it is stored: its name, type code and bytes.
struct attr_value {
	const char* name;
	type_code type;
	const char* bytes;
	size_t length;
};

// The length of the longest start of the UTF-8 text of length bytes that is at most room
// bytes long and ends on a whole character: the cut of a name, a title or keywords.
size_t whole_characters(const char* text, size_t length, size_t room);

// Fills block with string: its bytes and zeros up to 255 bytes, or its first 255 bytes
// without a terminator when it is that long or longer. Returns true when it was cut.
bool make_attr_block(attr_block* block, const char* string);

// The same for UTF-8 text that may only be cut on a whole character: a string longer
// than 255 bytes keeps the whole characters that fit, and zeros fill the rest.
bool make_text_block(attr_block* block, const char* string);

// The attribute of a MIME string ("BEOS:TYPE", "BEOS:PREF_APP"): type 'MIMS', the
// string and one terminating zero, as BNodeInfo writes and reads it.
attr_value mime_attr(bookmark_attribute which, const char* string);

// The attribute of a string block, type 'CSTR'.
attr_value block_attr(bookmark_attribute which, const attr_block& block);

#endif
