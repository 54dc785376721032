// The names in a folder, for the tests of every program and of the layers alike.
#ifndef TESTS_LISTING_H
#define TESTS_LISTING_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The names directly in directory, sorted, leaving out the name left_out when one is given
// (the fault shim's log, which is no part of what a run wrote). A directory that is missing
// lists nothing, so that a run that must not make a folder can be checked with {}.
inline std::vector<std::string>
names_in(const std::filesystem::path& directory, const char* left_out = nullptr)
{
	std::vector<std::string> names;
	std::error_code error;
	for (std::filesystem::directory_iterator it(directory, error);
		!error && it != std::filesystem::directory_iterator(); it.increment(error)) {
		std::string name = it->path().filename().string();
		if (left_out == nullptr || name != left_out)
			names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

#endif
