// The export run.
#include "cli/export.h"

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "html/icon_png.h"
#include "html/netscape_writer.h"
#include "tree/menu_order.h"
#include "tree/tree_reader.h"

namespace {

// Joins the reader of the tree to the writer of the file, and keeps the path of the
// folder being read for the messages.
class exporter : public tree_visitor {
public:
	exporter(reporter* report, netscape_writer* writer, bool verbose)
		: fReport(report), fWriter(writer), fVerbose(verbose), fSkipped(0) {}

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
		if (!is_bookmark(entry)) {
			fWriter->note_file();
			Skip(entry.name.c_str(), "not a bookmark");
			return;
		}
		icon_data_url(entry, &fIcon);
		fWriter->add_bookmark(entry, fIcon);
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
	std::vector<std::string> fPaths;
	std::string fIcon;
};

}	// namespace

int
run_export(reporter* report, const char* source, const char* destination, bool verbose,
	int32* bookmarks)
{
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
	status_t status = read_tree(source, options, &visitor);
	if (status == B_BAD_DATA) {
		report->failure("%s: not a bookmark tree or archive", source);
		return 1;
	}
	if (status != B_OK) {
		report->failure("%s: %s", source, strstatus(status));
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
