// The store that puts a run's folders and bookmarks into a zip archive, for Haiku's unzip
// to unpack with their attributes.
#ifndef TREE_ARCHIVE_STORE_H
#define TREE_ARCHIVE_STORE_H

#include <string>
#include <unordered_map>

#include "platform/SupportDefs.h"
#include "tree/entry_store.h"
#include "tree/key_table.h"

namespace bm {
class BZipArchive;
}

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
	status_t remove_attribute(const char* name) override;
	status_t remove_attributes(const char* const names[], int32 count,
		const char** failed) override;
	bool volume_full() const override;
	status_t set_bookmark_time(const entry_time& time) override;
	status_t close_bookmark() override;
	status_t drop_bookmark() override;
	status_t finish() override;
	status_t discard() override;

	archive_store(const archive_store&) = delete;
	archive_store& operator=(const archive_store&) = delete;

private:
	const char* below_top(const char* path) const;
	status_t check_parent(const char* path);
	status_t reserve_block(size_t size);

	bm::BZipArchive* fArchive;
	status_t fStatus;
	std::string fTop;
	// What this run has put where, by the path below the top ("" for the top itself).
	// The archive is new, so nothing else is in it.
	enum { PATH_FREE = 0, PATH_FOLDER = 1, PATH_BOOKMARK = 2 };
	key_table fPaths;
	// Every folder's entry, for its time at the end of its list.
	std::unordered_map<std::string, int64> fFolders;
	// Scratch room for a parent's path, kept so that a look-up costs no allocation.
	std::string fParent;
	// The bookmark being written: its path, its attribute block, its date, and its
	// entry when it was made before in this run (else -1). The block's room grows to
	// the largest block of the run and is kept for the next.
	bool fOpen;
	std::string fOpenPath;
	uint8* fBlock;
	size_t fBlockRoom;
	size_t fBlockUsed;
	entry_time fOpenTime;
	int64 fOpenIndex;
};

#endif
