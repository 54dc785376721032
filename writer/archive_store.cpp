// The zip archive store.
#include "writer/archive_store.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/ZipArchive.h"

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

archive_store::archive_store(const char* path)
	:
	fArchive(nullptr),
	fStatus(B_NO_INIT),
	fOpen(false),
	fBlock(nullptr),
	fBlockUsed(0)
{
	fTop = top_folder_name(path);
	// The top folder must be one level of its own when the archive is unpacked.
	if (fTop.empty() || fTop == "." || fTop == "..") {
		fStatus = B_BAD_VALUE;
		return;
	}
	fBlock = new (std::nothrow) uint8[zip_attr_block_room];
	if (fBlock == nullptr) {
		fStatus = B_NO_MEMORY;
		return;
	}
	fArchive = new BZipArchive(path, B_WRITE_ONLY);
	fStatus = fArchive->InitCheck();
	if (fStatus == B_OK)
		fStatus = fArchive->AddDirectory(fTop.c_str(), nullptr);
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

// Whether this run has put an entry at the first length bytes of path: a folder
// ("path/") or a file.
bool
archive_store::has_entry(const char* path, size_t length, bool directory)
{
	fName.assign(path, length);
	if (directory)
		fName.push_back('/');
	return fArchive->FindEntry(fName.c_str(), nullptr) == B_OK;
}

// Says, as the disk would, whether an entry can be made at path: its parent must be the
// top or a folder, not a file (ENOTDIR) and not missing.
status_t
archive_store::check_parent(const char* path)
{
	if (fStatus != B_OK)
		return fStatus;
	size_t top_length = fTop.size();
	if (strncmp(path, fTop.c_str(), top_length) != 0 || path[top_length] != '/')
		return B_BAD_VALUE;
	size_t parent_length = strrchr(path, '/') - path;
	if (parent_length == top_length || has_entry(path, parent_length, true))
		return B_OK;
	return has_entry(path, parent_length, false) ? -ENOTDIR : B_ENTRY_NOT_FOUND;
}

status_t
archive_store::make_folder(const char* path)
{
	status_t status = check_parent(path);
	if (status != B_OK)
		return status;
	size_t length = strlen(path);
	if (has_entry(path, length, true) || has_entry(path, length, false))
		return B_FILE_EXISTS;
	return fArchive->AddDirectory(path, nullptr);
}

status_t
archive_store::set_folder_time(const char* path, const entry_time& time)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!time.present)
		return B_OK;
	fName.assign(path).push_back('/');
	int64 index;
	status_t status = fArchive->FindEntry(fName.c_str(), &index);
	if (status != B_OK)
		return status;
	return fArchive->SetModificationTime(index, time.seconds);
}

status_t
archive_store::open_bookmark(const char* path)
{
	if (fOpen)
		return B_BAD_VALUE;
	status_t status = check_parent(path);
	if (status != B_OK)
		return status;
	if (has_entry(path, strlen(path), true))
		return B_IS_A_DIRECTORY;
	fOpen = true;
	fOpenPath = path;
	fBlockUsed = 0;
	fOpenTime = entry_time();
	return B_OK;
}

status_t
archive_store::write_attribute(const char* name, type_code type, const void* data,
	size_t length)
{
	if (!fOpen)
		return B_NO_INIT;
	// An attribute written again replaces the first, as on a disk.
	size_t offset = 0;
	zip_attr attr;
	while (true) {
		size_t start = offset;
		if (next_zip_attr(fBlock, fBlockUsed, &offset, &attr) != B_OK)
			break;
		if (strcmp(attr.name, name) == 0) {
			memmove(fBlock + start, fBlock + offset, fBlockUsed - offset);
			fBlockUsed -= offset - start;
			break;
		}
	}
	return add_zip_attr(fBlock, zip_attr_block_room, &fBlockUsed, name, type, data, length);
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
	int64 index;
	status_t status = fArchive->AddFile(fOpenPath.c_str(), fBlock, fBlockUsed, &index);
	if (status == B_OK && fOpenTime.present)
		status = fArchive->SetModificationTime(index, fOpenTime.seconds);
	return status;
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
