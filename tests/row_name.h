// Names for the rows of parameterised tests, so that ctest lists each row by what it holds.
#ifndef TESTS_ROW_NAME_H
#define TESTS_ROW_NAME_H

#include <ctype.h>

#include <string>
#include <vector>

// text as a test name: its words (runs of letters and digits) each with a capital, joined,
// since a test name takes nothing else, and each dot that stands alone as "Dot"; "Nothing"
// for a text without a word.
inline std::string
row_name(const std::string& text)
{
	std::string name;
	bool word_start = true;
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		if (c == '.' && (i == 0 || !isalnum((unsigned char)text[i - 1]))
			&& (i + 1 == text.size() || !isalnum((unsigned char)text[i + 1]))) {
			// A dot that stands alone, as in a name "." or "..", is a word of its own,
			// so that such rows keep names apart.
			name += "Dot";
			word_start = true;
			continue;
		}
		if (c == '\'') {
			continue;	// "entry's" is one word
		}
		if (!isalnum(c) || c > 0x7F) {
			word_start = true;
			continue;
		}
		name += word_start ? (char)toupper(c) : (char)c;
		word_start = false;
	}
	return name.empty() ? "Nothing" : name;
}

// A command line as a test name: "NoArguments" for none.
inline std::string
row_name(const std::vector<std::string>& args)
{
	std::string text;
	for (const std::string& a : args)
		text += " " + a;
	return args.empty() ? "NoArguments" : row_name(text);
}

#endif
