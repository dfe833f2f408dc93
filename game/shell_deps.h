// What the launcher, the start-up and the main loop use of units that are not
// on this branch yet: the sound settings, the script environment variables,
// the player record and the switch menus' saved state texts. The stand-in
// definitions live in shell_deps.cpp and go when those units land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Sound settings.
extern bool S_SoundOn;
extern bool S_ReverseStereo;
extern int32_t S_MusicVolume;
extern int32_t S_SoundVolume;

// Script environment variables: ordered by name, 16-bit signed values.
extern std::map<std::string, int16_t> GI_EnvVars;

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
int32_t M_HelpPageCount();
int32_t M_DoHelp(int32_t page);
int32_t M_DoRecords();
void M_NextNomination();
int32_t M_DoAuthors();
int32_t M_DoCutScreen();

// Game play.
bool GP_InitGame(int32_t player, int32_t mode);
int32_t GP_DoGameLoop();
void GP_EndGame(int32_t argument);
int32_t GP_RedrawWorld();
int32_t GP_EndMode();

// The script machine: GAME_PRE_INIT_HANDLER and the dump of MainScript.
bool GU_PreInitBound();
void GU_RunPreInit(int32_t argument);
void GU_DumpMainScript(const char* file);

// Media: the music step, the menu music, screenshots and text in G_MainFont.
struct FE_TextStyle;
void S_MP3ProcessStep();
void GU_RequestMenuMusic();
bool G_SaveScreenshot(const char* file);
void GU_DrawText(int x, int y, const char* text, const FE_TextStyle& style);
int GU_TextWidth(const char* text, const FE_TextStyle& style);

// The start-up's engine objects (creation stages 1 to 15): null on success,
// else the failed stage's message. Then the credits pictures are published,
// console lines printed, and the loading picture released after a good start.
const char* GU_CreateEngineObjects(int channels);
void GU_PublishCredits();
void GU_ConsoleLine(const char* text1251);
void GU_ReleaseLoadingPicture();
bool GP_LoadGameLogic();
