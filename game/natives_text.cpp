// Text, drawing and utility natives: the print buffer and the text natives,
// the picture natives, the array natives, random numbers, elementary
// functions and the hand-over of the media the host uses itself.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/texture.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/game_logic.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/resource_load.h"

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
  // No end within the read limit: appending there would write into the
  // middle of the text, so the call fails as a bad address does.
  if (len == kMaxScriptString) throw script::ScriptAddressError(dest + len, 1);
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

// A frame of a texture drawn as a screen picture, as scripts declare it.
#pragma pack(push, 1)
struct G_Image {
  int16_t height;
  int16_t width;
  uint8_t row;
  uint8_t column;
  uint32_t texture;  // a "texture" request's handle
};
#pragma pack(pop)
static_assert(sizeof(G_Image) == 10);
static_assert(offsetof(G_Image, width) == 2 && offsetof(G_Image, row) == 4 &&
              offsetof(G_Image, column) == 5 && offsetof(G_Image, texture) == 6);

namespace {

// The image's frame (column, row) as a screen quad at (x, y), depth 0.
void draw_image(int16_t x, int16_t y, nw::R<G_Image> image, int32_t alpha) {
  const G_Image im = image.load();
  G_Texture* texture = G_TextureHandles.find(im.texture);
  if (!texture || !G_IsContextValid()) return;
  G_Texture::DrawSub(texture, x, y, im.width, im.height, im.row, im.column, 0, alpha);
}

}  // namespace

int32_t N_G_DrawImage(int16_t x, int16_t y, nw::R<G_Image> image) {
  draw_image(x, y, image, 255);
  return N_TRUE;
}

int32_t N_G_DrawImageA(int16_t x, int16_t y, nw::R<G_Image> image, uint8_t alpha) {
  draw_image(x, y, image, alpha);
  return N_TRUE;
}

// The picture with its top-left corner at (x, y).
int32_t N_G_Draw2DImage(int16_t x, int16_t y, uint32_t picture) {
  G_2DImage* image = G_ImageHandles.find(picture);
  if (image && G_IsContextValid()) G_2DImage::Draw(image, x, y);
  return N_TRUE;
}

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
// The front-end logo: its model and skin.
int32_t N_GI_InitLogo(uint32_t model, uint32_t texture) {
  M_LogoModel = G_ModelHandles.find(model);
  M_LogoTexture = G_TextureHandles.find(texture);
  return 0;
}

// The menu music and the samples of a cursor move and of a choice.
int32_t N_GI_InitSounds(uint32_t music, uint32_t move_sample, uint32_t select_sample) {
  M_MenuMusic = S_StreamHandles.find(music);
  M_MoveSample = S_SampleHandles.find(move_sample);
  M_SelectSample = S_SampleHandles.find(select_sample);
  return 0;
}
