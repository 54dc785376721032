// An entry_store that stores nothing: it notes every call it is given, one line each, and
// answers each with B_OK unless a test chose another status for that line, so that the
// writer's decisions can be read from the calls alone.
#ifndef TESTS_RECORDING_STORE_H
#define TESTS_RECORDING_STORE_H

#include <map>
#include <string>
#include <vector>

#include "tree/entry_store.h"

// The lines, with the path or the attribute name as the writer passed it:
//	make_folder <path>		set_folder_time <path> <seconds>
//	open_bookmark <path>		write_attribute <attribute>
//	remove_attribute <attribute>	remove_attributes <attribute>,...
//	set_bookmark_time <seconds>	close_bookmark	drop_bookmark	finish	discard
class recording_store : public entry_store {
public:
	explicit recording_store(const char* top = "top");

	// Every later call whose line is line gets status.
	void answer(const std::string& line, status_t status);
	// What volume_full() says.
	void set_volume_full(bool full) { fVolumeFull = full; }

	// Every line so far, in order.
	const std::vector<std::string>& calls() const { return fCalls; }
	// The lines so far that begin with one of the words in prefixes, separated by
	// spaces ("make_folder open_bookmark").
	std::vector<std::string> calls_of(const char* prefixes) const;

	const char* top_path() const override;
	status_t make_folder(const char* path) override;
	status_t set_folder_time(const char* path, const entry_time& time) override;
	status_t open_bookmark(const char* path) override;
	status_t write_attribute(const char* name, type_code type, const void* data,
		size_t length) override;
	status_t remove_attribute(const char* name) override;
	status_t remove_attributes(const char* const names[], int32 count,
		const char** failed) override;
	bool volume_full() const override;
	status_t set_bookmark_time(const entry_time& time) override;
	status_t close_bookmark() override;
	status_t drop_bookmark() override;
	status_t finish() override;
	status_t discard() override;

private:
	status_t record(const std::string& line);

	std::string fTop;
	std::vector<std::string> fCalls;
	std::map<std::string, status_t> fAnswers;
	bool fVolumeFull;
};

#endif
