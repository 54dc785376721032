// Names of one level made from titles.
#include "tree/entry_name.h"

#include <string.h>

#include "platform/UTF8.h"
#include "bookmark/entry_format.h"

const char bar_folder_name[] = "Bookmark bar";

// ONE DOT LEADER (U+2024), which stands for each dot of a name that would otherwise be
// the folder itself or the folder above it.
static const char dot_leader[] = "\xE2\x80\xA4";

void
make_name_usable(char* name)
{
	for (char* p = name; *p != '\0'; p++) {
		char c = *p;
		if (c == '/')
			*p = '\\';
		else if (c == '\t' || c == '\r' || c == '\n')
			*p = ' ';
	}
	if (name[0] != '.' || (name[1] != '\0' && (name[1] != '.' || name[2] != '\0')))
		return;
	int32 dots = name[1] == '\0' ? 1 : 2;
	for (int32 i = 0; i < dots; i++)
		memcpy(name + i * 3, dot_leader, 3);
	name[dots * 3] = '\0';
}

void
name_of_title(const char* title, int32 limit, char* name)
{
	if (limit > name_room)
		limit = name_room;
	size_t cut = whole_characters(title, strlen(title), limit);
	memcpy(name, title, cut);
	name[cut] = '\0';
	make_name_usable(name);
}

void
name_of_folder(const bookmark_folder& folder, bool toolbar_as_bar, int32 limit, char* name)
{
	if (toolbar_as_bar && folder.role == ROLE_TOOLBAR)
		strcpy(name, bar_folder_name);
	else
		name_of_title(folder.title, limit, name);
}
