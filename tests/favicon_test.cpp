// Tests of the favicon conversion, on PNGs that the tests write with libpng.
#include <gtest/gtest.h>

#include <png.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon/favicon.h"
#include "tests/row_name.h"

namespace {

// A test picture: its header and how its samples are made. Every sample, at the
// picture's depth, comes from one pattern of the position and the channel, so that
// neighbouring pixels differ and a block average mixes several colours.
struct picture {
	const char* what;
	uint32 width;
	uint32 height;
	int color_type;		// PNG_COLOR_TYPE_*
	int bit_depth;
	bool interlaced;	// Adam7
	bool trns;		// a tRNS chunk: alphas for the palette, else one transparent colour
};

// The multiplication wraps modulo 2^32 and scatters neighbouring inputs, and the sample is cut
// from bit 11 upwards, so even a depth of 16 stays within the 32 bits. At (0, 0), channel 0 and
// depth 8, v is 2654435761, v >> 11 is 1296111 and the low eight bits give 239. The icons written
// out below and the digests depend on this formula: any change to it invalidates them.
uint32
stored_sample(uint32 x, uint32 y, int channel, int bit_depth)
{
	uint32 v = (x * 7 + y * 13 + channel * 29 + 1) * 2654435761u;
	return (v >> 11) & ((1u << bit_depth) - 1);
}

// Samples per pixel as PNG stores them. Grey falls to the default, and so does a palette picture,
// whose one sample is an index into the palette.
int
channels_of(int color_type)
{
	switch (color_type) {
	case PNG_COLOR_TYPE_GRAY_ALPHA:
		return 2;
	case PNG_COLOR_TYPE_RGB:
		return 3;
	case PNG_COLOR_TYPE_RGB_ALPHA:
		return 4;
	default:
		return 1;
	}
}

// The multipliers are odd, so each channel runs through all 256 values without a repeat and no two
// entries are alike. Entry 8 is (40, 216, 104). The casts are needed because narrowing inside
// braces does not compile.
png_color
palette_entry(uint32 i)
{
	return {(png_byte)(i * 37 % 256), (png_byte)(i * 91 % 256), (png_byte)(i * 13 % 256)};
}

// The palette's tRNS holds alphas for its first entries, at most eight.
uint32
palette_alphas(const picture& p)
{
	// A palette must not have more alphas than entries, so a depth of 1 gives 2 and a depth of 2
	// gives 4, while depths of 4 and 8 stop at 8. Entries past the last alpha count as opaque, so
	// the deeper palettes mix both sorts.
	uint32 entries = 1u << p.bit_depth;
	return entries < 8 ? entries : 8;
}

// The first eight alphas are 0, 53, 106, 159, 212, 9, 62 and 115: one fully transparent, none
// fully opaque, and values on both sides of the middle.
png_byte
palette_alpha(uint32 i)
{
	return i * 53 % 256;
}

// With a tRNS chunk, a grey or RGB picture's transparent colour is that of pixel (1, 1),
// which the pattern repeats elsewhere.
uint32
transparent_sample(int channel, int bit_depth)
{
	// Taken at the picture's own depth, since a tRNS colour is compared with the samples as stored
	// and must be in their range.
	return stored_sample(1, 1, channel, bit_depth);
}

// Lays the samples out as a PNG row holds them before compression: packed from the high bit down,
// with every row starting on a new byte. The result holds height rows of equal length, which
// make_png relies on to find the row starts.
std::vector<png_byte>
packed_rows(const picture& p)
{
	int channels = channels_of(p.color_type);
	// Rounded up to whole bytes: 16 palette pixels of 4 bits take (64 + 7) / 8 = 8 bytes, and a
	// single pixel of 1 bit still takes one.
	size_t row_bytes = ((size_t)p.width * channels * p.bit_depth + 7) / 8;
	std::vector<png_byte> rows(row_bytes * p.height, 0);
	for (uint32 y = 0; y < p.height; y++) {
		png_byte* row = rows.data() + y * row_bytes;
		for (uint32 x = 0; x < p.width; x++) {
			for (int c = 0; c < channels; c++) {
				uint32 v = stored_sample(x, y, c, p.bit_depth);
				// The sample's offset in bits from the start of its row; bit / 8 is then its byte
				// and bit % 8 its place within that byte.
				size_t bit = ((size_t)x * channels + c) * p.bit_depth;
				if (p.bit_depth == 16) {
					// PNG keeps 16-bit samples with the high byte first, whatever the machine's
					// own order. The second assignment keeps just the low eight bits.
					row[bit / 8] = v >> 8;
					row[bit / 8 + 1] = v;
				} else {
					// Moves the sample to its place counted from the high end. At depth 2 the
					// second pixel has bit = 2 and is shifted by 8 - 2 - 2 = 4; at depth 8 the
					// shift is 0. Samples that share a byte are ORed together, which needs the
					// buffer to start as zeros.
					row[bit / 8] |= v << (8 - p.bit_depth - bit % 8);
				}
			}
		}
	}
	return rows;
}

// libpng's write callback. The pointer it fetches is the string that write_png registered with
// png_set_write_fn, so the file grows in memory piece by piece.
void
append_bytes(png_structp png, png_bytep bytes, size_t length)
{
	static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)bytes, length);
}

// Has to exist although a string needs no flushing: given a null flush function, libpng falls back
// on its own, which would treat the string as a FILE.
void
flush_nothing(png_structp)
{
}

// libpng's writer reports an error with a longjmp, so the objects that need destructors
// live in the caller.
bool
write_png(const picture& p, png_bytep* rows, const png_color* palette,
	const png_byte* alphas, const png_color_16* transparent, std::string* out)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
		nullptr);
	png_infop info = png_create_info_struct(png);
	// Has to come before the calls that can report an error, since a longjmp returns here with a
	// non-zero value. Neither png nor info changes between this point and such a jump, so both are
	// still valid to destroy. On failure out may already hold part of a file.
	if (setjmp(png_jmpbuf(png)) != 0) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, out, append_bytes, flush_nothing);
	png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type,
		p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// The palette has to be set before png_write_info writes the header chunks. Just the first 2,
	// 4, 16 or 256 of the caller's 256 entries are used, according to the depth.
	if (p.color_type == PNG_COLOR_TYPE_PALETTE)
		png_set_PLTE(png, info, palette, 1 << p.bit_depth);
	// Both forms of transparency are handed over at once, and the colour type decides which is
	// written: the alphas for a palette, the single colour for grey or RGB.
	if (p.trns)
		png_set_tRNS(png, info, alphas, palette_alphas(p), transparent);
	png_write_info(png, info);
	// The rows stay in plain top-to-bottom order; with this set, libpng itself picks the pixels of
	// each Adam7 pass out of them.
	if (p.interlaced)
		png_set_interlace_handling(png);
	png_write_image(png, rows);
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return true;
}

// Gathers everything write_png needs in objects that outlive it and returns the finished file. A
// libpng error is recorded as a failure of the running test, but the function still returns what
// was written so far.
std::string
make_png(const picture& p)
{
	std::vector<png_byte> bytes = packed_rows(p);
	// These pointers lead into bytes, so that vector must not be resized or destroyed before
	// write_png returns.
	std::vector<png_bytep> rows(p.height);
	for (uint32 y = 0; y < p.height; y++)
		rows[y] = bytes.data() + y * (bytes.size() / p.height);
	std::vector<png_color> palette;
	std::vector<png_byte> alphas;
	for (uint32 i = 0; i < 256; i++) {
		palette.push_back(palette_entry(i));
		alphas.push_back(palette_alpha(i));
	}
	png_color_16 transparent = {};
	// libpng reads the transparent colour of a grey picture from the gray field and that of an RGB
	// one from the three others. For a palette the values set here go unused.
	if (p.color_type == PNG_COLOR_TYPE_GRAY) {
		transparent.gray = transparent_sample(0, p.bit_depth);
	} else {
		transparent.red = transparent_sample(0, p.bit_depth);
		transparent.green = transparent_sample(1, p.bit_depth);
		transparent.blue = transparent_sample(2, p.bit_depth);
	}
	std::string out;
	EXPECT_TRUE(write_png(p, rows.data(), palette.data(), alphas.data(), &transparent,
		&out));
	return out;
}

// A separate encoder for the tests, so that the decoder is not checked against itself. Three bytes
// become four digits: the start of a PNG, 89 50 4E, gives "iVBO". With padded false the trailing
// "=" signs are left out, for the cases about missing or wrong padding.
std::string
encode_base64(const std::string& bytes, bool padded = true)
{
	static const char digits[] =
		"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	size_t i = 0;
	for (; i + 3 <= bytes.size(); i += 3) {
		// The casts to uint8 matter: where char is signed, a byte such as 0x89 would otherwise
		// extend its sign over the bits of its neighbours.
		uint32 v = (uint8)bytes[i] << 16 | (uint8)bytes[i + 1] << 8 | (uint8)bytes[i + 2];
		for (int shift = 18; shift >= 0; shift -= 6)
			out += digits[(v >> shift) & 63];
	}
	size_t left = bytes.size() - i;
	if (left > 0) {
		// One or two bytes remain, and the bits that are lacking count as zero. A lone 0x89 gives
		// the digits 34 and 16, so "iQ=="; two bytes give three digits and one "=".
		uint32 v = (uint8)bytes[i] << 16 | (left == 2 ? (uint8)bytes[i + 1] << 8 : 0);
		out += digits[(v >> 18) & 63];
		out += digits[(v >> 12) & 63];
		if (left == 2)
			out += digits[(v >> 6) & 63];
		if (padded)
			out += left == 2 ? "=" : "==";
	}
	return out;
}

std::string
data_url(const std::string& png)
{
	return "data:image/png;base64," + encode_base64(png);
}

// Copies an icon into a vector, so that a failed comparison prints the bytes and not two pointers.
std::vector<uint8>
bytes_of(const uint8* icon, size_t length)
{
	return std::vector<uint8>(icon, icon + length);
}

// Two digits make one byte, so "8e" gives 142. A single digit left over at the end is dropped
// without notice, which would show as a difference in length when the icons are compared.
std::vector<uint8>
from_hex(const char* hex)
{
	std::vector<uint8> bytes;
	for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2)
		bytes.push_back(std::stoul(std::string(p, 2), nullptr, 16));
	return bytes;
}

// Passes the length along with the text, because some of the values tried hold a NUL byte in the
// middle.
bool
convert(const std::string& value, favicon_icons* icons)
{
	return convert_favicon(value.data(), value.size(), icons);
}

// The icons of the three pictures of IconsWrittenOutInFull, row by row, in hexadecimal.
const char full_16_small[] =
	"ff8eff87ff67ffffb5ffaeff8eff13ff"
	"ff67ff67b5ffaeff8eff8eff87ff67ff"
	"b5ffb4ffaeff8eff87ff67ffffb5ffae"
	"aeff8eff87ff67ff67b5ffaeff8eff8e"
	"87ff87ff67b5ffb4ffaeff8eff87ff67"
	"67d5ffb5ffaeff8eff87ff67ff67b5ff"
	"ffaeff8eff87ff87ff67b5ffb4ffaeff"
	"ff13ff87ff67d5ffb5ffaeff8eff87ff"
	"ff67ffffb5ffaeff8eff87ff87ff67b5"
	"b5ffaeff8eff13ff87ff67d5ffb5ffae"
	"8eff8eff87ff67ffffb5ffaeff8eff87"
	"87ff67ffffb5ffaeff8eff13ff87ff67"
	"67b5ffaeff8eff8eff87ff67ffffb5ff"
	"ffaeff8eff87ff67ffffb5ffaeff8eff"
	"ff87ff67ff67b5ffaeff8eff8eff87ff"
	"ff67b5ffb4ffaeff8eff87ff67ffffb5";

// Every byte and every row of full_16_small appears twice here: its opening ff 8e ff 87 becomes
// ffff 8e8e ffff 8787, and the first two rows are equal.
const char full_16_large[] =
	"ffff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff1313ffff"
	"ffff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff1313ffff"
	"ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff6767ffff"
	"ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff6767ffff"
	"b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5ffffaeae"
	"b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5ffffaeae"
	"aeaeffff8e8effff8787ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8e"
	"aeaeffff8e8effff8787ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8e"
	"8787ffff8787ffff6767b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767"
	"8787ffff8787ffff6767b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767"
	"6767d5d5ffffb5b5ffffaeaeffff8e8effff8787ffff6767ffff6767b5b5ffff"
	"6767d5d5ffffb5b5ffffaeaeffff8e8effff8787ffff6767ffff6767b5b5ffff"
	"ffffaeaeffff8e8effff8787ffff8787ffff6767b5b5ffffb4b4ffffaeaeffff"
	"ffffaeaeffff8e8effff8787ffff8787ffff6767b5b5ffffb4b4ffffaeaeffff"
	"ffff1313ffff8787ffff6767d5d5ffffb5b5ffffaeaeffff8e8effff8787ffff"
	"ffff1313ffff8787ffff6767d5d5ffffb5b5ffffaeaeffff8e8effff8787ffff"
	"ffff6767ffffffffb5b5ffffaeaeffff8e8effff8787ffff8787ffff6767b5b5"
	"ffff6767ffffffffb5b5ffffaeaeffff8e8effff8787ffff8787ffff6767b5b5"
	"b5b5ffffaeaeffff8e8effff1313ffff8787ffff6767d5d5ffffb5b5ffffaeae"
	"b5b5ffffaeaeffff8e8effff1313ffff8787ffff6767d5d5ffffb5b5ffffaeae"
	"8e8effff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff8787"
	"8e8effff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff8787"
	"8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff1313ffff8787ffff6767"
	"8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff1313ffff8787ffff6767"
	"6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff6767ffffffffb5b5ffff"
	"6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff6767ffffffffb5b5ffff"
	"ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff"
	"ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5ffffaeaeffff8e8effff"
	"ffff8787ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff"
	"ffff8787ffff6767ffff6767b5b5ffffaeaeffff8e8effff8e8effff8787ffff"
	"ffff6767b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5"
	"ffff6767b5b5ffffb4b4ffffaeaeffff8e8effff8787ffff6767ffffffffb5b5";

const char full_32_small[] =
	"b40eb5740e6f10afff11ffff10b40dcf"
	"10b40dcf94c975a88f10a8ffff48ffae"
	"ff48ffae0eb4af958e8f8fa9ffff69ff"
	"ffff69ffff0fd48fd574c975130e0cc8"
	"130e0cc8ffff68ae0eafb4b575126f8f"
	"75126f8fa9ffff68ff8e0fd40eb5740e"
	"0eb5740e6f10afff11ffff10b40dcf94"
	"b40dcf94b575a88f10a8ffff48ffae0e"
	"48ffae0eb4af958e8f8f10ffff69ffff"
	"ff69ffff10d48fd574c975130e0cc8ff"
	"0e0cc8ffff68ae0eafb4af75126f8fa9"
	"126f8fa9ffff68ff8e0fd40eb5740e6f"
	"b5740e6f13afff11ffff68b40dcf94b5"
	"0dcf94b575a88f10a8ffff48ffae0eb4"
	"ffae0eb40e958e8f8f10ffff69ffff10"
	"69ffff10d48fd574c975a80e0cc8ffff";

const char full_32_large[] =
	"b3d5aa54d5f05475f08275ffc2ffffc2ffff48ffff48ffff10ffb310aab3d5aa"
	"aab3d5aa54d5f05475f08275ff82ffffc2ffffc2ffff48ffff10ffb310aab3d5"
	"10ffb310aab3d5aa54d5f08275ff82ffffc2ffffc2ffff48ffff48ffff10ffb3"
	"ff10ffb310aab3d5aa54d5f05475f08275ff82ffffc2ffff48ffff48ffff10ff"
	"ffff48ffff10ffb310aab3d5f05475f08275ff82ffffc2ffffc2ffff48ffff48"
	"48ffff48ffff10ffb310aab3d5aa54d5f05475f08275ffc2ffffc2ffff48ffff"
	"ffc2ffff48ffff48ffff10aab3d5aa54d5f05475f08275ff82ffffc2ffffc2ff"
	"ffffc2ffff48ffff48ffff10ffb310aab3d5aa54d5f05475ff82ffffc2ffffc2"
	"82ffffc2ffffc2ffff48ffff10ffb310aab3d5aa54d5f05475f08275ff82ffff"
	"ff82ffffc2ffffc2ffff48ffff48ffff10ffb310aab3d5f05475f08275ff82ff"
	"75f08275ff82ffffc2ffff48ffff48ffff10ffb310aab3d5aa54d5f05475f082"
	"5475f08275ff82ffffc2ffffc2ffff48ffff48ffff10ffb3d5aa54d5f05475f0"
	"aa54d5f05475f08275ffc2ffffc2ffff48ffff48ffff10ffb310aab3d5aa54d5"
	"d5aa54d5f05475f08275ff82ffffc2ffffc2ffff48ffff10ffb310aab3d5aa54"
	"b310aab3d5aa54d5f05475ff82ffffc2ffffc2ffff48ffff48ffff10ffb310aa"
	"ffb310aab3d5aa54d5f05475f08275ff82ffffc2ffff48ffff48ffff10ffb310"
	"48ffff10ffb310aab3d5f05475f08275ff82ffffc2ffffc2ffff48ffff48ffff"
	"ff48ffff10ffb310aab3d5aa54d5f05475f08275ff82ffffc2ffff48ffff48ff"
	"ffff48ffff48ffff10ffb3d5aa54d5f05475f08275ff82ffffc2ffffc2ffff48"
	"c2ffff48ffff48ffff10ffb310aab3d5aa54d5f05475ff82ffffc2ffffc2ffff"
	"ffc2ffffc2ffff48ffff10ffb310aab3d5aa54d5f05475f08275ff82ffffc2ff"
	"ffffc2ffffc2ffff48ffff48ffff10ffb310aab3d5aa5475f08275ff82ffffc2"
	"8275ff82ffffc2ffff48ffff48ffff10ffb310aab3d5aa54d5f05475f08275ff"
	"f08275ff82ffffc2ffffc2ffff48ffff48ffff10ffb3d5aa54d5f05475f08275"
	"d5f05475f08275ff82ffffc2ffff48ffff48ffff10ffb310aab3d5aa54d5f054"
	"54d5f05475f08275ff82ffffc2ffffc2ffff48ffff48ffb310aab3d5aa54d5f0"
	"aab3d5aa54d5f05475ff82ffffc2ffffc2ffff48ffff48ffff10ffb310aab3d5"
	"10aab3d5aa54d5f05475f08275ff82ffffc2ffffc2ffff48ffff10ffb310aab3"
	"ff10ffb310aab3d5aa5475f08275ff82ffffc2ffffc2ffff48ffff48ffff10ff"
	"ffff10ffb310aab3d5aa54d5f05475f08275ff82ffffc2ffff48ffff48ffff10"
	"48ffff48ffff10ffb3d5aa54d5f05475f08275ff82ffffc2ffffc2ffff48ffff"
	"ff48ffff48ffff10ffb310aab3d5aa54d5f05475f082ffffc2ffffc2ffff48ff";

const char full_48_small[] =
	"120affffff0dff0c0effff0dff0d0cff"
	"ffffffff0dff0f0effff0cff100bffff"
	"ffffff0fff0e0dffff0cff130bffff09"
	"ff0c0fffff0dffff0cff120affff09ff"
	"0b0effff0dff100bff120affff08ff12"
	"0effff0cff0f0bffff09ff0f080f110a"
	"ffff0cff120affff09ff0f070f11ffff"
	"0d0cff120affff08ff120a0effffffff"
	"0bffff0affff080c120affffff0dff0c"
	"ffff09ff0f080f11ffffffff0dff0f0e"
	"ff09ff0f0b0fffffffffff0fff0e0eff"
	"08ff120a0effff0dff0c0fffff0dffff"
	"0f110affffff0cff0b0effff0dff0c0b"
	"11ffffffff0fff0f0effff0cff0f0bff"
	"ffffff090fff0e0dffff0cff130bffff"
	"0dff0c0effff0dffff0cff120affff09";

const char full_48_large[] =
	"ffff031f0d09ffff01ff0b08ffff00ff0a06ffff1eff0905ffffffff0703ff0e"
	"1fff0905ffffffff0804ff0effff0602ff0dffff0501ff0bffff04000e0affff"
	"02ff0c09ffff01ff0b07ffff1fff0a06ffffffff0804ffffffff0703ff0dffff"
	"0905ffffffff0703ff0effff0602ff0cffff0501ff0bffff031f0d09ffff02ff"
	"0c08ffff00ff0b07ffff1fff0905ffffffff0804ff0effff0603ff0dffff0501"
	"ffffffff0703ff0dffff0602ff0cffff04000e0affff031f0d09ffff01ff0c08"
	"ffff00ff0a06ffff1fff0905ffffffff0704ff0effff0602ff0cffff0501ff0b"
	"ffff0703ff0dffff0501ff0bffff04000e0affff021e0d09ffff01ff0b07ffff"
	"00ff0a06ffffffff0805ffffffff0703ff0dffff0602ff0cffff0400ff0bffff"
	"0602ff0cffff0501ff0bffff031f0e0affff02ff0c08ffff01ff0b07ffff1fff"
	"0906ffffffff0804ff0effff0703ff0dffff0501ff0cffff04000e0affff021f"
	"ff0cffff0400ff0bffff031f0d09ffff02ff0c08ffff00ff0a06ffff1fff0905"
	"ffffffff0804ff0effff0602ff0dffff0501ff0bffff03000e0affff02ff0c08"
	"ffff04000e0affff031f0d09ffff01ff0b07ffff00ff0a06ffff1eff0905ffff"
	"ffff0703ff0effff0602ff0cffff0401ff0bffff031f0d09ffff02ff0c08ffff"
	"04000e0affff02ff0c08ffff01ff0b07ffff1fff0a06ffffffff0804ffffffff"
	"0703ff0dffff0502ff0cffff04000e0affff031f0d09ffff01ff0b08ffff00ff"
	"0d09ffff02ff0c08ffff00ff0b07ffff1fff0905ffffffff0804ff0effff0603"
	"ff0dffff0501ff0bffff04000e0affff021e0c09ffff01ff0b07ffff1fff0a06"
	"ffff01ff0c08ffff00ff0a06ffff1fff0905ffffffff0704ff0effff0602ff0c"
	"ffff0501ff0bffff031f0d0affff02ff0c08ffff00ff0b07ffff1fff0905ffff"
	"01ff0b07ffff00ff0a06ffffffff0805ffffffff0703ff0dffff0602ff0cffff"
	"0400ff0bffff031f0d09ffff01ff0c08ffff00ff0a06ffff1fff0905ffffffff"
	"0b07ffff1fff0906ffffffff0804ff0effff0703ff0dffff0501ff0cffff0400"
	"0e0affff021f0d09ffff01ff0b07ffff00ff0a06ffffffff0805ffffffff0703"
	"ffff1fff0905ffffffff0804ff0effff0602ff0dffff0501ff0bffff03000e0a"
	"ffff02ff0c08ffff01ff0b07ffff1fff0906ffffffff0804ffffffff0703ff0d"
	"1eff0905ffffffff0703ff0effff0602ff0cffff0401ff0bffff031f0d09ffff"
	"02ff0c08ffff00ff0a07ffff1fff0905ffffffff0804ff0effff0602ff0dffff"
	"0804ffffffff0703ff0dffff0502ff0cffff04000e0affff031f0d09ffff01ff"
	"0b08ffff00ff0a06ffff1eff0905ffffffff0703ff0effff0602ff0cffff0401"
	"ff0effff0603ff0dffff0501ff0bffff04000e0affff02ff0c09ffff01ff0b07";

}	// namespace

// Three pictures with their icons written out, each made by a model of the rules of its
// own: a 16 x 16 picture is taken as it is and doubled; a 32 x 32 one with palette
// alphas is averaged over 2 x 2 blocks; a 48 x 48 one is averaged over 3 x 3 blocks for
// the small icon and sampled for the large one.
TEST(Favicon, IconsWrittenOutInFull)
{
	static const struct {
		picture p;
		const char* mini_icon;
		const char* large_icon;
	} cases[] = {
		{{"16 x 16 RGBA", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
			full_16_small, full_16_large},
		{{"32 x 32 palette of 4 bits with tRNS", 32, 32, PNG_COLOR_TYPE_PALETTE, 4, false,
			true}, full_32_small, full_32_large},
		{{"48 x 48 grey and alpha of 16 bits, interlaced", 48, 48,
			PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false}, full_48_small, full_48_large},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.p.what);
		favicon_icons icons;
		// Ends the test on failure, because the icons are not initialised here and comparing them
		// would mean nothing.
		ASSERT_TRUE(convert(data_url(make_png(c.p)), &icons));
		EXPECT_EQ(bytes_of(icons.mini_icon, mini_icon_size), from_hex(c.mini_icon));
		EXPECT_EQ(bytes_of(icons.large_icon, large_icon_size), from_hex(c.large_icon));
	}
}

// A digest of both icons (FNV-1a of the small icon's bytes and then the large one's), so
// that a table of many pictures can hold each to the bytes it gives without writing
// them all out as IconsWrittenOutInFull does.
uint64
icons_digest(const favicon_icons& icons)
{
	// The starting value and the multiplier are those of 64-bit FNV-1a, and the product is meant
	// to wrap. One running hash covers both icons, so their order counts: hashing the large one
	// first would change every digest in picture_cases.
	uint64 h = 0xCBF29CE484222325ull;
	for (size_t i = 0; i < mini_icon_size; i++)
		h = (h ^ icons.mini_icon[i]) * 0x100000001B3ull;
	for (size_t i = 0; i < large_icon_size; i++)
		h = (h ^ icons.large_icon[i]) * 0x100000001B3ull;
	return h;
}

struct picture_case {
	picture p;
	uint64 digest;	// of the icons, as the conversion made them when it was checked
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// picture_case. Without it a failure would show the parameter as raw bytes.
void
PrintTo(const picture_case& c, std::ostream* os)
{
	*os << c.p.what;
}

class FaviconPicture : public testing::TestWithParam<picture_case> {};

// Every colour type and depth that a PNG may have, and the sizes that are averaged and
// sampled, each held to the icons it gives.
TEST_P(FaviconPicture, GivesItsIcons)
{
	const picture_case& c = GetParam();
	favicon_icons icons;
	ASSERT_TRUE(convert(data_url(make_png(c.p)), &icons));
	// The digest is repeated in hexadecimal, the form used in picture_cases, because GoogleTest
	// prints the two compared numbers in decimal.
	EXPECT_EQ(icons_digest(icons), c.digest) << std::hex << "0x" << icons_digest(icons);
}

// "palette 2, tRNS" and "interlaced palette 2" are the same picture stored in two orders, so their
// digests are equal and must stay so.
const picture_case picture_cases[] = {
	{{"grey 1", 16, 16, PNG_COLOR_TYPE_GRAY, 1, false, false}, 0xb9cc0737350732e5ull},
	{{"grey 2", 16, 16, PNG_COLOR_TYPE_GRAY, 2, false, false}, 0xc6f80fd834c79508ull},
	{{"grey 4", 32, 32, PNG_COLOR_TYPE_GRAY, 4, false, false}, 0xef223047dd316d6full},
	{{"grey 8", 16, 16, PNG_COLOR_TYPE_GRAY, 8, false, false}, 0x9aaa95151b2c5cc8ull},
	{{"grey 16", 32, 32, PNG_COLOR_TYPE_GRAY, 16, false, false}, 0x1aee0e8a02ea6660ull},
	{{"grey 2, tRNS", 16, 16, PNG_COLOR_TYPE_GRAY, 2, false, true}, 0x5c5aea19298c1088ull},
	{{"grey 8, tRNS", 32, 32, PNG_COLOR_TYPE_GRAY, 8, false, true}, 0x23c63d7a77d039abull},
	{{"grey 16, tRNS", 16, 16, PNG_COLOR_TYPE_GRAY, 16, false, true}, 0xd3665cf0dbaf1f40ull},
	{{"grey and alpha 8", 32, 32, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
		0x4c9d9c2ea2aa7d08ull},
	{{"grey and alpha 16", 16, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
		0x1904c80378c6d63bull},
	{{"RGB 8", 16, 16, PNG_COLOR_TYPE_RGB, 8, false, false}, 0x5384cff480aa088full},
	{{"RGB 16", 32, 32, PNG_COLOR_TYPE_RGB, 16, false, false}, 0xc7466439db91d6cull},
	{{"RGB 8, tRNS", 32, 32, PNG_COLOR_TYPE_RGB, 8, false, true}, 0xb4e0af8e22febeb0ull},
	{{"RGB 16, tRNS", 16, 16, PNG_COLOR_TYPE_RGB, 16, false, true}, 0x1296a27271a7e04dull},
	{{"RGBA 8", 32, 32, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0xad5324042d638827ull},
	{{"RGBA 16", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false}, 0x9f879533beb7016full},
	{{"palette 1", 16, 16, PNG_COLOR_TYPE_PALETTE, 1, false, false}, 0x22ecb9d9290ea7c5ull},
	{{"palette 2, tRNS", 32, 32, PNG_COLOR_TYPE_PALETTE, 2, false, true},
		0x970bdf9be211a952ull},
	{{"palette 4", 16, 16, PNG_COLOR_TYPE_PALETTE, 4, false, false}, 0xb829ef095449b400ull},
	{{"palette 8", 32, 32, PNG_COLOR_TYPE_PALETTE, 8, false, false}, 0x6b0b83bc183bf0fcull},
	{{"palette 8, tRNS", 16, 16, PNG_COLOR_TYPE_PALETTE, 8, false, true},
		0xf597df7738878b3cull},
	{{"interlaced RGBA 8", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
		0xbc91cfa1fcc2484full},
	{{"interlaced palette 2", 32, 32, PNG_COLOR_TYPE_PALETTE, 2, true, true},
		0x970bdf9be211a952ull},
	{{"interlaced grey 16, tRNS", 48, 48, PNG_COLOR_TYPE_GRAY, 16, true, true},
		0x6132d63d9c48a662ull},
	// Sizes: whole multiples of 16 (and of 32) are averaged, the others sampled.
	{{"48 x 48", 48, 48, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0xfa5e3558b98b83e5ull},
	{{"64 x 64", 64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0x58b4a528216428edull},
	{{"96 x 96, blocks of an odd size", 96, 96, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
		0xe71150223e4fa52eull},
	{{"192 x 192", 192, 192, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0x2f02b1dafa549bcull},
	{{"512 x 512, the largest", 512, 512, PNG_COLOR_TYPE_PALETTE, 8, false, true},
		0xaaca0c653cc34478ull},
	{{"24 x 24", 24, 24, PNG_COLOR_TYPE_RGB, 8, false, false}, 0xcfbe7740a29b52d3ull},
	{{"16 x 32, not square", 16, 32, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
		0x6e3f6c7436c291ebull},
	{{"512 x 1", 512, 1, PNG_COLOR_TYPE_GRAY, 8, false, false}, 0xf606719be0c060e5ull},
	{{"1 x 1", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 0x89b1bbaa9581f425ull},
};

INSTANTIATE_TEST_SUITE_P(Favicon, FaviconPicture, testing::ValuesIn(picture_cases),
	[](const testing::TestParamInfo<picture_case>& info) {
		// GoogleTest takes just letters, digits and underscores in these names, so all else is
		// dropped: "grey 2, tRNS" becomes "grey2tRNS". Names must also be unique, so two labels
		// that differ merely in blanks or punctuation would clash.
		std::string name;
		for (const char* p = info.param.p.what; *p != '\0'; p++) {
			// Setting bit 0x20 turns an upper case letter into its lower case form, so one range
			// test covers both.
			bool letter = (*p | 0x20) >= 'a' && (*p | 0x20) <= 'z';
			if (letter || (*p >= '0' && *p <= '9'))
				name += *p;
		}
		return name;
	});

struct data_url_row {
	const char* what;
	// A string with its own length and not a C string, because one of the rows holds a NUL byte.
	std::string value;
};

void
PrintTo(const data_url_row& row, std::ostream* os)
{
	*os << row.what;
}

// The picture of the data URLs that are taken, with bytes after its end chunk, so that
// the padding of its digits is "==".
std::string
padded_png()
{
	picture p = {"16 x 16", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
	std::string png = make_png(p);
	// Base64 ends in "==" when one byte is left over after the groups of three. At most two zeros
	// are added: a length of 3n + 2 grows to 3n + 4, one of 3n to 3n + 1.
	while (png.size() % 3 != 1)
		png += '\0';
	return png;
}

std::vector<data_url_row>
taken_forms()
{
	picture p = {"16 x 16", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
	// Kept without the added zeros, because the last row cuts a fixed 12 bytes off its end. That
	// is exactly the end chunk: four bytes each for length, name and checksum, with no data.
	std::string bare = make_png(p);
	std::string png = padded_png();
	std::string digits = encode_base64(png);
	std::string blank;
	// Breaks the digits with CR LF after every 76, and puts a blank after every 13th otherwise: a
	// space at i = 12, a tab at i = 25, and so on in turn. All three kinds of blank thus fall
	// inside the data, at varying places within the groups of four.
	for (size_t i = 0; i < digits.size(); i++) {
		blank += digits[i];
		if (i % 76 == 75)
			blank += "\r\n";
		else if (i % 13 == 12)
			blank += i % 2 == 0 ? " " : "\t";
	}
	return {
		{"as browsers write it", "data:image/png;base64," + digits},
		{"upper case", "DATA:IMAGE/PNG;BASE64," + digits},
		{"mixed case", "Data:image/png;Base64," + digits},
		{"no media type", "data:;base64," + digits},
		{"another media type", "data:image/x-icon;base64," + digits},
		{"parameters", "data:image/png;name=a.png;charset=x;base64," + digits},
		{"no padding", "data:image/png;base64," + encode_base64(png, false)},
		{"blanks inside", "data:image/png;base64," + blank},
		{"blanks around the padding", "data:image/png;base64,\n" +
			digits.substr(0, digits.size() - 2) + " = \t=\r\n"},
		{"no end chunk", data_url(bare.substr(0, bare.size() - 12))},
	};
}

class TakenForms : public testing::TestWithParam<data_url_row> {
};

// The forms of a data URL that are taken, and a PNG without its end: the same picture
// each time. Nothing after the picture's data is read.
TEST_P(TakenForms, GiveThePicture)
{
	std::string png = padded_png();
	std::string digits = encode_base64(png);
	// Checks what taken_forms assumes when it cuts two characters off the digits to put blanks
	// around the padding.
	ASSERT_EQ(digits.substr(digits.size() - 2), "==");
	favicon_icons expected;
	// The expected icons come straight from the PNG's bytes, so a difference below points to the
	// reading of the URL and not to the picture's conversion.
	ASSERT_TRUE(convert_png((const uint8*)png.data(), png.size(), &expected));
	favicon_icons icons;
	ASSERT_TRUE(convert(GetParam().value, &icons));
	EXPECT_EQ(memcmp(&icons, &expected, sizeof(icons)), 0);
}

INSTANTIATE_TEST_SUITE_P(Favicon, TakenForms, testing::ValuesIn(taken_forms()),
	[](const testing::TestParamInfo<data_url_row>& row) { return row_name(row.param.what); });

std::vector<data_url_row>
no_icon_values()
{
	picture p = {"16 x 16", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
	std::string png = make_png(p);
	std::string digits = encode_base64(png);
	// Two pads after the 20th digit, and digits enough at the end that only their place
	// is wrong.
	std::string unpadded = encode_base64(png, false);
	std::string padded_inside = unpadded.substr(0, 20) + "==" + unpadded.substr(20);
	// Brings the whole length, pads included, to a multiple of four, so that the length alone
	// cannot be the reason for refusal. With 4n + 2 digits nothing is added; with 4n + 3 three
	// are, as 3 + 2 + 3 = 8; with 4n two are.
	padded_inside.append((6 - unpadded.size() % 4) % 4, 'A');
	std::string cut = png.substr(0, png.size() / 2);
	// A byte of the compressed picture changed, which its checksum shows.
	std::string changed = png;
	// Skips the four letters of the name and six bytes of data, so the changed byte lies in the
	// compressed data itself. The XOR is with a value other than zero, so the byte is certain to
	// differ.
	changed[png.find("IDAT") + 10] ^= 0x55;
	std::string no_end = png.substr(0, png.find("IDAT") + 4);
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
		"<circle cx=\"8\" cy=\"8\" r=\"8\"/></svg>";
	// Each of the two dimensions is over the limit on its own once, then both together. The height
	// of 513 is the first one refused, as picture_cases has a 512 x 512 picture that is taken.
	picture wide = {"600 x 16", 600, 16, PNG_COLOR_TYPE_RGB, 8, false, false};
	picture tall = {"16 x 513", 16, 513, PNG_COLOR_TYPE_GRAY, 8, false, false};
	picture large = {"600 x 600", 600, 600, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
	// The rows with "-" and "_" replace one digit instead of inserting one, which keeps the length
	// right and leaves the character as the only thing wrong. The NUL byte is built as a string of
	// length one, since a literal would end before it.
	return {
		{"empty", ""},
		{"an address", "http://www.example.com/favicon.ico"},
		{"a relative address", "favicon.png"},
		{"data: not at the start", " data:image/png;base64," + digits},
		{"not base64", "data:image/png," + digits},
		{"base64 not last", "data:image/png;base64;charset=x," + digits},
		{"no comma", "data:image/png;base64"},
		{"nothing encoded", "data:image/png;base64,"},
		{"a character out of the alphabet", "data:image/png;base64,"
			+ digits.substr(0, 20) + "-" + digits.substr(21)},
		{"the URL alphabet", "data:image/png;base64," + digits.substr(0, 20) + "_"
			+ digits.substr(21)},
		{"a reference", "data:image/png;base64," + digits.substr(0, 20) + "&#43;"
			+ digits.substr(20)},
		{"a NUL byte", "data:image/png;base64," + digits.substr(0, 20)
			+ std::string(1, '\0') + digits.substr(20)},
		{"padding inside", "data:image/png;base64," + padded_inside},
		{"three pads", "data:image/png;base64," + encode_base64(png + '\0', false) + "==="},
		{"one digit over", "data:image/png;base64," + digits + "A"},
		{"padding of the wrong length", "data:image/png;base64," + encode_base64(png + '\0',
			false) + "="},
		{"SVG under a PNG label", "data:image/png;base64," + encode_base64(svg)},
		{"a PNG cut in half", data_url(cut)},
		{"a PNG cut after its first picture chunk's name", data_url(no_end)},
		{"a PNG with a wrong checksum", data_url(changed)},
		{"the signature alone", data_url(png.substr(0, 8))},
		{"600 pixels wide", data_url(make_png(wide))},
		{"513 pixels tall", data_url(make_png(tall))},
		{"600 x 600", data_url(make_png(large))},
	};
}

class NoIcon : public testing::TestWithParam<data_url_row> {
};

TEST_P(NoIcon, LeavesTheIconsUntouched)
{
	favicon_icons icons;
	// A known pattern in every byte, so that even a partial write before the failure is noticed in
	// the comparison below.
	memset(&icons, 0xAA, sizeof(icons));
	EXPECT_FALSE(convert(GetParam().value, &icons));
	favicon_icons untouched;
	memset(&untouched, 0xAA, sizeof(untouched));
	EXPECT_EQ(memcmp(&icons, &untouched, sizeof(icons)), 0) << "the icons were changed";
}

INSTANTIATE_TEST_SUITE_P(Favicon, NoIcon, testing::ValuesIn(no_icon_values()),
	[](const testing::TestParamInfo<data_url_row>& row) { return row_name(row.param.what); });

// Results are kept by the text they came from: taken again, a text gives what it gave
// the first time, and a text that differs gives its own, even after many others.
TEST(Favicon, KeptResultsMatchTheirText)
{
	std::vector<std::string> values;
	std::vector<favicon_icons> expected;
	// Forty pictures of different sizes give forty different texts, at indexes 0 to 39 of values.
	// The expected icons are made from the PNG's bytes, not from the text, so they do not go
	// through the lookup by text that is tested here.
	for (uint32 size = 1; size <= 40; size++) {
		picture p = {"", size, size, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false};
		std::string png = make_png(p);
		values.push_back(data_url(png));
		favicon_icons icons;
		ASSERT_TRUE(convert_png((const uint8*)png.data(), png.size(), &icons));
		expected.push_back(icons);
	}
	// Longer texts, kept in the few slots for them, more of them than there are slots,
	// and one longer than any slot keeps, converted each time.
	for (uint32 size : {96, 112, 128, 144, 160, 176, 192, 512}) {
		// 16 bits per channel make the files larger, to bring the texts to the lengths that the
		// assertions below demand. These pictures take indexes 40 to 47.
		picture big = {"", size, size, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false};
		std::string png = make_png(big);
		values.push_back(data_url(png));
		favicon_icons icons;
		ASSERT_TRUE(convert_png((const uint8*)png.data(), png.size(), &icons));
		expected.push_back(icons);
	}
	// Index 40 is the 96 x 96 picture, 46 the 192 x 192 one and the last the 512 x 512 one. How
	// long the texts are depends on libpng's compression, so these three checks make sure that
	// they still fall into the ranges the test is about.
	ASSERT_GT(values[40].size(), 4096u + strlen("data:image/png;base64,"));
	ASSERT_LT(values[46].size(), 65536u);
	ASSERT_GT(values.back().size(), 65536u + strlen("data:image/png;base64,"));
	// The first one again with a digit of its header changed, which its checksum shows.
	std::string broken = values[0];
	// Digit 20 starts the group that holds bytes 15 to 17 of the file, so it carries the upper six
	// bits of the R in the chunk name IHDR. The text keeps its length and differs from values[0]
	// in this one character, which a lookup that compared less than the whole text would miss.
	size_t digit = strlen("data:image/png;base64,") + 20;
	broken[digit] = broken[digit] == 'A' ? 'B' : 'A';
	// The first round meets each value for the first time; the later ones ask again after all the
	// others have passed through, when a result may be kept or have been displaced.
	for (int round = 0; round < 3; round++) {
		for (size_t i = 0; i < values.size(); i++) {
			SCOPED_TRACE(testing::Message() << "round " << round << ", value " << i);
			favicon_icons got;
			ASSERT_TRUE(convert(values[i], &got));
			EXPECT_EQ(memcmp(&got, &expected[i], sizeof(got)), 0);
			// Asked after every value, so a refused text must go on being refused, and must not be
			// given the icons of the similar values[0] or of the value just converted.
			EXPECT_FALSE(convert(broken, &got));
		}
	}
}

// Every favicon of the real exports that is a PNG of at most 512 pixels gives icons, and
// no other does.
TEST(Favicon, CorpusFavicons)
{
	std::filesystem::path corpus = BMTREE_CORPUS;
	if (!std::filesystem::is_directory(corpus))
		GTEST_SKIP() << "no corpus at " << corpus;
	int pictures = 0, others = 0;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream file(entry.path(), std::ios::binary);
		std::string text((std::istreambuf_iterator<char>(file)),
			std::istreambuf_iterator<char>());
		// The leading space makes sure that a whole attribute name is matched. The part up to and
		// including the opening quote is 7 characters long, which is where the 7 in the offsets
		// below comes from.
		const std::string head = " ICON=\"data:image/png;base64,";
		for (size_t at = text.find(head); at != std::string::npos;
			at = text.find(head, at + 1)) {
			size_t start = at + 7, end = text.find('"', start);
			// Without a closing quote here no later value in this file can have one either, so the
			// rest of the file is left.
			if (end == std::string::npos)
				break;
			std::string value = text.substr(start, end - start);
			// What the data holds, read apart from the code under test: the signature
			// and the header's width and height.
			std::string digits = value.substr(head.size() - 7);
			std::string bytes;
			uint32 bits = 0, count = 0;
			for (char c : digits) {
				const char* alphabet =
					"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
				// strchr also finds the terminating NUL of its string, so a NUL in the data has to
				// be kept away from it or it would pass for a 65th digit.
				const char* at_digit = c != '\0' ? strchr(alphabet, c) : nullptr;
				if (at_digit == nullptr)
					break;
				// Each digit pushes the earlier ones up by six bits. After every fourth, the low
				// 24 bits are the three new bytes, and the older bits above them are cut off by
				// the casts to char. An incomplete last group is dropped, which does no harm, as
				// just the first 24 bytes are looked at.
				bits = bits << 6 | (at_digit - alphabet);
				if (++count % 4 == 0)
					bytes += std::string{(char)(bits >> 16), (char)(bits >> 8), (char)bits};
			}
			// A PNG has 8 bytes of signature, then the header chunk's length and name, then the
			// width at byte 16 and the height at byte 20, both with the high byte first. The size
			// is tested first because the later reads reach up to byte 23.
			bool small_png = bytes.size() >= 24
				&& bytes.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) == 0
				&& png_get_uint_32((png_const_bytep)bytes.data() + 16) <= favicon_limit
				&& png_get_uint_32((png_const_bytep)bytes.data() + 20) <= favicon_limit;
			SCOPED_TRACE(entry.path().string() + ": " + value.substr(0, 60));
			favicon_icons icons;
			EXPECT_EQ(convert(value, &icons), small_png);
			(small_png ? pictures : others)++;
		}
	}
	// Without these two checks the test would also pass on a corpus that holds no favicon of one
	// kind, having shown nothing about it.
	EXPECT_GT(pictures, 0);
	EXPECT_GT(others, 0);
}
