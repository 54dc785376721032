// The tag interpreter: what each tag pair means, and what the writer is told of it.
#include "html/interpreter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/UTF8.h"
#include "html/attributes.h"
#include "html/references.h"
#include "support/reporter.h"

tag_interpreter::~tag_interpreter()
{
	free(title.bytes);
	free(keywords.bytes);
	free(description.bytes);
	free(url.bytes);
	free(icon.bytes);
}

// Tells that the text of a pair, a title or a description, could not be converted, and
// why; the text is shown as it stands in the input.
static void
report_conversion_failure(tag_interpreter* interpreter, const char* what, const char* text,
	status_t status)
{
	interpreter->report->progress("ERROR: Couldn't convert %s \"%s\": %s.\n", what, text,
		strstatus(status));
}

// Converts the pair's text as a title. The title loses the blanks at both ends first, as
// browsers take a link's text; a title left empty, by them or by a zero byte at its
// start, is " ". The title ends on a zero byte. The title of a link is kept in the title
// store; a folder's is not needed past the call. After a failed conversion the title is
// empty.
static const char*
make_title(tag_interpreter* interpreter, tag_pair* pair, bool keep)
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
		// The empty title that follows names no entry, which the writer reports.
		report_conversion_failure(interpreter, "title", pair->text, decoded);
		return "";
	}
	return title;
}

// The warning of a link whose tag the scanner cut, with the writer's name for it.
static const char*
cut_tag_note()
{
	static char note[64];
	if (note[0] == '\0')
		snprintf(note, sizeof(note), "Tag of \"%%s\" was cut to %d bytes !", pair_bound);
	return note;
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
		report_conversion_failure(interpreter, "description", pair->text, decoded);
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
		bookmark_folder heading = {};
		heading.title = make_title(interpreter, pair, false);
		heading.time = time;
		if (is_named(found.toolbar.start, found.toolbar.end, "TRUE"))
			heading.role = ROLE_TOOLBAR;
		interpreter->writer->open_folder(heading);
		return;
	}
	bookmark_link& link = interpreter->link;
	link.title = make_title(interpreter, pair, true);
	if (found.href.present && !found.href.has_value) {
		interpreter->report->warning("Malformed Link !");
		interpreter->links_left_out++;
		return;
	}
	// A bookmark without an address would open nothing, so none is made; the user is
	// told which, by the name it would have had. A tag cut before its HREF is the
	// likely cause, and is told first, as for a link that is made.
	if (!found.href.present || found.href.start == found.href.end) {
		if (pair->tag_cut)
			interpreter->writer->message_about(warning_message, cut_tag_note(), link.title);
		interpreter->writer->message_about(warning_message,
			"Link \"%s\" has no address: left out !", link.title);
		interpreter->links_left_out++;
		return;
	}
	link.keywords = make_keywords(interpreter, pair, found.tags);
	link.time = time;
	link.note = pair->tag_cut ? cut_tag_note() : nullptr;
	// The icon's value is kept as it stands, for the writer to decode: the next pair
	// takes the scanner's buffer. Without the memory for it the link has no icon.
	link.icon = bookmark_icon{};
	if (found.icon.has_value) {
		int32 length = found.icon.end - found.icon.start;
		if (reserve_text(&interpreter->icon, length)) {
			memcpy(interpreter->icon.bytes, found.icon.start, length);
			link.icon.form = ICON_ADDRESS;
			link.icon.address = interpreter->icon.bytes;
			link.icon.length = length;
		}
	}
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
