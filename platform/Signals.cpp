// The handlers of the signals that ask a program to end.
#include "platform/Signals.h"

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace bm {

static const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads and writes: only flags of sig_atomic_t and a buffer that is
// filled while the signals are held back.
static volatile sig_atomic_t caught_signal = 0;
static volatile sig_atomic_t debris_named = 0;
static char debris_path[PATH_MAX];
static sigset_t held_mask;
static sigset_t mask_before_hold;

// Nothing here allocates, locks or writes through stdio: unlink and _exit are among the
// calls that are safe in a handler.
static void
on_interrupt(int number)
{
	if (caught_signal == 0) {
		caught_signal = number;
		return;
	}
	if (debris_named != 0)
		unlink(debris_path);
	_exit(128 + number);
}

status_t
catch_interrupts()
{
	sigemptyset(&held_mask);
	for (int number : interrupts)
		sigaddset(&held_mask, number);
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = on_interrupt;
	// Without SA_RESTART a read that waits for a pipe or a terminal returns, so that the
	// program sees the signal; one handler runs at a time.
	action.sa_mask = held_mask;
	action.sa_flags = 0;
	for (int number : interrupts) {
		if (sigaction(number, &action, nullptr) != 0)
			return status_from_errno(errno);
	}
	return B_OK;
}

int32
interrupt_signal()
{
	return caught_signal;
}

status_t
set_interrupt_debris(const char* path)
{
	if (path == nullptr) {
		debris_named = 0;
		return B_OK;
	}
	size_t length = strlen(path);
	if (length >= sizeof(debris_path))
		return B_NAME_TOO_LONG;
	// The flag is cleared first, so that the handler never reads a name half copied.
	debris_named = 0;
	memcpy(debris_path, path, length + 1);
	debris_named = 1;
	return B_OK;
}

void
hold_interrupts()
{
	sigprocmask(SIG_BLOCK, &held_mask, &mask_before_hold);
}

void
release_interrupts()
{
	sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}	// namespace bm
