// The tag scanner: splits the input into tags and the texts after them.
#ifndef READER_SCANNER_H
#define READER_SCANNER_H

#include "platform/SupportDefs.h"

// A tag and its text hold at most this many bytes; the buffers keep one more for the
// terminator that the interpreter writes.
const int32 pair_room = 511;

enum scan_states {
	OUTSIDE = 0,
	IN_TAG = 1,
	IN_TEXT = 2,
	PAIR_READY = 3
};

// One tag (without its brackets) and the text after it, lent in the scanner's own
// buffers for the length of one call. name is the empty name_buffer the interpreter
// fills. The handler may change the bytes and the lengths, but not the three pointers:
// the scanner sets them once and lends the same pair again for every tag.
struct tag_pair {
	char* tag;
	int32 tag_length;
	char* text;
	int32 text_length;
	char* name;
};

typedef void (*pair_handler)(void* context, tag_pair* pair);

struct tag_scanner {
	scan_states scan_state;
	int32 tag_length;
	int32 text_length;
	char tag_buffer[pair_room + 1];
	char text_buffer[pair_room + 1];
	char name_buffer[pair_room + 1];
	pair_handler handler;
	void* handler_context;
	tag_pair lent;	// points into the buffers above
};

// Empties the buffers and sets the state to OUTSIDE; every completed pair goes to handler.
void prepare_scanner(tag_scanner* scanner, pair_handler handler, void* context);

// The hand-off, kept out of line so that scan_byte stays small.
void hand_over_pair(tag_scanner* scanner, char first_of_next_tag);

// Takes the next count bytes of the input, as scan_byte would take them one at a time:
// the same pairs in the same order, and the same state between reads. It looks for the
// brackets a block at a time, copies runs whole, and skips what no longer fits without
// looking at it byte by byte. The buffers' bytes past tag_length and text_length may
// differ from what scan_byte leaves there; nothing reads them.
void scan_bytes(tag_scanner* scanner, const char* bytes, size_t count);

// Takes the next byte of the input. Bytes past the 511th of a tag or a text are dropped.
// This is the definition of the scanner, which the tests and the fuzzer hold scan_bytes
// to; the run itself uses scan_bytes. The states are tested in the order in which bytes
// meet them most: inside tags (long attribute values) and texts.
inline void
scan_byte(tag_scanner* scanner, char b)
{
	scan_states state = scanner->scan_state;
	if (b == '<') {
		scanner->scan_state = state == IN_TEXT ? PAIR_READY : IN_TAG;
		return;
	}
	if (b == '>') {
		if (state != OUTSIDE)
			scanner->scan_state = IN_TEXT;
		return;
	}
	if (state == IN_TAG) {
		int32 length = scanner->tag_length;
		if (length >= pair_room)
			return;
		if (length == 3 && scanner->tag_buffer[0] == '!' && scanner->tag_buffer[1] == '-'
			&& scanner->tag_buffer[2] == '-') {
			// A comment: everything up to the next '<' is dropped.
			scanner->tag_length = 0;
			scanner->text_length = 0;
			scanner->tag_buffer[0] = '\0';
			scanner->text_buffer[0] = '\0';
			scanner->scan_state = OUTSIDE;
			return;
		}
		scanner->tag_buffer[length] = b;
		scanner->tag_length = length + 1;
	} else if (state == IN_TEXT) {
		int32 length = scanner->text_length;
		if (length < pair_room) {
			scanner->text_buffer[length] = b;
			scanner->text_length = length + 1;
		}
	} else if (state == PAIR_READY) {
		hand_over_pair(scanner, b);
	}
}

#endif
