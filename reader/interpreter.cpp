// The tag interpreter, with the title conversion and the reference decoding it needs.
#include "reader/interpreter.h"

#include <stdio.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/UTF8.h"
#include "writer/writer.h"

int
strmod(char* string, char find, char replace)
{
	int count = 0;
	for (char* p = string; *p != '\0'; p++) {
		if (*p == find) {
			*p = replace;
			count++;
		}
	}
	return count;
}

// How long the UTF-8 sequence at bytes is: its length when it is whole and valid (no
// overlong form, no surrogate, nothing above U+10FFFF), 0 when it is invalid, and -1
// when the available bytes are a valid beginning that was cut short.
static int32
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

static int32
put_utf8(uint32 c, char* out)
{
	uint8* o = reinterpret_cast<uint8*>(out);
	if (c < 0x80) {
		o[0] = c;
		return 1;
	}
	if (c < 0x800) {
		o[0] = 0xC0 | (c >> 6);
		o[1] = 0x80 | (c & 0x3F);
		return 2;
	}
	if (c < 0x10000) {
		o[0] = 0xE0 | (c >> 12);
		o[1] = 0x80 | ((c >> 6) & 0x3F);
		o[2] = 0x80 | (c & 0x3F);
		return 3;
	}
	o[0] = 0xF0 | (c >> 18);
	o[1] = 0x80 | ((c >> 12) & 0x3F);
	o[2] = 0x80 | ((c >> 6) & 0x3F);
	o[3] = 0x80 | (c & 0x3F);
	return 4;
}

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
			out += put_utf8(code_point, out);
			in += length;
		} else {
			*out++ = *in++;
		}
	}
	*out = '\0';
	return out - string;
}

// Makes the entry name from the pair's text: UTF-8 kept as it is, anything else read
// as code page 1252, references decoded, then cut to the length limit on a whole
// character.
static void
make_entry_name(tag_interpreter* interpreter, tag_pair* pair)
{
	char* title = interpreter->title_buffer;
	int32 length = strlen(pair->text);	// a zero byte ends the title
	bool high = false;
	int32 valid = valid_utf8_prefix(pair->text, length, &high);
	int32 produced;
	// The scanner keeps 511 bytes of a text, which may end inside a character. That
	// character's bytes are high bytes, so they mark the title as UTF-8 even when all
	// before them is ASCII.
	bool cut_short = length == pair_room && valid < length
		&& utf8_sequence(reinterpret_cast<const uint8*>(pair->text) + valid,
			length - valid) < 0;
	if ((high && valid == length) || cut_short) {
		memcpy(title, pair->text, valid);
		produced = valid;
	} else {
		int32 source_length = length, state = 0;
		produced = title_room;
		status_t status = convert_to_utf8(B_MS_WINDOWS_CONVERSION, pair->text,
			&source_length, title, &produced, &state, B_SUBSTITUTE);
		if (status != B_OK) {
			printf("ERROR: Couldn't convert URL \"%s\": %s.\n", pair->text,
				strstatus(status));
			pair->name[0] = '\0';
			return;
		}
	}
	title[produced] = '\0';

	int32 decoded = decode_references(title);
	int32 keep = decoded;
	if (keep > interpreter->length_limit) {
		keep = interpreter->length_limit;
		while (keep > 0 && (static_cast<uint8>(title[keep]) & 0xC0) == 0x80)
			keep--;
	}
	memcpy(pair->name, title, keep);
	pair->name[keep] = '\0';
	strmod(pair->name, '/', '\\');
}

// An H3 element, alone or with attributes; "/H3" and tags that merely hold "H3"
// somewhere (an address, an icon's data) are not headings.
static bool
is_folder_heading(const char* tag)
{
	if (tag[0] != 'H' || tag[1] != '3')
		return false;
	char after = tag[2];
	return after == '\0' || after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

void
handle_tag_pair(tag_interpreter* interpreter, tag_pair* pair)
{
	if (pair->text_length == 0) {
		pair->text[0] = ' ';
		pair->text_length = 1;
	}
	pair->tag[pair->tag_length] = '\0';
	pair->text[pair->text_length] = '\0';
	char* tag = pair->tag;

	bool folder = is_folder_heading(tag);
	bool list_end = strcmp(tag, "/DL") == 0;
	bool link = !list_end && strstr(tag, "A HREF") != nullptr;
	if (!folder && !link) {
		// Only a name that is used is made; the conversion cannot fail, so skipping it
		// for the other tags changes nothing but the time.
		if (list_end)
			interpreter->writer->close_folder();
		return;
	}

	make_entry_name(interpreter, pair);
	if (folder)
		interpreter->writer->open_folder(pair->name, entry_time());
	if (!link)
		return;

	char* quote = strchr(tag, '"');
	if (quote == nullptr) {
		fprintf(stderr, "%s: Malformed Link !\n", interpreter->invocation_name);
		return;
	}
	// The address is moved one place to the left, over its opening quote; without a
	// closing quote it runs to the end of the tag.
	char* url = quote;
	for (const char* p = quote + 1; *p != '\0' && *p != '"'; p++)
		*url++ = *p;
	*url = '\0';
	decode_references(quote);
	interpreter->writer->add_bookmark(pair->name, quote, "", entry_time());
}
