// The conversion run of the built converter: opening the source, making the destination
// root, the read loop and the summary.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.h"

class ConversionRun : public Bmtree {
};

static const std::string made = "[Destination-Directory created.]\n";

static std::vector<std::string>
names_in(const fs::path& directory)
{
	std::vector<std::string> names;
	std::error_code error;
	for (fs::directory_iterator it(directory, error);
		!error && it != fs::directory_iterator(); it.increment(error))
		names.push_back(it->path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

static std::string
link_line(const std::string& url, const std::string& title)
{
	return "<DT><A HREF=\"" + url + "\">" + title + "</A>\n";
}

// Harmless bytes of the given count: blanks, with a "<p>" tag often enough that no text
// comes near the 511 bytes a text may hold.
static std::string
filler(size_t count)
{
	std::string bytes;
	while (bytes.size() < count) {
		if (bytes.size() % 256 == 0 && count - bytes.size() >= 3)
			bytes += "<p>";
		else
			bytes += ' ';
	}
	return bytes;
}

// Reading the null device through /dev/stdin shows that a source need not be a regular
// file; both sources end at once.
TEST_F(ConversionRun, EmptySource)
{
	write_file(dir / "empty.html", "");
	for (const char* source : {"empty.html", "/dev/stdin"}) {
		SCOPED_TRACE(source);
		fs::remove_all(dir / "out");
		result got = run({"-v", source, "out"});
		EXPECT_EQ(got.status, 0);
		EXPECT_EQ(got.out, made + summary(0, 0));
		EXPECT_EQ(got.err, "");
		EXPECT_TRUE(fs::is_directory(dir / "out"));
		EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{});
	}
}

// The source is opened before the destination is touched, so a bad source leaves no
// trace; the message names the source as it was given.
TEST_F(ConversionRun, SourceThatCannotBeOpened)
{
	fs::create_directory(dir / "folder");
	const struct {
		const char* source;
		const char* description;
	} cases[] = {
		{"./missing.html", "No such file or directory"},
		{"folder", "Is a directory"},
		{"folder/", "Is a directory"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.source);
		result got = run({"-v", c.source, "out"});
		EXPECT_EQ(got.status, 1);
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, std::string("bmtree: Error opening file ") + c.source + ": "
			+ c.description + "\n");
		EXPECT_EQ(names_in(dir), std::vector<std::string>{"folder"});
		EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{});
	}
}

// The notice comes only when the root was made; an existing root is written into, and
// what it held stays.
TEST_F(ConversionRun, DestinationMadeOrExisting)
{
	write_file(dir / "src.html", "<DL><p>\n" + link_line("http://example.org/", "Example")
		+ "</DL><p>\n");

	result first = run({"src.html", "out"});
	EXPECT_EQ(first.status, 0);
	EXPECT_EQ(first.out, made);
	EXPECT_EQ(first.err, "");
	EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"Example"});

	write_file(dir / "out" / "keep", "data");
	result second = run({"src.html", "out"});
	EXPECT_EQ(second.status, 0);
	EXPECT_EQ(second.out, "");
	EXPECT_EQ(second.err, "");
	EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"Example", "keep"}));
	EXPECT_EQ(read_file(dir / "out" / "keep"), "data");
	EXPECT_EQ(read_attr(dir / "out" / "Example", "META:url"),
		string_of("http://example.org/"));
}

// Only one level is made, an empty argument names no directory, and the message shows
// the argument as it was given even where the path the run uses drops slashes.
TEST_F(ConversionRun, DestinationThatCannotBeMade)
{
	write_file(dir / "src.html", "<DL><p>\n" + link_line("http://example.org/", "Example")
		+ "</DL><p>\n");
	const struct {
		const char* destination;
		const char* description;
	} cases[] = {
		{"missing/out", "No such file or directory"},
		{"missing//out/", "No such file or directory"},
		{"", "No such file or directory"},
		{"src.html/out", "Not a directory"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string("\"") + c.destination + "\"");
		result got = run({"-v", "src.html", c.destination});
		EXPECT_EQ(got.status, 1);
		EXPECT_EQ(got.out, "");
		EXPECT_EQ(got.err, std::string("bmtree: Error creating directory \"")
			+ c.destination + "\": " + c.description + " !\n");
		EXPECT_EQ(names_in(dir), std::vector<std::string>{"src.html"});
	}
}

// A relative destination: the progress lines show the absolute paths of the folders,
// and the summary counts folders and bookmarks but not the root.
TEST_F(ConversionRun, VerboseLinesAndSummary)
{
	write_file(dir / "src.html", "<DL><p>\n"
		"<DT><H3>Haiku</H3>\n<DL><p>\n"
		+ link_line("https://www.haiku-os.org/", "Haiku Project")
		+ "<DT><H3>Kits</H3>\n<DL><p>\n"
		+ link_line("https://www.haiku-os.org/docs/api/", "API")
		+ "</DL><p>\n</DL><p>\n"
		+ link_line("https://www.gnu.org/", "GNU")
		+ "</DL><p>\n");
	std::string root = fs::canonical(dir).string() + "/out";

	result got = run({"-v", "src.html", "out"});
	EXPECT_EQ(got.status, 0);
	EXPECT_EQ(got.out, made
		+ "Creating DIR \"" + root + "/Haiku\"\n"
		+ "\tAdding Bookmark \"Haiku Project\"\n"
		+ "Creating DIR \"" + root + "/Haiku/Kits\"\n"
		+ "\tAdding Bookmark \"API\"\n"
		+ "\tAdding Bookmark \"GNU\"\n"
		+ summary(2, 3));
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"GNU", "Haiku"}));
	EXPECT_EQ(names_in(dir / "out" / "Haiku"),
		(std::vector<std::string>{"Haiku Project", "Kits"}));
	EXPECT_EQ(names_in(dir / "out" / "Haiku" / "Kits"), std::vector<std::string>{"API"});
	EXPECT_EQ(read_attr(dir / "out" / "GNU", "META:url"),
		string_of("https://www.gnu.org/"));
}

// The source is read in chunks of 1024 bytes. A link line is moved across the first
// boundary one byte at a time, so that every part of it (the tags, the address, the
// title, the closing tag) is split once; the file is always exactly 2048 bytes, so the
// last read returns a full chunk and the one after it nothing.
TEST_F(ConversionRun, ChunkBoundaries)
{
	const std::string head = "<DL><p>\n<DT><H3>Folder</H3>\n<DL><p>\n";
	const std::string line = link_line("http://example.org/page", "Split Title");
	const std::string tail = "</DL><p>\n</DL><p>\n";
	std::string root = fs::canonical(dir).string() + "/out";
	for (size_t split = 0; split <= line.size(); split++) {
		SCOPED_TRACE("boundary before byte " + std::to_string(split) + " of the link line");
		size_t before = 1024 - split - head.size();
		std::string bytes = head + filler(before) + line;
		bytes += filler(2048 - bytes.size() - tail.size()) + tail;
		ASSERT_EQ(bytes.size(), 2048u);
		ASSERT_EQ(bytes.substr(1024 - split, line.size()), line);
		write_file(dir / "src.html", bytes);
		fs::remove_all(dir / "out");

		result got = run({"-v", "src.html", "out"});
		EXPECT_EQ(got.status, 0);
		EXPECT_EQ(got.out, made + "Creating DIR \"" + root + "/Folder\"\n"
			"\tAdding Bookmark \"Split Title\"\n" + summary(1, 1));
		EXPECT_EQ(got.err, "");
		EXPECT_EQ(names_in(dir / "out" / "Folder"), std::vector<std::string>{"Split Title"});
		EXPECT_EQ(read_attr(dir / "out" / "Folder" / "Split Title", "META:url"),
			string_of("http://example.org/page"));
	}
}

// The last read returns fewer bytes than the buffer holds. The rest of the buffer still
// holds the first chunk's link; scanning it again would count that link twice.
TEST_F(ConversionRun, OnlyBytesReadAreScanned)
{
	std::string bytes = "<DL><p>\n" + filler(100) + link_line("http://example.org/early", "Early");
	bytes += filler(1024 - bytes.size());
	bytes += link_line("http://example.org/late", "Late") + "</DL><p>\n";
	ASSERT_LT(bytes.size(), 1100u);
	write_file(dir / "src.html", bytes);

	result got = run({"-v", "src.html", "out"});
	EXPECT_EQ(got.status, 0);
	EXPECT_EQ(got.out, made + "\tAdding Bookmark \"Early\"\n\tAdding Bookmark \"Late\"\n"
		+ summary(0, 2));
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"Early", "Late"}));
}

// A pair is handed on only by the first byte of the next tag, so a link that nothing
// follows is dropped, even after the '<' of its closing tag. The last row shows that
// one byte more is enough.
TEST_F(ConversionRun, LinkAtEndOfInput)
{
	const struct {
		const char* tail;
		bool entry;
	} cases[] = {
		{"Last", false},
		{"Last\n", false},
		{"Last<", false},
		{"Last</", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.tail));
		write_file(dir / "src.html", "<DL><p>\n<DT><A HREF=\"http://example.org/\">"
			+ std::string(c.tail));
		fs::remove_all(dir / "out");

		result got = run({"-v", "src.html", "out"});
		EXPECT_EQ(got.status, 0);
		EXPECT_EQ(got.out, made + (c.entry ? "\tAdding Bookmark \"Last\"\n" : "")
			+ summary(0, c.entry ? 1 : 0));
		EXPECT_EQ(got.err, "");
		EXPECT_EQ(names_in(dir / "out"),
			c.entry ? std::vector<std::string>{"Last"} : std::vector<std::string>{});
	}
}

// A named pipe as the source, written in pieces with pauses between them: a read that
// returns less than a chunk is not the end of the input.
TEST_F(ConversionRun, PipeSource)
{
	std::string bytes = "<DL><p>\n", expected = made;
	for (int i = 0; i < 40; i++) {
		std::string title = "Link " + std::to_string(i);
		bytes += link_line("http://example.org/" + std::to_string(i), title);
		expected += "\tAdding Bookmark \"" + title + "\"\n";
	}
	bytes += "</DL><p>\n";
	expected += summary(0, 40);
	fs::path pipe = dir / "pipe";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << strerror(errno);

	// A write after the converter has gone would raise SIGPIPE and end the whole test
	// program; a failed write is all the writer needs to see.
	struct sigaction ignore = {}, old;
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &old);
	std::atomic<bool> stop(false);
	std::thread writer([&] {
		// Opening without blocking waits for the reader in small steps, so that the
		// thread can be stopped if the converter never opens the pipe.
		int fd = -1;
		while (fd < 0 && !stop) {
			fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
			if (fd < 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		if (fd < 0)
			return;
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
		for (size_t at = 0; at < bytes.size(); at += 700) {
			size_t size = std::min<size_t>(700, bytes.size() - at);
			if (write(fd, bytes.data() + at, size) != static_cast<ssize_t>(size))
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		close(fd);
	});
	result got = run({"-v", "pipe", "out"});
	stop = true;
	writer.join();
	sigaction(SIGPIPE, &old, nullptr);

	EXPECT_EQ(got.status, 0);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.out, expected);
	EXPECT_EQ(names_in(dir / "out").size(), 40u);
	EXPECT_EQ(read_attr(dir / "out" / "Link 39", "META:url"),
		string_of("http://example.org/39"));
}
