// A Haiku bookmark entry and folder as the tree reader finds them, attributes and all.
#ifndef TREE_TREE_ENTRY_H
#define TREE_TREE_ENTRY_H

#include <string>

#include "platform/SupportDefs.h"
#include "tree/entry_format.h"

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

// Whether an entry is a bookmark: its type is the bookmark type, as a MIME string or a
// string, with or without its zero, and it has an address that is not empty (of an empty
// one bmtree would make no link).
bool is_bookmark(const bookmark& entry);

// What a bookmark is called in a menu: its title when it has one that is not empty,
// else the entry's name.
const std::string& shown_title(const bookmark& entry);

#endif
