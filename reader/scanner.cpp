// The tag scanner's preparation and hand-off; scan_byte itself is inline in the header.
#include "reader/scanner.h"

void
prepare_scanner(tag_scanner* scanner, pair_handler handler, void* context)
{
	scanner->scan_state = OUTSIDE;
	scanner->tag_length = 0;
	scanner->text_length = 0;
	scanner->tag_buffer[0] = '\0';
	scanner->text_buffer[0] = '\0';
	scanner->name_buffer[0] = '\0';
	scanner->handler = handler;
	scanner->handler_context = context;
}

void
hand_over_pair(tag_scanner* scanner, char first_of_next_tag)
{
	tag_pair pair = {scanner->tag_buffer, scanner->tag_length, scanner->text_buffer,
		scanner->text_length, scanner->name_buffer};
	scanner->handler(scanner->handler_context, &pair);

	scanner->text_length = 0;
	scanner->text_buffer[0] = '\0';
	scanner->name_buffer[0] = '\0';
	// Stored only now: the interpreter works in the tag buffer during the call.
	scanner->tag_buffer[0] = first_of_next_tag;
	scanner->tag_length = 1;
	scanner->scan_state = IN_TAG;
}
