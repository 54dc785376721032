// Names of one level made from titles.
#include "html/entry_name.h"

#include <string.h>

#include "platform/SupportDefs.h"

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
