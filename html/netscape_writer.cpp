// The Netscape bookmark file writer.
#include "html/netscape_writer.h"

#include <inttypes.h>
#include <stdio.h>

#include "platform/UTF8.h"

const char bookmark_bar_name[] = "Bookmark bar";

netscape_writer::netscape_writer(bm::BWholeFile* out)
	:
	fOut(out),
	fFolders(0),
	fBookmarks(0)
{
}

void
netscape_writer::begin()
{
	put("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
		"<!-- This is an automatically generated file.\n"
		"     It will be read and overwritten.\n"
		"     DO NOT EDIT! -->\n"
		"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
		"<TITLE>Bookmarks</TITLE>\n"
		"<H1>Bookmarks</H1>\n"
		"\n"
		"<DL><p>\n");
	flush_line();
}

void
netscape_writer::open_folder(const folder& f)
{
	fLevels.push_back(level{f, false, folder_content()});
}

bool
netscape_writer::close_folder()
{
	if (fLevels.empty())
		return false;
	folder_content content = fLevels.back().content;
	bool kept = !content.left_out();
	if (kept) {
		write_pending();
		indent(fLevels.size());
		put("</DL><p>\n");
		flush_line();
	}
	fLevels.pop_back();
	if (!fLevels.empty())
		fLevels.back().content.add_folder(content);
	return kept;
}

void
netscape_writer::note_file()
{
	if (!fLevels.empty())
		fLevels.back().content.add_file();
}

// Writes the headings of the open folders that are not written yet, outermost first.
void
netscape_writer::write_pending()
{
	for (size_t depth = 0; depth < fLevels.size(); depth++) {
		level& l = fLevels[depth];
		if (l.written)
			continue;
		indent(depth + 1);
		put("<DT><H3");
		put_date(l.f.time);
		if (depth == 0 && l.f.name == bookmark_bar_name)
			put(" PERSONAL_TOOLBAR_FOLDER=\"true\"");
		put(">");
		put_escaped(l.f.name, false);
		put("</H3>\n");
		indent(depth + 1);
		put("<DL><p>\n");
		flush_line();
		l.written = true;
		fFolders++;
	}
}

void
netscape_writer::add_bookmark(const bookmark& entry, const std::string& title,
	const std::string& icon_url)
{
	write_pending();
	if (!fLevels.empty())
		fLevels.back().content.add_bookmark();
	indent(fLevels.size() + 1);
	put("<DT><A HREF=\"");
	put_escaped(entry.url, true);
	put("\"");
	put_date(entry.time);
	if (!icon_url.empty()) {
		put(" ICON=\"");
		put_escaped(icon_url, true);
		put("\"");
	}
	if (!entry.keywords.empty()) {
		put(" TAGS=\"");
		put_escaped(entry.keywords, true);
		put("\"");
	}
	put(">");
	put_escaped(title, false);
	put("</A>\n");
	if (!entry.description.empty()) {
		indent(fLevels.size() + 1);
		put("<DD>");
		put_escaped(entry.description, false);
		put("\n");
	}
	fBookmarks++;
	flush_line();
}

status_t
netscape_writer::finish()
{
	while (!fLevels.empty())
		close_folder();
	put("</DL>\n");
	write_line();
	return fOut->Commit();
}

void
netscape_writer::indent(size_t depth)
{
	fLine.append(depth * 4, ' ');
}

void
netscape_writer::put(const char* text)
{
	fLine += text;
}

// A date as Firefox writes it: seconds since 1970, left out when there is none.
void
netscape_writer::put_date(int64 time)
{
	if (time <= 0)
		return;
	char text[40];
	snprintf(text, sizeof(text), " ADD_DATE=\"%" PRId64 "\"", time);
	fLine += text;
}

// The text with '&', '<' and '>' escaped, and '"' too in an attribute's value; each byte
// that is not part of a well-formed UTF-8 character becomes U+FFFD.
void
netscape_writer::put_escaped(const std::string& text, bool in_value)
{
	const char* p = text.data();
	size_t left = text.size();
	while (left > 0) {
		// A run of ASCII that needs no escape, as most of an address or an icon's data
		// is, goes on in one append.
		size_t run = 0;
		while (run < left && (uint8)p[run] < 0x80 && p[run] != '&' && p[run] != '<'
			&& p[run] != '>' && (p[run] != '"' || !in_value)) {
			run++;
		}
		if (run > 0) {
			fLine.append(p, run);
			p += run;
			left -= run;
			continue;
		}
		char c = *p;
		int32 length = 1;
		if (c == '&')
			fLine += "&amp;";
		else if (c == '<')
			fLine += "&lt;";
		else if (c == '>')
			fLine += "&gt;";
		else if (c == '"' && in_value)
			fLine += "&quot;";
		else if ((length = utf8_sequence((const uint8*)p, left)) > 0)
			fLine.append(p, length);
		else
			fLine += "\xEF\xBF\xBD";
		// A byte that begins no whole character is one U+FFFD.
		if (length <= 0)
			length = 1;
		p += length;
		left -= length;
	}
}

// Until the first bookmark the lines are held back, so that a source without one leaves
// nothing written, on standard output either, when the file is not finished.
void
netscape_writer::flush_line()
{
	if (fBookmarks > 0)
		write_line();
}

void
netscape_writer::write_line()
{
	fOut->Write(fLine.data(), fLine.size());
	fLine.clear();
}
