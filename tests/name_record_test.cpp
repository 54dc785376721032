// The record of the names a run gave, per folder.
#include <gtest/gtest.h>

#include <stdio.h>

#include "tree/name_record.h"

TEST(NameRecord, KeepsKindsAndNotesApartPerFolder)
{
	name_record names;
	uint64 top = name_record::top_key;
	uint64 folder = name_record::folder_key(top, "f");
	names.add(top, "x", NAME_BOOKMARK);
	names.add(top, "f", NAME_FOLDER);
	names.set_note(top, "x", NOTE_NEXT_NUMBER, 7);

	EXPECT_EQ(names.kind_of(top, "x"), NAME_BOOKMARK);
	EXPECT_EQ(names.kind_of(top, "f"), NAME_FOLDER);
	EXPECT_EQ(names.kind_of(top, "y"), NAME_FREE);
	EXPECT_EQ(names.kind_of(folder, "x"), NAME_FREE);
	EXPECT_EQ(names.note(top, "x", NOTE_NEXT_NUMBER), 7u);
	EXPECT_EQ(names.note(top, "x", NOTE_FOLDER_NUMBER), 0u);
	EXPECT_EQ(names.note(top, "f", NOTE_NEXT_NUMBER), 0u);
	// A note is no name.
	names.set_note(top, "z", NOTE_FOLDER_NUMBER, 2);
	EXPECT_EQ(names.kind_of(top, "z"), NAME_FREE);
	// A folder's key hangs on its parent as on its name.
	EXPECT_NE(name_record::folder_key(folder, "f"), folder);
	EXPECT_NE(name_record::folder_key(top, "g"), folder);
}

// The record grows past its first room and keeps every name it was given.
TEST(NameRecord, KeepsEveryNameAsItGrows)
{
	name_record names;
	char name[32];
	for (int i = 0; i < 5000; i++) {
		snprintf(name, sizeof(name), "name %d", i);
		names.add(name_record::top_key, name, i % 2 == 0 ? NAME_FOLDER : NAME_BOOKMARK);
	}
	for (int i = 0; i < 5000; i++) {
		snprintf(name, sizeof(name), "name %d", i);
		EXPECT_EQ(names.kind_of(name_record::top_key, name),
			i % 2 == 0 ? NAME_FOLDER : NAME_BOOKMARK) << name;
	}
	EXPECT_EQ(names.kind_of(name_record::top_key, "name 5000"), NAME_FREE);
}
