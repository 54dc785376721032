// The queue between the reader and the writer, and its favicon thread.
#include "html/link_queue.h"

#include <string.h>

#include "platform/Errors.h"
#include "platform/Signals.h"

using bm::interrupt_signal;

static const int32 job_room = waiting_link_bound + 1;

static bool
convert_text(const char* text, size_t length, favicon_icons* icons, void*)
{
	return convert_favicon_text(text, length, icons);
}

link_queue::link_queue(bookmark_writer* writer, reporter* report, bool threaded)
	:
	fWriter(writer),
	fReport(report),
	fThreaded(threaded),
	fDecode(convert_text),
	fDecodeCookie(nullptr),
	fObserve(nullptr),
	fObserveCookie(nullptr),
	fWaitingLinks(0),
	fWaitingBytes(0),
	fNextJob(-1),
	fForgotten(false),
	fDecodeNext(0),
	fDecodeEnd(0),
	fStopping(false)
{
}

link_queue::~link_queue()
{
	stop_worker();
}

void
link_queue::set_decoder(decoder decode, void* cookie)
{
	fDecode = decode;
	fDecodeCookie = cookie;
}

void
link_queue::set_wait_observer(wait_observer observe, void* cookie)
{
	fObserve = observe;
	fObserveCookie = cookie;
}

// The thread: decodes the jobs in the order they came, until it is told to end. A job
// that it has taken is the thread's alone until it is marked done.
void
link_queue::run_worker(void* queue)
{
	static_cast<link_queue*>(queue)->work();
}

void
link_queue::work()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fWork.wait(lock, [this] { return fStopping || fDecodeNext != fDecodeEnd; });
		if (fStopping)
			return;
		decode_next(&lock);
		fDone.notify_one();
	}
}

// Takes the next job to decode, decodes it with the lock let go and marks it done; called
// with the lock held and a job to take.
void
link_queue::decode_next(std::unique_lock<std::mutex>* lock)
{
	icon_job& job = fJobs[fToDecode[fDecodeNext % job_room]];
	fDecodeNext++;
	lock->unlock();
	job.converted = fDecode(job.text.data(), job.text.size(), &job.icons, fDecodeCookie);
	lock->lock();
	job.done.store(true, std::memory_order_release);
}

// The jobs and the ring are made with the thread, so that a run without icons to decode
// neither starts one nor keeps their room.
bool
link_queue::start_worker()
{
	if (fWorker.started())
		return true;
	fJobs = std::vector<icon_job>(job_room);
	fToDecode.assign(job_room, -1);
	fFreeJobs.clear();
	for (int32 i = job_room - 1; i >= 0; i--)
		fFreeJobs.push_back(i);
	if (fWorker.start(run_worker, this) != B_OK) {
		fThreaded = false;
		return false;
	}
	return true;
}

void
link_queue::stop_worker()
{
	if (!fWorker.started())
		return;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopping = true;
	}
	fWork.notify_one();
	fWorker.join();
}

// A job is held by waiting links and by the link handed over next, which the bounds keep
// to job_room; writing what waits frees one in any case.
int32
link_queue::new_job()
{
	while (fFreeJobs.empty() && !fWaiting.empty())
		write_first();
	int32 job = fFreeJobs.back();
	fFreeJobs.pop_back();
	icon_job& slot = fJobs[job];
	slot.text.clear();
	slot.users = 1;
	slot.converted = false;
	slot.kept = false;
	slot.done.store(false, std::memory_order_relaxed);
	return job;
}

// A link that took the job's icons has been written or forgotten.
void
link_queue::let_go(int32 job)
{
	icon_job& slot = fJobs[job];
	if (--slot.users > 0)
		return;
	fWaitingBytes -= slot.text.size();
	// The text's room goes too: kept, every job would come to hold the room of the
	// longest text it ever held, far past the bound.
	std::string().swap(slot.text);
	fFreeJobs.push_back(job);
}

bool
link_queue::take_favicon(const char* value, size_t length, favicon_icons* icons)
{
	if (fNextJob >= 0)
		let_go(fNextJob);
	fNextJob = -1;
	if (saying_nothing())
		return false;	// no link is made any more
	if (!fThreaded)
		return convert_favicon(value, length, icons);
	size_t text_length;
	const char* text = favicon_base64(value, length, &text_length);
	if (text == nullptr)
		return false;
	favicon_place place;
	bool converted = false;
	if (look_up_favicon(text, text_length, &place, &converted, icons))
		return converted;
	if (!start_worker())
		return convert_favicon(value, length, icons);

	// A site's links most often come together, and the text of the first may still be
	// on its way through the thread: its job serves them all.
	for (const waiting_entry& entry : fWaiting) {
		if (entry.kind != LINK || entry.job < 0)
			continue;
		icon_job& slot = fJobs[entry.job];
		if (!slot.text.empty() && slot.place.hash == place.hash
			&& slot.text.size() == text_length
			&& memcmp(slot.text.data(), text, text_length) == 0) {
			slot.users++;
			fNextJob = entry.job;
			return true;
		}
	}
	// Room for its text is made as for a waiting link's values; the writer may stop
	// meanwhile, and then the link is not made.
	make_room(false, text_length);
	if (fForgotten)
		return false;
	int32 job = new_job();
	icon_job& slot = fJobs[job];
	slot.text.assign(text, text_length);
	slot.place = place;
	fWaitingBytes += text_length;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fToDecode[fDecodeEnd % job_room] = job;
		fDecodeEnd++;
	}
	fWork.notify_one();
	fNextJob = job;
	return true;
}

bool
link_queue::is_ready(const waiting_entry& entry) const
{
	return entry.job < 0 || fJobs[entry.job].done.load(std::memory_order_acquire);
}

void
link_queue::wait_for(int32 job)
{
	icon_job& slot = fJobs[job];
	if (slot.done.load(std::memory_order_acquire))
		return;
	std::unique_lock<std::mutex> lock(fLock);
	fDone.wait(lock, [&slot] { return slot.done.load(std::memory_order_acquire); });
}

// A link whose job is done is written with its icons, which go into the cache with the
// first link that takes them.
void
link_queue::add_ready_link(const bookmark_link& link, int32 job)
{
	if (job < 0) {
		fWriter->add_bookmark(link);
		return;
	}
	icon_job& slot = fJobs[job];
	if (!slot.kept && !slot.text.empty()) {
		remember_favicon(slot.place, slot.text.data(), slot.text.size(), slot.converted,
			slot.icons);
		slot.kept = true;
	}
	bookmark_link ready = link;
	ready.mini_icon = slot.converted ? slot.icons.mini_icon : nullptr;
	ready.large_icon = slot.converted ? slot.icons.large_icon : nullptr;
	fWriter->add_bookmark(ready);
}

// Writes what waits first, waiting for its icons if they are not done.
void
link_queue::write_first()
{
	waiting_entry& entry = fWaiting.front();
	switch (entry.kind) {
		case FOLDER:
			fWriter->open_folder(entry.text.c_str(), entry.time);
			break;
		case FOLDER_END:
			fWriter->close_folder();
			break;
		case MESSAGE:
			if (!saying_nothing())
				fReport->replay(entry.message, entry.text.data(), entry.text.size());
			break;
		case LINK: {
			if (entry.job >= 0)
				wait_for(entry.job);
			const char* text = entry.text.c_str();
			bookmark_link link = {};
			link.name = text;
			link.title = text + entry.title_at;
			link.url = text + entry.url_at;
			link.keywords = text + entry.keywords_at;
			link.description = text + entry.description_at;
			link.time = entry.time;
			link.tag_cut = entry.tag_cut;
			add_ready_link(link, entry.job);
			if (entry.job >= 0)
				let_go(entry.job);
			fWaitingLinks--;
			break;
		}
	}
	fWaitingBytes -= entry.text.size();
	fWaiting.pop_front();
	// A writer that has stopped takes nothing more, and the rest need not wait.
	if (saying_nothing())
		forget_waiting();
}

void
link_queue::write_ready()
{
	while (!fWaiting.empty() && is_ready(fWaiting.front()))
		write_first();
}

// Makes room for one more waiting entry by writing what waits first, until both bounds
// hold or nothing waits.
void
link_queue::make_room(bool link, size_t bytes)
{
	bool told = false;
	while (!fWaiting.empty() && (fWaitingLinks + (link ? 1 : 0) > waiting_link_bound
		|| fWaitingBytes + bytes > waiting_byte_bound)) {
		if (!told && fObserve != nullptr)
			fObserve(fWaitingLinks, fWaitingBytes, fObserveCookie);
		told = true;
		write_first();
	}
}

// After a stop nothing that waits is wanted, nor anything the thread has not done yet:
// it is ended first, and decoding is not taken up again.
void
link_queue::forget_waiting()
{
	stop_worker();
	fThreaded = false;
	fForgotten = true;
	fWaiting.clear();
	fWaitingLinks = 0;
	fWaitingBytes = 0;
	fNextJob = -1;
	fFreeJobs.clear();
	for (int32 i = static_cast<int32>(fJobs.size()) - 1; i >= 0; i--) {
		fJobs[i].users = 0;
		std::string().swap(fJobs[i].text);
		fFreeJobs.push_back(i);
	}
	fDecodeNext = fDecodeEnd = 0;
}

bool
link_queue::saying_nothing() const
{
	return fWriter->stopped() || interrupt_signal() != 0;
}

void
link_queue::open_folder(const char* entry_name, const entry_time& time)
{
	write_ready();
	if (fWaiting.empty()) {
		fWriter->open_folder(entry_name, time);
		return;
	}
	size_t length = strlen(entry_name);
	make_room(false, length + 1);
	if (fWaiting.empty()) {
		fWriter->open_folder(entry_name, time);
		return;
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = FOLDER;
	entry.job = -1;
	entry.time = time;
	entry.text.assign(entry_name, length + 1);
	fWaitingBytes += entry.text.size();
}

void
link_queue::close_folder()
{
	write_ready();
	if (fWaiting.empty()) {
		fWriter->close_folder();
		return;
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = FOLDER_END;
	entry.job = -1;
}

// Writes the link at once when nothing waits before it and its icons are done.
bool
link_queue::written_at_once(const bookmark_link& link, int32 job)
{
	if (!fWaiting.empty() || (job >= 0 && !fJobs[job].done.load(std::memory_order_acquire)))
		return false;
	add_ready_link(link, job);
	if (job >= 0)
		let_go(job);
	return true;
}

void
link_queue::add_bookmark(const bookmark_link& link)
{
	int32 job = fNextJob;
	fNextJob = -1;
	write_ready();
	// A writer that stopped meanwhile takes the link no more, and its job is gone.
	if (job >= 0 && fForgotten)
		return;
	if (written_at_once(link, job))
		return;
	size_t name = strlen(link.name) + 1, title = strlen(link.title) + 1,
		url = strlen(link.url) + 1, keywords = strlen(link.keywords) + 1,
		description = strlen(link.description) + 1;
	size_t bytes = name + title + url + keywords + description;
	make_room(true, bytes);
	if (job >= 0 && fForgotten)
		return;
	if (written_at_once(link, job))
		return;
	if (job < 0 && link.mini_icon != nullptr) {
		// Icons that the cache gave are kept with the link, as a job that is done.
		job = new_job();
		icon_job& slot = fJobs[job];
		slot.converted = true;
		memcpy(slot.icons.mini_icon, link.mini_icon, sizeof(slot.icons.mini_icon));
		memcpy(slot.icons.large_icon, link.large_icon, sizeof(slot.icons.large_icon));
		slot.done.store(true, std::memory_order_relaxed);
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = LINK;
	entry.job = job;
	entry.time = link.time;
	entry.tag_cut = link.tag_cut;
	entry.text.reserve(bytes);
	entry.text.append(link.name, name);
	entry.title_at = entry.text.size();
	entry.text.append(link.title, title);
	entry.url_at = entry.text.size();
	entry.text.append(link.url, url);
	entry.keywords_at = entry.text.size();
	entry.text.append(link.keywords, keywords);
	entry.description_at = entry.text.size();
	entry.text.append(link.description, description);
	fWaitingLinks++;
	fWaitingBytes += bytes;
}

bool
link_queue::stopped() const
{
	return fWriter->stopped();
}

void
link_queue::take_messages_of(reporter* reader_report)
{
	reader_report->keep_messages(keep_message, this);
}

void
link_queue::keep_message(void* queue, message_kind kind, const char* text, size_t length)
{
	static_cast<link_queue*>(queue)->take_message(kind, text, length);
}

void
link_queue::take_message(message_kind kind, const char* text, size_t length)
{
	if (saying_nothing())
		return;
	write_ready();
	if (fWaiting.empty()) {
		fReport->replay(kind, text, length);
		return;
	}
	make_room(false, length);
	if (fWaiting.empty()) {
		if (!saying_nothing())
			fReport->replay(kind, text, length);
		return;
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = MESSAGE;
	entry.message = kind;
	entry.job = -1;
	entry.text.assign(text, length);
	fWaitingBytes += length;
}

void
link_queue::finish()
{
	while (!fWaiting.empty())
		write_first();
	stop_worker();
}

void
link_queue::drop()
{
	forget_waiting();
}
