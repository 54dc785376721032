// The tag interpreter, with the title conversion and the reference decoding it needs.
#include "reader/interpreter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/UTF8.h"
#include "writer/reporter.h"
#include "writer/writer.h"

// The writer reports a cut tag by the bound the scanner keeps tags to.
static_assert(pair_bound == link_tag_bound, "the scanner and the writer differ on the bound");
static_assert(small_icon_bytes == mini_icon_size && large_icon_bytes == large_icon_size,
	"the favicon conversion and the writer differ on the icons");

tag_interpreter::~tag_interpreter()
{
	free(title.bytes);
	free(keywords.bytes);
	free(description.bytes);
	free(url.bytes);
}

// Makes room for length bytes and a terminator, by doubling, so that a run of long texts
// reallocates a few times only; false when no memory is left.
static bool
reserve_text(text_store* store, int32 length)
{
	if (length <= store->room && store->bytes != nullptr)
		return true;
	size_t size = store->room > 0 ? static_cast<size_t>(store->room) + 1 : 1024;
	while (size < static_cast<size_t>(length) + 1)
		size *= 2;
	char* grown = static_cast<char*>(realloc(store->bytes, size));
	if (grown == nullptr)
		return false;
	store->bytes = grown;
	store->room = size - 1;
	return true;
}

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

// Converts text as a title is converted: UTF-8 (ASCII too) kept as it is, anything else
// read as code page 1252, then references decoded. cut_at_end says that bytes past the
// text were dropped, so that it may end inside a character. A text that is UTF-8 already
// is decoded where it stands, since decoding never makes it longer, so that a long one
// is not held twice; any other is converted into out, which grows to hold it. Sets
// *converted to the result and returns its length, or a negative status when the
// conversion failed. The byte after the text is written over.
static int32
convert_text(char* text, int32 length, bool cut_at_end, text_store* out, char** converted)
{
	int32 valid = valid_utf8_prefix(text, length, nullptr);
	// The bytes of a character cut short are high bytes, so they mark the text as UTF-8
	// even when all before them is ASCII.
	bool cut_short = cut_at_end && valid < length
		&& utf8_sequence(reinterpret_cast<const uint8*>(text) + valid, length - valid) < 0;
	if (valid == length || cut_short) {
		text[valid] = '\0';
		*converted = text;
		return decode_references(text);
	}
	if (!reserve_text(out, length * 3))
		return B_NO_MEMORY;
	int32 source_length = length, state = 0;
	int32 produced = length * 3;
	status_t status = convert_to_utf8(B_MS_WINDOWS_CONVERSION, text, &source_length,
		out->bytes, &produced, &state, B_SUBSTITUTE);
	if (status != B_OK)
		return status < 0 ? status : -1;
	out->bytes[produced] = '\0';
	*converted = out->bytes;
	return decode_references(out->bytes);
}

// Keeps the converted text in store, unless it is there already, for a link that waits
// past the pair that lent its bytes; null when no memory is left. A title without its
// leading blanks may lie further on in the store itself, which then has the room for it
// already, so the bytes are moved rather than copied.
static const char*
keep_text(text_store* store, const char* text, int32 length)
{
	if (text == store->bytes)
		return text;
	if (!reserve_text(store, length))
		return nullptr;
	memmove(store->bytes, text, length + 1);
	return store->bytes;
}

// What a title and a description lose at either end, and what separates the words of a
// tag: space, tab, CR and LF, as HTML counts them.
static inline bool
is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes the blanks off both ends of the length bytes at *text, in place, by moving
// *text on and writing a terminator; returns the length left.
static int32
trim_blanks(char** text, int32 length)
{
	char* start = *text;
	while (length > 0 && is_blank(start[length - 1]))
		length--;
	start[length] = '\0';
	while (is_blank(*start)) {
		start++;
		length--;
	}
	*text = start;
	return length;
}

// ONE DOT LEADER (U+2024), which stands for each dot of a name that would otherwise be
// the folder itself or the folder above it.
static const char dot_leader[] = "\xE2\x80\xA4";

// Makes name a name of one level of its own, in one pass: a slash becomes a backslash,
// a tab, CR or LF (of a title split over lines) a space, and "." and ".." are spelled
// with dot leaders. The dot leaders may make the name longer than the length limit, by
// four bytes at most, which is still far below the room of a file name: the limit cuts
// the title, and a dot name has no shorter spelling.
static void
make_name_usable(char* name)
{
	for (char* p = name; *p != '\0'; p++) {
		char c = *p;
		if (c == '/')
			*p = '\\';
		else if (c == '\t' || c == '\r' || c == '\n')
			*p = ' ';
	}
	if (name[0] != '.' || (name[1] != '\0' && (name[1] != '.' || name[2] != '\0')))
		return;
	int32 dots = name[1] == '\0' ? 1 : 2;
	for (int32 i = 0; i < dots; i++)
		memcpy(name + i * 3, dot_leader, 3);
	name[dots * 3] = '\0';
}

// Converts the pair's text as a title and makes from it the entry name in name
// (name_room + 1 bytes): cut to the length limit and to the room of a file name, on a
// whole character, and made usable as above. The title loses the blanks at both ends
// first, as browsers take a link's text; a title left empty, by them or by a zero byte
// at its start, is " ". The title of a link is kept in the title store; a folder's is
// not needed past the call. Returns the title; after a failed conversion both are
// empty.
static const char*
make_entry_name(tag_interpreter* interpreter, tag_pair* pair, char* name, bool keep)
{
	pair->text[pair->text_length] = '\0';
	int32 length = strlen(pair->text);	// a zero byte ends the title
	char* converted = nullptr;
	int32 decoded = convert_text(pair->text, length,
		pair->text_cut && length == pair->text_length, &interpreter->title, &converted);
	if (decoded >= 0)
		decoded = trim_blanks(&converted, decoded);
	const char* title = converted;
	if (decoded == 0) {
		title = " ";
		decoded = 1;
	}
	if (decoded >= 0 && keep) {
		title = keep_text(&interpreter->title, title, decoded);
		if (title == nullptr)
			decoded = B_NO_MEMORY;
	}
	if (decoded < 0) {
		// The empty name that follows is refused by the writer, which reports that
		// failure.
		interpreter->report->progress("ERROR: Couldn't convert URL \"%s\": %s.\n",
			pair->text, strstatus(decoded));
		name[0] = '\0';
		return "";
	}

	int32 limit = interpreter->length_limit < name_room ? interpreter->length_limit
		: name_room;
	size_t cut = whole_characters(title, decoded, limit);
	memcpy(name, title, cut);
	name[cut] = '\0';
	make_name_usable(name);
	return title;
}

// Whether the bytes from start to end spell name, an upper-case ASCII word, in any case.
static bool
is_named(const char* start, const char* end, const char* name)
{
	for (; start < end; start++, name++) {
		char c = *start;
		if (c >= 'a' && c <= 'z')
			c -= 'a' - 'A';
		if (*name == '\0' || c != *name)
			return false;
	}
	return *name == '\0';
}

// Whether the four bytes at p spell word, four lower-case letters, in any case. Setting
// the bit of value 0x20 in a byte gives a letter's lower case, and only the two cases of
// that letter give it, so one comparison of all four bytes does.
static inline bool
spells_four_letters(const char* p, const char* word)
{
	uint32 bytes, letters;
	memcpy(&bytes, p, 4);
	memcpy(&letters, word, 4);
	return (bytes | 0x20202020u) == letters;
}

// One attribute of a tag, as it stands in the tag's bytes.
struct tag_attribute {
	bool present = false;	// the tag names it
	bool has_value = false;	// with '=' after its name
	char* start = nullptr;	// its value, without quotes, from start up to end
	char* end = nullptr;
};

// The attributes that the interpreter reads; of each, the first in the tag counts.
struct link_attributes {
	tag_attribute href;
	tag_attribute add_date;
	tag_attribute tags;
	tag_attribute icon;
	tag_attribute target;	// NAME or ID, which make an A without HREF an anchor
	tag_attribute toolbar;	// PERSONAL_TOOLBAR_FOLDER
};

// Reads the attributes that follow an element's name, from p up to end, as HTML reads
// them: a name up to a blank (or tab, CR, LF) or '=', then optionally '=' and a value in
// double quotes, in single quotes or unquoted up to the next blank. Blanks may stand
// around '='; a closing quote may end an attribute without a blank after it. A quoted
// value without its closing quote runs to the end of the tag, which the scanner's bound
// may have cut. Quoted values are the long part of a tag (an icon holds hundreds of
// bytes), so their closing quote is looked for with memchr.
static void
read_attributes(char* p, char* end, link_attributes* found)
{
	for (;;) {
		while (p < end && is_blank(*p))
			p++;
		if (p == end)
			return;
		const char* name = p;
		while (p < end && *p != '=' && !is_blank(*p))
			p++;
		const char* name_end = p;
		while (p < end && is_blank(*p))
			p++;
		// A name without '=' after it stands alone (SUBSCRIBE), and what follows the
		// blanks is the next name.
		tag_attribute attribute;
		attribute.present = true;
		if (p < end && *p == '=') {
			p++;
			while (p < end && is_blank(*p))
				p++;
			attribute.has_value = true;
			char quote = p < end ? *p : '\0';
			if (quote == '"' || quote == '\'') {
				attribute.start = ++p;
				char* closing = static_cast<char*>(memchr(p, quote, end - p));
				p = closing != nullptr ? closing : end;
				attribute.end = p;
				if (p < end)
					p++;
			} else {
				attribute.start = p;
				while (p < end && !is_blank(*p))
					p++;
				attribute.end = p;
			}
		}

		// The names that count differ in their first letter or their length, so most
		// attributes are told apart by those alone; the letter's case is dropped as in
		// element_of.
		tag_attribute* slot = nullptr;
		int32 length = name_end - name;
		switch (*name | 0x20) {
		case 'h':
			if (length == 4 && spells_four_letters(name, "href"))
				slot = &found->href;
			break;
		case 't':
			if (length == 4 && spells_four_letters(name, "tags"))
				slot = &found->tags;
			break;
		case 'i':
			if (length == 4 && spells_four_letters(name, "icon"))
				slot = &found->icon;
			else if (length == 2 && is_named(name, name_end, "ID"))
				slot = &found->target;
			break;
		case 'a':
			if (length == 8 && is_named(name, name_end, "ADD_DATE"))
				slot = &found->add_date;
			break;
		case 'n':
			if (length == 4 && spells_four_letters(name, "name"))
				slot = &found->target;
			break;
		case 'p':
			if (length == 23 && is_named(name, name_end, "PERSONAL_TOOLBAR_FOLDER"))
				slot = &found->toolbar;
			break;
		}
		if (slot != nullptr && !slot->present)
			*slot = attribute;
	}
}

// Reads an ADD_DATE value: decimal digits only, greater than 0, counting seconds since
// 1970 below 10^11, milliseconds below 10^14 and microseconds below 10^17, the units
// that real exports use. Anything else gives no time.
static entry_time
read_date(const tag_attribute& date)
{
	entry_time time;
	if (!date.has_value)
		return time;
	const char* p = date.start;
	// Leading zeros are digits too, but add nothing; past them, more than 17 digits
	// are 10^17 or more, so the value below never overflows.
	while (p < date.end && *p == '0')
		p++;
	if (date.end - p > 17)
		return time;
	uint64 value = 0;
	for (; p < date.end; p++) {
		if (*p < '0' || *p > '9')
			return time;
		value = value * 10 + (*p - '0');
	}
	if (value == 0)
		return time;
	time.present = true;
	if (value < 100000000000ull) {
		time.seconds = value;
	} else if (value < 100000000000000ull) {
		time.seconds = value / 1000;
		time.nanoseconds = value % 1000 * 1000000;
	} else {
		time.seconds = value / 1000000;
		time.nanoseconds = value % 1000000 * 1000;
	}
	return time;
}

// Converts a link's TAGS value as a title is converted, kept whole otherwise, into the
// keyword store; "" when the link has none.
static const char*
make_keywords(tag_interpreter* interpreter, const tag_pair* pair,
	const tag_attribute& tags)
{
	if (!tags.has_value || tags.start == tags.end)
		return "";
	// Only a value that runs to the end of a tag that the scanner cut may end inside a
	// character.
	bool cut_at_end = pair->tag_cut && tags.end == pair->tag + pair->tag_length;
	char* converted = nullptr;
	int32 length = convert_text(tags.start, tags.end - tags.start, cut_at_end,
		&interpreter->keywords, &converted);
	if (length < 0)
		return "";
	const char* kept = keep_text(&interpreter->keywords, converted, length);
	return kept != nullptr ? kept : "";
}

// Converts the text of a DD pair as a title is converted, without its blanks at either
// end; "" when nothing is left or it could not be converted, which is reported as for a
// title. The link is written within the same call, so the description may stay where
// the conversion left it.
static const char*
make_description(tag_interpreter* interpreter, tag_pair* pair)
{
	pair->text[pair->text_length] = '\0';
	int32 length = strlen(pair->text);	// a zero byte ends it, as it ends a title
	if (length == 0)
		return "";
	char* description = nullptr;
	int32 decoded = convert_text(pair->text, length,
		pair->text_cut && length == pair->text_length, &interpreter->description,
		&description);
	if (decoded < 0) {
		printf("ERROR: Couldn't convert URL \"%s\": %s.\n", pair->text,
			strstatus(decoded));
		return "";
	}
	trim_blanks(&description, decoded);
	return description;
}

// Writes the link that waited for the pair after it.
static void
write_waiting_link(tag_interpreter* interpreter, const char* description)
{
	interpreter->link_waiting = false;
	interpreter->link.description = description;
	interpreter->writer->add_bookmark(interpreter->link);
}

// The elements that mean something to the interpreter; every other tag is passed over.
enum element_kind {
	OTHER_ELEMENT,
	ANCHOR,		// A
	HEADING,	// H3
	LIST_END	// /DL
};

// Whether the element's name, the tag's first word, ends at the byte at: at the end of
// the tag, at a zero byte or at a blank.
static inline bool
name_ends_at(const tag_pair* pair, int32 at)
{
	if (at >= pair->tag_length)
		return true;
	char c = pair->tag[at];
	return c == '\0' || is_blank(c);
}

// Which element the tag names, decided from its first bytes alone, since the three names
// that matter are one to three bytes long. For a letter, setting the bit of value 0x20
// gives its lower case, and only the two cases of that letter give it; '/' is compared
// as it is, since 0x0F with that bit set is '/' too. The buffer always holds a first
// byte, also for an empty tag, so the length is looked at only when that byte names one
// of the three.
static element_kind
element_of(const tag_pair* pair)
{
	const char* tag = pair->tag;
	int32 length = pair->tag_length;
	char first = tag[0];
	if ((first | 0x20) == 'a')
		return length >= 1 && name_ends_at(pair, 1) ? ANCHOR : OTHER_ELEMENT;
	if ((first | 0x20) == 'h') {
		return length >= 2 && tag[1] == '3' && name_ends_at(pair, 2) ? HEADING
			: OTHER_ELEMENT;
	}
	if (first == '/') {
		return length >= 3 && (tag[1] | 0x20) == 'd' && (tag[2] | 0x20) == 'l'
			&& name_ends_at(pair, 3) ? LIST_END : OTHER_ELEMENT;
	}
	return OTHER_ELEMENT;
}

// Reads a folder heading or an anchor and tells the writer what it makes of it, or, for
// a link, keeps it to be written once the pair after it has come. It is kept out of line
// so that handle_tag_pair, which passes over most tags, needs none of its registers and
// stack and costs a few instructions for a tag that means nothing.
__attribute__((noinline)) static void
handle_heading_or_anchor(tag_interpreter* interpreter, tag_pair* pair, bool folder)
{
	// The attributes are read up to the tag's end or its first zero byte, which ends
	// the tag too; the terminator is written for the address, which ends on it when its
	// value runs to the end.
	char* tag = pair->tag;
	tag[pair->tag_length] = '\0';
	char* name_end = tag + (folder ? 2 : 1);
	char* tag_end = name_end + strlen(name_end);
	link_attributes found;
	read_attributes(name_end, tag_end, &found);
	// An A without HREF that names a place in a page (NAME or ID) is an anchor, the
	// target of links, and no link itself; pages hold many, and none is worth a word.
	if (!folder && !found.href.present && found.target.present)
		return;

	entry_time time = read_date(found.add_date);
	if (folder) {
		make_entry_name(interpreter, pair, pair->name, false);
		// The browser's toolbar becomes the folder that WebPositive shows as its bar.
		if (interpreter->toolbar_as_bar
			&& is_named(found.toolbar.start, found.toolbar.end, "TRUE"))
			strcpy(pair->name, "Bookmark bar");
		interpreter->writer->open_folder(pair->name, time);
		return;
	}
	bookmark_link& link = interpreter->link;
	link.title = make_entry_name(interpreter, pair, interpreter->link_name, true);
	if (found.href.present && !found.href.has_value) {
		interpreter->report->warning("Malformed Link !");
		interpreter->links_left_out++;
		return;
	}
	// A bookmark without an address would open nothing, so none is made; the user is
	// told which, by the name it would have had. A tag cut before its HREF is the
	// likely cause, and is told first, as for a link that is made.
	if (!found.href.present || found.href.start == found.href.end) {
		if (pair->tag_cut) {
			interpreter->report->warning("Tag of \"%s\" was cut to %d bytes !",
				interpreter->link_name, pair_bound);
		}
		interpreter->report->warning("Link \"%s\" has no address: left out !",
			interpreter->link_name);
		interpreter->links_left_out++;
		return;
	}
	link.name = interpreter->link_name;
	link.keywords = make_keywords(interpreter, pair, found.tags);
	link.time = time;
	link.tag_cut = pair->tag_cut;
	// The value is converted here, while the tag's bytes are lent; only the icons wait
	// with the link. A value that gives no icon leaves the link without one, silently.
	bool has_icon = found.icon.has_value && convert_favicon(found.icon.start,
		found.icon.end - found.icon.start, &interpreter->icons);
	link.small_icon = has_icon ? interpreter->icons.small_icon : nullptr;
	link.large_icon = has_icon ? interpreter->icons.large_icon : nullptr;
	// The address ends where its value ends, on the closing quote or the blank after
	// it, which no other value holds. The next pair takes the scanner's buffer, so the
	// address is kept in a store of its own; without the memory for that, the link is
	// written at once, without waiting for a description.
	*found.href.end = '\0';
	int32 length = decode_references(found.href.start);
	if (!reserve_text(&interpreter->url, length)) {
		link.url = found.href.start;
		link.description = "";
		interpreter->writer->add_bookmark(link);
		return;
	}
	memcpy(interpreter->url.bytes, found.href.start, length + 1);
	link.url = interpreter->url.bytes;
	interpreter->link_waiting = true;
}

// Whether the tag names the element of name, upper-case letters after an optional '/',
// in any case; the letters are compared as in element_of.
static inline bool
names_element(const tag_pair* pair, const char* name)
{
	int32 at = 0;
	for (; name[at] != '\0'; at++) {
		if (at >= pair->tag_length)
			return false;
		char c = pair->tag[at];
		if (name[at] == '/' ? c != '/' : (c | 0x20) != (name[at] | 0x20))
			return false;
	}
	return name_ends_at(pair, at);
}

// Acts on a pair by its element. Most tags are DT, DD, DL, P or closing tags, which mean
// nothing here: for them the element's name is all that is looked at, and neither the
// tag nor the text is touched.
static inline void
act_on_pair(tag_interpreter* interpreter, tag_pair* pair)
{
	element_kind element = element_of(pair);
	if (element == LIST_END)
		interpreter->writer->close_folder();
	else if (element != OTHER_ELEMENT)
		handle_heading_or_anchor(interpreter, pair, element == HEADING);
}

// A link waits for the pair after it: closing A tags are passed over, a DD gives the link
// its description, and any other pair has the link written before it is acted on
// itself. Out of line for the same reason as handle_heading_or_anchor.
__attribute__((noinline)) static void
handle_pair_after_link(tag_interpreter* interpreter, tag_pair* pair)
{
	if (names_element(pair, "/A"))
		return;
	if (names_element(pair, "DD")) {
		write_waiting_link(interpreter, make_description(interpreter, pair));
		return;
	}
	write_waiting_link(interpreter, "");
	act_on_pair(interpreter, pair);
}

// Every call here is the last thing done, so that a tag that means nothing costs no more
// than the look at its first bytes.
void
handle_tag_pair(tag_interpreter* interpreter, tag_pair* pair)
{
	if (interpreter->link_waiting)
		handle_pair_after_link(interpreter, pair);
	else
		act_on_pair(interpreter, pair);
}

void
handle_end_of_input(tag_interpreter* interpreter)
{
	if (interpreter->link_waiting)
		write_waiting_link(interpreter, "");
}
