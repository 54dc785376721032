// The folder and bookmark writer: turns folder headings, list ends and links into a tree
// of directories and bookmark entries under the destination root.
#ifndef WRITER_WRITER_H
#define WRITER_WRITER_H

#include <string>

#include "platform/SupportDefs.h"
#include "writer/entry_store.h"

class BDirectory;
class BPath;

// What the tag interpreter asks of a writer. The strings are lent for the call only.
// keywords is the link's keyword text in UTF-8, whole (the writer cuts it), or "" when
// the link has none.
class bookmark_writer {
public:
	virtual ~bookmark_writer() = default;
	virtual void open_folder(const char* entry_name, const entry_time& time) = 0;
	virtual void close_folder() = 0;
	virtual void add_bookmark(const char* entry_name, const char* url,
		const char* keywords, const entry_time& time) = 0;
};

struct run_counts {
	int32 dir_count = 0;
	int32 url_count = 0;
};

// Writes under the root that path_cursor names when it is made. The run owns the cursor
// and the current directory; the writer moves the first and replaces the second.
class folder_writer : public bookmark_writer {
public:
	folder_writer(BPath** path_cursor, BDirectory** current_dir, bool verbose,
		const char* invocation_name);

	void open_folder(const char* entry_name, const entry_time& time) override;
	void close_folder() override;
	void add_bookmark(const char* entry_name, const char* url, const char* keywords,
		const entry_time& time) override;

	const run_counts& counts() const { return fCounts; }

private:
	bool write_attributes(class BNode* node, const char* entry_name, const char* url);

	BPath** fPathCursor;
	BDirectory** fCurrentDir;
	bool fVerbose;
	const char* fInvocationName;
	run_counts fCounts;
	// Folders entered below the root, and how many of them the cursor went into. The
	// rest form a dead level: a folder that could not be a directory of its own, in
	// which nothing is tried on the disk until its list ends.
	int32 fDepth;
	int32 fLiveDepth;
	// The names of the dead levels, each after a slash, for the progress lines.
	std::string fDeadPath;
};

#endif
