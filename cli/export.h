// The export run: a tree or an archive read and written as a Netscape bookmark file.
#ifndef CLI_EXPORT_H
#define CLI_EXPORT_H

#include "platform/SupportDefs.h"
#include "support/reporter.h"

// Writes the tree or archive at source to destination, or to standard output when that
// is nullptr, reporting through report; with verbose, every folder and bookmark is named
// and the counts summed up. Returns the exit status, and the number of bookmarks written
// in *bookmarks when that is given.
int run_export(reporter* report, const char* source, const char* destination,
	bool verbose, int32* bookmarks = nullptr);

#endif
