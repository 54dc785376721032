// bmls: lists a tree of BeOS bookmark entries, as bmtree writes them, or the tree that a
// zip archive of bmtree's holds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "icon/palette.h"
#include "cli/options.h"
#include "platform/Errors.h"
#include "platform/SupportDefs.h"
#include "platform/Terminal.h"
#include "support/version.h"
#include "tree/tree_reader.h"
#include "tree/entry_format.h"
#include "support/reporter.h"

// The most of a description that a listing shows.
static const size_t description_room = 200;

// Whether the listing draws each entry's own small icon before it (-i), and whether in
// colour: only on a terminal, where the escape sequences show as colours rather than
// stay in a file as bytes, and not when NO_COLOR is set to anything (no-color.org).
static bool draw_icons = false;
static bool draw_in_colour = false;

// Sets the colour of one character cell's foreground (38) or background (48) to a
// palette index's colour, in 24-bit colour.
static void
print_color(int layer, uint8 index)
{
	const uint8* rgb = cmap8_color(index);
	print_escaped(stdout, ";%d;2;%u;%u;%u", layer, rgb[0], rgb[1], rgb[2]);
}

// Draws a 16 x 16 icon as 8 lines of 16 character cells, each cell two pixels high: the
// upper half block in the upper pixel's colour over the lower pixel's colour. Where one
// of the two is transparent, only the other is drawn, with the half block on its side, on
// the terminal's own background; where both are, the cell is left blank. Every cell sets
// its colours anew, so that none of them leaks into the next, nor past the line. Without
// colour only the shape is drawn, in the text's own colour: a full block where both pixels
// are opaque, a half block where one is.
static void
print_icon(const uint8* icon, int depth)
{
	static const char upper_half[] = "\xE2\x96\x80";	// U+2580
	static const char lower_half[] = "\xE2\x96\x84";	// U+2584
	static const char full_block[] = "\xE2\x96\x88";	// U+2588
	for (int y = 0; y < 16; y += 2) {
		print_escaped(stdout, "%*s", depth * 2, "");
		for (int x = 0; x < 16; x++) {
			uint8 upper = icon[y * 16 + x], lower = icon[(y + 1) * 16 + x];
			if (!draw_in_colour) {
				print_escaped(stdout, "%s", upper != 255 && lower != 255 ? full_block
					: upper != 255 ? upper_half : lower != 255 ? lower_half : " ");
				continue;
			}
			if (upper == 255 && lower == 255) {
				print_escaped(stdout, "\033[0m ");
				continue;
			}
			print_escaped(stdout, "\033[0");
			if (upper != 255 && lower != 255) {
				print_color(38, upper);
				print_color(48, lower);
			} else {
				print_color(38, upper != 255 ? upper : lower);
			}
			print_escaped(stdout, "m%s", upper != 255 ? upper_half : lower_half);
		}
		print_escaped(stdout, draw_in_colour ? "\033[0m\n" : "\n");
	}
}

// The bookmark on one line: its name and its address, the whole title where it is not
// the name (a slash, a collision's number or a cut tells them apart), the keywords and the
// date; below it, indented, the start of the description. Everything that comes from a
// tree or an archive is printed escaped, so that a title cannot move the terminal's
// cursor or break the listing's lines.
static void
print_bookmark(const bookmark& values, int depth)
{
	// Tracker takes a file's own icons only when it has both.
	bool has_icon = values.has_mini_icon && values.has_large_icon;
	const char* name = values.name.c_str();
	if (draw_icons && has_icon)
		print_icon(values.mini_icon, depth);
	print_escaped(stdout, "%*s%s <%s>", depth * 2, "", name, values.url.c_str());
	if (values.has_title && values.title != name)
		print_escaped(stdout, "  [title: %s]", values.title.c_str());
	if (!values.keywords.empty())
		print_escaped(stdout, "  [keywords: %s]", values.keywords.c_str());
	if (values.dated) {
		time_t date = values.time;
		struct tm parts;
		char text[64];
		if (gmtime_r(&date, &parts) != nullptr
			&& strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts) > 0)
			print_escaped(stdout, "  [%s]", text);
	}
	print_escaped(stdout, "%s%s\n", has_icon ? " [icon]" : "",
		values.type == bookmark_mime_type ? "" : "  [not a bookmark]");
	if (values.description.empty())
		return;
	const std::string& text = values.description;
	std::string shown(text, 0, whole_characters(text.data(), text.size(), description_room));
	// Escaped too, so that a line break of the description keeps it to its one line.
	print_escaped(stdout, "%*s%s%s\n", depth * 2 + 4, "", shown.c_str(),
		shown.size() < text.size() ? "..." : "");
}

// Prints each folder and entry that the reader finds, indented by its depth.
class listing : public tree_visitor {
public:
	explicit listing(reporter* report) : fReport(report), fDepth(0) {}

	void open_folder(const folder& f) override
	{
		print_escaped(stdout, "%*s%s/\n", fDepth * 2, "", f.name.c_str());
		fDepth++;
	}
	void close_folder() override { fDepth--; }
	void add_entry(const bookmark& entry) override
	{
		print_bookmark(entry, fDepth);
	}
	void add_other(const char* name) override
	{
		print_escaped(stdout, "%*s%s  [not a bookmark]\n", fDepth * 2, "", name);
	}
	void failed(const char* path, const char* inner, status_t status) override
	{
		if (inner != nullptr)
			fReport->failure("%s: %s: %s", path, inner, strstatus(status));
		else
			fReport->failure("%s: %s", path, strstatus(status));
	}

private:
	reporter* fReport;
	int fDepth;
};

static void
print_usage(FILE* stream, const char* invocation_name)
{
	print_escaped(stream,
		"Usage: %s [-i] <bookmark-directory | archive.zip>\n"
		"Lists the folders and bookmarks under the directory, or in the zip archive, each\n"
		"bookmark as its name and its URL in angle brackets, its title where that is not\n"
		"its name, and its description below it; [icon] marks a bookmark with icons of\n"
		"its own.\n"
		"  -i  draws each bookmark's own 16x16 icon before it, in 24-bit colour\n",
		invocation_name);
}

static const option_table bmls_options = {
	"bmls", false, "i", 1, 1, HELP_ANSWERS_ALL, GETOPT_WORDS, print_usage
};

int
main(int argc, char* argv[])
{
	option_parser parser(bmls_options, argc, argv);
	const char* value;
	while (parser.next(&value) == 'i')
		draw_icons = true;
	int result = parser.finish();
	if (result != PARSE_GO_ON)
		return answer(bmls_options, result, argv[0]);
	const char* no_color = getenv("NO_COLOR");
	draw_in_colour = draw_icons && bm::is_terminal(stdout)
		&& (no_color == nullptr || *no_color == '\0');
	const char* path = argv[parser.first_argument()];
	reporter report(argv[0]);
	listing list(&report);
	const char* damage;
	status_t status = read_tree(path, tree_read_options(), &list, &damage);
	if (status != B_OK)
		report_unread_tree(&report, path, status, damage);
	return report.failed() ? 1 : 0;
}
