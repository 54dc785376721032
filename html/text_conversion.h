// The conversion of a bookmark file's texts (titles, keywords, descriptions) to UTF-8, and
// the growing buffers that hold them.
#ifndef HTML_TEXT_CONVERSION_H
#define HTML_TEXT_CONVERSION_H

#include <string.h>

#include "platform/SupportDefs.h"

// What a title and a description lose at either end, and what separates the words of a
// tag: space, tab, CR and LF, as HTML counts them.
inline bool
is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A buffer that grows with the longest text it has had to hold: a title, keywords or a
// description after their conversion, or an address.
struct text_store {
	char* bytes = nullptr;
	int32 room = 0;	// bytes it holds besides a terminator
};

// Makes room for length bytes and a terminator, by doubling, so that a run of long texts
// reallocates a few times only; false when no memory is left.
bool grow_text(text_store* store, int32 length);

// The texts of most links fit in the room their stores have, so only growing costs a call.
inline bool
reserve_text(text_store* store, int32 length)
{
	if (length <= store->room && store->bytes != nullptr)
		return true;
	return grow_text(store, length);
}

// Converts text as a title is converted: UTF-8 (ASCII too) kept as it is, anything else
// read as code page 1252, then references decoded. cut_at_end says that bytes past the
// text were dropped, so that it may end inside a character. A text that is UTF-8 already
// is decoded where it stands, since decoding never makes it longer, so that a long one
// is not held twice; any other is converted into out, which grows to hold it. Sets
// *converted to the result and returns its length, or a negative status when the
// conversion failed. The byte after the text is written over.
int32 convert_text(char* text, int32 length, bool cut_at_end, text_store* out,
	char** converted);

// Keeps the converted text in store, unless it is there already, for a link that waits
// past the pair that lent its bytes; null when no memory is left. A title without its
// leading blanks may lie further on in the store itself, which then has the room for it
// already, so the bytes are moved rather than copied.
inline const char*
keep_text(text_store* store, const char* text, int32 length)
{
	if (text == store->bytes)
		return text;
	if (!reserve_text(store, length))
		return nullptr;
	memmove(store->bytes, text, length + 1);
	return store->bytes;
}

// Takes the blanks off both ends of the length bytes at *text, in place, by moving
// *text on and writing a terminator; returns the length left.
inline int32
trim_blanks(char** text, int32 length)
{
	char* start = *text;
	while (length > 0 && is_blank(start[length - 1]))
		length--;
	start[length] = '\0';
	while (is_blank(*start)) {
		start++;
		length--;
	}
	*text = start;
	return length;
}

#endif
