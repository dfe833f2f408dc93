// The switch menus that set up a practice, deathmatch or campaign game: lists
// of entries (switches with their cases, headers, blank lines) that the
// scripts build while the game logic starts, each switch bound to a 16-bit
// script variable it writes whenever its case changes; the switch-menu screen;
// and the saved state texts of the settings file.
#pragma once

#include <cstdint>
#include <vector>

// One case of a switch: the value written into the variable, and its text.
struct M_MenuKey {
  uint16_t value;
  uint32_t text;  // script address; 0 for none
};

struct M_MenuEntry {
  int32_t selected = 0;       // index of the chosen case
  uint32_t variable = 0;      // script address of a 16-bit variable; 0 for a header or blank line
  uint32_t text = 0;          // script address of the label or heading; 0 for a blank line
  uint32_t enable_var = 0;    // script address of a 16-bit variable; 0: always enabled
  uint16_t enable_value = 0;  // enabled while enable_var holds this value
  std::vector<M_MenuKey> cases;
};

using M_Menu = std::vector<M_MenuEntry>;

enum : int { M_MENU_TRAIN = 0, M_MENU_DEATHMATCH = 1, M_MENU_CAMPAIGN = 2, M_MENU_COUNT = 3 };

extern M_Menu M_Menus[M_MENU_COUNT];
extern int M_BuildMenu;          // the menu the building workers append to
extern int M_ShownMenu;          // the menu selection works on
extern int M_CurrentMenu;        // the menu of the current entry (-1 with none)
extern int32_t M_CurrentEntry;   // its index; -1 for none
extern int32_t M_MenuPulse;

// The saved state texts, one per menu: settings keys "Deathmatch", "Campaign", "Train".
inline constexpr int M_STATE_TEXT_SIZE = 256;
extern char M_DeathmatchState[M_STATE_TEXT_SIZE];
extern char M_CampaignState[M_STATE_TEXT_SIZE];
extern char M_TrainState[M_STATE_TEXT_SIZE];

// Building (the menu natives).
void M_SetCurrentMenu(int n);
void M_ClearMenu(int n);
void M_AddEntry(uint32_t text, uint32_t variable);
void M_AddBlank();
void M_AddEntryCase(uint32_t text, uint16_t value);
void M_AddEntryCaseDefault(uint32_t text, uint16_t value);
void M_SetEntryEnableOn(uint32_t variable, uint16_t value);

bool M_IsSwitch(const M_MenuEntry& e);
bool M_IsEnabled(const M_MenuEntry& e);

// Selection and the screen.
void M_SetShownMenu(int menu);
void M_SelectEntry(int from, int direction);
bool M_CycleCase(int step);
int32_t M_DoMenu(int menu);
void M_DrawMenu(int menu);

// Saved state: pairs of '0' + entry index and '0' + selected case.
void M_SaveMenuState(int menu, char* text);
void M_LoadMenuState(int menu, const char* text);

// Frees every menu and puts the menu state back to its program-start values.
void M_FreeMenus();
