// The conversion run.
#include "cli/run.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "platform/Errors.h"
#include "platform/File.h"
#include "reader/interpreter.h"
#include "reader/scanner.h"
#include "writer/archive_store.h"
#include "writer/disk_store.h"
#include "writer/reporter.h"
#include "writer/writer.h"

using bm::BDirectory;
using bm::BFile;
using bm::BPath;

const char default_destination[] = "/boot/home/config/settings/NetPositive/Bookmarks";

static const size_t read_size = 1024;

// A destination whose name ends in ".zip", in any case, is an archive to write.
static bool
names_archive(const char* destination)
{
	size_t length = strlen(destination);
	return length >= 4 && strcasecmp(destination + length - 4, ".zip") == 0;
}

static void
interpret_pair(void* interpreter, tag_pair* pair)
{
	handle_tag_pair(static_cast<tag_interpreter*>(interpreter), pair);
}

int
run_conversion(const run_options& options, int argc, char* argv[], int first_positional)
{
	reporter report(argv[0]);
	const char* source_path = argv[first_positional];

	// "-" is standard input, as for other tools; "./-" names a file of that name.
	BFile* source_file = new BFile();
	status_t status = strcmp(source_path, "-") == 0 ? source_file->SetToStandardInput()
		: source_file->SetTo(source_path, B_READ_ONLY);
	if (status != B_OK) {
		report.failure("Error opening file %s: %s", source_path, strstatus(status));
		delete source_file;
		return 1;
	}

	// Both kinds of destination find what keeps them from being written before the input
	// is read, so that a run that could not be kept is not made.
	const char* destination_root = first_positional + 1 <= argc - 1
		? argv[first_positional + 1] : default_destination;
	entry_store* store;
	if (names_archive(destination_root)) {
		archive_store* archive_destination = new archive_store(destination_root);
		status = archive_destination->init_check();
		if (status != B_OK) {
			report.failure("Error creating archive \"%s\": %s !", destination_root,
				strstatus(status));
			delete source_file;
			delete archive_destination;
			return 1;
		}
		store = archive_destination;
	} else {
		disk_store* tree = new disk_store(destination_root);
		status = tree->init_check();
		if (status != B_OK) {
			report.failure("Error creating directory \"%s\": %s !", destination_root,
				strstatus(status));
			delete source_file;
			delete tree;
			return 1;
		}
		if (tree->made_top())
			report.progress("[Destination-Directory created.]\n");
		store = tree;
	}

	folder_writer writer(store, options.verbose, options.length_limit, &report);
	tag_interpreter interpreter;
	interpreter.writer = &writer;
	interpreter.length_limit = options.length_limit;
	interpreter.report = &report;
	interpreter.toolbar_as_bar = options.bookmark_bar;
	tag_scanner scanner;
	prepare_scanner(&scanner, interpret_pair, &interpreter);

	// A writer that has stopped takes nothing more, so nothing more is read.
	char read_buffer[read_size];
	ssize_t count = 0;
	while (!writer.stopped() && (count = source_file->Read(read_buffer, read_size)) > 0)
		scan_bytes(&scanner, read_buffer, count);
	// The pair still open at the end has no tag after it and is dropped; a link that
	// waited for the pair after it is written now, also before a failed read is told.
	handle_end_of_input(&interpreter);
	if (count < 0) {
		// The input was not read to its end, so the run did not finish its job.
		report.failure("Error reading file %s: %s", source_path, strstatus(count));
	} else if (!writer.stopped() && !writer.met_entries()) {
		// Not an error, since an export may be empty, but most often the wrong file:
		// another browser's format, or no bookmark file at all.
		report.warning("No folders or links found in %s !", source_path);
	}

	delete source_file;
	// An archive is written out only now, with what was converted even when the input
	// could not be read to its end; a tree has nothing left to do and cannot fail here.
	// After a stop nothing more is written.
	if (!writer.stopped()) {
		status = store->finish();
		if (status != B_OK) {
			report.failure("Error creating archive \"%s\": %s !", destination_root,
				strstatus(status));
		}
	}
	delete store;
	if (options.verbose) {
		report.progress("\nSummary: %d dirs and %d urls created.\n",
			writer.counts().dir_count, writer.counts().url_count);
	}
	return report.failed() ? 1 : 0;
}
