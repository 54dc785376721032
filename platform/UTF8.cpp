// UTF-8: Windows code page 1252 converted to it, and its sequences checked and cut.
#include "platform/UTF8.h"

#include <string.h>

#include "platform/Errors.h"

// The code points of 0x80 to 0x9F; 0 marks the five bytes that have no character.
// Every other byte is the Latin-1 code point of the same value.
static const uint16 cp1252_high[32] = {
	0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
	0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

status_t
convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength, char* dest,
	int32* destLength, int32* state, char substitute)
{
	if (sourceEncoding != B_MS_WINDOWS_CONVERSION || source == nullptr || dest == nullptr
		|| sourceLength == nullptr || destLength == nullptr || *sourceLength < 0
		|| *destLength < 0)
		return B_BAD_VALUE;

	const uint8* in = reinterpret_cast<const uint8*>(source);
	int32 read = 0, written = 0, room = *destLength;
	while (read < *sourceLength) {
		uint32 c = in[read];
		if (c >= 0x80 && c <= 0x9F) {
			c = cp1252_high[c - 0x80];
			if (c == 0)
				c = static_cast<uint8>(substitute);
		}
		int32 size = utf8_length(c);
		if (written + size > room)
			break;
		encode_utf8(c, dest + written);
		written += size;
		read++;
	}
	*sourceLength = read;
	*destLength = written;
	if (state != nullptr)
		*state = 0;
	return B_OK;
}

int32
utf8_sequence(const uint8* bytes, int32 available)
{
	uint8 lead = bytes[0];
	if (lead < 0x80)
		return 1;
	int32 length;
	uint8 low = 0x80, high = 0xBF;	// the range of the second byte
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		if (lead == 0xE0)
			low = 0xA0;
		else if (lead == 0xED)
			high = 0x9F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		if (lead == 0xF0)
			low = 0x90;
		else if (lead == 0xF4)
			high = 0x8F;
	} else {
		return 0;
	}
	for (int32 i = 1; i < length; i++) {
		if (i >= available)
			return -1;
		uint8 lowest = i == 1 ? low : 0x80, highest = i == 1 ? high : 0xBF;
		if (bytes[i] < lowest || bytes[i] > highest)
			return 0;
	}
	return length;
}

int32
valid_utf8_prefix(const char* bytes, int32 length, bool* has_high_bytes)
{
	const uint8* p = reinterpret_cast<const uint8*>(bytes);
	bool high = false;
	int32 at = 0;
	while (at < length) {
		// Most text is ASCII, which is passed over eight bytes at a time.
		uint64 word;
		if (length - at >= 8) {
			memcpy(&word, p + at, 8);
			if ((word & 0x8080808080808080ull) == 0) {
				at += 8;
				continue;
			}
		}
		int32 size = utf8_sequence(p + at, length - at);
		if (size <= 0)
			break;
		if (size > 1)
			high = true;
		at += size;
	}
	if (has_high_bytes != nullptr)
		*has_high_bytes = high;
	return at;
}

size_t
whole_characters(const char* text, size_t length, size_t room)
{
	if (length <= room)
		return length;
	// The byte after the cut starts a character unless it continues one.
	while (room > 0 && (static_cast<uint8>(text[room]) & 0xC0) == 0x80)
		room--;
	return room;
}
