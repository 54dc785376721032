// The favicon conversion: base64 of a data URL, PNG through libpng, scaling to 16 and 32
// pixels, and Haiku's mapping of colours to its 8-bit palette.
#include "reader/favicon.h"

#include "bookmark/palette.h"

#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// AddressSanitizer is told which part of the reused pixel buffer holds the picture, so
// that a look past it shows even though the buffer goes on.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAVICON_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FAVICON_ASAN 1
#endif
#ifdef FAVICON_ASAN
#include <sanitizer/asan_interface.h>
#define mark_unused(start, size) ASAN_POISON_MEMORY_REGION(start, size)
#define mark_used(start, size) ASAN_UNPOISON_MEMORY_REGION(start, size)
#else
#define mark_unused(start, size) ((void)(start), (void)(size))
#define mark_used(start, size) ((void)(start), (void)(size))
#endif

// Makes the size x size icon of the picture, width x height pixels of 8-bit RGBA. A
// picture of k times the size both ways is averaged over k x k blocks, the colours
// weighted by their alpha, so that a transparent pixel lends a block no colour; any
// other is sampled at the pixel nearest to each icon pixel's centre, which doubles each
// pixel of a 16 x 16 picture in the 32 x 32 icon.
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

// The value of each byte in base64, or what else it is.
enum {
	BASE64_BLANK = -1,
	BASE64_PAD = -2,
	NOT_BASE64 = -3
};

struct base64_table {
	int8 value[256];

	constexpr base64_table()
		:
		value()
	{
		for (int32 i = 0; i < 256; i++)
			value[i] = NOT_BASE64;
		for (int32 i = 0; i < 26; i++) {
			value['A' + i] = i;
			value['a' + i] = 26 + i;
		}
		for (int32 i = 0; i < 10; i++)
			value['0' + i] = 52 + i;
		value[(uint8)'+'] = 62;
		value[(uint8)'/'] = 63;
		value[(uint8)' '] = value[(uint8)'\t'] = BASE64_BLANK;
		value[(uint8)'\r'] = value[(uint8)'\n'] = BASE64_BLANK;
		value[(uint8)'='] = BASE64_PAD;
	}
};

static constexpr base64_table base64;

// Whether the text is base64 as a data URL carries it: the standard alphabet, blanks
// anywhere, and at the end up to two '=' that make the count of the others a multiple
// of four. Without them the count may not leave one over: that is no whole byte.
static bool
is_base64(const char* text, size_t length)
{
	// Browsers write the digits without a blank, so the run of digits at the start is
	// most of the text, and is passed over first.
	size_t i = 0;
	while (i < length && base64.value[(uint8)text[i]] >= 0)
		i++;
	size_t digits = i, pads = 0;
	for (; i < length; i++) {
		int8 v = base64.value[(uint8)text[i]];
		if (v >= 0) {
			if (pads > 0)
				return false;
			digits++;
		} else if (v == BASE64_PAD) {
			if (++pads > 2)
				return false;
		} else if (v != BASE64_BLANK) {
			return false;
		}
	}
	if (pads > 0 && (digits + pads) % 4 != 0)
		return false;
	return digits % 4 != 1;
}

// The bytes that libpng reads: either lent whole, or decoded from checked base64 text a
// few kilobytes at a time into staged, so that no length of text needs a buffer of its
// size.
const size_t staged_room = 3072;	// a multiple of three: whole groups of four digits

struct png_source {
	const uint8* next;	// the bytes not read yet
	size_t left;
	const char* text;	// the base64 not decoded yet
	const char* text_end;
	uint8 staged[staged_room];
};

// Decodes the next digits of the text into staged; false when nothing was left.
static bool
stage_more(png_source* source)
{
	const char* p = source->text;
	uint8* out = source->staged;
	uint8* limit = source->staged + staged_room;
	uint32 bits = 0, digits = 0;
	while (p < source->text_end) {
		// Four digits in a row, as browsers write them, are taken at once.
		if (digits == 0 && source->text_end - p >= 4 && out < limit) {
			int8 a = base64.value[(uint8)p[0]], b = base64.value[(uint8)p[1]];
			int8 c = base64.value[(uint8)p[2]], d = base64.value[(uint8)p[3]];
			if ((a | b | c | d) >= 0) {
				uint32 group = a << 18 | b << 12 | c << 6 | d;
				out[0] = group >> 16;
				out[1] = group >> 8;
				out[2] = group;
				out += 3;
				p += 4;
				continue;
			}
		}
		int8 v = base64.value[(uint8)*p];
		if (v < 0) {
			p++;	// a blank, or the padding at the end
			continue;
		}
		if (digits == 0 && out == limit)
			break;
		p++;
		bits = bits << 6 | v;
		if (++digits == 4) {
			out[0] = bits >> 16;
			out[1] = bits >> 8;
			out[2] = bits;
			out += 3;
			bits = 0;
			digits = 0;
		}
	}
	// A last group of two or three digits holds one or two bytes; the bits left over
	// are dropped, as browsers drop them.
	if (digits == 2) {
		*out++ = bits >> 4;
	} else if (digits == 3) {
		*out++ = bits >> 10;
		*out++ = bits >> 2;
	}
	source->text = p;
	source->next = source->staged;
	source->left = out - source->staged;
	return source->left > 0;
}

static void
read_png_bytes(png_structp png, png_bytep out, size_t length)
{
	png_source* source = static_cast<png_source*>(png_get_io_ptr(png));
	while (length > 0) {
		if (source->left == 0 && !stage_more(source))
			png_error(png, "PNG data cut short");
		size_t count = std::min(length, source->left);
		memcpy(out, source->next, count);
		out += count;
		length -= count;
		source->next += count;
		source->left -= count;
	}
}

// libpng's default handlers print; a favicon that it refuses is left out silently.
static void
refuse_png(png_structp png, png_const_charp)
{
	png_longjmp(png, 1);
}

static void
ignore_png_warning(png_structp, png_const_charp)
{
}

// The picture being converted, as 8-bit RGBA rows, reused from call to call.
alignas(16) static uint8 picture[favicon_limit * favicon_limit * 4];
static png_bytep picture_rows[favicon_limit];

// Decodes the PNG that source gives into picture. libpng reports an error with a longjmp
// back into this function, past every frame in between, so nothing here or in what it
// calls back may hold an object that needs a destructor, and nothing changed after the
// setjmp is used after it returns again.
static bool
decode_png(png_source* source, uint32* width, uint32* height)
{
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, refuse_png,
		ignore_png_warning);
	if (png == nullptr)
		return false;
	png_infop info = png_create_info_struct(png);
	if (info == nullptr) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		return false;
	}
	if (setjmp(png_jmpbuf(png)) != 0) {
		png_destroy_read_struct(&png, &info, nullptr);
		return false;
	}
	png_set_read_fn(png, source, read_png_bytes);
	// A larger picture is refused at its header, before anything is allocated for it.
	png_set_user_limits(png, favicon_limit, favicon_limit);
	// Every chunk but the picture's own (IHDR, PLTE, tRNS, IDAT, IEND) is passed over
	// unread: the samples are taken as stored, without gamma or colour-space conversion,
	// and text and profiles would only cost time and memory.
	png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
	png_read_info(png, info);
	png_set_strip_16(png);
	png_set_expand(png);
	png_set_gray_to_rgb(png);
	png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
	png_set_interlace_handling(png);
	png_read_update_info(png, info);
	uint32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
	if (w == 0 || h == 0 || w > favicon_limit || h > favicon_limit
		|| png_get_rowbytes(png, info) != (size_t)w * 4)
		png_error(png, "not a picture of 8-bit RGBA rows");
	mark_used(picture, (size_t)w * h * 4);
	for (uint32 y = 0; y < h; y++)
		picture_rows[y] = picture + (size_t)y * w * 4;
	png_read_image(png, picture_rows);
	png_destroy_read_struct(&png, &info, nullptr);
	*width = w;
	*height = h;
	return true;
}

static bool
convert_source(png_source* source, favicon_icons* icons)
{
	static const uint8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	if (source->left == 0)
		stage_more(source);
	if (source->left < sizeof(signature) || memcmp(source->next, signature, 8) != 0)
		return false;
	uint32 width, height;
	mark_unused(picture, sizeof(picture));
	if (!decode_png(source, &width, &height))
		return false;
	scale_icon(picture, width, height, 16, icons->small_icon);
	if (width == 16 && height == 16) {
		// Sampling doubles each pixel of a 16 x 16 picture, so the large icon repeats
		// the small one's indices; most favicons are of that size.
		for (int32 y = 0; y < 16; y++) {
			uint8* row = icons->large_icon + y * 64;
			for (int32 x = 0; x < 16; x++)
				row[2 * x] = row[2 * x + 1] = icons->small_icon[y * 16 + x];
			memcpy(row + 32, row, 32);
		}
	} else {
		scale_icon(picture, width, height, 32, icons->large_icon);
	}
	return true;
}

bool
convert_png(const uint8* png, size_t length, favicon_icons* icons)
{
	png_source source;
	source.next = png;
	source.left = length;
	source.text = source.text_end = nullptr;
	return convert_source(&source, icons);
}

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

static inline bool
same_letters(const char* text, const char* lower, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		char c = text[i];
		if (c >= 'A' && c <= 'Z')
			c += 'a' - 'A';
		if (c != lower[i])
			return false;
	}
	return true;
}

bool
convert_favicon(const char* value, size_t length, favicon_icons* icons)
{
	// "data:", the media type and its parameters (whatever they say: the bytes decide),
	// and ";base64" just before the first comma.
	if (length < 5 || !same_letters(value, "data:", 5))
		return false;
	const char* comma = static_cast<const char*>(memchr(value + 5, ',', length - 5));
	if (comma == nullptr || comma - (value + 5) < 7
		|| !same_letters(comma - 7, ";base64", 7))
		return false;
	const char* text = comma + 1;
	size_t text_length = length - (text - value);

	uint64 hash = hash_text(text, text_length);
	char* kept_text = nullptr;
	cache_slot* slot = slot_for(text_length, hash, &kept_text);
	if (slot != nullptr && slot->text_length == text_length && slot->hash == hash
		&& memcmp(kept_text, text, text_length) == 0) {
		if (slot->converted)
			*icons = slot->icons;
		return slot->converted;
	}

	bool converted = false;
	favicon_icons made;
	if (is_base64(text, text_length)) {
		png_source source;
		source.left = 0;
		source.text = text;
		source.text_end = text + text_length;
		converted = convert_source(&source, &made);
	}
	if (slot != nullptr && text_length > 0) {
		slot->hash = hash;
		slot->text_length = text_length;
		slot->converted = converted;
		if (converted)
			slot->icons = made;
		memcpy(kept_text, text, text_length);
	}
	if (converted)
		*icons = made;
	return converted;
}
