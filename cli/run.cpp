// The conversion run.
#include "cli/run.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Signals.h"
#include "platform/Terminal.h"
#include "platform/Thread.h"
#include "cli/formats.h"
#include "tree/link_queue.h"
#include "tree/archive_store.h"
#include "tree/disk_store.h"
#include "support/reporter.h"
#include "tree/folder_writer.h"

using bm::BFile;
using bm::interrupt_signal;

const char default_destination[] = "/boot/home/config/settings/NetPositive/Bookmarks";

static const size_t read_size = 1024;

// A destination whose name ends in ".zip", in any case, is an archive to write.
static bool
names_archive(const char* destination)
{
	size_t length = strlen(destination);
	return length >= 4 && strcasecmp(destination + length - 4, ".zip") == 0;
}

// How far a long run has come, on standard error where that is a terminal and the
// verbose lines do not say it already: the folders and bookmarks made so far and the bytes
// read, of the input's size when it is known. The line comes only after a second, so that
// a short run prints nothing more, and is drawn at most ten times a second. The clock is
// asked only every few reads, which keeps the meter's cost out of sight.
// BMTREE_TEST_PROGRESS_AT_ONCE=1 is for the project's tests only: the line is then shown
// from the first read on, which lets a test see it without waiting; it changes nothing
// but when the line first comes.
struct progress_meter {
	bool shown_here = false;
	int64 start = 0;
	int64 drawn_at = -1;	// when the line was last drawn; -1 before the first time
	int64 delay = 1000000;
	int32 reads = 0;
	off_t size = -1;	// the input's, when it is a regular file
	off_t read = 0;
};

static const int32 reads_per_look = 16;
static const int64 redraw_interval = 100000;

static void
start_meter(progress_meter* meter, const run_options& options, const BFile* source)
{
	meter->shown_here = !options.verbose && bm::is_terminal(stderr);
	if (!meter->shown_here)
		return;
	const char* at_once = getenv("BMTREE_TEST_PROGRESS_AT_ONCE");
	if (at_once != nullptr && strcmp(at_once, "1") == 0)
		meter->delay = 0;
	off_t size;
	if (source->GetSize(&size) == B_OK)
		meter->size = size;
	meter->start = bm::monotonic_time();
}

static void
advance_meter(progress_meter* meter, reporter* report, const run_counts& counts,
	ssize_t count)
{
	meter->read += count;
	if (!meter->shown_here || meter->reads++ % reads_per_look != 0)
		return;
	int64 now = bm::monotonic_time();
	if (now - meter->start < meter->delay
		|| (meter->drawn_at >= 0 && now - meter->drawn_at < redraw_interval))
		return;
	meter->drawn_at = now;
	// Kibibytes keep the line short enough for any terminal; the size is rounded up, so
	// that what was read never passes it.
	long long read_kib = meter->read / 1024;
	if (meter->size >= 0) {
		report->status("%d folders, %d bookmarks, %lld of %lld KiB read", counts.dir_count,
			counts.url_count, read_kib, (long long)((meter->size + 1023) / 1024));
	} else {
		report->status("%d folders, %d bookmarks, %lld KiB read", counts.dir_count,
			counts.url_count, read_kib);
	}
}

// The reader's messages go to the writer in their place among its folders and links.
static void
hand_to_writer(void* writer, message_kind kind, const char* text, size_t length)
{
	static_cast<bookmark_writer*>(writer)->message(kind, text, length);
}

// The end of a run that a signal cut short: what was made stays whole, an archive is not
// written out, and the status tells the signal, as a shell does.
static int
end_interrupted(reporter* report, entry_store* store, const run_options& options,
	const run_counts* counts)
{
	if (store != nullptr)
		store->discard();
	report->drop();
	report->failure("Interrupted !");
	if (options.verbose && counts != nullptr) {
		report->progress("\nSummary: %d dirs and %d urls created.\n", counts->dir_count,
			counts->url_count);
	}
	return 128 + interrupt_signal();
}

// Opens the destination, an archive or a tree, and finds what keeps it from being
// written; that is reported, and nothing is returned then.
static std::unique_ptr<entry_store>
open_destination(const char* destination_root, const BFile& source, reporter* report)
{
	if (names_archive(destination_root)) {
		auto archive = std::make_unique<archive_store>(destination_root);
		status_t status = archive->init_check();
		if (status != B_OK) {
			report->failure("Error creating archive \"%s\": %s !", destination_root,
				strstatus(status));
			return nullptr;
		}
		return archive;
	}
	auto tree = std::make_unique<disk_store>(destination_root);
	status_t status = tree->init_check();
	if (status != B_OK && tree->refused_top()) {
		// A file system without extended attributes cannot hold a tree, but an archive
		// keeps the attributes inside itself.
		report->failure("Cannot write bookmarks into \"%s\": %s%s !", destination_root,
			strstatus(status), is_not_supported(status)
				? " (no extended attributes there; a .zip destination needs none)" : "");
	} else if (status != B_OK) {
		report->failure("Error creating directory \"%s\": %s !", destination_root,
			strstatus(status));
	}
	if (status != B_OK)
		return nullptr;
	// The input may lie in the tree, under a bookmark's name: it is never written over.
	struct stat input;
	if (source.GetStat(&input) == B_OK)
		tree->set_input(input.st_dev, input.st_ino);
	// The notice waits until the run has met something to keep in the directory.
	if (tree->made_top()) {
		report->hold("[Destination-Directory created.]\n");
		bm::set_interrupt_folder(tree->top_path());
	}
	return tree;
}

// Opens the input: standard input for "-", as for other tools ("./-" names a file of that
// name), else the file. B_OK, or why not, which is reported here.
static status_t
open_source(const char* source_path, BFile* source_file, reporter* report)
{
	status_t status = strcmp(source_path, "-") == 0 ? source_file->SetToStandardInput()
		: source_file->SetTo(source_path, B_READ_ONLY);
	// A FIFO waits for its writer in the opening, which a signal ends; the caller tells
	// that.
	if (status != B_OK && interrupt_signal() == 0)
		report->failure("Error opening file %s: %s", source_path, strstatus(status));
	return status;
}

// Reads the input to its end and hands it to the reader that the table picks for its
// first block: 0 at the end, or the status of the read that failed. A writer that has
// stopped takes nothing more, so nothing more is read; nor after a signal, which also
// ends a read that waits. What the table makes of an input no reader took is in unread.
static ssize_t
read_source(BFile* source_file, bookmark_writer* reader_writer, reporter* reader_report,
	const folder_writer& writer, progress_meter* meter, reporter* report,
	std::unique_ptr<stream_reader>* reader, unread_format* unread)
{
	char read_buffer[read_size];
	ssize_t count = 0;
	while (!writer.stopped() && interrupt_signal() == 0
		&& (count = source_file->Read(read_buffer, read_size)) > 0) {
		unread->take(read_buffer, count);
		if (*reader == nullptr) {
			const source_format* format = format_of(read_buffer, count);
			if (format == nullptr)
				return 0;
			*reader = format->make(reader_writer, reader_report);
		}
		(*reader)->read(read_buffer, count);
		advance_meter(meter, report, writer.counts(), count);
	}
	return count < 0 ? count : 0;
}

// The last lines of a run that read its input: how it ended, the summary, what keeps the
// bookmarks that failed for want of room, and standard output that failed; the status.
static int
end_run(reporter* report, const run_options& options, const folder_writer& writer)
{
	report->release();
	// A signal that came after the input was read cut nothing short, but the status
	// still tells it, as the user asked the program to end.
	int32 signal = interrupt_signal();
	if (signal != 0)
		report->failure("Interrupted !");
	if (options.verbose) {
		report->progress("\nSummary: %d dirs and %d urls created.\n",
			writer.counts().dir_count, writer.counts().url_count);
	}
	// Each of those bookmarks was reported as it failed; this says what keeps them.
	if (writer.attr_room_failures() > 0) {
		report->warning("%d bookmarks did not fit this file system's room for attributes; "
			"a .zip destination keeps them whole.", writer.attr_room_failures());
	}
	// Standard output that failed (a pipe whose reader has gone) ended the verbose lines,
	// not the run; it is told last, as what the user did not see. After a signal a write
	// may have failed only for it.
	if (signal == 0 && report->progress_lost())
		report->failure("Standard output closed: the rest was converted without it !");
	if (signal != 0)
		return 128 + signal;
	return report->failed() ? 1 : 0;
}

int
run_conversion(const run_options& options, int argc, char* argv[], int first_positional)
{
	reporter report(argv[0]);
	const char* source_path = argv[first_positional];
	auto source_file = std::make_unique<BFile>();
	if (open_source(source_path, source_file.get(), &report) != B_OK) {
		if (interrupt_signal() != 0)
			return end_interrupted(&report, nullptr, options, nullptr);
		return 1;
	}

	// Both kinds of destination find what keeps them from being written before the input
	// is read, so that a run that could not be kept is not made.
	const char* destination_root = first_positional + 1 <= argc - 1
		? argv[first_positional + 1] : default_destination;
	// A second signal ends the program at once; the folder that the run makes is named to
	// it before any signal can come, so that it does not stay behind empty. A name too
	// long for the handler's room is not named: the folder may then stay.
	bm::hold_interrupts();
	std::unique_ptr<entry_store> store = open_destination(destination_root, *source_file,
		&report);
	bm::release_interrupts();
	if (store == nullptr)
		return 1;

	// The reader hands the writer what it finds through the queue, which has the
	// favicons decoded on a second processor, where there is one, while the reader goes
	// on; the reader's messages keep their place among the writer's through it.
	folder_writer writer(store.get(), options.verbose, options.length_limit, &report,
		options.bookmark_bar);
	link_queue queue(&writer, bm::usable_processors() > 1);
	reporter reader_report(argv[0]);
	reader_report.keep_messages(hand_to_writer, &queue);
	std::unique_ptr<stream_reader> reader;
	unread_format unread;
	progress_meter meter;
	start_meter(&meter, options, source_file.get());
	ssize_t count = read_source(source_file.get(), &queue, &reader_report, writer, &meter,
		&report, &reader, &unread);
	// The input is closed as soon as it is read, before an archive is written out.
	source_file.reset();
	if (interrupt_signal() != 0) {
		queue.drop();
		return end_interrupted(&report, store.get(), options, &writer.counts());
	}
	// What the reader holds back for the input's end is written now, and so is
	// everything that waits for its icons, also before a failed read is told.
	if (reader != nullptr)
		reader->end();
	queue.finish();
	// A run that met no folder and no link has nothing to keep, and what was there
	// stays as it was: an archive is not written out over an older one.
	bool found = writer.met_entries();
	if (!found) {
		report.drop();
		store->discard();
	}
	if (count < 0) {
		// The input was not read to its end, so the run did not finish its job.
		report.failure("Error reading file %s: %s", source_path, strstatus(count));
	} else if (!found) {
		// Most often the wrong file: another browser's format, or no bookmark file at all.
		report.failure("No folders or links found in %s%s !", source_path, unread.hint());
	}

	// An archive is written out only now, with what was converted even when the input
	// could not be read to its end; a tree has nothing left to do and cannot fail here.
	// After a stop nothing more is written.
	if (found && !writer.stopped()) {
		status_t status = store->finish();
		if (status != B_OK && interrupt_signal() != 0) {
			// The signal came while the archive was written out, which it cancelled.
			return end_interrupted(&report, store.get(), options, &writer.counts());
		}
		if (status != B_OK) {
			report.failure("Error creating archive \"%s\": %s !", destination_root,
				strstatus(status));
		}
	}
	// The destination is let go of before the run says how it ended, so that nothing of
	// it is still open when the last line is printed; the progress line goes before it.
	report.clear_status();
	store.reset();
	bm::set_interrupt_folder(nullptr);
	return end_run(&report, options, writer);
}
