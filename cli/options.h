// The command line: options, the usage text and the outcome of parsing.
#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

#include <stdio.h>

#include "platform/SupportDefs.h"
#include "support/version.h"


struct run_options {
	bool verbose = false;
	bool bookmark_bar = false;	// -b
	int32 length_limit = 511;	// the most UTF-8 bytes in an entry name, 1 to 511
};

// The outcomes of parsing; the first two are also the exit status.
enum parse_results {
	PARSE_HELP = 0,
	PARSE_ERROR = 1,
	PARSE_LENGTH_READ_AS_ZERO = 2,	// the word that -l took may be the source after all
	PARSE_GO_ON = 3,
	PARSE_VERSION = 4,	// the version was asked for and printed; the status is 0
	PARSE_HELP_WITHOUT_SOURCE = 5	// the usage text as asked, but status 1
};

// Reads the options into options and leaves optind on the first positional argument.
// Prints its own messages, on standard error, and the version; the caller prints the
// usage text unless the result is PARSE_GO_ON or PARSE_VERSION: on standard output when
// it was asked for (PARSE_HELP, PARSE_HELP_WITHOUT_SOURCE), else on standard error
// after the messages.
int parse_options(int argc, char* argv[], run_options* options);
void print_usage(FILE* stream, const char* name);

#endif
