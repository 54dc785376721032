// A zip archive, written whole or read, over libzip, in the manner of the Storage Kit.
#ifndef PLATFORM_ZIP_ARCHIVE_H
#define PLATFORM_ZIP_ARCHIVE_H

#include "platform/BeExtraField.h"
#include "platform/SupportDefs.h"

struct zip;
struct zip_source;
struct zip_output;

// An entry of an archive being read. The pointers are valid while the archive is open,
// except that a block that was deflated is unpacked into room that the next call of
// GetEntryInfo reuses.
struct zip_entry_info {
	const char* name;	// levels separated by '/'; a directory's name ends in one
	bool is_directory;
	int64 modified;		// seconds since 1970
	const uint8* attributes;	// the attribute block, or nullptr when there is none
	size_t attributes_size;
};

namespace bm {

// Whether the file at path, a link followed, begins as a zip archive does: with an
// entry's local header, or with the end record of an archive without entries. Anything
// but a regular file is not looked into.
bool is_zip_file(const char* path);

class BZipArchive {
public:
	// B_READ_ONLY opens the archive at path. B_WRITE_ONLY starts a new archive that
	// replaces the file at path only when Close() succeeds: it is written to a temporary
	// file next to it ("<path>.XXXXXX") and renamed over it. A signal that asks the
	// program to end (platform/Signals.h) cancels Close(), and a second one during it
	// leaves no temporary file either; once the archive is renamed into place, the
	// signals stay held until the program ends. A directory or any other node that is not a
	// regular file at path is refused (B_IS_A_DIRECTORY, B_BAD_VALUE) and never opened,
	// and a folder in which the archive cannot be made is found here, not at the end.
	BZipArchive(const char* path, uint32 openMode);
	// An archive being written that was not closed is dropped; the old file stays whole.
	~BZipArchive();

	status_t InitCheck() const;
	// Why an archive opened for reading cannot be read although it begins as a zip file
	// does (InitCheck() is then B_BAD_DATA): a damaged one, cut short, say. nullptr for
	// an archive that opened, and for a file that is no zip file at all.
	const char* Damage() const;

	// Adds a directory entry ("name/"); name is UTF-8, without the final '/'. Entries
	// get the time at which the archive was opened until they are given another.
	status_t AddDirectory(const char* name, int64* index);
	// Adds an empty stored file carrying the attribute block (none when size is 0). A
	// block too large for the field as it is goes in deflated; one that does not fit even
	// so is refused with EOVERFLOW ("Value too large for defined data type"), and nothing
	// is added. B_FILE_EXISTS when an entry of that name was added already.
	status_t AddFile(const char* name, const uint8* attributes, size_t size, int64* index);
	// Gives the file at index this attribute block instead of its own, and the time of
	// opening, as if it were added anew. A block that does not fit, as for AddFile,
	// leaves the file as it was.
	status_t ReplaceFile(int64 index, const uint8* attributes, size_t size);
	// Gives an entry its modification time: the DOS fields in local time, held to the
	// years 1980 to 2107 that they can hold, and Info-ZIP's "UT" extended timestamp
	// (0x5455) with the seconds since 1970, which unzip restores, when they fit 32 bits.
	status_t SetModificationTime(int64 index, int64 seconds);
	// Writes the archive out and puts it in place. The object is closed afterwards,
	// whatever the result.
	status_t Close();

	// The index of the entry of that exact name ("x" a file, "x/" a directory), or
	// B_ENTRY_NOT_FOUND. It looks at every entry in turn, so it is for the odd look-up,
	// not for one per entry.
	status_t FindEntry(const char* name, int64* index) const;
	int64 CountEntries() const;
	// Fills info for the entry at index, a deflated block unpacked. B_BAD_DATA when its
	// attribute field is broken (a deflated block among them whose stream, size or CRC-32
	// is wrong), B_NOT_SUPPORTED when it is compressed by a method other than deflate;
	// the rest of info is filled then too.
	status_t GetEntryInfo(int64 index, zip_entry_info* info) const;

	BZipArchive(const BZipArchive&) = delete;
	BZipArchive& operator=(const BZipArchive&) = delete;

private:
	status_t OpenForWriting(const char* path);
	status_t MakeAttributeField(const uint8* attributes, size_t size, uint16* fieldSize);
	status_t SetAttributeField(int64 index, uint16 fieldSize);
	status_t SetExtraField(int64 index, uint16 id, const uint8* local, uint16 localSize,
		const uint8* central, uint16 centralSize);

	struct zip* fArchive;
	status_t fStatus;
	const char* fDamage;
	int64 fOpenTime;
	// What every file entry reads its data from, and room to build a field in.
	struct zip_source* fEmptySource;
	uint8* fField;
	// What packs the blocks into their fields and reads them back; reading reuses its room.
	mutable be_field_codec fCodec;
	// Where an archive being written goes: the path and the temporary file beside it.
	struct zip_output* fOutput;
};

}	// namespace bm

#endif
