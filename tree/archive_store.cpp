// The zip archive store.
#include "tree/archive_store.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/ZipArchive.h"

using bm::BZipArchive;

// The top folder's name: the archive's file name less a final ".zip" in any case.
static std::string
top_folder_name(const char* path)
{
	const char* slash = strrchr(path, '/');
	const char* name = slash != nullptr ? slash + 1 : path;
	size_t length = strlen(name);
	if (length >= 4 && strcasecmp(name + length - 4, ".zip") == 0)
		length -= 4;
	return std::string(name, length);
}

// A path below the top is kept under its own key.
static uint64
path_key(const char* below)
{
	return text_key(0x626d74726565746fULL, below, strlen(below), 0);
}

archive_store::archive_store(const char* path)
	:
	fArchive(nullptr),
	fStatus(B_NO_INIT),
	fOpen(false),
	fBlock(nullptr),
	fBlockRoom(0),
	fBlockUsed(0),
	fOpenIndex(-1)
{
	fTop = top_folder_name(path);
	// The top folder must be one level of its own when the archive is unpacked.
	if (fTop.empty() || fTop == "." || fTop == "..") {
		fStatus = B_BAD_VALUE;
		return;
	}
	// Room for what fits the field as it is; a larger block grows it.
	fStatus = reserve_block(zip_attr_block_room);
	if (fStatus != B_OK)
		return;
	fArchive = new BZipArchive(path, B_WRITE_ONLY);
	fStatus = fArchive->InitCheck();
	int64 index;
	if (fStatus == B_OK)
		fStatus = fArchive->AddDirectory(fTop.c_str(), &index);
	if (fStatus == B_OK) {
		fPaths.put(path_key(""), PATH_FOLDER);
		fFolders[""] = index;
	}
}

archive_store::~archive_store()
{
	delete fArchive;
	delete[] fBlock;
}

status_t
archive_store::init_check() const
{
	return fStatus;
}

const char*
archive_store::top_path() const
{
	return fTop.c_str();
}

// The part of path below the top folder; "" for the top itself, nullptr for a path
// outside it.
const char*
archive_store::below_top(const char* path) const
{
	size_t top_length = fTop.size();
	if (strncmp(path, fTop.c_str(), top_length) != 0)
		return nullptr;
	if (path[top_length] == '\0')
		return path + top_length;
	return path[top_length] == '/' ? path + top_length + 1 : nullptr;
}

// Makes the block's room at least size bytes, keeping what it holds; it at least doubles,
// so that a block growing attribute by attribute is copied only a few times.
status_t
archive_store::reserve_block(size_t size)
{
	if (size <= fBlockRoom)
		return B_OK;
	size_t room = fBlockRoom <= SIZE_MAX / 2 && 2 * fBlockRoom > size ? 2 * fBlockRoom : size;
	uint8* grown = new (std::nothrow) uint8[room];
	if (grown == nullptr)
		return B_NO_MEMORY;
	if (fBlockUsed > 0)
		memcpy(grown, fBlock, fBlockUsed);
	delete[] fBlock;
	fBlock = grown;
	fBlockRoom = room;
	return B_OK;
}

// Says, as the disk would, whether an entry can be made at path: its parent must be the
// top or a folder, not a file (B_NOT_A_DIRECTORY) and not missing.
status_t
archive_store::check_parent(const char* path)
{
	if (fStatus != B_OK)
		return fStatus;
	const char* below = below_top(path);
	if (below == nullptr || *below == '\0')
		return B_BAD_VALUE;
	const char* slash = strrchr(below, '/');
	if (slash == nullptr)
		return B_OK;
	fParent.assign(below, slash - below);
	switch (fPaths.find(path_key(fParent.c_str()))) {
	case PATH_FOLDER:
		return B_OK;
	case PATH_BOOKMARK:
		return B_NOT_A_DIRECTORY;
	default:
		return B_ENTRY_NOT_FOUND;
	}
}

status_t
archive_store::make_folder(const char* path)
{
	status_t status = check_parent(path);
	if (status != B_OK)
		return status;
	const char* below = below_top(path);
	switch (fPaths.find(path_key(below))) {
	case PATH_FREE:
		break;
	case PATH_FOLDER:
		return B_FILE_EXISTS;
	default:
		return B_NOT_A_DIRECTORY;
	}
	int64 index;
	status = fArchive->AddDirectory(path, &index);
	if (status != B_OK)
		return status;
	fPaths.put(path_key(below), PATH_FOLDER);
	fFolders[below] = index;
	return B_OK;
}

status_t
archive_store::set_folder_time(const char* path, const entry_time& time)
{
	if (fStatus != B_OK)
		return fStatus;
	const char* below = below_top(path);
	auto found = below != nullptr ? fFolders.find(below) : fFolders.end();
	if (found == fFolders.end())
		return B_ENTRY_NOT_FOUND;
	if (!time.present)
		return B_OK;
	return fArchive->SetModificationTime(found->second, time.seconds);
}

status_t
archive_store::open_bookmark(const char* path)
{
	if (fOpen)
		return B_BAD_VALUE;
	status_t status = check_parent(path);
	if (status != B_OK)
		return status;
	uint32 kind = fPaths.find(path_key(below_top(path)));
	if (kind == PATH_FOLDER)
		return B_IS_A_DIRECTORY;
	fBlockUsed = 0;
	fOpenIndex = -1;
	if (kind == PATH_BOOKMARK) {
		// A file written again keeps the attributes that are not written again, as on
		// a disk.
		zip_entry_info info;
		status = fArchive->FindEntry(path, &fOpenIndex);
		if (status == B_OK)
			status = fArchive->GetEntryInfo(fOpenIndex, &info);
		if (status == B_OK)
			status = reserve_block(info.attributes_size);
		if (status != B_OK)
			return status;
		if (info.attributes_size > 0)
			memcpy(fBlock, info.attributes, info.attributes_size);
		fBlockUsed = info.attributes_size;
	}
	fOpen = true;
	fOpenPath = path;
	fOpenTime = entry_time();
	return B_OK;
}

status_t
archive_store::write_attribute(const char* name, type_code type, const void* data,
	size_t length)
{
	// An attribute written again replaces the first, as on a disk.
	status_t status = remove_attribute(name);
	if (status != B_OK)
		return status;
	// The archive says at the end whether the whole block fits.
	size_t size = zip_attr_size(name, length);
	status = size <= SIZE_MAX - fBlockUsed ? reserve_block(fBlockUsed + size)
		: B_NO_MEMORY;
	if (status != B_OK)
		return status;
	return add_zip_attr(fBlock, fBlockRoom, &fBlockUsed, name, type, data, length);
}

status_t
archive_store::remove_attribute(const char* name)
{
	if (!fOpen)
		return B_NO_INIT;
	size_t offset = 0;
	zip_attr attr;
	while (true) {
		size_t start = offset;
		if (next_zip_attr(fBlock, fBlockUsed, &offset, &attr) != B_OK)
			return B_OK;
		if (strcmp(attr.name, name) == 0) {
			memmove(fBlock + start, fBlock + offset, fBlockUsed - offset);
			fBlockUsed -= offset - start;
			return B_OK;
		}
	}
}

status_t
archive_store::remove_attributes(const char* const names[], int32 count,
	const char** failed)
{
	for (int32 i = 0; i < count; i++) {
		status_t status = remove_attribute(names[i]);
		if (status != B_OK) {
			*failed = names[i];
			return status;
		}
	}
	return B_OK;
}

// Nothing reaches the disk before the archive is written out, which reports its own
// failure.
bool
archive_store::volume_full() const
{
	return false;
}

status_t
archive_store::set_bookmark_time(const entry_time& time)
{
	if (!fOpen)
		return B_NO_INIT;
	fOpenTime = time;
	return B_OK;
}

status_t
archive_store::close_bookmark()
{
	if (!fOpen)
		return B_NO_INIT;
	fOpen = false;
	// What was written is kept, as a file on the disk keeps the attributes it got.
	int64 index = fOpenIndex;
	status_t status;
	if (index >= 0) {
		status = fArchive->ReplaceFile(index, fBlock, fBlockUsed);
	} else {
		status = fArchive->AddFile(fOpenPath.c_str(), fBlock, fBlockUsed, &index);
		if (status == B_OK)
			fPaths.put(path_key(below_top(fOpenPath.c_str())), PATH_BOOKMARK);
	}
	if (status == B_OK && fOpenTime.present)
		status = fArchive->SetModificationTime(index, fOpenTime.seconds);
	return status;
}

// Nothing of the entry has gone into the archive yet: it is simply not added, and one
// that was added before keeps what it had.
status_t
archive_store::drop_bookmark()
{
	if (!fOpen)
		return B_NO_INIT;
	fOpen = false;
	return B_OK;
}

status_t
archive_store::finish()
{
	if (fStatus != B_OK)
		return fStatus;
	status_t status = fArchive->Close();
	// Written out or not, nothing more goes in.
	fStatus = status != B_OK ? status : B_NO_INIT;
	return status;
}

// The archive is dropped unwritten: nothing of it ever reached the path.
status_t
archive_store::discard()
{
	delete fArchive;
	fArchive = nullptr;
	fStatus = B_NO_INIT;
	return B_OK;
}
