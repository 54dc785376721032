// bmtree: converts a Netscape bookmark file into a tree of BeOS bookmark entries.
#include <stdio.h>
#include <unistd.h>

#include "cli/options.h"
#include "cli/run.h"

int
main(int argc, char* argv[])
{
	run_options options;	// verbose = false, length_limit = 511
	int result = parse_options(argc, argv, &options);
	if (result == PARSE_VERSION)
		return 0;
	if (result == PARSE_HELP || result == PARSE_HELP_ONLY) {
		USAGE(stdout, argv[0]);
		return result == PARSE_HELP ? 0 : 1;
	}
	if (result != PARSE_GO_ON) {
		USAGE(stderr, argv[0]);
		return result;
	}
	return run_conversion(options, argc, argv, optind);
}
