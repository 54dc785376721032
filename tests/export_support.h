// What the tests of bmexport and of its parts share: the attribute a test gives an entry, and
// the lines that every bookmark file bmexport writes begins with.
#ifndef TESTS_EXPORT_SUPPORT_H
#define TESTS_EXPORT_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Errors.h"
#include "platform/Node.h"

// The head of Firefox's own export, up to the top list's opening, as bmexport writes it.
const char netscape_header[] =
	"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
	"<!-- This is an automatically generated file.\n"
	"     It will be read and overwritten.\n"
	"     DO NOT EDIT! -->\n"
	"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
	"<TITLE>Bookmarks</TITLE>\n"
	"<H1>Bookmarks</H1>\n"
	"\n"
	"<DL><p>\n";

// Gives the entry at path the attribute, bytes as they are; a failure ends the test.
inline void
set_attr(const std::filesystem::path& path, const char* name, type_code type,
	const std::string& bytes)
{
	bm::BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK) << path;
	ASSERT_EQ(node.WriteAttr(name, type, 0, bytes.data(), bytes.size()),
		(ssize_t)bytes.size()) << name;
}

#endif
