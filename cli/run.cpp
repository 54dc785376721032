// The conversion run.
#include "cli/run.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "platform/Directory.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "reader/interpreter.h"
#include "reader/scanner.h"
#include "writer/archive_store.h"
#include "writer/disk_store.h"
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
	char* invocation_name = argv[0];
	const char* source_path = argv[first_positional];

	BFile* source_file = new BFile(source_path, B_READ_ONLY);
	status_t status = source_file->InitCheck();
	if (status != B_OK) {
		fprintf(stderr, "%s: Error opening file %s: %s\n", invocation_name, source_path,
			strstatus(status));
		delete source_file;
		return 1;
	}

	const char* destination_root = first_positional + 1 <= argc - 1
		? argv[first_positional + 1] : default_destination;
	entry_store* store;
	if (names_archive(destination_root)) {
		// The archive's folder is tried now, so that a run that could not be kept is
		// not made.
		archive_store* archive_destination = new archive_store(destination_root);
		status = archive_destination->init_check();
		if (status != B_OK) {
			fprintf(stderr, "%s: Error creating archive \"%s\": %s !\n", invocation_name,
				destination_root, strstatus(status));
			delete source_file;
			delete archive_destination;
			return 1;
		}
		store = archive_destination;
	} else {
		BPath* path_cursor = new BPath(destination_root, nullptr, false);
		BDirectory* current_dir = new BDirectory(path_cursor->Path());
		status = current_dir->CreateDirectory(path_cursor->Path(), current_dir);
		delete current_dir;
		if (status == B_OK) {
			printf("[Destination-Directory created.]\n");
		} else if (status != B_FILE_EXISTS) {
			fprintf(stderr, "%s: Error creating directory \"%s\": %s !\n", invocation_name,
				destination_root, strstatus(status));
			delete source_file;
			delete path_cursor;
			return 1;
		}
		store = new disk_store(path_cursor->Path(), status == B_FILE_EXISTS);
		delete path_cursor;
	}

	folder_writer writer(store, options.verbose, options.length_limit, invocation_name);
	tag_interpreter interpreter;
	interpreter.writer = &writer;
	interpreter.length_limit = options.length_limit;
	interpreter.invocation_name = invocation_name;
	tag_scanner scanner;
	prepare_scanner(&scanner, interpret_pair, &interpreter);

	char read_buffer[read_size];
	ssize_t count;
	while ((count = source_file->Read(read_buffer, read_size)) > 0)
		scan_bytes(&scanner, read_buffer, count);
	// The pair still open at the end has no tag after it and is dropped.
	int exit_status = 0;
	if (count < 0) {
		// The input was not read to its end, so the run did not finish its job.
		fprintf(stderr, "%s: Error reading file %s: %s\n", invocation_name, source_path,
			strstatus(count));
		exit_status = 1;
	}

	delete source_file;
	// An archive is written out only now, with what was converted even when the input
	// could not be read to its end; a tree has nothing left to do and cannot fail here.
	status = store->finish();
	if (status != B_OK) {
		fprintf(stderr, "%s: Error creating archive \"%s\": %s !\n", invocation_name,
			destination_root, strstatus(status));
		exit_status = 1;
	}
	delete store;
	if (options.verbose)
		printf("\nSummary: %d dirs and %d urls created.\n", writer.counts().dir_count,
			writer.counts().url_count);
	return exit_status;
}
