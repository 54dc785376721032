// Fuzzes the favicon conversion: any bytes as a PNG and as the value of an ICON
// attribute. The conversion must give both icons whole or nothing, never touch the
// icons it does not give, never look past what it was lent, and agree with a model of
// the data URL rules written apart from it.
//
// The input's first byte chooses what the rest is: with its low bit clear, the bytes of
// a PNG, which also go through a data URL of their own base64; with it set, an ICON
// value.
#include <sanitizer/common_interface_defs.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "icon/favicon.h"

// Reports which rule an input broke and ends the run, so that libFuzzer keeps the input.
[[noreturn]] static void
violation(const char* rule)
{
	__sanitizer_report_error_summary(rule);
	abort();
}

static const char digits[] =
	"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static std::string
encode_base64(const std::string& bytes)
{
	std::string out;
	for (size_t i = 0; i < bytes.size(); i += 3) {
		uint32_t v = (uint8_t)bytes[i] << 16;
		if (i + 1 < bytes.size())
			v |= (uint8_t)bytes[i + 1] << 8;
		if (i + 2 < bytes.size())
			v |= (uint8_t)bytes[i + 2];
		out += digits[v >> 18 & 63];
		out += digits[v >> 12 & 63];
		out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
		out += i + 2 < bytes.size() ? digits[v & 63] : '=';
	}
	return out;
}

static bool
starts_in_any_case(const std::string& text, size_t at, const char* lower)
{
	size_t length = strlen(lower);
	if (text.size() < at + length)
		return false;
	for (size_t i = 0; i < length; i++) {
		char c = text[at + i];
		if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != lower[i])
			return false;
	}
	return true;
}

// The model of an ICON value: "data:" in any case, everything up to the first comma the
// media type, ending in ";base64" in any case; then the blanks taken out, one or two '='
// taken off the end when that leaves the rest a whole number of groups of four, and the
// rest all digits that do not leave one over.
static bool
model_icon_value(const std::string& value, std::string* bytes)
{
	if (!starts_in_any_case(value, 0, "data:"))
		return false;
	size_t comma = value.find(',', 5);
	if (comma == std::string::npos || comma < 12
		|| !starts_in_any_case(value, comma - 7, ";base64"))
		return false;
	std::string text;
	for (size_t i = comma + 1; i < value.size(); i++) {
		char c = value[i];
		if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
			text += c;
	}
	if (text.size() % 4 == 0 && text.size() >= 1 && text.back() == '=') {
		text.pop_back();
		if (text.back() == '=')
			text.pop_back();
	}
	if (text.size() % 4 == 1)
		return false;
	uint32_t bits = 0;
	size_t count = 0;
	bytes->clear();
	for (char c : text) {
		const char* at = c != '\0' ? strchr(digits, c) : nullptr;
		if (at == nullptr)
			return false;
		bits = bits << 6 | (uint32_t)(at - digits);
		if (++count % 4 == 0) {
			*bytes += (char)(bits >> 16);
			*bytes += (char)(bits >> 8);
			*bytes += (char)bits;
		}
	}
	if (count % 4 == 2) {
		*bytes += (char)(bits >> 4);
	} else if (count % 4 == 3) {
		*bytes += (char)(bits >> 10);
		*bytes += (char)(bits >> 2);
	}
	return true;
}

// The icons, each in a heap block of exactly their size, so that a write past them is
// caught.
static favicon_icons*
new_icons(uint8_t fill)
{
	favicon_icons* icons = static_cast<favicon_icons*>(malloc(sizeof(favicon_icons)));
	memset(icons, fill, sizeof(*icons));
	return icons;
}

static bool
is_filled(const favicon_icons* icons, uint8_t fill)
{
	const uint8_t* p = reinterpret_cast<const uint8_t*>(icons);
	for (size_t i = 0; i < sizeof(*icons); i++) {
		if (p[i] != fill)
			return false;
	}
	return true;
}

// A PNG that gives icons has its header first, at most 512 pixels each way.
static void
check_header(const std::string& png)
{
	if (png.size() < 24 || memcmp(png.data() + 12, "IHDR", 4) != 0)
		violation("icons from bytes without a PNG header");
	const uint8_t* p = reinterpret_cast<const uint8_t*>(png.data());
	uint32_t width = (uint32_t)p[16] << 24 | p[17] << 16 | p[18] << 8 | p[19];
	uint32_t height = (uint32_t)p[20] << 24 | p[21] << 16 | p[22] << 8 | p[23];
	if (width > favicon_limit || height > favicon_limit)
		violation("icons from a PNG larger than the limit");
}

// Converts the PNG twice, over icons filled with different bytes: the two must agree,
// so that every byte of both icons was written, or both must leave the icons as they
// were. The bytes lie in a heap block of their own size.
static bool
convert_png_checked(const std::string& png, favicon_icons* result)
{
	uint8_t* bytes = static_cast<uint8_t*>(malloc(png.size() + 1));
	memcpy(bytes, png.data(), png.size());
	favicon_icons* zeros = new_icons(0x00);
	favicon_icons* ones = new_icons(0xFF);
	bool converted = convert_png(bytes, png.size(), zeros);
	if (convert_png(bytes, png.size(), ones) != converted)
		violation("the same PNG converted twice with different outcomes");
	if (converted) {
		if (memcmp(zeros, ones, sizeof(*zeros)) != 0)
			violation("icons not written whole, or not the same twice");
		check_header(png);
		*result = *zeros;
	} else if (!is_filled(zeros, 0x00) || !is_filled(ones, 0xFF)) {
		violation("icons changed by a PNG that gave none");
	}
	free(zeros);
	free(ones);
	free(bytes);
	return converted;
}

// Converts the ICON value twice (the second time mostly from the kept results): both
// must give what the model's bytes give as a PNG, or nothing where the model takes no
// PNG at all.
static void
check_icon_value(const std::string& value)
{
	std::string png;
	bool taken = model_icon_value(value, &png);
	favicon_icons expected;
	bool expected_converted = taken && convert_png_checked(png, &expected);
	char* lent = static_cast<char*>(malloc(value.size() + 1));
	memcpy(lent, value.data(), value.size());
	for (int round = 0; round < 2; round++) {
		favicon_icons* icons = new_icons(0x5A);
		bool converted = convert_favicon(lent, value.size(), icons);
		if (!taken && converted)
			violation("icons from an ICON value that the model does not take");
		if (converted != expected_converted)
			violation("an ICON value converted otherwise than its PNG");
		if (converted && memcmp(icons, &expected, sizeof(expected)) != 0)
			violation("other icons from an ICON value than from its PNG");
		if (!converted && !is_filled(icons, 0x5A))
			violation("icons changed by an ICON value that gave none");
		free(icons);
	}
	free(lent);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
	if ((data[0] & 1) == 0) {
		favicon_icons icons;
		convert_png_checked(rest, &icons);
		check_icon_value("data:image/png;base64," + encode_base64(rest));
	} else {
		check_icon_value(rest);
	}
	return 0;
}
