// Fuzzes the reader of trees and archives through the whole export: each input describes a
// tree, an archive made from the same description, or the bytes of an archive file, with
// attributes of any name, type and size and names of any bytes. The export must not
// crash, must write well-formed UTF-8 only, and bmtree must read every bookmark written
// back out of the file.
#include <fcntl.h>
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/export.h"
#include "cli/options.h"
#include "cli/run.h"
#include "platform/Errors.h"
#include "platform/Node.h"
#include "platform/StorageDefs.h"
#include "platform/UTF8.h"
#include "platform/ZipArchive.h"
#include "tree/tree_reader.h"

using bm::BNode;
using bm::BZipArchive;

[[noreturn]] static void
violation(const char* rule)
{
	__sanitizer_report_error_summary(rule);
	abort();
}

// The bytes of the input, taken in turn; past the end every read gives zeros.
struct input {
	const uint8_t* data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	std::string bytes(size_t count)
	{
		count = std::min(count, size - std::min(at, size));
		std::string s((const char*)data + at, count);
		at += count;
		return s;
	}
	bool done() const { return at >= size; }
};

// A name of any bytes that a file system takes: no '/', no zero, not "." or "..".
static std::string
entry_name(input* in)
{
	std::string name = in->bytes(in->byte() % 24);
	for (char& c : name) {
		if (c == '/' || c == '\0')
			c = '_';
	}
	if (name.empty() || name == "." || name == "..")
		name += "_";
	return name;
}

struct attribute {
	std::string name;
	type_code type;
	std::string bytes;
};

static const char* const known_names[] = {"BEOS:TYPE", "META:url", "META:title",
	"META:keyw", "META:description", "BEOS:M:STD_ICON", "BEOS:L:STD_ICON", "BEOS:ICON"};
static const type_code known_types[] = {B_MIME_STRING_TYPE, B_STRING_TYPE,
	B_MINI_ICON_TYPE, B_LARGE_ICON_TYPE, 0x5649434E};

static std::vector<attribute>
attributes(input* in)
{
	std::vector<attribute> list;
	int count = in->byte() % 8;
	for (int i = 0; i < count; i++) {
		attribute a;
		uint8_t which = in->byte();
		if (which < 200)
			a.name = known_names[which % 8];
		else
			a.name = entry_name(in);
		uint8_t type = in->byte();
		a.type = type < 200 ? known_types[type % 5] : 0x41000000u | type;
		uint8_t form = in->byte();
		if (form < 64)
			a.bytes = "application/x-vnd.Be-bookmark" + std::string(form % 2, '\0');
		else if (form < 80)
			a.bytes = std::string(form == 64 ? 1024 : 256, (char)in->byte());
		else
			a.bytes = in->bytes(form < 250 ? form - 80 : 4000);
		list.push_back(a);
	}
	return list;
}

struct entry {
	std::string path;	// below the source, levels separated by '/'
	bool folder;
	std::vector<attribute> attributes;
};

// The entries that the input describes: records of a kind (enter a new folder, a file,
// leave the folder), a name and, for a file, its attributes.
static std::vector<entry>
entries_of(input* in)
{
	std::vector<entry> list;
	std::vector<std::string> open;
	while (!in->done() && list.size() < 200) {
		uint8_t kind = in->byte() % 4;
		if (kind == 2) {
			if (!open.empty())
				open.pop_back();
			continue;
		}
		std::string path;
		for (const std::string& level : open)
			path += level + "/";
		std::string name = entry_name(in);
		path += name;
		if (kind == 0 && open.size() < 40) {
			list.push_back(entry{path, true, {}});
			open.push_back(name);
		} else {
			list.push_back(entry{path, false, attributes(in)});
		}
	}
	return list;
}

static int
remove_node(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

static std::string top;

// bmtree reads the file back; the bookmarks that its tree holds are counted.
class counter : public tree_visitor {
public:
	void open_folder(const folder&) override {}
	void close_folder() override {}
	void add_entry(const bookmark& entry) override { count += is_bookmark(entry); }
	void add_other(const char*) override {}
	void failed(const char*, const char*, status_t) override {}
	int32 count = 0;
};

// The whole content of the file at path; "" when it cannot be opened.
static std::string
file_text(const std::string& path)
{
	std::string text;
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return text;
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, got);
	fclose(file);
	return text;
}

// The lines of the file at path that start as a message of bmtree's on a bookmark and end
// with ending.
static int32
count_lines_ending(const std::string& path, const std::string& ending)
{
	std::string text = file_text(path);
	const std::string start = "bmtree: File \"";
	int32 count = 0;
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(at, end - at);
		if (line.compare(0, start.size(), start) == 0 && line.size() >= ending.size()
			&& line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
			count++;
		at = end + 1;
	}
	return count;
}

extern "C" int
LLVMFuzzerInitialize(int*, char***)
{
	const char* base = getenv("TMPDIR");
	std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/export-XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr)
		violation("no temporary folder");
	top = pattern;
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	nftw(top.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS);
	mkdir(top.c_str(), 0755);
	input in{data + 1, size - 1};
	std::string source = top + "/source", html = top + "/out.html", back = top + "/back";
	switch (data[0] % 3) {
		case 0: {
			mkdir(source.c_str(), 0755);
			for (const entry& e : entries_of(&in)) {
				std::string path = source + "/" + e.path;
				if (e.folder) {
					mkdir(path.c_str(), 0755);
					continue;
				}
				FILE* file = fopen(path.c_str(), "w");
				if (file != nullptr)
					fclose(file);
				BNode node(path.c_str());
				for (const attribute& a : e.attributes)
					node.WriteAttr(a.name.c_str(), a.type, 0, a.bytes.data(), a.bytes.size());
			}
			break;
		}
		case 1: {
			source += ".zip";
			BZipArchive archive(source.c_str(), B_WRITE_ONLY);
			std::vector<uint8> block(zip_attr_block_room);
			for (const entry& e : entries_of(&in)) {
				int64 index;
				if (e.folder) {
					archive.AddDirectory(e.path.c_str(), &index);
					continue;
				}
				size_t used = 0;
				for (const attribute& a : e.attributes) {
					add_zip_attr(block.data(), block.size(), &used, a.name.c_str(), a.type,
						a.bytes.data(), a.bytes.size());
				}
				archive.AddFile(e.path.c_str(), block.data(), used, &index);
			}
			archive.Close();
			break;
		}
		default: {
			source += ".zip";
			FILE* file = fopen(source.c_str(), "w");
			if (file == nullptr)
				violation("the archive could not be made");
			fwrite(data + 1, 1, size - 1, file);
			fclose(file);
		}
	}

	reporter report("bmexport", stderr);
	int32 written = 0;
	int status = run_export(&report, source.c_str(), html.c_str(), false, &written);
	if (status == 0 && report.failed())
		violation("a failure was reported and the status is 0");
	if (access(html.c_str(), F_OK) != 0)
		return 0;

	std::string text = file_text(html);
	for (size_t i = 0; i < text.size();) {
		int32 length = utf8_sequence((const uint8*)text.data() + i, text.size() - i);
		if (length <= 0)
			violation("the file is not well-formed UTF-8");
		i += length;
	}

	// bmtree makes no entry whose path would be longer than Haiku opens, and says so for
	// each bookmark, also for one inside a folder refused so; a deep source gives such
	// paths. Its messages are kept to count those refusals: any other bookmark missing is
	// a fault.
	run_options options;
	char* argv[] = {(char*)"bmtree", (char*)html.c_str(), (char*)back.c_str(), nullptr};
	std::string messages = top + "/bmtree.err";
	fflush(stderr);
	int kept_stderr = dup(2);
	int into = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (kept_stderr < 0 || into < 0 || dup2(into, 2) < 0)
		violation("bmtree's messages could not be kept");
	close(into);
	run_conversion(options, 3, argv, 1);
	fflush(stderr);
	dup2(kept_stderr, 2);
	close(kept_stderr);
	int32 too_long = count_lines_ending(messages,
		std::string(" could not be created: ") + strstatus(B_NAME_TOO_LONG) + " !");
	counter count;
	read_tree(back.c_str(), tree_read_options(), &count);
	if (count.count + too_long != written)
		violation("bmtree does not read back every bookmark written");
	return 0;
}
