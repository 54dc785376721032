// bench_gen: writes a large bookmark export, the same bytes for the same seed, in the form
// that current browsers give it (Chrome's layout, with Firefox's descriptions).
//
//	bench_gen [-s seed] [-i icon-percent] [-f links-per-folder] -n links [-o file]
//	bench_gen [-s seed] [-i icon-percent] -m megabytes [-o file]
//	bench_gen [-s seed] -t -m megabytes [-o file]
//
// With -n the file holds that many links in nested folders, each folder name and each link
// title unique within its folder, so that every link becomes an entry of its own. With -m it
// holds no link and no folder heading at all, only lines of the same make, until it is at
// least that many megabytes long: reading it costs the converter no file-system work. With
// -t as well those lines are short and dense with tags, the most tags a byte that an export
// carries: descriptions and comments of about 70 bytes a line, five tags each.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// The deepest folder nesting below the outermost list.
static const int max_depth = 5;

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
struct random_source {
	uint64_t state;
};

static uint64_t
next_random(random_source* r)
{
	uint64_t z = (r->state += 0x9E3779B97F4A7C15ull);
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

// A number from low to high, both included.
static uint32_t
pick(random_source* r, uint32_t low, uint32_t high)
{
	return low + (uint32_t)(next_random(r) % (uint64_t)(high - low + 1));
}

static bool
chance(random_source* r, uint32_t percent)
{
	return pick(r, 0, 99) < percent;
}

struct generator {
	random_source random;
	uint32_t icon_percent;
	std::string out;	// the lines not yet written
	FILE* file;
	uint64_t written;
	uint32_t date;		// ADD_DATE grows as a real collection does
};

static void
flush_out(generator* g, bool force)
{
	if (!force && g->out.size() < (1u << 20))
		return;
	if (fwrite(g->out.data(), 1, g->out.size(), g->file) != g->out.size()) {
		perror("bench_gen: write");
		exit(1);
	}
	g->written += g->out.size();
	g->out.clear();
}

static const char* const words[] = {
	"News", "Weather", "Linux", "kernel", "Haiku", "BeOS", "recipes", "travel", "Docs",
	"Reference", "manual", "API", "blog", "forum", "wiki", "shop", "music", "video", "Maps",
	"banking", "Python", "C++", "Rust", "compiler", "tutorial", "release notes", "The",
	"and", "of", "for", "a", "how to", "GitHub", "issue", "pull request", "Stack Overflow",
};

// Pieces with bytes above 0x7F and references, as titles carry them: UTF-8 from pages
// that declare it, single code-page bytes from old exports, and the references that an
// exporter writes for '&', '<', '>' and quotes.
static const char* const specials[] = {
	"Caf\xC3\xA9",					// UTF-8 e acute
	"M\xC3\xBCnchen",				// UTF-8 u umlaut
	"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",		// UTF-8 Japanese
	"\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8",	// UTF-8 Cyrillic
	"\xF0\x9F\x93\x9A",				// UTF-8 emoji, four bytes
	"r\xE9sum\xE9",					// code page 1252 e acute
	"\x93quoted\x94",				// code page 1252 curly quotes
	"\x80 5",					// code page 1252 euro sign
	"na\xEFve",					// code page 1252 i diaeresis
	"Tom &amp; Jerry",
	"&lt;html&gt;",
	"&quot;best&quot;",
	"it&#39;s",
	"AC/DC",					// a slash, which the name cannot keep
	"1/2 price",
	"TCP/IP and/or UDP",
};

static void
append_title(generator* g, std::string* title, const char* serial_format, uint32_t serial)
{
	uint32_t count = pick(&g->random, 1, 7);
	for (uint32_t i = 0; i < count; i++) {
		if (i > 0)
			title->push_back(chance(&g->random, 10) ? '-' : ' ');
		if (chance(&g->random, 15))
			*title += specials[pick(&g->random, 0, sizeof(specials) / sizeof(specials[0]) - 1)];
		else
			*title += words[pick(&g->random, 0, sizeof(words) / sizeof(words[0]) - 1)];
	}
	// The serial keeps names apart within a folder, so every title is an entry of its own;
	// folders and links number in different brackets.
	char number[24];
	snprintf(number, sizeof(number), serial_format, serial);
	*title += number;
}

static const char base64[] =
	"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Chrome writes the favicon as a data URL of base64 PNG; the attribute is 0.5 to 4 KB.
static void
append_icon(generator* g)
{
	static const char head[] = " ICON=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAA";
	uint32_t size = pick(&g->random, 512, 4096);
	g->out += head;
	uint32_t body = size - (uint32_t)(sizeof(head) - 1) - 1;
	body -= body % 4;
	uint64_t bits = 0;
	for (uint32_t i = 0; i < body; i++) {
		if (i % 10 == 0)
			bits = next_random(&g->random);
		g->out.push_back(base64[bits & 63]);
		bits >>= 6;
	}
	g->out.push_back('"');
}

static const char* const hosts[] = {
	"www.example.com", "news.example.org", "docs.example.net", "en.wikipedia.org",
	"github.com", "stackoverflow.com", "www.haiku-os.org", "lwn.net", "shop.example.de",
	"xn--caf-dma.example.fr", "192.168.1.10:8080", "maps.example.com",
};

// An address as an exporter writes it: '&' in a query becomes "&amp;".
static void
append_url(generator* g, uint32_t serial)
{
	char piece[64];
	g->out += chance(&g->random, 90) ? "https://" : "http://";
	g->out += hosts[pick(&g->random, 0, sizeof(hosts) / sizeof(hosts[0]) - 1)];
	uint32_t segments = pick(&g->random, 0, 6);
	for (uint32_t i = 0; i < segments; i++) {
		g->out.push_back('/');
		size_t at = g->out.size();
		g->out += words[pick(&g->random, 0, sizeof(words) / sizeof(words[0]) - 1)];
		// Blanks and '+' do not stand in addresses as exported.
		while ((at = g->out.find_first_of(" +", at)) != std::string::npos)
			g->out[at] = '_';
	}
	snprintf(piece, sizeof(piece), "/%u", serial);
	g->out += piece;
	if (chance(&g->random, 40)) {
		uint32_t parameters = pick(&g->random, 1, 5);
		for (uint32_t i = 0; i < parameters; i++) {
			snprintf(piece, sizeof(piece), "%sk%u=%llu", i == 0 ? "?" : "&amp;", i,
				(unsigned long long)(next_random(&g->random) % 100000000));
			g->out += piece;
		}
	}
	if (chance(&g->random, 10))
		g->out += "#section-2";
}

static void
indent(generator* g, int depth)
{
	g->out.append(4 * (depth + 1), ' ');
}

static void
append_date(generator* g, const char* name)
{
	char piece[48];
	snprintf(piece, sizeof(piece), " %s=\"%u\"", name, g->date);
	g->out += piece;
}

// One link line; without an address (link_free) the same bytes less the "HREF", which
// no reader takes for a link.
static void
write_link(generator* g, int depth, uint32_t serial, bool link_free)
{
	g->date += pick(&g->random, 1, 5000);
	indent(g, depth);
	g->out += link_free ? "<DT><A NAME=\"" : "<DT><A HREF=\"";
	append_url(g, serial);
	g->out.push_back('"');
	append_date(g, "ADD_DATE");
	if (chance(&g->random, 20))
		append_date(g, "LAST_MODIFIED");
	if (chance(&g->random, 10)) {
		// Keywords, as Firefox writes them.
		g->out += " TAGS=\"reading,";
		append_title(g, &g->out, "%u", serial % 7);
		g->out.push_back('"');
	}
	if (chance(&g->random, g->icon_percent))
		append_icon(g);
	g->out.push_back('>');
	append_title(g, &g->out, " (%u)", serial);
	g->out += "</A>\n";
	if (chance(&g->random, 5)) {
		// A description, as Firefox writes them.
		indent(g, depth);
		g->out += "<DD>";
		append_title(g, &g->out, " (%u)", serial);
		g->out.push_back('\n');
	}
	if (chance(&g->random, 1)) {
		indent(g, depth);
		g->out += "<HR>\n";
	}
	flush_out(g, false);
}

static void
write_header(generator* g)
{
	g->out += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
		"<!-- This is an automatically generated file.\n"
		"     It will be read and overwritten.\n"
		"     DO NOT EDIT! -->\n"
		"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
		"<TITLE>Bookmarks</TITLE>\n"
		"<H1>Bookmarks</H1>\n"
		"<DL><p>\n";
}

static void
open_folder(generator* g, int depth, uint32_t serial, bool toolbar)
{
	g->date += pick(&g->random, 1, 5000);
	indent(g, depth);
	g->out += "<DT><H3";
	append_date(g, "ADD_DATE");
	append_date(g, "LAST_MODIFIED");
	if (toolbar) {
		g->out += " PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3>\n";
	} else {
		g->out.push_back('>');
		append_title(g, &g->out, " [%u]", serial);
		g->out += "</H3>\n";
	}
	indent(g, depth);
	g->out += "<DL><p>\n";
}

static void
close_folder(generator* g, int depth)
{
	indent(g, depth);
	g->out += "</DL><p>\n";
}

// The links are spread over folders by a walk: now and then a new folder opens at a depth
// from 1 to one below the current folder (at most max_depth), after the lists it leaves
// are closed, so that there is about one folder for every links_per_folder links, most of
// them near the top, and every depth up to max_depth occurs.
static void
write_links(generator* g, uint32_t links, uint32_t links_per_folder)
{
	int depth = 1;	// inside the toolbar folder
	uint32_t folder_serial = 0;
	open_folder(g, 0, folder_serial++, true);
	for (uint32_t serial = 0; serial < links; serial++) {
		if (pick(&g->random, 1, links_per_folder) == 1) {
			int deepest = depth < max_depth ? depth + 1 : max_depth;
			int target = pick(&g->random, 1, deepest);
			while (depth >= target) {
				depth--;
				close_folder(g, depth);
			}
			open_folder(g, depth, folder_serial++, false);
			depth++;
		}
		write_link(g, depth, serial, false);
	}
	while (depth > 0) {
		depth--;
		close_folder(g, depth);
	}
}

static void
write_link_free(generator* g, uint64_t bytes)
{
	uint32_t serial = 0;
	while (g->written + g->out.size() < bytes)
		write_link(g, 0, serial++, true);
}

// A text of words, at least length bytes long.
static void
append_words(generator* g, size_t length)
{
	size_t start = g->out.size();
	while (g->out.size() - start < length) {
		if (g->out.size() > start)
			g->out.push_back(' ');
		if (chance(&g->random, 10))
			g->out += specials[pick(&g->random, 0, sizeof(specials) / sizeof(specials[0]) - 1)];
		else
			g->out += words[pick(&g->random, 0, sizeof(words) / sizeof(words[0]) - 1)];
	}
}

// Lines of two makes, one after the other: a description between a DT and a paragraph
// break, and a comment before a shorter one. Each holds five tags, the comment counted.
static void
write_tag_dense(generator* g, uint64_t bytes)
{
	bool comment = false;
	while (g->written + g->out.size() < bytes) {
		if (comment) {
			g->out += "<!-- ";
			append_words(g, pick(&g->random, 12, 24));
			g->out += " --><DT><DD>";
			append_words(g, pick(&g->random, 16, 28));
			g->out += "</DD><P>\n";
		} else {
			g->out += "    <DT><DD>";
			append_words(g, pick(&g->random, 34, 50));
			g->out += "</DD><P><BR>\n";
		}
		comment = !comment;
		flush_out(g, false);
	}
}

static void
usage()
{
	fprintf(stderr, "usage: bench_gen [-s seed] [-i icon-percent] [-f links-per-folder]"
		" (-n links | -m megabytes) [-o file]\n"
		"       bench_gen [-s seed] -t -m megabytes [-o file]\n");
	exit(2);
}

int
main(int argc, char* argv[])
{
	uint64_t seed = 1;
	long links = -1, megabytes = -1, icon_percent = 100, links_per_folder = 50;
	bool tag_dense = false;
	const char* output = nullptr;
	int c;
	while ((c = getopt(argc, argv, "s:i:f:n:m:o:t")) != -1) {
		switch (c) {
		case 's':
			seed = strtoull(optarg, nullptr, 10);
			break;
		case 'i':
			icon_percent = strtol(optarg, nullptr, 10);
			break;
		case 'f':
			links_per_folder = strtol(optarg, nullptr, 10);
			break;
		case 'n':
			links = strtol(optarg, nullptr, 10);
			break;
		case 'm':
			megabytes = strtol(optarg, nullptr, 10);
			break;
		case 'o':
			output = optarg;
			break;
		case 't':
			tag_dense = true;
			break;
		default:
			usage();
		}
	}
	if ((links < 0) == (megabytes < 0) || icon_percent < 0 || icon_percent > 100
		|| links_per_folder < 1 || links > 10000000 || megabytes > 100000
		|| (tag_dense && megabytes < 0))
		usage();

	generator g;
	g.random.state = seed;
	g.icon_percent = icon_percent;
	g.written = 0;
	g.date = 1262304000;	// 2010-01-01
	g.file = output != nullptr ? fopen(output, "wb") : stdout;
	if (g.file == nullptr) {
		perror(output);
		return 1;
	}
	write_header(&g);
	if (links >= 0)
		write_links(&g, links, links_per_folder);
	else if (tag_dense)
		write_tag_dense(&g, (uint64_t)megabytes << 20);
	else
		write_link_free(&g, (uint64_t)megabytes << 20);
	g.out += "</DL><p>\n";
	flush_out(&g, true);
	if (fflush(g.file) != 0 || (output != nullptr && fclose(g.file) != 0)) {
		perror("bench_gen: write");
		return 1;
	}
	return 0;
}
