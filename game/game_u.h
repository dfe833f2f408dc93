// The launcher form TForm1: the program's one window, its controls and their
// handlers, the settings file "gromvale.ini", the start-up sequence from the
// click on "Start!" to the first frame, and the main loop over the program
// states.
#pragma once

#include <csignal>

#include <cstdint>
#include <string>

#include "engine/font.h"
#include "platform/form.h"

inline constexpr const char* INI_FILE = ".\\gromvale.ini";

// Mode tables, indexed by the radio groups' ItemIndex.
inline constexpr int GU_ModeWidth[4] = {640, 800, 1024, 1280};
inline constexpr int GU_ModeHeight[4] = {480, 600, 768, 1024};
inline constexpr int GU_ModeBPP[2] = {16, 32};
inline constexpr int GU_ModeChannels[4] = {16, 32, 48, 64};

// The settings file, read and written key by key; the value lives in one
// static buffer that the next call overwrites.
const char* INI_GetString(const char* def, const char* section, const char* key);
void INI_SetString(const char* value, const char* section, const char* key);
void INI_SetInt(int32_t value, const char* section, const char* key);

// The four credits pictures, published once the start-up has made them all.
struct G_2DImage;
extern G_2DImage* GU_CreditsImages[4];

// Show help at start (from "Show Help"); the front-end then opens on help.
extern bool GU_ShowHelp;

struct TForm1 {
  PF_Form form;
  // Control indices in `form`.
  int RG_ResSel, RG_BPPSel, CB_FullScreen, B_Start, RG_NCSel, CB_ReverseStereo, CB_SoundOn,
      CB_GLInitOrder, E_NameIm, E_NameDat, L_EnterName, L_NameIm, L_NameDat, L_FMOD;

  TForm1();
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void SaveSettings();

  void CB_SoundOnClick();
  void CB_ReverseStereoClick();
  void CB_GLInitOrderClick();
  void E_NameImChange();
  void B_StartClick();
  void FormKeyDown(int key);
  void FormClose();

  PF_Control& ctl(int i) { return form.controls[std::size_t(i)]; }
  const PF_Control& ctl(int i) const { return form.controls[std::size_t(i)]; }
};

extern TForm1* Form1;

// ---------------------------------------------------------------------------
// Program states and the main loop
// ---------------------------------------------------------------------------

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

// The application's message processing while the main loop runs: keys to
// FormKeyDown, the window's close to FormClose.
void GU_ProcessMessages();
// Shows the exception being handled (inside a catch) the way the
// application shows every escaped exception: its text in a message.
void GU_ShowException();
// Closes the form: its FormClose runs and the application ends.
void GU_CloseForm();
// Set with the machine's stop request by the program's SIGTERM and SIGINT
// handlers. GU_TakeCloseRequest, called by the message processing and by
// each main-loop pass, takes it: the machine's stop is taken back (the quit
// path runs scripts) and the form is closed as the window's close does.
extern volatile std::sig_atomic_t GU_CloseRequested;
void GU_TakeCloseRequest();
// True once the form has been closed.
extern bool GU_FormClosed;
// The application: shows the launcher and handles its messages until the
// form is closed (the game runs inside the click on "Start!").
void GU_RunApplication();

// One pass of the main loop; false when the loop has ended.
bool GU_MainLoopPass();
// Passes until the loop ends.
void GU_RunMainLoop();
void DoSwapBuffers();
void DoScreenshot();

// Builds the form's controls at their places with their captions, items,
// initial states and tab order (the first part of the constructor).
void GU_CreateControls(TForm1& f);

// Start-up step 5: the edits' texts into the player record's names, each cut
// to 32 characters.
void GU_TakePlayerNames(const TForm1& f);

// A [Vars] value: a name up to the first ';', the ';', a decimal number
// (the pattern "%[^;];%d"). False when it does not give both.
bool GU_ParseVar(const char* text, std::string& name, int32_t& value);
