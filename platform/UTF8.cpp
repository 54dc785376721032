// Windows code page 1252 to UTF-8.
#include "platform/UTF8.h"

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
	uint8* out = reinterpret_cast<uint8*>(dest);
	int32 read = 0, written = 0, room = *destLength;
	while (read < *sourceLength) {
		uint32 c = in[read];
		if (c >= 0x80 && c <= 0x9F) {
			c = cp1252_high[c - 0x80];
			if (c == 0)
				c = static_cast<uint8>(substitute);
		}
		int32 size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
		if (written + size > room)
			break;
		if (size == 1) {
			out[written] = c;
		} else if (size == 2) {
			out[written] = 0xC0 | (c >> 6);
			out[written + 1] = 0x80 | (c & 0x3F);
		} else {
			out[written] = 0xE0 | (c >> 12);
			out[written + 1] = 0x80 | ((c >> 6) & 0x3F);
			out[written + 2] = 0x80 | (c & 0x3F);
		}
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
utf8_character_length(const char* text, size_t length)
{
	const uint8* s = (const uint8*)text;
	if (s[0] < 0x80)
		return 1;
	int32 count;
	uint8 low = 0x80, high = 0xBF;
	if (s[0] >= 0xC2 && s[0] <= 0xDF) {
		count = 2;
	} else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
		count = 3;
		if (s[0] == 0xE0)
			low = 0xA0;
		else if (s[0] == 0xED)
			high = 0x9F;
	} else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
		count = 4;
		if (s[0] == 0xF0)
			low = 0x90;
		else if (s[0] == 0xF4)
			high = 0x8F;
	} else {
		return 0;
	}
	if (length < (size_t)count || s[1] < low || s[1] > high)
		return 0;
	for (int32 i = 2; i < count; i++) {
		if ((s[i] & 0xC0) != 0x80)
			return 0;
	}
	return count;
}
