// Haiku's menu order through ICU.
#include "tree/menu_order.h"

#include <unicode/ucol.h>

// The collator of the root locale, made on the first call: Haiku takes the user's
// language, but a file exported here must come out the same on every machine. Where ICU
// cannot make one, names go by their bytes alone.
static UCollator*
collator()
{
	static UCollator* made = nullptr;
	static bool tried = false;
	if (!tried) {
		tried = true;
		UErrorCode error = U_ZERO_ERROR;
		made = ucol_open("", &error);
		if (U_FAILURE(error)) {
			made = nullptr;
		} else {
			ucol_setStrength(made, UCOL_SECONDARY);
			ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
		}
	}
	return made;
}

bool
menu_order(const std::string& a, const std::string& b)
{
	UCollator* c = collator();
	if (c != nullptr) {
		UErrorCode error = U_ZERO_ERROR;
		UCollationResult result = ucol_strcollUTF8(c, a.data(), a.size(), b.data(),
			b.size(), &error);
		if (U_SUCCESS(error) && result != UCOL_EQUAL)
			return result == UCOL_LESS;
	}
	return a < b;
}
