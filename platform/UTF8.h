// UTF-8: the conversion of text from other character sets to it, as the BeOS text encoding
// call does it, and the checks, cuts and encoding that the rest of the program needs.
#ifndef PLATFORM_UTF8_H
#define PLATFORM_UTF8_H

#include <stddef.h>

#include "platform/SupportDefs.h"

enum {
	B_MS_WINDOWS_CONVERSION = 14	// Windows code page 1252
};

#define B_SUBSTITUTE 0x1A

// Converts *sourceLength bytes of source into at most *destLength bytes of UTF-8 at dest.
// On return *sourceLength holds the bytes consumed and *destLength the bytes produced;
// the output holds whole characters only. A byte without a character in the source set
// becomes substitute. Only B_MS_WINDOWS_CONVERSION is known; others give B_BAD_VALUE.
status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength,
	char* dest, int32* destLength, int32* state, char substitute = B_SUBSTITUTE);

// How long the UTF-8 sequence at bytes is: its length when it is whole and valid (no
// overlong form, no surrogate, nothing above U+10FFFF), 0 when it is invalid, and -1
// when the available bytes are a valid beginning that was cut short.
int32 utf8_sequence(const uint8* bytes, int32 available);

// The length of the longest valid UTF-8 prefix of the bytes, and whether any byte is
// 0x80 or above in it.
int32 valid_utf8_prefix(const char* bytes, int32 length, bool* has_high_bytes);

// The length of the longest start of the UTF-8 text of length bytes that is at most room
// bytes long and ends on a whole character: the cut of a name, a title or keywords.
size_t whole_characters(const char* text, size_t length, size_t room);

// How many bytes the code point takes in UTF-8.
static inline int32
utf8_length(uint32 code_point)
{
	return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Writes the code point, at most U+10FFFF, as UTF-8 at out; returns the bytes written. It
// is inline because both of its callers run it for every character they produce.
static inline int32
encode_utf8(uint32 code_point, char* out)
{
	uint8* o = reinterpret_cast<uint8*>(out);
	if (code_point < 0x80) {
		o[0] = code_point;
		return 1;
	}
	if (code_point < 0x800) {
		o[0] = 0xC0 | (code_point >> 6);
		o[1] = 0x80 | (code_point & 0x3F);
		return 2;
	}
	if (code_point < 0x10000) {
		o[0] = 0xE0 | (code_point >> 12);
		o[1] = 0x80 | ((code_point >> 6) & 0x3F);
		o[2] = 0x80 | (code_point & 0x3F);
		return 3;
	}
	o[0] = 0xF0 | (code_point >> 18);
	o[1] = 0x80 | ((code_point >> 12) & 0x3F);
	o[2] = 0x80 | ((code_point >> 6) & 0x3F);
	o[3] = 0x80 | (code_point & 0x3F);
	return 4;
}

#endif
