// The folder and bookmark writer.
#include "writer/writer.h"

#include <stdio.h>
#include <string.h>

#include "platform/Directory.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "writer/entry_format.h"

// A name must add exactly one level below the folder being filled: the empty name would
// be the folder itself, "." too, and ".." the folder above it.
static bool
names_one_level(const char* name)
{
	return *name != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The path that a folder's name would have, for a folder the cursor does not enter:
// the cursor's path, the dead levels above the folder, and its name.
static void
print_dir_line(const BPath* cursor, const std::string& dead_path, const char* entry_name)
{
	const char* path = cursor->Path();
	if (strcmp(path, "/") == 0)
		path = "";
	printf("Creating DIR \"%s%s/%s\"\n", path, dead_path.c_str(), entry_name);
}

folder_writer::folder_writer(BPath** path_cursor, BDirectory** current_dir, bool verbose,
	const char* invocation_name)
	:
	fPathCursor(path_cursor),
	fCurrentDir(current_dir),
	fVerbose(verbose),
	fInvocationName(invocation_name),
	fDepth(0),
	fLiveDepth(0)
{
}

void
folder_writer::open_folder(const char* entry_name, const entry_time& /*time*/)
{
	BPath* cursor = *fPathCursor;
	bool dead = fDepth > fLiveDepth;
	if (dead || !names_one_level(entry_name)) {
		if (fVerbose)
			print_dir_line(cursor, fDeadPath, entry_name);
		fprintf(stderr, "%s: Error creating directory \"%s\": %s !\n", fInvocationName,
			entry_name, strstatus(dead ? B_ENTRY_NOT_FOUND : B_BAD_VALUE));
		fDepth++;
		fDeadPath.append("/").append(entry_name);
		return;
	}

	cursor->Append(entry_name);
	if (fVerbose)
		printf("Creating DIR \"%s\"\n", cursor->Path());
	delete *fCurrentDir;
	*fCurrentDir = new BDirectory(cursor->Path());
	status_t status = (*fCurrentDir)->CreateDirectory(cursor->Path(), *fCurrentDir);
	if (status == B_FILE_EXISTS && BEntry(cursor->Path()).IsSymLink()) {
		// Whatever a link points to lies outside the tree as far as this run is concerned.
		status = B_LINK_LIMIT;
	}
	fDepth++;
	if (status == B_OK || status == B_FILE_EXISTS) {
		fCounts.dir_count++;
		fLiveDepth++;
		return;
	}
	fprintf(stderr, "%s: Error creating directory \"%s\": %s !\n", fInvocationName,
		entry_name, strstatus(status));
	if (status == B_LINK_LIMIT) {
		cursor->GetParent(cursor);
		fDeadPath.append("/").append(entry_name);
	} else {
		fLiveDepth++;	// the folder's entries are tried and fail on their own
	}
}

void
folder_writer::close_folder()
{
	// The end of the outermost list finds the cursor at the root, where it stays.
	if (fDepth == 0)
		return;
	if (fDepth == fLiveDepth) {
		(*fPathCursor)->GetParent(*fPathCursor);
		fLiveDepth--;
	} else {
		fDeadPath.resize(fDeadPath.rfind('/'));
	}
	fDepth--;
}

void
folder_writer::add_bookmark(const char* entry_name, const char* url,
	const char* /*keywords*/, const entry_time& /*time*/)
{
	BPath* cursor = *fPathCursor;
	bool dead = fDepth > fLiveDepth;
	if (dead || !names_one_level(entry_name)) {
		if (fVerbose)
			printf("\tAdding Bookmark \"%s\"\n", entry_name);
		fprintf(stderr, "%s: File \"%s\" could not be created: %s !\n", fInvocationName,
			entry_name, strstatus(dead ? B_ENTRY_NOT_FOUND : B_BAD_VALUE));
		return;
	}

	cursor->Append(entry_name);
	if (fVerbose)
		printf("\tAdding Bookmark \"%s\"\n", entry_name);
	BFile* file = new BFile(cursor->Path(), B_READ_WRITE);
	status_t status = (*fCurrentDir)->CreateFile(cursor->Path(), file, false);
	if (status != B_OK) {
		fprintf(stderr, "%s: File \"%s\" could not be created: %s !\n", fInvocationName,
			entry_name, strstatus(status));
	} else if (write_attributes(file, entry_name, url)) {
		fCounts.url_count++;
	}
	delete file;
	cursor->GetParent(cursor);
}

// The attributes go through the entry's own file object: a file is a node, and a
// second descriptor on the same file would only cost two more system calls per entry.
bool
folder_writer::write_attributes(BNode* node, const char* entry_name, const char* url)
{
	const char* values[BOOKMARK_ATTRIBUTES] = {
		bookmark_mime_type, bookmark_app_signature, url, entry_name,
	};
	bool url_cut = false;
	for (int i = 0; i < BOOKMARK_ATTRIBUTES; i++) {
		attr_block block;
		bool cut = make_attr_block(&block, values[i]);
		if (i == ATTR_URL)
			url_cut = cut;
		ssize_t written = node->WriteAttr(bookmark_attr_names[i], B_STRING_TYPE, 0,
			block.bytes, attr_block_size);
		if (written != (ssize_t)attr_block_size) {
			status_t status = written < 0 ? (status_t)written : -EIO;
			fprintf(stderr, "%s: Attribute \"%s\" of \"%s\" could not be written: %s !\n",
				fInvocationName, bookmark_attr_names[i], entry_name, strstatus(status));
			return false;
		}
	}
	if (url_cut)
		fprintf(stderr, "%s: URL of \"%s\" was cut to 255 bytes !\n", fInvocationName,
			entry_name);
	return true;
}
