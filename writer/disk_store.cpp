// The store of a directory tree on the disk.
#include "writer/disk_store.h"

#include "platform/Entry.h"
#include "platform/Errors.h"

disk_store::disk_store(const char* top)
	:
	fTop(top, nullptr, false),
	fDirectory(fTop.Path())
{
}

const char*
disk_store::top_path() const
{
	return fTop.Path();
}

status_t
disk_store::make_folder(const char* path)
{
	status_t status = fDirectory.CreateDirectory(path, nullptr);
	if (status == B_FILE_EXISTS && BEntry(path).IsSymLink()) {
		// Whatever a link points to lies outside the tree as far as this run is concerned.
		status = B_LINK_LIMIT;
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
	return fDirectory.CreateFile(path, &fFile, false);
}

// The attributes go through the entry's own file object: a file is a node, and a
// second descriptor on the same file would only cost two more system calls per entry.
status_t
disk_store::write_attribute(const char* name, type_code type, const void* data,
	size_t length)
{
	ssize_t written = fFile.WriteAttr(name, type, 0, data, length);
	if (written == (ssize_t)length)
		return B_OK;
	return written < 0 ? (status_t)written : -EIO;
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
disk_store::finish()
{
	return B_OK;
}
