// The folder and bookmark writer.
#include "tree/folder_writer.h"

#include <stdio.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/Signals.h"
#include "platform/UTF8.h"
#include "tree/entry_format.h"
#include "icon/favicon.h"
#include "tree/entry_name.h"
#include "support/reporter.h"

// No program on Haiku opens a path longer than this (B_PATH_NAME_LENGTH there, less its
// terminator), so that no entry is made whose path, from the top folder's own name,
// would be longer: a tree moved onto Haiku under its name can be opened whole, and an
// archive unpacks whole there.
static const size_t path_room = 1023;

using bm::interrupt_signal;

// A name must add exactly one level below the folder being filled: the empty name would
// be the folder itself, "." too, and ".." the folder above it.
static bool
names_one_level(const char* name)
{
	return *name != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

folder_writer::folder_writer(entry_store* store, bool verbose, int32 length_limit,
	reporter* report, bool toolbar_as_bar)
	:
	fStore(store),
	fVerbose(verbose),
	fToolbarAsBar(toolbar_as_bar),
	fLengthLimit(length_limit < name_room ? length_limit : name_room),
	fReport(report),
	fMetEntries(false),
	fStopped(false),
	fAttrRoomFailures(0),
	fPath(store->top_path()),
	fTopNameStart(0)
{
	// A tree's top is a whole path, "/" included; an archive's is the folder's name.
	size_t slash = fPath.rfind('/');
	if (slash != std::string::npos)
		fTopNameStart = fPath.size() == 1 ? 1 : slash + 1;
	// The top is there before the run: entered, and never left.
	push_level(LEVEL_ENTERED, name_record::top_key, entry_time(), fTopNameStart);
}

// Takes the path one level down, to name.
void
folder_writer::enter(const char* name)
{
	if (fPath.size() != 1 || fPath[0] != '/')
		fPath.push_back('/');
	fPath.append(name);
}

// Whether the names given in the folder being filled are recorded, and it gets its time:
// only one that this run made or entered is its own to name and to date.
bool
folder_writer::records_names() const
{
	level_state state = fLevels.back().state;
	return state == LEVEL_MADE || state == LEVEL_ENTERED;
}

// Puts the folder whose name begins at name_start in fPath, and ends it, on the stack.
void
folder_writer::push_level(level_state state, uint64 key, const entry_time& time,
	size_t name_start)
{
	fLevels.push_back(level{state, key, time, name_start, fPath.size()});
}

// Puts a folder in which nothing is tried on the stack. Its name follows a slash in fPath
// whatever comes before it, as the progress lines show it.
void
folder_writer::push_dead_level(const char* name, const entry_time& time)
{
	size_t name_start = fPath.size() + 1;
	fPath.append("/").append(name);
	push_level(LEVEL_DEAD, 0, time, name_start);
}

// The progress line of a folder in which nothing is tried: its path is the live part of
// fPath (shown as "" when it is "/"), the names of the dead levels and its own name.
void
folder_writer::report_dead_folder(const char* entry_name) const
{
	size_t live = fLevels.size() - 1;
	while (fLevels[live].state == LEVEL_DEAD)
		live--;
	size_t live_end = fLevels[live].path_end;
	std::string shown(fPath, 0, fPath.compare(0, live_end, "/") == 0 ? 0 : live_end);
	shown.append(fPath, live_end, std::string::npos);
	fReport->progress("Creating DIR \"%s/%s\"\n", shown.c_str(), entry_name);
}

// Whether the path of the entry about to be made, from the top folder's own name, can
// be opened on Haiku.
bool
folder_writer::path_fits() const
{
	return fPath.size() - fTopNameStart <= path_room;
}

// After an entry could not be made: on a full or read-only file system no later entry
// can be made either, and thousands of messages that say so would bury the first.
void
folder_writer::check_stop(status_t status)
{
	if (status != B_DEVICE_FULL && !is_quota_exceeded(status)
		&& status != B_READ_ONLY_DEVICE)
		return;
	fReport->failure("Stopped: %s !", strstatus(status));
	fStopped = true;
}

// Whether an attribute was refused, while its entry is still open, because the file's own
// room for attributes is full: that costs the bookmark alone. ext4 says "No space left
// on device" for that room (about 4 KB) as for a full disk, so the file system is asked
// which it is, only now; a value too large for any file says so. A full quota is this
// user's on the whole file system, never one file's.
bool
folder_writer::file_room_full(status_t status) const
{
	return status == B_TOO_MANY_ARGS || (status == B_DEVICE_FULL && !fStore->volume_full());
}

// The run keeps the destination from its first folder or link on, so the notice that it
// was made, held until then, comes out before anything is said of that entry.
void
folder_writer::meet_entry()
{
	if (fMetEntries)
		return;
	fMetEntries = true;
	fReport->release();
}

void
folder_writer::open_folder(const bookmark_folder& folder)
{
	char name[name_room + 1];
	name_of_folder(folder, fToolbarAsBar, fLengthLimit, name);
	open_named_folder(name, folder.time);
}

void
folder_writer::open_named_folder(const char* entry_name, const entry_time& time)
{
	if (fStopped || interrupt_signal() != 0)
		return;
	meet_entry();
	bool dead = fLevels.back().state == LEVEL_DEAD;
	if (dead || !names_one_level(entry_name)) {
		if (fVerbose)
			report_dead_folder(entry_name);
		fReport->failure("Error creating directory \"%s\": %s !", entry_name,
			strstatus(dead ? B_ENTRY_NOT_FOUND : B_BAD_VALUE));
		push_dead_level(entry_name, time);
		return;
	}

	// A folder takes the name of a folder this run made there, so that the two lists
	// become one, but never the name of a bookmark it made there, nor one held by what
	// it found there and may not write into.
	char numbered[name_room + 1];
	bool recorded = records_names();
	uint64 parent = fLevels.back().key;
	const char* name = entry_name;
	if (recorded) {
		name = fNames.name_for_folder(parent, entry_name, fLengthLimit, numbered);
		if (name == nullptr)
			name = entry_name;
	}
	size_t parent_end = fPath.size();
	status_t status;
	for (;;) {
		enter(name);
		status = path_fits() ? fStore->make_folder(fPath.c_str()) : B_NAME_TOO_LONG;
		// A file or a link that holds the name is left as it is, and the folder takes
		// the next free name, which later headings of the same name share.
		if ((status != B_NOT_A_DIRECTORY && status != B_LINK_LIMIT) || !recorded)
			break;
		fNames.hold_folder_name(parent, entry_name, name);
		const char* next = fNames.name_for_folder(parent, entry_name, fLengthLimit, numbered);
		if (next == nullptr)
			break;
		fPath.resize(parent_end);
		name = next;
	}
	size_t name_start = fPath.size() - strlen(name);
	if (fVerbose)
		fReport->progress("Creating DIR \"%s\"\n", fPath.c_str());
	if (status == B_OK || status == B_FILE_EXISTS) {
		fCounts.dir_count++;
		if (recorded) {
			fNames.add(parent, name, NAME_FOLDER);
			push_level(status == B_OK ? LEVEL_MADE : LEVEL_ENTERED,
				name_record::folder_key(parent, name), time, name_start);
		} else {
			push_level(LEVEL_FAILED, 0, time, name_start);
		}
		return;
	}
	fReport->failure("Error creating directory \"%s\": %s !", name, strstatus(status));
	check_stop(status);
	if (status == B_LINK_LIMIT) {
		// What a link points to is no folder of this run's: the level is dead, and its
		// name stays in the path for the progress lines alone.
		fPath.resize(parent_end);
		push_dead_level(name, time);
	} else {
		push_level(LEVEL_FAILED, 0, time, name_start);
	}
}

void
folder_writer::close_folder()
{
	if (fStopped || interrupt_signal() != 0)
		return;
	// The end of the outermost list finds the cursor at the top, where it stays.
	if (fLevels.size() == 1)
		return;
	const level& closed = fLevels.back();
	// Only now: every entry written into the folder changed its time again.
	if (records_names() && closed.time.present) {
		status_t status = fStore->set_folder_time(fPath.c_str(), closed.time);
		if (status != B_OK) {
			fReport->failure("Time of \"%s\" could not be set: %s !",
				fPath.c_str() + closed.name_start, strstatus(status));
		}
	}
	fLevels.pop_back();
	fPath.resize(fLevels.back().path_end);
}

// The reader's warning about a link comes before any other line about it, with the name
// the link is made under.
void
folder_writer::report_note(const bookmark_link& link, const char* name) const
{
	if (link.note != nullptr)
		fReport->warning(link.note, name);
}

void
folder_writer::message(message_kind kind, const char* text, size_t length)
{
	if (fStopped || interrupt_signal() != 0)
		return;
	fReport->replay(kind, text, length);
}

void
folder_writer::message_about(message_kind kind, const char* format, const char* title)
{
	if (fStopped || interrupt_signal() != 0)
		return;
	char name[name_room + 1];
	name_of_title(title, fLengthLimit, name);
	fReport->say(kind, format, name);
}

void
folder_writer::add_bookmark(const bookmark_link& link)
{
	char name[name_room + 1];
	name_of_title(link.title, fLengthLimit, name);
	// An icon still in the form its source gave is decoded now; one that gives no
	// picture leaves the bookmark without an icon, silently, as do a vector image and
	// indices of one size only, since Tracker needs both of those.
	const uint8* small = nullptr;
	const uint8* large = nullptr;
	if (link.icon.form == ICON_INDEXED) {
		small = link.icon.small;
		large = link.icon.large;
	} else if (link.icon.form == ICON_ADDRESS
		&& convert_favicon(link.icon.address, link.icon.length, &fIcons)) {
		small = fIcons.mini_icon;
		large = fIcons.large_icon;
	}
	add_named_bookmark(link, name, small, large);
}

void
folder_writer::add_named_bookmark(const bookmark_link& link, const char* entry_name,
	const uint8* small, const uint8* large)
{
	if (fStopped || interrupt_signal() != 0)
		return;
	meet_entry();
	bool dead = fLevels.back().state == LEVEL_DEAD;
	if (dead || !names_one_level(entry_name)) {
		report_note(link, entry_name);
		if (fVerbose)
			fReport->progress("\tAdding Bookmark \"%s\"\n", entry_name);
		fReport->failure("File \"%s\" could not be created: %s !", entry_name,
			strstatus(dead ? B_ENTRY_NOT_FOUND : B_BAD_VALUE));
		return;
	}

	// A name this run gave already in the folder, to a bookmark or a folder, is never
	// taken again, nor one held by an entry that the run may not write over: the link
	// gets the first free numbered name.
	char numbered[name_room + 1];
	bool recorded = records_names();
	uint64 folder = fLevels.back().key;
	const char* name = recorded
		? fNames.name_for_link(folder, entry_name, fLengthLimit, numbered) : entry_name;
	bool named = name != nullptr;
	size_t folder_end = fPath.size();
	status_t status = B_FILE_EXISTS;
	while (named) {
		enter(name);
		status = path_fits() ? fStore->open_bookmark(fPath.c_str()) : B_NAME_TOO_LONG;
		if (status != B_FILE_EXISTS || !recorded)
			break;
		fNames.hold_link_name(folder, name);
		fPath.resize(folder_end);
		name = fNames.name_for_link(folder, entry_name, fLengthLimit, numbered);
		named = name != nullptr;
	}
	if (!named) {
		report_note(link, entry_name);
		if (fVerbose)
			fReport->progress("\tAdding Bookmark \"%s\"\n", entry_name);
		fReport->failure("File \"%s\" could not be created: %s !", entry_name,
			strstatus(B_FILE_EXISTS));
		return;
	}

	report_note(link, name);
	if (fVerbose)
		fReport->progress("\tAdding Bookmark \"%s\"\n", name);
	if (status != B_OK) {
		fReport->failure("File \"%s\" could not be created: %s !", name, strstatus(status));
		check_stop(status);
	} else {
		// The name is the link's once it was opened, whatever becomes of the entry, so
		// that the names of the links after it do not hang on what a store could keep:
		// a tree and an archive of one input name every link alike.
		if (recorded)
			fNames.add(folder, name, NAME_BOOKMARK);
		status = write_entry(name, link, small, large);
		if (status == B_OK) {
			status = fStore->close_bookmark();
			if (status != B_OK) {
				fReport->failure("File \"%s\" could not be created: %s !", name,
					strstatus(status));
				check_stop(status);
			} else {
				fCounts.url_count++;
			}
		} else {
			// A bookmark without all its attributes is no bookmark: a file made for it
			// goes again, so that no entry is left that looks made but is not.
			bool room = file_room_full(status);
			status_t dropped = fStore->drop_bookmark();
			if (dropped != B_OK) {
				fReport->failure("File \"%s\" could not be removed: %s !", name,
					strstatus(dropped));
			}
			if (room)
				fAttrRoomFailures++;
			else
				check_stop(status);
		}
	}
	fPath.resize(folder_end);
}

// Writes the attributes of the open entry and gives it its time. B_OK, or the status
// with which an attribute was refused or could not be removed: the entry is then not
// counted.
status_t
folder_writer::write_entry(const char* name, const bookmark_link& link, const uint8* small,
	const uint8* large)
{
	// An entry written again is the new link whole: what an earlier run wrote there
	// and this link does not have goes first, and every attribute that this program
	// does not write (Tracker's, the user's) stays.
	const char* absent[4];
	int32 absent_count = 0;
	if (*link.keywords == '\0')
		absent[absent_count++] = bookmark_attr_names[ATTR_KEYWORDS];
	if (*link.description == '\0')
		absent[absent_count++] = bookmark_attr_names[ATTR_DESCRIPTION];
	if (small == nullptr || large == nullptr) {
		absent[absent_count++] = bookmark_attr_names[ATTR_MINI_ICON];
		absent[absent_count++] = bookmark_attr_names[ATTR_LARGE_ICON];
	}
	const char* failed = nullptr;
	status_t removed = fStore->remove_attributes(absent, absent_count, &failed);
	if (removed != B_OK) {
		fReport->failure("Attribute \"%s\" of \"%s\" could not be removed: %s !",
			failed, name, strstatus(removed));
		return removed;
	}

	const attr_value values[ATTR_MINI_ICON] = {
		mime_attr(ATTR_TYPE, bookmark_mime_type),
		mime_attr(ATTR_PREF_APP, bookmark_app_signature),
		string_attr(ATTR_URL, link.url),
		string_attr(ATTR_TITLE, link.title),
		string_attr(ATTR_KEYWORDS, link.keywords),
		string_attr(ATTR_DESCRIPTION, link.description),
	};
	for (int i = 0; i < ATTR_MINI_ICON; i++) {
		const attr_value& value = values[i];
		// An empty keyword text or description is no attribute.
		if ((i == ATTR_KEYWORDS || i == ATTR_DESCRIPTION) && value.length == 1)
			continue;
		status_t status = fStore->write_attribute(value.name, value.type, value.bytes,
			value.length);
		if (status != B_OK) {
			fReport->failure("Attribute \"%s\" of \"%s\" could not be written: %s !",
				value.name, name, strstatus(status));
			return status;
		}
	}
	if (small != nullptr && large != nullptr)
		write_icons(name, small, large);
	if (link.time.present) {
		// The entry is whole without its date: it stays, and the failure is reported.
		status_t status = fStore->set_bookmark_time(link.time);
		if (status != B_OK) {
			fReport->failure("Time of \"%s\" could not be set: %s !", name,
				strstatus(status));
		}
	}
	return B_OK;
}

// Writes the link's two icons after its other attributes. The file system may keep too
// few bytes of attributes per file for them (ext4 keeps about 4 KB): then the bookmark is
// made without an icon of its own rather than not at all, and neither icon is left,
// since Tracker shows one only when it finds both.
void
folder_writer::write_icons(const char* name, const uint8* small, const uint8* large)
{
	const attr_value icons[2] = {
		icon_attr(ATTR_MINI_ICON, small),
		icon_attr(ATTR_LARGE_ICON, large),
	};
	status_t status = B_OK;
	for (const attr_value& icon : icons) {
		status = fStore->write_attribute(icon.name, icon.type, icon.bytes, icon.length);
		if (status != B_OK)
			break;
	}
	if (status == B_OK)
		return;
	fReport->warning("Icon of \"%s\" left out: %s !", name, strstatus(status));
	for (const attr_value& icon : icons) {
		status_t removed = fStore->remove_attribute(icon.name);
		if (removed != B_OK) {
			fReport->failure("Attribute \"%s\" of \"%s\" could not be removed: %s !",
				icon.name, name, strstatus(removed));
		}
	}
	// The bookmark is whole without them; on a full disk it is the last.
	if (!file_room_full(status))
		check_stop(status);
}
