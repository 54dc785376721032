// bmls: lists a tree of BeOS bookmark entries, as bmtree writes them, or the tree that a
// zip archive of bmtree's holds.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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
#include "cli/options.h"
#include "reader/favicon.h"
#include "writer/entry_format.h"
#include "writer/reporter.h"

using bm::BDirectory;
using bm::BEntry;
using bm::BNode;
using bm::BZipArchive;

static const char bookmark_type[] = "application/x-vnd.Be-bookmark";

// The most of a description that a listing shows.
static const size_t description_room = 200;

// What the listing shows of a bookmark, read from a tree's attributes or from an archive
// entry's, so that both are printed by one function. Each string is the attribute's
// bytes up to its first zero: a string and its terminator, or a block padded with zeros.
struct bookmark_values {
	std::string type;
	std::string title;
	bool has_title = false;
	std::string url;
	std::string keywords;	// empty when there are none
	std::string description;	// likewise
	bool dated = false;	// whether the entry has a date of its own, not the time it was made
	int64 date = 0;
	// Whether the entry has its own icons, both of them, as Tracker takes them: of the
	// right types and sizes. The small one is kept, for drawing.
	bool has_icon = false;
	uint8 small_icon[mini_icon_size];
};

// Whether the listing draws each entry's own small icon before it (-i).
static bool draw_icons = false;

// Sets the colour of one character cell's foreground (38) or background (48) to a
// palette index's colour, in 24-bit colour.
static void
print_color(int layer, uint8 index)
{
	const uint8* rgb = cmap8_color(index);
	printf(";%d;2;%u;%u;%u", layer, rgb[0], rgb[1], rgb[2]);
}

// Draws a 16 x 16 icon as 8 lines of 16 character cells, each cell two pixels high: the
// upper half block in the upper pixel's colour over the lower pixel's colour. Where one
// of the two is transparent, only the other is drawn, with the half block on its side, on
// the terminal's own background; where both are, the cell is left blank. Every cell sets
// its colours anew, so that none of them leaks into the next, nor past the line.
static void
print_icon(const uint8* icon, int depth)
{
	static const char upper_half[] = "\xE2\x96\x80";	// U+2580
	static const char lower_half[] = "\xE2\x96\x84";	// U+2584
	for (int y = 0; y < 16; y += 2) {
		printf("%*s", depth * 2, "");
		for (int x = 0; x < 16; x++) {
			uint8 upper = icon[y * 16 + x], lower = icon[(y + 1) * 16 + x];
			if (upper == 255 && lower == 255) {
				printf("\033[0m ");
				continue;
			}
			printf("\033[0");
			if (upper != 255 && lower != 255) {
				print_color(38, upper);
				print_color(48, lower);
			} else {
				print_color(38, upper != 255 ? upper : lower);
			}
			printf("m%s", upper != 255 ? upper_half : lower_half);
		}
		printf("\033[0m\n");
	}
}

// The bookmark on one line: its name and its address, the whole title where it is not
// the name (a slash, a collision's number or a cut tells them apart), the keywords and the
// date; below it, indented, the start of the description. Everything that comes from a
// tree or an archive is printed escaped, so that a title cannot move the terminal's
// cursor or break the listing's lines.
static void
print_bookmark(const char* name, const bookmark_values& values, int depth)
{
	if (draw_icons && values.has_icon)
		print_icon(values.small_icon, depth);
	print_escaped(stdout, "%*s%s <%s>", depth * 2, "", name, values.url.c_str());
	if (values.has_title && values.title != name)
		print_escaped(stdout, "  [title: %s]", values.title.c_str());
	if (!values.keywords.empty())
		print_escaped(stdout, "  [keywords: %s]", values.keywords.c_str());
	if (values.dated) {
		time_t date = values.date;
		struct tm parts;
		char text[64];
		if (gmtime_r(&date, &parts) != nullptr
			&& strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts) > 0)
			printf("  [%s]", text);
	}
	printf("%s%s\n", values.has_icon ? " [icon]" : "",
		values.type == bookmark_type ? "" : "  [not a bookmark]");
	if (values.description.empty())
		return;
	const std::string& text = values.description;
	std::string shown(text, 0, whole_characters(text.data(), text.size(), description_room));
	// Escaped too, so that a line break of the description keeps it to its one line.
	print_escaped(stdout, "%*s%s%s\n", depth * 2 + 4, "", shown.c_str(),
		shown.size() < text.size() ? "..." : "");
}

// The bytes of a string attribute up to the first zero, whatever its length.
static void
take_string(const uint8* data, size_t size, std::string* out)
{
	const void* end = memchr(data, '\0', size);
	out->assign((const char*)data, end != nullptr ? (const uint8*)end - data : size);
}

static bool
read_string(const BNode& node, const char* name, std::string* out)
{
	out->clear();
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK)
		return false;
	std::vector<uint8> bytes(info.size);
	ssize_t size = node.ReadAttr(name, B_STRING_TYPE, 0, bytes.data(), bytes.size());
	if (size < 0)
		return false;
	take_string(bytes.data(), size, out);
	return true;
}

// Whether the node has both icons as Tracker takes them; the small one goes into values.
static void
read_icons(const BNode& node, bookmark_values* values)
{
	attr_info mini, large;
	if (node.GetAttrInfo(bookmark_attr_names[ATTR_MINI_ICON], &mini) != B_OK
		|| node.GetAttrInfo(bookmark_attr_names[ATTR_LARGE_ICON], &large) != B_OK
		|| mini.type != B_MINI_ICON_TYPE || mini.size != (off_t)mini_icon_size
		|| large.type != B_LARGE_ICON_TYPE || large.size != (off_t)large_icon_size)
		return;
	values->has_icon = node.ReadAttr(bookmark_attr_names[ATTR_MINI_ICON], B_MINI_ICON_TYPE,
		0, values->small_icon, mini_icon_size) == (ssize_t)mini_icon_size;
}

static void
list_entry(reporter* report, const BEntry& entry, int depth)
{
	BNode node(entry.Path());
	if (node.InitCheck() != B_OK) {
		report->failure("%s: %s", entry.Path(), strstatus(node.InitCheck()));
		return;
	}
	bookmark_values values;
	read_string(node, "BEOS:TYPE", &values.type);
	values.has_title = read_string(node, "META:title", &values.title);
	read_string(node, "META:url", &values.url);
	read_string(node, "META:keyw", &values.keywords);
	read_string(node, "META:description", &values.description);
	read_icons(node, &values);
	// An export's date lies before the entry was made; an entry without one keeps the
	// time it was made, or a later one.
	int64 made;
	values.dated = node.GetModificationTime(&values.date) == B_OK
		&& node.GetCreationTime(&made) == B_OK && values.date < made;
	print_bookmark(entry.Name(), values, depth);
}

static void
list_directory(reporter* report, const char* path, int depth)
{
	BDirectory dir(path);
	std::vector<std::string> names;
	BEntry entry;
	status_t status;
	while ((status = dir.GetNextEntry(&entry)) == B_OK)
		names.push_back(entry.Name());
	if (status != B_ENTRY_NOT_FOUND) {
		report->failure("%s: %s", path, strstatus(status));
		return;
	}
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		std::string child = std::string(path) + "/" + name;
		entry.SetTo(child.c_str());
		if (entry.IsDirectory()) {
			print_escaped(stdout, "%*s%s/\n", depth * 2, "", name.c_str());
			list_directory(report, child.c_str(), depth + 1);
		} else if (entry.IsFile()) {
			list_entry(report, entry, depth);
		} else {
			print_escaped(stdout, "%*s%s  [not a bookmark]\n", depth * 2, "", name.c_str());
		}
	}
}

static void
values_from_block(const uint8* block, size_t size, bookmark_values* values)
{
	size_t offset = 0;
	zip_attr attr;
	bool has_large = false, has_small = false;
	while (next_zip_attr(block, size, &offset, &attr) == B_OK) {
		if (strcmp(attr.name, "BEOS:TYPE") == 0) {
			take_string(attr.data, attr.size, &values->type);
		} else if (strcmp(attr.name, "META:title") == 0) {
			take_string(attr.data, attr.size, &values->title);
			values->has_title = true;
		} else if (strcmp(attr.name, "META:url") == 0) {
			take_string(attr.data, attr.size, &values->url);
		} else if (strcmp(attr.name, "META:keyw") == 0) {
			take_string(attr.data, attr.size, &values->keywords);
		} else if (strcmp(attr.name, "META:description") == 0) {
			take_string(attr.data, attr.size, &values->description);
		} else if (strcmp(attr.name, bookmark_attr_names[ATTR_MINI_ICON]) == 0) {
			has_small = attr.type == B_MINI_ICON_TYPE && attr.size == mini_icon_size;
			if (has_small)
				memcpy(values->small_icon, attr.data, mini_icon_size);
		} else if (strcmp(attr.name, bookmark_attr_names[ATTR_LARGE_ICON]) == 0) {
			has_large = attr.type == B_LARGE_ICON_TYPE && attr.size == large_icon_size;
		}
	}
	values->has_icon = has_small && has_large;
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
static void
list_archive(reporter* report, const char* path)
{
	BZipArchive archive(path, B_READ_ONLY);
	status_t status = archive.InitCheck();
	if (status == B_BAD_DATA) {
		report->failure("%s: not a bookmark tree or archive", path);
		return;
	}
	if (status != B_OK) {
		report->failure("%s: %s", path, strstatus(status));
		return;
	}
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
			report->failure("%s: %s", path, strstatus(status));
			return;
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
		for (; open.size() + 1 < levels.size(); open.push_back(levels[open.size()])) {
			print_escaped(stdout, "%*s%s/\n", (int)open.size() * 2, "",
				levels[open.size()].c_str());
		}
		int depth = open.size();
		const char* name = levels.back().c_str();
		if (e.is_directory) {
			print_escaped(stdout, "%*s%s/\n", depth * 2, "", name);
			open.push_back(levels.back());
			continue;
		}
		zip_entry_info info;
		status_t status = archive.GetEntryInfo(e.index, &info);
		if (status != B_OK) {
			report->failure("%s: %s: %s", path, info.name, strstatus(status));
			continue;
		}
		bookmark_values values;
		values_from_block(info.attributes, info.attributes_size, &values);
		values.dated = one_top && has_top_time && info.modified != top_time;
		values.date = info.modified;
		print_bookmark(name, values, depth);
	}
}

int
main(int argc, char* argv[])
{
	if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
		printf("bmls %s\n", VERSION);
		return 0;
	}
	bool help = argc >= 2 && strcmp(argv[1], "--help") == 0;
	bool wrong = false;
	if (!help) {
		int option;
		while ((option = getopt(argc, argv, "hi")) != -1) {
			if (option == 'h')
				help = true;
			else if (option == 'i')
				draw_icons = true;
			else
				wrong = true;
		}
	}
	if (help || wrong || argc - optind != 1) {
		fprintf(help ? stdout : stderr,
			"Usage: %s [-i] <bookmark-directory | archive.zip>\n"
			"Lists the folders and bookmarks under the directory, or in the zip archive, each\n"
			"bookmark as its name and its URL in angle brackets, its title where that is not\n"
			"its name, and its description below it; [icon] marks a bookmark with icons of\n"
			"its own.\n"
			"  -i  draws each bookmark's own 16x16 icon before it, in 24-bit colour\n",
			argv[0]);
		return help ? 0 : 1;
	}
	const char* path = argv[optind];
	reporter report(argv[0]);
	BEntry root(path, true);
	if (root.InitCheck() != B_OK)
		report.failure("%s: %s", path, strstatus(root.InitCheck()));
	else if (!root.Exists())
		report.failure("%s: %s", path, strstatus(B_ENTRY_NOT_FOUND));
	else if (root.IsFile())
		list_archive(&report, path);
	else if (root.IsDirectory())
		list_directory(&report, path, 0);
	else
		report.failure("%s: not a bookmark tree or archive", path);
	return report.failed() ? 1 : 0;
}
