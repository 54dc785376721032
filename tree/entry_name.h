// The names of Haiku entries made from titles: one level of their own, whatever the title
// holds, and no longer than the length limit.
#ifndef TREE_ENTRY_NAME_H
#define TREE_ENTRY_NAME_H

#include <stddef.h>

#include "platform/SupportDefs.h"
#include "bookmark/bookmark.h"

// The name of the folder that WebPositive shows as its bookmark bar.
extern const char bar_folder_name[];	// "Bookmark bar"

// Makes name a name of one level of its own, in one pass: a slash becomes a backslash,
// a tab, CR or LF (of a title split over lines) a space, and "." and ".." are spelled
// with dot leaders. The dot leaders may make the name longer than the length limit, by
// four bytes at most, which is still far below the room of a file name: the limit cuts
// the title, and a dot name has no shorter spelling.
void make_name_usable(char* name);

// The name of an entry of that title, in name (name_room + 1 bytes): the title cut to
// limit bytes and to the room of a file name, on a whole character, and made usable.
// An empty title gives the empty name, which no entry can have.
void name_of_title(const char* title, int32 limit, char* name);

// The name of a folder: with toolbar_as_bar, the toolbar's folder is the one WebPositive
// shows as its bar, named so whatever the limit; any other as its title gives it.
void name_of_folder(const bookmark_folder& folder, bool toolbar_as_bar, int32 limit,
	char* name);

// Whether name is the one bmtree gives an entry of this title: the title cut to the room
// of a name on a whole character and made usable, or that name numbered, as the folder
// writer numbers it where the name was taken. An entry whose name is not was renamed.
bool named_after(const char* name, size_t length, const char* title);

#endif
