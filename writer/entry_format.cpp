// The bookmark entry format.
#include "writer/entry_format.h"

#include <string.h>

const char* const bookmark_attr_names[BOOKMARK_ATTRIBUTES] = {
	"BEOS:TYPE",
	"BEOS:PREF_APP",
	"META:url",
	"META:title",
};

const char bookmark_mime_type[] = "application/x-vnd.Be-bookmark";
const char bookmark_app_signature[] = "application/x-vnd.Be-NPOS";

bool
make_attr_block(attr_block* block, const char* string)
{
	size_t length = strnlen(string, attr_block_size + 1);
	size_t kept = length < attr_block_size ? length : attr_block_size;
	memcpy(block->bytes, string, kept);
	memset(block->bytes + kept, 0, attr_block_size - kept);
	return length > attr_block_size;
}
