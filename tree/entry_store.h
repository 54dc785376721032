// Where the writer's folders and bookmark entries go: a directory tree on the disk, or a
// zip archive. The writer decides every name, level, message and count; a store only
// stores what it is given and answers with a status.
#ifndef TREE_ENTRY_STORE_H
#define TREE_ENTRY_STORE_H

#include "bookmark/bookmark.h"
#include "platform/SupportDefs.h"

class entry_store {
public:
	virtual ~entry_store() = default;

	// The path of the top folder. Every path the writer passes is this path followed by
	// "/name" for each level below it (for a top of "/", "/name"). A tree's top is the
	// destination directory's path as the user gave it, relative or absolute; an archive's is its top folder's name
	// ("Bookmarks").
	virtual const char* top_path() const = 0;

	// Makes the folder at path; its parent is the top or a folder this run made or
	// entered. B_OK when it was made; B_FILE_EXISTS when a folder of that name is there
	// already, which is then entered; B_NOT_A_DIRECTORY when an entry of another kind (a
	// file, a bookmark) holds the name; B_LINK_LIMIT when a symbolic link holds it; any
	// other status when nothing can be made there.
	virtual status_t make_folder(const char* path) = 0;
	// Gives the folder at path, made or entered by this run, its modification and access
	// time.
	virtual status_t set_folder_time(const char* path, const entry_time& time) = 0;

	// Makes an empty bookmark file at path, or opens and empties the bookmark that is
	// there, and makes it the open entry. Only a regular file of the bookmark type with
	// no other name, and not the input, is written again: B_FILE_EXISTS when anything
	// else holds the name (a user's file, a hard link, the input, a directory, a
	// symbolic link, a device), which is then left as it is.
	virtual status_t open_bookmark(const char* path) = 0;
	// Writes one whole attribute of the open entry, replacing one of the same name.
	virtual status_t write_attribute(const char* name, type_code type, const void* data,
		size_t length) = 0;
	// Takes the attribute of that name from the open entry; B_OK when it has none.
	virtual status_t remove_attribute(const char* name) = 0;
	// Takes from the open entry every attribute of the count names that it holds, so
	// that an entry written again keeps nothing of these from before; an entry that
	// open_bookmark made, and that nothing was written to since, holds none, and costs
	// nothing. B_OK, or the status of the first removal that failed, with *failed set
	// to its name.
	virtual status_t remove_attributes(const char* const names[], int32 count,
		const char** failed) = 0;
	// After write_attribute gave B_DEVICE_FULL: whether no block is left on the file
	// system for this user, so that nothing more can be written there, rather than the
	// open entry's own room for attributes being full.
	virtual bool volume_full() const = 0;
	// Gives the open entry its modification and access time.
	virtual status_t set_bookmark_time(const entry_time& time) = 0;
	// Ends the open entry; called after every open_bookmark that returned B_OK, unless
	// drop_bookmark is. The status says whether what was written is kept.
	virtual status_t close_bookmark() = 0;
	// Ends the open entry without keeping it, when not all of its attributes could be
	// written: an entry that open_bookmark made is taken away again, one that was there
	// before stays as it was left, emptied.
	virtual status_t drop_bookmark() = 0;

	// Completes the destination once the run has written all it will: an archive is
	// written out here. A tree has nothing left to do.
	virtual status_t finish() = 0;
	// Ends the run without keeping what it stored, when it found nothing to store or was
	// interrupted, instead of finish(): an archive is not written out, so that an older
	// one stays as it was; a tree keeps its entries, and its top when this run made it
	// goes again only while it is empty.
	virtual status_t discard() = 0;
};

#endif
