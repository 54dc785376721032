// Base64 as a data URL carries it: its check, its decoding a part at a time, and its
// encoding.
#ifndef ICON_BASE64_H
#define ICON_BASE64_H

#include <stddef.h>

#include <string>

#include "platform/SupportDefs.h"

// Whether the text is base64 as a data URL carries it: the standard alphabet, blanks
// anywhere, and at the end up to two '=' that make the count of the others a multiple
// of four. Without them the count may not leave one over: that is no whole byte.
bool is_base64(const char* text, size_t length);

// Decodes the digits from *text up to end, checked by is_base64, into at most room bytes
// at bytes, room a multiple of three so that it holds whole groups of four digits; moves
// *text past what it decoded and returns the bytes it wrote, 0 when nothing was left.
size_t decode_base64(const char** text, const char* end, uint8* bytes, size_t room);

// Appends the base64 of length bytes to out, in the standard alphabet, without blanks,
// padded with '=' to a multiple of four digits.
void append_base64(const uint8* bytes, size_t length, std::string* out);

#endif
