// The table of the formats that bmtree reads.
#include "cli/formats.h"

#include "html/netscape_reader.h"

static std::unique_ptr<stream_reader>
make_netscape(bookmark_writer* writer, reporter* report)
{
	return std::make_unique<netscape_reader>(writer, report);
}

static const source_format formats[] = {
	{"Netscape bookmark file", netscape_takes, make_netscape},
};

const source_format*
format_of(const char* head, size_t length)
{
	for (const source_format& format : formats) {
		if (format.takes(head, length))
			return &format;
	}
	return nullptr;
}

// The first byte that is neither a blank (space, tab, CR, LF) nor part of a UTF-8
// byte-order mark; the bytes are looked at only until it is found.
void
unread_format::take(const char* bytes, size_t length)
{
	static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
	for (size_t i = 0; i < length && fFirst < 0; i++) {
		unsigned char c = bytes[i];
		if (c == mark[fMarkAt]) {
			fMarkAt = (fMarkAt + 1) % 3;
		} else if (fMarkAt != 0) {
			fFirst = mark[0];
		} else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
			fFirst = c;
		}
	}
}

// Other browsers' JSON exports begin with an object or an array.
const char*
unread_format::hint() const
{
	if (fFirst == '{' || fFirst == '[')
		return " (it looks like JSON: export the bookmarks as HTML)";
	return "";
}
