// Threads over POSIX threads.
#include "platform/Thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include "platform/Errors.h"

namespace bm {

int32
usable_processors()
{
#ifdef __linux__
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) == 0) {
		int count = CPU_COUNT(&set);
		if (count > 0)
			return count;
	}
#endif
	long online = sysconf(_SC_NPROCESSORS_ONLN);
	return online > 0 ? static_cast<int32>(online) : 1;
}

void*
worker_thread::run(void* block)
{
	worker_thread* self = static_cast<worker_thread*>(block);
	self->fFunction(self->fArgument);
	return nullptr;
}

status_t
worker_thread::start(void (*function)(void*), void* argument)
{
	if (fStarted)
		return B_BAD_VALUE;
	fFunction = function;
	fArgument = argument;
	// The new thread takes the mask of the one that makes it; every signal that can be
	// is held back there, and the caller's own mask is given back at once.
	sigset_t all, before;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &before);
	int error = pthread_create(&fThread, nullptr, run, this);
	pthread_sigmask(SIG_SETMASK, &before, nullptr);
	if (error != 0)
		return status_from_errno(error);
	fStarted = true;
	return B_OK;
}

void
worker_thread::join()
{
	if (!fStarted)
		return;
	pthread_join(fThread, nullptr);
	fStarted = false;
}

worker_thread::~worker_thread()
{
	join();
}

}	// namespace bm
