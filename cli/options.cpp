// Option parsing and the usage text.
#include "cli/options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

const char VERSION[] = "1.1.0";

// -l with 0 (or with no number at all) means the default length of 32.
static const int32 default_length = 32;
static const long max_length = 511;

int
parse_options(int argc, char* argv[], run_options* options)
{
	if (argc <= 1)
		return PARSE_ERROR;
	// The two long options that every tool answers, as the first argument, before getopt
	// would take them apart letter by letter.
	if (strcmp(argv[1], "--help") == 0)
		return PARSE_HELP;
	if (strcmp(argv[1], "--version") == 0) {
		printf("bmtree %s\n", VERSION);
		return PARSE_VERSION;
	}

	int parse_result = PARSE_GO_ON;
	// The word that the last -l reading as 0 took from the command line, when it was a
	// word of its own; nullptr when its value stood in the option's own word (-l0).
	const char* taken_word = nullptr;
	int option;
	while ((option = getopt(argc, argv, "bhvl:")) != -1) {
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
				parse_result = PARSE_GIVE_BACK;
				taken_word = optarg == argv[optind - 1] ? optarg : nullptr;
			} else if (value < 1 || value > max_length) {
				printf("%s %s: Length must be between 1 and 511 !\n", argv[0], VERSION);
				parse_result = PARSE_ERROR;
			} else {
				options->length_limit = value;
			}
			break;
		}
		case '?':
			printf("%s %s: Unknown option !\n", argv[0], VERSION);
			parse_result = PARSE_ERROR;
			break;
		default:
			break;
		}
	}

	if (parse_result == PARSE_GIVE_BACK) {
		// The taken word goes back only when it is the word right before the first
		// positional argument; otherwise another option stands there, which must not be
		// read as the source.
		if (taken_word == nullptr) {
			parse_result = PARSE_GO_ON;
		} else if (optind >= 2 && argv[optind - 1] == taken_word) {
			optind--;
			parse_result = PARSE_GO_ON;
		} else {
			printf("%s %s: Missing length after -l !\n", argv[0], VERSION);
			parse_result = PARSE_ERROR;
		}
	}
	if (optind > argc - 1)
		parse_result = PARSE_ERROR;
	return parse_result;
}

void
USAGE(char* invocation_name)
{
	printf("%s %s - a Netscape bookmark converter, by the bmtree authors.\n",
		invocation_name, VERSION);
	printf("It is free software under the MIT licence; if you like it, please send us a "
		"note.\n\n");
	printf("Usage: %s [-h] [-v] [-b] [-l <length>] <Netscape-Bookmark-File> [Be-Bookmark-Path]\n\n",
		invocation_name);
	printf("-h\t shows this help\n");
	printf("-v\t turns on verbose mode (shows files and directories created)\n");
	printf("-b\t names the toolbar's folder \"Bookmark bar\", WebPositive's bookmark bar\n");
	printf("-l\t limits the length of the created bookmark-files to <length>, default is 32\n\n");
	printf("<Netscape-Bookmark-File> specifies where your Bookmarkfile is located.\n");
	printf("<Be-Bookmark-Path>       specifies the root of the Be-Bookmark-directory.\n");
	printf("       It defaults to NetPositive's settings-directory and you should not\n");
	printf("       need to change it unless you use another browser (BeZilla finally ?:).\n\n");
	printf("Note 1:\t Currently only Netscape Bookmarkfiles are supported.\n");
	printf("Note 2:\t Bookmark-files are OVERWRITTEN and updated, so please back up\n");
	printf("       \t your old bookmarkfiles to go sure nothing unwanted happens.\n");
	printf("       \t NetPositive's Bookmark-directory normally is:\n");
	printf("       \t \"/boot/home/config/settings/NetPositive/Bookmarks/\"\n");
	printf("Note 3:\t A Be-Bookmark-Path ending in .zip writes a zip archive instead,\n");
	printf("       \t which Haiku's unzip restores with all attributes.\n");
}
