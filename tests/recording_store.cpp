// The store that records the writer's calls.
#include "tests/recording_store.h"

#include <sstream>

#include "platform/Errors.h"

// Stands in for a real store: operations become lines of text, which record appends to fCalls
// before it returns the status set for that exact line, or B_OK. Tests set statuses through answer
// before the calls they concern, and read the lines back with calls_of. top_path and volume_full
// only return fields and leave no line.
recording_store::recording_store(const char* top)
	:
	fTop(top),
	fVolumeFull(false)
{
}

// The line has to match in full, arguments included. It stays in force for repeated calls, and a
// second answer replaces the first.
void
recording_store::answer(const std::string& line, status_t status)
{
	fAnswers[line] = status;
}

std::vector<std::string>
recording_store::calls_of(const char* prefixes) const
{
	std::vector<std::string> words;
	std::istringstream split(prefixes);
	for (std::string word; split >> word;)
		words.push_back(word);
	std::vector<std::string> found;
	for (const std::string& line : fCalls) {
		// A line without a blank, such as "finish", is taken whole. Comparing whole words keeps
		// "remove_attribute" from matching "remove_attributes".
		std::string first = line.substr(0, line.find(' '));
		for (const std::string& word : words) {
			if (first == word) {
				found.push_back(line);
				// Keeps a word given twice from listing the line twice.
				break;
			}
		}
	}
	return found;
}

status_t
recording_store::record(const std::string& line)
{
	// Noted before the lookup, so calls that fail are listed too.
	fCalls.push_back(line);
	auto found = fAnswers.find(line);
	return found != fAnswers.end() ? found->second : B_OK;
}

const char*
recording_store::top_path() const
{
	return fTop.c_str();
}

status_t
recording_store::make_folder(const char* path)
{
	return record(std::string("make_folder ") + path);
}

status_t
recording_store::set_folder_time(const char* path, const entry_time& time)
{
	return record(std::string("set_folder_time ") + path + " " + std::to_string(time.seconds));
}

status_t
recording_store::open_bookmark(const char* path)
{
	return record(std::string("open_bookmark ") + path);
}

// Type, data and size are not recorded.
status_t
recording_store::write_attribute(const char* name, type_code, const void*, size_t)
{
	return record(std::string("write_attribute ") + name);
}

status_t
recording_store::remove_attribute(const char* name)
{
	return record(std::string("remove_attribute ") + name);
}

status_t
recording_store::remove_attributes(const char* const names[], int32 count,
	const char** failed)
{
	std::string line("remove_attributes ");
	for (int32 i = 0; i < count; i++)
		line.append(i > 0 ? "," : "").append(names[i]);
	status_t status = record(line);
	// A failure is blamed on the first name; otherwise *failed stays untouched.
	if (status != B_OK && count > 0)
		*failed = names[0];
	return status;
}

bool
recording_store::volume_full() const
{
	return fVolumeFull;
}

status_t
recording_store::set_bookmark_time(const entry_time& time)
{
	return record("set_bookmark_time " + std::to_string(time.seconds));
}

status_t
recording_store::close_bookmark()
{
	return record("close_bookmark");
}

status_t
recording_store::drop_bookmark()
{
	return record("drop_bookmark");
}

status_t
recording_store::finish()
{
	return record("finish");
}

status_t
recording_store::discard()
{
	return record("discard");
}
