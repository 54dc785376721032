// Info-ZIP's BeOS extra field ("Be", 0x6542), which carries a file's attributes: the
// layout of the attribute block, and the field that holds the block as it is or deflated.
#ifndef PLATFORM_BE_EXTRA_FIELD_H
#define PLATFORM_BE_EXTRA_FIELD_H

#include "platform/LittleEndian.h"
#include "platform/SupportDefs.h"

struct z_stream_s;

// A file's attributes travel in Info-ZIP's BeOS extra field ("Be", 0x6542), which Haiku's
// unzip turns back into attributes. Its block holds, for each attribute in turn, the name
// and a zero byte, the type code (32 bits) and the size (64 bits), both big-endian, and
// then the bytes.
struct zip_attr {
	const char* name;
	type_code type;
	const uint8* data;
	size_t size;
};

// The most that one entry's block holds as it is: an entry's local extra fields share
// 65 535 bytes, and the block's own header and the timestamp field take 18 of them. A
// larger block is deflated, as Info-ZIP's zip does it, and must then fit the same room.
const size_t zip_attr_block_room = 65517;

// The bytes that an attribute of that name and size takes in a block; SIZE_MAX when
// that is more than a size can hold.
size_t zip_attr_size(const char* name, size_t size);
// Appends an attribute to the block of *used bytes, which has room for room bytes.
// B_TOO_MANY_ARGS (E2BIG), as an extended attribute that large would give, when it does
// not fit.
status_t add_zip_attr(uint8* block, size_t room, size_t* used, const char* name,
	type_code type, const void* data, size_t size);
// Reads the attribute at *offset in a block of size bytes and moves *offset past it.
// B_ENTRY_NOT_FOUND at the end of the block, B_BAD_DATA where it is not in this form. The
// attribute's name and data point into the block.
status_t next_zip_attr(const uint8* block, size_t size, size_t* offset, zip_attr* attr);

const uint16 be_field_id = 0x6542;
// Before the block, the local field holds its size (32 bits) and the flags byte; the
// central field holds nothing else, and so is this long.
const size_t be_head_size = 5;
// The most that the local field can hold, the block with its header.
const size_t be_field_room = be_head_size + zip_attr_block_room;

namespace bm {

// Packs attribute blocks into local "Be" fields and reads them back. The zlib streams are
// made when a block first needs one, and serve every block after it; zlib must have been
// loaded (platform/ZipLibrary.h).
class be_field_codec {
public:
	be_field_codec();
	~be_field_codec();

	// Builds the local field for the block in field, which has be_field_room bytes: the
	// block as it is when it fits, else deflated. EOVERFLOW when not even the deflated
	// block fits; 0 bytes for no block.
	status_t Pack(const uint8* block, size_t size, uint8* field, uint16* fieldSize);
	// Finds the block in a local field of size bytes, with the checks that unzip makes.
	// *block points into the field, or, for a block that was deflated, into room that the
	// next call reuses. B_BAD_DATA when the field is broken, B_NOT_SUPPORTED when it is
	// compressed by a method other than deflate.
	status_t Unpack(const uint8* field, size_t size, const uint8** block, size_t* blockSize);

	be_field_codec(const be_field_codec&) = delete;
	be_field_codec& operator=(const be_field_codec&) = delete;

private:
	status_t Inflate(const uint8* field, size_t size, const uint8** block, size_t* blockSize);

	struct z_stream_s* fDeflate;
	struct z_stream_s* fInflate;
	// The room that a block is unpacked into, which grows to the largest one read.
	uint8* fUnpacked;
	size_t fUnpackedRoom;
};

}	// namespace bm

#endif
