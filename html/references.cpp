// The decoding of character references: the five named ones of XML and numeric ones.
#include "html/references.h"

#include <string.h>

#include "platform/UTF8.h"

static int
digit_value(char c, int base)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (base == 16 && c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (base == 16 && c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The reference that begins at the '&' at p: its length in the source (0 when it is
// none) and the code point it stands for.
static int32
read_reference(const char* p, uint32* code_point)
{
	static const struct { const char* name; int32 length; char c; } named[] = {
		{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'},
		{"&apos;", 6, '\''},
	};
	if (p[1] != '#') {
		for (const auto& n : named) {
			if (strncmp(p, n.name, n.length) == 0) {
				*code_point = n.c;
				return n.length;
			}
		}
		return 0;
	}
	int base = 10;
	const char* q = p + 2;
	if (*q == 'x' || *q == 'X') {
		base = 16;
		q++;
	}
	uint32 value = 0;
	const char* digits = q;
	for (int d; (d = digit_value(*q, base)) >= 0; q++) {
		if (value <= 0x10FFFF)
			value = value * base + d;
	}
	if (q == digits || *q != ';' || value == 0 || value > 0x10FFFF
		|| (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*code_point = value;
	return q + 1 - p;
}

int32
decode_references(char* string)
{
	// Most titles and addresses hold no reference; they are left as they are.
	char* out = strchr(string, '&');
	if (out == nullptr)
		return strlen(string);
	const char* in = out;
	while (*in != '\0') {
		uint32 code_point;
		int32 length = *in == '&' ? read_reference(in, &code_point) : 0;
		if (length > 0) {
			// A reference is never shorter than what it decodes to, so out stays behind in.
			out += encode_utf8(code_point, out);
			in += length;
		} else {
			*out++ = *in++;
		}
	}
	*out = '\0';
	return out - string;
}
