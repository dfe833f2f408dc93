/*
 * Runs the program as passes over GU_PrgState: a pass updates the mouse, handles a quit or a
 * pending error, then calls the handler of the current state. The handler answers Wait, Next or
 * Leave: wait out the frame, go straight on, or end the loop. Keys and the window's close arrive
 * through process_messages and leave changes in the state and in shared flags for a later pass.
 * The state handlers swap buffers before they draw, so a pass shows what the previous one drew.
 */
#include "game/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/profiler.h"
#include "engine/sound.h"
#include "game/cut_screens.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/launcher_form.h"
#include "game/menus.h"
#include "game/settings_text.h"
#include "game/window_messages.h"
#include "platform/cp1251.h"
#include "platform/paths.h"

// 0 is none of the PRG_STATE_ values: run_state then only processes messages, and the Esc, N and Y
// keys are ignored.
int32_t GU_PrgState = 0;
bool GU_Quit = false;
bool GU_ConfirmExit = false;
bool GU_InitOk = false;
char GU_ErrorText[GU_ERROR_TEXT_SIZE];
char GU_OverlayMessage[GU_OVERLAY_SIZE];
int32_t GU_OverlayAlpha = 0;
int32_t GU_ScreenshotRequest = -1;
int32_t GU_MouseOffsetX = 0, GU_MouseOffsetY = 0;
uint32_t GU_FrameCounter = 0;

namespace {

constexpr auto kAskExit = "Выйти в меню? (Y/N)"_cp1251;
// This and kShotFailed are snprintf formats whose one argument is the file name, so each must keep
// exactly one %s.
constexpr auto kShotSaved = "Успешно сохранено в файле %s"_cp1251;
constexpr auto kShotFailed = "Облом при сохранении в файл %s"_cp1251;
constexpr auto kShotNoName = "Нету свободного имени для файла (screen00.jpg ... screen99.jpg)"_cp1251;
constexpr auto kMusicVolume = "Громкость (муз): "_cp1251;
constexpr auto kSoundVolume = "Громкость (SFX): "_cp1251;

constexpr const char* kCaughtMenu =
    "main (): generic uncaught exception (state: PRG_STATE_MENU/MR_START_CAMPAIGN)";
constexpr const char* kCaughtGame = "main (): generic uncaught exception (state: PRG_STATE_GAME)";
constexpr const char* kCaughtCut =
    "main (): generic uncaught exception (state: PRG_STATE_CUTSCREEN)";
constexpr const char* kCaughtEsc = "main (): generic uncaught exception(state: PRG_STATE_ESC)";

// What follows the cut screen: state_game stores its result 1, 3 or 4 here, and state_menu stores
// 5 for a campaign start.
int32_t after_cut_action = 0;
bool error_screen_due = false;  // a failure caught in the key handler
G_FontStyle error_style = G_DEFAULT_TEXT_STYLE;
G_FontStyle overlay_style = G_DEFAULT_TEXT_STYLE;
bool overlay_style_set = false;

const char* caught_text(int32_t state) {
  switch (state) {
    case PRG_STATE_MENU: return kCaughtMenu;
    case PRG_STATE_CUTSCREEN: return kCaughtCut;
    case PRG_STATE_ESC: return kCaughtEsc;
  }
  return kCaughtGame;
}

// What every catch of the loop does: the fixed text, the machine's dump in
// "ct_log.txt", the loop stopped.
void caught(const char* text) {
  GU_SetError(text);
  GU_Sys.dump_machine("ct_log.txt");
  GU_PrgState = 0;
}

void error_screen() {
  GU_Sys.clear();
  GU_Sys.draw_text(0, 0, GU_ErrorText, error_style);
  GU_Sys.gl_finish();
  DoSwapBuffers();
}

// Waits until 35 ms have passed since the last timer start, at most about 28 frames a second.
// Messages are processed once more afterwards, so a frame that already took longer still receives
// its keys.
void frame_wait() {
  while (GU_Sys.elapsed_ms() < GU_FRAME_MS) {
    GU_Sys.process_messages();
    GU_Sys.sleep_ms(1);
  }
  GU_Sys.start_timer();
  GU_Sys.process_messages();
}

// A failure in end_game is shown but does not stop the saving. The three state texts are filled
// before SaveSettings, so they hold the present choices when it runs.
void quit_path() {
  try {
    GU_Sys.end_game(3);
  } catch (...) {
    // The text is chosen first, since caught() sets the state to 0.
    caught(caught_text(GU_PrgState));
    error_screen();
  }
  M_SaveMenuState(1, M_DeathmatchState);
  M_SaveMenuState(2, M_CampaignState);
  M_SaveMenuState(0, M_TrainState);
  if (GU_InitOk && Form1) Form1->SaveSettings();
  GU_Sys.close_form();
}

// A started game, or the error screen when it did not start.
enum class Pass { Wait, Next, Leave };

Pass start_game(int32_t mode) {
  if (!GU_Sys.init_game(0, mode)) {
    error_screen();
    return Pass::Leave;
  }
  GU_PrgState = PRG_STATE_GAME;
  return Pass::Next;
}

Pass state_menu() {
  GU_ConfirmExit = false;
  M_CutScreenIndex = -1;
  GU_Sys.request_menu_music();
  GU_Sys.gl_finish();
  DoSwapBuffers();
  GU_Sys.clear();
  switch (GU_Sys.front_end()) {
    case MR_START_TRAIN: return start_game(0);
    case MR_START_DEATHMATCH: return start_game(1);
    case MR_START_CAMPAIGN:
      after_cut_action = 5;
      M_CutScreenIndex = -1;
      if (GU_Sys.pre_init_bound()) {
        try {
          GU_Sys.pre_init(2);
        } catch (...) {
          caught(kCaughtMenu);
          error_screen();
          return Pass::Leave;
        }
      }
      M_FrontEndScreen = FE_CUTSCREEN;
      GU_PrgState = PRG_STATE_CUTSCREEN;
      return Pass::Next;
    case MR_EXIT: quit_path(); return Pass::Leave;
  }
  return Pass::Wait;
}

// The result of game_loop decides the pass: 2 shows the error text and ends the loop, 1, 3 and 4
// lead to the cut screen, and anything else redraws the world for the next pass to show.
Pass state_game() {
  if (GU_ConfirmExit) {
    GU_ConfirmExit = false;
    GU_Sys.end_game(0);
    GU_PrgState = PRG_STATE_MENU;
    return Pass::Next;
  }
  int32_t r = GU_Sys.game_loop();
  GU_Sys.gl_finish();
  DoSwapBuffers();
  if (r == 2) {
    error_screen();
    return Pass::Leave;
  }
  if (r == 1 || r == 3 || r == 4) {
    M_FrontEndScreen = FE_CUTSCREEN;
    after_cut_action = r;
    GU_PrgState = PRG_STATE_CUTSCREEN;
    return Pass::Next;
  }
  if (GU_Sys.redraw_world() == 2) {
    error_screen();
    return Pass::Leave;
  }
  return Pass::Wait;
}

// Stays here until front_end gives something other than 0. Then 1 returns to the menu, 3 and 4
// start games of the same mode number, and 5 starts mode 2, the campaign.
Pass state_cutscreen() {
  GU_Sys.gl_finish();
  DoSwapBuffers();
  if (GU_Sys.front_end() == 0) return Pass::Wait;
  switch (after_cut_action) {
    case 1: GU_PrgState = PRG_STATE_MENU; return Pass::Next;
    case 3: return start_game(3);
    case 4: return start_game(4);
    case 5: return start_game(2);
  }
  return Pass::Wait;
}

Pass state_esc() {
  if (GU_ConfirmExit) {
    GU_ConfirmExit = false;
    GU_Sys.end_game(3);
    GU_PrgState = PRG_STATE_MENU;
    return Pass::Next;
  }
  GU_Sys.gl_finish();
  DoSwapBuffers();
  if (GU_Sys.redraw_world() == 2) {
    error_screen();
    return Pass::Leave;
  }
  GU_Sys.darken();
  G_FontStyle ask = G_DEFAULT_TEXT_STYLE;
  ask.scale_x = ask.scale_y = 1.5f;
  // The red part steps by 16 and wraps at 200: counter 12 gives 192 + 55 = 247, counter 13 gives 8
  // + 55 = 63.
  FE_SetColour(ask, uint8_t((GU_FrameCounter * 16u) % 200u + 55u), 0, 0, 255);
  int w = GU_Sys.text_width(kAskExit.c_str(), ask);
  GU_Sys.draw_text(512 - (w >> 1), 384, kAskExit.c_str(), ask);
  return Pass::Wait;
}

// The state handlers inside the catches the loop keeps around them.
Pass run_state(int32_t state) {
  switch (state) {
    // The menu handler runs outside the try below; its own catch covers only the pre_init call.
    case PRG_STATE_MENU: return state_menu();
    case PRG_STATE_GAME:
    case PRG_STATE_CUTSCREEN:
    case PRG_STATE_ESC:
      try {
        return state == PRG_STATE_GAME ? state_game()
               : state == PRG_STATE_CUTSCREEN ? state_cutscreen()
                                              : state_esc();
      } catch (...) {
        caught(caught_text(state));
        error_screen();
        return Pass::Leave;
      }
  }
  // After a failure in the key handler the state is 0 and has no handler; the error screen comes
  // at the start of a pass instead.
  GU_Sys.process_messages();
  return Pass::Next;
}

// The cursor is put back in the middle each pass, so the offset is its movement since the last
// one: with the middle at 512, a cursor at 520 gives 8. Without focus the cursor is left alone and
// the offsets are 0.
void update_mouse() {
  if (!GU_Sys.app_active()) {
    GU_MouseOffsetX = GU_MouseOffsetY = 0;
    return;
  }
  int x = 0, y = 0;
  GU_Sys.get_cursor(&x, &y);
  int cx = GU_Sys.screen_width() >> 1, cy = GU_Sys.screen_height() >> 1;
  GU_MouseOffsetX = x - cx;
  GU_MouseOffsetY = y - cy;
  GU_Sys.set_cursor(cx, cy);
}

}  // namespace

void GU_SetError(const char* text) { GU_CopyText(GU_ErrorText, sizeof GU_ErrorText, text); }

void GU_SetOverlay(const char* text) {
  GU_CopyText(GU_OverlayMessage, sizeof GU_OverlayMessage, text);
  GU_OverlayAlpha = 255;
}

// The buffer must have room for 16 bytes. The division drops the fraction: 128 gives 12800 / 255 =
// 50%.
void FormatVolumePercent(char* text, int32_t volume) {
  std::snprintf(text, 16, "%d%%", int(volume * 100 / 255));
}

bool GU_MainLoopPass() {
  GU_Sys.profiler_frame();
  update_mouse();
  ++GU_FrameCounter;
  GU_Sys.music_step();
  GU_TakeCloseRequest();
  if (GU_Quit) {
    quit_path();
    return false;
  }
  if (error_screen_due) {
    error_screen_due = false;
    error_screen();
    return false;
  }
  int32_t before = GU_PrgState;
  Pass p = run_state(before);
  if (p == Pass::Leave) return false;
  // A state change skips the wait, so the new state's handler starts at once.
  if (p == Pass::Wait && GU_PrgState == before) frame_wait();
  return true;
}

void GU_RunMainLoop() {
  after_cut_action = 0;
  GU_FrameCounter = 0;
  error_screen_due = false;
  error_style = G_DEFAULT_TEXT_STYLE;
  while (GU_MainLoopPass()) {
  }
}

void DoSwapBuffers() {
  PRF_BLOCK("DoSwapBuffers");
  if (!overlay_style_set) {
    overlay_style = G_DEFAULT_TEXT_STYLE;
    overlay_style_set = true;
  }
  // Done before this frame's message is drawn; the message that DoScreenshot sets appears from
  // this same swap on.
  if (GU_ScreenshotRequest != -1) DoScreenshot();
  if (GU_OverlayAlpha > 0) {
    // From 255 in steps of 3 the message fades to exactly 0 in 85 swaps, about 3 seconds at 35 ms
    // each.
    GU_OverlayAlpha -= 3;
    overlay_style.colour[3] = uint8_t(GU_OverlayAlpha & 0xFF);
    GU_Sys.draw_text(0, 0, GU_OverlayMessage, overlay_style);
  }
  GU_Sys.swap();
}

void DoScreenshot() {
  char name[32], text[GU_OVERLAY_SIZE];
  bool done = false;
  for (int n = 0; n < 100 && !done; ++n) {
    std::snprintf(name, sizeof name, "screen%.2d.jpg", n);
    // A file that opens for reading exists, so its number is skipped and the older picture is
    // kept.
    if (std::FILE* f = pf_fopen(name, "rb")) {
      std::fclose(f);
      continue;
    }
    std::snprintf(text, sizeof text, GU_Sys.save_screenshot(name) ? kShotSaved.c_str() : kShotFailed.c_str(), name);
    GU_CopyText(GU_OverlayMessage, sizeof GU_OverlayMessage, text);
    done = true;
  }
  if (!done) GU_CopyText(GU_OverlayMessage, sizeof GU_OverlayMessage, kShotNoName.c_str());
  GU_OverlayAlpha = 255;
  GU_ScreenshotRequest = -1;
}

namespace {

// The volume may hold any number the settings file gave it, so the step is
// taken in 64 bits: no overflow at the ends of the 32-bit range.
void change_volume(int32_t& volume, int delta, std::string_view label) {
  volume = int32_t(std::clamp(int64_t(volume) + delta, int64_t(0), int64_t(255)));
  char percent[16];
  FormatVolumePercent(percent, volume);
  std::string text(label);
  text += percent;
  GU_SetOverlay(text.c_str());
}

}  // namespace

void TForm1::FormKeyDown(int key) {
  if (GU_PrgState == PRG_STATE_MENU || GU_PrgState == PRG_STATE_CUTSCREEN) M_PushKey(key);
  switch (key) {
    case 27:
      if (GU_PrgState != PRG_STATE_GAME) break;
      GU_Sys.play_select();
      // A non-zero end_mode ends the game at once; otherwise Esc only brings up the exit question.
      if (GU_Sys.end_mode() != 0) {
        try {
          GU_Sys.end_game(3);
          GU_PrgState = PRG_STATE_MENU;
        } catch (...) {
          caught(kCaughtGame);
          // The key handler runs inside message processing, so it only marks the error for the
          // next pass to draw.
          error_screen_due = true;
        }
      } else {
        GU_PrgState = PRG_STATE_ESC;
      }
      break;
    case 78:
      if (GU_PrgState != PRG_STATE_ESC) break;
      GU_Sys.play_select();
      GU_PrgState = PRG_STATE_GAME;
      break;
    case 89:
      if (GU_PrgState != PRG_STATE_ESC) break;
      GU_Sys.play_select();
      // The state stays as it is; state_esc sees the flag in a later pass and ends the game there.
      GU_ConfirmExit = true;
      break;
    case 106: change_volume(S_MusicVolume, 8, kMusicVolume); break;
    case 107: change_volume(S_SoundVolume, 8, kSoundVolume); break;
    case 109: change_volume(S_SoundVolume, -8, kSoundVolume); break;
    case 111: change_volume(S_MusicVolume, -8, kMusicVolume); break;
    case 122:
      if (GU_ScreenshotRequest < 0 || GU_ScreenshotRequest > 100) GU_ScreenshotRequest = 0;
      break;
  }
}

// Runs on a window close, also the one quit_path asks for. GU_Quit sends the next pass of a
// running loop to quit_path, which ends the game; here the choices and settings are only saved.
void TForm1::FormClose() {
  GU_Quit = true;
  GU_Sys.dump_machine("fc_log.txt");
  GU_Sys.dump_trace("fc_log.txt", "at");
  M_SaveMenuState(1, M_DeathmatchState);
  M_SaveMenuState(2, M_CampaignState);
  M_SaveMenuState(0, M_TrainState);
  if (GU_InitOk) SaveSettings();
}
