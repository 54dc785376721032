// The command line: one parser for the three programs, each with its own table of
// options, and bmtree's options with their usage text.
#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

#include <stdio.h>

#include <string>

#include "platform/SupportDefs.h"
#include "support/reporter.h"
#include "support/version.h"


struct run_options {
	bool verbose = false;
	bool bookmark_bar = false;	// -b
	int32 length_limit = 511;	// the most UTF-8 bytes in an entry name, 1 to 511
};

// The outcomes of parsing; the first two are also the exit status.
enum parse_results {
	PARSE_HELP = 0,
	PARSE_ERROR = 1,
	PARSE_LENGTH_READ_AS_ZERO = 2,	// the word that -l took may be the source after all
	PARSE_GO_ON = 3,
	PARSE_VERSION = 4,	// the version was asked for and printed; the status is 0
	PARSE_HELP_WITHOUT_SOURCE = 5	// the usage text as asked, but status 1
};

// How -h weighs against the rest of the command line.
enum help_rules {
	// -h anywhere answers with the usage text and status 0, whatever else is there.
	HELP_ANSWERS_ALL,
	// Of -h and the options refused, the last one decides; the usage text that -h asked
	// for still ends with status 1 when the arguments are too few.
	HELP_IN_ORDER
};

// How a program words an option that it does not know, or one whose value is missing.
// Each keeps the words its users and scripts have always seen.
enum wrong_option_words {
	// getopt's own: "invalid option -- 'x'", "option requires an argument -- 'x'".
	GETOPT_WORDS,
	// The same, each followed by "Unknown option !" under the name and the version.
	GETOPT_WORDS_AND_NOTE,
	// "Unknown option -x", "Missing value after -x".
	SHORT_WORDS
};

// What one program takes on its command line. -h, --help and --version (the latter two
// only as the first argument) are every program's; -v is verbose wherever a program
// has it; "-" is an argument, not an option, and names standard input or output.
struct option_table {
	const char* program;	// the name that --version prints, whatever the invocation name
	bool verbose;	// whether the program takes -v
	// The program's other options as getopt takes them: each letter, with a colon after
	// it when it takes a value.
	const char* letters;
	int least_arguments;
	int most_arguments;	// -1: any number, those past the ones it uses ignored
	help_rules help;
	wrong_option_words words;
	// Prints the usage text, through the reporter's formatter, with the name the program
	// was invoked by.
	void (*print_usage)(FILE* stream, const char* invocation_name);
};

// Reads one program's command line by its table. The program's loop takes its own
// options from next(); the parser answers -h, -v, --help and --version itself and
// reports every wrong option through the reporter, and finish() says what the whole
// command line comes to. It reads with getopt, which leaves optind on the first argument.
class option_parser {
public:
	option_parser(const option_table& table, int argc, char* argv[]);

	// The letter of the next of the program's own options, with its value in *value
	// (nullptr for an option without one), or -1 when none is left.
	int next(const char** value);
	// Whether the value that next() gave was the word after the option rather than the
	// rest of the option's own word (-l 40, not -l40).
	bool value_in_own_word() const;

	// Refuses what the command line says (a value out of range), with a message under
	// the invocation name and the version; the command line is then wrong.
	void refuse(const char* message);
	// The outcome as the options read so far decide it, in the order of HELP_IN_ORDER,
	// and a program's own for the options that follow (PARSE_LENGTH_READ_AS_ZERO).
	int outcome() const { return fOutcome; }
	void set_outcome(int outcome) { fOutcome = outcome; }
	// Gives word, which an option took as its value, back as the first argument, when
	// it is the word right before the arguments; returns whether it did.
	bool give_back(const char* word);

	// The outcome of the whole command line, the arguments counted: PARSE_GO_ON, or what
	// answer() prints and ends with.
	int finish();
	bool verbose() const { return fVerbose; }
	int first_argument() const;

private:
	void WrongOption(bool value_missing, int letter);

	const option_table& fTable;
	int fArgc;
	char** fArgv;
	std::string fLetters;
	std::string fVersionedName;
	reporter fReport;
	reporter fVersionedReport;
	bool fStarted;
	bool fAnswered;	// --help or --version, which settle the command line at once
	bool fHelpAsked;
	bool fWrong;
	bool fVerbose;
	int fOutcome;
};

// Prints what a command line that does not go on asks for or deserves, the usage text
// on standard output when it was asked for and on standard error otherwise, and returns
// the exit status.
int answer(const option_table& table, int outcome, const char* invocation_name);

// Whether an argument names standard input or output rather than a file: "-" does, as
// for other tools; "./-" names a file of that name.
bool names_standard_stream(const char* argument);

// bmtree's options, with its usage text.
extern const option_table bmtree_options;

// Reads bmtree's options into options and leaves optind on the first positional
// argument. Prints its own messages, on standard error, and the version; the caller
// prints the usage text (answer()) unless the result is PARSE_GO_ON.
int parse_options(int argc, char* argv[], run_options* options);

#endif
