// The table of the formats that bmtree reads. Each row says, from the first bytes of an
// input, whether its reader takes it, and makes that reader; the run picks the first row
// that takes the input and joins its reader to the writer. A new format is one more row
// and a reader in a room of its own.
#ifndef CLI_FORMATS_H
#define CLI_FORMATS_H

#include <stddef.h>

#include <memory>

#include "bookmark/bookmark.h"

class reporter;

struct source_format {
	const char* name;
	// Whether the format's reader takes an input that begins with head: the first block
	// read, or the whole input when it is shorter.
	bool (*takes)(const char* head, size_t length);
	// The reader, telling writer what it finds and printing its messages through report.
	std::unique_ptr<stream_reader> (*make)(bookmark_writer* writer, reporter* report);
};

// The first row that takes an input that begins with head, or nullptr when none does.
const source_format* format_of(const char* head, size_t length);

// What the table makes of an input whose reader found nothing: a format that bmtree knows
// by its first byte but does not read. It is told the input's bytes in order until it
// has seen enough.
class unread_format {
public:
	void take(const char* bytes, size_t length);
	// What follows "No folders or links found in <file>": how to get a file bmtree
	// reads, or "".
	const char* hint() const;

private:
	int fFirst = -1;	// the first byte that is neither a blank nor of a byte-order mark
	int fMarkAt = 0;	// how much of a UTF-8 byte-order mark was seen just before
};

#endif
