// The front-end: the machine of eight screens that the main loop runs once a
// frame outside a game (main menu, the three switch menus, help, records,
// authors, cut-screen), the queue of key codes that feeds it, the main menu,
// and the drawing pieces all screens share (logo, navigation hints, pulse).
#pragma once

#include <cstdint>

// Front-end screens.
enum : int32_t {
  FE_MAIN_MENU = 0,
  FE_TRAIN_MENU = 1,
  FE_DEATHMATCH_MENU = 2,
  FE_CAMPAIGN_MENU = 3,
  FE_HELP = 4,
  FE_RECORDS = 5,
  FE_AUTHORS = 6,
  FE_CUTSCREEN = 7,
};

// Results of M_DoFrontEnd.
enum : int32_t {
  MR_NOTHING = 0,
  MR_START_TRAIN = 1,
  MR_START_DEATHMATCH = 2,
  MR_START_CAMPAIGN = 3,
  MR_EXIT = 4,
};

inline constexpr int M_KEY_QUEUE_SIZE = 32;
inline constexpr int32_t M_IDLE_FRAMES = 435;
inline constexpr int M_MAIN_MENU_ITEMS = 7;

extern int32_t M_FrontEndScreen;
extern int32_t M_MainMenuSelection;
extern int32_t M_MainMenuPulse;
extern int32_t M_IdleTimer;
extern float M_LogoPhase;
extern int32_t M_NavBlink;
extern const char* const M_MainMenuItems[M_MAIN_MENU_ITEMS + 1];  // 1251, ended by null

// Front-end resources the scripts set (GI_InitLogo, GI_InitSounds); null until then.
struct G_Model;
struct G_Texture;
class S_MP3;
class S_Sample;
extern G_Model* M_LogoModel;
extern G_Texture* M_LogoTexture;
extern S_MP3* M_MenuMusic;
extern S_Sample* M_MoveSample;
extern S_Sample* M_SelectSample;

void M_PushKey(int32_t code);
int32_t M_PopKey();
void M_ClearKeys();

int32_t M_DoFrontEnd();
int32_t M_DoMainMenu();
void M_DrawMainMenu();
void M_DrawLogo(int x, int y);
void M_DrawNavHints(int y, bool showBack, int offset);

// p = ((p - 40) mod 200) + 55, the remainder truncating.
int32_t M_NextPulse(int32_t p);
