/*
 * Checks that append_utf8 adds the right bytes for code points at the limits of each sequence
 * length, and that the validity and length functions agree with it.
 */
#include "varnel_core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Encoding {
  char32_t c;
  const char* bytes;
};

// The last and first code point of each sequence length, and a letter from each.
constexpr Encoding kEncodings[] = {
    {U'\0', "\x00"},          {U'A', "A"},           {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},       {U'é', "\xC3\xA9"},    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},  {U'€', "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"}, {U'𝄞', "\xF0\x9D\x84\x9E"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
};

TEST(Utf8Test, AppendsEachCodePointAsItsSequence) {
  for (const Encoding& e : kEncodings) {
    // The leading "x" shows that existing text is kept, and puts the sequence at index 1.
    std::string out = "x";
    varnel_core::append_utf8(out, e.c);
    // U+0000 needs its own branch: as a C string its bytes end at once and would give an empty
    // string.
    const std::string expected = std::string("x") + (e.c == 0 ? std::string(1, '\0') : std::string(e.bytes));
    EXPECT_EQ(out, expected) << "U+" << std::hex << static_cast<unsigned>(e.c);
    EXPECT_TRUE(varnel_core::is_valid_utf8(out)) << "U+" << std::hex << static_cast<unsigned>(e.c);
    EXPECT_EQ(varnel_core::utf8_sequence_length(out, 1), out.size() - 1);
  }
}

}  // namespace
