// The Netscape bookmark file writer.
#include "html/netscape_writer.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/UTF8.h"
#include "icon/icon_png.h"

netscape_writer::netscape_writer(bm::BWholeFile* out, reporter* report)
	:
	fOut(out),
	fReport(report),
	fLeftOut(false),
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
netscape_writer::open_folder(const bookmark_folder& folder)
{
	fLevels.push_back(level{folder.title, folder.time, folder.role, false, folder_content()});
}

void
netscape_writer::close_folder()
{
	fLeftOut = false;
	if (fLevels.empty())
		return;
	folder_content content = fLevels.back().content;
	fLeftOut = content.left_out();
	if (!fLeftOut) {
		write_pending();
		indent(fLevels.size());
		put("</DL><p>\n");
		flush_line();
	}
	fLevels.pop_back();
	if (!fLevels.empty())
		fLevels.back().content.add_folder(content);
}

void
netscape_writer::add_other()
{
	if (!fLevels.empty())
		fLevels.back().content.add_file();
}

void
netscape_writer::message(message_kind kind, const char* text, size_t length)
{
	fReport->replay(kind, text, length);
}

void
netscape_writer::message_about(message_kind kind, const char* format, const char* title)
{
	fReport->say(kind, format, title);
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
		put_date(l.time);
		if (l.role == ROLE_TOOLBAR)
			put(" PERSONAL_TOOLBAR_FOLDER=\"true\"");
		put(">");
		put_escaped(l.title.data(), l.title.size(), false);
		put("</H3>\n");
		indent(depth + 1);
		put("<DL><p>\n");
		flush_line();
		l.written = true;
		fFolders++;
	}
}

void
netscape_writer::add_bookmark(const bookmark_link& link)
{
	// The icon first, as its encoding uses the one room it is kept in.
	const char* icon = nullptr;
	size_t icon_length = 0;
	const bookmark_icon& given = link.icon;
	if (given.form == ICON_ADDRESS) {
		icon = given.address;
		icon_length = given.length;
	} else if ((given.form == ICON_INDEXED
			&& icon_data_url(given.small, given.large, nullptr, 0, &fIcon))
		|| (given.form == ICON_VECTOR
			&& icon_data_url(nullptr, nullptr, given.address, given.length, &fIcon))) {
		icon = fIcon.data();
		icon_length = fIcon.size();
	}
	write_pending();
	if (!fLevels.empty())
		fLevels.back().content.add_bookmark();
	indent(fLevels.size() + 1);
	put("<DT><A HREF=\"");
	put_escaped(link.url, true);
	put("\"");
	put_date(link.time);
	if (icon_length > 0) {
		put(" ICON=\"");
		put_escaped(icon, icon_length, true);
		put("\"");
	}
	if (link.keywords[0] != '\0') {
		put(" TAGS=\"");
		put_escaped(link.keywords, true);
		put("\"");
	}
	put(">");
	put_escaped(link.title, false);
	put("</A>\n");
	if (link.description[0] != '\0') {
		indent(fLevels.size() + 1);
		put("<DD>");
		put_escaped(link.description, false);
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

// A date as Firefox writes it: seconds since 1970, left out when there is none or it is
// not after 1970.
void
netscape_writer::put_date(const entry_time& time)
{
	if (!time.present || time.seconds <= 0)
		return;
	char text[40];
	snprintf(text, sizeof(text), " ADD_DATE=\"%" PRId64 "\"", time.seconds);
	fLine += text;
}

// The text with '&', '<' and '>' escaped, and '"' too in an attribute's value; each byte
// that is not part of a well-formed UTF-8 character becomes U+FFFD.
void
netscape_writer::put_escaped(const char* text, size_t length, bool in_value)
{
	const char* p = text;
	size_t left = length;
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

void
netscape_writer::put_escaped(const char* text, bool in_value)
{
	put_escaped(text, strlen(text), in_value);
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
