// The export run.
#include "cli/export.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "platform/ZipArchive.h"
#include "bookmark/entry_format.h"
#include "html/netscape_writer.h"
#include "icon/icon_png.h"
#include "tree/entry_name.h"
#include "tree/menu_order.h"
#include "tree/tree_reader.h"

// Whether name is the one bmtree gives an entry of this title: the title cut to the room
// of a name on a whole character and made usable, as the interpreter makes it, or that
// name numbered, as the folder writer numbers it where the name was taken.
static bool
named_after(const std::string& name, const std::string& title)
{
	char usable[name_room + 1];
	name_of_title(title.c_str(), name_room, usable);
	if (name == usable)
		return true;
	// The number as the writer prints it: from 2 on, without a leading zero.
	size_t open = name.rfind(" (");
	if (open == std::string::npos || name.back() != ')')
		return false;
	std::string digits = name.substr(open + 2, name.size() - open - 3);
	if (digits.empty() || digits.size() > 10 || digits[0] == '0'
		|| digits.find_first_not_of("0123456789") != std::string::npos)
		return false;
	unsigned long long number = strtoull(digits.c_str(), nullptr, 10);
	if (number < 2 || number > 0xFFFFFFFFull)
		return false;
	char numbered[name_room + 1];
	return numbered_name(usable, (uint32)number, name_room, numbered) && name == numbered;
}

// The title that leaves Haiku: "META:title" where the entry's name is the one bmtree gives
// that title; otherwise the user renamed the entry, in Tracker say, and that name is the
// title they gave it.
static const std::string&
exported_title(const bookmark& entry)
{
	const std::string& title = shown_title(entry);
	return named_after(entry.name, title) ? title : entry.name;
}

namespace {

// Joins the reader of the tree to the writer of the file, and keeps the path of the
// folder being read for the messages.
class exporter : public tree_visitor {
public:
	exporter(reporter* report, netscape_writer* writer, bool verbose)
		: fReport(report), fWriter(writer), fVerbose(verbose), fSkipped(0), fFiles(0),
		fTyped(0) {}

	void open_folder(const folder& f) override
	{
		fPaths.push_back(Below(f.name));
		fWriter->open_folder(f);
		if (fVerbose)
			fReport->progress("Folder \"%s\"\n", fPaths.back().c_str());
	}
	void close_folder() override
	{
		if (!fWriter->close_folder()) {
			fSkipped++;
			if (fVerbose) {
				fReport->progress("Left out \"%s\": it holds no bookmark\n",
					fPaths.back().c_str());
			}
		}
		fPaths.pop_back();
	}
	void add_entry(const bookmark& entry) override
	{
		fFiles++;
		if (!entry.type.empty())
			fTyped++;
		if (!is_bookmark(entry)) {
			fWriter->note_file();
			Skip(entry.name.c_str(), "not a bookmark");
			return;
		}
		icon_data_url(entry.has_mini_icon ? entry.mini_icon : nullptr,
			entry.has_large_icon ? entry.large_icon : nullptr, entry.vector_icon.data(),
			entry.vector_icon.size(), &fIcon);
		fWriter->add_bookmark(entry, exported_title(entry), fIcon);
		if (fVerbose)
			fReport->progress("\tBookmark \"%s\"\n", Below(entry.name).c_str());
	}
	void add_other(const char* name) override
	{
		fWriter->note_file();
		Skip(name, "not a regular file");
	}
	void failed(const char* path, const char* inner, status_t status) override
	{
		std::string where = path;
		if (inner != nullptr)
			where = where + "/" + inner;
		fReport->failure("Bookmark \"%s\" could not be read: %s !", where.c_str(),
			strstatus(status));
	}

	int32 skipped() const { return fSkipped; }
	// Whether regular files were found but not one of them has a type: a tree copied
	// by a tool that leaves the extended attributes behind, or zipped without them.
	bool untyped_files() const { return fFiles > 0 && fTyped == 0; }

private:
	std::string Below(const std::string& name) const
	{
		return fPaths.empty() ? name : fPaths.back() + "/" + name;
	}
	void Skip(const char* name, const char* why)
	{
		fSkipped++;
		if (fVerbose)
			fReport->progress("Skipped \"%s\": %s\n", Below(name).c_str(), why);
	}

	reporter* fReport;
	netscape_writer* fWriter;
	bool fVerbose;
	int32 fSkipped;
	int32 fFiles;
	int32 fTyped;
	std::vector<std::string> fPaths;
	std::string fIcon;
};

}	// namespace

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
	netscape_writer writer(&out);
	exporter visitor(report, &writer, verbose);
	tree_read_options options;
	options.before = menu_order;
	options.folders_first = true;
	options.unwrap = tree_read_options::UNWRAP_KEPT;
	options.own_dates = false;
	writer.begin();
	const char* damage;
	status_t status = read_tree(source, options, &visitor, &damage);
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
			visitor.untyped_files() ? " (copied without its extended attributes?)" : "");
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
			(int)writer.folders(), (int)writer.bookmarks(), (int)visitor.skipped());
	}
	return report->failed() ? 1 : 0;
}
