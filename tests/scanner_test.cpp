// Tests of scan_bytes, the scanner over whole reads, against scan_byte, which defines it.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "reader/scanner.h"
#include "tests/worked_example.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> pair_list;

struct pair_recorder {
	pair_list pairs;
	bool scribble = false;
	int names_not_empty = 0;
};

// Copies the pair, since the scanner lends its own buffers for the length of the call.
// A scribbling recorder then overwrites all three buffers and the pair itself, more than
// the interpreter ever rewrites, with brackets and comment openers, so that any byte the
// scanner took back from them would change what follows.
void
record_pair(void* context, tag_pair* pair)
{
	pair_recorder* recorder = static_cast<pair_recorder*>(context);
	recorder->pairs.emplace_back(std::string(pair->tag, pair->tag_length),
		std::string(pair->text, pair->text_length));
	if (pair->name[0] != '\0')
		recorder->names_not_empty++;
	if (!recorder->scribble)
		return;
	static char junk[pair_room + 3];
	if (junk[0] == '\0') {
		for (size_t i = 0; i < sizeof(junk); i++)
			junk[i] = "!--<>"[i % 5];
	}
	memcpy(pair->tag, junk, pair_room + 1);
	memcpy(pair->text, junk + 1, pair_room + 1);
	memcpy(pair->name, junk + 2, pair_room + 1);
	pair->tag_length = -1;
	pair->text_length = pair_room + 1;
}

// All that a scanner keeps between reads and reads again: the state, and the bytes of the
// tag and the text so far. Bytes past the lengths are never read, so they are left out.
typedef std::tuple<int, std::string, std::string> kept_state;

kept_state
kept(const tag_scanner& scanner)
{
	return kept_state(scanner.scan_state, std::string(scanner.tag_buffer, scanner.tag_length),
		std::string(scanner.text_buffer, scanner.text_length));
}

bool
same_kept(const tag_scanner& a, const tag_scanner& b)
{
	return a.scan_state == b.scan_state && a.tag_length == b.tag_length
		&& a.text_length == b.text_length
		&& memcmp(a.tag_buffer, b.tag_buffer, a.tag_length) == 0
		&& memcmp(a.text_buffer, b.text_buffer, a.text_length) == 0;
}

// Feeds the input to scan_byte, a byte at a time, and to scan_bytes, in reads whose sizes
// next_size picks, each read in a heap block of exactly its size so that a look past it
// is caught. After every read both must have handed over as many pairs and keep the same
// state; at the end, the same pairs.
void
expect_same_as_byte_by_byte(const std::string& input, const std::function<size_t()>& next_size)
{
	pair_recorder slow_pairs, fast_pairs;
	fast_pairs.scribble = true;
	tag_scanner slow, fast;
	prepare_scanner(&slow, record_pair, &slow_pairs);
	prepare_scanner(&fast, record_pair, &fast_pairs);
	for (size_t at = 0; at < input.size();) {
		size_t count = std::min(next_size(), input.size() - at);
		std::unique_ptr<char[]> read(new char[count]);
		memcpy(read.get(), input.data() + at, count);
		for (size_t i = 0; i < count; i++)
			scan_byte(&slow, read[i]);
		scan_bytes(&fast, read.get(), count);
		at += count;
		if (!same_kept(fast, slow) || fast_pairs.pairs.size() != slow_pairs.pairs.size()) {
			SCOPED_TRACE("after the read that ended at byte " + std::to_string(at));
			ASSERT_EQ(fast_pairs.pairs.size(), slow_pairs.pairs.size());
			ASSERT_EQ(kept(fast), kept(slow));
		}
	}
	EXPECT_EQ(fast_pairs.pairs, slow_pairs.pairs);
	EXPECT_EQ(fast_pairs.names_not_empty, 0) << "the name buffer was not emptied after a pair";
}

// Single bytes, then reads of 1 byte to 64 KiB, their sizes spread evenly over the powers
// of two so that short reads come as often as long ones.
void
expect_reads_do_not_matter(const std::string& input, unsigned seed)
{
	{
		SCOPED_TRACE("single bytes");
		expect_same_as_byte_by_byte(input, [] { return size_t(1); });
	}
	std::mt19937 random(seed);
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE("reads of random sizes, round " + std::to_string(round));
		expect_same_as_byte_by_byte(input, [&random] {
			size_t bound = size_t(1) << random() % 17;
			return 1 + random() % bound;
		});
		if (testing::Test::HasFatalFailure())
			return;
	}
}

// Bytes that differ from one position to the next.
std::string
pattern(size_t length, char first)
{
	std::string s;
	for (size_t i = 0; i < length; i++)
		s += static_cast<char>(first + i % 23);
	return s;
}

// An input made of pieces that meet the scanner's rules: brackets alone and doubled,
// comment openers whole and cut, tags and texts around the 511-byte room and far past it
// (past a 64 KiB read too), zero and high bytes.
std::string
generated_input(std::mt19937* random)
{
	static const char* const pieces[] = {
		"<", ">", "<<", ">>", "<>", "<!--", "<!-", "!--", "!-", "-", "--", "-->", "<!---->",
		"<!-->", "<A HREF=\"http://a.example/\">", "<DT>", "</DL>", "<H3>", "text", " ",
		"\n", "x", "\xFF", "\xE2\x82\xAC", "&amp;",
	};
	static const size_t long_lengths[] = {
		3, 4, 15, 16, 17, 495, 496, 509, 510, 511, 512, 513, 600, 1023, 1024, 5000, 70000,
	};
	std::string input;
	size_t count = 1 + (*random)() % 300;
	for (size_t i = 0; i < count; i++) {
		unsigned kind = (*random)() % 20;
		if (kind == 0)
			input += '\0';
		else if (kind == 1 && (*random)() % 4 == 0)
			input += pattern(long_lengths[(*random)() % std::size(long_lengths)], 'a');
		else
			input += pieces[(*random)() % std::size(pieces)];
	}
	return input;
}

TEST(ScanBytes, SameAsByteByByteOnExampleAndGeneratedInputs)
{
	{
		SCOPED_TRACE("worked example");
		expect_reads_do_not_matter(worked_example, 1);
	}
	std::mt19937 random(20260101);
	for (unsigned n = 0; n < 200 && !HasFatalFailure(); n++) {
		std::string input = generated_input(&random);
		SCOPED_TRACE("generated input " + std::to_string(n) + ": "
			+ testing::PrintToString(input.substr(0, 200)));
		expect_reads_do_not_matter(input, n);
	}
}

TEST(ScanBytes, SameAsByteByByteOnCorpus)
{
	std::filesystem::path corpus = BMTREE_CORPUS;
	if (!std::filesystem::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	unsigned seed = 1;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
		if (!entry.is_regular_file())
			continue;
		SCOPED_TRACE(entry.path().string());
		std::ifstream file(entry.path(), std::ios::binary);
		std::string input((std::istreambuf_iterator<char>(file)),
			std::istreambuf_iterator<char>());
		expect_reads_do_not_matter(input, seed++);
		if (HasFatalFailure())
			return;
	}
}

}	// namespace
