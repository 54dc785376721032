// The store that puts a run's folders and bookmarks into a zip archive, for Haiku's unzip
// to unpack with their attributes.
#ifndef WRITER_ARCHIVE_STORE_H
#define WRITER_ARCHIVE_STORE_H

#include <string>

#include "platform/SupportDefs.h"
#include "writer/entry_store.h"

class BZipArchive;

// The archive holds one top folder named after its file, less ".zip" ("Bookmarks.zip"
// holds "Bookmarks/..."), so that unpacking it in a bookmark folder adds that folder and
// overwrites nothing. A folder is a directory entry, a bookmark an empty file whose
// attributes ride in its BeOS extra field. Nothing reaches the path until finish(); a
// store destroyed before that leaves whatever was there as it was.
class archive_store : public entry_store {
public:
	explicit archive_store(const char* path);
	~archive_store() override;

	// B_OK, or why no archive can be made at the path: the top folder's name would be
	// "", "." or "..", or the archive's folder is missing or not writable.
	status_t init_check() const;

	const char* top_path() const override;
	status_t make_folder(const char* path) override;
	status_t set_folder_time(const char* path, const entry_time& time) override;
	status_t open_bookmark(const char* path) override;
	status_t write_attribute(const char* name, type_code type, const void* data,
		size_t length) override;
	status_t set_bookmark_time(const entry_time& time) override;
	status_t close_bookmark() override;
	status_t finish() override;

	archive_store(const archive_store&) = delete;
	archive_store& operator=(const archive_store&) = delete;

private:
	status_t check_parent(const char* path);
	bool has_entry(const char* path, size_t length, bool directory);

	BZipArchive* fArchive;
	status_t fStatus;
	std::string fTop;
	// Scratch room for entry names, kept so that a name costs no allocation.
	std::string fName;
	// The bookmark being written: its path, its attribute block and its date.
	bool fOpen;
	std::string fOpenPath;
	uint8* fBlock;
	size_t fBlockUsed;
	entry_time fOpenTime;
};

#endif
