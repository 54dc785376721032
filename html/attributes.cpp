// The reading of a tag's attributes and of an ADD_DATE value.
#include "html/attributes.h"

#include <string.h>

#include "html/text_conversion.h"

bool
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

void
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

entry_time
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
