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

#include "html/scanner.h"
#include "tests/pair_recorder.h"
#include "tests/worked_example.h"

namespace {

// All that a scanner keeps between reads and reads again: the state, the bytes of the tag
// and the text so far, whether either lost bytes, and how far the buffers grew. Bytes
// past the lengths are never read, so they are left out.
typedef std::tuple<int, std::string, std::string, bool, bool, int32, int32> kept_state;

kept_state
kept(const tag_scanner& scanner)
{
	return kept_state(scanner.scan_state, std::string(scanner.tag_buffer, scanner.tag_length),
		std::string(scanner.text_buffer, scanner.text_length), scanner.current_pair.tag_cut,
		scanner.current_pair.text_cut, scanner.tag_room, scanner.text_room);
}

bool
same_kept(const tag_scanner& a, const tag_scanner& b)
{
	return a.scan_state == b.scan_state && a.tag_length == b.tag_length
		&& a.text_length == b.text_length && a.current_pair.tag_cut == b.current_pair.tag_cut
		&& a.current_pair.text_cut == b.current_pair.text_cut && a.tag_room == b.tag_room
		&& a.text_room == b.text_room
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
	std::unique_ptr<tag_scanner> slow_scanner(new tag_scanner);
	std::unique_ptr<tag_scanner> fast_scanner(new tag_scanner);
	tag_scanner& slow = *slow_scanner;
	tag_scanner& fast = *fast_scanner;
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
	EXPECT_EQ(fast_pairs.cuts, slow_pairs.cuts);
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

// An input made of pieces that meet the scanner's rules: brackets alone and doubled,
// comment openers whole and cut, tags and texts around the first rooms of the buffers and
// far past them (past a 64 KiB read too), zero and high bytes.
std::string
generated_input(std::mt19937* random)
{
	static const char* const pieces[] = {
		"<", ">", "<<", ">>", "<>", "<!--", "<!-", "!--", "!-", "-", "--", "-->", "<!---->",
		"<!-->", "<A HREF=\"http://a.example/\">", "<DT>", "</DL>", "<H3>", "text", " ",
		"\n", "x", "\xFF", "\xE2\x82\xAC", "&amp;",
	};
	static const size_t long_lengths[] = {
		3, 4, 15, 16, 17, 495, 496, 509, 510, 511, 512, 513, 600, 1023, 1024, 1025, 2047,
		5000, 70000,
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

// At the bound and past it, in tags, texts, merged pairs and comments. A comment never
// grows a buffer, however long it is: its bytes are no tag.
TEST(ScanBytes, SameAsByteByByteAtTheBound)
{
	const std::string bound = pattern(pair_bound, 'a'), past = pattern(pair_bound + 1, 'a');
	const struct {
		const char* what;
		std::string input;
	} cases[] = {
		{"tag at the bound", "<" + bound + ">x<B>y<C>"},
		{"tag past the bound", "<" + past + "<<" + past + ">x<B>y<C>"},
		{"text at the bound", "<A>" + bound + "<B>y<C>"},
		{"text past the bound, then merged", "<A>" + past + "<<B>" + past + "<C>y<D>"},
		{"comment past the bound", "<A>x<!--" + past + "-->" + past + "<B>y<C>"},
	};
	// Not single bytes: the state compared after every read holds a megabyte.
	std::mt19937 random(7);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		expect_same_as_byte_by_byte(c.input, [&random] {
			return 1 + random() % (size_t(1) << random() % 17);
		});
	}

	std::unique_ptr<tag_scanner> scanner(new tag_scanner);
	pair_recorder recorder;
	prepare_scanner(scanner.get(), record_pair, &recorder);
	std::string comment = "<A>x<!--" + past + "-->" + past + "<B>y<C>";
	scan_bytes(scanner.get(), comment.data(), comment.size());
	EXPECT_EQ(recorder.pairs, (pair_list{{"A", "x"}, {"B", "y"}}));
	EXPECT_EQ(scanner->tag_room, pair_room);
	EXPECT_EQ(scanner->text_room, pair_room);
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
