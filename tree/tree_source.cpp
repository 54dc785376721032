// The tree or archive told as the model's folders and bookmarks.
#include "tree/tree_source.h"

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "tree/entry_name.h"
#include "tree/menu_order.h"
#include "tree/tree_reader.h"

// The title that leaves Haiku: "META:title" where the entry's name is the one bmtree gives
// that title; otherwise the user renamed the entry, in Tracker say, and that name is the
// title they gave it.
static const std::string&
exported_title(const bookmark& entry)
{
	const std::string& title = shown_title(entry);
	return named_after(entry.name.data(), entry.name.size(), title.c_str())
		? title : entry.name;
}

// A date of the file system's; 0 when the entry had none.
static entry_time
time_of(int64 seconds)
{
	entry_time time;
	time.present = seconds != 0;
	time.seconds = seconds;
	return time;
}

// The icon as the entry keeps it; the reader keeps the vector icon only for an entry
// without the others.
static bookmark_icon
icon_of(const bookmark& entry)
{
	bookmark_icon icon{ICON_NONE, nullptr, 0, nullptr, nullptr};
	if (entry.has_mini_icon || entry.has_large_icon) {
		icon.form = ICON_INDEXED;
		icon.small = entry.has_mini_icon ? entry.mini_icon : nullptr;
		icon.large = entry.has_large_icon ? entry.large_icon : nullptr;
	} else if (!entry.vector_icon.empty()) {
		icon.form = ICON_VECTOR;
		icon.address = entry.vector_icon.data();
		icon.length = entry.vector_icon.size();
	}
	return icon;
}

// Keeps the path of each folder open, from the top, for the messages.
class tree_source::teller : public tree_visitor {
public:
	explicit teller(tree_source* source) : fSource(source) {}

	void open_folder(const folder& f) override
	{
		// WebPositive's bar is the folder of that name at the top.
		bookmark_folder told;
		told.title = f.name.c_str();
		told.time = time_of(f.time);
		told.role = fPaths.empty() && f.name == bar_folder_name ? ROLE_TOOLBAR : ROLE_NONE;
		fPaths.push_back(Below(f.name));
		fSource->fWriter->open_folder(told);
		if (fSource->fVerbose)
			fSource->fReport->progress("Folder \"%s\"\n", fPaths.back().c_str());
	}

	void close_folder() override
	{
		fSource->fWriter->close_folder();
		if (fSource->fWriter->left_out()) {
			fSource->fSkipped++;
			if (fSource->fVerbose) {
				fSource->fReport->progress("Left out \"%s\": it holds no bookmark\n",
					fPaths.back().c_str());
			}
		}
		fPaths.pop_back();
	}

	void add_entry(const bookmark& entry) override
	{
		fSource->fFiles++;
		if (!entry.type.empty())
			fSource->fTyped++;
		if (!is_bookmark(entry)) {
			fSource->fWriter->add_other();
			Skip(entry.name.c_str(), "not a bookmark");
			return;
		}
		bookmark_link link;
		link.title = exported_title(entry).c_str();
		link.url = entry.url.c_str();
		link.keywords = entry.keywords.c_str();
		link.description = entry.description.c_str();
		link.time = time_of(entry.time);
		link.icon = icon_of(entry);
		link.note = nullptr;
		fSource->fWriter->add_bookmark(link);
		if (fSource->fVerbose)
			fSource->fReport->progress("\tBookmark \"%s\"\n", Below(entry.name).c_str());
	}

	void add_other(const char* name) override
	{
		fSource->fWriter->add_other();
		Skip(name, "not a regular file");
	}

	void failed(const char* path, const char* inner, status_t status) override
	{
		std::string where = path;
		if (inner != nullptr)
			where = where + "/" + inner;
		fSource->fReport->failure("Bookmark \"%s\" could not be read: %s !", where.c_str(),
			strstatus(status));
	}

private:
	std::string Below(const std::string& name) const
	{
		return fPaths.empty() ? name : fPaths.back() + "/" + name;
	}

	void Skip(const char* name, const char* why)
	{
		fSource->fSkipped++;
		if (fSource->fVerbose)
			fSource->fReport->progress("Skipped \"%s\": %s\n", Below(name).c_str(), why);
	}

	tree_source* fSource;
	std::vector<std::string> fPaths;
};

tree_source::tree_source(bookmark_writer* writer, reporter* report, bool verbose)
	:
	fWriter(writer),
	fReport(report),
	fVerbose(verbose),
	fSkipped(0),
	fFiles(0),
	fTyped(0)
{
}

status_t
tree_source::read(const char* path, const char** damage)
{
	tree_read_options options;
	options.before = menu_order;
	options.folders_first = true;
	options.unwrap = tree_read_options::UNWRAP_KEPT;
	options.own_dates = false;
	teller walk(this);
	return read_tree(path, options, &walk, damage);
}
