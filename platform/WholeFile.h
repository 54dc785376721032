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

// How a file to be written at path stands to source, a tree or a file that is read
// first: apart from it; the source itself (the same node, a link to it followed); or
// inside the source's tree, where it would replace an entry or be read as one. A path
// or a source that cannot be looked at is apart: writing it fails on its own.
enum output_place { OUTPUT_APART, OUTPUT_IS_SOURCE, OUTPUT_IN_SOURCE };
output_place place_of_output(const char* path, const char* source);

// Gives the new file at fd, which is to replace the file at path, that file's mode, and
// its group where the user may give it that one; with no file at path, what the umask
// leaves of 0666, as any new file gets. A file that replaces another takes nothing from
// it but these: what a user keeps from others stays kept. On a failure errno is that of
// the failed call.
status_t give_replaced_mode(int fd, const char* path);

}	// namespace bm

#endif
