// Fuzzes scan_bytes against scan_byte, which defines it: any bytes go to scan_byte one at
// a time and to scan_bytes in reads of random sizes, and both must hand over the same
// pairs and keep the same state after every read.
//
// The input's first four bytes seed the read sizes; the rest is the bookmark file. When
// the first byte's two high bits are both set, the input is a long one: the next three
// bytes say where a run of one byte goes into the file and how long it is (about the
// scanner's bound of 1 MiB, a little short of it or past it), so that a tag or a text
// reaches the cut at the bound without an input that large.
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "html/scanner.h"

// Reports which rule an input broke and ends the run, so that libFuzzer keeps the input.
[[noreturn]] static void
violation(const char* rule)
{
	__sanitizer_report_error_summary(rule);
	abort();
}

// A pair as scan_byte handed it over: the tag, the text and whether each was cut.
struct handed_pair {
	std::string tag;
	std::string text;
	bool tag_cut;
	bool text_cut;
};

typedef std::vector<handed_pair> pair_list;

struct fast_check {
	const pair_list* expected;
	size_t handed_over;
};

static void
record_pair(void* context, tag_pair* pair)
{
	static_cast<pair_list*>(context)->push_back({std::string(pair->tag, pair->tag_length),
		std::string(pair->text, pair->text_length), pair->tag_cut, pair->text_cut});
}

// Each pair of scan_bytes is held to the one scan_byte handed over in the same place;
// scan_byte always takes a read first. Then the buffers and the pair are overwritten, with
// brackets and comment openers, as a handler may, so that any byte scan_bytes took back
// from them would show.
static void
check_pair(void* context, tag_pair* pair)
{
	fast_check* check = static_cast<fast_check*>(context);
	if (check->handed_over >= check->expected->size())
		violation("scan_bytes handed over a pair that scan_byte did not");
	const auto& expected = (*check->expected)[check->handed_over++];
	if (pair->tag_length < 0 || pair->tag_length > pair_bound || pair->text_length < 0
		|| pair->text_length > pair_bound)
		violation("scan_bytes handed over a pair longer than the bound");
	if (std::string(pair->tag, pair->tag_length) != expected.tag)
		violation("scan_bytes handed over another tag than scan_byte");
	if (std::string(pair->text, pair->text_length) != expected.text)
		violation("scan_bytes handed over another text than scan_byte");
	if (pair->tag_cut != expected.tag_cut || pair->text_cut != expected.text_cut)
		violation("scan_bytes told another cut than scan_byte");
	if (pair->name[0] != '\0')
		violation("scan_bytes handed over a name that was not empty");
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

// The state, the bytes of the tag and the text so far, whether either lost bytes and how
// far the buffers grew; the bytes past the lengths are never read again.
static bool
same_kept(const tag_scanner& a, const tag_scanner& b)
{
	return a.scan_state == b.scan_state && a.tag_length == b.tag_length
		&& a.text_length == b.text_length && a.current_pair.tag_cut == b.current_pair.tag_cut
		&& a.current_pair.text_cut == b.current_pair.text_cut && a.tag_room == b.tag_room
		&& a.text_room == b.text_room
		&& memcmp(a.tag_buffer, b.tag_buffer, a.tag_length) == 0
		&& memcmp(a.text_buffer, b.text_buffer, a.text_length) == 0;
}

// A small generator of its own, so that the read sizes follow from the input alone.
static uint32_t
next_random(uint32_t* state)
{
	uint32_t x = *state;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	*state = x;
	return x;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	uint32_t state = ((uint32_t)data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]) | 1;
	bool long_mode = (data[0] & 0xC0) == 0xC0;
	data += 4;
	size -= 4;
	std::string long_input;
	if (long_mode && size >= 3) {
		// The run goes in at a place the input names, of the byte after it, from 256 bytes
		// short of the bound to 254 bytes past it.
		size_t at = (data[0] % 64) < size - 3 ? data[0] % 64 : size - 3;
		char filler = (char)data[1];
		size_t run = pair_bound - 256 + 2 * (size_t)data[2];
		long_input.assign((const char*)data + 3, at);
		long_input.append(run, filler);
		long_input.append((const char*)data + 3 + at, size - 3 - at);
		data = (const uint8_t*)long_input.data();
		size = long_input.size();
	}

	pair_list expected;
	fast_check check = {&expected, 0};
	static tag_scanner slow, fast;
	prepare_scanner(&slow, record_pair, &expected);
	prepare_scanner(&fast, check_pair, &check);
	while (size > 0) {
		// Single bytes, short reads, reads around the first 511-byte room and reads longer
		// than the run's own.
		uint32_t r = next_random(&state);
		size_t bound = (r & 3) == 0 ? 1 : (r & 3) == 1 ? 16 : (r & 3) == 2 ? 600 : 70000;
		size_t chunk = 1 + (r >> 2) % bound;
		if (chunk > size)
			chunk = size;
		// Each read in a buffer of its own size, so that a look past its end is caught.
		char* read_buffer = static_cast<char*>(malloc(chunk));
		memcpy(read_buffer, data, chunk);
		for (size_t i = 0; i < chunk; i++)
			scan_byte(&slow, read_buffer[i]);
		scan_bytes(&fast, read_buffer, chunk);
		free(read_buffer);
		if (check.handed_over != expected.size())
			violation("scan_bytes handed over fewer pairs than scan_byte in a read");
		if (!same_kept(fast, slow))
			violation("scan_bytes keeps another state than scan_byte after a read");
		data += chunk;
		size -= chunk;
	}
	return 0;
}
