// 32-bit numbers stored little-endian, as a zip file's own headers and fields keep them and
// as Haiku's build tools keep an attribute's type code in an extended attribute.
#ifndef PLATFORM_LITTLE_ENDIAN_H
#define PLATFORM_LITTLE_ENDIAN_H

#include "platform/SupportDefs.h"

inline void
put_le32(uint8* out, uint32 value)
{
	out[0] = value & 0xFF;
	out[1] = (value >> 8) & 0xFF;
	out[2] = (value >> 16) & 0xFF;
	out[3] = value >> 24;
}

inline uint32
get_le32(const uint8* in)
{
	return in[0] | (in[1] << 8) | (in[2] << 16) | ((uint32)in[3] << 24);
}

#endif
