// The names that one run has given in each folder, so that no entry it makes takes the
// place of another one it made.
#ifndef TREE_NAME_RECORD_H
#define TREE_NAME_RECORD_H

#include "platform/SupportDefs.h"
#include "tree/key_table.h"

enum name_kind {
	NAME_FREE = 0,
	NAME_FOLDER = 1,
	NAME_BOOKMARK = 2,
	// Held by an entry that the run found there and may not write over (a user's file,
	// a folder where a bookmark would go): the run leaves it to that entry.
	NAME_HELD = 3
};

// What is remembered of a name besides its kind.
enum name_note {
	NOTE_NEXT_NUMBER = 1,	// the first number its next free name may have
	NOTE_FOLDER_NUMBER = 2	// the number of the free name its folder was given
};

// A folder is known by a key made from its parent's key and its name, and a name by a
// key of its folder's key and itself, so that the record holds one small slot per name
// written. Two names that share a key would only make one of them look taken.
class name_record {
public:
	static const uint64 top_key = 0x626d74726565746fULL;

	static uint64 folder_key(uint64 parent, const char* name);

	name_kind kind_of(uint64 folder, const char* name) const;
	void add(uint64 folder, const char* name, name_kind kind);

	// A number noted for the name, 0 when none.
	uint32 note(uint64 folder, const char* name, name_note which) const;
	void set_note(uint64 folder, const char* name, name_note which, uint32 number);

private:
	key_table fTable;
};

#endif
