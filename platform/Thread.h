// A thread of the program's own, and how many processors it may run on.
#ifndef PLATFORM_THREAD_H
#define PLATFORM_THREAD_H

#include <pthread.h>

#include "platform/SupportDefs.h"

namespace bm {

// The processors this process may run on: those its affinity allows where the system
// keeps one (taskset, a container's CPU set), else those online; at least 1.
int32 usable_processors();

// One thread that runs a function to its end and is waited for; never detached. It
// starts with the signals that ask the program to end held back, so that they reach
// the main thread, whose reads they are meant to end.
class worker_thread {
public:
	worker_thread() = default;
	~worker_thread();	// joins a thread that still runs
	worker_thread(const worker_thread&) = delete;
	worker_thread& operator=(const worker_thread&) = delete;

	// Starts function(argument); B_OK, or why the system made no thread.
	status_t start(void (*function)(void*), void* argument);
	bool started() const { return fStarted; }
	// Waits until the function has returned.
	void join();

private:
	static void* run(void* block);

	bool fStarted = false;
	pthread_t fThread = {};
	void (*fFunction)(void*) = nullptr;
	void* fArgument = nullptr;
};

}	// namespace bm

#endif
