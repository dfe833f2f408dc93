// What the launcher, the start-up and the main loop use of units that are not
// on this branch yet: the player record, the switch menus, the help, records,
// authors and cut-screen screens, game play and the game-logic start-up. The stand-in
// definitions live in shell_deps.cpp and go when those units land.
#pragma once

#include <cstddef>
#include <cstdint>

// The player record (one, player 0), packed and script-visible.
#pragma pack(push, 1)
struct L_Player {
  uint8_t reserved[6];
  uint32_t avatar;  // E_Entity*, script address
  char name_im[33];
  char name_dat[33];
};
#pragma pack(pop)
static_assert(sizeof(L_Player) == 76);
static_assert(offsetof(L_Player, avatar) == 6);
static_assert(offsetof(L_Player, name_im) == 10);
static_assert(offsetof(L_Player, name_dat) == 43);
L_Player* L_GetPlayerRecord();
// The index of the local player (0 at start; the game start sets it).
extern int32_t GP_LocalPlayer;

// The switch menus' saved state texts.
inline constexpr int M_STATE_TEXT_SIZE = 256;
extern char M_DeathmatchState[M_STATE_TEXT_SIZE];
extern char M_CampaignState[M_STATE_TEXT_SIZE];
extern char M_TrainState[M_STATE_TEXT_SIZE];

// Switch menus (menu 0 practice, 1 deathmatch, 2 campaign).
int32_t M_DoMenu(int menu);
void M_SetShownMenu(int menu);
void M_SelectEntry(int from, int direction);
void M_LoadMenuState(int menu, const char* text);
void M_SaveMenuState(int menu, char* text);

// Help, records, authors and cut-screens.
extern int32_t M_HelpPageIndex;
extern int32_t M_CutScreenIndex;
int32_t M_DoHelp(int32_t page);
int32_t M_DoRecords();
void M_NextNomination();
int32_t M_DoAuthors();
int32_t M_DoCutScreen();

// Game play.
int32_t GP_RedrawWorld();


