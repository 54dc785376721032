// The "Be" extra field: the attribute block's layout, and the field that holds the block
// as it is or deflated, with its CRC-32, as Info-ZIP's zip writes it and its unzip reads it.
#include "platform/BeExtraField.h"

#include <errno.h>
#include <limits.h>
#include <new>
#include <stdint.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/ZipLibrary.h"

// The field's flag bit 0 says the block is stored as it is, without compression; unzip
// takes any other bit for a field it does not know.
static const uint8 be_flag_stored = 0x01;
// The size in the local field is the block's as it is, also when the field holds it
// compressed: then the method (16 bits) and the CRC-32 of the block as it is (32 bits)
// come before the compressed bytes, which for deflate are a raw stream, without zlib's
// header.
static const size_t be_packed_head_size = 11;
static const uint16 method_stored = 0;
static const uint16 method_deflated = 8;
// The room that unpacking a block starts with; it doubles from there.
static const size_t unpack_step = 65536;

static void
put_le16(uint8* out, uint16 value)
{
	out[0] = value & 0xFF;
	out[1] = value >> 8;
}

static void
put_be(uint8* out, uint64 value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--) {
		out[i] = value & 0xFF;
		value >>= 8;
	}
}

static uint64
get_be(const uint8* in, int bytes)
{
	uint64 value = 0;
	for (int i = 0; i < bytes; i++)
		value = (value << 8) | in[i];
	return value;
}


size_t
zip_attr_size(const char* name, size_t size)
{
	size_t head = strlen(name) + 1 + 12;
	return size <= SIZE_MAX - head ? head + size : SIZE_MAX;
}

status_t
add_zip_attr(uint8* block, size_t room, size_t* used, const char* name, type_code type,
	const void* data, size_t size)
{
	if (block == nullptr || used == nullptr || name == nullptr
		|| (data == nullptr && size > 0) || *used > room)
		return B_BAD_VALUE;
	size_t name_size = strlen(name) + 1;
	size_t left = room - *used;
	if (name_size > left || size > left || name_size + 12 + size > left)
		return B_TOO_MANY_ARGS;
	uint8* out = block + *used;
	memcpy(out, name, name_size);
	out += name_size;
	put_be(out, type, 4);
	put_be(out + 4, size, 8);
	if (size > 0)
		memcpy(out + 12, data, size);
	*used += name_size + 12 + size;
	return B_OK;
}

status_t
next_zip_attr(const uint8* block, size_t size, size_t* offset, zip_attr* attr)
{
	size_t at = *offset;
	if (at >= size)
		return B_ENTRY_NOT_FOUND;
	const uint8* name_end = (const uint8*)memchr(block + at, '\0', size - at);
	if (name_end == nullptr)
		return B_BAD_DATA;
	size_t head = name_end + 1 - block;
	if (size - head < 12)
		return B_BAD_DATA;
	uint64 length = get_be(block + head + 4, 8);
	if (length > size - head - 12)
		return B_BAD_DATA;
	attr->name = (const char*)(block + at);
	attr->type = get_be(block + head, 4);
	attr->data = block + head + 12;
	attr->size = length;
	*offset = head + 12 + length;
	return B_OK;
}

namespace bm {

be_field_codec::be_field_codec()
	:
	fDeflate(nullptr),
	fInflate(nullptr),
	fUnpacked(nullptr),
	fUnpackedRoom(0)
{
}

be_field_codec::~be_field_codec()
{
	if (fDeflate != nullptr)
		zlib::deflateEnd(fDeflate);
	delete fDeflate;
	if (fInflate != nullptr)
		zlib::inflateEnd(fInflate);
	delete fInflate;
	delete[] fUnpacked;
}

status_t
be_field_codec::Pack(const uint8* attributes, size_t size, uint8* field, uint16* fieldSize)
{
	*fieldSize = 0;
	if (size == 0)
		return B_OK;
	if (size > UINT32_MAX)
		return status_from_errno(EOVERFLOW);
	put_le32(field, size);
	if (size <= zip_attr_block_room) {
		field[4] = be_flag_stored;
		memcpy(field + be_head_size, attributes, size);
		*fieldSize = be_head_size + size;
		return B_OK;
	}

	// The same stream serves every large block of the archive.
	if (fDeflate == nullptr) {
		fDeflate = new (std::nothrow) z_stream();
		if (fDeflate == nullptr)
			return B_NO_MEMORY;
		// The room is what counts, not the time: the best compression lets the most fit.
		if (zlib::deflateInit2_(fDeflate, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
				Z_DEFAULT_STRATEGY, ZLIB_VERSION, (int)sizeof(z_stream)) != Z_OK) {
			delete fDeflate;
			fDeflate = nullptr;
			return B_NO_MEMORY;
		}
	} else if (zlib::deflateReset(fDeflate) != Z_OK) {
		return status_from_errno(EIO);
	}
	field[4] = 0;
	put_le16(field + 5, method_deflated);
	put_le32(field + 7, zlib::crc32(0, attributes, size));
	fDeflate->next_in = const_cast<Bytef*>(attributes);
	fDeflate->avail_in = size;
	fDeflate->next_out = field + be_packed_head_size;
	fDeflate->avail_out = be_field_room - be_packed_head_size;
	// Told to finish, deflate stops where the room ends; it has not ended the stream then.
	int result = zlib::deflate(fDeflate, Z_FINISH);
	if (result != Z_STREAM_END)
		return status_from_errno(result == Z_OK || result == Z_BUF_ERROR ? EOVERFLOW : EIO);
	*fieldSize = be_field_room - fDeflate->avail_out;
	return B_OK;
}

status_t
be_field_codec::Unpack(const uint8* field, size_t size, const uint8** block, size_t* blockSize)
{
	// The same checks as unzip's: no flag it does not know, and a stored block whose
	// size is what the field says.
	if (size < be_head_size || (field[4] & ~be_flag_stored) != 0)
		return B_BAD_DATA;
	if ((field[4] & be_flag_stored) == 0)
		return Inflate(field, size, block, blockSize);
	if (get_le32(field) != size - be_head_size)
		return B_BAD_DATA;
	*block = field + be_head_size;
	*blockSize = size - be_head_size;
	return B_OK;
}

// Unpacks the compressed block of a local "Be" field of size bytes, as unzip does: its
// bytes must come to the size that the field gives, with the CRC-32 that it gives.
status_t
be_field_codec::Inflate(const uint8* field, size_t size, const uint8** block,
	size_t* blockSize)
{
	if (size < be_packed_head_size)
		return B_BAD_DATA;
	uint32 expected = get_le32(field);
	uint16 method = field[5] | (field[6] << 8);
	uint32 crc = get_le32(field + 7);
	const uint8* packed = field + be_packed_head_size;
	size_t packed_size = size - be_packed_head_size;
	const uint8* unpacked = packed;
	if (method == method_stored) {
		if (packed_size != expected)
			return B_BAD_DATA;
	} else if (method == method_deflated) {
		if (fInflate == nullptr) {
			fInflate = new (std::nothrow) z_stream();
			if (fInflate == nullptr)
				return B_NO_MEMORY;
			if (zlib::inflateInit2_(fInflate, -MAX_WBITS, ZLIB_VERSION, (int)sizeof(z_stream))
					!= Z_OK) {
				delete fInflate;
				fInflate = nullptr;
				return B_NO_MEMORY;
			}
		} else if (zlib::inflateReset(fInflate) != Z_OK) {
			return status_from_errno(EIO);
		}
		fInflate->next_in = const_cast<Bytef*>(packed);
		fInflate->avail_in = packed_size;
		// The room grows with what the stream really gives, not with the size that the
		// field claims, and one byte past that size shows a stream that gives more.
		size_t produced = 0;
		int result = Z_OK;
		while (result != Z_STREAM_END) {
			if (produced == fUnpackedRoom) {
				if (produced > expected)
					return B_BAD_DATA;
				size_t room = fUnpackedRoom < unpack_step ? unpack_step : 2 * fUnpackedRoom;
				if (room > (size_t)expected + 1)
					room = (size_t)expected + 1;
				uint8* grown = new (std::nothrow) uint8[room];
				if (grown == nullptr)
					return B_NO_MEMORY;
				if (produced > 0)
					memcpy(grown, fUnpacked, produced);
				delete[] fUnpacked;
				fUnpacked = grown;
				fUnpackedRoom = room;
			}
			size_t room = fUnpackedRoom - produced;
			fInflate->next_out = fUnpacked + produced;
			fInflate->avail_out = room < UINT_MAX ? room : UINT_MAX;
			uInt offered = fInflate->avail_out;
			result = zlib::inflate(fInflate, Z_NO_FLUSH);
			produced += offered - fInflate->avail_out;
			if (result == Z_MEM_ERROR)
				return B_NO_MEMORY;
			// Without an end, a stream that gives nothing more is cut short.
			if (result != Z_OK && result != Z_STREAM_END)
				return B_BAD_DATA;
		}
		if (produced != expected)
			return B_BAD_DATA;
		unpacked = fUnpacked;
	} else {
		return B_NOT_SUPPORTED;
	}
	if (zlib::crc32(0, unpacked, expected) != crc)
		return B_BAD_DATA;
	*block = unpacked;
	*blockSize = expected;
	return B_OK;
}

}	// namespace bm
