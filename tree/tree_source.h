// A Haiku bookmark tree or archive read as a source of bookmarks: every folder, bookmark
// and other entry of it told to a writer of any format, under the titles and with the
// icons that leave Haiku.
#ifndef TREE_TREE_SOURCE_H
#define TREE_TREE_SOURCE_H

#include "bookmark/bookmark.h"
#include "platform/SupportDefs.h"
#include "support/reporter.h"

class tree_source {
public:
	// Tells writer what it finds, and prints through report what could not be read;
	// with verbose, every folder and bookmark told, every entry skipped and every folder
	// that the writer left out is named by its path.
	tree_source(bookmark_writer* writer, reporter* report, bool verbose);

	// Reads the tree or archive at path as its menus show it: in their order, each
	// folder's folders before its bookmarks, an archive's one kept folder taken as its
	// top level. The status and *damage as read_tree gives them.
	status_t read(const char* path, const char** damage);

	// The entries that no bookmark came of: files that are not bookmarks, other
	// entries, and the folders left out.
	int32 skipped() const { return fSkipped; }
	// Whether regular files were found but not one of them has a type: a tree copied
	// by a tool that leaves the extended attributes behind, or zipped without them.
	bool untyped_files() const { return fFiles > 0 && fTyped == 0; }

private:
	// What the tree reader's walk is told, told on to the writer.
	class teller;

	bookmark_writer* fWriter;
	reporter* fReport;
	bool fVerbose;
	int32 fSkipped;
	int32 fFiles;
	int32 fTyped;
};

#endif
