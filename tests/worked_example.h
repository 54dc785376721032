// The ten-line bookmark file that the reader and the end-to-end tests both walk through:
// one folder, Tools, holding one link, Todo.
#ifndef TESTS_WORKED_EXAMPLE_H
#define TESTS_WORKED_EXAMPLE_H

inline const char worked_example[] =
	"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
	"<!-- a comment -->\n"
	"<TITLE>Bookmarks</TITLE>\n"
	"<H1>Bookmarks</H1>\n"
	"<DL><p>\n"
	"<DT><H3>Tools</H3>\n"
	"<DL><p>\n"
	"<DT><A HREF=\"file:///boot/home/todo.txt\">Todo</A>\n"
	"</DL><p>\n"
	"</DL><p>\n";

#endif
