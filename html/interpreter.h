// The tag interpreter: gives each tag pair its meaning in a Netscape bookmark file.
#ifndef HTML_INTERPRETER_H
#define HTML_INTERPRETER_H

#include "platform/SupportDefs.h"
#include "icon/favicon.h"
#include "html/scanner.h"
#include "html/text_conversion.h"
#include "bookmark/entry_format.h"
#include "bookmark/bookmark.h"

class link_queue;
class reporter;

// The writer, the limit and the invocation name are set by the caller; the rest starts
// as it is here.
struct tag_interpreter {
	tag_interpreter() = default;
	~tag_interpreter();
	tag_interpreter(const tag_interpreter&) = delete;
	tag_interpreter& operator=(const tag_interpreter&) = delete;

	bookmark_writer* writer = nullptr;
	// Takes each link's favicon when set (then it is the writer too); else the favicon
	// is converted at once.
	link_queue* favicons = nullptr;
	int32 length_limit = pair_room;	// 1 to 511
	reporter* report = nullptr;
	bool toolbar_as_bar = false;	// -b: the toolbar's folder is named "Bookmark bar"
	// Every code-page byte takes at most three bytes of UTF-8, so a title's store grows
	// to three times its text at most, and keywords to three times their tag's value.
	text_store title;
	text_store keywords;
	text_store description;
	text_store url;
	// A link is written only when the pair after it shows whether a description follows
	// it; until then it waits here, its title, keywords and address in the stores above
	// and its icons, when it has them, in icons.
	bool link_waiting = false;
	bookmark_link link = {};
	favicon_icons icons;
	char link_name[name_room + 1] = {};
	// Links that made no bookmark: those without an address and the malformed ones.
	// They are links found all the same, for the run that asks whether the input was
	// a bookmark file at all.
	int32 links_left_out = 0;
};

void handle_tag_pair(tag_interpreter* interpreter, tag_pair* pair);

// The input has ended (or could not be read on): a link that still waits for its
// description is written without one.
void handle_end_of_input(tag_interpreter* interpreter);

#endif
