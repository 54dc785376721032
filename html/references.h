// Character references (&amp;, &#233;, &#x2024;) in the texts of a bookmark file.
#ifndef HTML_REFERENCES_H
#define HTML_REFERENCES_H

#include "platform/SupportDefs.h"

// Decodes character references in the zero-terminated string, in place, and returns the
// new length. Decoding never makes the text longer.
int32 decode_references(char* string);

#endif
