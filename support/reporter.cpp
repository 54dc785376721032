// The reporter and the escaping formatter under it.
#include "support/reporter.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "platform/UTF8.h"

namespace {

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

void
write_out(sink* out, const char* bytes, size_t length)
{
	if (out->text != nullptr)
		out->text->append(bytes, length);
	else
		fwrite(bytes, 1, length, out->stream);
}

void
flush(sink* out)
{
	if (out->used > 0)
		write_out(out, out->buffer, out->used);
	out->used = 0;
}

void
put(sink* out, const char* bytes, size_t length)
{
	if (out->used + length > sizeof(out->buffer)) {
		flush(out);
		if (length > sizeof(out->buffer)) {
			write_out(out, bytes, length);
			return;
		}
	}
	memcpy(out->buffer + out->used, bytes, length);
	out->used += length;
}

void
put_blanks(sink* out, size_t count)
{
	static const char blanks[] = "                                ";
	while (count > 0) {
		size_t some = count < sizeof(blanks) - 1 ? count : sizeof(blanks) - 1;
		put(out, blanks, some);
		count -= some;
	}
}

// How many bytes of a well-formed UTF-8 sequence start at bytes (of length left), 0 when
// none does, a sequence cut short included.
size_t
sequence_length(const unsigned char* bytes, size_t left)
{
	int32 available = left < 4 ? static_cast<int32>(left) : 4;
	int32 length = utf8_sequence(bytes, available);
	return length > 0 ? length : 0;
}

// How many bytes at bytes (of length left) go together, and whether they are shown as
// escapes: the controls of ASCII and of Latin-1 (U+0080 to U+009F, C2 80 to C2 9F), which
// a terminal may take for commands, and each byte that is not part of a well-formed
// sequence, which a terminal may join with what follows into one.
bool
next_unit(const char* bytes, size_t left, size_t* unit)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
	if (p[0] < 0x80) {
		*unit = 1;
		return p[0] < 0x20 || p[0] == 0x7F;
	}
	size_t length = sequence_length(p, left);
	if (length == 0) {
		*unit = 1;
		return true;
	}
	*unit = length;
	return length == 2 && p[0] == 0xC2 && p[1] <= 0x9F;
}

// The bytes that an escaped unit of that many bytes takes: \t, \n and \r take two,
// any other byte four.
size_t
escape_size(const char* bytes, size_t unit)
{
	if (unit == 1 && (bytes[0] == '\t' || bytes[0] == '\n' || bytes[0] == '\r'))
		return 2;
	return 4 * unit;
}

size_t
escaped_length(const char* bytes, size_t length)
{
	size_t total = 0;
	for (size_t i = 0; i < length;) {
		size_t unit;
		total += next_unit(bytes + i, length - i, &unit) ? escape_size(bytes + i, unit)
			: unit;
		i += unit;
	}
	return total;
}

// Copies the runs that need nothing whole and writes each other byte as its escape.
void
put_escaped(sink* out, const char* bytes, size_t length)
{
	static const char hex[] = "0123456789abcdef";
	const char* run = bytes;
	const char* end = bytes + length;
	for (const char* p = bytes; p < end;) {
		size_t unit;
		if (!next_unit(p, end - p, &unit)) {
			p += unit;
			continue;
		}
		put(out, run, p - run);
		for (size_t i = 0; i < unit; i++) {
			unsigned char c = p[i];
			char escape[4] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
			size_t size = 2;
			if (c == '\t')
				escape[1] = 't';
			else if (c == '\n')
				escape[1] = 'n';
			else if (c == '\r')
				escape[1] = 'r';
			else
				size = 4;
			put(out, escape, size);
		}
		p += unit;
		run = p;
	}
	put(out, run, end - run);
}

// A string or character argument, escaped and then padded to the width.
void
put_field(sink* out, const char* bytes, size_t length, int width, bool left)
{
	size_t shown = width > 0 ? escaped_length(bytes, length) : 0;
	size_t padding = width > 0 && (size_t)width > shown ? width - shown : 0;
	if (!left)
		put_blanks(out, padding);
	put_escaped(out, bytes, length);
	if (left)
		put_blanks(out, padding);
}

enum length_modifier { LENGTH_NONE, LENGTH_HH, LENGTH_H, LENGTH_L, LENGTH_LL, LENGTH_Z,
	LENGTH_J, LENGTH_T };

// Takes an integer argument of the length given, narrowed as fprintf would narrow it.
intmax_t
signed_argument(length_modifier length, va_list* args)
{
	switch (length) {
	case LENGTH_HH:
		return (signed char)va_arg(*args, int);
	case LENGTH_H:
		return (short)va_arg(*args, int);
	case LENGTH_L:
		return va_arg(*args, long);
	case LENGTH_LL:
		return va_arg(*args, long long);
	case LENGTH_Z:
		return va_arg(*args, ssize_t);
	case LENGTH_J:
		return va_arg(*args, intmax_t);
	case LENGTH_T:
		return va_arg(*args, ptrdiff_t);
	default:
		return va_arg(*args, int);
	}
}

uintmax_t
unsigned_argument(length_modifier length, va_list* args)
{
	switch (length) {
	case LENGTH_HH:
		return (unsigned char)va_arg(*args, unsigned int);
	case LENGTH_H:
		return (unsigned short)va_arg(*args, unsigned int);
	case LENGTH_L:
		return va_arg(*args, unsigned long);
	case LENGTH_LL:
		return va_arg(*args, unsigned long long);
	case LENGTH_Z:
		return va_arg(*args, size_t);
	case LENGTH_J:
		return va_arg(*args, uintmax_t);
	case LENGTH_T:
		return (uintmax_t)va_arg(*args, ptrdiff_t);
	default:
		return va_arg(*args, unsigned int);
	}
}

// Formats one integer with the C library; form takes the width, the precision and an
// intmax_t or uintmax_t. Digits hold nothing to escape.
void
put_integer(sink* out, const char* form, int width, int precision, bool is_signed,
	intmax_t value, uintmax_t unsigned_value)
{
	char text[64];
	int count = is_signed ? snprintf(text, sizeof(text), form, width, precision, value)
		: snprintf(text, sizeof(text), form, width, precision, unsigned_value);
	if (count < 0)
		return;
	if ((size_t)count < sizeof(text)) {
		put(out, text, count);
		return;
	}
	// Only a very large width gets here.
	flush(out);
	if (is_signed)
		fprintf(out->stream, form, width, precision, value);
	else
		fprintf(out->stream, form, width, precision, unsigned_value);
}

// Formats into the sink; see vprint_escaped.
void
format_into(sink* out, const char* format, va_list args)
{
	va_list rest;
	va_copy(rest, args);
	const char* p = format;
	while (*p != '\0') {
		const char* percent = strchr(p, '%');
		if (percent == nullptr) {
			put(out, p, strlen(p));
			break;
		}
		put(out, p, percent - p);
		p = percent + 1;
		if (*p == '%') {
			put(out, "%", 1);
			p++;
			continue;
		}

		// An integer's conversion is rebuilt with its width and precision taken as
		// arguments and its value at the widest type, so that one call of the C
		// library serves every form.
		char form[16];
		size_t form_length = 0;
		form[form_length++] = '%';
		bool left = false;
		while (*p != '\0' && strchr("-+ #0", *p) != nullptr) {
			if (*p == '-')
				left = true;
			if (form_length < 7)
				form[form_length++] = *p;
			p++;
		}
		int width = 0;
		if (*p == '*') {
			width = va_arg(rest, int);
			if (width < 0) {
				left = true;
				width = -width;
				form[form_length++] = '-';
			}
			p++;
		} else {
			for (; *p >= '0' && *p <= '9'; p++)
				width = width * 10 + (*p - '0');
		}
		int precision = -1;
		if (*p == '.') {
			p++;
			precision = 0;
			if (*p == '*') {
				precision = va_arg(rest, int);
				p++;
			} else {
				for (; *p >= '0' && *p <= '9'; p++)
					precision = precision * 10 + (*p - '0');
			}
		}

		length_modifier length = LENGTH_NONE;
		if (p[0] == 'h' && p[1] == 'h') {
			length = LENGTH_HH;
			p += 2;
		} else if (p[0] == 'l' && p[1] == 'l') {
			length = LENGTH_LL;
			p += 2;
		} else if (*p != '\0' && strchr("hlzjt", *p) != nullptr) {
			static const char letters[] = "hlzjt";
			static const length_modifier modifiers[] = {LENGTH_H, LENGTH_L, LENGTH_Z,
				LENGTH_J, LENGTH_T};
			length = modifiers[strchr(letters, *p) - letters];
			p++;
		}

		char conversion = *p;
		switch (conversion) {
		case 's': {
			const char* string = va_arg(rest, const char*);
			if (string == nullptr)
				string = "(null)";
			size_t bytes = precision >= 0 ? strnlen(string, precision) : strlen(string);
			put_field(out, string, bytes, width, left);
			break;
		}
		case 'c': {
			char c = (char)va_arg(rest, int);
			put_field(out, &c, 1, width, left);
			break;
		}
		case 'd':
		case 'i':
		case 'u':
		case 'x':
		case 'X':
		case 'o': {
			bool is_signed = conversion == 'd' || conversion == 'i';
			intmax_t value = 0;
			uintmax_t unsigned_value = 0;
			if (is_signed)
				value = signed_argument(length, &rest);
			else
				unsigned_value = unsigned_argument(length, &rest);
			memcpy(form + form_length, "*.*j", 4);
			form_length += 4;
			form[form_length++] = conversion;
			form[form_length] = '\0';
			put_integer(out, form, width, precision, is_signed, value, unsigned_value);
			break;
		}
		default:
			// A conversion this formatter does not know cannot take its argument
			// safely: the rest of the format is written as it stands.
			put(out, percent, strlen(percent));
			va_end(rest);
			return;
		}
		p++;
	}
	va_end(rest);
}

}	// namespace

void
vprint_escaped(FILE* stream, const char* format, va_list args)
{
	sink out;
	out.stream = stream;
	out.text = nullptr;
	out.used = 0;
	format_into(&out, format, args);
	flush(&out);
}

void
print_escaped(FILE* stream, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprint_escaped(stream, format, args);
	va_end(args);
}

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
