// The reader of Haiku bookmark trees and of zip archives of them: it walks a directory
// or an archive and hands its folders and entries, in order, to a visitor.
#ifndef TREE_TREE_READER_H
#define TREE_TREE_READER_H

#include <string>

#include "bookmark/bookmark.h"
#include "tree/tree_entry.h"
#include "platform/SupportDefs.h"
#include "support/reporter.h"

// What the reader finds, folder by folder: each folder opened, its entries, then closed.
class tree_visitor {
public:
	virtual ~tree_visitor() {}
	virtual void open_folder(const folder& f) = 0;
	virtual void close_folder() = 0;
	// A regular file, bookmark or not (is_bookmark tells), with what its attributes say.
	virtual void add_entry(const bookmark& entry) = 0;
	// Anything else: a symbolic link, a device, a pipe, a socket.
	virtual void add_other(const char* name) = 0;
	// An entry or a folder that could not be read; inner names the entry in the archive
	// at path, and is nullptr in a tree, where path is the entry's own.
	virtual void failed(const char* path, const char* inner, status_t status) = 0;
};

// Whether a comes before b among the names of one folder; both are whole names.
typedef bool (*name_order)(const std::string& a, const std::string& b);

struct tree_read_options {
	name_order before = nullptr;	// nullptr: by their bytes
	bool folders_first = false;	// all of a folder's folders before its other entries
	// How an archive's top folder is taken as its top level. With ONE_TOP, when every
	// entry lies in one folder; with KEPT, when that folder is what is left at the top
	// once the files that are not bookmarks, and the folders that an export leaves out
	// (folder_content), are left out.
	enum { UNWRAP_ONE_TOP, UNWRAP_KEPT } unwrap = UNWRAP_ONE_TOP;
	// Whether a bookmark's time is told apart from the time its entry was made (dated),
	// which costs a look at the file's creation time in a tree.
	bool own_dates = true;
	// The deepest a folder may lie; one deeper is not entered, and fails.
	int32 depth_limit = 512;
};

// Reads the directory or the zip archive at path. B_BAD_DATA when it is neither (or the
// file is not an archive, or a damaged one: then *damage, when given, says what is wrong
// with it, and is nullptr otherwise), the platform's status when it cannot be opened or,
// for a directory, listed; B_OK once it was walked, whatever failed inside (the visitor
// was told).
status_t read_tree(const char* path, const tree_read_options& options,
	tree_visitor* visitor, const char** damage = nullptr);

// Tells through report why read_tree gave status, and damage, for path: the one wording
// of bmls and bmexport.
void report_unread_tree(reporter* report, const char* path, status_t status,
	const char* damage);

#endif
