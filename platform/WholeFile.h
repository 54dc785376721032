// A file that is written whole or not at all: its bytes go to a temporary file beside it,
// renamed over it only when every byte was written; or to standard output.
#ifndef PLATFORM_WHOLE_FILE_H
#define PLATFORM_WHOLE_FILE_H

#include <string>

#include "platform/SupportDefs.h"

namespace bm {

class BWholeFile {
public:
	// With path nullptr the bytes go to standard output as they come. Otherwise the
	// temporary file is made here, so that a folder that cannot take it is found before
	// any work; a directory at path is refused (B_IS_A_DIRECTORY). A link at path is
	// followed, and the file it points to replaced; a device or a pipe there, which
	// cannot be replaced, is written to directly.
	explicit BWholeFile(const char* path);
	// A file that was not committed is taken away; what was at path stays as it was.
	~BWholeFile();

	status_t InitCheck() const;
	// Keeps the bytes; they are written out a block at a time. The first failure is
	// kept and given by every later call.
	status_t Write(const void* bytes, size_t length);
	// Writes out what is left and, for a named file, puts it in place. The object is
	// closed afterwards, whatever the result.
	status_t Commit();

	BWholeFile(const BWholeFile&) = delete;
	BWholeFile& operator=(const BWholeFile&) = delete;

private:
	status_t Flush();
	void Drop();

	std::string fPath;
	std::string fTemporary;
	int fFd;
	status_t fStatus;
	char* fBuffer;
	size_t fUsed;
};

}	// namespace bm

#endif
