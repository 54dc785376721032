// bmls: lists a tree of BeOS bookmark entries, as bmtree writes them, or the tree that a
// zip archive of bmtree's holds.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Node.h"
#include "platform/SupportDefs.h"
#include "platform/ZipArchive.h"

using bm::BDirectory;
using bm::BEntry;
using bm::BNode;
using bm::BZipArchive;

static const char bookmark_type[] = "application/x-vnd.Be-bookmark";

// What the listing shows of a bookmark, read from a tree's attributes or from an archive
// entry's, so that both are printed by one function.
struct bookmark_values {
	char type[256];
	char title[256];
	bool has_title;
	char url[256];
	char keywords[256];	// empty when there are none
	bool dated;	// whether the entry has a date of its own, not the time it was made
	int64 date;
};

static void
print_bookmark(const char* name, const bookmark_values& values, int depth)
{
	printf("%*s%s <%s>", depth * 2, "", values.has_title ? values.title : name, values.url);
	if (values.keywords[0] != '\0')
		printf("  [keywords: %s]", values.keywords);
	if (values.dated) {
		time_t date = values.date;
		struct tm parts;
		char text[64];
		if (gmtime_r(&date, &parts) != nullptr
			&& strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts) > 0)
			printf("  [%s]", text);
	}
	printf("%s\n", strcmp(values.type, bookmark_type) == 0 ? "" : "  [not a bookmark]");
}

// Reads a string attribute of up to 255 bytes; an attribute without a terminator is
// its whole block.
static bool
read_string(const BNode& node, const char* name, char* out, size_t room)
{
	ssize_t size = node.ReadAttr(name, B_STRING_TYPE, 0, out, room - 1);
	if (size < 0) {
		out[0] = '\0';
		return false;
	}
	out[size] = '\0';
	return true;
}

static void
list_entry(const char* invocation, const BEntry& entry, int depth, int* failures)
{
	BNode node(entry.Path());
	if (node.InitCheck() != B_OK) {
		fprintf(stderr, "%s: %s: %s\n", invocation, entry.Path(), strstatus(node.InitCheck()));
		(*failures)++;
		return;
	}
	bookmark_values values;
	read_string(node, "BEOS:TYPE", values.type, sizeof(values.type));
	values.has_title = read_string(node, "META:title", values.title, sizeof(values.title));
	read_string(node, "META:url", values.url, sizeof(values.url));
	read_string(node, "META:keyw", values.keywords, sizeof(values.keywords));
	// An export's date lies before the entry was made; an entry without one keeps the
	// time it was made, or a later one.
	int64 made;
	values.dated = node.GetModificationTime(&values.date) == B_OK
		&& node.GetCreationTime(&made) == B_OK && values.date < made;
	print_bookmark(entry.Name(), values, depth);
}

static void
list_directory(const char* invocation, const char* path, int depth, int* failures)
{
	BDirectory dir(path);
	std::vector<std::string> names;
	BEntry entry;
	status_t status;
	while ((status = dir.GetNextEntry(&entry)) == B_OK)
		names.push_back(entry.Name());
	if (status != B_ENTRY_NOT_FOUND) {
		fprintf(stderr, "%s: %s: %s\n", invocation, path, strstatus(status));
		(*failures)++;
		return;
	}
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		std::string child = std::string(path) + "/" + name;
		entry.SetTo(child.c_str());
		if (entry.IsDirectory()) {
			printf("%*s%s/\n", depth * 2, "", name.c_str());
			list_directory(invocation, child.c_str(), depth + 1, failures);
		} else if (entry.IsFile()) {
			list_entry(invocation, entry, depth, failures);
		} else {
			printf("%*s%s  [not a bookmark]\n", depth * 2, "", name.c_str());
		}
	}
}

// The archive's string attribute read as a tree's is: its first 255 bytes, up to a zero.
static void
take_string(const zip_attr& attr, char* out, size_t room)
{
	size_t length = attr.size < room - 1 ? attr.size : room - 1;
	memcpy(out, attr.data, length);
	out[length] = '\0';
}

static void
values_from_block(const uint8* block, size_t size, bookmark_values* values)
{
	values->type[0] = values->title[0] = values->url[0] = values->keywords[0] = '\0';
	values->has_title = false;
	values->dated = false;
	size_t offset = 0;
	zip_attr attr;
	while (next_zip_attr(block, size, &offset, &attr) == B_OK) {
		if (strcmp(attr.name, "BEOS:TYPE") == 0) {
			take_string(attr, values->type, sizeof(values->type));
		} else if (strcmp(attr.name, "META:title") == 0) {
			take_string(attr, values->title, sizeof(values->title));
			values->has_title = true;
		} else if (strcmp(attr.name, "META:url") == 0) {
			take_string(attr, values->url, sizeof(values->url));
		} else if (strcmp(attr.name, "META:keyw") == 0) {
			take_string(attr, values->keywords, sizeof(values->keywords));
		}
	}
}

// The order in which a tree is listed: by name within each folder, a folder's entries
// right after it. Comparing paths with '/' below every other byte gives that order.
static bool
tree_order(const std::string& a, const std::string& b)
{
	size_t common = std::min(a.size(), b.size());
	for (size_t i = 0; i < common; i++) {
		uint8 x = a[i] == '/' ? 0 : a[i], y = b[i] == '/' ? 0 : b[i];
		if (x != y)
			return x < y;
	}
	return a.size() < b.size();
}

struct archive_entry {
	std::string path;	// below the folder listed, without a final '/'
	bool is_directory;
	int64 index;
};

// Lists an archive as the tree it holds would be listed. An archive whose entries all
// lie in one top folder, as bmtree writes it, is listed from inside that folder.
static int
list_archive(const char* invocation, const char* path)
{
	BZipArchive archive(path, B_READ_ONLY);
	if (archive.InitCheck() != B_OK) {
		fprintf(stderr, "%s: %s: %s\n", invocation, path, strstatus(archive.InitCheck()));
		return 1;
	}
	int failures = 0;
	std::vector<archive_entry> entries;
	std::string top;
	bool one_top = true;
	// An entry without a date of its own has the time at which the archive was made,
	// which its top folder has too.
	bool has_top_time = false;
	int64 top_time = 0;
	for (int64 i = 0; i < archive.CountEntries(); i++) {
		zip_entry_info info;
		status_t status = archive.GetEntryInfo(i, &info);
		if (info.name == nullptr) {
			fprintf(stderr, "%s: %s: %s\n", invocation, path, strstatus(status));
			return 1;
		}
		std::string name = info.name;
		if (info.is_directory)
			name.pop_back();
		if (name.empty())
			continue;
		std::string first = name.substr(0, name.find('/'));
		if (entries.empty())
			top = first;
		// The top folder is a folder only when something lies in it or it says so.
		if (first != top || (name == top && !info.is_directory))
			one_top = false;
		if (name == top && info.is_directory) {
			has_top_time = true;
			top_time = info.modified;
		}
		entries.push_back(archive_entry{name, info.is_directory, i});
	}
	if (one_top && !entries.empty()) {
		std::vector<archive_entry> inside;
		for (archive_entry& e : entries) {
			if (e.path.size() > top.size())
				inside.push_back(archive_entry{e.path.substr(top.size() + 1), e.is_directory,
					e.index});
		}
		entries.swap(inside);
	}
	std::stable_sort(entries.begin(), entries.end(),
		[](const archive_entry& a, const archive_entry& b) {
			return tree_order(a.path, b.path);
		});

	// The folders open above the entry being listed; a folder without an entry of its
	// own is listed when the first entry below it is.
	std::vector<std::string> open;
	for (const archive_entry& e : entries) {
		std::vector<std::string> levels;
		for (size_t start = 0;;) {
			size_t slash = e.path.find('/', start);
			levels.push_back(e.path.substr(start, slash - start));
			if (slash == std::string::npos)
				break;
			start = slash + 1;
		}
		size_t kept = 0;
		while (kept < open.size() && kept + 1 < levels.size() && open[kept] == levels[kept])
			kept++;
		open.resize(kept);
		for (; open.size() + 1 < levels.size(); open.push_back(levels[open.size()]))
			printf("%*s%s/\n", (int)open.size() * 2, "", levels[open.size()].c_str());
		int depth = open.size();
		const char* name = levels.back().c_str();
		if (e.is_directory) {
			printf("%*s%s/\n", depth * 2, "", name);
			open.push_back(levels.back());
			continue;
		}
		zip_entry_info info;
		status_t status = archive.GetEntryInfo(e.index, &info);
		if (status != B_OK) {
			fprintf(stderr, "%s: %s: %s: %s\n", invocation, path, info.name,
				strstatus(status));
			failures++;
			continue;
		}
		bookmark_values values;
		values_from_block(info.attributes, info.attributes_size, &values);
		values.dated = one_top && has_top_time && info.modified != top_time;
		values.date = info.modified;
		print_bookmark(name, values, depth);
	}
	return failures == 0 ? 0 : 1;
}

int
main(int argc, char* argv[])
{
	if (argc != 2 || strcmp(argv[1], "-h") == 0) {
		fprintf(argc == 2 ? stdout : stderr,
			"Usage: %s <bookmark-directory | archive.zip>\n"
			"Lists the folders and bookmarks under the directory, or in the zip archive, each\n"
			"bookmark as its title and its URL in angle brackets.\n", argv[0]);
		return argc == 2 ? 0 : 1;
	}
	BEntry root(argv[1], true);
	if (root.IsFile())
		return list_archive(argv[0], argv[1]);
	if (!root.IsDirectory()) {
		fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1],
			strstatus(root.Exists() ? B_NOT_A_DIRECTORY : B_ENTRY_NOT_FOUND));
		return 1;
	}
	int failures = 0;
	list_directory(argv[0], argv[1], 0, &failures);
	return failures == 0 ? 0 : 1;
}
