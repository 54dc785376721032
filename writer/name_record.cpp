// The record of the names given in one run: an open-addressing table of hashes.
#include "writer/name_record.h"

#include <string.h>

static const size_t first_size = 1024;

// The last step of a hash, so that names that differ in one byte differ in every bit.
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

static uint64
hash_bytes(uint64 folder, const char* name, size_t length, uint64 salt)
{
	uint64 h = mix(folder ^ salt) ^ 0xcbf29ce484222325ULL;
	const uint8* p = reinterpret_cast<const uint8*>(name);
	for (size_t i = 0; i < length; i++) {
		h ^= p[i];
		h *= 0x100000001b3ULL;
	}
	h = mix(h);
	return h != 0 ? h : 1;
}

static uint64
hash_name(uint64 folder, const char* name, uint64 salt)
{
	return hash_bytes(folder, name, strlen(name), salt);
}

name_record::name_record()
	:
	fSlots(first_size, slot{0, 0}),
	fUsed(0)
{
}

uint64
name_record::folder_key(uint64 parent, const char* name)
{
	return hash_name(parent, name, 0x666f6c646572ULL);
}

uint64
name_record::folder_key(uint64 parent, const char* name, size_t length)
{
	return hash_bytes(parent, name, length, 0x666f6c646572ULL);
}

const name_record::slot*
name_record::find(uint64 key) const
{
	size_t mask = fSlots.size() - 1;
	for (size_t i = key & mask;; i = (i + 1) & mask) {
		const slot& s = fSlots[i];
		if (s.key == key || s.key == 0)
			return &s;
	}
}

void
name_record::put(uint64 key, uint32 value)
{
	slot* s = const_cast<slot*>(find(key));
	if (s->key == 0) {
		if ((fUsed + 1) * 10 > fSlots.size() * 7) {
			grow();
			s = const_cast<slot*>(find(key));
		}
		fUsed++;
		s->key = key;
	}
	s->value = value;
}

void
name_record::grow()
{
	std::vector<slot> old;
	old.swap(fSlots);
	fSlots.assign(old.size() * 2, slot{0, 0});
	for (const slot& s : old) {
		if (s.key != 0)
			*const_cast<slot*>(find(s.key)) = s;
	}
}

name_kind
name_record::kind_of(uint64 folder, const char* name) const
{
	const slot* s = find(hash_name(folder, name, 0));
	return s->key == 0 ? NAME_FREE : static_cast<name_kind>(s->value);
}

void
name_record::add(uint64 folder, const char* name, name_kind kind)
{
	put(hash_name(folder, name, 0), kind);
}

uint32
name_record::note(uint64 folder, const char* name, name_note which) const
{
	const slot* s = find(hash_name(folder, name, which));
	return s->key == 0 ? 0 : s->value;
}

void
name_record::set_note(uint64 folder, const char* name, name_note which, uint32 number)
{
	put(hash_name(folder, name, which), number);
}
