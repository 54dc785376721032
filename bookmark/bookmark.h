// The model between the two formats: a bookmark and a folder, as the Netscape file and
// the Haiku tree both hold them.
#ifndef BOOKMARK_BOOKMARK_H
#define BOOKMARK_BOOKMARK_H

#include <string>

#include "platform/SupportDefs.h"
#include "bookmark/entry_format.h"

// A bookmark. Each string is the attribute's bytes up to its first zero, which is how
// both a string and its terminator and an earlier 255-byte block padded with zeros read.
struct bookmark {
	std::string name;	// the entry's own name in its folder
	std::string type;	// "BEOS:TYPE"
	std::string url;
	bool has_title = false;
	std::string title;
	std::string keywords;	// empty when there are none
	std::string description;	// likewise
	// The modification time in seconds since 1970; dated says whether that is the
	// bookmark's own date rather than the time its entry was made.
	int64 time = 0;
	bool dated = false;
	// The entry's own icons, each only when it has the type and size Tracker takes.
	bool has_mini_icon = false;
	bool has_large_icon = false;
	uint8 mini_icon[mini_icon_size];
	uint8 large_icon[large_icon_size];
	// The vector icon ("BEOS:ICON", 'VICN'), kept only when the bookmark has neither
	// of the others.
	std::string vector_icon;
};

struct folder {
	std::string name;
	int64 time = 0;	// the modification time; 0 when the folder has no entry of its own
};

// What a folder holds, told entry by entry, for whether an export leaves it out: a folder
// that holds files but nothing kept, at any depth, is left out, and one that holds nothing
// is kept. A bookmark is kept, and so is a folder that is not left out; one that is left
// out counts as the files it holds. The export's writer and the reader that finds an
// archive's top level both ask this, so that they can never disagree.
struct folder_content {
	bool holds_kept = false;
	bool holds_file = false;

	void add_bookmark() { holds_kept = true; }
	void add_file() { holds_file = true; }
	void
	add_folder(const folder_content& inner)
	{
		if (inner.left_out())
			holds_file = true;
		else
			holds_kept = true;
	}
	bool left_out() const { return holds_file && !holds_kept; }
};

// Whether an entry is a bookmark: its type is the bookmark type, as a MIME string or a
// string, with or without its zero, and it has an address that is not empty (of an empty
// one bmtree would make no link).
bool is_bookmark(const bookmark& entry);

// What a bookmark is called in a menu: its title when it has one that is not empty,
// else the entry's name.
const std::string& shown_title(const bookmark& entry);

// The date that an export gives an entry, as seconds and nanoseconds since 1970; an
// entry without one keeps the time of the run.
struct entry_time {
	bool present = false;
	int64 seconds = 0;
	int32 nanoseconds = 0;	// 0 to 999 999 999
};

// The most bytes of a tag, and of a text, that the reader keeps; the writer names it
// when a link's tag was cut there.
const int32 link_tag_bound = 1048576;

// One link as the reader hands it over; the strings are lent for the call only. name is
// the entry's name as the export gives it (cut, with backslashes for slashes); title,
// keywords and description are the export's texts in UTF-8, whole; url is the address
// as it stands in the tag, references decoded. keywords and description are "" when the
// link has none. mini_icon and large_icon are the link's own icons, mini_icon_size and
// large_icon_size palette indices (see entry_format.h), or both nullptr when it has none.
// tag_cut says that the tag ran past link_tag_bound and lost the rest.
struct bookmark_link {
	const char* name;
	const char* title;
	const char* url;
	const char* keywords;
	const char* description;
	const uint8* mini_icon;
	const uint8* large_icon;
	entry_time time;
	bool tag_cut;
};

// What the tag interpreter asks of a writer. The strings are lent for the call only.
class bookmark_writer {
public:
	virtual ~bookmark_writer() = default;
	virtual void open_folder(const char* entry_name, const entry_time& time) = 0;
	virtual void close_folder() = 0;
	virtual void add_bookmark(const bookmark_link& link) = 0;
	// Whether the writer takes no more calls: nothing it is told from then on is made,
	// and nothing more of the input needs to be said.
	virtual bool stopped() const { return false; }
};

#endif
