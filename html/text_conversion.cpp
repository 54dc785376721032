// The conversion of texts to UTF-8 and the buffers that hold them.
#include "html/text_conversion.h"

#include <stdlib.h>
#include <string.h>

#include "platform/Errors.h"
#include "platform/UTF8.h"
#include "html/references.h"

bool
grow_text(text_store* store, int32 length)
{
	size_t size = store->room > 0 ? static_cast<size_t>(store->room) + 1 : 1024;
	while (size < static_cast<size_t>(length) + 1)
		size *= 2;
	char* grown = static_cast<char*>(realloc(store->bytes, size));
	if (grown == nullptr)
		return false;
	store->bytes = grown;
	store->room = size - 1;
	return true;
}

int32
convert_text(char* text, int32 length, bool cut_at_end, text_store* out, char** converted)
{
	int32 valid = valid_utf8_prefix(text, length, nullptr);
	// The bytes of a character cut short are high bytes, so they mark the text as UTF-8
	// even when all before them is ASCII.
	bool cut_short = cut_at_end && valid < length
		&& utf8_sequence(reinterpret_cast<const uint8*>(text) + valid, length - valid) < 0;
	if (valid == length || cut_short) {
		text[valid] = '\0';
		*converted = text;
		return decode_references(text);
	}
	if (!reserve_text(out, length * 3))
		return B_NO_MEMORY;
	int32 source_length = length, state = 0;
	int32 produced = length * 3;
	status_t status = convert_to_utf8(B_MS_WINDOWS_CONVERSION, text, &source_length,
		out->bytes, &produced, &state, B_SUBSTITUTE);
	if (status != B_OK)
		return status < 0 ? status : -1;
	out->bytes[produced] = '\0';
	*converted = out->bytes;
	return decode_references(out->bytes);
}
