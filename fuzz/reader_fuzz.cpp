// Fuzzes the reader: any bytes go through the scanner, in reads of random sizes, into the
// interpreter, whose events a checking writer holds to what the writer may rely on: the
// events a tag leads to, in their order (a link is written when the pair after it is
// handled, or at the end of the input; the reader's messages and those about a link it
// left out in their place among them), the titles, keywords and descriptions they carry,
// the names the tree writer gives those titles, and the icons: a link carries one exactly
// when its tag has an ICON value, and then it is that value as written.
//
// The input's first two bytes choose the length limit (1 to 511), the next four the seed
// of the read sizes; the rest is the bookmark file.
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "tree/entry_format.h"
#include "html/interpreter.h"
#include "tree/link_queue.h"
#include "html/netscape_reader.h"
#include "html/scanner.h"
#include "html/text_conversion.h"
#include "icon/favicon.h"
#include "support/reporter.h"
#include "tree/entry_name.h"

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
decode_reference_model(const char* in, char* out);

static std::string
decoded_model(const std::string& text)
{
	std::vector<char> out(text.size() + 1);
	decode_reference_model(text.c_str(), out.data());
	return out.data();
}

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
// interpreter's scan, so that the two check each other. A link without an address is
// left out with a message about it, one whose HREF has no value with a message of the
// reader's, and an A that only names a place (NAME or ID, no HREF) without a word.
enum expected_call {
	NO_CALL,
	FOLDER_CALL,
	LIST_END_CALL,
	BOOKMARK_CALL,
	LEFT_OUT_CALL,
	MALFORMED_CALL
};

struct model_value {
	bool present = false;	// the first attribute of the name was seen
	bool has_value = false;
	std::string bytes;
};

struct tag_model {
	expected_call call = NO_CALL;
	model_value href;
	model_value add_date;
	model_value tags;
	model_value icon;
	model_value toolbar;	// PERSONAL_TOOLBAR_FOLDER
	model_value target;	// the first of NAME and ID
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
	else if (same_word(tag + name_at, name_length, "icon"))
		slot = &model->icon;
	else if (same_word(tag + name_at, name_length, "personal_toolbar_folder"))
		slot = &model->toolbar;
	else if (same_word(tag + name_at, name_length, "name")
		|| same_word(tag + name_at, name_length, "id"))
		slot = &model->target;
	if (slot == nullptr || slot->present)
		return;
	slot->present = true;
	slot->has_value = has_value;
	if (has_value)
		slot->bytes.assign(tag + value_at, value_length);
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
	else if (!model->href.present && model->target.present)
		model->call = NO_CALL;
	else if (model->href.present && !model->href.has_value)
		model->call = MALFORMED_CALL;
	else if (model->href.has_value && !model->href.bytes.empty())
		model->call = BOOKMARK_CALL;
	else
		model->call = LEFT_OUT_CALL;
}

// Whether the folder of the tag is the browser's toolbar: its PERSONAL_TOOLBAR_FOLDER
// value is "true" in any case.
static bool
model_toolbar(const tag_model& model)
{
	return model.toolbar.has_value
		&& same_word(model.toolbar.bytes.data(), model.toolbar.bytes.size(), "true");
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
	const char* digits = date.bytes.c_str();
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

// A link whose pair was handled: what its call must carry when it comes.
struct waiting_link {
	std::string address;	// the model's HREF value, decoded
	entry_time time;
	std::string tags;	// the TAGS value, "" when none
	std::string text;	// the pair's text up to a zero byte, " " for an empty one
	bool tag_cut = false;
	// The first ICON value as written, when it has one.
	bool has_icon = false;
	std::string icon;
};

// The dots that a name of dot leaders (U+2024) stands for, "." or "..", or nullptr for
// any other name.
static const char*
undotted(const char* name)
{
	if (strcmp(name, "\xE2\x80\xA4") == 0)
		return ".";
	if (strcmp(name, "\xE2\x80\xA4\xE2\x80\xA4") == 0)
		return "..";
	return nullptr;
}

// The warning of a link whose tag the scanner cut, as a format for the name of the link.
static const std::string&
cut_tag_format()
{
	static const std::string format
		= "Tag of \"%s\" was cut to " + std::to_string(pair_bound) + " bytes !";
	return format;
}

static const char no_address_format[] = "Link \"%s\" has no address: left out !";

// The icons that a link's icon stands for, decoded as the tree writer decodes an icon in
// its source's form, or, without cached, by the two steps of that conversion without its
// cache; nullptr for none. Lent until the next call. The pass without the thread leaves
// the cache alone, so that the queue's pass meets the icons new and has them decoded on
// its thread, while links and messages wait behind them, rather than finding them all
// known at once.
static const favicon_icons*
decoded_icons(const bookmark_icon& icon, bool cached)
{
	static favicon_icons icons;
	if (icon.form == ICON_INDEXED) {
		if (icon.small == nullptr || icon.large == nullptr)
			violation("a bookmark with one icon of the two");
		memcpy(icons.mini_icon, icon.small, sizeof(icons.mini_icon));
		memcpy(icons.large_icon, icon.large, sizeof(icons.large_icon));
		return &icons;
	}
	if (icon.form != ICON_ADDRESS)
		return nullptr;
	if (cached)
		return convert_favicon(icon.address, icon.length, &icons) ? &icons : nullptr;
	size_t text_length;
	const char* text = favicon_base64(icon.address, icon.length, &text_length);
	return text != nullptr && convert_favicon_text(text, text_length, &icons) ? &icons
		: nullptr;
}

// Each event a writer is told, as a line (a link's icons by their decoded bytes, its
// strings with their zeros), so that the conversion with the favicon thread can be held
// to the one without it. Names follow from titles, so the titles are what is logged.
static void
log_time(std::string* log, const entry_time& time)
{
	*log += " " + std::to_string(time.seconds) + " " + std::to_string(time.nanoseconds);
	*log += time.present ? "" : " -";
}

static void
log_folder(std::string* log, const bookmark_folder& folder)
{
	*log += "F ";
	*log += folder.title;
	*log += '\0';
	*log += std::to_string(folder.role);
	log_time(log, folder.time);
	*log += "\n";
}

static void
log_link(std::string* log, const bookmark_link& link, bool cached)
{
	*log += "L ";
	for (const char* value : {link.title, link.url, link.keywords, link.description,
			link.note != nullptr ? link.note : "-"}) {
		*log += value;
		*log += '\0';
	}
	log_time(log, link.time);
	const favicon_icons* icons = decoded_icons(link.icon, cached);
	if (icons != nullptr) {
		log->append(reinterpret_cast<const char*>(icons->mini_icon), mini_icon_size);
		log->append(reinterpret_cast<const char*>(icons->large_icon), large_icon_size);
	}
	*log += "\n";
}

static void
log_message(std::string* log, message_kind kind, const char* text, size_t length)
{
	*log += "M " + std::to_string(kind) + " ";
	log->append(text, length);
	*log += "\n";
}

static void
log_message_about(std::string* log, message_kind kind, const char* format,
	const char* title)
{
	*log += "A " + std::to_string(kind) + " ";
	*log += format;
	*log += '\0';
	*log += title;
	*log += "\n";
}

// Holds the interpreter's events to what a writer may rely on, and keeps the folder depth
// as the writer does: a list end at the root leaves it there. Each event is also noted
// by a letter in events, so that the pair's are held to those it calls for, in order:
// F a folder, E a list end, L a link, W the warning of a malformed link, C the warning
// of a cut tag about a link left out, N the message of a link without an address.
class checking_writer : public bookmark_writer {
public:
	int32 length_limit = 0;
	int32 depth = 0;
	std::string events;
	// What the pair being handled must lead to; set before every pair, with the text
	// that its title is made from (" " for an empty one) and whether its tag was cut.
	tag_model model;
	entry_time time;
	std::string title_text;
	bool tag_cut = false;
	// The link that waits for the pair after it, and the description of the DD being
	// handled ("" for any other pair).
	bool link_waiting = false;
	waiting_link waiting;
	std::string description_text;
	bool description_pair = false;
	// Every event as the log functions write it, and where the log ended after each
	// link.
	std::string log;
	std::vector<size_t> link_ends;

	void
	open_folder(const bookmark_folder& folder) override
	{
		log_folder(&log, folder);
		events += 'F';
		depth++;
		if (link_waiting)
			violation("a folder before the link that waited was written");
		if (model.call != FOLDER_CALL)
			violation("a folder from a tag that is no folder heading");
		if (!same_time(folder.time, time))
			violation("a folder's time is not its ADD_DATE");
		if (folder.role != (model_toolbar(model) ? ROLE_TOOLBAR : ROLE_NONE))
			violation("a folder's role is not its PERSONAL_TOOLBAR_FOLDER value's");
		char name[name_room + 1];
		name_of_folder(folder, false, length_limit, name);
		check_name(name);
		check_title(name, folder.title, title_text);
		// The bar's name stands for the toolbar alone, whatever its title.
		char bar_name[name_room + 1];
		name_of_folder(folder, true, length_limit, bar_name);
		if (strcmp(bar_name, folder.role == ROLE_TOOLBAR ? "Bookmark bar" : name) != 0)
			violation("a folder named as the bookmark bar that is not the toolbar, or not so");
	}

	void
	close_folder() override
	{
		log += "E\n";
		events += 'E';
		if (depth > 0)
			depth--;
		if (depth < 0)
			violation("the folder depth went above the root");
		if (link_waiting)
			violation("a list end before the link that waited was written");
		if (model.call != LIST_END_CALL)
			violation("a list end from a tag that is no list end");
	}

	void
	add_bookmark(const bookmark_link& link) override
	{
		log_link(&log, link, false);
		link_ends.push_back(log.size());
		events += 'L';
		if (!link_waiting)
			violation("a bookmark while no link waited, or written twice");
		link_waiting = false;
		char name[name_room + 1];
		name_of_title(link.title, length_limit, name);
		check_name(name);
		if (link.url != waiting.address)
			violation("the URL is not the tag's first HREF value, decoded");
		if (!same_time(link.time, waiting.time))
			violation("a bookmark's time is not its ADD_DATE");
		if ((link.note != nullptr) != waiting.tag_cut)
			violation("a bookmark's cut is not its tag's");
		if (link.note != nullptr && link.note != cut_tag_format())
			violation("a cut tag's note is not its warning");
		check_keywords(link.keywords);
		check_icon(link.icon);
		check_title(name, link.title, waiting.text);
		check_description(link.description);
	}

	void
	message(message_kind kind, const char* text, size_t length) override
	{
		log_message(&log, kind, text, length);
		// The one message of the reader's own that a fuzzed input can bring about; a
		// failed conversion needs more memory than there is.
		if (kind != warning_message || std::string(text, length) != "Malformed Link !")
			violation("a message of the reader's other than a malformed link's");
		events += 'W';
	}

	void
	message_about(message_kind kind, const char* format, const char* title) override
	{
		log_message_about(&log, kind, format, title);
		if (kind != warning_message)
			violation("a message about a link left out that is no warning");
		if (format == cut_tag_format())
			events += 'C';
		else if (strcmp(format, no_address_format) == 0)
			events += 'N';
		else
			violation("a message about a link left out that is neither of its two");
		// The name it stands for is the one the link would have had.
		char name[name_room + 1];
		name_of_title(title, length_limit, name);
		check_name(name);
		check_title(name, title, title_text);
	}

private:
	// The reader hands the ICON value over as it stands; the writer decodes it.
	void
	check_icon(const bookmark_icon& icon)
	{
		if (icon.form == ICON_INDEXED)
			violation("an icon decoded by the reader");
		if ((icon.form == ICON_ADDRESS) != waiting.has_icon)
			violation("an icon without an ICON value, or none with one");
		if (waiting.has_icon && (icon.length != waiting.icon.size()
			|| memcmp(icon.address, waiting.icon.data(), icon.length) != 0))
			violation("an icon that is not the first ICON value as written");
	}

	void
	check_name(const char* name)
	{
		size_t length = strlen(name);
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			violation("a name that is the folder itself or the one above it");
		// A dot name is spelled with dot leaders, which may pass a small limit.
		if (length > (size_t)length_limit && undotted(name) == nullptr)
			violation("a name longer than the length limit");
		if (length > 255)
			violation("a name longer than 255 bytes");
		if (strchr(name, '/') != nullptr)
			violation("a name with a slash");
		if (!is_valid_utf8(name))
			violation("a name that is not valid UTF-8");
	}

	// The title is the text converted whole, without blanks at its ends (" " when
	// nothing is left); the name is its start, on a whole character, with backslashes
	// for slashes, spaces for tabs and line breaks, and dot leaders for "." and "..".
	void
	check_title(const char* name, const char* title, const std::string& raw)
	{
		if (!is_valid_utf8(title))
			violation("a title that is not valid UTF-8");
		if (strlen(title) > 3 * raw.size())
			violation("a title more than three times as long as its text");
		size_t title_length = strlen(title);
		if (title_length == 0 || (strcmp(title, " ") != 0 && (is_blank(title[0])
			|| is_blank(title[title_length - 1]))))
			violation("a title with a blank at one end, or an empty one");
		if (is_valid_utf8(raw.c_str())) {
			std::string decoded = decoded_model(raw);
			size_t first = decoded.find_first_not_of(" \t\r\n");
			std::string trimmed = first == std::string::npos ? " "
				: decoded.substr(first, decoded.find_last_not_of(" \t\r\n") + 1 - first);
			if (title != trimmed)
				violation("a UTF-8 title not kept as written, trimmed, decoded");
		}
		// A title that is itself a dot leader keeps it in its name.
		const char* dots = undotted(name);
		if (dots != nullptr && strncmp(title, dots, strlen(dots)) == 0)
			name = dots;
		size_t length = strlen(name);
		std::string start(title, strnlen(title, length));
		for (char& c : start) {
			if (c == '/')
				c = '\\';
			else if (c == '\t' || c == '\r' || c == '\n')
				c = ' ';
		}
		if (start != name)
			violation("a name that is not the start of its title");
		size_t room = length_limit < 255 ? length_limit : 255;
		unsigned char next = title[length];
		if (length < room && next != '\0' && length + 4 <= room)
			violation("a name cut shorter than its room");
		if (next != '\0' && (next & 0xC0) == 0x80)
			violation("a name cut inside a character of its title");
	}

	void
	check_keywords(const char* keywords)
	{
		const std::string& raw = waiting.tags;
		if (raw.empty() && *keywords != '\0')
			violation("keywords from a link without a TAGS value");
		if (!is_valid_utf8(keywords))
			violation("keywords that are not valid UTF-8");
		if (strlen(keywords) > 3 * raw.size())
			violation("keywords more than three times as long as their TAGS value");
		// A value that is UTF-8 already is only decoded.
		if (is_valid_utf8(raw.c_str()) && keywords != decoded_model(raw))
			violation("UTF-8 keywords not kept as written, references decoded");
	}

	void
	check_description(const char* description)
	{
		if (!description_pair) {
			if (*description != '\0')
				violation("a description without a DD after the link");
			return;
		}
		const std::string& raw = description_text;
		if (!is_valid_utf8(description))
			violation("a description that is not valid UTF-8");
		if (strlen(description) > 3 * raw.size())
			violation("a description more than three times as long as its text");
		size_t length = strlen(description);
		if (length > 0 && (is_blank(description[0]) || is_blank(description[length - 1])))
			violation("a description with a blank at one end");
		if (is_valid_utf8(raw.c_str())) {
			std::string decoded = decoded_model(raw);
			size_t first = decoded.find_first_not_of(" \t\r\n");
			std::string trimmed = first == std::string::npos ? ""
				: decoded.substr(first, decoded.find_last_not_of(" \t\r\n") + 1 - first);
			if (description != trimmed)
				violation("a UTF-8 description not kept as written, trimmed, decoded");
		}
	}
};

struct reader_check {
	tag_interpreter interpreter;
	checking_writer writer;
};

// Whether the zero-terminated tag's element, its first word, is name (lower case).
static bool
element_is(const char* tag, const char* name)
{
	size_t element = 0;
	while (tag[element] != '\0' && !is_space(tag[element]))
		element++;
	return same_word(tag, element, name);
}

// Works out what the pair must lead to from a copy of its tag and text, before the
// interpreter works in them, then hands the pair on.
static void
check_pair(void* context, tag_pair* pair)
{
	reader_check* check = static_cast<reader_check*>(context);
	checking_writer& writer = check->writer;
	if (pair->tag_length < 0 || pair->tag_length > pair_bound || pair->text_length < 0
		|| pair->text_length > pair_bound)
		violation("a pair longer than the bound");

	// As the interpreter reads the tag and the text: a zero byte ends them, and an empty
	// text is a title of one blank.
	std::string tag(pair->tag, pair->tag_length);
	std::string text(pair->text, pair->text_length);
	text = text.c_str();
	std::string title_text = text.empty() ? " " : text;
	model_tag(tag.c_str(), &writer.model);
	writer.time = model_date(writer.model.add_date);
	writer.title_text = title_text;
	writer.tag_cut = pair->tag_cut;

	// A link that waits is passed over by a closing A, written with the description of
	// a DD, and written before anything else.
	bool was_waiting = writer.link_waiting;
	bool closing_anchor = element_is(tag.c_str(), "/a");
	writer.description_pair = was_waiting && !closing_anchor && element_is(tag.c_str(), "dd");
	writer.description_text = writer.description_pair ? text : "";
	// Then the pair's own events: a link left out is told of after the warning of its
	// cut tag, as a link that is made is.
	std::string expected;
	if (was_waiting && !closing_anchor)
		expected += 'L';
	if (!writer.description_pair) {
		switch (writer.model.call) {
		case FOLDER_CALL:
			expected += 'F';
			break;
		case LIST_END_CALL:
			expected += 'E';
			break;
		case MALFORMED_CALL:
			expected += 'W';
			break;
		case LEFT_OUT_CALL:
			expected += pair->tag_cut ? "CN" : "N";
			break;
		default:
			break;
		}
	}

	writer.events.clear();
	handle_tag_pair(&check->interpreter, pair);
	if (writer.events != expected)
		violation("not the events that the pair and a waiting link call for, in order");
	if (was_waiting && closing_anchor && !writer.link_waiting)
		violation("a closing A wrote the link that waited");
	if (!writer.description_pair && writer.model.call == BOOKMARK_CALL) {
		writer.link_waiting = true;
		writer.waiting.address = decoded_model(writer.model.href.bytes);
		writer.waiting.time = writer.time;
		writer.waiting.tags = writer.model.tags.has_value ? writer.model.tags.bytes : "";
		writer.waiting.text = title_text;
		writer.waiting.tag_cut = pair->tag_cut;
		writer.waiting.has_icon = writer.model.icon.has_value;
		writer.waiting.icon = writer.model.icon.bytes;
	}
	writer.description_pair = false;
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
	// The reader's messages are kept and handed to the writers; anything else the
	// converter would print on standard output is not the fuzzer's to show.
	FILE* sink = freopen("/dev/null", "w", stdout);
	(void)sink;
	return 0;
}

// A writer that logs as the checking writer does, and stops after so many links, as one
// does on a full disk, when stop_after is not -1.
class call_log : public bookmark_writer {
public:
	void
	open_folder(const bookmark_folder& folder) override
	{
		if (!stopped())
			log_folder(&log, folder);
	}

	void
	close_folder() override
	{
		if (!stopped())
			log += "E\n";
	}

	void
	add_bookmark(const bookmark_link& link) override
	{
		if (stopped())
			return;
		links++;
		log_link(&log, link, true);
	}

	void
	message(message_kind kind, const char* text, size_t length) override
	{
		if (!stopped())
			log_message(&log, kind, text, length);
	}

	void
	message_about(message_kind kind, const char* format, const char* title) override
	{
		if (!stopped())
			log_message_about(&log, kind, format, title);
	}

	bool stopped() const override { return stop_after >= 0 && links >= stop_after; }

	std::string log;
	int32 links = 0;
	int32 stop_after = -1;
};

// Hands a message that a reader's reporter keeps to the writer, as the run does.
static void
hand_to_writer(void* writer, message_kind kind, const char* text, size_t length)
{
	static_cast<bookmark_writer*>(writer)->message(kind, text, length);
}

// The input read as the run reads it, by the Netscape reader through the queue with the
// favicon thread, and what the writer was told.
static std::string
queued_calls(const uint8_t* data, size_t size, int32 stop_after)
{
	call_log log;
	log.stop_after = stop_after;
	link_queue queue(&log, true);
	reporter reader_report("bmtree");
	reader_report.keep_messages(hand_to_writer, &queue);
	std::unique_ptr<netscape_reader> reader(new netscape_reader(&queue, &reader_report));
	for (size_t at = 0; at < size && !queue.stopped(); at += 1024)
		reader->read(reinterpret_cast<const char*>(data) + at,
			size - at < 1024 ? size - at : 1024);
	reader->end();
	queue.finish();
	return log.log;
}

// Whether the input holds "base64" in any case: only a favicon can make the two ways differ.
static bool
may_hold_favicons(const uint8_t* data, size_t size)
{
	for (size_t i = 0; i + 6 <= size; i++) {
		if ((data[i] | 0x20) == 'b' && (data[i + 1] | 0x20) == 'a'
			&& (data[i + 2] | 0x20) == 's' && (data[i + 3] | 0x20) == 'e'
			&& data[i + 4] == '6' && data[i + 5] == '4')
			return true;
	}
	return false;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 6)
		return 0;
	const uint8_t* whole = data + 6;
	size_t whole_size = size - 6;
	static reader_check check;
	check.writer.length_limit = 1 + ((data[0] << 8) | data[1]) % 511;
	check.writer.depth = 0;
	check.writer.link_waiting = false;
	check.writer.log.clear();
	check.writer.link_ends.clear();
	check.interpreter.writer = &check.writer;
	// The reader's own messages reach the writer in their place, as in the run.
	static reporter report("bmtree");
	report.keep_messages(hand_to_writer, &check.writer);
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
			if (scanner.tag_length > scanner.tag_room || scanner.text_length > scanner.text_room
				|| scanner.tag_room > pair_bound || scanner.text_room > pair_bound)
				violation("the scanner kept more than its buffers or the bound hold");
		}
		free(read_buffer);
		data += chunk;
		size -= chunk;
	}
	// The link that still waits is written now, without a description.
	bool was_waiting = check.writer.link_waiting;
	check.writer.model = tag_model();
	check.writer.events.clear();
	handle_end_of_input(&check.interpreter);
	if (check.writer.events != (was_waiting ? "L" : ""))
		violation("the end of the input did not write the link that waited, and only it");

	// With the favicons decoded on a thread of their own the writer is told the same, in
	// the same order, also when it stops after a number of links that the input gives:
	// then what it was told up to that link.
	uint32_t choice = next_random(&state);
	int32 stop_after = choice % 4 == 0 ? static_cast<int32>(choice >> 2) % 200 : -1;
	if (may_hold_favicons(whole, whole_size)) {
		const std::string& log = check.writer.log;
		const std::vector<size_t>& ends = check.writer.link_ends;
		// A writer stops at its last link: nothing after that link is made.
		size_t told = stop_after < 0 || stop_after > static_cast<int32>(ends.size())
			? log.size() : stop_after == 0 ? 0 : ends[stop_after - 1];
		if (queued_calls(whole, whole_size, stop_after) != log.substr(0, told))
			violation("the favicon thread changed what the writer was told");
	}
	return 0;
}
