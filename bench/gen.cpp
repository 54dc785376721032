// bench_gen: writes a large bookmark export, the same bytes for the same seed, in the form
// that current browsers give it (Chrome's layout, with Firefox's descriptions).
//
//	bench_gen [-s seed] [-i icon-percent] [-p] [-f links-per-folder] -n links [-o file]
//	bench_gen [-s seed] [-i icon-percent] [-p] -m megabytes [-o file]
//	bench_gen [-s seed] -t -m megabytes [-o file]
//
// With -n the file holds that many links in nested folders, each folder name and each link
// title unique within its folder, so that every link becomes an entry of its own. With -m it
// holds no link and no folder heading at all, only lines of the same make, until it is at
// least that many megabytes long: reading it costs the converter no file-system work. With
// -t as well those lines are short and dense with tags, the most tags a byte that an export
// carries: descriptions and comments of about 70 bytes a line, five tags each. With -p the
// icons are real PNG favicons instead of base64 of random bytes.
#include <math.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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
	bool real_icons;	// -p
	uint64_t seed;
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

static void
append_base64(std::string* out, const std::string& bytes)
{
	for (size_t i = 0; i < bytes.size(); i += 3) {
		uint32_t v = (uint8_t)bytes[i] << 16;
		if (i + 1 < bytes.size())
			v |= (uint8_t)bytes[i + 1] << 8;
		if (i + 2 < bytes.size())
			v |= (uint8_t)bytes[i + 2];
		out->push_back(base64[v >> 18 & 63]);
		out->push_back(base64[v >> 12 & 63]);
		out->push_back(i + 1 < bytes.size() ? base64[v >> 6 & 63] : '=');
		out->push_back(i + 2 < bytes.size() ? base64[v & 63] : '=');
	}
}

static void
append_png_bytes(png_structp png, png_bytep bytes, size_t length)
{
	static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)bytes, length);
}

static void
flush_nothing(png_structp)
{
}

// libpng's writer reports an error with a longjmp, so the rows come ready from the caller
// and nothing here needs a destructor.
static bool
write_png(uint32_t size, bool alpha, png_bytep* rows, std::string* out)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
		nullptr);
	if (png == nullptr)
		return false;
	png_infop info = png_create_info_struct(png);
	if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, out, append_png_bytes, flush_nothing);
	png_set_IHDR(png, info, size, size, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA
		: PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_write_image(png, rows);
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return true;
}

// A favicon as sites draw them: a disc, a ring or a rounded square in one colour, a band
// of a second colour through it, soft edges on a transparent ground, a gradient and a
// little noise in the colours as a drawn picture has; a fifth are opaque squares, written
// without alpha. They come out at about the sizes of real ones: 16 x 16 pictures at 0.4
// to 0.9 KB, 32 x 32 at 1 to 3 KB, 192 x 192 at 10 to 40 KB.
static std::string
make_favicon(random_source* r, uint32_t size)
{
	uint32_t shape = pick(r, 0, 4);
	uint8_t colour[2][3];
	for (int i = 0; i < 2; i++) {
		for (int c = 0; c < 3; c++)
			colour[i][c] = pick(r, 0, 255);
	}
	bool alpha = shape != 4;
	int channels = alpha ? 4 : 3;
	float centre = (size - 1) / 2.0f, radius = size / 2.0f;
	uint32_t band = pick(r, size / 4, size / 2), band_at = pick(r, 0, size - band);
	// Larger pictures are smoother, as drawn ones are: a gradient with less noise.
	uint64_t noise_mask = size <= 16 ? 0x0F0F0F : size <= 32 ? 0x070707 : 0x010101;
	std::vector<png_byte> pixels(size * size * channels);
	std::vector<png_bytep> rows(size);
	for (uint32_t y = 0; y < size; y++) {
		rows[y] = pixels.data() + y * size * channels;
		for (uint32_t x = 0; x < size; x++) {
			float dx = x - centre, dy = y - centre, d;
			if (shape == 2 || shape == 3)
				d = dx * dx > dy * dy ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
			else
				d = sqrtf(dx * dx + dy * dy);
			float inside = radius - d;	// above 1: fully inside
			if (shape == 1)
				inside = std::min(inside, d - radius / 2);
			float coverage = inside >= 1 ? 1 : inside <= 0 ? 0 : inside;
			if (!alpha)
				coverage = 1;
			const uint8_t* c = colour[y >= band_at && y < band_at + band ? 1 : 0];
			png_bytep p = rows[y] + x * channels;
			uint64_t noise = next_random(r) & noise_mask;
			for (int i = 0; i < 3; i++) {
				int v = c[i] + (int)(noise >> (8 * i) & 0xFF) + (int)(x + y) * 64 / size;
				p[i] = coverage == 0 ? 0 : std::min(255, v);
			}
			if (alpha)
				p[3] = coverage * 255;
		}
	}
	std::string png;
	if (!write_png(size, alpha, rows.data(), &png)) {
		fprintf(stderr, "bench_gen: libpng could not write a favicon\n");
		exit(1);
	}
	return png;
}

// 16 x 16 mostly, some 32 x 32 and a few 192 x 192, as in real exports.
static uint32_t
favicon_size(random_source* r)
{
	uint32_t p = pick(r, 0, 99);
	return p < 90 ? 16 : p < 97 ? 32 : 192;
}

static const uint32_t host_count = 12;

// Each site's own favicon, made the first time a link to it needs it, from a generator
// of its own so that it does not depend on which link asked first. Two sites of the
// twelve have one of 32 x 32, the others of 16 x 16: a shared one of 192 pixels would
// make a tenth of the links carry 40 KB.
static const std::string&
site_favicon(generator* g, uint32_t host)
{
	static std::string made[host_count];
	if (made[host].empty()) {
		random_source r = {g->seed * 1000003 + host};
		made[host] = make_favicon(&r, host % 6 == 5 ? 32 : 16);
	}
	return made[host];
}

// With -p: a real favicon, half the time the one of the link's site, otherwise one of the
// link's own.
static void
append_real_icon(generator* g, uint32_t host)
{
	g->out += " ICON=\"data:image/png;base64,";
	if (chance(&g->random, 50)) {
		append_base64(&g->out, site_favicon(g, host));
	} else {
		uint32_t size = favicon_size(&g->random);
		append_base64(&g->out, make_favicon(&g->random, size));
	}
	g->out.push_back('"');
}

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

static const char* const hosts[host_count] = {
	"www.example.com", "news.example.org", "docs.example.net", "en.wikipedia.org",
	"github.com", "stackoverflow.com", "www.haiku-os.org", "lwn.net", "shop.example.de",
	"xn--caf-dma.example.fr", "192.168.1.10:8080", "maps.example.com",
};

// An address as an exporter writes it: '&' in a query becomes "&amp;". Returns the host
// it chose.
static uint32_t
append_url(generator* g, uint32_t serial)
{
	char piece[64];
	g->out += chance(&g->random, 90) ? "https://" : "http://";
	uint32_t host = pick(&g->random, 0, host_count - 1);
	g->out += hosts[host];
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
	return host;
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
	uint32_t host = append_url(g, serial);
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
	if (chance(&g->random, g->icon_percent)) {
		if (g->real_icons)
			append_real_icon(g, host);
		else
			append_icon(g);
	}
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
	fprintf(stderr, "usage: bench_gen [-s seed] [-i icon-percent] [-p]"
		" [-f links-per-folder] (-n links | -m megabytes) [-o file]\n"
		"       bench_gen [-s seed] -t -m megabytes [-o file]\n");
	exit(2);
}

int
main(int argc, char* argv[])
{
	uint64_t seed = 1;
	long links = -1, megabytes = -1, icon_percent = 100, links_per_folder = 50;
	bool tag_dense = false, real_icons = false;
	const char* output = nullptr;
	int c;
	while ((c = getopt(argc, argv, "s:i:f:n:m:o:tp")) != -1) {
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
		case 'p':
			real_icons = true;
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
	g.real_icons = real_icons;
	g.seed = seed;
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
