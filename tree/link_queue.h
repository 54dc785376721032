// The stage between any reader and the tree writer: folders, links and the reader's
// messages pass in the order of the input, while the icons that the writer will need
// and the cache does not hold are decoded on a thread of their own, and the reader goes on
// reading.
#ifndef TREE_LINK_QUEUE_H
#define TREE_LINK_QUEUE_H

#include <stddef.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SupportDefs.h"
#include "platform/Thread.h"
#include "bookmark/bookmark.h"
#include "icon/favicon.h"
#include "icon/favicon_cache.h"

// The most links, and the most bytes of their values (strings, the reader's messages and
// the favicon texts being decoded), that wait for an icon ahead of the writer; past
// either the reader waits.
const int32 waiting_link_bound = 128;
const size_t waiting_byte_bound = 8 << 20;

class link_queue : public bookmark_writer {
public:
	// writer is told everything in the order it came, the reader's messages included.
	// Without threaded, nothing is decoded here and nothing ever waits: the writer
	// decodes each icon itself. With it, the thread is started when the first icon needs
	// decoding, and the queue decodes in line if none can be made; the writer is then
	// handed every icon decoded.
	link_queue(bookmark_writer* writer, bool threaded);
	~link_queue() override;
	link_queue(const link_queue&) = delete;
	link_queue& operator=(const link_queue&) = delete;

	void open_folder(const bookmark_folder& folder) override;
	void close_folder() override;
	void add_bookmark(const bookmark_link& link) override;
	// Once the writer has stopped, or a signal asked the program to end, nothing more is
	// said of the input.
	void message(message_kind kind, const char* text, size_t length) override;
	void message_about(message_kind kind, const char* format, const char* title) override;
	bool stopped() const override;

	// The input has ended: everything that waits is written, its icons waited for.
	void finish();
	// The run ends without it (a signal): what waits is forgotten, the thread ended.
	void drop();

	// For tests: the decoding that the thread does (the favicon conversion unless set),
	// and what is told when the reader waits at a bound, with the links and bytes that
	// wait then.
	typedef bool (*decoder)(const char* text, size_t length, favicon_icons* icons,
		void* cookie);
	void set_decoder(decoder decode, void* cookie);
	typedef void (*wait_observer)(int32 links, size_t bytes, void* cookie);
	void set_wait_observer(wait_observer observe, void* cookie);

private:
	// A favicon text that a waiting link takes its icons from: being decoded, or done.
	// A job that was found in the cache has no text, only its icons.
	struct icon_job {
		std::string text;
		favicon_place place = {};
		int32 users = 0;	// waiting links, and the link being handed over
		std::atomic<bool> done{false};
		bool converted = false;
		bool kept = false;	// its result is in the cache
		favicon_icons icons;
	};

	enum entry_kind : uint8 {
		FOLDER,
		FOLDER_END,
		LINK,
		MESSAGE,
		MESSAGE_ABOUT
	};

	// What waits: a folder's title, a link's strings one after the other, each with its
	// zero (its note last, when it has one), a message, or a message's format and the
	// title it names.
	struct waiting_entry {
		entry_kind kind;
		message_kind message;
		folder_role role;
		bool noted;
		int32 job;	// the link's icons, or -1 for none
		entry_time time;
		uint32 title_at, url_at, keywords_at, description_at, note_at;
		std::string text;
	};

	int32 take_icon(const bookmark_icon& icon, bool* known, favicon_icons* icons);
	static void run_worker(void* queue);
	void work();
	void decode_next(std::unique_lock<std::mutex>* lock);
	bool start_worker();
	void stop_worker();

	bool is_ready(const waiting_entry& entry) const;
	void write_ready();
	void write_first();
	void wait_for(int32 job);
	void make_room(bool link, size_t bytes);
	bool must_wait(size_t bytes);
	void forget_waiting();
	bool saying_nothing() const;
	int32 new_job();
	void let_go(int32 job);
	void add_ready_link(const bookmark_link& link, int32 job);
	bool written_at_once(const bookmark_link& link, int32 job);

	bookmark_writer* fWriter;
	bool fThreaded;
	decoder fDecode;
	void* fDecodeCookie;
	wait_observer fObserve;
	void* fObserveCookie;

	std::deque<waiting_entry> fWaiting;
	int32 fWaitingLinks;
	size_t fWaitingBytes;
	bool fForgotten;	// what waited was forgotten after a stop

	std::vector<icon_job> fJobs;	// waiting_link_bound + 1: those of the waiting links,
		// and of the one being handed over
	std::vector<int32> fFreeJobs;

	// Shared with the thread, under fLock: the jobs to decode in turn, and whether the
	// thread is to end. fDone is signalled when a job is done, fWork when there is work.
	std::mutex fLock;
	std::condition_variable fWork;
	std::condition_variable fDone;
	std::vector<int32> fToDecode;	// a ring
	uint32 fDecodeNext;
	uint32 fDecodeEnd;
	bool fStopping;
	bm::worker_thread fWorker;
};

#endif
