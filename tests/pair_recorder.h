// The tests' recorder of the pairs a scanner hands over, and the inputs they build from
// patterned bytes.
#ifndef TESTS_PAIR_RECORDER_H
#define TESTS_PAIR_RECORDER_H

#include <stddef.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "html/scanner.h"

typedef std::vector<std::pair<std::string, std::string>> pair_list;

struct pair_recorder {
	pair_list pairs;
	std::vector<std::pair<bool, bool>> cuts;	// of the tag and the text, pair by pair
	bool scribble = false;
	int names_not_empty = 0;
};

// Writes brackets and comment openers over count bytes at p, so that any byte a scanner
// took back from them would change what follows.
inline void
scribble_over(char* p, size_t count, size_t offset)
{
	for (size_t i = 0; i < count; i++)
		p[i] = "!--<>"[(i + offset) % 5];
}

// Copies the pair, since the scanner lends its own buffers for the length of the call.
// A scribbling recorder then overwrites all three buffers, over the pair's lengths and
// the room of the smallest buffer alike, and the lengths themselves: more than the
// interpreter ever rewrites, so that the scanner is shown to take nothing back.
inline void
record_pair(void* context, tag_pair* pair)
{
	pair_recorder* recorder = static_cast<pair_recorder*>(context);
	recorder->pairs.emplace_back(std::string(pair->tag, pair->tag_length),
		std::string(pair->text, pair->text_length));
	recorder->cuts.emplace_back(pair->tag_cut, pair->text_cut);
	if (pair->name[0] != '\0')
		recorder->names_not_empty++;
	if (!recorder->scribble)
		return;
	// Each buffer holds its room and a terminator, and its room is at least pair_room
	// and at least what it holds.
	scribble_over(pair->tag, std::max<size_t>(pair->tag_length, pair_room) + 1, 0);
	scribble_over(pair->text, std::max<size_t>(pair->text_length, pair_room) + 1, 1);
	scribble_over(pair->name, pair_room + 1, 2);
	pair->tag_length = -1;
	pair->text_length = pair_room + 1;
}

// Bytes that differ from one position to the next, so that a kept prefix can be told
// from any other run of the same length.
inline std::string
pattern(size_t length, char first)
{
	std::string s;
	for (size_t i = 0; i < length; i++)
		s += static_cast<char>(first + i % 23);
	return s;
}

#endif
