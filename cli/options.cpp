// Option parsing and the usage text.
#include "cli/options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "support/reporter.h"

// -l with 0 (or with no number at all) means 32, the length that the converter once took
// without -l; without -l names keep up to 255 bytes, the most a name ever has.
static const int32 default_length = 32;
static const long max_length = 511;

int
parse_options(int argc, char* argv[], run_options* options)
{
	// getopt's own messages would bypass the reporter: they are made here, in its words.
	// The program's own messages name the version after the invocation name.
	opterr = 0;
	reporter report(argv[0]);
	std::string versioned_name = std::string(argv[0]) + " " + VERSION;
	reporter version_report(versioned_name.c_str());

	if (argc <= 1)
		return PARSE_ERROR;
	// The two long options that every tool answers, as the first argument, before getopt
	// would take them apart letter by letter.
	if (strcmp(argv[1], "--help") == 0)
		return PARSE_HELP;
	if (strcmp(argv[1], "--version") == 0) {
		print_escaped(stdout, "bmtree %s\n", VERSION);
		return PARSE_VERSION;
	}

	int parse_result = PARSE_GO_ON;
	// The word that the last -l reading as 0 took from the command line, when it was a
	// word of its own; nullptr when its value stood in the option's own word (-l0).
	const char* taken_word = nullptr;
	int option;
	while ((option = getopt(argc, argv, ":bhvl:")) != -1) {
		switch (option) {
		case 'h':
			parse_result = PARSE_HELP;
			break;
		case 'v':
			options->verbose = true;
			break;
		case 'b':
			options->bookmark_bar = true;
			break;
		case 'l': {
			long value = strtol(optarg, nullptr, 10);
			if (value == 0) {
				options->length_limit = default_length;
				parse_result = PARSE_LENGTH_READ_AS_ZERO;
				taken_word = optarg == argv[optind - 1] ? optarg : nullptr;
			} else if (value < 1 || value > max_length) {
				version_report.failure("Length must be between 1 and 511 !");
				parse_result = PARSE_ERROR;
			} else {
				options->length_limit = value;
			}
			break;
		}
		case ':':
			report.failure("option requires an argument -- '%c'", optopt);
			version_report.failure("Unknown option !");
			parse_result = PARSE_ERROR;
			break;
		case '?':
			report.failure("invalid option -- '%c'", optopt);
			version_report.failure("Unknown option !");
			parse_result = PARSE_ERROR;
			break;
		default:
			break;
		}
	}

	if (parse_result == PARSE_LENGTH_READ_AS_ZERO) {
		// The taken word goes back only when it is the word right before the first
		// positional argument; otherwise another option stands there, which must not be
		// read as the source.
		if (taken_word == nullptr) {
			parse_result = PARSE_GO_ON;
		} else if (optind >= 2 && argv[optind - 1] == taken_word) {
			optind--;
			parse_result = PARSE_GO_ON;
		} else {
			version_report.failure("Missing length after -l !");
			parse_result = PARSE_ERROR;
		}
	}
	if (optind > argc - 1)
		parse_result = parse_result == PARSE_HELP ? PARSE_HELP_WITHOUT_SOURCE : PARSE_ERROR;
	return parse_result;
}

void
print_usage(FILE* stream, const char* name)
{
	print_escaped(stream,
		"%s %s - a Netscape bookmark converter, by the bmtree authors.\n"
		"It is free software under the MIT licence; if you like it, please send us a note.\n"
		"\n"
		"Usage: %s [-h] [-v] [-b] [-l <length>] <Netscape-Bookmark-File> [Be-Bookmark-Path]\n"
		"       %s --help | --version\n"
		"\n"
		"-h\t shows this help\n"
		"-v\t turns on verbose mode (shows files and directories created)\n"
		"-b\t names the toolbar's folder \"Bookmark bar\", WebPositive's bookmark bar\n"
		"-l\t limits the length of the created bookmark-files to <length>, default is 255\n"
		"  \t (1 to 511 bytes, though no name is longer than 255; -l0 means 32)\n"
		"--help\t  as the first argument: shows this help\n"
		"--version as the first argument: shows the version\n"
		"\n"
		"<Netscape-Bookmark-File> specifies where your Bookmarkfile is located;\n"
		"       - reads it from standard input.\n"
		"<Be-Bookmark-Path>       specifies the root of the Be-Bookmark-directory.\n"
		"       It defaults to NetPositive's settings-directory and you should not\n"
		"       need to change it unless you use another browser (BeZilla finally ?:).\n"
		"\n"
		"Note 1:\t Currently only Netscape Bookmarkfiles are supported.\n"
		"Note 2:\t Bookmark-files are OVERWRITTEN and updated, so please back up\n"
		"       \t your old bookmarkfiles to go sure nothing unwanted happens.\n"
		"       \t NetPositive's Bookmark-directory normally is:\n"
		"       \t \"/boot/home/config/settings/NetPositive/Bookmarks/\"\n"
		"Note 3:\t A Be-Bookmark-Path ending in .zip writes a zip archive instead,\n"
		"       \t which Haiku's unzip restores with all attributes.\n",
		name, VERSION, name, name);
}
