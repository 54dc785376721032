// bmls: lists a tree of BeOS bookmark entries, as bmtree writes them, on a Linux host.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Directory.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/SupportDefs.h"

static const char bookmark_type[] = "application/x-vnd.Be-bookmark";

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
	char type[256], title[256], url[256];
	read_string(node, "BEOS:TYPE", type, sizeof(type));
	bool has_title = read_string(node, "META:title", title, sizeof(title));
	read_string(node, "META:url", url, sizeof(url));
	printf("%*s%s <%s>%s\n", depth * 2, "", has_title ? title : entry.Name(), url,
		strcmp(type, bookmark_type) == 0 ? "" : "  [not a bookmark]");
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

int
main(int argc, char* argv[])
{
	if (argc != 2 || strcmp(argv[1], "-h") == 0) {
		fprintf(argc == 2 ? stdout : stderr,
			"Usage: %s <bookmark-directory>\n"
			"Lists the folders and bookmarks under the directory, each bookmark as its\n"
			"title and its URL in angle brackets.\n", argv[0]);
		return argc == 2 ? 0 : 1;
	}
	BEntry root(argv[1], true);
	if (!root.IsDirectory()) {
		fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1],
			strstatus(root.Exists() ? -ENOTDIR : B_ENTRY_NOT_FOUND));
		return 1;
	}
	int failures = 0;
	list_directory(argv[0], argv[1], 0, &failures);
	return failures == 0 ? 0 : 1;
}
