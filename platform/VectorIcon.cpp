// Vector icons through libbe's BIconUtils, or none where libbe is not there.
#include "platform/VectorIcon.h"

#include "platform/Errors.h"

#if defined(__HAIKU__) || defined(BMTREE_HAIKU_KIT)

#include <Bitmap.h>
#include <IconUtils.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// Haiku's icon importer tells what it cannot read with printf, on standard output, where
// the bookmark file may be going. Standard output is pointed at /dev/null for the call, and
// what the importer printed is dropped there before it is given back.
status_t
render_vector_icon(const uint8* data, size_t length, uint32 size, uint8* rgba)
{
	if (data == nullptr || rgba == nullptr || size == 0 || size > 64)
		return B_BAD_VALUE;
	BBitmap bitmap(BRect(0, 0, size - 1, size - 1), B_RGBA32);
	if (bitmap.InitCheck() != B_OK)
		return bitmap.InitCheck();
	fflush(stdout);
	int saved = dup(STDOUT_FILENO);
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (saved < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
		status_t status = status_from_errno(errno);
		if (saved >= 0)
			close(saved);
		if (null >= 0)
			close(null);
		return status;
	}
	close(null);
	status_t status = BIconUtils::GetVectorIcon(data, length, &bitmap);
	fflush(stdout);
	dup2(saved, STDOUT_FILENO);
	close(saved);
	if (status != B_OK)
		return status;
	// B_RGBA32 keeps a pixel as blue, green, red and alpha.
	const uint8* bits = (const uint8*)bitmap.Bits();
	for (uint32 y = 0; y < size; y++) {
		const uint8* from = bits + y * bitmap.BytesPerRow();
		uint8* to = rgba + y * size * 4;
		for (uint32 x = 0; x < size; x++, from += 4, to += 4) {
			to[0] = from[2];
			to[1] = from[1];
			to[2] = from[0];
			to[3] = from[3];
		}
	}
	return B_OK;
}

#else

status_t
render_vector_icon(const uint8*, size_t, uint32, uint8*)
{
	return B_NOT_SUPPORTED;
}

#endif
