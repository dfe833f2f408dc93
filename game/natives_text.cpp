// Text, drawing and utility natives: the print buffer and the text natives,
// the array natives, random numbers and elementary functions. The picture
// natives and the logo and menu-sound hand-over wait for the front-end's
// handle look-ups.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "game/frontend_draw.h"
#include "game/game_logic.h"
#include "game/native_wrappers.h"
#include "game/natives.h"

using script::ScriptSpace;

namespace {

// Longest script string the text natives read.
constexpr uint32_t kMaxScriptString = 1u << 20;

}  // namespace

// ---------------------------------------------------------------- text

int32_t N_DD(uint32_t value) {
  char scratch[16];
  std::snprintf(scratch, sizeof scratch, "%08X", value);
  return N_TRUE;
}

int32_t N_pri(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int32_t(value));
  N_PrintAppend(text);
  return 0;
}

int32_t N_prf(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(value));
  N_PrintAppend(text);
  return 0;
}

int32_t N_prs(uint32_t text) {
  std::string s = ScriptSpace::get().load_string(text, kMaxScriptString);
  std::fputs(s.c_str(), stdout);
  N_PrintAppend(s);
  return 0;
}

int32_t N_cr() {
  N_PrintClear();
  return 0;
}

// The print buffer as a new line of the start-up console (when there is one), then emptied.
int32_t N_iccr() {
  if (IC_Console) IC_Console->AddLine(N_PrintBuffer);
  N_PrintClear();
  return 0;
}

int32_t N_strcpy_cr(uint32_t dest) {
  uint32_t n = uint32_t(std::strlen(N_PrintBuffer)) + 1;
  std::memcpy(ScriptSpace::get().host(dest, n), N_PrintBuffer, n);
  N_PrintClear();
  return N_TRUE;
}

int32_t N_strcat_cr(uint32_t dest) {
  const ScriptSpace& space = ScriptSpace::get();
  uint32_t len = uint32_t(space.load_string(dest, kMaxScriptString).size());
  uint32_t n = uint32_t(std::strlen(N_PrintBuffer)) + 1;
  std::memcpy(space.host(dest + len, n), N_PrintBuffer, n);
  N_PrintClear();
  return N_TRUE;
}

// Draws the print buffer with the main font in the style, then empties it.
// The colour codes of the text leave their colour in the script's style.
int32_t N_G_Print(int16_t x, int16_t y, nw::R<G_FontStyle> style) {
  if (G_MainFont && G_IsContextValid()) {
    G_FontStyle s = style.load();
    G_Font::DrawString(G_MainFont, x, y, N_PrintBuffer, &s, 256);
    style.store(s);
  }
  N_PrintClear();
  return 0;
}

int32_t N_G_InitFontStyle(nw::R<G_FontStyle> style) {
  style.store(G_DEFAULT_TEXT_STYLE);
  return 0;
}

// The print buffer's width in the main font and the style; the buffer stays.
int32_t N_G_GetStringWidth(nw::R<G_FontStyle> style) {
  return FE_TextWidth(N_PrintBuffer, style.load());
}

// ---------------------------------------------------------------- drawing

int32_t N_G_DrawImage(int16_t x, int16_t y, nw::R<G_Image> image) { N_NotBuilt(); }
int32_t N_G_DrawImageA(int16_t x, int16_t y, nw::R<G_Image> image, uint8_t alpha) { N_NotBuilt(); }
int32_t N_G_Draw2DImage(int16_t x, int16_t y, uint32_t picture) { N_NotBuilt(); }

// ---------------------------------------------------------------- arrays of 16-bit elements

namespace {

using IntPair = std::pair<int16_t, int16_t>;  // key, value

// Reads n int_pair records (key at 0, value at 2), sorts them by key, writes them back.
template <class Less>
void sort_pairs(uint32_t addr, int16_t n, Less less) {
  if (n <= 0) return;
  uint8_t* p = ScriptSpace::get().host(addr, uint32_t(n) * 4);
  std::vector<IntPair> pairs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::memcpy(&pairs[i].first, p + 4 * i, 2);
    std::memcpy(&pairs[i].second, p + 4 * i + 2, 2);
  }
  std::sort(pairs.begin(), pairs.end(),
            [less](const IntPair& a, const IntPair& b) { return less(a.first, b.first); });
  for (int i = 0; i < n; ++i) {
    std::memcpy(p + 4 * i, &pairs[i].first, 2);
    std::memcpy(p + 4 * i + 2, &pairs[i].second, 2);
  }
}

}  // namespace

int32_t N_sort_asc(nw::R<int_pair> array, int16_t n) {
  sort_pairs(array.addr, n, [](int16_t a, int16_t b) { return a < b; });
  return N_TRUE;
}

int32_t N_sort_desc(nw::R<int_pair> array, int16_t n) {
  sort_pairs(array.addr, n, [](int16_t a, int16_t b) { return a > b; });
  return N_TRUE;
}

// n times: j = random % n, then element j and element 0 change places. A
// negative n does nothing.
int32_t N_shuffle(nw::R<int16_t> array, int16_t n) {
  if (n <= 0) return N_TRUE;
  uint8_t* p = ScriptSpace::get().host(array.addr, uint32_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    int j = N_Random() % n;
    uint8_t t[2];
    std::memcpy(t, p + 2 * j, 2);
    std::memcpy(p + 2 * j, p, 2);
    std::memcpy(p, t, 2);
  }
  return N_TRUE;
}

// Element i takes element i + 1 for i = 0 .. n - 2; the last keeps its value.
int32_t N_shift(nw::R<int16_t> array, int16_t n) {
  if (n <= 1) return N_TRUE;
  uint8_t* p = ScriptSpace::get().host(array.addr, uint32_t(n) * 2);
  std::memmove(p, p + 2, size_t(n - 1) * 2);
  return N_TRUE;
}

// ---------------------------------------------------------------- random and maths

int32_t N_randomize() {
  N_SeedRandom(uint32_t(std::time(nullptr)));
  return 0;
}

int32_t N_rnd(int32_t n) { return n == 0 ? 0 : N_Random() % n; }

int32_t N_sin(float x) { return N_FloatResult(std::sin(x)); }
int32_t N_cos(float x) { return N_FloatResult(std::cos(x)); }
int32_t N_fabs(float x) { return N_FloatResult(std::fabs(x)); }
int32_t N_sqrt(float x) { return N_FloatResult(std::sqrt(x)); }
int32_t N_atan2(float y, float x) { return N_FloatResult(std::atan2(y, x)); }
// abs of -2147483648 stays -2147483648 (modulo 2^32).
int32_t N_abs(int32_t x) { return x < 0 ? int32_t(0u - uint32_t(x)) : x; }

// ---------------------------------------------------------------- media hand-over

int32_t N_GI_InitTextures(uint32_t floor, uint32_t outer_floor, uint32_t shadow) {
  GI_InitTextures(floor, outer_floor, shadow);
  return 0;
}
int32_t N_GI_InitLogo(uint32_t model, uint32_t texture) { N_NotBuilt(); }
int32_t N_GI_InitSounds(uint32_t music, uint32_t move_sample, uint32_t select_sample) {
  N_NotBuilt();
}
