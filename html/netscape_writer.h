// The writer of Netscape bookmark files, in the layout that Firefox writes and Chromium
// reads: folders and bookmarks handed over in order, each written on its line.
#ifndef HTML_NETSCAPE_WRITER_H
#define HTML_NETSCAPE_WRITER_H

#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "platform/WholeFile.h"

// The name of the folder that WebPositive shows as its bookmark bar; at the top of the
// file it is the toolbar of Firefox and Chromium.
extern const char bookmark_bar_name[];	// "Bookmark bar"

class netscape_writer {
public:
	explicit netscape_writer(bm::BWholeFile* out);

	// The lines before the first folder or bookmark.
	void begin();
	// A folder's heading waits until something kept lies in it: a bookmark, or a folder
	// kept empty. Whether it is left out is folder_content's to say.
	void open_folder(const folder& f);
	// Whether the folder was written, or left out.
	bool close_folder();
	// A bookmark under the title given, with the data URL of its icon when it has one
	// (else empty).
	void add_bookmark(const bookmark& entry, const std::string& title,
		const std::string& icon_url);
	// The same under its title, or its name where it has none.
	void add_bookmark(const bookmark& entry, const std::string& icon_url)
	{
		add_bookmark(entry, shown_title(entry), icon_url);
	}
	// A file that is not a bookmark lies in the folder open now.
	void note_file();
	// The last line, and the file put in place; the first failure to write, if any.
	// Nothing is written before the first bookmark: a file without one that is not
	// finished leaves nothing, and a named file that was there stays as it was.
	status_t finish();

	int32 folders() const { return fFolders; }
	int32 bookmarks() const { return fBookmarks; }

private:
	struct level {
		folder f;
		bool written;
		folder_content content;
	};

	void write_pending();
	void indent(size_t depth);
	void put(const char* text);
	void put_escaped(const std::string& text, bool in_value);
	void put_date(int64 time);
	void flush_line();
	void write_line();

	bm::BWholeFile* fOut;
	std::vector<level> fLevels;
	std::string fLine;
	int32 fFolders;
	int32 fBookmarks;
};

#endif
