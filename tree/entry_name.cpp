// Names of one level made from titles.
#include "tree/entry_name.h"

#include <stdlib.h>
#include <string.h>

#include "platform/UTF8.h"
#include "tree/entry_format.h"

const char bar_folder_name[] = "Bookmark bar";

// ONE DOT LEADER (U+2024), which stands for each dot of a name that would otherwise be
// the folder itself or the folder above it.
static const char dot_leader[] = "\xE2\x80\xA4";

void
make_name_usable(char* name)
{
	// Most names hold none of these bytes, and strpbrk looks for them many at a time.
	static const char unusable[] = "/\t\r\n";
	for (char* p = strpbrk(name, unusable); p != nullptr; p = strpbrk(p + 1, unusable))
		*p = *p == '/' ? '\\' : ' ';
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

bool
named_after(const char* name, size_t length, const char* title)
{
	char usable[name_room + 1];
	name_of_title(title, name_room, usable);
	if (length == strlen(usable) && memcmp(name, usable, length) == 0)
		return true;
	// The number as the writer prints it: from 2 on, without a leading zero.
	const char* open = nullptr;
	for (const char* p = name; p + 1 < name + length; p++) {
		if (p[0] == ' ' && p[1] == '(')
			open = p;
	}
	if (open == nullptr || name[length - 1] != ')')
		return false;
	const char* digits = open + 2;
	size_t count = name + length - 1 - digits;
	if (count == 0 || count > 10 || digits[0] == '0'
		|| strspn(digits, "0123456789") < count)
		return false;
	char text[11];
	memcpy(text, digits, count);
	text[count] = '\0';
	unsigned long long number = strtoull(text, nullptr, 10);
	if (number < 2 || number > 0xFFFFFFFFull)
		return false;
	char numbered[name_room + 1];
	return numbered_name(usable, (uint32)number, name_room, numbered)
		&& length == strlen(numbered) && memcmp(name, numbered, length) == 0;
}
