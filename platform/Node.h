// A file-system node and its attributes, in the shape of the BeOS BNode.
#ifndef PLATFORM_NODE_H
#define PLATFORM_NODE_H

#include <dirent.h>
#include <sys/stat.h>

#include "platform/SupportDefs.h"
#include "platform/fs_attr.h"

namespace bm {

// Gives a node its access and modification time, both the moment given: the node open on
// fd, or, when fd is negative, the entry at path itself, a symbolic link not followed.
status_t set_node_times(int fd, const char* path, int64 seconds, int32 nanoseconds);

// Attributes go through the calls of Haiku's <fs_attr.h> on the node's descriptor. On
// Linux they live in extended attributes, in the layout that Haiku's build tools use on
// a host, so that a tree made here can be copied into a BFS image whole.
class BNode {
public:
	BNode();
	explicit BNode(const char* path);
	virtual ~BNode();

	status_t InitCheck() const;
	status_t SetTo(const char* path);
	void Unset();

	// A write replaces the attribute whole; it is made at offset 0 only (B_NOT_SUPPORTED
	// elsewhere).
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
		size_t length);
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
		size_t length) const;
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// GetAttrInfo and then ReadAttr from the start, of the type that info gives: up to
	// length bytes, the size read (less than info->size when the room was too small) or
	// the status. Over Linux extended attributes that is one call; where Haiku's calls
	// are used (Haiku itself, its host build) it is those two.
	ssize_t ReadAttrWithInfo(const char* name, attr_info* info, void* buffer,
		size_t length) const;
	// B_ENTRY_NOT_FOUND when the node has no attribute of that name.
	status_t RemoveAttr(const char* name);

	// The attributes' names one by one into buffer, which has room for
	// B_ATTR_NAME_LENGTH + 1 bytes; B_ENTRY_NOT_FOUND after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	// Sets both the modification and the access time.
	status_t SetTimes(int64 seconds, int32 nanoseconds);
	// The modification time, and the time the node was made (B_NOT_SUPPORTED where the
	// file system does not keep it), in seconds since 1970.
	status_t GetModificationTime(int64* seconds) const;
	status_t GetCreationTime(int64* seconds) const;
	// What the file system keeps of the node: its kind, size, links, device and inode.
	status_t GetStat(struct stat* info) const;
	// The bytes that this user may still fill on the node's file system (its free
	// blocks less those kept for the superuser): 0 when no block is left.
	status_t GetFreeBytes(off_t* bytes) const;

	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

protected:
	friend class BDirectory;

	// Takes over an open descriptor (or a failure status when fd is negative).
	void Adopt(int fd, status_t status);

	int fFd;
	status_t fStatus;

private:
	DIR* fAttrDir;
};

}	// namespace bm

#endif
