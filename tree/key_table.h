// A table of 64-bit keys to 32-bit numbers, and the hash that makes such a key of a text:
// what the writer and its stores remember per name or per path costs one small slot, so
// that it grows with the tree, never with the input.
#ifndef TREE_KEY_TABLE_H
#define TREE_KEY_TABLE_H

#include <stddef.h>

#include <vector>

#include "platform/SupportDefs.h"

// A key made of seed and the length bytes of text, never 0. The salt keeps keys made of
// the same text for different purposes apart. Two texts that share a key are one to the
// table.
uint64 text_key(uint64 seed, const char* text, size_t length, uint64 salt);

// Open addressing over a power of two of slots, grown before it is seven tenths full.
class key_table {
public:
	key_table();

	// The number kept under key, or 0 when there is none.
	uint32 find(uint64 key) const;
	bool contains(uint64 key) const;
	void put(uint64 key, uint32 value);

private:
	struct slot {
		uint64 key;	// 0 when empty
		uint32 value;
	};

	const slot* lookup(uint64 key) const;
	void grow();

	std::vector<slot> fSlots;
	size_t fUsed;
};

#endif
