// The main loop over the program states: one pass a frame, the frame wait,
// the end of every frame with the overlay message and screenshots, the error
// screen, and the form's key and close handlers while the game runs.
#pragma once

#include <cstdint>

#include "engine/font.h"

enum : int32_t {
  PRG_STATE_MENU = 1,
  PRG_STATE_GAME = 2,
  PRG_STATE_CUTSCREEN = 3,
  PRG_STATE_ESC = 4,
};

inline constexpr int GU_ERROR_TEXT_SIZE = 256;
inline constexpr int GU_OVERLAY_SIZE = 256;
inline constexpr int GU_FRAME_MS = 35;

extern int32_t GU_PrgState;
extern bool GU_Quit;
extern bool GU_ConfirmExit;
extern bool GU_InitOk;
extern char GU_ErrorText[GU_ERROR_TEXT_SIZE];
extern char GU_OverlayMessage[GU_OVERLAY_SIZE];
extern int32_t GU_OverlayAlpha;
extern int32_t GU_ScreenshotRequest;
extern int32_t GU_MouseOffsetX, GU_MouseOffsetY;
extern uint32_t GU_FrameCounter;

// Everything the main loop and the key handler call outside this unit, in
// one table, so the loop's logic runs in tests with a fake clock, injected
// keys and recorded calls. GU_Sys holds the real calls.
struct GU_Services {
  // Time and window messages.
  void (*start_timer)();
  double (*elapsed_ms)();
  void (*sleep_ms)(int ms);
  void (*process_messages)();  // delivers keys to FormKeyDown and the close to FormClose
  void (*close_form)();        // closes the window (its FormClose runs)
  // Mouse.
  bool (*app_active)();
  void (*get_cursor)(int* x, int* y);
  void (*set_cursor)(int x, int y);
  int (*screen_width)();
  int (*screen_height)();
  // One frame.
  void (*profiler_frame)();      // PRF_EvaluateFrame, then PRF_ResetFrame
  void (*music_step)();          // S_MP3ProcessStep
  void (*request_menu_music)();  // S_RequestedMP3 = M_MenuMusic, when set
  void (*gl_finish)();
  void (*clear)();               // colour and depth buffers
  void (*swap)();                // G_SwapBuffers
  bool (*save_screenshot)(const char* name);
  void (*draw_text)(int x, int y, const char* text, const G_FontStyle& style);
  int (*text_width)(const char* text, const G_FontStyle& style);
  void (*darken)();              // the half-black quad over the frozen world
  // The game.
  int32_t (*front_end)();
  bool (*init_game)(int32_t player, int32_t mode);
  int32_t (*game_loop)();
  void (*end_game)(int32_t argument);
  int32_t (*redraw_world)();
  bool (*pre_init_bound)();
  void (*pre_init)(int32_t argument);  // GAME_PRE_INIT_HANDLER on MainScript
  void (*dump_machine)(const char* file);
  void (*dump_trace)(const char* file, const char* mode);
  int32_t (*end_mode)();
  void (*play_select)();
  void (*show_cursor)(bool show);
};
extern GU_Services GU_Sys;

// Writes a text into the error text, cut to 255 characters.
void GU_SetError(const char* text);
// Sets the overlay message (cut to 255 characters) at full alpha.
void GU_SetOverlay(const char* text);
// "%d%%" of volume x 100 / 255.
void FormatVolumePercent(char* text, int32_t volume);

// One pass of the main loop; false when the loop has ended.
bool GU_MainLoopPass();
// Passes until the loop ends.
void GU_RunMainLoop();
void DoSwapBuffers();
void DoScreenshot();
