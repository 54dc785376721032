// The escaping formatter: the format's own text as it stands, each conversion parsed and
// its argument written, strings escaped, all through one bounded buffer.
#include "support/escaped_format.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/UTF8.h"
#include "support/reporter.h"

static void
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

namespace {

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

// One conversion of a format, as it was read after its '%'. An integer's conversion is
// rebuilt in form with its width and precision taken as arguments and its value at the
// widest type, so that one call of the C library serves every form: form holds the '%'
// and the flags, and gets the rest when the integer is written.
struct conversion {
	char form[16];
	size_t form_length;
	bool left;
	int width;
	int precision;	// -1 when there is none
	length_modifier length;
	char letter;	// '\0' when the format ends first
};

// Reads the flags at *p into the conversion: '-' aligns left, and each is kept for an
// integer's form. More flags than the form has room for would only repeat one.
void
parse_flags(const char** p, conversion* c)
{
	for (; **p != '\0' && strchr("-+ #0", **p) != nullptr; (*p)++) {
		if (**p == '-')
			c->left = true;
		if (c->form_length < 7)
			c->form[c->form_length++] = **p;
	}
}

// Reads a width or a precision at *p: its digits, or a '*' that takes the next argument.
int
parse_count(const char** p, va_list* args)
{
	if (**p == '*') {
		(*p)++;
		return va_arg(*args, int);
	}
	int count = 0;
	for (; **p >= '0' && **p <= '9'; (*p)++)
		count = count * 10 + (**p - '0');
	return count;
}

length_modifier
parse_length(const char** p)
{
	static const char letters[] = "hlzjt";
	static const length_modifier modifiers[] = {LENGTH_H, LENGTH_L, LENGTH_Z, LENGTH_J,
		LENGTH_T};
	const char* at = *p;
	if ((at[0] == 'h' || at[0] == 'l') && at[1] == at[0]) {
		*p += 2;
		return at[0] == 'h' ? LENGTH_HH : LENGTH_LL;
	}
	if (*at == '\0' || strchr(letters, *at) == nullptr)
		return LENGTH_NONE;
	(*p)++;
	return modifiers[strchr(letters, *at) - letters];
}

// Reads the conversion that starts after a '%', taking the arguments that its '*'s stand
// for, and gives where its letter is.
const char*
parse_conversion(const char* p, va_list* args, conversion* c)
{
	c->form_length = 0;
	c->form[c->form_length++] = '%';
	c->left = false;
	parse_flags(&p, c);
	bool argument_width = *p == '*';
	c->width = parse_count(&p, args);
	// A width taken from an argument may be negative, which stands for '-'.
	if (argument_width && c->width < 0) {
		c->left = true;
		c->width = -c->width;
		c->form[c->form_length++] = '-';
	}
	c->precision = -1;
	if (*p == '.') {
		p++;
		c->precision = parse_count(&p, args);
	}
	c->length = parse_length(&p);
	c->letter = *p;
	return p;
}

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
	// Only a very large width or precision gets here: the number goes straight where
	// the sink writes, a kept text grown once to hold it.
	flush(out);
	if (out->text != nullptr) {
		size_t at = out->text->size();
		out->text->resize(at + count + 1);
		char* room = &(*out->text)[at];
		if (is_signed)
			snprintf(room, count + 1, form, width, precision, value);
		else
			snprintf(room, count + 1, form, width, precision, unsigned_value);
		out->text->resize(at + count);
	} else if (is_signed) {
		fprintf(out->stream, form, width, precision, value);
	} else {
		fprintf(out->stream, form, width, precision, unsigned_value);
	}
}

// An integer argument, in the conversion's form finished for the widest types.
void
put_integer_argument(sink* out, conversion* c, va_list* args)
{
	bool is_signed = c->letter == 'd' || c->letter == 'i';
	intmax_t value = 0;
	uintmax_t unsigned_value = 0;
	if (is_signed)
		value = signed_argument(c->length, args);
	else
		unsigned_value = unsigned_argument(c->length, args);
	memcpy(c->form + c->form_length, "*.*j", 4);
	c->form_length += 4;
	c->form[c->form_length++] = c->letter;
	c->form[c->form_length] = '\0';
	put_integer(out, c->form, c->width, c->precision, is_signed, value, unsigned_value);
}

// Writes the argument of one conversion; false, with nothing taken, for a conversion
// this formatter does not know.
bool
put_argument(sink* out, conversion* c, va_list* args)
{
	switch (c->letter) {
	case 's': {
		const char* string = va_arg(*args, const char*);
		if (string == nullptr)
			string = "(null)";
		size_t bytes = c->precision >= 0 ? strnlen(string, c->precision) : strlen(string);
		put_field(out, string, bytes, c->width, c->left);
		return true;
	}
	case 'c': {
		char character = (char)va_arg(*args, int);
		put_field(out, &character, 1, c->width, c->left);
		return true;
	}
	case 'd':
	case 'i':
	case 'u':
	case 'x':
	case 'X':
	case 'o':
		put_integer_argument(out, c, args);
		return true;
	default:
		return false;
	}
}

}	// namespace

// Formats into the sink; see vprint_escaped. The format's own text goes as it stands, in
// runs up to the next '%'.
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
		if (percent[1] == '%') {
			put(out, "%", 1);
			p = percent + 2;
			continue;
		}
		conversion c;
		p = parse_conversion(percent + 1, &rest, &c);
		if (!put_argument(out, &c, &rest)) {
			// A conversion this formatter does not know cannot take its argument
			// safely: the rest of the format is written as it stands.
			put(out, percent, strlen(percent));
			break;
		}
		p++;
	}
	va_end(rest);
}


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

