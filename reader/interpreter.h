// The tag interpreter: gives each tag pair its meaning in a Netscape bookmark file.
#ifndef READER_INTERPRETER_H
#define READER_INTERPRETER_H

#include "platform/SupportDefs.h"
#include "reader/favicon.h"
#include "reader/scanner.h"
#include "writer/entry_format.h"
#include "writer/writer.h"

class reporter;

// A buffer of the interpreter's own that grows with the longest text it has had to hold:
// a title, keywords or a description after their conversion, or an address.
struct text_store {
	char* bytes = nullptr;
	int32 room = 0;	// bytes it holds besides a terminator
};

// The writer, the limit and the invocation name are set by the caller; the rest starts
// as it is here.
struct tag_interpreter {
	tag_interpreter() = default;
	~tag_interpreter();
	tag_interpreter(const tag_interpreter&) = delete;
	tag_interpreter& operator=(const tag_interpreter&) = delete;

	bookmark_writer* writer = nullptr;
	int32 length_limit = pair_room;	// 1 to 511
	reporter* report = nullptr;
	bool toolbar_as_bar = false;	// -b: the toolbar's folder is named "Bookmark bar"
	// Every code-page byte takes at most three bytes of UTF-8, so a title's store grows
	// to three times its text at most, and keywords to three times their tag's value.
	text_store title;
	text_store keywords;
	text_store description;
	text_store url;
	// A link is written only when the pair after it shows whether a description follows
	// it; until then it waits here, its title, keywords and address in the stores above
	// and its icons, when it has them, in icons.
	bool link_waiting = false;
	bookmark_link link = {};
	favicon_icons icons;
	char link_name[name_room + 1] = {};
	// Links that made no bookmark: those without an address and the malformed ones.
	// They are links found all the same, for the run that asks whether the input was
	// a bookmark file at all.
	int32 links_left_out = 0;
};

void handle_tag_pair(tag_interpreter* interpreter, tag_pair* pair);

// The input has ended (or could not be read on): a link that still waits for its
// description is written without one.
void handle_end_of_input(tag_interpreter* interpreter);

// Replaces every find in string by replace, in place; returns how many it replaced.
int strmod(char* string, char find, char replace);

// Decodes character references in the zero-terminated string, in place, and returns the
// new length. Decoding never makes the text longer.
int32 decode_references(char* string);

// The length of the longest valid UTF-8 prefix of the bytes, and whether any byte is
// 0x80 or above in it.
int32 valid_utf8_prefix(const char* bytes, int32 length, bool* has_high_bytes);

#endif
