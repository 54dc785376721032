// The reporter.
#include "support/reporter.h"

#include <string.h>

#include <string>

#include "support/escaped_format.h"

reporter::reporter(const char* invocation_name, FILE* progress_stream)
	:
	fInvocationName(invocation_name),
	fProgressStream(progress_stream),
	fFailed(false),
	fProgressLost(false),
	fStatusShown(false),
	fHeld(nullptr),
	fKeep(nullptr),
	fKeeper(nullptr)
{
}

// A stream that failed once is not written again: its buffer may hold the part of a line
// that did not go out, and the next write would only fail the same way.
bool
reporter::ProgressWritable()
{
	return !fProgressLost;
}

void
reporter::NoteProgressWritten()
{
	if (ferror(fProgressStream))
		fProgressLost = true;
}

// What the program printed on standard output so far goes out before a message, so that
// the two streams keep their order in one file or terminal; standard output as a progress
// stream that failed is not tried again.
void
reporter::FlushStandardOutput()
{
	if (fProgressStream != stdout) {
		fflush(stdout);
		return;
	}
	if (ProgressWritable() && fflush(stdout) != 0)
		fProgressLost = true;
}

bool
reporter::progress_lost()
{
	if (!fProgressLost && fflush(fProgressStream) != 0)
		fProgressLost = true;
	NoteProgressWritten();
	return fProgressLost;
}

void
reporter::status(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	sink out;
	out.stream = stderr;
	out.text = nullptr;
	out.used = 0;
	put(&out, "\r", 1);
	format_into(&out, format, args);
	put(&out, "\033[K", 3);
	flush(&out);
	va_end(args);
	fStatusShown = true;
}

void
reporter::clear_status()
{
	if (!fStatusShown)
		return;
	fStatusShown = false;
	fputs("\r\033[K", stderr);
}

void
reporter::release()
{
	if (fHeld == nullptr)
		return;
	clear_status();
	const char* line = fHeld;
	fHeld = nullptr;
	if (!ProgressWritable())
		return;
	fputs(line, fProgressStream);
	NoteProgressWritten();
}

// Hands the keeper the message as it would be printed, escapes and all.
static void
hand_over(message_keeper keep, void* owner, message_kind kind, const char* format,
	va_list args)
{
	std::string text;
	sink out;
	out.stream = nullptr;
	out.text = &text;
	out.used = 0;
	format_into(&out, format, args);
	flush(&out);
	keep(owner, kind, text.data(), text.size());
}

// The invocation name is what the user typed to start the program, and is shown as it
// is, like the usage text. What the program printed on standard output so far goes out
// first.
void
reporter::message(const char* format, va_list args)
{
	clear_status();
	FlushStandardOutput();
	sink out;
	out.stream = stderr;
	out.text = nullptr;
	out.used = 0;
	put(&out, fInvocationName, strlen(fInvocationName));
	put(&out, ": ", 2);
	format_into(&out, format, args);
	put(&out, "\n", 1);
	flush(&out);
}

void
reporter::failure(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	if (fKeep != nullptr) {
		hand_over(fKeep, fKeeper, failure_message, format, args);
	} else {
		release();
		fFailed = true;
		message(format, args);
	}
	va_end(args);
}

void
reporter::warning(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	if (fKeep != nullptr)
		hand_over(fKeep, fKeeper, warning_message, format, args);
	else
		message(format, args);
	va_end(args);
}

void
reporter::progress(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	if (fKeep != nullptr) {
		hand_over(fKeep, fKeeper, progress_message, format, args);
	} else {
		release();
		if (ProgressWritable()) {
			clear_status();
			vprint_escaped(fProgressStream, format, args);
			NoteProgressWritten();
		}
	}
	va_end(args);
}

void
reporter::say(message_kind kind, const char* format, const char* argument)
{
	if (kind == failure_message)
		failure(format, argument);
	else if (kind == warning_message)
		warning(format, argument);
	else
		progress(format, argument);
}

// A kept message has been escaped already, so it is printed as it stands, through the
// same sink, with what its kind brings about.
void
reporter::replay(message_kind kind, const char* text, size_t length)
{
	if (kind != warning_message)
		release();
	if (kind == failure_message)
		fFailed = true;
	clear_status();
	sink out;
	out.text = nullptr;
	out.used = 0;
	if (kind == progress_message) {
		if (!ProgressWritable())
			return;
		out.stream = fProgressStream;
	} else {
		FlushStandardOutput();
		out.stream = stderr;
		put(&out, fInvocationName, strlen(fInvocationName));
		put(&out, ": ", 2);
	}
	put(&out, text, length);
	if (kind != progress_message)
		put(&out, "\n", 1);
	flush(&out);
	if (kind == progress_message)
		NoteProgressWritten();
}
