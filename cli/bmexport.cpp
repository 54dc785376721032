// bmexport: writes a tree of Haiku bookmark entries, or a zip archive of one, as a
// Netscape bookmark file that browsers import.
#include <stdio.h>

#include "cli/export.h"
#include "cli/options.h"
#include "support/reporter.h"

static void
print_usage(FILE* stream, const char* invocation_name)
{
	print_escaped(stream,
		"Usage: %s [-v] <bookmark-directory | archive.zip> [<bookmarks.html>]\n"
		"Writes the folders and bookmarks of the directory, or of the zip archive, as a\n"
		"Netscape bookmark file that browsers import: to the file named, written whole\n"
		"or not at all, or to standard output when none is named or it is \"-\".\n"
		"  -v  names every folder and bookmark on standard error, and sums them up\n"
		"  -h  shows this help\n",
		invocation_name);
}

static const option_table bmexport_options = {
	"bmexport", true, "", 1, 2, HELP_ANSWERS_ALL, SHORT_WORDS, print_usage
};

int
main(int argc, char* argv[])
{
	option_parser parser(bmexport_options, argc, argv);
	const char* value;
	while (parser.next(&value) != -1) {
		// -h and -v are the parser's own; the program has no option besides them.
	}
	int result = parser.finish();
	if (result != PARSE_GO_ON)
		return answer(bmexport_options, result, argv[0]);
	int first = parser.first_argument();
	const char* source = argv[first];
	const char* destination = first + 1 < argc && !names_standard_stream(argv[first + 1])
		? argv[first + 1] : nullptr;

	reporter report(argv[0], stderr);
	return run_export(&report, source, destination, parser.verbose());
}
