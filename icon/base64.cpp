// The base64 of data URLs, both ways.
#include "icon/base64.h"

// The value of each byte in base64, or what else it is.
enum {
	BASE64_BLANK = -1,
	BASE64_PAD = -2,
	NOT_BASE64 = -3
};

struct base64_table {
	int8 value[256];

	constexpr base64_table()
		:
		value()
	{
		for (int32 i = 0; i < 256; i++)
			value[i] = NOT_BASE64;
		for (int32 i = 0; i < 26; i++) {
			value['A' + i] = i;
			value['a' + i] = 26 + i;
		}
		for (int32 i = 0; i < 10; i++)
			value['0' + i] = 52 + i;
		value[(uint8)'+'] = 62;
		value[(uint8)'/'] = 63;
		value[(uint8)' '] = value[(uint8)'\t'] = BASE64_BLANK;
		value[(uint8)'\r'] = value[(uint8)'\n'] = BASE64_BLANK;
		value[(uint8)'='] = BASE64_PAD;
	}
};

static constexpr base64_table base64;

bool
is_base64(const char* text, size_t length)
{
	// Browsers write the digits without a blank, so the run of digits at the start is
	// most of the text, and is passed over first.
	size_t i = 0;
	while (i < length && base64.value[(uint8)text[i]] >= 0)
		i++;
	size_t digits = i, pads = 0;
	for (; i < length; i++) {
		int8 v = base64.value[(uint8)text[i]];
		if (v >= 0) {
			if (pads > 0)
				return false;
			digits++;
		} else if (v == BASE64_PAD) {
			if (++pads > 2)
				return false;
		} else if (v != BASE64_BLANK) {
			return false;
		}
	}
	if (pads > 0 && (digits + pads) % 4 != 0)
		return false;
	return digits % 4 != 1;
}

size_t
decode_base64(const char** text, const char* end, uint8* bytes, size_t room)
{
	const char* p = *text;
	uint8* out = bytes;
	uint8* limit = bytes + room;
	uint32 bits = 0, digits = 0;
	while (p < end) {
		// Four digits in a row, as browsers write them, are taken at once.
		if (digits == 0 && end - p >= 4 && out < limit) {
			int8 a = base64.value[(uint8)p[0]], b = base64.value[(uint8)p[1]];
			int8 c = base64.value[(uint8)p[2]], d = base64.value[(uint8)p[3]];
			if ((a | b | c | d) >= 0) {
				uint32 group = a << 18 | b << 12 | c << 6 | d;
				out[0] = group >> 16;
				out[1] = group >> 8;
				out[2] = group;
				out += 3;
				p += 4;
				continue;
			}
		}
		int8 v = base64.value[(uint8)*p];
		if (v < 0) {
			p++;	// a blank, or the padding at the end
			continue;
		}
		if (digits == 0 && out == limit)
			break;
		p++;
		bits = bits << 6 | v;
		if (++digits == 4) {
			out[0] = bits >> 16;
			out[1] = bits >> 8;
			out[2] = bits;
			out += 3;
			bits = 0;
			digits = 0;
		}
	}
	// A last group of two or three digits holds one or two bytes; the bits left over
	// are dropped, as browsers drop them.
	if (digits == 2) {
		*out++ = bits >> 4;
	} else if (digits == 3) {
		*out++ = bits >> 10;
		*out++ = bits >> 2;
	}
	*text = p;
	return out - bytes;
}

void
append_base64(const uint8* bytes, size_t length, std::string* out)
{
	static const char alphabet[] =
		"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	const uint8* p = bytes;
	size_t n = length, i = 0;
	// The room for the whole text is made at once, and filled.
	size_t at = out->size();
	out->resize(at + (n + 2) / 3 * 4);
	char* q = &(*out)[at];
	for (; i + 3 <= n; i += 3, q += 4) {
		uint32 v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
		q[0] = alphabet[v >> 18];
		q[1] = alphabet[v >> 12 & 63];
		q[2] = alphabet[v >> 6 & 63];
		q[3] = alphabet[v & 63];
	}
	if (i < n) {
		uint32 v = p[i] << 16 | (i + 1 < n ? p[i + 1] << 8 : 0);
		q[0] = alphabet[v >> 18];
		q[1] = alphabet[v >> 12 & 63];
		q[2] = i + 1 < n ? alphabet[v >> 6 & 63] : '=';
		q[3] = '=';
	}
}
