// The name of an entry made from a title: one level of its own, whatever the title holds.
#ifndef HTML_ENTRY_NAME_H
#define HTML_ENTRY_NAME_H

// Makes name a name of one level of its own, in one pass: a slash becomes a backslash,
// a tab, CR or LF (of a title split over lines) a space, and "." and ".." are spelled
// with dot leaders. The dot leaders may make the name longer than the length limit, by
// four bytes at most, which is still far below the room of a file name: the limit cuts
// the title, and a dot name has no shorter spelling.
void make_name_usable(char* name);

#endif
