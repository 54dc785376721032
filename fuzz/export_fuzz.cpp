// Fuzzes the reader of trees and archives through the whole export: each input describes a
// tree, an archive made from the same description, or the bytes of an archive file, with
// attributes of any name, type and size and names of any bytes, and an archive's blocks
// broken or grown where the input says so. The export goes, verbose or not, to a new file,
// to standard output, over a file of the user's, over an archive, or over or into its own
// source. It must not crash, must write well-formed UTF-8 only, must leave its source as
// it was, must fail where it found no bookmark or would write over an archive or its
// source, leaving what was there, must keep the mode of a file it replaces, and bmtree must
// read every bookmark written back out of the file.
#include <fcntl.h>
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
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

// How an archive's block is given to the archive: as it is built, cut short, followed by
// bytes of the input, or grown by an attribute of bytes that do not deflate, so that the
// block is stored whole and the archive grows towards its bound.
enum block_shape {
	BLOCK_BUILT,
	BLOCK_CUT,
	BLOCK_TAIL,
	BLOCK_GROWN
};

struct entry {
	std::string path;	// below the source, levels separated by '/'
	bool folder;
	std::vector<attribute> attributes;
	block_shape shape = BLOCK_BUILT;
	size_t shape_size = 0;	// the bytes cut, or those of the growth
	std::string tail;
};

// The entries that the input describes: records of a kind (enter a new folder, a file,
// leave the folder), a name and, for a file, its attributes.
static std::vector<entry>
entries_of(input* in, bool shaped)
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
			list.push_back(entry{path, true, {}, BLOCK_BUILT, 0, {}});
			open.push_back(name);
		} else {
			entry file{path, false, attributes(in), BLOCK_BUILT, 0, {}};
			uint8_t shape = shaped ? in->byte() : 0;
			if (shape >= 192 && shape < 224) {
				file.shape = BLOCK_CUT;
				file.shape_size = 1 + shape % 32;
			} else if (shape >= 224 && shape < 240) {
				file.shape = BLOCK_TAIL;
				file.tail = in->bytes(in->byte() % 64);
			} else if (shape >= 240) {
				file.shape = BLOCK_GROWN;
				file.shape_size = (size_t)(shape - 239) * 4000;
			}
			list.push_back(file);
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

// The temporary folder goes when the fuzzer ends normally; after a crash it stays, to be
// looked at.
static void
remove_top()
{
	nftw(top.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS);
}

// A node of the source, or the output, as it stood: its kind, its permissions, its bytes
// and every extended attribute, by its path below the source.
struct node_state {
	mode_t mode;
	ino_t inode;
	std::string bytes;
	std::map<std::string, std::string> xattrs;

	bool operator==(const node_state& other) const
	{
		return mode == other.mode && inode == other.inode && bytes == other.bytes
			&& xattrs == other.xattrs;
	}
};

typedef std::map<std::string, node_state> source_state;

static size_t source_length;
static source_state* state_target;

static node_state
state_of(const char* path, const struct stat* st)
{
	node_state node{st->st_mode, st->st_ino, {}, {}};
	if (S_ISREG(st->st_mode)) {
		FILE* file = fopen(path, "r");
		if (file != nullptr) {
			char buffer[65536];
			for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
				node.bytes.append(buffer, got);
			fclose(file);
		}
	}
	static char names[65536];
	ssize_t size = llistxattr(path, names, sizeof(names));
	for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
		ssize_t length = lgetxattr(path, names + at, nullptr, 0);
		std::string value(length > 0 ? length : 0, '\0');
		if (length > 0 && lgetxattr(path, names + at, &value[0], value.size()) >= 0)
			node.xattrs[names + at] = value;
	}
	return node;
}

static int
note_node(const char* path, const struct stat* st, int, struct FTW*)
{
	(*state_target)[path + source_length] = state_of(path, st);
	return 0;
}

// The whole source, a tree or an archive file, as it stands.
static source_state
state_of_source(const std::string& source)
{
	source_state nodes;
	source_length = source.size();
	state_target = &nodes;
	nftw(source.c_str(), note_node, 16, FTW_PHYS);
	return nodes;
}

// A file of the user's at the output's path, with a mode of its own.
static void
make_file(const std::string& path, const std::string& bytes)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()
		|| fchmod(fd, 0600) != 0 || close(fd) != 0)
		violation("a file of the user's could not be made");
}

// Whether text holds the line, whole.
static bool
holds_line(const std::string& text, const std::string& line)
{
	size_t at = 0;
	while ((at = text.find(line + "\n", at)) != std::string::npos) {
		if (at == 0 || text[at - 1] == '\n')
			return true;
		at++;
	}
	return false;
}

// Where the export goes: a new file, standard output, a file of the user's, a file that
// holds an archive, or its own source (for a tree, a file inside it).
enum output_kind {
	OUTPUT_NEW,
	OUTPUT_STANDARD,
	OUTPUT_USER_FILE,
	OUTPUT_ARCHIVE,
	OUTPUT_SOURCE
};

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
	atexit(remove_top);
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	nftw(top.c_str(), remove_node, 16, FTW_DEPTH | FTW_PHYS);
	mkdir(top.c_str(), 0755);
	// The first byte: the kind of source (its value modulo 3), then, of its value divided
	// by 3, bit 0 for -v, bits 1 to 3 for where the export goes (5 to 7 are a new file too)
	// and bit 4 for an archive's blocks shaped as the input says.
	uint8_t how = data[0] / 3;
	bool verbose = (how & 1) != 0;
	int kind = (how >> 1) & 7;
	output_kind output = kind <= OUTPUT_SOURCE ? (output_kind)kind : OUTPUT_NEW;
	bool shaped = (how & 16) != 0;
	input in{data + 1, size - 1};
	std::string source = top + "/source", html = top + "/out.html", back = top + "/back";
	switch (data[0] % 3) {
		case 0: {
			mkdir(source.c_str(), 0755);
			for (const entry& e : entries_of(&in, shaped)) {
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
			std::vector<uint8> block(zip_attr_block_room + 64);
			// The blocks of all the files together stay within 1 MiB.
			size_t archive_room = 1 << 20;
			uint32_t noise = 0x9E3779B9u ^ (uint32_t)size;
			for (entry& e : entries_of(&in, shaped)) {
				int64 index;
				if (e.folder) {
					archive.AddDirectory(e.path.c_str(), &index);
					continue;
				}
				if (e.shape == BLOCK_GROWN) {
					std::string bytes(std::min(e.shape_size, archive_room), '\0');
					for (char& c : bytes) {
						noise ^= noise << 13;
						noise ^= noise >> 17;
						noise ^= noise << 5;
						c = (char)noise;
					}
					e.attributes.push_back(attribute{"fuzz:noise", 0x52415754, bytes});
				}
				size_t used = 0;
				for (const attribute& a : e.attributes) {
					add_zip_attr(block.data(), zip_attr_block_room, &used, a.name.c_str(),
						a.type, a.bytes.data(), a.bytes.size());
				}
				if (e.shape == BLOCK_CUT)
					used -= std::min(used, e.shape_size);
				if (e.shape == BLOCK_TAIL) {
					memcpy(block.data() + used, e.tail.data(), e.tail.size());
					used += e.tail.size();
				}
				if (used > archive_room)
					break;
				archive_room -= used;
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

	// What stands at the output's path before the export.
	bool is_tree = data[0] % 3 == 0;
	std::string destination = html;
	const std::string old_export = "<!-- The user's own export, kept. -->\n";
	if (output == OUTPUT_USER_FILE)
		make_file(html, old_export);
	if (output == OUTPUT_ARCHIVE)
		make_file(html, std::string("PK\x03\x04\x14\0\0\0", 8) + "the user's archive");
	if (output == OUTPUT_SOURCE)
		destination = is_tree ? source + "/out.html" : source;
	source_state source_before = state_of_source(source);
	struct stat st;
	bool source_is = lstat(source.c_str(), &st) == 0;
	bool output_was = lstat(destination.c_str(), &st) == 0;
	node_state output_before = output_was ? state_of(destination.c_str(), &st) : node_state{};

	// Standard output and standard error go to files for the length of the export.
	std::string printed = top + "/stdout.html", said = top + "/stderr.txt";
	fflush(stdout);
	fflush(stderr);
	int kept_stdout = dup(1), kept_stderr = dup(2);
	int out_fd = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	int err_fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (kept_stdout < 0 || kept_stderr < 0 || out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0
		|| dup2(err_fd, 2) < 0)
		violation("the export's output could not be kept");
	close(out_fd);
	close(err_fd);
	reporter report("bmexport", stderr);
	int32 written = 0;
	int status = run_export(&report, source.c_str(),
		output == OUTPUT_STANDARD ? nullptr : destination.c_str(), verbose, &written);
	fflush(stdout);
	fflush(stderr);
	dup2(kept_stdout, 1);
	dup2(kept_stderr, 2);
	close(kept_stdout);
	close(kept_stderr);
	std::string messages = file_text(said);
	if (status == 0 && report.failed())
		violation("a failure was reported and the status is 0");
	if (!(state_of_source(source) == source_before))
		violation("the export changed its source");
	// A source without a bookmark is no export: it fails, with the message that says so.
	if (status == 0 && written == 0)
		violation("an export that wrote no bookmark has status 0");
	if (holds_line(messages, "bmexport: No bookmarks found in \"" + source + "\"")
		&& (status != 1 || written != 0))
		violation("an export that found no bookmark did not fail");
	// An archive and the source are never written over, nor is a file put inside the source;
	// a source that is not there is refused as missing.
	if (output == OUTPUT_ARCHIVE && (status != 1
			|| !holds_line(messages, "bmexport: \"" + destination
				+ "\" is an archive: name another file")))
		violation("an export over an archive was not refused");
	if (output == OUTPUT_SOURCE && source_is && (status != 1
			|| (!is_tree && !holds_line(messages, "bmexport: \"" + destination
				+ "\" is the source"))))
		violation("an export over or into its source was not refused");
	// A failed export leaves what stood at the output's path as it was, and makes nothing,
	// unless what failed was an entry that could not be read: the rest is written then.
	bool output_is = lstat(destination.c_str(), &st) == 0;
	bool unread_entry = messages.find("\" could not be read: ") != std::string::npos;
	if (status != 0 && !unread_entry && output != OUTPUT_STANDARD && (output_is != output_was
			|| (output_was && !(state_of(destination.c_str(), &st) == output_before))))
		violation("a failed export changed what was at its output");
	// A file of the user's that the export replaces keeps its mode.
	if (status == 0 && output == OUTPUT_USER_FILE && (!output_is || (st.st_mode & 07777) != 0600))
		violation("the export did not keep the mode of the file it replaced");
	// With -v the summary counts what was written.
	if (verbose && status == 0) {
		size_t at = messages.rfind(" folders and ");
		int folders, bookmarks, skipped;
		size_t start = at == std::string::npos ? 0 : messages.rfind('\n', at);
		start = start == std::string::npos ? 0 : start + 1;
		if (at == std::string::npos || sscanf(messages.c_str() + start,
				"%d folders and %d bookmarks written, %d entries skipped.", &folders,
				&bookmarks, &skipped) != 3 || bookmarks != written)
			violation("a verbose export did not count the bookmarks it wrote");
	}
	if (status != 0)
		return 0;
	if (output == OUTPUT_STANDARD)
		html = printed;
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
	std::string bmtree_messages = top + "/bmtree.err";
	fflush(stderr);
	int kept_err = dup(2);
	int into = open(bmtree_messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (kept_err < 0 || into < 0 || dup2(into, 2) < 0)
		violation("bmtree's messages could not be kept");
	close(into);
	run_conversion(options, 3, argv, 1);
	fflush(stderr);
	dup2(kept_err, 2);
	close(kept_err);
	int32 too_long = count_lines_ending(bmtree_messages,
		std::string(" could not be created: ") + strstatus(B_NAME_TOO_LONG) + " !");
	counter count;
	read_tree(back.c_str(), tree_read_options(), &count);
	if (count.count + too_long != written)
		violation("bmtree does not read back every bookmark written");
	return 0;
}
