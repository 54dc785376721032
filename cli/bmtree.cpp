// bmtree: converts a Netscape bookmark file into a tree of BeOS bookmark entries.
#include <stdio.h>
#include <unistd.h>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/Errors.h"
#include "platform/Signals.h"
#include "support/reporter.h"

int
main(int argc, char* argv[])
{
	run_options options;	// verbose = false, length_limit = 511
	int result = parse_options(argc, argv, &options);
	if (result != PARSE_GO_ON)
		return answer(bmtree_options, result, argv[0]);
	// From here on a signal that asks the program to end is noted, and the run ends
	// after the bookmark it is making rather than in the middle of it. A standard output
	// that is closed (bmtree -v ... | head) only ends the verbose lines.
	status_t status = bm::catch_interrupts();
	if (status == B_OK)
		status = bm::ignore_broken_pipes();
	if (status != B_OK) {
		reporter report(argv[0]);
		report.failure("Error catching signals: %s", strstatus(status));
		return 1;
	}
	return run_conversion(options, argc, argv, optind);
}
