// The escaping formatter under the reporter: what one call prints, gathered in a bounded
// buffer, with every argument made safe for a terminal (see print_escaped).
#ifndef SUPPORT_ESCAPED_FORMAT_H
#define SUPPORT_ESCAPED_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include <string>

// What one call prints is gathered here and handed to the stream at the end, so that a
// message on the unbuffered standard error costs one write, and two programs writing to
// one terminal do not cut each other's lines.
// A message that is kept to be printed later goes into text instead of a stream.
struct sink {
	FILE* stream;
	std::string* text;
	size_t used;
	char buffer[1024];
};

// Adds bytes to what the sink holds, handing it on first when they would not fit.
void put(sink* out, const char* bytes, size_t length);
// Hands on what the sink holds.
void flush(sink* out);
// Formats into the sink as print_escaped does; the sink is not flushed.
void format_into(sink* out, const char* format, va_list args);

#endif
