// The basic types of the platform layer, spelled as the BeOS support kit spells them.
#ifndef PLATFORM_SUPPORT_DEFS_H
#define PLATFORM_SUPPORT_DEFS_H

// On Haiku, and in a build against Haiku's host libraries, the types, statuses, open
// modes and attribute calls are Haiku's own, from its headers; elsewhere this layer
// gives them the same names.
#if defined(__HAIKU__) || defined(BMTREE_HAIKU_KIT)
#define PLATFORM_HAIKU_API 1
#endif

#ifdef PLATFORM_HAIKU_API

#include <SupportDefs.h>
#include <TypeConstants.h>

#else

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef uint32 type_code;

enum {
	B_STRING_TYPE = 0x43535452,	// 'CSTR'
	B_MIME_STRING_TYPE = 0x4D494D53,	// 'MIMS'
	B_MINI_ICON_TYPE = 0x4D49434E,	// 'MICN'
	B_LARGE_ICON_TYPE = 0x49434F4E	// 'ICON'
};

#endif

#endif
