// The store of a directory tree on the disk, through the platform's Storage Kit.
#ifndef WRITER_DISK_STORE_H
#define WRITER_DISK_STORE_H

#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "writer/entry_store.h"
#include "writer/name_record.h"

class disk_store : public entry_store {
public:
	// top is the destination directory, which exists already; top_existed says whether
	// it was there before the run made it.
	disk_store(const char* top, bool top_existed);

	const char* top_path() const override;
	status_t make_folder(const char* path) override;
	status_t set_folder_time(const char* path, const entry_time& time) override;
	status_t open_bookmark(const char* path) override;
	status_t write_attribute(const char* name, type_code type, const void* data,
		size_t length) override;
	status_t set_bookmark_time(const entry_time& time) override;
	status_t close_bookmark() override;
	status_t finish() override;

private:
	// What a directory that was there before the run held when the run came to it.
	enum { NOT_LISTED = 0, LISTED = 1 };
	void list_folder(const char* path);
	uint32 kind_in_listing(const char* path, bool* listed) const;

	bm::BPath fTop;
	// Every creation call takes a full path, so one directory object serves them all.
	bm::BDirectory fDirectory;
	// The open entry; one file object serves every entry in turn.
	bm::BFile fFile;
	// The kind of every entry of the folders that were there before the run, read once
	// per folder, so that an entry written again needs no look of its own before it is
	// opened, and a folder entered again no creation that fails.
	name_record fListing;
	// How many folders were listed: none on a run into a new destination, which then
	// has nothing to look up per entry.
	int32 fListedFolders;
};

#endif
