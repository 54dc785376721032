// PNG decoding through libpng, the bytes read from memory or from base64 text.
#include "icon/png_decoding.h"

#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "icon/base64.h"
#include "icon/favicon.h"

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

// Decodes the next digits of the text into staged; false when nothing was left.
static bool
stage_more(png_source* source)
{
	source->left = decode_base64(&source->text, source->text_end, source->staged,
		staged_room);
	source->next = source->staged;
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

// The picture being converted, as 8-bit RGBA rows, reused from call to call. Each thread
// that converts favicons has its own, allocated at its first picture, so that a thread
// (or a run) without one costs no memory for it, and touched only as far as its largest
// picture goes; it goes with the thread.
namespace {

const size_t picture_size = (size_t)favicon_limit * favicon_limit * 4;

struct picture_room {
	uint8* pixels = nullptr;
	png_bytep rows[favicon_limit];
	~picture_room() { free(pixels); }
};

}	// namespace

static thread_local picture_room room;

// libpng reports an error with a longjmp back into decode_png, past every frame in
// between, so nothing there or in what it calls back may hold an object that needs a
// destructor, and nothing changed after the setjmp is used after it returns again.
static bool
decode_picture(png_source* source, uint32* width, uint32* height)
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
	mark_used(room.pixels, (size_t)w * h * 4);
	for (uint32 y = 0; y < h; y++)
		room.rows[y] = room.pixels + (size_t)y * w * 4;
	png_read_image(png, room.rows);
	png_destroy_read_struct(&png, &info, nullptr);
	*width = w;
	*height = h;
	return true;
}

const uint8*
decode_png(png_source* source, uint32* width, uint32* height)
{
	static const uint8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	if (source->left == 0)
		stage_more(source);
	if (source->left < sizeof(signature) || memcmp(source->next, signature, 8) != 0)
		return nullptr;
	if (room.pixels == nullptr) {
		void* pixels = nullptr;
		if (posix_memalign(&pixels, 16, picture_size) != 0)
			return nullptr;
		room.pixels = static_cast<uint8*>(pixels);
	}
	mark_unused(room.pixels, picture_size);
	return decode_picture(source, width, height) ? room.pixels : nullptr;
}
