// Fuzzes the reader: any bytes go through the scanner, in reads of random sizes, into the
// interpreter, whose calls a checking writer holds to what the writer may rely on.
//
// The input's first two bytes choose the length limit (1 to 511), the next four the seed
// of the read sizes; the rest is the bookmark file.
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "reader/interpreter.h"
#include "reader/scanner.h"
#include "writer/writer.h"

// Reports which rule an input broke and ends the run, so that libFuzzer keeps the input.
[[noreturn]] static void
violation(const char* rule)
{
	__sanitizer_report_error_summary(rule);
	abort();
}

// A strict UTF-8 check of its own, not the interpreter's: no overlong forms, no
// surrogates, nothing above U+10FFFF, nothing cut short.
static bool
is_valid_utf8(const char* string)
{
	const uint8_t* p = reinterpret_cast<const uint8_t*>(string);
	while (*p != 0) {
		uint32_t c = *p;
		int more;
		uint32_t least;
		if (c < 0x80) {
			p++;
			continue;
		} else if ((c & 0xE0) == 0xC0) {
			more = 1;
			least = 0x80;
			c &= 0x1F;
		} else if ((c & 0xF0) == 0xE0) {
			more = 2;
			least = 0x800;
			c &= 0x0F;
		} else if ((c & 0xF8) == 0xF0) {
			more = 3;
			least = 0x10000;
			c &= 0x07;
		} else {
			return false;
		}
		p++;
		for (int i = 0; i < more; i++, p++) {
			if ((*p & 0xC0) != 0x80)
				return false;	// also where the terminator cuts the sequence short
			c = (c << 6) | (*p & 0x3F);
		}
		if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
			return false;
	}
	return true;
}

static char*
put_code_point(uint32_t c, char* out)
{
	if (c < 0x80) {
		*out++ = c;
	} else if (c < 0x800) {
		*out++ = 0xC0 | (c >> 6);
		*out++ = 0x80 | (c & 0x3F);
	} else if (c < 0x10000) {
		*out++ = 0xE0 | (c >> 12);
		*out++ = 0x80 | ((c >> 6) & 0x3F);
		*out++ = 0x80 | (c & 0x3F);
	} else {
		*out++ = 0xF0 | (c >> 18);
		*out++ = 0x80 | ((c >> 12) & 0x3F);
		*out++ = 0x80 | ((c >> 6) & 0x3F);
		*out++ = 0x80 | (c & 0x3F);
	}
	return out;
}

// The references of a link's address decoded as a reader of the file would, written
// apart from the interpreter's decoder so that the two check each other: the five named
// ones in lower case, and "&#N;" and "&#xH;" for code points 1 to U+10FFFF other than
// surrogates; everything else stays as written. The result is never longer.
static void
decode_reference_model(const char* in, char* out)
{
	static const char* const names[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
	static const char letters[] = {'&', '<', '>', '"', '\''};
	while (*in != '\0') {
		bool done = false;
		if (*in == '&' && in[1] != '#') {
			for (int i = 0; i < 5 && !done; i++) {
				size_t length = strlen(names[i]);
				if (strncmp(in, names[i], length) == 0) {
					*out++ = letters[i];
					in += length;
					done = true;
				}
			}
		} else if (*in == '&') {
			const char* q = in + 2;
			bool hex = *q == 'x' || *q == 'X';
			if (hex)
				q++;
			const char* digits = q;
			uint64_t value = 0;
			for (;; q++) {
				int d;
				if (*q >= '0' && *q <= '9')
					d = *q - '0';
				else if (hex && *q >= 'a' && *q <= 'f')
					d = *q - 'a' + 10;
				else if (hex && *q >= 'A' && *q <= 'F')
					d = *q - 'A' + 10;
				else
					break;
				value = value * (hex ? 16 : 10) + d;
				if (value > 0x10FFFF)
					value = 0x110000;	// stays out of range however many digits follow
			}
			if (q != digits && *q == ';' && value >= 1 && value <= 0x10FFFF
				&& (value < 0xD800 || value > 0xDFFF)) {
				out = put_code_point(value, out);
				in = q + 1;
				done = true;
			}
		}
		if (!done)
			*out++ = *in++;
	}
	*out = '\0';
}

// Holds the interpreter's calls to what a writer may rely on, and keeps the folder depth
// as the writer does: a list end at the root leaves it there.
class checking_writer : public bookmark_writer {
public:
	int32 length_limit = 0;
	int32 depth = 0;
	int32 calls_for_pair = 0;
	// The address that the tag of the pair being handled holds, decoded, and the whole
	// rest of that tag after its first double quote, decoded; set before every pair.
	bool has_quote = false;
	char address[pair_room + 1];
	char rest[pair_room + 1];

	void
	open_folder(const char* entry_name, const entry_time& /*time*/) override
	{
		check_name(entry_name);
		calls_for_pair++;
		depth++;
	}

	void
	close_folder() override
	{
		calls_for_pair++;
		if (depth > 0)
			depth--;
		if (depth < 0)
			violation("the folder depth went above the root");
	}

	void
	add_bookmark(const char* entry_name, const char* url, const char* /*keywords*/,
		const entry_time& /*time*/) override
	{
		check_name(entry_name);
		calls_for_pair++;
		if (!has_quote)
			violation("a bookmark from a tag without a double quote");
		size_t length = strlen(url);
		if (length > strlen(rest) || memcmp(url, rest, length) != 0)
			violation("the URL is not a prefix of the decoded tag after its first quote");
		if (strcmp(url, address) != 0)
			violation("the URL is not the decoded bytes between the tag's quotes");
	}

private:
	void
	check_name(const char* name)
	{
		size_t length = strlen(name);
		if (length > (size_t)length_limit)
			violation("a name longer than the length limit");
		if (strchr(name, '/') != nullptr)
			violation("a name with a slash");
		if (!is_valid_utf8(name))
			violation("a name that is not valid UTF-8");
	}
};

struct reader_check {
	tag_interpreter interpreter;
	checking_writer writer;
};

// Takes a copy of the tag before the interpreter works in it, then hands the pair on.
static void
check_pair(void* context, tag_pair* pair)
{
	reader_check* check = static_cast<reader_check*>(context);
	checking_writer& writer = check->writer;
	if (pair->tag_length < 0 || pair->tag_length > pair_room || pair->text_length < 0
		|| pair->text_length > pair_room)
		violation("a pair longer than its buffers");

	// As the interpreter reads the tag: a zero byte ends it.
	char tag[pair_room + 1];
	memcpy(tag, pair->tag, pair->tag_length);
	tag[pair->tag_length] = '\0';
	char* quote = strchr(tag, '"');
	writer.has_quote = quote != nullptr;
	writer.rest[0] = '\0';
	writer.address[0] = '\0';
	if (quote != nullptr) {
		decode_reference_model(quote + 1, writer.rest);
		char* end = strchr(quote + 1, '"');
		if (end != nullptr)
			*end = '\0';
		decode_reference_model(quote + 1, writer.address);
	}

	writer.calls_for_pair = 0;
	handle_tag_pair(&check->interpreter, pair);
	if (writer.calls_for_pair > 2)
		violation("more than two writer calls for one pair");
}

// A small generator of its own, so that the read sizes follow from the input alone.
static uint32_t
next_random(uint32_t* state)
{
	uint32_t x = *state;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	*state = x;
	return x;
}

extern "C" int
LLVMFuzzerInitialize(int* /* argc */, char*** /* argv */)
{
	// The interpreter reports failed conversions on standard output.
	FILE* sink = freopen("/dev/null", "w", stdout);
	(void)sink;
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 6)
		return 0;
	static reader_check check;
	check.writer.length_limit = 1 + ((data[0] << 8) | data[1]) % 511;
	check.writer.depth = 0;
	check.interpreter.writer = &check.writer;
	check.interpreter.length_limit = check.writer.length_limit;
	check.interpreter.invocation_name = "bmtree";
	uint32_t state = ((uint32_t)data[2] << 24 | data[3] << 16 | data[4] << 8 | data[5]) | 1;
	data += 6;
	size -= 6;

	static tag_scanner scanner;
	prepare_scanner(&scanner, check_pair, &check);
	while (size > 0) {
		// Mostly short reads, some of the run's own size, now and then a single byte.
		uint32_t r = next_random(&state);
		size_t bound = (r & 3) == 0 ? 1 : (r & 3) == 1 ? 16 : (r & 3) == 2 ? 300 : 1024;
		size_t chunk = 1 + (r >> 2) % bound;
		if (chunk > size)
			chunk = size;
		// Each read in a buffer of its own size, so that a look past its end is caught.
		char* read_buffer = static_cast<char*>(malloc(chunk));
		memcpy(read_buffer, data, chunk);
		for (size_t i = 0; i < chunk; i++) {
			scan_byte(&scanner, read_buffer[i]);
			if (scanner.tag_length > pair_room || scanner.text_length > pair_room)
				violation("the scanner kept more than its buffers hold");
		}
		free(read_buffer);
		data += chunk;
		size -= chunk;
	}
	return 0;
}
