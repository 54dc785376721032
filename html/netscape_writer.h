// The writer of Netscape bookmark files, in the layout that Firefox writes and Chromium
// reads: folders and bookmarks handed over in order, each written on its line.
#ifndef HTML_NETSCAPE_WRITER_H
#define HTML_NETSCAPE_WRITER_H

#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "platform/WholeFile.h"

class netscape_writer : public bookmark_writer {
public:
	// Writes to out; the reader's messages are printed through report.
	netscape_writer(bm::BWholeFile* out, reporter* report);

	// The lines before the first folder or bookmark.
	void begin();
	// A folder's heading waits until something kept lies in it: a bookmark, or a folder
	// kept empty. Whether it is left out is folder_content's to say. The toolbar's folder
	// is marked as Firefox marks it; the other roles have no mark of their own.
	void open_folder(const bookmark_folder& folder) override;
	void close_folder() override;
	bool left_out() const override { return fLeftOut; }
	// A bookmark under its title, with the data URL of its icon when it has one: an
	// address as the source gave it, an image encoded as a PNG.
	void add_bookmark(const bookmark_link& link) override;
	void add_other() override;
	void message(message_kind kind, const char* text, size_t length) override;
	// The name of an entry here is its title.
	void message_about(message_kind kind, const char* format, const char* title) override;
	// The last line, and the file put in place; the first failure to write, if any.
	// Nothing is written before the first bookmark: a file without one that is not
	// finished leaves nothing, and a named file that was there stays as it was.
	status_t finish();

	int32 folders() const { return fFolders; }
	int32 bookmarks() const { return fBookmarks; }

private:
	struct level {
		std::string title;
		entry_time time;
		folder_role role;
		bool written;
		folder_content content;
	};

	void write_pending();
	void indent(size_t depth);
	void put(const char* text);
	void put_escaped(const char* text, size_t length, bool in_value);
	void put_escaped(const char* text, bool in_value);
	void put_date(const entry_time& time);
	void flush_line();
	void write_line();

	bm::BWholeFile* fOut;
	reporter* fReport;
	std::vector<level> fLevels;
	std::string fLine;
	std::string fIcon;	// the data URL of the last icon encoded
	bool fLeftOut;
	int32 fFolders;
	int32 fBookmarks;
};

#endif
