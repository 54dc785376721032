// The terminal and the clock.
#include "platform/Terminal.h"

#include <time.h>
#include <unistd.h>

namespace bm {

bool
is_terminal(FILE* stream)
{
	return isatty(fileno(stream)) == 1;
}

int64
monotonic_time()
{
	struct timespec now;
	if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
		return 0;
	return (int64)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

}	// namespace bm
