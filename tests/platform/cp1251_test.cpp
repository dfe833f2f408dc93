/*
 * Checks the CP1251 conversions in three ways: the upper half of the table against iconv, literals
 * converted at compile time, and UTF-8 strings converted both ways at run time. The tests share no
 * state.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The code page table must agree with the C library's own CP1251 converter.
TEST(Cp1251, TableAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP1251");
  ASSERT_NE(cd, (iconv_t)-1);
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    size_t il = 1, ol = 4;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // iconv fails on a byte that CP1251 leaves unassigned, such as 0x98; the table must then give
    // code point 0.
    if (r == size_t(-1)) {
      EXPECT_EQ(cp1251::to_code_point(uint8_t(b)), 0u) << "byte " << b;
    } else {
      EXPECT_EQ(cp1251::to_code_point(uint8_t(b)), out) << "byte " << b;
      EXPECT_EQ(cp1251::from_code_point(out), b);
    }
  }
  iconv_close(cd);
}

TEST(Cp1251, CompileTimeLiterals) {
  constexpr auto ask = "Выйти в меню? (Y/N)"_cp1251;
  static_assert(ask.size == 19);
  static_assert(static_cast<unsigned char>(ask.data[0]) == 0xC2);  // В
  EXPECT_EQ(ask.view().substr(5), " в меню? (Y/N)"_cp1251.view().substr(0));
  constexpr auto mixed = "Ёё №1 «x»"_cp1251;
  const unsigned char want[] = {0xA8, 0xB8, ' ', 0xB9, '1', ' ', 0xAB, 'x', 0xBB};
  ASSERT_EQ(mixed.size, sizeof want);
  for (size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(uint8_t(mixed.data[i]), want[i]);
  EXPECT_EQ(mixed.data[mixed.size], '\0');
}

TEST(Cp1251, RunTimeRoundTripAndReplacement) {
  std::string utf8 = "Привет, мир! Ґґ €";
  std::string w = cp1251::from_utf8(utf8);
  // One byte per character: 17 here, though the UTF-8 form is longer, as each Cyrillic letter
  // takes two bytes and the euro sign three.
  EXPECT_EQ(w.size(), 17u);
  EXPECT_EQ(cp1251::to_utf8(w), utf8);
  EXPECT_EQ(cp1251::from_utf8("a\xE4\xB8\xAD" "b"), "a?b");   // CJK has no byte
  EXPECT_EQ(cp1251::from_utf8("a\xC3" "b"), "a?b");            // broken sequence
  EXPECT_EQ(cp1251::to_utf8(std::string_view("\x98", 1)), "\xEF\xBF\xBD");
}

}  // namespace
