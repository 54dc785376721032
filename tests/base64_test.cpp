// Tests of base64 both ways: the encoding of every length of a last group, and decoding
// taken back a part at a time, as the PNG decoder takes it.
#include <gtest/gtest.h>

#include <string>

#include "icon/base64.h"

namespace {

// The test vectors of RFC 4648: every remainder of a last group, with and without a
// whole group before it.
const struct {
	const char* bytes;
	size_t length;
	const char* digits;
} vectors[] = {
	{"", 0, ""},
	{"f", 1, "Zg=="},
	{"fo", 2, "Zm8="},
	{"foo", 3, "Zm9v"},
	{"foob", 4, "Zm9vYg=="},
	{"fooba", 5, "Zm9vYmE="},
	{"foobar", 6, "Zm9vYmFy"},
	{"\xff\xfe\x00\x80?>", 6, "//4AgD8+"},	// the last two digits, and a zero byte
};

// The bytes of text, checked and decoded room bytes at a time.
std::string
decoded(const std::string& text, size_t room)
{
	EXPECT_TRUE(is_base64(text.data(), text.size())) << text;
	std::string out;
	uint8 part[6];
	const char* at = text.data();
	while (size_t n = decode_base64(&at, text.data() + text.size(), part, room))
		out.append((const char*)part, n);
	EXPECT_EQ(at, text.data() + text.size()) << text;
	return out;
}

}	// namespace

// Each vector is encoded after what out already holds, and decodes back whole and three
// bytes at a time, also with blanks between its digits and without its padding.
TEST(Base64, VectorsBothWays)
{
	for (const auto& v : vectors) {
		SCOPED_TRACE(v.digits);
		std::string bytes(v.bytes, v.length);
		std::string out = "data:";
		append_base64((const uint8*)bytes.data(), bytes.size(), &out);
		EXPECT_EQ(out, std::string("data:") + v.digits);

		std::string digits = v.digits;
		std::string blank;
		for (char c : digits)
			blank.append(1, c).append(" \r\n\t", blank.size() % 4 + 1);
		std::string unpadded = digits.substr(0, digits.find('='));
		for (const std::string& text : {digits, blank, unpadded}) {
			EXPECT_EQ(decoded(text, 6), bytes);
			EXPECT_EQ(decoded(text, 3), bytes);
		}
	}
}
