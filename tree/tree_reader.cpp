// The reader of bookmark trees and archives: the entries of each folder listed, put in
// order and handed on, a folder's own entries before the next of its siblings.
#include "tree/tree_reader.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/Directory.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/StorageDefs.h"
#include "platform/ZipArchive.h"

using bm::BDirectory;
using bm::BEntry;
using bm::BNode;
using bm::BZipArchive;

static bool
is_string_type(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_STRING_TYPE;
}

// The bytes of a string attribute up to the first zero, whatever its length.
static void
take_string(const uint8* data, size_t size, std::string* out)
{
	// An empty attribute may come with no bytes to point at.
	if (size == 0) {
		out->clear();
		return;
	}
	const void* end = memchr(data, '\0', size);
	out->assign((const char*)data, end != nullptr ? (const uint8*)end - data : size);
}

// Takes one attribute, wherever it was read from, into the entry.
static void
take_attr(const char* name, type_code type, const uint8* data, size_t size, bookmark* entry)
{
	if (strcmp(name, bookmark_attr_names[ATTR_TYPE]) == 0) {
		if (is_string_type(type))
			take_string(data, size, &entry->type);
	} else if (strcmp(name, bookmark_attr_names[ATTR_TITLE]) == 0) {
		take_string(data, size, &entry->title);
		entry->has_title = true;
	} else if (strcmp(name, bookmark_attr_names[ATTR_URL]) == 0) {
		take_string(data, size, &entry->url);
	} else if (strcmp(name, bookmark_attr_names[ATTR_KEYWORDS]) == 0) {
		take_string(data, size, &entry->keywords);
	} else if (strcmp(name, bookmark_attr_names[ATTR_DESCRIPTION]) == 0) {
		take_string(data, size, &entry->description);
	} else if (strcmp(name, bookmark_attr_names[ATTR_MINI_ICON]) == 0) {
		entry->has_mini_icon = type == B_MINI_ICON_TYPE && size == mini_icon_size;
		if (entry->has_mini_icon)
			memcpy(entry->mini_icon, data, mini_icon_size);
	} else if (strcmp(name, bookmark_attr_names[ATTR_LARGE_ICON]) == 0) {
		entry->has_large_icon = type == B_LARGE_ICON_TYPE && size == large_icon_size;
		if (entry->has_large_icon)
			memcpy(entry->large_icon, data, large_icon_size);
	} else if (strcmp(name, vector_icon_name) == 0) {
		if (type == vector_icon_type && size <= vector_icon_room)
			entry->vector_icon.assign((const char*)data, size);
	}
}

// The attributes whose type decides whether they count, and the strings, which count
// whatever their type; an archive's block is read whole.
static const char* const typed_names[] = {
	bookmark_attr_names[ATTR_TYPE], bookmark_attr_names[ATTR_MINI_ICON],
	bookmark_attr_names[ATTR_LARGE_ICON], vector_icon_name,
};
static const char* const string_names[] = {
	bookmark_attr_names[ATTR_URL], bookmark_attr_names[ATTR_TITLE],
	bookmark_attr_names[ATTR_KEYWORDS], bookmark_attr_names[ATTR_DESCRIPTION],
};

// Room that every attribute is read into, kept from entry to entry, so that one read
// gives a string whole. Haiku's host build refuses a read of more than it keeps of an
// attribute (40 960 bytes), so the room stays below that.
static const size_t attr_room = 32 * 1024;

static status_t
read_node(const char* path, bool own_dates, std::vector<uint8>* room, bookmark* entry)
{
	BNode node(path);
	if (node.InitCheck() != B_OK)
		return node.InitCheck();
	room->resize(attr_room);
	// The type comes with the bytes, in one call where the platform allows it.
	for (const char* name : typed_names) {
		attr_info info;
		ssize_t size = node.ReadAttrWithInfo(name, &info, room->data(), room->size());
		if (size >= 0 && size < info.size) {
			room->resize(info.size);
			size = node.ReadAttr(name, info.type, 0, room->data(), info.size);
		}
		if (size >= 0)
			take_attr(name, info.type, room->data(), size, entry);
	}
	// A string is read at once; only one that fills the room is looked at for its size.
	for (const char* name : string_names) {
		ssize_t size = node.ReadAttr(name, B_STRING_TYPE, 0, room->data(), room->size());
		attr_info info;
		if (size == (ssize_t)room->size() && node.GetAttrInfo(name, &info) == B_OK
			&& (size_t)info.size > room->size()) {
			room->resize(info.size);
			size = node.ReadAttr(name, B_STRING_TYPE, 0, room->data(), room->size());
		}
		if (size >= 0)
			take_attr(name, B_STRING_TYPE, room->data(), size, entry);
	}
	if (entry->has_mini_icon || entry->has_large_icon)
		entry->vector_icon.clear();
	if (node.GetModificationTime(&entry->time) != B_OK)
		entry->time = 0;
	// An export's date lies before the entry was made; an entry without one keeps the
	// time it was made, or a later one.
	int64 made;
	entry->dated = own_dates && node.GetCreationTime(&made) == B_OK && entry->time < made;
	return B_OK;
}

static void
values_from_block(const uint8* block, size_t size, bookmark* entry)
{
	size_t offset = 0;
	zip_attr attr;
	while (next_zip_attr(block, size, &offset, &attr) == B_OK)
		take_attr(attr.name, attr.type, attr.data, attr.size, entry);
	if (entry->has_mini_icon || entry->has_large_icon)
		entry->vector_icon.clear();
}

static bool
by_bytes(const std::string& a, const std::string& b)
{
	return a < b;
}

namespace {

enum entry_kind { KIND_FOLDER, KIND_FILE, KIND_OTHER };

struct listed_entry {
	std::string name;
	entry_kind kind;
};

struct archive_entry {
	std::string path;	// below the folder read, without a final '/'
	bool is_directory;
	// A file that an export keeps: a bookmark, or one that cannot be read, whose failure
	// is reported where it lies. Told only where the top level depends on it.
	bool kept;
	int64 index;
	int64 modified;
};

// The folder of an archive that is taken as its top level, if any.
struct archive_top {
	bool unwrapped = false;
	std::string name;
	// An entry without a date of its own has the time at which the archive was made,
	// which its top folder has too, when that has an entry of its own.
	bool has_time = false;
	int64 time = 0;
};

struct walk {
	const tree_read_options& options;
	tree_visitor* visitor;
	name_order before;
	std::vector<uint8> room;	// what attributes are read into

	bool sibling_before(const std::string& a, bool a_folder, const std::string& b,
		bool b_folder) const;
	status_t directory(const std::string& path, int32 depth);
	status_t archive(const BZipArchive& archive, const char* path);
	void sort_archive(std::vector<archive_entry>* entries) const;
	void emit_archive(const BZipArchive& archive, const char* path,
		const std::vector<archive_entry>& entries, const archive_top& top);
};

}	// namespace

bool
walk::sibling_before(const std::string& a, bool a_folder, const std::string& b,
	bool b_folder) const
{
	if (options.folders_first && a_folder != b_folder)
		return a_folder;
	return before(a, b);
}

// Reads a folder and what lies below it. A folder that cannot be listed is reported,
// but for the top one, whose status is returned: then nothing was read at all.
status_t
walk::directory(const std::string& path, int32 depth)
{
	std::vector<listed_entry> entries;
	{
		// The kinds come with the listing where the file system gives them, so that an
		// entry is not looked at twice.
		BDirectory dir(path.c_str());
		union {
			struct dirent entries[16];
			char bytes[16 * sizeof(struct dirent)];
		} buffer;
		int32 count;
		while ((count = dir.GetNextDirents(buffer.entries, sizeof(buffer))) > 0) {
			const char* at = buffer.bytes;
			for (int32 i = 0; i < count; i++) {
				const struct dirent* e = reinterpret_cast<const struct dirent*>(at);
				at += e->d_reclen;
				if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
					continue;
				uint32 flavor = dir.GetDirentFlavor(e);
				if (flavor == B_ANY_NODE) {
					BEntry entry((path + "/" + e->d_name).c_str());
					flavor = entry.IsDirectory() ? B_DIRECTORY_NODE
						: entry.IsFile() ? B_FILE_NODE : 0;
				}
				entry_kind kind = flavor == B_DIRECTORY_NODE ? KIND_FOLDER
					: flavor == B_FILE_NODE ? KIND_FILE : KIND_OTHER;
				entries.push_back(listed_entry{e->d_name, kind});
			}
		}
		if (count < 0) {
			if (depth > 0)
				visitor->failed(path.c_str(), nullptr, count);
			return count;
		}
	}
	std::sort(entries.begin(), entries.end(),
		[this](const listed_entry& a, const listed_entry& b) {
			return sibling_before(a.name, a.kind == KIND_FOLDER, b.name,
				b.kind == KIND_FOLDER);
		});
	for (const listed_entry& e : entries) {
		std::string child = path + "/" + e.name;
		if (e.kind == KIND_FOLDER) {
			if (depth >= options.depth_limit) {
				visitor->failed(child.c_str(), nullptr, B_NAME_TOO_LONG);
				continue;
			}
			folder f;
			f.name = e.name;
			BNode node(child.c_str());
			if (node.InitCheck() != B_OK || node.GetModificationTime(&f.time) != B_OK)
				f.time = 0;
			visitor->open_folder(f);
			directory(child, depth + 1);
			visitor->close_folder();
		} else if (e.kind == KIND_FILE) {
			bookmark entry;
			entry.name = e.name;
			status_t status = read_node(child.c_str(), options.own_dates, &room, &entry);
			if (status != B_OK)
				visitor->failed(child.c_str(), nullptr, status);
			else
				visitor->add_entry(entry);
		} else {
			visitor->add_other(e.name.c_str());
		}
	}
	return B_OK;
}


// Whether path lies below the folder top, at any depth.
static bool
lies_below(const std::string& path, const std::string& top)
{
	return path.size() > top.size() && path.compare(0, top.size(), top) == 0
		&& path[top.size()] == '/';
}

// The levels of an archive path: its names between the slashes.
static void
split_levels(const std::string& path, std::vector<std::string>* levels)
{
	levels->clear();
	for (size_t start = 0;;) {
		size_t slash = path.find('/', start);
		levels->push_back(path.substr(start, slash - start));
		if (slash == std::string::npos)
			break;
		start = slash + 1;
	}
}

// Lists the entries of an archive in the order it holds them, each file told kept or not
// when classify says so. The status of the first entry that cannot be listed at all, and
// then nothing can be read.
static status_t
list_archive(const BZipArchive& archive, bool classify, std::vector<archive_entry>* entries)
{
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		status_t status = archive.GetEntryInfo(i, &info);
		if (info.name == nullptr)
			return status != B_OK ? status : B_IO_ERROR;
		std::string name = info.name;
		if (info.is_directory)
			name.pop_back();
		if (name.empty())
			continue;
		// The attribute block is good only until the next entry is looked at, so a file
		// is told kept or not here.
		bool kept = false;
		if (classify && !info.is_directory) {
			bookmark entry;
			if (status == B_OK)
				values_from_block(info.attributes, info.attributes_size, &entry);
			kept = status != B_OK || is_bookmark(entry);
		}
		entries->push_back(archive_entry{name, info.is_directory, kept, i, info.modified});
	}
	return B_OK;
}

// Whether every entry lies in one folder, which is then *top. That folder is a folder only
// when something lies in it or it says so.
static bool
one_top(const std::vector<archive_entry>& entries, std::string* top)
{
	if (entries.empty())
		return false;
	const std::string& first = entries.front().path;
	*top = first.substr(0, first.find('/'));
	for (const archive_entry& e : entries) {
		if (e.path == *top ? !e.is_directory : !lies_below(e.path, *top))
			return false;
	}
	return true;
}

// What each folder of an archive holds, by its path, as an export tells it. Each folder
// is first told what lies in it directly; then, in the order of their paths, in which a
// folder comes before every folder below it, each is taken into the one above it from the
// last on, so that a folder is taken in whole.
static void
tally_folders(const std::vector<archive_entry>& entries,
	std::map<std::string, folder_content>* folders)
{
	// The files of a folder mostly come together, so the last folder is kept at hand.
	std::string last;
	folder_content* in = nullptr;
	for (const archive_entry& e : entries) {
		if (e.is_directory) {
			(*folders)[e.path];
			continue;
		}
		size_t slash = e.path.rfind('/');
		if (slash == std::string::npos)
			continue;
		if (in == nullptr || last.size() != slash || e.path.compare(0, slash, last) != 0) {
			last.assign(e.path, 0, slash);
			in = &(*folders)[last];
		}
		if (e.kept)
			in->add_bookmark();
		else
			in->add_file();
	}
	// A folder that is only a part of deeper paths is added on the way up; it comes
	// before the one being taken in, so it is still ahead.
	for (auto f = folders->rbegin(); f != folders->rend(); ++f) {
		size_t slash = f->first.rfind('/');
		if (slash != std::string::npos)
			(*folders)[f->first.substr(0, slash)].add_folder(f->second);
	}
}

// Whether what an export keeps at the top is one folder, which is then *top.
static bool
one_kept_top(const std::vector<archive_entry>& entries, std::string* top)
{
	std::map<std::string, folder_content> folders;
	tally_folders(entries, &folders);
	int kept = 0;
	for (const archive_entry& e : entries) {
		if (!e.is_directory && e.path.find('/') == std::string::npos && e.kept)
			kept++;
	}
	bool kept_folder = false;
	for (const auto& f : folders) {
		if (f.first.find('/') == std::string::npos && !f.second.left_out()) {
			kept++;
			kept_folder = true;
			*top = f.first;
		}
	}
	return kept == 1 && kept_folder;
}

// Puts the entries of the top folder in its place, and takes its time; what else lies at
// the top stays there, to be left out as it is.
static void
unwrap_top(archive_top* top, std::vector<archive_entry>* entries)
{
	size_t kept = 0;
	for (size_t i = 0; i < entries->size(); i++) {
		archive_entry& e = (*entries)[i];
		if (lies_below(e.path, top->name)) {
			e.path.erase(0, top->name.size() + 1);
		} else if (e.path == top->name) {
			if (e.is_directory) {
				top->has_time = true;
				top->time = e.modified;
			}
			continue;
		}
		if (kept != i)
			(*entries)[kept] = std::move(e);
		kept++;
	}
	entries->resize(kept);
}

// Puts an archive's entries in the order a tree's are read: level by level, the first
// names that differ decide; a name comes before a path that goes on below it.
void
walk::sort_archive(std::vector<archive_entry>* entries) const
{
	std::stable_sort(entries->begin(), entries->end(),
		[this](const archive_entry& a, const archive_entry& b) {
			for (size_t i = 0, j = 0;;) {
				size_t ea = a.path.find('/', i), eb = b.path.find('/', j);
				std::string na = a.path.substr(i, ea - i), nb = b.path.substr(j, eb - j);
				bool fa = ea != std::string::npos || a.is_directory;
				bool fb = eb != std::string::npos || b.is_directory;
				if (na != nb || (options.folders_first && fa != fb))
					return sibling_before(na, fa, nb, fb);
				if (ea == std::string::npos || eb == std::string::npos)
					return ea == std::string::npos && eb != std::string::npos;
				i = ea + 1;
				j = eb + 1;
			}
		});
}

// Hands the sorted entries to the visitor. The folders open above the entry being read
// are kept; a folder without an entry of its own is opened when the first entry below it
// is.
void
walk::emit_archive(const BZipArchive& archive, const char* path,
	const std::vector<archive_entry>& entries, const archive_top& top)
{
	std::vector<std::string> open, levels;
	for (const archive_entry& e : entries) {
		split_levels(e.path, &levels);
		size_t kept = 0;
		while (kept < open.size() && kept + 1 < levels.size() && open[kept] == levels[kept])
			kept++;
		for (; open.size() > kept; open.pop_back())
			visitor->close_folder();
		if ((int32)levels.size() - 1 > options.depth_limit) {
			visitor->failed(path, e.path.c_str(), B_NAME_TOO_LONG);
			continue;
		}
		for (; open.size() + 1 < levels.size(); open.push_back(levels[open.size()])) {
			folder f;
			f.name = levels[open.size()];
			visitor->open_folder(f);
		}
		if (e.is_directory) {
			folder f;
			f.name = levels.back();
			f.time = e.modified;
			visitor->open_folder(f);
			open.push_back(levels.back());
			continue;
		}
		zip_entry_info info;
		status_t status = archive.GetEntryInfo(e.index, &info);
		if (status != B_OK) {
			visitor->failed(path, info.name, status);
			continue;
		}
		bookmark entry;
		entry.name = levels.back();
		values_from_block(info.attributes, info.attributes_size, &entry);
		entry.dated = top.unwrapped && top.has_time && info.modified != top.time;
		entry.time = info.modified;
		visitor->add_entry(entry);
	}
	for (; !open.empty(); open.pop_back())
		visitor->close_folder();
}

// Reads an archive as the tree it holds would be read. Its top folder is taken as the
// top level as the options say, and only then. An archive whose list of entries cannot be
// read gives that status, and nothing was read.
status_t
walk::archive(const BZipArchive& archive, const char* path)
{
	bool by_kept = options.unwrap == tree_read_options::UNWRAP_KEPT;
	std::vector<archive_entry> entries;
	status_t status = list_archive(archive, by_kept, &entries);
	if (status != B_OK)
		return status;
	archive_top top;
	top.unwrapped = by_kept ? one_kept_top(entries, &top.name) : one_top(entries, &top.name);
	if (top.unwrapped)
		unwrap_top(&top, &entries);
	sort_archive(&entries);
	emit_archive(archive, path, entries, top);
	return B_OK;
}

status_t
read_tree(const char* path, const tree_read_options& options, tree_visitor* visitor,
	const char** damage)
{
	if (damage != nullptr)
		*damage = nullptr;
	walk w{options, visitor, options.before != nullptr ? options.before : by_bytes, {}};
	BEntry root(path, true);
	if (root.InitCheck() != B_OK)
		return root.InitCheck();
	if (!root.Exists())
		return B_ENTRY_NOT_FOUND;
	if (root.IsDirectory())
		return w.directory(path, 0);
	if (!root.IsFile())
		return B_BAD_DATA;
	BZipArchive archive(path, B_READ_ONLY);
	if (archive.InitCheck() != B_OK) {
		if (damage != nullptr)
			*damage = archive.Damage();
		return archive.InitCheck();
	}
	return w.archive(archive, path);
}

void
report_unread_tree(reporter* report, const char* path, status_t status, const char* damage)
{
	if (damage != nullptr)
		report->failure("\"%s\" is a damaged archive: %s", path, damage);
	else if (status == B_BAD_DATA)
		report->failure("%s: not a bookmark tree or archive", path);
	else
		report->failure("%s: %s", path, strstatus(status));
}
