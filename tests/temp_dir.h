// The fresh directory that each test of the files and the programs works in.
#ifndef TESTS_TEMP_DIR_H
#define TESTS_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// Makes a fresh directory named after prefix under $TMPDIR (or /tmp) and gives its path,
// or "" when none could be made.
inline std::string
make_temp_dir(const char* prefix)
{
	const char* base = getenv("TMPDIR");
	std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix
		+ "-XXXXXX";
	return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

// Removes the directory and all in it; nothing when path is empty.
inline void
remove_temp_dir(const std::filesystem::path& path)
{
	std::error_code error;
	if (!path.empty())
		std::filesystem::remove_all(path, error);
}

#endif
