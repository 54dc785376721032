// The queue between a reader and the tree writer, and its favicon thread.
#include "tree/link_queue.h"

#include <string.h>

#include "platform/Errors.h"
#include "platform/Signals.h"

using bm::interrupt_signal;

static const int32 job_room = waiting_link_bound + 1;

static bool
decode_text(const char* text, size_t length, favicon_icons* icons, void*)
{
	return convert_favicon_text(text, length, icons);
}

link_queue::link_queue(bookmark_writer* writer, bool threaded)
	:
	fWriter(writer),
	fThreaded(threaded),
	fDecode(decode_text),
	fDecodeCookie(nullptr),
	fObserve(nullptr),
	fObserveCookie(nullptr),
	fWaitingLinks(0),
	fWaitingBytes(0),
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

// The icon of the link being handed over, in its source's form: the job that decodes it
// (-1 for none), or, with *known, its icons when they are known now. Nothing is taken
// once no link is made any more.
int32
link_queue::take_icon(const bookmark_icon& icon, bool* known, favicon_icons* icons)
{
	*known = false;
	if (icon.form == ICON_INDEXED) {
		memcpy(icons->mini_icon, icon.small, sizeof(icons->mini_icon));
		memcpy(icons->large_icon, icon.large, sizeof(icons->large_icon));
		*known = true;
		return -1;
	}
	if (icon.form != ICON_ADDRESS || saying_nothing())
		return -1;
	size_t text_length;
	const char* text = favicon_base64(icon.address, icon.length, &text_length);
	if (text == nullptr)
		return -1;
	favicon_place place;
	bool converted = false;
	if (look_up_favicon(text, text_length, &place, &converted, icons)) {
		*known = converted;
		return -1;
	}
	if (!start_worker()) {
		*known = convert_favicon(icon.address, icon.length, icons);
		return -1;
	}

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
			return entry.job;
		}
	}
	// Room for its text is made as for a waiting link's values; the writer may stop
	// meanwhile, and then the link is not made.
	make_room(false, text_length);
	if (fForgotten)
		return -1;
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
	return job;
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
	ready.icon = bookmark_icon{};
	if (slot.converted) {
		ready.icon.form = ICON_INDEXED;
		ready.icon.small = slot.icons.mini_icon;
		ready.icon.large = slot.icons.large_icon;
	}
	fWriter->add_bookmark(ready);
}

// Writes what waits first, waiting for its icons if they are not done.
void
link_queue::write_first()
{
	waiting_entry& entry = fWaiting.front();
	switch (entry.kind) {
		case FOLDER:
			fWriter->open_folder(bookmark_folder{entry.text.c_str(), entry.time, entry.role});
			break;
		case FOLDER_END:
			fWriter->close_folder();
			break;
		case MESSAGE:
			if (!saying_nothing())
				fWriter->message(entry.message, entry.text.data(), entry.text.size());
			break;
		case MESSAGE_ABOUT:
			if (!saying_nothing()) {
				fWriter->message_about(entry.message, entry.text.c_str(),
					entry.text.c_str() + entry.title_at);
			}
			break;
		case LINK: {
			if (entry.job >= 0)
				wait_for(entry.job);
			const char* text = entry.text.c_str();
			bookmark_link link = {};
			link.title = text + entry.title_at;
			link.url = text + entry.url_at;
			link.keywords = text + entry.keywords_at;
			link.description = text + entry.description_at;
			link.note = entry.noted ? text + entry.note_at : nullptr;
			link.time = entry.time;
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

// Whether an entry of that many bytes, which needs no icon, waits behind others: what is
// ready is written first, and room is made for it; false when nothing waits any more,
// and it is told at once.
bool
link_queue::must_wait(size_t bytes)
{
	write_ready();
	if (fWaiting.empty())
		return false;
	make_room(false, bytes);
	return !fWaiting.empty();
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
link_queue::open_folder(const bookmark_folder& folder)
{
	size_t length = strlen(folder.title);
	if (!must_wait(length + 1)) {
		fWriter->open_folder(folder);
		return;
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = FOLDER;
	entry.job = -1;
	entry.time = folder.time;
	entry.role = folder.role;
	entry.text.assign(folder.title, length + 1);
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
	// A link without an icon to decode, behind nothing that waits, goes on as it is; so
	// does every link without the thread, where the writer decodes each icon itself and
	// nothing waits.
	if (fWaiting.empty() && (!fThreaded || link.icon.form == ICON_NONE)) {
		fWriter->add_bookmark(link);
		return;
	}
	bool known;
	favicon_icons icons;
	int32 job = take_icon(link.icon, &known, &icons);
	write_ready();
	// A writer that stopped meanwhile takes the link no more, and its job is gone.
	if (job >= 0 && fForgotten)
		return;
	bookmark_link handed = link;
	if (job < 0) {
		handed.icon = bookmark_icon{};
		if (known) {
			handed.icon.form = ICON_INDEXED;
			handed.icon.small = icons.mini_icon;
			handed.icon.large = icons.large_icon;
		}
	}
	if (written_at_once(handed, job))
		return;
	size_t title = strlen(link.title) + 1, url = strlen(link.url) + 1,
		keywords = strlen(link.keywords) + 1, description = strlen(link.description) + 1,
		note = link.note != nullptr ? strlen(link.note) + 1 : 0;
	size_t bytes = title + url + keywords + description + note;
	make_room(true, bytes);
	if (job >= 0 && fForgotten)
		return;
	if (written_at_once(handed, job))
		return;
	if (job < 0 && known) {
		// Icons that the cache gave are kept with the link, as a job that is done.
		job = new_job();
		icon_job& slot = fJobs[job];
		slot.converted = true;
		memcpy(slot.icons.mini_icon, icons.mini_icon, sizeof(slot.icons.mini_icon));
		memcpy(slot.icons.large_icon, icons.large_icon, sizeof(slot.icons.large_icon));
		slot.done.store(true, std::memory_order_relaxed);
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = LINK;
	entry.job = job;
	entry.time = link.time;
	entry.noted = link.note != nullptr;
	entry.text.reserve(bytes);
	entry.title_at = 0;
	entry.text.append(link.title, title);
	entry.url_at = entry.text.size();
	entry.text.append(link.url, url);
	entry.keywords_at = entry.text.size();
	entry.text.append(link.keywords, keywords);
	entry.description_at = entry.text.size();
	entry.text.append(link.description, description);
	entry.note_at = entry.text.size();
	if (entry.noted)
		entry.text.append(link.note, note);
	fWaitingLinks++;
	fWaitingBytes += bytes;
}

bool
link_queue::stopped() const
{
	return fWriter->stopped();
}

void
link_queue::message(message_kind kind, const char* text, size_t length)
{
	if (saying_nothing())
		return;
	if (!must_wait(length)) {
		if (!saying_nothing())
			fWriter->message(kind, text, length);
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
link_queue::message_about(message_kind kind, const char* format, const char* title)
{
	if (saying_nothing())
		return;
	size_t format_size = strlen(format) + 1, title_size = strlen(title) + 1;
	if (!must_wait(format_size + title_size)) {
		if (!saying_nothing())
			fWriter->message_about(kind, format, title);
		return;
	}
	fWaiting.emplace_back();
	waiting_entry& entry = fWaiting.back();
	entry.kind = MESSAGE_ABOUT;
	entry.message = kind;
	entry.job = -1;
	entry.text.reserve(format_size + title_size);
	entry.text.append(format, format_size);
	entry.title_at = entry.text.size();
	entry.text.append(title, title_size);
	fWaitingBytes += entry.text.size();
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
