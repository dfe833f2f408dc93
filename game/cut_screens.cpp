/*
 * Holds the list of cut-screens and plays the chosen one frame by frame. CS_SetCutScreen picks an
 * entry, then M_DoCutScreen draws it through M_DrawCutScreen until a key ends it. Drawing also
 * advances the state: a frame types one character and moves the slide by one pixel, so the speed
 * follows the call rate.
 */
#include "game/cut_screens.h"

#include "engine/picture.h"
#include "engine/sound.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/resource_load.h"
#include "game/screen_text.h"
#include "script/space.h"

std::vector<M_CutScreen> M_CutScreens;
int32_t M_CutScreenIndex = -1;
bool M_CutScreenAlternative = false;
int32_t M_SlideOffset = 0;
int32_t M_LastCutScreen = -1;

char CS_Typewriter[CS_TYPEWRITER_SIZE];
int32_t CS_TypewriterPos = 0;
uint32_t CS_ReadPos = 0;

namespace {

// Room for a character, the byte 1 and the zero.
constexpr int32_t kLastTypedPos = CS_TYPEWRITER_SIZE - 3;

bool valid_index(int32_t i) { return i >= 0 && i < int32_t(M_CutScreens.size()); }

void draw_pictures(const M_CutScreen& cut) {
  G_2DImage* p1 = ST_Picture(M_CutScreenAlternative ? cut.picture1_alt : cut.picture1);
  G_2DImage* p2 = ST_Picture(M_CutScreenAlternative ? cut.picture2_alt : cut.picture2);
  if (M_SlideOffset != 0 && p2) {
    // The offset runs up to 0. Below -1024 the second picture stands alone; at -1024 it is still
    // centred, then both move right until the first is centred at 0. A slide of 1500 holds for 476
    // frames and moves for 1024.
    if (M_SlideOffset < -1024) {
      ST_DrawPictureCentred(p2);
    } else {
      if (p1)
        ST_DrawPicture(p1, 512 - (p1->width >> 1) + M_SlideOffset, 384 - (p1->height >> 1));
      ST_DrawPicture(p2, 512 - (p2->width >> 1) + M_SlideOffset + 1024, 384 - (p2->height >> 1));
    }
  } else {
    ST_DrawPictureCentred(p1);
  }
  if (M_SlideOffset < 0) ++M_SlideOffset;
}

}  // namespace

int32_t CS_AddCutScreen(const M_CutScreen& cut) {
  M_CutScreens.push_back(cut);
  return int32_t(M_CutScreens.size()) - 1;
}

void CS_SetCutScreen(int32_t index, bool alternative) {
  M_CutScreenAlternative = alternative;
  if (valid_index(index)) {
    M_CutScreenIndex = index;
    M_SlideOffset = -M_CutScreens[size_t(index)].slide;
  } else {
    M_CutScreenIndex = -1;
    M_SlideOffset = 0;
  }
}

void CS_TypeStep() {
  const uint8_t* next = CS_ReadPos ? script::ScriptSpace::get().try_host(CS_ReadPos, 1) : nullptr;
  if (next && *next && CS_TypewriterPos <= kLastTypedPos) {
    CS_Typewriter[CS_TypewriterPos] = char(*next);
    CS_Typewriter[CS_TypewriterPos + 1] = 1;
    CS_Typewriter[CS_TypewriterPos + 2] = 0;
    ++CS_TypewriterPos;
    ++CS_ReadPos;
  } else {
    // Replaces the byte 1 left by the last character. CS_ReadPos stays put, so further calls at
    // the end of the text change nothing.
    CS_Typewriter[CS_TypewriterPos] = 0;
  }
}

void M_DrawCutScreen() {
  if (!valid_index(M_CutScreenIndex)) {
    M_CutScreenIndex = -1;
    return;
  }
  const M_CutScreen& cut = M_CutScreens[size_t(M_CutScreenIndex)];
  // A new index restarts the text; choosing the index already showing lets it run on.
  if (M_CutScreenIndex != M_LastCutScreen) {
    M_LastCutScreen = M_CutScreenIndex;
    CS_Typewriter[0] = 0;
    CS_TypewriterPos = 0;
    CS_ReadPos = cut.text;
  }
  CS_TypeStep();
  draw_pictures(cut);
  S_RequestedMP3 = cut.music ? S_StreamHandles.find(cut.music) : nullptr;
  G_FontStyle style = ST_Style(255, 255, 255);
  ST_SetShadow(style, 55, 55, 55, 128, 0, 0);
  style.slant = 2;
  style.scale_x = style.scale_y = 1.5f;
  ST_DrawText(16, 64, 922, CS_Typewriter, style, 0);
  M_DrawNavHints(750, false, 384);
}

int32_t M_DoCutScreen() {
  if (M_CutScreenIndex == -1) return 2;
  M_DrawCutScreen();
  switch (M_PopKey()) {
    case 13:
    case 27:
    case 88:
    case 90:
      M_CutScreenIndex = -1;
      // Forgetting the last index makes the same cut-screen type from its start when it is chosen
      // again.
      M_LastCutScreen = -1;
      FE_PlaySelect();
      return 2;
  }
  return 0;
}

void M_FreeCutScreens() {
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<M_CutScreen>().swap(M_CutScreens);
  M_CutScreenIndex = -1;
  M_CutScreenAlternative = false;
  M_SlideOffset = 0;
  M_LastCutScreen = -1;
  CS_Typewriter[0] = 0;
  CS_TypewriterPos = 0;
  CS_ReadPos = 0;
}
