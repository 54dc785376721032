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

	// The name that a link of this name takes in the folder: the name itself while it is
	// free there, else the first free "<name> (N)", cut to limit bytes, in out (name_room
	// + 1 bytes), after which the next link of the name looks; nullptr when not even one
	// character of the name fits beside the number.
	const char* name_for_link(uint64 folder, const char* name, int32 limit, char* out)
	{
		return kind_of(folder, name) == NAME_FREE ? name
			: numbered_link_name(folder, name, limit, out);
	}
	// The name that a folder of this name takes in the folder: the name itself unless a
	// bookmark or what the run found there holds it (a folder of the run's of that name
	// is entered again, so that the lists become one), else the numbered name that every
	// folder of the name shares, in out; nullptr when none fits.
	const char* name_for_folder(uint64 folder, const char* name, int32 limit, char* out);
	// What the run found under taken may not be written over: the name is held, and a
	// folder of the name given looks for another numbered name.
	void hold_link_name(uint64 folder, const char* taken);
	void hold_folder_name(uint64 folder, const char* given, const char* taken);

private:
	const char* numbered_link_name(uint64 folder, const char* name, int32 limit, char* out);
	uint32 free_number(uint64 folder, const char* name, int32 limit, char* out) const;

	key_table fTable;
};

#endif
