// The reader of Netscape bookmark files.
#include "html/netscape_reader.h"

bool
netscape_takes(const char*, size_t)
{
	return true;
}

static void
interpret_pair(void* interpreter, tag_pair* pair)
{
	handle_tag_pair(static_cast<tag_interpreter*>(interpreter), pair);
}

netscape_reader::netscape_reader(bookmark_writer* writer, reporter* report)
{
	fInterpreter.writer = writer;
	fInterpreter.report = report;
	prepare_scanner(&fScanner, interpret_pair, &fInterpreter);
}

void
netscape_reader::read(const char* bytes, size_t length)
{
	scan_bytes(&fScanner, bytes, length);
}

void
netscape_reader::end()
{
	handle_end_of_input(&fInterpreter);
}
