// The folder and bookmark writer: turns folder headings, list ends and links into a tree
// of folders and bookmark entries under the top of a store.
#ifndef WRITER_WRITER_H
#define WRITER_WRITER_H

#include <string>
#include <vector>

#include "platform/SupportDefs.h"
#include "writer/entry_store.h"
#include "writer/name_record.h"

class reporter;

// The most bytes of a link's tag that the reader keeps.
const int32 link_tag_bound = 1048576;

// One link as the reader hands it over; the strings are lent for the call only. name is
// the entry's name as the export gives it (cut, with backslashes for slashes); title,
// keywords and description are the export's texts in UTF-8, whole; url is the address
// as it stands in the tag, references decoded. keywords and description are "" when the
// link has none. small_icon and large_icon are the link's own icons, mini_icon_size and
// large_icon_size palette indices (see entry_format.h), or both nullptr when it has none.
// tag_cut says that the tag ran past link_tag_bound and lost the rest.
struct bookmark_link {
	const char* name;
	const char* title;
	const char* url;
	const char* keywords;
	const char* description;
	const uint8* small_icon;
	const uint8* large_icon;
	entry_time time;
	bool tag_cut;
};

// What the tag interpreter asks of a writer. The strings are lent for the call only.
class bookmark_writer {
public:
	virtual ~bookmark_writer() = default;
	virtual void open_folder(const char* entry_name, const entry_time& time) = 0;
	virtual void close_folder() = 0;
	virtual void add_bookmark(const bookmark_link& link) = 0;
};

struct run_counts {
	int32 dir_count = 0;
	int32 url_count = 0;
};

// Decides every name, level, message and count, and leaves the storing to the store.
class folder_writer : public bookmark_writer {
public:
	// length_limit is the most bytes a name may have, 1 to 511; no name is ever longer
	// than 255 bytes whatever it says. Every line goes through report.
	folder_writer(entry_store* store, bool verbose, int32 length_limit, reporter* report);

	void open_folder(const char* entry_name, const entry_time& time) override;
	void close_folder() override;
	void add_bookmark(const bookmark_link& link) override;

	const run_counts& counts() const { return fCounts; }
	// Whether the run has met a folder heading or a link, made or not.
	bool met_entries() const { return fMetEntries; }
	// Whether an entry could not be made for a reason that no later entry can escape
	// (the file system is full or read-only): the writer then takes no more calls, and
	// the run reads no more input. Once a signal asked the program to end
	// (platform/Signals.h) it takes no more calls either, so that the bookmark it was
	// making when the signal came, made whole, is the last.
	bool stopped() const { return fStopped; }
	// How many bookmarks failed because the file's room for attributes was full (the
	// file system had room to spare): an archive keeps such bookmarks whole.
	int32 attr_room_failures() const { return fAttrRoomFailures; }

private:
	// A folder the cursor went into that was made or entered.
	struct level {
		uint64 key;
		entry_time time;
	};

	uint32 free_name(uint64 folder, const char* name, char* out) const;
	status_t write_entry(const char* name, const bookmark_link& link);
	void write_icons(const char* name, const bookmark_link& link);
	void report_cut_tag(const bookmark_link& link, const char* name) const;
	void enter(const char* name);
	void leave();
	bool path_fits() const;
	void check_stop(status_t status);
	bool file_room_full(status_t status) const;

	entry_store* fStore;
	bool fVerbose;
	int32 fLengthLimit;
	reporter* fReport;
	run_counts fCounts;
	bool fMetEntries;
	bool fStopped;
	int32 fAttrRoomFailures;
	// The path of the folder being filled, or of the entry being made, and where in it
	// the top folder's own name begins.
	std::string fPath;
	size_t fTopNameStart;
	name_record fNames;
	// The levels made or entered, the top first. Below them, fFailedDepth levels whose
	// folders could not be made: the cursor went into them, and what they hold is tried
	// and fails on its own.
	std::vector<level> fLevels;
	int32 fFailedDepth;
	// Folders entered below the top, and how many of them the cursor went into. The
	// rest form a dead level: a folder that could not be a directory of its own, in
	// which nothing is tried until its list ends.
	int32 fDepth;
	int32 fLiveDepth;
	// The names of the dead levels, each after a slash, for the progress lines.
	std::string fDeadPath;
};

#endif
