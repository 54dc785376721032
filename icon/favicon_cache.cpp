// The cache of favicon conversions.
#include "icon/favicon_cache.h"

#include <string.h>

// The last results, by the base64 text they came from. Links of one site share its
// favicon, so a run meets the same text again and again, most often close together. A
// slot keeps its text whole, so that a hit is a real match: 64 slots for texts of up to
// 4 KB (every 16 x 16 favicon and most of 32 x 32), and 4 for texts of up to 64 KB (the
// pictures of 192 pixels and more that some sites give, which cost the most to convert).
// The slots are static and touched only as they fill, 610 KB when all are used; a text
// longer still is converted each time.
struct cache_slot {
	uint64 hash;
	uint32 text_length;	// 0: empty
	bool converted;
	favicon_icons icons;
};

const int32 small_slot_bits = 6, large_slot_bits = 2;
const size_t small_text_room = 4096, large_text_room = 65536;

static cache_slot small_slots[1 << small_slot_bits], large_slots[1 << large_slot_bits];
static char small_texts[1 << small_slot_bits][small_text_room];
static char large_texts[1 << large_slot_bits][large_text_room];

// The slot for a text of this length and hash, and the room that keeps its text; none
// for a text too long to keep.
static cache_slot*
slot_for(size_t length, uint64 hash, char** text)
{
	if (length <= small_text_room) {
		size_t i = hash >> (64 - small_slot_bits);
		*text = small_texts[i];
		return &small_slots[i];
	}
	if (length <= large_text_room) {
		size_t i = hash >> (64 - large_slot_bits);
		*text = large_texts[i];
		return &large_slots[i];
	}
	return nullptr;
}

// A hash of eight bytes at a time, mixed at the end so that the top bits, which choose
// the slot, depend on every byte.
static uint64
hash_text(const char* text, size_t length)
{
	uint64 h = 0x9E3779B97F4A7C15ull ^ length;
	size_t i = 0;
	for (; i + 8 <= length; i += 8) {
		uint64 word;
		memcpy(&word, text + i, 8);
		h = (h ^ word) * 0xFF51AFD7ED558CCDull;
		h ^= h >> 32;
	}
	for (; i < length; i++)
		h = (h ^ (uint8)text[i]) * 0x100000001B3ull;
	h ^= h >> 33;
	h *= 0xC4CEB9FE1A85EC53ull;
	h ^= h >> 33;
	return h;
}

bool
look_up_favicon(const char* text, size_t length, favicon_place* place,
	bool* converted, favicon_icons* icons)
{
	place->hash = hash_text(text, length);
	place->slot = slot_for(length, place->hash, &place->kept_text);
	cache_slot* slot = place->slot;
	if (slot == nullptr || slot->text_length != length || slot->hash != place->hash
		|| memcmp(place->kept_text, text, length) != 0)
		return false;
	*converted = slot->converted;
	if (slot->converted)
		*icons = slot->icons;
	return true;
}

void
remember_favicon(const favicon_place& place, const char* text, size_t length,
	bool converted, const favicon_icons& icons)
{
	cache_slot* slot = place.slot;
	if (slot == nullptr || length == 0)
		return;
	slot->hash = place.hash;
	slot->text_length = length;
	slot->converted = converted;
	if (converted)
		slot->icons = icons;
	memcpy(place.kept_text, text, length);
}
