// Tests of the queue between the reader and the writer: with the favicon thread the
// writer is told the same things in the same order as without it, the reader's messages
// fall in the same places, and no more waits than the bounds allow.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bookmark/bookmark.h"
#include "html/interpreter.h"
#include "tree/link_queue.h"
#include "html/scanner.h"
#include "icon/icon_png.h"
#include "support/reporter.h"
#include "tests/row_name.h"

namespace {

const char invocation[] = "bmtree";

// FNV-1a of the bytes, to name an icon in a line.
uint32
digest(const uint8* bytes, size_t length)
{
	uint32 h = 2166136261u;
	for (size_t i = 0; i < length; i++)
		h = (h ^ bytes[i]) * 16777619u;
	return h;
}

// Writes each call as a line on standard error, where the reporter writes the reader's
// messages, so that one text shows both in their order. It stops, as a writer does on a
// full disk, once it has been given stop_after links, and takes nothing more.
class logging_writer : public bookmark_writer {
public:
	void
	open_folder(const bookmark_folder& folder) override
	{
		if (stopped())
			return;
		fprintf(stderr, "open_folder [%s] %lld %d\n", folder.title,
			static_cast<long long>(folder.time.seconds), static_cast<int>(folder.role));
	}

	void
	close_folder() override
	{
		if (stopped())
			return;
		fprintf(stderr, "close_folder\n");
	}

	// An icon that comes as its source gave it is decoded here, as the tree writer
	// decodes it: the queue without its thread hands it on so.
	void
	add_bookmark(const bookmark_link& link) override
	{
		if (stopped())
			return;
		links++;
		fprintf(stderr, "add_bookmark [%s] [%s] [%s] [%s] %lld%s", link.title, link.url,
			link.keywords, link.description, static_cast<long long>(link.time.seconds),
			link.note != nullptr ? " cut" : "");
		favicon_icons icons;
		const uint8* small = link.icon.small;
		const uint8* large = link.icon.large;
		if (link.icon.form == ICON_ADDRESS) {
			small = large = nullptr;
			if (convert_favicon(link.icon.address, link.icon.length, &icons)) {
				small = icons.mini_icon;
				large = icons.large_icon;
			}
		}
		if (small != nullptr) {
			fprintf(stderr, " icons %08x %08x", digest(small, mini_icon_size),
				digest(large, large_icon_size));
		}
		fprintf(stderr, "\n");
	}

	void
	message(message_kind kind, const char* text, size_t length) override
	{
		if (!stopped())
			report->replay(kind, text, length);
	}

	void
	message_about(message_kind kind, const char* format, const char* title) override
	{
		if (!stopped())
			report->say(kind, format, title);
	}

	bool stopped() const override { return stop_after >= 0 && links >= stop_after; }

	int links = 0;
	int stop_after = -1;
	reporter* report = nullptr;
};

static void
hand_to_queue(void* queue, message_kind kind, const char* text, size_t length)
{
	static_cast<link_queue*>(queue)->message(kind, text, length);
}

// The decoding of the thread, held back at its first text until the reader has waited
// at a bound, so that the bound is reached whatever the machine's speed.
struct held_decoder {
	std::mutex lock;
	std::condition_variable go;
	bool released = false;
	int calls = 0;
	std::vector<std::pair<int32, size_t>> waits;	// links and bytes, at each wait
};

bool
decode_held(const char* text, size_t length, favicon_icons* icons, void* cookie)
{
	held_decoder* held = static_cast<held_decoder*>(cookie);
	std::unique_lock<std::mutex> lock(held->lock);
	if (held->calls++ == 0) {
		// A queue that never waits would leave this thread here for good: a minute is
		// far beyond any wait, and the failure says what went wrong.
		if (!held->go.wait_for(lock, std::chrono::seconds(60),
				[held] { return held->released; }))
			ADD_FAILURE() << "the reader never waited for the first icon";
	}
	lock.unlock();
	return convert_favicon_text(text, length, icons);
}

void
release_at_wait(int32 links, size_t bytes, void* cookie)
{
	held_decoder* held = static_cast<held_decoder*>(cookie);
	std::lock_guard<std::mutex> lock(held->lock);
	held->waits.emplace_back(links, bytes);
	held->released = true;
	held->go.notify_all();
}

void
interpret(void* interpreter, tag_pair* pair)
{
	handle_tag_pair(static_cast<tag_interpreter*>(interpreter), pair);
}

struct converted {
	std::string log;
	std::vector<std::pair<int32, size_t>> waits;
	int decoded = 0;	// texts the thread decoded
};

// Reads input as the run does, 1 024 bytes at a time, through a queue with the thread or
// without, into a logging writer.
converted
convert(const std::string& input, bool threaded, int stop_after = -1)
{
	logging_writer writer;
	writer.stop_after = stop_after;
	reporter report(invocation);
	writer.report = &report;
	held_decoder held;
	converted result;
	{
		link_queue queue(&writer, threaded);
		queue.set_decoder(decode_held, &held);
		queue.set_wait_observer(release_at_wait, &held);
		reporter reader_report(invocation);
		reader_report.keep_messages(hand_to_queue, &queue);
		tag_interpreter interpreter;
		interpreter.writer = &queue;
		interpreter.report = &reader_report;
		tag_scanner scanner;
		prepare_scanner(&scanner, interpret, &interpreter);

		fflush(stderr);
		testing::internal::CaptureStderr();
		for (size_t at = 0; at < input.size() && !queue.stopped(); at += 1024) {
			scan_bytes(&scanner, input.data() + at,
				std::min<size_t>(1024, input.size() - at));
		}
		handle_end_of_input(&interpreter);
		queue.finish();
		fflush(stderr);
		result.log = testing::internal::GetCapturedStderr();
	}
	result.waits = held.waits;
	result.decoded = held.calls;
	return result;
}

// A data URL of a 32 x 32 icon of its own for each number; salt makes the text differ
// between tests (base64 takes blanks anywhere) so that the cache, which lives as long as
// the process, holds none of it before.
std::string
icon_url(int number, int salt)
{
	uint8 icon[large_icon_size];
	for (size_t i = 0; i < large_icon_size; i++)
		icon[i] = (i * 7 + number * 13 + i / 32 * number) % 255;
	std::string url;
	EXPECT_TRUE(icon_data_url(nullptr, icon, nullptr, 0, &url));
	return url.insert(url.find(',') + 1, std::string(salt, ' '));
}

int
next_salt()
{
	static int salt = 0;
	return ++salt;
}

std::string
link(const std::string& name, const std::string& icon, const std::string& after = "")
{
	return "<DT><A HREF=\"http://" + name + ".example/\" ADD_DATE=\"7\" ICON=\"" + icon
		+ "\">" + name + "</A>\n" + after;
}

struct shape {
	const char* what;
	int links;	// behind the first, whose icon is slow
	size_t description;	// bytes of each link's description, 0 for none
	int stop_after;	// the writer stops after so many links; -1: it does not
	bool one_site;	// every link has the first one's icon
};

const shape shapes[] = {
	{"two hundred links behind a slow icon", 200, 0, -1, false},
	{"two hundred links of one site", 200, 0, -1, true},
	{"links of a megabyte behind a slow icon", 24, 1 << 20, -1, false},
	{"a stop while links wait", 200, 0, 150, false},
};

void
PrintTo(const shape& s, std::ostream* os)
{
	*os << s.what;
}

class WaitingLinks : public testing::TestWithParam<shape> {
};

// Folders, links with icons of their own, with the first icon again (which waits for
// the same text), with no icon and with a value that gives none,
// links without an address (a message of the reader) and descriptions: what the writer is
// told, and every message, is the same with the thread, which waits at a bound.
TEST_P(WaitingLinks, KeepTheirOrderWithinTheBounds)
{
	const shape& s = GetParam();
	int salt = next_salt();
	std::string description = s.description > 0
		? "<DD>" + std::string(s.description - 100, 'd') + "\n" : "";
	std::string body = link("slow", icon_url(0, salt), description);
	for (int i = 1; i <= s.links; i++) {
		if (i % 50 == 0)
			body += "</DL><p>\n<DT><H3 ADD_DATE=\"9\">F" + std::to_string(i) + "</H3>\n<DL><p>\n";
		std::string icon = s.one_site || i % 7 == 0 ? icon_url(0, salt)
			: i % 11 == 0 ? "data:image/png;base64," + std::string(salt, ' ') + "bm90IGEgcG5n"
			: i % 13 == 0 ? "" : icon_url(i, salt);
		body += link("L" + std::to_string(i), icon, description);
		if (i % 37 == 0)
			body += "<DT><A ADD_DATE=\"1\">unaddressed " + std::to_string(i) + "</A>\n";
	}
	std::string input = "<DL><p>\n<DT><H3>Top</H3>\n<DL><p>\n" + body
		+ "</DL><p>\n</DL><p>\n";

	converted threaded = convert(input, true, s.stop_after);
	converted in_line = convert(input, false, s.stop_after);
	EXPECT_EQ(threaded.log, in_line.log);
	EXPECT_TRUE(in_line.waits.empty());
	ASSERT_FALSE(threaded.waits.empty());
	for (const auto& wait : threaded.waits) {
		EXPECT_LE(wait.first, waiting_link_bound);
		EXPECT_LE(wait.second, waiting_byte_bound);
	}
	if (s.description == 0) {
		EXPECT_EQ(threaded.waits.front().first, waiting_link_bound);
	} else {
		// The next link would have passed the bytes' bound.
		EXPECT_GT(threaded.waits.front().second + s.description, waiting_byte_bound);
		EXPECT_LT(threaded.waits.front().first, waiting_link_bound);
	}
	size_t written = 0;
	for (size_t at = 0; (at = in_line.log.find("add_bookmark", at)) != std::string::npos;
		at++)
		written++;
	EXPECT_EQ(written, s.stop_after >= 0 ? static_cast<size_t>(s.stop_after)
		: static_cast<size_t>(s.links + 1));
	if (s.links >= 37) {
		EXPECT_NE(in_line.log.find("has no address"), std::string::npos);
	}
	// A site's favicon is decoded once, however many links wait for it.
	if (s.one_site) {
		EXPECT_EQ(threaded.decoded, 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Rows, WaitingLinks, testing::ValuesIn(shapes),
	[](const testing::TestParamInfo<shape>& row) { return row_name(row.param.what); });

}	// namespace
