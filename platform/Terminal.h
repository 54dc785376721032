// What a program asks of the terminal it may run on, and the clock that paces what it
// draws there.
#ifndef PLATFORM_TERMINAL_H
#define PLATFORM_TERMINAL_H

#include <stdio.h>

#include "platform/SupportDefs.h"

namespace bm {

// Whether the stream is a terminal, on which escape sequences and a line drawn over
// itself show as meant; a file or a pipe keeps every byte instead.
bool is_terminal(FILE* stream);

// Microseconds on a clock that only goes forward, from some point in the past.
int64 monotonic_time();

}	// namespace bm

#endif
