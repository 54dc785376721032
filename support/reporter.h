// The one way the programs print: messages and progress lines, with what came from the
// input or the command line made safe for a terminal, and a note of whether a failure
// was reported, from which the exit status follows.
#ifndef SUPPORT_REPORTER_H
#define SUPPORT_REPORTER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

// Writes format to stream as fprintf would, for the conversions c, s, d, i, u, x, X and o
// with the flags, widths, precisions and the length modifiers hh, h, l, ll, z, j and t
// that fprintf takes, and %%. In every %s and %c argument the bytes below 0x20 and 0x7F,
// the two bytes of each of U+0080 to U+009F (C2 80 to C2 9F) and every byte that is not
// part of a well-formed UTF-8 sequence are written as \t, \n, \r or \x and two lower-case
// hex digits, each byte on its own, so that a name can neither move the cursor nor break
// a line; a width counts the escaped bytes. Nothing is allocated.
void print_escaped(FILE* stream, const char* format, ...)
	__attribute__((format(printf, 2, 3)));
void vprint_escaped(FILE* stream, const char* format, va_list args);

// What a message is, for one that is kept to be printed later.
enum message_kind {
	failure_message,
	warning_message,
	progress_message
};

// Where a reporter that keeps its messages hands them, with the owner it was given: each
// as the bytes it prints, escaped, without the invocation name and the line feed that a
// failure and a warning get.
typedef void (*message_keeper)(void* owner, message_kind kind, const char* text,
	size_t length);

class reporter {
public:
	// Progress lines go to standard output unless another stream is named, as for a
	// program whose standard output is what it makes.
	explicit reporter(const char* invocation_name, FILE* progress_stream = stdout);

	// Something could not be read, made or written. One line on standard error: the
	// invocation name, ": ", the text and a line feed; the format holds no line feed.
	void failure(const char* format, ...) __attribute__((format(printf, 2, 3)));
	// Something was taken in part or left out, but nothing failed: the same form.
	void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
	// Progress lines, notices and the summary, on the progress stream exactly as format
	// says, line feeds and all.
	void progress(const char* format, ...) __attribute__((format(printf, 2, 3)));
	// A message of the kind given, with the one "%s" of format standing for argument: a
	// reader's message about an entry, said by the writer that names the entry.
	void say(message_kind kind, const char* format, const char* argument);

	// A progress line of the program's own that must not be printed before it is true,
	// such as the notice that a destination was made, which holds only once the run
	// keeps it: it waits until release(), or until the next progress line or failure
	// comes, and is forgotten by drop(). Warnings do not bring it out.
	void hold(const char* line) { fHeld = line; }
	void release();
	void drop() { fHeld = nullptr; }

	// A reporter that keeps its messages hands every failure, warning and progress line
	// to keep instead, and prints nothing itself; replay prints such a message with what
	// it would have brought about then (the held line out, the failure noted).
	void
	keep_messages(message_keeper keep, void* owner)
	{
		fKeep = keep;
		fKeeper = owner;
	}
	void replay(message_kind kind, const char* text, size_t length);

	bool failed() const { return fFailed; }
	const char* invocation_name() const { return fInvocationName; }

	// A line of the program's own on standard error, for a terminal, that says how far
	// it has come: drawn over the one before it (a carriage return, the text, an erase to
	// the end of the line), with the arguments escaped as in every message. It is
	// erased before anything else is printed, and drawn again only by the next call;
	// clear_status() erases it for good. The text must fit on one line of the terminal.
	void status(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void clear_status();

	// Whether writing to the progress stream failed (a pipe whose reader has gone, a full
	// disk): from the first failure on, the progress lines and the held line are left
	// out, and the program goes on without them. What was written is flushed first, so
	// that a failure still in the stream's buffer is found too.
	bool progress_lost();

private:
	void message(const char* format, va_list args);
	bool ProgressWritable();
	void NoteProgressWritten();
	void FlushStandardOutput();

	const char* fInvocationName;
	FILE* fProgressStream;
	bool fFailed;
	bool fProgressLost;
	bool fStatusShown;
	const char* fHeld;
	message_keeper fKeep;
	void* fKeeper;
};

#endif
