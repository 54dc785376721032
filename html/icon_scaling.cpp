// Favicons scaled to 16 and 32 pixels and mapped to Haiku's palette.
#include "html/icon_scaling.h"

#include <string.h>

#include "bookmark/palette.h"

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
		uint32 k = width / size, n = k * k;
		for (uint32 y = 0; y < size; y++) {
			for (uint32 x = 0; x < size; x++) {
				// At most 32 x 32 pixels of 255 * 255 each: the sums fit in 32 bits.
				uint32 a = 0, r = 0, g = 0, b = 0;
				for (uint32 j = 0; j < k; j++) {
					const uint8* p = pixels + ((y * k + j) * width + x * k) * 4;
					for (uint32 i = 0; i < k; i++, p += 4) {
						a += p[3];
						r += p[0] * p[3];
						g += p[1] * p[3];
						b += p[2] * p[3];
					}
				}
				uint32 alpha = (a + n / 2) / n;
				if (a != 0) {
					r = (r + a / 2) / a;
					g = (g + a / 2) / a;
					b = (b + a / 2) / a;
				}
				icon[y * size + x] = cmap8_index_in(map, r, g, b, alpha);
			}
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

void
scale_icons(const uint8* pixels, uint32 width, uint32 height, favicon_icons* icons)
{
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
