// The tag interpreter: gives each tag pair its meaning in a Netscape bookmark file.
#ifndef READER_INTERPRETER_H
#define READER_INTERPRETER_H

#include "platform/SupportDefs.h"
#include "reader/scanner.h"
#include "writer/entry_format.h"

class bookmark_writer;
class reporter;

// Every code-page byte takes at most three bytes of UTF-8, so a title of 511 bytes
// always fits here whole before it is cut to the length limit, and so does a keyword
// text, which is never longer than its tag.
const int32 title_room = pair_room * 3;

struct tag_interpreter {
	bookmark_writer* writer;
	int32 length_limit;	// 1 to 511
	reporter* report;
	char title_buffer[title_room + 1];
	char keyword_buffer[title_room + 1];
};

void handle_tag_pair(tag_interpreter* interpreter, tag_pair* pair);

// Replaces every find in string by replace, in place; returns how many it replaced.
int strmod(char* string, char find, char replace);

// Decodes character references in the zero-terminated string, in place, and returns the
// new length. Decoding never makes the text longer.
int32 decode_references(char* string);

// The length of the longest valid UTF-8 prefix of the bytes, and whether any byte is
// 0x80 or above in it.
int32 valid_utf8_prefix(const char* bytes, int32 length, bool* has_high_bytes);

#endif
