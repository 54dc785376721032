// The store of a directory tree on the disk, through the platform's Storage Kit.
#ifndef TREE_DISK_STORE_H
#define TREE_DISK_STORE_H

#include <string>

#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "tree/entry_store.h"
#include "tree/key_table.h"

class disk_store : public entry_store {
public:
	// top is the destination directory. It is made when it is missing, and then checked:
	// it must be a directory (or a link to one) in which this user can make a file and
	// give it an attribute. A top that fails the check and was made here is removed.
	explicit disk_store(const char* top);

	// B_OK, or why nothing can be written under the top.
	status_t init_check() const;
	// The device and inode of the file that the run reads, so that the input is never
	// written over, whatever name it has under the top.
	void set_input(dev_t device, ino_t node);
	// Whether the top was made here and kept.
	bool made_top() const;
	// Whether, when init_check fails, the top was there (found, or made here and removed
	// again) and was refused by what it is or by the check, rather than not made at all.
	bool refused_top() const;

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

private:
	// What a directory that was there before the run held when the run came to it.
	enum { NOT_LISTED = 0, LISTED = 1 };
	status_t check_top();
	status_t create_bookmark(const char* path);
	status_t reopen_bookmark(const char* path);
	bool may_remake(const struct stat& info);
	void list_folder(const char* path);
	uint32 kind_in_listing(const char* path, bool* listed) const;

	bm::BPath fTop;
	// Every creation call takes a full path, so one directory object serves them all.
	bm::BDirectory fDirectory;
	status_t fStatus;
	bool fMadeTop;
	bool fRefusedTop;
	// The open entry; one file object serves every entry in turn. Whether it was made
	// anew, and then its path, are kept, so that an entry that cannot be whole can be
	// taken away.
	bm::BFile fFile;
	std::string fOpenPath;
	bool fCreated;
	// Whether an attribute was written to the open entry.
	bool fWritten;
	bool fHasInput;
	dev_t fInputDevice;
	ino_t fInputNode;
	// The kind of every entry of the folders that were there before the run, read once
	// per folder, so that an entry written again needs no look of its own before it is
	// opened, and a folder entered again no creation that fails.
	key_table fListing;
	// How many folders were listed: none on a run into a new destination, which then
	// has nothing to look up per entry.
	int32 fListedFolders;
};

#endif
