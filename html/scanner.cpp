// The tag scanner's preparation, hand-off and whole-read form; scan_byte itself is
// inline in the header.
#include "html/scanner.h"

#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

tag_scanner::tag_scanner()
	:
	tag_room(pair_room),
	text_room(pair_room),
	tag_buffer(first_tag_buffer),
	text_buffer(first_text_buffer)
{
	prepare_scanner(this, nullptr, nullptr);
}

tag_scanner::~tag_scanner()
{
	if (tag_buffer != first_tag_buffer)
		free(tag_buffer);
	if (text_buffer != first_text_buffer)
		free(text_buffer);
}

void
prepare_scanner(tag_scanner* scanner, pair_handler handler, void* context)
{
	scanner->scan_state = OUTSIDE;
	scanner->tag_length = 0;
	scanner->text_length = 0;
	scanner->tag_buffer[0] = '\0';
	scanner->text_buffer[0] = '\0';
	scanner->name_buffer[0] = '\0';
	scanner->current_pair.tag_cut = false;
	scanner->current_pair.text_cut = false;
	scanner->handler = handler;
	scanner->handler_context = context;
	scanner->current_pair.tag = scanner->tag_buffer;
	scanner->current_pair.text = scanner->text_buffer;
	scanner->current_pair.name = scanner->name_buffer;
}

// Doubles the size of a buffer, its terminator included, so that its room runs 511,
// 1023, ... 1 048 575 and then stops at the bound. The first move takes the bytes out
// of the scanner onto the heap; later ones let realloc move them.
static bool
grow_buffer(char** buffer, int32* room, char* first, int32 length)
{
	if (*room >= pair_bound)
		return false;
	size_t size = (static_cast<size_t>(*room) + 1) * 2;
	if (size > static_cast<size_t>(pair_bound) + 1)
		size = static_cast<size_t>(pair_bound) + 1;
	char* grown;
	if (*buffer == first) {
		grown = static_cast<char*>(malloc(size));
		if (grown != nullptr)
			memcpy(grown, first, length);
	} else {
		grown = static_cast<char*>(realloc(*buffer, size));
	}
	if (grown == nullptr)
		return false;
	*buffer = grown;
	*room = size - 1;
	return true;
}

bool
grow_tag_buffer(tag_scanner* scanner, int32 length)
{
	if (!grow_buffer(&scanner->tag_buffer, &scanner->tag_room, scanner->first_tag_buffer,
			length))
		return false;
	scanner->current_pair.tag = scanner->tag_buffer;
	return true;
}

bool
grow_text_buffer(tag_scanner* scanner, int32 length)
{
	if (!grow_buffer(&scanner->text_buffer, &scanner->text_room,
			scanner->first_text_buffer, length))
		return false;
	scanner->current_pair.text = scanner->text_buffer;
	return true;
}

// Lends the pair to the handler and empties the name; the caller empties the text and
// the tag, whose buffer the interpreter works in during the call. Only the lengths are
// stored for each pair (a buffer that grows sets its pointer in the pair itself, and the
// cuts are set where they happen): most tags mean nothing to the interpreter and cost it
// a few instructions, so making the whole pair again would be much of their cost.
static inline void
lend_pair(tag_scanner* scanner, int32 tag_length, int32 text_length)
{
	scanner->current_pair.tag_length = tag_length;
	scanner->current_pair.text_length = text_length;
	scanner->handler(scanner->handler_context, &scanner->current_pair);
	scanner->name_buffer[0] = '\0';
	scanner->current_pair.tag_cut = false;
	scanner->current_pair.text_cut = false;
}

void
hand_over_pair(tag_scanner* scanner, char first_of_next_tag)
{
	lend_pair(scanner, scanner->tag_length, scanner->text_length);
	scanner->text_length = 0;
	// Stored only now: the interpreter works in the tag buffer during the call.
	scanner->tag_buffer[0] = first_of_next_tag;
	scanner->tag_length = 1;
	scanner->scan_state = IN_TAG;
}

// '<' and '>' differ only in the bit of value 2, and no other byte gives '>' when that
// bit is set, so one comparison finds both.
static inline bool
is_bracket(char b)
{
	return (b | 2) == '>';
}

// Appends the bytes from p on to buffer, which holds length bytes, up to the next bracket
// or the end of the read, and while the buffer has room (room bytes and a terminator).
// Returns where it stopped: at a bracket, at end, or at the first byte that found no room.
static inline const char*
copy_run(char* buffer, int32 room, int32* length, const char* p, const char* end)
{
	int32 kept = *length;
#ifdef __SSE2__
	// Sixteen bytes are stored before it is known how many of them belong to the run:
	// the ones past the bracket land beyond the new length, where nothing reads them,
	// and the test of kept keeps all sixteen inside the buffer.
	const __m128i bit = _mm_set1_epi8(2);
	const __m128i closing = _mm_set1_epi8('>');
	while (end - p >= 16 && kept <= room - 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + kept), block);
		int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, bit), closing));
		if (found != 0) {
			int run = __builtin_ctz(found);
			*length = kept + run;
			return p + run;
		}
		p += 16;
		kept += 16;
	}
#endif
	// The last bytes of a read and those that fill the buffer go one at a time, and all
	// bytes do where SSE2 is missing.
	while (p < end && kept < room && !is_bracket(*p))
		buffer[kept++] = *p++;
	*length = kept;
	return p;
}

// The next '<' from p on, or null. Outside a tag the next one is mostly near, as after a
// comment, so one block is looked at here before memchr, whose call costs more than that.
static inline const char*
find_opening(const char* p, const char* end)
{
#ifdef __SSE2__
	if (end - p >= 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
		int found = _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')));
		if (found != 0)
			return p + __builtin_ctz(found);
		p += 16;
	}
#endif
	return static_cast<const char*>(memchr(p, '<', end - p));
}

// The same rules as scan_byte, taken a run at a time. The state, the lengths and the
// buffers' places are kept in locals, since stores into the buffers could otherwise be
// taken to change them, and the lengths written back at the end; the hand-off gets the
// lengths from the locals, and only a buffer that grows moves. The cases stand in the
// order in which a pair goes through them, ready, its tag, its text, and fall through,
// so that a pair costs one trip through the switch.
void
scan_bytes(tag_scanner* scanner, const char* bytes, size_t count)
{
	const char* p = bytes;
	const char* end = bytes + count;
	scan_states state = scanner->scan_state;
	int32 tag_length = scanner->tag_length;
	int32 text_length = scanner->text_length;
	char* tag_buffer = scanner->tag_buffer;
	char* text_buffer = scanner->text_buffer;

	while (p < end) {
		switch (state) {
		case PAIR_READY:
			if (*p == '<' || *p == '>') {
				state = *p == '<' ? IN_TAG : IN_TEXT;
				p++;
				break;
			}
			// As in hand_over_pair, and with the lengths as they stand here.
			lend_pair(scanner, tag_length, text_length);
			tag_buffer[0] = *p++;
			tag_length = 1;
			text_length = 0;
			state = IN_TAG;
			if (p == end)
				break;
			[[fallthrough]];
		case IN_TAG:
			{
				// A full buffer takes nothing here, and its byte is seen to below.
				int32 before = tag_length;
				p = copy_run(tag_buffer, scanner->tag_room, &tag_length, p, end);
				// The comment test of scan_byte, made once for the byte that comes when
				// the tag holds three: that byte and all up to the next '<' are dropped.
				// Whatever the run copied past that byte lies before the next bracket,
				// so going on from p in OUTSIDE drops it just the same.
				if (before <= 3 && tag_length > 3 && tag_buffer[0] == '!'
					&& tag_buffer[1] == '-' && tag_buffer[2] == '-') {
					tag_length = 0;
					text_length = 0;
					tag_buffer[0] = '\0';
					text_buffer[0] = '\0';
					scanner->current_pair.tag_cut = false;
					scanner->current_pair.text_cut = false;
					state = OUTSIDE;
					break;
				}
				if (p == end)
					break;
			}
			// A '<' inside a tag changes nothing.
			if (*p == '<') {
				p++;
				break;
			}
			if (*p != '>') {
				// The buffer is full. A byte that finds it so grows it, once per
				// doubling, and the next trip copies on into the new room; a tag that
				// lost a byte already is not grown again.
				if (!scanner->current_pair.tag_cut && grow_tag_buffer(scanner, tag_length)) {
					tag_buffer = scanner->tag_buffer;
					break;
				}
				// Only the tag's end matters now.
				scanner->current_pair.tag_cut = true;
				p = static_cast<const char*>(memchr(p, '>', end - p));
				if (p == nullptr) {
					p = end;
					break;
				}
			}
			p++;
			state = IN_TEXT;
			if (p == end)
				break;
			[[fallthrough]];
		case IN_TEXT:
			// Many texts are empty, the one between <DT> and <A ...> for one.
			if (*p == '<') {
				p++;
				state = PAIR_READY;
				break;
			}
			p = copy_run(text_buffer, scanner->text_room, &text_length, p, end);
			if (p == end)
				break;
			// A '>' inside a text is dropped.
			if (*p == '>') {
				p++;
				break;
			}
			if (*p != '<') {
				// The buffer is full: it grows as the tag's does, or only the next tag
				// matters now.
				if (!scanner->current_pair.text_cut && grow_text_buffer(scanner, text_length)) {
					text_buffer = scanner->text_buffer;
					break;
				}
				scanner->current_pair.text_cut = true;
				p = static_cast<const char*>(memchr(p, '<', end - p));
				if (p == nullptr) {
					p = end;
					break;
				}
			}
			p++;
			state = PAIR_READY;
			break;
		case OUTSIDE:
			p = find_opening(p, end);
			if (p == nullptr) {
				p = end;
				break;
			}
			p++;
			state = IN_TAG;
			break;
		}
	}

	scanner->scan_state = state;
	scanner->tag_length = tag_length;
	scanner->text_length = text_length;
}
