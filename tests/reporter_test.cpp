// The writer library's reporter: the escaping formatter and what a failure leaves noted.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/reporter.h"

namespace {

std::string
printed(const char* format, ...)
{
	char* bytes = nullptr;
	size_t size = 0;
	FILE* stream = open_memstream(&bytes, &size);
	va_list args;
	va_start(args, format);
	vprint_escaped(stream, format, args);
	va_end(args);
	fclose(stream);
	std::string text(bytes, size);
	free(bytes);
	return text;
}

}	// namespace

// Every byte below 0x20 and 0x7F, the C1 controls and every byte outside well-formed UTF-8
// is escaped; everything else passes as it is, the backslash and UTF-8 characters
// included.
TEST(Reporter, EscapesControlBytes)
{
	static const struct { const char* input; const char* shown; } cases[] = {
		{"plain text", "plain text"},
		{"\t\n\r", "\\t\\n\\r"},
		{"\x1B[2J", "\\x1b[2J"},	// the sequence that clears a terminal
		{"\x1B]0;title\x07", "\\x1b]0;title\\x07"},
		{"\x01\x1F\x7F", "\\x01\\x1f\\x7f"},
		{" ~", " ~"},	// the first and the last byte that are shown as they are
		{"a\\b", "a\\b"},
		{"%d", "%d"},	// an argument is not a format
		{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9A", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9A"},
		{"\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"},	// U+00A0 and U+00BF follow the controls
		// U+0080 to U+009F: CSI (U+009B) starts a terminal command as ESC [ does.
		{"\xC2\x80\xC2\x9B" "2J\xC2\x9F", "\\xc2\\x80\\xc2\\x9b" "2J\\xc2\\x9f"},
		// Bytes that are no part of a well-formed sequence, each on its own: stray
		// continuation bytes, a lead byte cut short or followed by a wrong byte, leads
		// that are never valid, an overlong form, a surrogate, a value past U+10FFFF.
		{"\x80\x9B\xFF", "\\x80\\x9b\\xff"},
		{"\xC3", "\\xc3"},
		{"\xE2\x82", "\\xe2\\x82"},
		{"\xC3(", "\\xc3("},
		{"\xE2\x82\xC3\xA9", "\\xe2\\x82\xC3\xA9"},
		{"\xC0\xAF\xC1\xBF\xF5\x80", "\\xc0\\xaf\\xc1\\xbf\\xf5\\x80"},
		{"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
		{"\xED\xA0\x80", "\\xed\\xa0\\x80"},
		{"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
		{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},	// U+10FFFF, the last character
		{"", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.input));
		EXPECT_EQ(printed("%s", c.input), c.shown);
		EXPECT_EQ(printed("[%s]", c.input), std::string("[") + c.shown + "]");
	}
	EXPECT_EQ(printed("%c%c", '\n', 'x'), "\\nx");
	// The format's own bytes are the program's and are not escaped.
	EXPECT_EQ(printed("\t%s\n", "\x1B"), "\t\\x1b\n");
	// A width counts the bytes shown.
	EXPECT_EQ(printed("%*s|", 6, "\x01"), "  \\x01|");
	EXPECT_EQ(printed("%-6s|", "\n"), "\\n    |");
	EXPECT_EQ(printed("%*s|", 9, "\xC2\x85"), " \\xc2\\x85|");
	EXPECT_EQ(printed("%*s|", 3, "\xC3\xA9"), " \xC3\xA9|");
	// A precision that cuts a character leaves its first bytes, which are escaped.
	EXPECT_EQ(printed("%.1s", "\xC3\xA9"), "\\xc3");
	// A string longer than the formatter's buffer comes out whole.
	std::string long_text(5000, 'x');
	long_text[4000] = '\n';
	std::string expected = long_text.substr(0, 4000) + "\\n" + long_text.substr(4001);
	EXPECT_EQ(printed("%s", long_text.c_str()), expected);
}

// Without anything to escape, the formatter writes what fprintf would.
TEST(Reporter, FormatsAsPrintfDoes)
{
#define EXPECT_AS_PRINTF(...) \
	do { \
		char expected[256]; \
		snprintf(expected, sizeof(expected), __VA_ARGS__); \
		EXPECT_EQ(printed(__VA_ARGS__), expected); \
	} while (false)
	EXPECT_AS_PRINTF("Summary: %d dirs and %d urls created.", 12, -3);
	EXPECT_AS_PRINTF("%u %ld %lld %zu %jd", 4000000000u, -5L, 1LL << 40, (size_t)7,
		(intmax_t)-9);
	EXPECT_AS_PRINTF("%x %X %o %#x %05d %-5d| %+d % d", 255, 255, 8, 255, 42, 42, 1, 2);
	EXPECT_AS_PRINTF("%hhd %hd %hhu", 300, 70000, 300);
	EXPECT_AS_PRINTF("%*d|%-*d|%.3d|%*.*d", 6, 1, 6, 2, 7, 8, 3, 9);
	EXPECT_AS_PRINTF("%.2s|%10s|%-10s|%*s", "abc", "right", "left", 4, "");
	EXPECT_AS_PRINTF("100%% of %s", "it");
	EXPECT_AS_PRINTF("%200d", 1);
	// A width from an argument may be negative, which aligns left; a precision from one
	// cuts a string; flags come in any order and number.
	EXPECT_AS_PRINTF("%*d|%*s|%-*x|", -4, 7, -3, "s", -5, 255u);
	EXPECT_AS_PRINTF("%.*s|%.*d|%.0d|", 2, "abc", 4, 5, 0);
	EXPECT_AS_PRINTF("%-+5d|% 05d|%#o|%0#8X|%td|%hhx", 3, 4, 8u, 255u, (ptrdiff_t)-6, 511u);
	EXPECT_AS_PRINTF("%.100d", -12);
#undef EXPECT_AS_PRINTF
}

// A failure is noted, a warning is not; both are one line on standard error after the
// invocation name, which is shown as it is.
TEST(Reporter, NotesFailuresOnly)
{
	reporter report("bmtree");
	testing::internal::CaptureStderr();
	report.warning("Tag of \"%s\" was cut to %d bytes !", "a\nb", 1048576);
	bool after_warning = report.failed();
	report.failure("File \"%s\" could not be created: %s !", "x", "Is a directory");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_FALSE(after_warning);
	EXPECT_TRUE(report.failed());
	EXPECT_EQ(err, "bmtree: Tag of \"a\\nb\" was cut to 1048576 bytes !\n"
		"bmtree: File \"x\" could not be created: Is a directory !\n");
}

namespace {

struct kept_message {
	message_kind kind;
	std::string text;
};

void
keep(void* owner, message_kind kind, const char* text, size_t length)
{
	static_cast<std::vector<kept_message>*>(owner)->push_back({kind, std::string(text, length)});
}

}	// namespace

// A reporter that keeps its messages prints nothing and notes nothing; each message
// replayed through another is then the bytes that reporter would have printed itself (the
// escapes made when the message was kept), with what it brings about: a failure noted, and
// the held line out before a failure or a progress line but not before a warning.
TEST(Reporter, KeptMessagesReplayAsPrinted)
{
	std::vector<kept_message> kept;
	reporter keeping("bmtree");
	keeping.keep_messages(keep, &kept);
	reporter direct("bmtree");
	reporter replaying("bmtree");
	direct.hold("[held]\n");
	replaying.hold("[held]\n");

	const char* name = "a\x1b[2Jb\xe9";
	std::string out[2], err[2];	// of printing directly, and of keeping and replaying
	for (int pass = 0; pass < 2; pass++) {
		reporter* report = pass == 0 ? &direct : &keeping;
		fflush(stdout);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		report->warning("Link \"%s\" has no address: left out !", name);
		report->progress("ERROR: Couldn't convert %s \"%s\": %s.\n", "title", name, "Bad");
		// A number wider than the formatter's own room takes another way out.
		report->progress("%*d|\n", 100, 5);
		report->failure("File \"%.3s\" could not be created: %d !", name, 7);
		if (pass == 1) {
			EXPECT_FALSE(keeping.failed());
			for (const kept_message& message : kept)
				replaying.replay(message.kind, message.text.data(), message.text.size());
		}
		fflush(stdout);
		out[pass] = testing::internal::GetCapturedStdout();
		err[pass] = testing::internal::GetCapturedStderr();
	}
	ASSERT_EQ(kept.size(), 4u);
	EXPECT_EQ(kept[0].kind, warning_message);
	EXPECT_EQ(kept[1].kind, progress_message);
	EXPECT_EQ(kept[2].kind, progress_message);
	EXPECT_EQ(kept[3].kind, failure_message);
	EXPECT_EQ(out[1], out[0]);
	EXPECT_EQ(err[1], err[0]);
	EXPECT_EQ(out[0], "[held]\nERROR: Couldn't convert title \"a\\x1b[2Jb\\xe9\": Bad.\n"
		+ std::string(99, ' ') + "5|\n");
	EXPECT_EQ(err[0], "bmtree: Link \"a\\x1b[2Jb\\xe9\" has no address: left out !\n"
		"bmtree: File \"a\\x1b[\" could not be created: 7 !\n");
	EXPECT_TRUE(direct.failed());
	EXPECT_TRUE(replaying.failed());
	EXPECT_FALSE(keeping.failed());
}

// A progress stream that fails (a pipe whose reader has gone) is lost, whether the failure
// came at a line or stayed in the stream's buffer, and the loss itself is no failure: the
// program decides what it means. A stream that takes everything is not lost.
TEST(Reporter, LosesAProgressStreamThatFailed)
{
	// The test program must see the failed write, not end by SIGPIPE.
	struct sigaction ignore = {}, old;
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &old);
	for (bool reader_gone : {false, true}) {
		SCOPED_TRACE(reader_gone ? "reader gone" : "reader there");
		int ends[2];
		ASSERT_EQ(pipe(ends), 0);
		if (reader_gone)
			close(ends[0]);
		FILE* stream = fdopen(ends[1], "w");
		ASSERT_NE(stream, nullptr);
		reporter report("bmtree", stream);
		report.progress("one\n");
		fflush(stream);
		report.progress("two\n");
		report.hold("[held]\n");
		report.release();
		report.replay(progress_message, "three\n", 6);
		EXPECT_EQ(report.progress_lost(), reader_gone);
		EXPECT_FALSE(report.failed());
		fclose(stream);
		if (!reader_gone) {
			char bytes[64];
			ssize_t count = read(ends[0], bytes, sizeof(bytes));
			close(ends[0]);
			EXPECT_EQ(std::string(bytes, count > 0 ? count : 0),
				"one\ntwo\n[held]\nthree\n");
		}
	}
	sigaction(SIGPIPE, &old, nullptr);
}
