// bmexport: writes a tree of Haiku bookmark entries, or a zip archive of one, as a
// Netscape bookmark file that browsers import.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cli/export.h"
#include "support/version.h"
#include "support/reporter.h"

static void
print_help(FILE* stream, const char* invocation_name)
{
	fprintf(stream,
		"Usage: %s [-v] <bookmark-directory | archive.zip> [<bookmarks.html>]\n"
		"Writes the folders and bookmarks of the directory, or of the zip archive, as a\n"
		"Netscape bookmark file that browsers import: to the file named, written whole\n"
		"or not at all, or to standard output when none is named or it is \"-\".\n"
		"  -v  names every folder and bookmark on standard error, and sums them up\n"
		"  -h  shows this help\n",
		invocation_name);
}

int
main(int argc, char* argv[])
{
	if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
		printf("bmexport %s\n", VERSION);
		return 0;
	}
	reporter report(argv[0], stderr);
	bool help = argc >= 2 && strcmp(argv[1], "--help") == 0;
	bool wrong = false, verbose = false;
	if (!help) {
		// getopt's own message would not go through the reporter.
		opterr = 0;
		int option;
		while ((option = getopt(argc, argv, "hv")) != -1) {
			if (option == 'h') {
				help = true;
			} else if (option == 'v') {
				verbose = true;
			} else {
				report.failure("Unknown option -%c", optopt);
				wrong = true;
			}
		}
	}
	int positional = argc - optind;
	if (help || wrong || positional < 1 || positional > 2) {
		print_help(help ? stdout : stderr, argv[0]);
		return help ? 0 : 1;
	}
	const char* source = argv[optind];
	const char* destination = positional == 2 && strcmp(argv[optind + 1], "-") != 0
		? argv[optind + 1] : nullptr;

	return run_export(&report, source, destination, verbose);
}
