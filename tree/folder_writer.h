// The folder and bookmark writer: turns folder headings, list ends and links into a tree
// of folders and bookmark entries under the top of a store.
#ifndef TREE_FOLDER_WRITER_H
#define TREE_FOLDER_WRITER_H

#include <string>
#include <vector>

#include "platform/SupportDefs.h"
#include "bookmark/bookmark.h"
#include "tree/entry_store.h"
#include "tree/name_record.h"
#include "icon/favicon.h"

class reporter;

struct run_counts {
	int32 dir_count = 0;
	int32 url_count = 0;
};

// Decides every name, level, message and count, and leaves the storing to the store.
class folder_writer : public bookmark_writer {
public:
	// length_limit is the most bytes a name may have, 1 to 511; no name is ever longer
	// than 255 bytes whatever it says. Every line goes through report.
	// With toolbar_as_bar the toolbar's folder is named as the folder that WebPositive
	// shows as its bar.
	folder_writer(entry_store* store, bool verbose, int32 length_limit, reporter* report,
		bool toolbar_as_bar = false);

	// Each folder and link is named after its title, cut to the length limit and made
	// one level of its own; the reader's messages are printed in their place.
	void open_folder(const bookmark_folder& folder) override;
	void close_folder() override;
	void add_bookmark(const bookmark_link& link) override;
	void message(message_kind kind, const char* text, size_t length) override;
	void message_about(message_kind kind, const char* format, const char* title) override;

	const run_counts& counts() const { return fCounts; }
	// Whether the run has met a folder heading or a link, made or not.
	bool met_entries() const { return fMetEntries; }
	// Whether an entry could not be made for a reason that no later entry can escape
	// (the file system is full or read-only): the writer then takes no more calls, and
	// the run reads no more input. Once a signal asked the program to end
	// (platform/Signals.h) it takes no more calls either, so that the bookmark it was
	// making when the signal came, made whole, is the last.
	bool stopped() const override { return fStopped; }
	// How many bookmarks failed because the file's room for attributes was full (the
	// file system had room to spare): an archive keeps such bookmarks whole.
	int32 attr_room_failures() const { return fAttrRoomFailures; }

private:
	void meet_entry();

	// What became of a folder the cursor went into.
	enum level_state {
		// Made by this run, or there already and entered: the names given in it are
		// recorded, and it gets its time when its list ends.
		LEVEL_MADE,
		LEVEL_ENTERED,
		// Could not be made, or lies in one that could not: it stays in the path, and
		// what it holds is tried and fails on its own, but no name given in it is
		// recorded and it gets no time.
		LEVEL_FAILED,
		// Could not be a directory of its own (its name is no single level, or a
		// symbolic link holds it), or lies in one that could not: nothing in it is
		// tried until its list ends.
		LEVEL_DEAD
	};

	// One folder the cursor went into; the top is the first. Its path is fPath up to
	// path_end, its name the bytes of fPath from name_start to there.
	struct level {
		level_state state;
		uint64 key;	// its key in fNames while its names are recorded
		entry_time time;
		size_t name_start;
		size_t path_end;
	};

	bool records_names() const;
	void push_level(level_state state, uint64 key, const entry_time& time,
		size_t name_start);
	void push_dead_level(const char* name, const entry_time& time);
	void report_dead_folder(const char* entry_name) const;
	status_t write_entry(const char* name, const bookmark_link& link, const uint8* small,
		const uint8* large);
	void write_icons(const char* name, const uint8* small, const uint8* large);
	void report_note(const bookmark_link& link, const char* name) const;
	void open_named_folder(const char* entry_name, const entry_time& time);
	void add_named_bookmark(const bookmark_link& link, const char* entry_name,
		const uint8* small, const uint8* large);
	void enter(const char* name);
	bool path_fits() const;
	void check_stop(status_t status);
	bool file_room_full(status_t status) const;

	entry_store* fStore;
	bool fVerbose;
	bool fToolbarAsBar;
	int32 fLengthLimit;
	reporter* fReport;
	run_counts fCounts;
	bool fMetEntries;
	bool fStopped;
	int32 fAttrRoomFailures;
	// The path of the folder being filled, or of the entry being made, and where in it
	// the top folder's own name begins. Below a dead level each name follows a slash,
	// for the progress lines alone.
	std::string fPath;
	size_t fTopNameStart;
	name_record fNames;
	// The folders from the top to the one being filled.
	std::vector<level> fLevels;
	// The icons of a link whose icon came in its source's form, decoded here.
	favicon_icons fIcons;
};

#endif
