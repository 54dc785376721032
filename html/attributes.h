// The attributes of a tag that the interpreter reads, and the dates they give.
#ifndef HTML_ATTRIBUTES_H
#define HTML_ATTRIBUTES_H

#include "platform/SupportDefs.h"
#include "bookmark/bookmark.h"

// Whether the bytes from start to end spell name, an upper-case ASCII word, in any case.
bool is_named(const char* start, const char* end, const char* name);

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
void read_attributes(char* p, char* end, link_attributes* found);

// Reads an ADD_DATE value: decimal digits only, greater than 0, counting seconds since
// 1970 below 10^11, milliseconds below 10^14 and microseconds below 10^17, the units
// that real exports use. Anything else gives no time.
entry_time read_date(const tag_attribute& date);

#endif
