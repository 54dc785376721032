// Conversion of text from other character sets to UTF-8, as the BeOS text encoding call does it.
#ifndef PLATFORM_UTF8_H
#define PLATFORM_UTF8_H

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

// The length of the well-formed UTF-8 character that text starts with (1 to 4 bytes, no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when it starts with none;
// length is how many bytes there are, at least 1.
int32 utf8_character_length(const char* text, size_t length);

#endif
