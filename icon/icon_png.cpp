// Icons to PNG through libpng, and to data URLs.
#include "icon/icon_png.h"

#include <png.h>
#include <zlib.h>
#include <string.h>

#include <map>

#include "bookmark/bookmark.h"
#include "icon/base64.h"
#include "icon/palette.h"
#include "platform/Errors.h"
#include "platform/VectorIcon.h"

static void
append_png_bytes(png_structp png, png_bytep data, size_t length)
{
	std::string* out = (std::string*)png_get_io_ptr(png);
	out->append((const char*)data, length);
}

static void
flush_png(png_structp)
{
}

static void
refuse_png(png_structp png, png_const_charp)
{
	png_longjmp(png, 1);
}

static void
ignore_png_warning(png_structp, png_const_charp)
{
}

// The PNG of size x size RGBA pixels, appended to png_out. libpng reports an error with a
// longjmp back into this function, so nothing made after the setjmp holds an object that
// needs a destructor.
static bool
encode_rgba_png(const uint8* rgba, uint32 size, std::string* png_out)
{
	static png_bytep rows[32];
	if (size > 32)
		return false;
	for (uint32 y = 0; y < size; y++)
		rows[y] = (png_bytep)rgba + y * size * 4;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, refuse_png,
		ignore_png_warning);
	if (png == nullptr)
		return false;
	png_infop info = png_create_info_struct(png);
	if (info == nullptr) {
		png_destroy_write_struct(&png, nullptr);
		return false;
	}
	if (setjmp(png_jmpbuf(png)) != 0) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, png_out, append_png_bytes, flush_png);
	// Fixed settings, and no time or text chunk, so that an icon always gives the same
	// bytes. They are chosen for speed, as ten thousand icons are encoded in a run: level
	// 3 takes about half the instructions of zlib's default 6 for a third more bytes, and
	// a small hash (memory level 2) spares clearing 64 KiB per icon, which at most 4 KiB
	// of pixels do not need; no filter, since the icons' few colours repeat as they are.
	png_set_compression_level(png, 3);
	png_set_compression_mem_level(png, 2);
	png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
	png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_write_image(png, rows);
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return true;
}

bool
encode_icon_png(const uint8* indices, uint32 size, std::string* png_out)
{
	static uint8 rgba[32 * 32 * 4];
	// Each index's pixel, made once: index 255 transparent, any other opaque.
	static uint8 pixels[256][4];
	static bool made = false;
	if (size > 32)
		return false;
	if (!made) {
		for (int32 i = 0; i < 255; i++) {
			memcpy(pixels[i], cmap8_exported_color(i), 3);
			pixels[i][3] = 255;
		}
		memset(pixels[255], 0, 4);
		made = true;
	}
	for (uint32 i = 0; i < size * size; i++)
		memcpy(rgba + i * 4, pixels[indices[i]], 4);
	return encode_rgba_png(rgba, size, png_out);
}

// The icons encoded so far, by their indices; emptied when it grows past this many.
static const size_t cache_room = 512;

bool
icon_data_url(const uint8* mini_icon, const uint8* large_icon,
	const char* vector_icon, size_t vector_length, std::string* url)
{
	static std::map<std::string, std::string> cache;
	url->clear();
	// The key begins with the icon's kind, so that no two kinds share one.
	std::string key;
	uint32 size;
	if (large_icon != nullptr) {
		key.assign(1, 'L').append((const char*)large_icon, large_icon_size);
		size = 32;
	} else if (mini_icon != nullptr) {
		key.assign(1, 'M').append((const char*)mini_icon, mini_icon_size);
		size = 16;
	} else if (vector_length > 0) {
		key.assign(1, 'V').append(vector_icon, vector_length);
		size = 0;
	} else {
		return false;
	}
	auto found = cache.find(key);
	if (found != cache.end()) {
		*url = found->second;
		return true;
	}
	std::string png;
	if (size == 0) {
		// Drawn at 32 x 32 where libbe is there; elsewhere the bookmark has no icon.
		uint8 rgba[32 * 32 * 4];
		if (render_vector_icon((const uint8*)key.data() + 1, key.size() - 1, 32, rgba) != B_OK
			|| !encode_rgba_png(rgba, 32, &png)) {
			return false;
		}
	} else if (!encode_icon_png((const uint8*)key.data() + 1, size, &png)) {
		return false;
	}
	*url = "data:image/png;base64,";
	append_base64((const uint8*)png.data(), png.size(), url);
	if (cache.size() >= cache_room)
		cache.clear();
	cache.emplace(key, *url);
	return true;
}
