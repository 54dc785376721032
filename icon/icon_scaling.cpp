// Favicons scaled to 16 and 32 pixels and mapped to Haiku's palette.
#include "icon/icon_scaling.h"

#include <string.h>

#include "icon/palette.h"

// The alpha of one block of pixels and its colours weighted by it, summed: the sums of
// four blocks side by side are the sums of the block that they make up.
struct block_sums {
	uint32 a, r, g, b;
};

// Sums the k x k block whose top left pixel is (left, top).
static inline block_sums
sum_block(const uint8* pixels, uint32 width, uint32 left, uint32 top, uint32 k)
{
	// At most 32 x 32 pixels of 255 * 255 each: the sums fit in 32 bits.
	block_sums s = {0, 0, 0, 0};
	for (uint32 j = 0; j < k; j++) {
		const uint8* p = pixels + ((top + j) * width + left) * 4;
		for (uint32 i = 0; i < k; i++, p += 4) {
			s.a += p[3];
			s.r += p[0] * p[3];
			s.g += p[1] * p[3];
			s.b += p[2] * p[3];
		}
	}
	return s;
}

// The palette index of the average of n pixels, rounded to the nearest value.
static inline uint8
block_index(const uint8* map, const block_sums& s, uint32 n)
{
	uint32 alpha = (s.a + n / 2) / n, r = s.r, g = s.g, b = s.b;
	if (s.a != 0) {
		r = (r + s.a / 2) / s.a;
		g = (g + s.a / 2) / s.a;
		b = (b + s.a / 2) / s.a;
	}
	return cmap8_index_in(map, r, g, b, alpha);
}

// Makes one size x size icon as scale_icons describes.
static void
scale_icon(const uint8* pixels, uint32 width, uint32 height, uint32 size, uint8* icon)
{
	const uint8* map = cmap8_index_map();
	if (width == size && height == size) {
		for (uint32 i = 0; i < size * size; i++, pixels += 4)
			icon[i] = cmap8_index_in(map, pixels[0], pixels[1], pixels[2], pixels[3]);
		return;
	}
	if (width == height && width % size == 0) {
		uint32 k = width / size;
		for (uint32 y = 0; y < size; y++) {
			for (uint32 x = 0; x < size; x++)
				icon[y * size + x] = block_index(map, sum_block(pixels, width, x * k, y * k, k),
					k * k);
		}
		return;
	}
	uint32 column[32];
	for (uint32 x = 0; x < size; x++)
		column[x] = ((2 * x + 1) * width) / (2 * size);
	for (uint32 y = 0; y < size; y++) {
		const uint8* row = pixels + ((2 * y + 1) * height) / (2 * size) * width * 4;
		for (uint32 x = 0; x < size; x++) {
			const uint8* p = row + column[x] * 4;
			icon[y * size + x] = cmap8_index_in(map, p[0], p[1], p[2], p[3]);
		}
	}
}

// Makes both icons of a square picture of 32 k pixels a side, k at least 2, from one pass
// over it: the sums of its k x k blocks give the large icon, and each 2 x 2 of those sums
// the sums of a block of the small one. Adding the sums, not their rounded averages, gives
// each small icon pixel the value that averaging its own block gives.
static void
scale_by_blocks(const uint8* pixels, uint32 width, favicon_icons* icons)
{
	const uint8* map = cmap8_index_map();
	uint32 k = width / 32;
	block_sums sums[32 * 32];
	for (uint32 y = 0; y < 32; y++) {
		for (uint32 x = 0; x < 32; x++) {
			sums[y * 32 + x] = sum_block(pixels, width, x * k, y * k, k);
			icons->large_icon[y * 32 + x] = block_index(map, sums[y * 32 + x], k * k);
		}
	}
	for (uint32 y = 0; y < 16; y++) {
		for (uint32 x = 0; x < 16; x++) {
			const block_sums* top = sums + 2 * y * 32 + 2 * x;
			const block_sums* bottom = top + 32;
			// Four blocks of a picture of at most 512 pixels hold at most 32 x 32 of them.
			block_sums s;
			s.a = top[0].a + top[1].a + bottom[0].a + bottom[1].a;
			s.r = top[0].r + top[1].r + bottom[0].r + bottom[1].r;
			s.g = top[0].g + top[1].g + bottom[0].g + bottom[1].g;
			s.b = top[0].b + top[1].b + bottom[0].b + bottom[1].b;
			icons->mini_icon[y * 16 + x] = block_index(map, s, 4 * k * k);
		}
	}
}

void
scale_icons(const uint8* pixels, uint32 width, uint32 height, favicon_icons* icons)
{
	// A 32 x 32 picture is its own large icon, so summing it first would only cost.
	if (width == height && width % 32 == 0 && width > 32) {
		scale_by_blocks(pixels, width, icons);
		return;
	}
	scale_icon(pixels, width, height, 16, icons->mini_icon);
	if (width == 16 && height == 16) {
		// Sampling doubles each pixel of a 16 x 16 picture, so the large icon repeats
		// the small one's indices; most favicons are of that size.
		for (int32 y = 0; y < 16; y++) {
			uint8* row = icons->large_icon + y * 64;
			for (int32 x = 0; x < 16; x++)
				row[2 * x] = row[2 * x + 1] = icons->mini_icon[y * 16 + x];
			memcpy(row + 32, row, 32);
		}
	} else {
		scale_icon(pixels, width, height, 32, icons->large_icon);
	}
}
