// The conversion run: opens the input, prepares the destination and feeds the scanner.
#ifndef CLI_RUN_H
#define CLI_RUN_H

#include "cli/options.h"

extern const char default_destination[];

// Converts the source at argv[first_positional] into the tree under the destination
// root that follows it, or the default one. Returns the exit status. When the program
// catches the signals that ask it to end (platform/Signals.h), such a signal ends the run
// after the bookmark it is making, with 128 + the signal's number.
int run_conversion(const run_options& options, int argc, char* argv[], int first_positional);

#endif
