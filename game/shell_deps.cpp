#include "game/shell_deps.h"

#include "script/space.h"

bool S_SoundOn = true;
bool S_ReverseStereo = false;
int32_t S_MusicVolume = 200;
int32_t S_SoundVolume = 255;

std::map<std::string, int16_t> GI_EnvVars;

L_Player* L_GetPlayerRecord() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  return reinterpret_cast<L_Player*>(s.host(s.base(script::Region::Player), sizeof(L_Player)));
}

char M_DeathmatchState[M_STATE_TEXT_SIZE];
char M_CampaignState[M_STATE_TEXT_SIZE];
char M_TrainState[M_STATE_TEXT_SIZE];

#include "game/frontend.h"

namespace {

// The screens of units still to come answer Esc/'X' with back and
// Enter/'Z' with forward, so the front-end stays usable around them.
int32_t page_keys() {
  switch (M_PopKey()) {
    case 27: case 88: return 1;
    case 13: case 90: return 2;
  }
  return 0;
}

}  // namespace

int32_t M_DoMenu(int) { return page_keys(); }
void M_SetShownMenu(int) {}
void M_SelectEntry(int, int) {}
void M_LoadMenuState(int, const char*) {}
void M_SaveMenuState(int menu, char* text) {
  (void)menu;
  (void)text;
}

int32_t M_HelpPageIndex = 0;
int32_t M_CutScreenIndex = -1;
int32_t M_HelpPageCount() { return 1; }
int32_t M_DoHelp(int32_t) { return page_keys(); }
int32_t M_DoRecords() { return page_keys(); }
void M_NextNomination() {}
int32_t M_DoAuthors() { return page_keys(); }
int32_t M_DoCutScreen() {
  M_PopKey();
  return 2;
}

// ---------------------------------------------------------------------------
// The main loop's calls into units still to come.
// ---------------------------------------------------------------------------

#include "game/game_u.h"

namespace {

void nothing() {}
bool init_game_not_built(int32_t, int32_t) {
  GU_SetError("game play is not built yet: no game can start");
  return false;
}
int32_t game_loop_not_built() {
  GU_SetError("game play is not built yet: the game step cannot run");
  return 2;
}
int32_t redraw_not_built() {
  GU_SetError("game play is not built yet: the world cannot be drawn");
  return 2;
}

}  // namespace

GU_Services GU_Sys = {
    /*start_timer*/ nothing,
    /*elapsed_ms*/ [] { return double(GU_FRAME_MS); },
    /*sleep_ms*/ [](int) {},
    /*process_messages*/ nothing,
    /*close_form*/ [] { if (Form1) Form1->FormClose(); },
    /*app_active*/ [] { return false; },
    /*get_cursor*/ [](int* x, int* y) { *x = *y = 0; },
    /*set_cursor*/ [](int, int) {},
    /*screen_width*/ [] { return 1024; },
    /*screen_height*/ [] { return 768; },
    /*profiler_frame*/ nothing,
    /*profiler_begin*/ [](const char*) {},
    /*profiler_end*/ nothing,
    /*music_step*/ nothing,
    /*request_menu_music*/ nothing,
    /*gl_finish*/ nothing,
    /*clear*/ nothing,
    /*swap*/ nothing,
    /*save_screenshot*/ [](const char*) { return false; },
    /*draw_text*/ [](int, int, const char*, const FE_TextStyle&) {},
    /*text_width*/ [](const char*, const FE_TextStyle&) { return 0; },
    /*darken*/ nothing,
    /*front_end*/ M_DoFrontEnd,
    /*init_game*/ init_game_not_built,
    /*game_loop*/ game_loop_not_built,
    /*end_game*/ [](int32_t) {},
    /*redraw_world*/ redraw_not_built,
    /*pre_init_bound*/ [] { return false; },
    /*pre_init*/ [](int32_t) {},
    /*dump_machine*/ [](const char*) {},
    /*dump_trace*/ [](const char*, const char*) {},
    /*end_mode*/ [] { return int32_t(0); },
    /*play_select*/ FE_PlaySelect,
    /*show_cursor*/ [](bool) {},
};
