// The on-disk form of a bookmark entry: four string attributes of 255 bytes each.
#ifndef WRITER_ENTRY_FORMAT_H
#define WRITER_ENTRY_FORMAT_H

#include "platform/SupportDefs.h"

// Every attribute value is exactly this long, whatever its string; NetPositive reads
// the blocks at this size.
const size_t attr_block_size = 255;

struct attr_block {
	char bytes[attr_block_size];
};

// The attributes of a bookmark entry, in the order in which they are written.
enum bookmark_attribute {
	ATTR_TYPE,
	ATTR_PREF_APP,
	ATTR_URL,
	ATTR_TITLE,
	BOOKMARK_ATTRIBUTES
};

extern const char* const bookmark_attr_names[BOOKMARK_ATTRIBUTES];

extern const char bookmark_mime_type[];	// "application/x-vnd.Be-bookmark"
extern const char bookmark_app_signature[];	// "application/x-vnd.Be-NPOS"

// Fills block with string: its bytes and zeros up to 255 bytes, or its first 255 bytes
// without a terminator when it is that long or longer. Returns true when it was cut.
bool make_attr_block(attr_block* block, const char* string);

#endif
