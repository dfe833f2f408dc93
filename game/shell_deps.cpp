#include "game/shell_deps.h"

#include "script/space.h"

L_Player* L_GetPlayerRecord() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  return reinterpret_cast<L_Player*>(s.host(s.base(script::Region::Player), sizeof(L_Player)));
}

int32_t GP_LocalPlayer = 0;

char M_DeathmatchState[M_STATE_TEXT_SIZE];
char M_CampaignState[M_STATE_TEXT_SIZE];
char M_TrainState[M_STATE_TEXT_SIZE];

#include "game/frontend.h"

#include "engine/font.h"
#include "game/frontend_draw.h"

namespace {

// The screens of units still to come say so, show the navigation hints and
// answer Esc/'X' with back and Enter/'Z' with forward, so the front-end stays
// usable around them.
int32_t page_keys(const char* what) {
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  style.scale_x = style.scale_y = 1.5f;
  FE_DrawCentred(what, 360, style);
  M_DrawNavHints(700, true, 300);
  switch (M_PopKey()) {
    case 27: case 88: return 1;
    case 13: case 90: return 2;
  }
  return 0;
}

}  // namespace

int32_t M_DoMenu(int) { return page_keys("switch menus: not built yet"); }
void M_SetShownMenu(int) {}
void M_SelectEntry(int, int) {}
void M_LoadMenuState(int, const char*) {}
void M_SaveMenuState(int menu, char* text) {
  (void)menu;
  (void)text;
}

int32_t M_HelpPageIndex = 0;
int32_t M_CutScreenIndex = -1;
int32_t M_DoHelp(int32_t) { return page_keys("help pages: not built yet"); }
int32_t M_DoRecords() { return page_keys("records screen: not built yet"); }
void M_NextNomination() {}
int32_t M_DoAuthors() { return page_keys("authors screen: not built yet"); }
int32_t M_DoCutScreen() {
  M_PopKey();
  return 2;
}

// ---------------------------------------------------------------------------
// Game play, the script machine's calls and the media the loop draws with.
// ---------------------------------------------------------------------------

#include "game/game_u.h"

int32_t GP_RedrawWorld() {
  GU_SetError("game play is not built yet: the world cannot be drawn");
  return 2;
}

