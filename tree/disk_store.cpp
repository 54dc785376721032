// The store of a directory tree on the disk.
#include "tree/disk_store.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/StorageDefs.h"
#include "platform/Signals.h"
#include "tree/entry_format.h"

// The file that the check of the top makes and removes again, and how many names it tries
// when that one is taken: the first free one is used, and nothing that was there is
// touched.
static const char probe_name[] = ".bmtree-check";
static const int probe_names = 100;

using bm::BDirectory;
using bm::BEntry;

// The listing keeps a folder's entries under the key of the folder's path and their
// names, each with its kind (a node flavor) plus one, so that 0 is a name that was not
// there. A folder whose listing was read whole is marked under its path's own key.
static const uint64 path_seed = 0x626d74726565746fULL;
static const uint64 path_salt = 0x666f6c646572ULL;
static const uint64 entry_salt = 3;

static uint64
path_key(const char* path, size_t length)
{
	return text_key(path_seed, path, length, path_salt);
}

static uint64
entry_key(uint64 folder, const char* name)
{
	return text_key(folder, name, strlen(name), entry_salt);
}

// The folder of an entry's path and the entry's name.
static size_t
parent_length(const char* path, const char** name)
{
	const char* slash = strrchr(path, '/');
	*name = slash + 1;
	return slash == path ? 1 : slash - path;
}

disk_store::disk_store(const char* top)
	:
	fTop(top, nullptr, false),
	fDirectory(fTop.Path()),
	fStatus(B_NO_INIT),
	fMadeTop(false),
	fRefusedTop(false),
	fCreated(false),
	fWritten(false),
	fHasInput(false),
	fInputDevice(0),
	fInputNode(0),
	fListedFolders(0)
{
	status_t status = fDirectory.CreateDirectory(fTop.Path(), nullptr);
	if (status == B_FILE_EXISTS) {
		// The run goes into what is there only when it is a directory, or a link to
		// one: anything else would fail for every entry.
		BEntry entry(fTop.Path(), true);
		status = entry.InitCheck();
		if (status == B_OK && !entry.Exists())
			status = B_ENTRY_NOT_FOUND;
		else if (status == B_OK && !entry.IsDirectory())
			status = B_NOT_A_DIRECTORY;
		if (status != B_OK) {
			fStatus = status;
			fRefusedTop = status != B_ENTRY_NOT_FOUND;
			return;
		}
	} else if (status != B_OK) {
		fStatus = status;
		return;
	} else {
		fMadeTop = true;
	}

	status = check_top();
	if (status != B_OK) {
		if (fMadeTop) {
			BEntry made(fTop.Path());
			made.Remove();
			fMadeTop = false;
		}
		fStatus = status;
		fRefusedTop = true;
		return;
	}
	fStatus = B_OK;
	if (!fMadeTop)
		list_folder(fTop.Path());
}

status_t
disk_store::init_check() const
{
	return fStatus;
}

void
disk_store::set_input(dev_t device, ino_t node)
{
	fHasInput = true;
	fInputDevice = device;
	fInputNode = node;
}

bool
disk_store::made_top() const
{
	return fMadeTop;
}

bool
disk_store::refused_top() const
{
	return fRefusedTop;
}

// The entries that the run made are whole and stay; a top that it made and left empty
// goes, and one that was there before stays as it was.
status_t
disk_store::discard()
{
	if (!fMadeTop)
		return B_OK;
	fMadeTop = false;
	fFile.Unset();
	// A directory that holds anything is not removed.
	BEntry top(fTop.Path());
	return top.Remove();
}

// A directory may refuse this user, lie on a read-only file system or on one that keeps no
// extended attributes; then nothing at all could be made, and the run had better not
// begin. A file of a name of its own is made there, given the attribute that every
// bookmark gets first, and removed again whatever happened: a few calls per run.
status_t
disk_store::check_top()
{
	std::string path = fTop.Path();
	if (path != "/")
		path.push_back('/');
	path.append(probe_name);
	size_t base_length = path.size();
	for (int i = 1; i <= probe_names; i++) {
		if (i > 1) {
			char number[16];
			snprintf(number, sizeof(number), "-%d", i);
			path.resize(base_length);
			path.append(number);
		}
		// Held back, no second signal can end the program while the file is there.
		bm::hold_interrupts();
		status_t status = fDirectory.CreateFile(path.c_str(), &fFile, true);
		if (status != B_OK) {
			bm::release_interrupts();
			if (status == B_FILE_EXISTS)
				continue;
			return status;
		}
		attr_value type = mime_attr(ATTR_TYPE, bookmark_mime_type);
		status = write_attribute(type.name, type.type, type.bytes, type.length);
		fFile.Unset();
		BEntry probe(path.c_str());
		status_t removed = probe.Remove();
		bm::release_interrupts();
		return status != B_OK ? status : removed;
	}
	return B_FILE_EXISTS;
}

const char*
disk_store::top_path() const
{
	return fTop.Path();
}

void
disk_store::list_folder(const char* path)
{
	uint64 key = path_key(path, strlen(path));
	if (fListing.find(key) == LISTED)
		return;
	BDirectory folder(path);
	union {
		struct dirent entries[16];
		char bytes[16 * sizeof(struct dirent)];
	} buffer;
	int32 count;
	bool whole = true;
	while ((count = folder.GetNextDirents(buffer.entries, sizeof(buffer))) > 0) {
		const char* at = buffer.bytes;
		for (int32 i = 0; i < count; i++) {
			const struct dirent* entry = reinterpret_cast<const struct dirent*>(at);
			if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
				fListing.put(entry_key(key, entry->d_name),
					folder.GetDirentFlavor(entry) + 1);
			at += entry->d_reclen;
		}
	}
	if (count < 0)
		whole = false;
	// A listing cut short is not used: its entries are looked at one by one.
	if (whole) {
		fListing.put(key, LISTED);
		fListedFolders++;
	}
}

// The kind that the listing of path's folder gives path's entry (a node flavor plus
// one, 0 when it was not there), and whether that folder was listed at all.
uint32
disk_store::kind_in_listing(const char* path, bool* listed) const
{
	*listed = false;
	if (fListedFolders == 0)
		return 0;
	const char* name;
	uint64 key = path_key(path, parent_length(path, &name));
	*listed = fListing.find(key) == LISTED;
	return *listed ? fListing.find(entry_key(key, name)) : 0;
}

status_t
disk_store::make_folder(const char* path)
{
	bool listed;
	uint32 kind = kind_in_listing(path, &listed);
	if (kind == B_DIRECTORY_NODE + 1) {
		list_folder(path);
		return B_FILE_EXISTS;
	}
	if (kind == B_SYMLINK_NODE + 1)
		return B_LINK_LIMIT;
	// A file or any other node that is not a directory holds the name, and nothing can
	// be made in it.
	if (kind != 0 && kind != B_ANY_NODE + 1)
		return B_NOT_A_DIRECTORY;

	// Without a listing, or one that could not tell the kind, the entry is looked at
	// only when the name turns out to be taken.
	status_t status = fDirectory.CreateDirectory(path, nullptr);
	if (status == B_FILE_EXISTS) {
		BEntry entry(path);
		// Whatever a link points to lies outside the tree as far as this run is
		// concerned.
		if (entry.InitCheck() != B_OK)
			status = entry.InitCheck();
		else if (entry.IsSymLink())
			status = B_LINK_LIMIT;
		else if (entry.IsDirectory())
			list_folder(path);
		else if (entry.Exists())
			status = B_NOT_A_DIRECTORY;
		else
			status = B_ENTRY_NOT_FOUND;
	}
	return status;
}

status_t
disk_store::set_folder_time(const char* path, const entry_time& time)
{
	BEntry entry(path);
	return entry.SetTimes(time.seconds, time.nanoseconds);
}

status_t
disk_store::open_bookmark(const char* path)
{
	fCreated = false;
	fWritten = false;
	bool listed;
	uint32 kind = kind_in_listing(path, &listed);
	// Without a listing, or one that could not tell the kind, the entry is looked at
	// when it turns out to be there.
	if (!listed || kind == B_ANY_NODE + 1 || kind == 0)
		return create_bookmark(path);
	if (kind != B_FILE_NODE + 1) {
		// A directory, a symbolic link, a device: the user's, and it keeps its name.
		return B_FILE_EXISTS;
	}
	status_t status = reopen_bookmark(path);
	// Not there any more since the folder was listed: made anew.
	return status == B_ENTRY_NOT_FOUND ? create_bookmark(path) : status;
}

// Makes the entry's file, noting that this run made it. A new name takes one call; a
// name that turns out to be taken is looked at before anything there is opened, since
// opening a device or a socket at all may have effects of its own.
status_t
disk_store::create_bookmark(const char* path)
{
	status_t status = fDirectory.CreateFile(path, &fFile, true);
	fCreated = status == B_OK;
	if (fCreated)
		fOpenPath.assign(path);
	if (status != B_FILE_EXISTS)
		return status;
	BEntry entry(path);
	if (entry.InitCheck() != B_OK)
		return entry.InitCheck();
	if (!entry.Exists())
		return B_ENTRY_NOT_FOUND;
	return entry.IsFile() ? reopen_bookmark(path) : B_FILE_EXISTS;
}

// Opens the regular file at path as the open entry when it is a bookmark that a run may
// make again, emptied; B_FILE_EXISTS when whatever is there is not, and stays as it is.
status_t
disk_store::reopen_bookmark(const char* path)
{
	status_t status = fFile.SetTo(path, B_READ_WRITE);
	// What is no regular file, or what this user may not write, is not this run's to
	// make again: the bookmark takes another name.
	if (status == B_IS_A_DIRECTORY || status == B_LINK_LIMIT || status == B_BAD_VALUE
		|| status == B_PERMISSION_DENIED || status == B_NOT_ALLOWED) {
		return B_FILE_EXISTS;
	}
	if (status != B_OK)
		return status;
	struct stat info;
	status = fFile.GetStat(&info);
	if (status == B_OK && !may_remake(info))
		status = B_FILE_EXISTS;
	// A bookmark is an empty file; one that holds bytes after all is emptied, and one
	// that is empty already is not written to.
	if (status == B_OK && info.st_size > 0)
		status = fFile.SetSize(0);
	if (status != B_OK)
		fFile.Unset();
	return status;
}

// Whether the open file, as info describes it, is a bookmark that a run may write again:
// of the bookmark type, not the input, and with no name elsewhere that would change
// with it.
bool
disk_store::may_remake(const struct stat& info)
{
	if (info.st_nlink != 1)
		return false;
	if (fHasInput && info.st_dev == fInputDevice && info.st_ino == fInputNode)
		return false;
	// Room for the type and a little more, so that a longer string is told apart.
	char type[64];
	attr_info attr;
	ssize_t size = fFile.ReadAttrWithInfo(bookmark_attr_names[ATTR_TYPE], &attr, type,
		sizeof(type));
	return size >= 0 && is_bookmark_type(attr.type, type, size);
}

// The attributes go through the entry's own file object: a file is a node, and a
// second descriptor on the same file would only cost two more system calls per entry.
status_t
disk_store::write_attribute(const char* name, type_code type, const void* data,
	size_t length)
{
	fWritten = true;
	ssize_t written = fFile.WriteAttr(name, type, 0, data, length);
	if (written == (ssize_t)length)
		return B_OK;
	return written < 0 ? (status_t)written : B_IO_ERROR;
}

status_t
disk_store::remove_attribute(const char* name)
{
	status_t status = fFile.RemoveAttr(name);
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

// A file written again is asked once for the names it holds, and only those of them
// that are named are removed: one call where removing every named one would take a call
// each, most of them for attributes that are not there.
status_t
disk_store::remove_attributes(const char* const names[], int32 count, const char** failed)
{
	if (count == 0 || (fCreated && !fWritten))
		return B_OK;
	// The removals wait until the listing is read through, so that no file system sees
	// a name removed under its open listing.
	uint32 held = 0;
	const int32 listed = count < 32 ? count : 32;
	char name[B_ATTR_NAME_LENGTH + 1];
	status_t status;
	while ((status = fFile.GetNextAttrName(name)) == B_OK) {
		for (int32 i = 0; i < listed; i++) {
			if (strcmp(name, names[i]) == 0)
				held |= 1u << i;
		}
	}
	for (int32 i = 0; i < count; i++) {
		// Without a listing every name is removed on its own.
		if (status != B_ENTRY_NOT_FOUND || i >= listed || (held & (1u << i)) != 0) {
			status_t removed = remove_attribute(names[i]);
			if (removed != B_OK) {
				*failed = names[i];
				return removed;
			}
		}
	}
	return B_OK;
}

bool
disk_store::volume_full() const
{
	off_t free_bytes;
	return fFile.GetFreeBytes(&free_bytes) == B_OK && free_bytes == 0;
}

status_t
disk_store::set_bookmark_time(const entry_time& time)
{
	return fFile.SetTimes(time.seconds, time.nanoseconds);
}

status_t
disk_store::close_bookmark()
{
	fFile.Unset();
	return B_OK;
}

status_t
disk_store::drop_bookmark()
{
	fFile.Unset();
	if (!fCreated)
		return B_OK;
	fCreated = false;
	BEntry entry(fOpenPath.c_str());
	return entry.Remove();
}

status_t
disk_store::finish()
{
	return B_OK;
}
