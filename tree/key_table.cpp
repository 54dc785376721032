// The table of keys and the hash that makes them.
#include "tree/key_table.h"

static const size_t first_size = 1024;

// The last step of a hash, so that texts that differ in one byte differ in every bit.
static uint64
mix(uint64 h)
{
	h ^= h >> 30;
	h *= 0xbf58476d1ce4e5b9ULL;
	h ^= h >> 27;
	h *= 0x94d049bb133111ebULL;
	h ^= h >> 31;
	return h;
}

uint64
text_key(uint64 seed, const char* text, size_t length, uint64 salt)
{
	uint64 h = mix(seed ^ salt) ^ 0xcbf29ce484222325ULL;
	const uint8* p = reinterpret_cast<const uint8*>(text);
	for (size_t i = 0; i < length; i++) {
		h ^= p[i];
		h *= 0x100000001b3ULL;
	}
	h = mix(h);
	// 0 marks an empty slot.
	return h != 0 ? h : 1;
}

key_table::key_table()
	:
	fSlots(first_size, slot{0, 0}),
	fUsed(0)
{
}

const key_table::slot*
key_table::lookup(uint64 key) const
{
	size_t mask = fSlots.size() - 1;
	for (size_t i = key & mask;; i = (i + 1) & mask) {
		const slot& s = fSlots[i];
		if (s.key == key || s.key == 0)
			return &s;
	}
}

uint32
key_table::find(uint64 key) const
{
	const slot* s = lookup(key);
	return s->key == 0 ? 0 : s->value;
}

bool
key_table::contains(uint64 key) const
{
	return lookup(key)->key != 0;
}

void
key_table::put(uint64 key, uint32 value)
{
	slot* s = const_cast<slot*>(lookup(key));
	if (s->key == 0) {
		if ((fUsed + 1) * 10 > fSlots.size() * 7) {
			grow();
			s = const_cast<slot*>(lookup(key));
		}
		fUsed++;
		s->key = key;
	}
	s->value = value;
}

void
key_table::grow()
{
	std::vector<slot> old;
	old.swap(fSlots);
	fSlots.assign(old.size() * 2, slot{0, 0});
	for (const slot& s : old) {
		if (s.key != 0)
			*const_cast<slot*>(lookup(s.key)) = s;
	}
}
