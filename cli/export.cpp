// The export run.
#include "cli/export.h"

#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "platform/ZipArchive.h"
#include "html/netscape_writer.h"
#include "tree/tree_reader.h"
#include "tree/tree_source.h"

int
run_export(reporter* report, const char* source, const char* destination, bool verbose,
	int32* bookmarks)
{
	// What an export would destroy is never written over: the source, an entry of its
	// tree (or a file that would be read as one), an archive.
	if (destination != nullptr) {
		bm::output_place place = bm::place_of_output(destination, source);
		if (place == bm::OUTPUT_IS_SOURCE) {
			report->failure("\"%s\" is the source", destination);
			return 1;
		}
		if (place == bm::OUTPUT_IN_SOURCE) {
			report->failure("\"%s\" is inside the source", destination);
			return 1;
		}
		if (bm::is_zip_file(destination)) {
			report->failure("\"%s\" is an archive: name another file", destination);
			return 1;
		}
	}
	bm::BWholeFile out(destination);
	if (out.InitCheck() != B_OK) {
		report->failure("Error creating file \"%s\": %s !", destination,
			strstatus(out.InitCheck()));
		return 1;
	}
	netscape_writer writer(&out, report);
	tree_source tree(&writer, report, verbose);
	writer.begin();
	const char* damage;
	status_t status = tree.read(source, &damage);
	if (status != B_OK) {
		report_unread_tree(report, source, status, damage);
		return 1;
	}
	// A source without a bookmark is no export at all: the file is not finished, so
	// that a file already there stays as it was, and nothing goes to standard output.
	if (writer.bookmarks() == 0) {
		if (bookmarks != nullptr)
			*bookmarks = 0;
		report->failure("No bookmarks found in \"%s\"%s", source,
			tree.untyped_files() ? " (copied without its extended attributes?)" : "");
		return 1;
	}
	status = writer.finish();
	if (bookmarks != nullptr)
		*bookmarks = status == B_OK ? writer.bookmarks() : 0;
	if (status != B_OK) {
		report->failure("Error writing %s: %s !", destination != nullptr ? destination
			: "standard output", strstatus(status));
		return 1;
	}
	if (verbose) {
		report->progress("%d folders and %d bookmarks written, %d entries skipped.\n",
			(int)writer.folders(), (int)writer.bookmarks(), (int)tree.skipped());
	}
	return report->failed() ? 1 : 0;
}
