// The reader of Netscape bookmark files: the scanner and the interpreter, as one reader.
#ifndef HTML_NETSCAPE_READER_H
#define HTML_NETSCAPE_READER_H

#include <stddef.h>

#include "bookmark/bookmark.h"
#include "html/interpreter.h"
#include "html/scanner.h"

class reporter;

// Whether an input that begins with these bytes is read as a Netscape bookmark file:
// always. The format has no mark that every browser's export keeps, and the scanner
// takes any bytes; an input without a folder or a link says so at its end.
bool netscape_takes(const char* head, size_t length);

class netscape_reader : public stream_reader {
public:
	// What is found goes to writer; the reader's own messages are printed through
	// report, which may hand them to the writer in their place.
	netscape_reader(bookmark_writer* writer, reporter* report);
	netscape_reader(const netscape_reader&) = delete;
	netscape_reader& operator=(const netscape_reader&) = delete;

	void read(const char* bytes, size_t length) override;
	// The pair still open at the end has no tag after it and is dropped; a link that
	// waits for the pair after it is written now.
	void end() override;

private:
	tag_interpreter fInterpreter;
	tag_scanner fScanner;
};

#endif
