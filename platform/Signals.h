// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP): noted, so that the
// program can end its work cleanly, and a second one ending it at once.
#ifndef PLATFORM_SIGNALS_H
#define PLATFORM_SIGNALS_H

#include "platform/SupportDefs.h"

namespace bm {

// Installs the handlers. The first of the signals is only noted, for the program to ask
// after with interrupt_signal(); a call that waits (reading a pipe or a terminal) then
// returns B_INTERRUPTED instead of waiting on. A second one removes the file that
// set_interrupt_debris names, if any, and ends the program at once with status 128 + its
// number.
status_t catch_interrupts();
// 0, or the number of the first of the signals caught.
int32 interrupt_signal();

// Names the file that a second signal removes, one that the program makes and that must
// not outlive it; nullptr names none. The name is copied into room set aside beforehand,
// since the handler may neither allocate nor wait: B_NAME_TOO_LONG when it does not fit.
// Hold the signals back while the file is made and named, or renamed and no longer
// named, so that no signal comes between the two.
status_t set_interrupt_debris(const char* path);
// Hold the signals back (they are handled when released) and release them; not nested.
void hold_interrupts();
void release_interrupts();

}	// namespace bm

#endif
