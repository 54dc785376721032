// The record of the names given in one run.
#include "tree/name_record.h"

#include <string.h>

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
