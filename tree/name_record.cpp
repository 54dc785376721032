// The record of the names given in one run.
#include "tree/name_record.h"

#include <string.h>

#include "tree/entry_format.h"

// A name's kind is kept under salt 0, each of its notes under the note's own number, and
// a folder's key under a salt of its own, so that none of them can stand for another.
static const uint64 folder_salt = 0x666f6c646572ULL;

static uint64
name_key(uint64 folder, const char* name, uint64 salt)
{
	return text_key(folder, name, strlen(name), salt);
}

uint64
name_record::folder_key(uint64 parent, const char* name)
{
	return name_key(parent, name, folder_salt);
}

name_kind
name_record::kind_of(uint64 folder, const char* name) const
{
	return static_cast<name_kind>(fTable.find(name_key(folder, name, 0)));
}

void
name_record::add(uint64 folder, const char* name, name_kind kind)
{
	fTable.put(name_key(folder, name, 0), kind);
}

uint32
name_record::note(uint64 folder, const char* name, name_note which) const
{
	return fTable.find(name_key(folder, name, which));
}

void
name_record::set_note(uint64 folder, const char* name, name_note which, uint32 number)
{
	fTable.put(name_key(folder, name, which), number);
}

// The first number N from the one noted for the name (2 at least) whose "<name> (N)" the
// run has not given in the folder, with that name in out; 0 when not even one character
// of the name fits beside the number. The number to start from is remembered per name,
// so that many entries of one name do not try every number again.
uint32
name_record::free_number(uint64 folder, const char* name, int32 limit, char* out) const
{
	uint32 number = note(folder, name, NOTE_NEXT_NUMBER);
	if (number < 2)
		number = 2;
	for (;; number++) {
		if (!numbered_name(name, number, limit, out))
			return 0;
		if (kind_of(folder, out) == NAME_FREE)
			return number;
	}
}

const char*
name_record::numbered_link_name(uint64 folder, const char* name, int32 limit, char* out)
{
	uint32 number = free_number(folder, name, limit, out);
	if (number == 0)
		return nullptr;
	set_note(folder, name, NOTE_NEXT_NUMBER, number + 1);
	return out;
}

const char*
name_record::name_for_folder(uint64 folder, const char* name, int32 limit, char* out)
{
	name_kind kind = kind_of(folder, name);
	if (kind == NAME_FREE || kind == NAME_FOLDER)
		return name;
	uint32 number = note(folder, name, NOTE_FOLDER_NUMBER);
	if (number != 0) {
		numbered_name(name, number, limit, out);
		return out;
	}
	number = free_number(folder, name, limit, out);
	if (number == 0)
		return nullptr;
	set_note(folder, name, NOTE_FOLDER_NUMBER, number);
	set_note(folder, name, NOTE_NEXT_NUMBER, number + 1);
	return out;
}

void
name_record::hold_link_name(uint64 folder, const char* taken)
{
	add(folder, taken, NAME_HELD);
}

void
name_record::hold_folder_name(uint64 folder, const char* given, const char* taken)
{
	add(folder, taken, NAME_HELD);
	set_note(folder, given, NOTE_FOLDER_NUMBER, 0);
}
