/*
 * Runs the menus outside a game as a state machine. M_DoFrontEnd draws and steps the screen held
 * in M_FrontEndScreen, changes that variable to move between screens, and returns a result only
 * when the caller has to start a game or exit. Input comes through a small ring of key codes, of
 * which the main menu takes one per call. The idle timer, counted in calls, makes the main menu
 * and the records screen alternate when left alone. The pulse, logo phase and blink counters
 * advance as they are drawn, so their speed follows the drawing rate.
 */
#include "game/frontend.h"

#include "game/authors_screen.h"
#include "game/cut_screens.h"
#include "game/frontend_draw.h"
#include "game/help_pages.h"
#include "game/menus.h"
#include "game/records_screen.h"
#include "game/resource_sets.h"
#include "platform/cp1251.h"

int32_t M_FrontEndScreen = FE_MAIN_MENU;
int32_t M_MainMenuSelection = 0;
int32_t M_MainMenuPulse = 55;
int32_t M_IdleTimer = M_IDLE_FRAMES;
float M_LogoPhase = 0.0f;
int32_t M_NavBlink = 0;
G_Model* M_LogoModel = nullptr;
G_Texture* M_LogoTexture = nullptr;
S_MP3* M_MenuMusic = nullptr;
S_Sample* M_MoveSample = nullptr;
S_Sample* M_SelectSample = nullptr;

namespace {

constexpr auto kItem0 = "Играть: Практика"_cp1251;
constexpr auto kItem1 = "Играть: Мясо"_cp1251;
constexpr auto kItem2 = "Играть: Кампания"_cp1251;
constexpr auto kItem3 = "Инструкция"_cp1251;
constexpr auto kItem4 = "Рекорды"_cp1251;
constexpr auto kItem5 = "Авторы"_cp1251;
constexpr auto kItem6 = "Выход"_cp1251;

// The key queue: a ring of 32 pending codes.
int32_t key_ring[M_KEY_QUEUE_SIZE];
int key_head = 0, key_count = 0;

}  // namespace

// The order is tied to the switch on M_MainMenuSelection in M_DoMainMenu, and the closing null
// ends both the drawing loop and the downward movement.
const char* const M_MainMenuItems[M_MAIN_MENU_ITEMS + 1] = {
    kItem0.c_str(), kItem1.c_str(), kItem2.c_str(), kItem3.c_str(),
    kItem4.c_str(), kItem5.c_str(), kItem6.c_str(), nullptr};

void M_PushKey(int32_t code) {
  // When the ring is full the new code is dropped and the older ones are kept.
  if (key_count == M_KEY_QUEUE_SIZE) return;
  // The write place is derived from head and count: with head 30 and count 5 it is 35 % 32 = 3.
  key_ring[(key_head + key_count) % M_KEY_QUEUE_SIZE] = code;
  ++key_count;
}

int32_t M_PopKey() {
  // -1 means the queue is empty, so it must not be pushed as a code.
  if (key_count == 0) return -1;
  int32_t code = key_ring[key_head];
  key_head = (key_head + 1) % M_KEY_QUEUE_SIZE;
  --key_count;
  return code;
}

void M_ClearKeys() { key_head = key_count = 0; }

// Steps by 15 and wraps: 55, 70 and so on to 250, then (250 - 40) % 200 + 55 = 65. Starting from
// 55 it stays within 55..250, so it fits the uint8_t colour.
int32_t M_NextPulse(int32_t p) { return ((p - 40) % 200) + 55; }

int32_t M_DoFrontEnd() {
  FE_BeginFrame();
  // The unsigned cast turns negative values into large ones, so one test rejects both ends.
  if (uint32_t(M_FrontEndScreen) > 7) return MR_NOTHING;
  switch (M_FrontEndScreen) {
    case FE_MAIN_MENU: {
      int32_t r = M_DoMainMenu();
      switch (r) {
        // The codes of M_DoMainMenu are its own and match neither the menu rows nor the screen
        // numbers.
        case 1: M_FrontEndScreen = FE_DEATHMATCH_MENU; break;
        case 2: M_FrontEndScreen = FE_CAMPAIGN_MENU; break;
        case 3: M_FrontEndScreen = FE_TRAIN_MENU; break;
        case 4: M_HelpPageIndex = 0; M_FrontEndScreen = FE_HELP; break;
        case 5: M_IdleTimer = M_IDLE_FRAMES; M_FrontEndScreen = FE_RECORDS; break;
        case 6: M_FrontEndScreen = FE_AUTHORS; break;
        case 7: return MR_EXIT;
      }
      // Up and down keys restart the count; after 435 calls without a restart the records are
      // shown.
      if (--M_IdleTimer < 1) {
        M_IdleTimer = M_IDLE_FRAMES;
        M_FrontEndScreen = FE_RECORDS;
      }
      return MR_NOTHING;
    }
    case FE_TRAIN_MENU:
    case FE_DEATHMATCH_MENU:
    case FE_CAMPAIGN_MENU: {
      // Kept because M_FrontEndScreen is set back to the main menu before the result is chosen
      // from it.
      int screen = M_FrontEndScreen;
      FE_DrawBackground(screen);
      // Screen 1 is the practice menu (menu 0), 2 deathmatch (1), 3 campaign (2).
      int32_t r = M_DoMenu(screen - 1);
      if (r == 1) {
        M_FrontEndScreen = FE_MAIN_MENU;
        return MR_NOTHING;
      }
      if (r == 2) {
        M_FrontEndScreen = FE_MAIN_MENU;
        return screen == FE_TRAIN_MENU        ? MR_START_TRAIN
               : screen == FE_DEATHMATCH_MENU ? MR_START_DEATHMATCH
                                              : MR_START_CAMPAIGN;
      }
      return MR_NOTHING;
    }
    case FE_HELP: {
      int32_t r = M_DoHelp(M_HelpPageIndex);
      if (r == 1) {
        // Going back on the first page stays there; only going forward past the last page leaves
        // the help.
        if (M_HelpPageIndex != 0) --M_HelpPageIndex;
      } else if (r == 2) {
        // The cast makes the bound signed: with no pages it is -1, so forward leaves at once
        // instead of comparing with a huge unsigned number.
        if (M_HelpPageIndex < int32_t(M_HelpPages.size()) - 1) ++M_HelpPageIndex;
        else M_FrontEndScreen = FE_MAIN_MENU;
      }
      return MR_NOTHING;
    }
    case FE_RECORDS: {
      int32_t r = M_DoRecords();
      if (r == 1) {
        M_FrontEndScreen = FE_MAIN_MENU;
        M_IdleTimer = M_IDLE_FRAMES;
        return MR_NOTHING;
      }
      if (r == 2) {
        M_NextNomination();
        return MR_NOTHING;
      }
      if (--M_IdleTimer < 1) {
        M_IdleTimer = M_IDLE_FRAMES;
        // Moves to the next nomination before leaving, so successive idle visits show different
        // ones.
        M_NextNomination();
        M_FrontEndScreen = FE_MAIN_MENU;
      }
      return MR_NOTHING;
    }
    case FE_AUTHORS:
      if (M_DoAuthors() != 0) M_FrontEndScreen = FE_MAIN_MENU;
      return MR_NOTHING;
    case FE_CUTSCREEN:
      if (M_DoCutScreen() != 0) {
        // The screen is set before returning, so a later call begins at the main menu although the
        // result is MR_EXIT.
        M_FrontEndScreen = FE_MAIN_MENU;
        return MR_EXIT;
      }
      return MR_NOTHING;
  }
  return MR_NOTHING;
}

int32_t M_DoMainMenu() {
  FE_DrawBackground(FE_MAIN_MENU);
  M_DrawLogo(512, 96);
  M_DrawMainMenu();
  // An empty queue gives -1, which matches no case, so the menu is just redrawn.
  switch (M_PopKey()) {
    case 38:
      M_IdleTimer = M_IDLE_FRAMES;
      if (M_MainMenuSelection > 0) --M_MainMenuSelection;
      FE_PlayMove();
      return 0;
    case 40:
      M_IdleTimer = M_IDLE_FRAMES;
      // Looks at the entry below: the null after the last item keeps the selection on it.
      if (M_MainMenuItems[M_MainMenuSelection + 1]) ++M_MainMenuSelection;
      FE_PlayMove();
      return 0;
    case 13:
    case 90:
      FE_PlaySelect();
      switch (M_MainMenuSelection) {
        // The submenu is set up before the code is returned, as M_DoFrontEnd only changes the
        // screen. Row 0 returns 3, which opens FE_TRAIN_MENU.
        case 0: M_SetShownMenu(0); M_SelectEntry(0, 1); return 3;
        case 1: M_SetShownMenu(1); M_SelectEntry(0, 1); return 1;
        case 2: M_SetShownMenu(2); M_SelectEntry(0, 1); return 2;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
      }
      return 0;
  }
  return 0;
}

void M_DrawMainMenu() {
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  style.shadow_colour[0] = style.shadow_colour[1] = style.shadow_colour[2] = 55;
  style.shadow_colour[3] = 128;
  style.shadow_dx = 2;
  style.shadow_dy = 2;
  style.slant = 2;
  style.scale_x = style.scale_y = 1.5f;
  for (int i = 0; M_MainMenuItems[i]; ++i) {
    // Equal red, green and blue make the selected row pulse in grey levels while the others stay
    // white.
    uint8_t c = i == M_MainMenuSelection ? uint8_t(M_MainMenuPulse) : 255;
    FE_SetColour(style, c, c, c, 255);
    FE_DrawCentred(M_MainMenuItems[i], 256 + 20 * i, style);
  }
  M_MainMenuPulse = M_NextPulse(M_MainMenuPulse);
}

void M_DrawLogo(int x, int y) {
  FE_DrawLogoLayers(x, y, M_LogoPhase);
  M_LogoPhase += 0.03f;
  // Subtracting 1 instead of resetting to 0 keeps the overshoot, so 1.02 goes on from 0.02 without
  // a jump.
  if (M_LogoPhase > 1.0f) M_LogoPhase -= 1.0f;
}

void M_DrawNavHints(int y, bool showBack, int offset) {
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  style.scale_x = 2.0f;
  style.scale_y = 1.0f;
  // Bit 16 gives 16 calls bright and 16 dim; the wrap at 256 is a multiple of 32, so the rhythm is
  // unbroken.
  uint8_t c = (M_NavBlink & 16) ? 128 : 255;
  FE_SetColour(style, c, 0, 0, 255);
  static constexpr auto kBack = "<<- 'X'/Esc"_cp1251;
  static constexpr auto kForward = "'Z'/Enter ->>"_cp1251;
  if (showBack) FE_DrawAt(kBack.c_str(), 512 - offset, y, style);
  FE_DrawAt(kForward.c_str(), 512 + offset, y, style);
  M_NavBlink = (M_NavBlink + 1) % 256;
}
