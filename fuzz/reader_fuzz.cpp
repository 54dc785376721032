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
#include "writer/reporter.h"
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

// What a pair must lead to, worked out from a copy of its tag by a reading of the
// element and attribute rules of its own: a state machine over the bytes, apart from the
// interpreter's scan, so that the two check each other.
enum expected_call {
	NO_CALL,
	FOLDER_CALL,
	LIST_END_CALL,
	BOOKMARK_CALL
};

struct model_value {
	bool present = false;	// the first attribute of the name was seen
	bool has_value = false;
	char bytes[pair_room + 1] = {};
};

struct tag_model {
	expected_call call = NO_CALL;
	model_value href;
	model_value add_date;
	model_value tags;
};

static bool
is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the bytes spell word, which is lower case, in any case.
static bool
same_word(const char* bytes, size_t length, const char* word)
{
	if (length != strlen(word))
		return false;
	for (size_t i = 0; i < length; i++) {
		char c = bytes[i];
		if (c >= 'A' && c <= 'Z')
			c = c - 'A' + 'a';
		if (c != word[i])
			return false;
	}
	return true;
}

static void
keep_attribute(tag_model* model, const char* tag, size_t name_at, size_t name_length,
	bool has_value, size_t value_at, size_t value_length)
{
	model_value* slot = nullptr;
	if (same_word(tag + name_at, name_length, "href"))
		slot = &model->href;
	else if (same_word(tag + name_at, name_length, "add_date"))
		slot = &model->add_date;
	else if (same_word(tag + name_at, name_length, "tags"))
		slot = &model->tags;
	if (slot == nullptr || slot->present)
		return;
	slot->present = true;
	slot->has_value = has_value;
	if (has_value) {
		memcpy(slot->bytes, tag + value_at, value_length);
		slot->bytes[value_length] = '\0';
	}
}

static void
model_tag(const char* tag, tag_model* model)
{
	*model = tag_model();
	size_t length = strlen(tag);
	size_t element = 0;
	while (element < length && !is_space(tag[element]))
		element++;
	if (same_word(tag, element, "/dl")) {
		model->call = LIST_END_CALL;
		return;
	}
	bool heading = same_word(tag, element, "h3");
	if (!heading && !same_word(tag, element, "a"))
		return;

	enum { BEFORE_NAME, IN_NAME, AFTER_NAME, BEFORE_VALUE, IN_DOUBLE, IN_SINGLE, IN_BARE }
		state = BEFORE_NAME;
	size_t name_at = 0, name_length = 0, value_at = 0;
	for (size_t i = element; i < length; i++) {
		char c = tag[i];
		switch (state) {
		case BEFORE_NAME:
			if (is_space(c))
				break;
			name_at = i;
			if (c == '=') {
				name_length = 0;
				state = BEFORE_VALUE;
			} else {
				state = IN_NAME;
			}
			break;
		case IN_NAME:
			if (is_space(c) || c == '=') {
				name_length = i - name_at;
				state = c == '=' ? BEFORE_VALUE : AFTER_NAME;
			}
			break;
		case AFTER_NAME:
			if (c == '=') {
				state = BEFORE_VALUE;
			} else if (!is_space(c)) {
				keep_attribute(model, tag, name_at, name_length, false, 0, 0);
				name_at = i;
				state = IN_NAME;
			}
			break;
		case BEFORE_VALUE:
			if (c == '"') {
				value_at = i + 1;
				state = IN_DOUBLE;
			} else if (c == '\'') {
				value_at = i + 1;
				state = IN_SINGLE;
			} else if (!is_space(c)) {
				value_at = i;
				state = IN_BARE;
			}
			break;
		case IN_DOUBLE:
		case IN_SINGLE:
		case IN_BARE:
			if ((state == IN_DOUBLE && c == '"') || (state == IN_SINGLE && c == '\'')
				|| (state == IN_BARE && is_space(c))) {
				keep_attribute(model, tag, name_at, name_length, true, value_at,
					i - value_at);
				state = BEFORE_NAME;
			}
			break;
		}
	}
	// The end of the tag ends whatever was open.
	switch (state) {
	case BEFORE_NAME:
		break;
	case IN_NAME:
		name_length = length - name_at;
		keep_attribute(model, tag, name_at, name_length, false, 0, 0);
		break;
	case AFTER_NAME:
		keep_attribute(model, tag, name_at, name_length, false, 0, 0);
		break;
	case BEFORE_VALUE:
		keep_attribute(model, tag, name_at, name_length, true, length, 0);
		break;
	default:
		keep_attribute(model, tag, name_at, name_length, true, value_at, length - value_at);
		break;
	}
	if (heading)
		model->call = FOLDER_CALL;
	else if (model->href.has_value)
		model->call = BOOKMARK_CALL;
}

// The time that an ADD_DATE value stands for, read by its count of digits after any
// leading zeros: up to 11 digits are seconds, up to 14 milliseconds, up to 17
// microseconds.
static entry_time
model_date(const model_value& date)
{
	entry_time time;
	if (!date.has_value)
		return time;
	const char* digits = date.bytes;
	for (const char* p = digits; *p != '\0'; p++) {
		if (*p < '0' || *p > '9')
			return time;
	}
	while (*digits == '0')
		digits++;
	size_t count = strlen(digits);
	if (count == 0 || count > 17)
		return time;
	size_t fraction = count <= 11 ? 0 : count <= 14 ? 3 : 6;
	int64 seconds = 0, part = 0;
	for (size_t i = 0; i < count - fraction; i++)
		seconds = seconds * 10 + (digits[i] - '0');
	for (size_t i = count - fraction; i < count; i++)
		part = part * 10 + (digits[i] - '0');
	for (size_t i = fraction; i < 9; i++)
		part *= 10;
	time.present = true;
	time.seconds = seconds;
	time.nanoseconds = part;
	return time;
}

static bool
same_time(const entry_time& a, const entry_time& b)
{
	if (a.present != b.present)
		return false;
	return !a.present || (a.seconds == b.seconds && a.nanoseconds == b.nanoseconds);
}

// Holds the interpreter's calls to what a writer may rely on, and keeps the folder depth
// as the writer does: a list end at the root leaves it there.
class checking_writer : public bookmark_writer {
public:
	int32 length_limit = 0;
	int32 depth = 0;
	int32 calls_for_pair = 0;
	// What the pair being handled must lead to; set before every pair.
	tag_model model;
	char address[pair_room + 1];	// the model's HREF value, decoded
	entry_time time;

	void
	open_folder(const char* entry_name, const entry_time& given) override
	{
		check_name(entry_name);
		calls_for_pair++;
		depth++;
		if (model.call != FOLDER_CALL)
			violation("a folder from a tag that is no folder heading");
		if (!same_time(given, time))
			violation("a folder's time is not its ADD_DATE");
	}

	void
	close_folder() override
	{
		calls_for_pair++;
		if (depth > 0)
			depth--;
		if (depth < 0)
			violation("the folder depth went above the root");
		if (model.call != LIST_END_CALL)
			violation("a list end from a tag that is no list end");
	}

	void
	add_bookmark(const char* entry_name, const char* url, const char* keywords,
		const entry_time& given) override
	{
		check_name(entry_name);
		calls_for_pair++;
		if (model.call != BOOKMARK_CALL)
			violation("a bookmark from a tag that is no link with an HREF value");
		if (strcmp(url, address) != 0)
			violation("the URL is not the tag's first HREF value, decoded");
		if (!same_time(given, time))
			violation("a bookmark's time is not its ADD_DATE");
		check_keywords(keywords);
	}

private:
	void
	check_name(const char* name)
	{
		size_t length = strlen(name);
		if (length > (size_t)length_limit)
			violation("a name longer than the length limit");
		if (length > 255)
			violation("a name longer than 255 bytes");
		if (strchr(name, '/') != nullptr)
			violation("a name with a slash");
		if (!is_valid_utf8(name))
			violation("a name that is not valid UTF-8");
	}

	void
	check_keywords(const char* keywords)
	{
		const char* raw = model.tags.has_value ? model.tags.bytes : "";
		if (*raw == '\0' && *keywords != '\0')
			violation("keywords from a link without a TAGS value");
		if (!is_valid_utf8(keywords))
			violation("keywords that are not valid UTF-8");
		if (strlen(keywords) > 3 * strlen(raw))
			violation("keywords more than three times as long as their TAGS value");
		// A value that is UTF-8 already is only decoded.
		if (is_valid_utf8(raw)) {
			char decoded[pair_room + 1];
			decode_reference_model(raw, decoded);
			if (strcmp(keywords, decoded) != 0)
				violation("UTF-8 keywords not kept as written, references decoded");
		}
	}
};

struct reader_check {
	tag_interpreter interpreter;
	checking_writer writer;
};

// Works out what the pair must lead to from a copy of its tag, before the interpreter
// works in the tag, then hands the pair on.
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
	model_tag(tag, &writer.model);
	writer.address[0] = '\0';
	if (writer.model.href.has_value)
		decode_reference_model(writer.model.href.bytes, writer.address);
	writer.time = model_date(writer.model.add_date);

	writer.calls_for_pair = 0;
	handle_tag_pair(&check->interpreter, pair);
	// A heading, a list end and a link each make one call; any other tag makes none.
	if (writer.calls_for_pair != (writer.model.call == NO_CALL ? 0 : 1))
		violation("not one writer call for a heading, list end or link, or one for another tag");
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
	static reporter report("bmtree");
	check.interpreter.report = &report;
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
