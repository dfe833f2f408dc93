// Windows-1251, the code page of every text the game shows or stores.
//
// Literals are written in UTF-8 in the source and turned into 1251 bytes at
// compile time:  constexpr auto kAsk = "Выйти в меню? (Y/N)"_cp1251;
// Run-time conversions exist only for the edges (text input, titles, dialogs).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp1251 {

// Unicode code points of the bytes 0x80..0xFF; 0 marks the one unassigned byte (0x98).
inline constexpr std::array<char32_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The 1251 byte of a code point, or -1 when the code page has none.
constexpr int from_code_point(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < 64; ++i)
    if (kHigh[i] == cp && cp != 0) return static_cast<int>(0x80 + i);
  return -1;
}

// The code point of a 1251 byte (0 for the unassigned byte 0x98).
constexpr char32_t to_code_point(unsigned char b) {
  return b < 0x80 ? char32_t(b) : kHigh[b - 0x80];
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives U+FFFD.
constexpr char32_t decode_utf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || b0 > 0xF4) return 0xFFFD;
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// A text in 1251 bytes made at compile time, NUL-terminated.
template <std::size_t N>
struct Text {
  char data[N]{};
  std::size_t size = 0;
  constexpr const char* c_str() const { return data; }
  constexpr std::string_view view() const { return {data, size}; }
  constexpr operator std::string_view() const { return view(); }
};

template <std::size_t N>
struct Utf8Literal {
  char data[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
};

template <Utf8Literal L>
consteval auto convert() {
  Text<sizeof(L.data)> out{};
  std::string_view in(L.data, sizeof(L.data) - 1);
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t cp = decode_utf8(in, i);
    int b = from_code_point(cp);
    if (b < 0) throw "character without a code page 1251 byte in a literal";
    out.data[out.size++] = static_cast<char>(b);
  }
  out.data[out.size] = '\0';
  return out;
}

// Run-time conversions at the edges. Characters outside the code page become '?'.
std::string from_utf8(std::string_view utf8);
std::string to_utf8(std::string_view text1251);

}  // namespace cp1251

template <cp1251::Utf8Literal L>
consteval auto operator""_cp1251() {
  return cp1251::convert<L>();
}
