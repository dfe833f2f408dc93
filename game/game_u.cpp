/*
 * Holds the launcher form, the settings and the program's main loop. The form's constructor loads
 * the settings; B_StartClick turns the launcher into the game window, builds the engine objects
 * and enters GU_RunMainLoop, which therefore runs inside the handling of that click. Each
 * GU_MainLoopPass runs the handler for GU_PrgState (menu, game, cut screen or exit question), and
 * the returned Pass tells whether to wait for the next frame, go on at once or leave. Keys and
 * window closing arrive through GU_ProcessMessages during the frame wait and change the same
 * globals. The loop reaches engine and system mostly through the table GU_Sys.
 */
#include "game/game_u.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/texture.h"
#include "engine/tree.h"
#include "engine/screenshot.h"
#include "engine/sound.h"
#include "engine/profiler.h"
#include "engine/trace.h"
#include "game/cut_screens.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/world_redraw.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/natives.h"
#include "game/settings_text.h"
#include "game/players.h"
#include "platform/cp1251.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "script/amx.h"

TForm1* Form1 = nullptr;
bool GU_ShowHelp = false;
G_2DImage* GU_CreditsImages[4];

bool GU_FormClosed = false;
// A volatile sig_atomic_t may be written from a signal handler, where little else is allowed;
// GU_TakeCloseRequest does the real closing later, on the normal path.
volatile std::sig_atomic_t GU_CloseRequested = 0;

namespace {
bool started = false;  // "Start!" was clicked: the window shows the game view
std::string save_failure_shown;  // the last failed save told to the player
}  // namespace

// ---------------------------------------------------------------------------
// The settings file
// ---------------------------------------------------------------------------

namespace {

// The INI_ functions all work on this one record, so their calls belong between pf_file_begin and
// pf_file_end, as in the form's constructor and SaveSettings.
PF_ProfileFile ini_file{INI_FILE, {}, 0, {}};

constexpr auto kDefaultNameIm = "Просто Дракон"_cp1251;
constexpr auto kDefaultNameDat = "Просто Дракону"_cp1251;
constexpr int kMaxVars = 1024;

int32_t ini_int(const char* def, const char* section, const char* key) {
  return GU_LeadingInt(INI_GetString(def, section, key));
}

// A radio group's index from the file; one outside the group's items gives
// the default index.
int ini_index(const char* def, const char* section, const char* key, int items) {
  // For the four resolutions a stored 7 or -1 gives the default "2", that is index 2.
  int32_t v = ini_int(def, section, key);
  return (v >= 0 && v < items) ? v : GU_LeadingInt(def);
}

}  // namespace

// The result points into one static buffer and holds only until the next call, so a caller must
// use it up or copy it before reading another key.
const char* INI_GetString(const char* def, const char* section, const char* key) {
  static std::string buffer;
  buffer = pf_file_get(ini_file, section, key, def);
  return buffer.c_str();
}

void INI_SetString(const char* value, const char* section, const char* key) {
  pf_file_set(ini_file, section, key, value);
}

void INI_SetInt(int32_t value, const char* section, const char* key) {
  // The longest value, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  INI_SetString(text, section, key);
}

// Splits at the first ';': "lives;3" gives the name "lives" and the value 3. Without a ';', with
// nothing before it or without a readable number the result is false and both outputs keep their
// old contents.
bool GU_ParseVar(const char* text, std::string& name, int32_t& value) {
  const char* semi = std::strchr(text, ';');
  if (!semi || semi == text) return false;
  int32_t v;
  if (!GU_ScanInt(semi + 1, v)) return false;
  name.assign(text, std::size_t(semi - text));
  value = v;
  return true;
}

namespace {

// Whether "name;value" written to a [Vars] key reads back as the same
// variable: names that are empty, hold ';', CR or LF, or lose bytes to the
// reader's trimming or its 255-character cut would not, and would end the
// reading of every later variable.
bool var_reads_back(const std::string& name, int16_t value, std::string& line) {
  char number[16];
  std::snprintf(number, sizeof number, ";%d", int(value));
  line = name + number;
  if (name.empty() || name.find_first_of(";\r\n") != std::string::npos) return false;
  // The line goes through a scratch profile and back, so the real writer and reader decide what
  // survives, not a second copy of their rules.
  PF_Profile probe;
  pf_profile_set(probe, "Vars", "Var0", line);
  std::string back = pf_profile_get(probe, "Vars", "Var0", "");
  std::string n;
  int32_t v;
  return GU_ParseVar(back.c_str(), n, v) && n == name && int16_t(v) == value;
}

// The first key that is missing or does not parse ends the list, so the numbering in the file must
// have no gaps.
void read_vars() {
  char key[16];
  for (int i = 0; i < kMaxVars; ++i) {
    std::snprintf(key, sizeof key, "Var%d", i);
    std::string name;
    int32_t value;
    if (!GU_ParseVar(INI_GetString("", "Vars", key), name, value)) break;
    // Script variables are 16 bits wide: a stored 40000 becomes 32767 instead of wrapping to a
    // negative number.
    GI_EnvVars[name] = int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
  }
}

void write_vars() {
  char key[16];
  int i = 0;
  std::string line;
  for (const auto& [name, value] : GI_EnvVars) {
    if (i == kMaxVars) break;
    // A skipped variable does not use up a number. A gap in the Var keys would make read_vars stop
    // there and lose all later variables.
    if (!var_reads_back(name, value, line)) continue;
    std::snprintf(key, sizeof key, "Var%d", i++);
    INI_SetString(line.c_str(), "Vars", key);
  }
}

// The result of unlink is ignored, since a log that does not exist needs no deleting.
void delete_log(const char* name) { ::unlink(pf_resolve_path(name).c_str()); }

// The dialog line of a settings or high-score file that could not be saved.
std::string save_failure_line(const char* file, const std::string& reason) {
  std::string name = file;
  // The leading ".\" only says "this directory" and is left out of the message.
  if (name.starts_with(".\\")) name.erase(0, 2);
  return "Cannot save " + name + ": " + reason + " (the old file is kept)";
}

}  // namespace

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

namespace {

PF_Control make(PF_ControlKind kind, const char* name, std::string_view caption, int left,
                int top, int width, int height, int tab) {
  PF_Control c;
  c.kind = kind;
  c.name = name;
  c.caption.assign(caption);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.tab_order = tab;
  return c;
}

PF_Control radio(const char* name, const char* caption, std::initializer_list<const char*> items,
                 int left, int index, int tab) {
  PF_Control c = make(PF_ControlKind::RadioGroup, name, caption, left, 8, 89, 73, tab);
  for (const char* i : items) c.items.emplace_back(i);
  c.item_index = index;
  return c;
}

PF_Control label(const char* name, std::string_view caption, int left, int top, int width,
                 int height, PF_Align align) {
  PF_Control c = make(PF_ControlKind::Label, name, caption, left, top, width, height, -1);
  c.align = align;
  return c;
}

}  // namespace

// The value pf_form_add returns is kept in a member of t and later given to ctl(), so a control is
// reached through it and not by a stored pointer.
void GU_CreateControls(TForm1& t) {
  PF_Form& f = t.form;
  f.caption = "Gromvale War 1.00";
  f.width = 318;
  f.height = 274;
  using K = PF_ControlKind;
  t.RG_ResSel = pf_form_add(
      f, radio("RG_ResSel", "Resolution", {"640x480", "800x600", "1024x768", "1280x1024"}, 16, 2, 0));
  t.RG_BPPSel = pf_form_add(f, radio("RG_BPPSel", "Color depth", {"16 bpp", "32 bpp"}, 112, 1, 1));
  t.CB_FullScreen = pf_form_add(f, make(K::CheckBox, "CB_FullScreen", "Full screen", 16, 88, 89, 17, 2));
  t.B_Start = pf_form_add(f, make(K::Button, "B_Start", "Start!", 216, 208, 89, 17, 3));
  t.RG_NCSel = pf_form_add(
      f, radio("RG_NCSel", "SFX", {"16 channels", "32 channels", "48 channels", "64 channels"}, 208, 1, 4));
  t.CB_ReverseStereo =
      pf_form_add(f, make(K::CheckBox, "CB_ReverseStereo", "Rev. Stereo", 208, 88, 89, 17, 5));
  PF_Control sound = make(K::CheckBox, "CB_SoundOn", "Enable sound", 208, 104, 89, 17, 6);
  sound.checked = true;
  t.CB_SoundOn = pf_form_add(f, sound);
  t.CB_GLInitOrder = pf_form_add(
      f, make(K::CheckBox, "CB_GLInitOrder", "Resize before change resolution", 16, 104, 185, 17, 7));
  PF_Control im = make(K::Edit, "E_NameIm", "", 176, 160, 129, 21, 8);
  im.max_length = 31;
  t.E_NameIm = pf_form_add(f, im);
  PF_Control dat = make(K::Edit, "E_NameDat", "", 176, 184, 129, 21, 9);
  dat.max_length = 31;
  t.E_NameDat = pf_form_add(f, dat);
  PF_Control enter = label("L_EnterName", "Введите ваше имя"_cp1251, 80, 136, 145, 17, PF_Align::Center);
  enter.bold = true;
  t.L_EnterName = pf_form_add(f, enter);
  t.L_NameIm = pf_form_add(
      f, label("L_NameIm", "в именительном падеже:"_cp1251, 8, 162, 161, 17, PF_Align::Right));
  t.L_NameDat = pf_form_add(
      f, label("L_NameDat", "в дательном падеже:"_cp1251, 8, 186, 161, 17, PF_Align::Right));
  PF_Control fmod = label("L_FMOD", "Sound by SDL2_mixer", 9, 232, 301, 15, PF_Align::Right);
  fmod.serif = true;
  fmod.font_px = 9;
  fmod.visible = false;
  t.L_FMOD = pf_form_add(f, fmod);

  // The handlers capture t by reference, so the form object must stay where it is for as long as
  // its controls can fire.
  t.ctl(t.CB_SoundOn).on_click = [&t] { t.CB_SoundOnClick(); };
  t.ctl(t.CB_ReverseStereo).on_click = [&t] { t.CB_ReverseStereoClick(); };
  t.ctl(t.CB_GLInitOrder).on_click = [&t] { t.CB_GLInitOrderClick(); };
  t.ctl(t.E_NameIm).on_change = [&t] { t.E_NameImChange(); };
  t.ctl(t.B_Start).on_click = [&t] { t.B_StartClick(); };
  pf_form_focus_first(f);
}

// The controls are created first because the settings are loaded straight into them. The old logs
// are deleted here, so logs found later belong to this run.
TForm1::TForm1() {
  GU_CreateControls(*this);
  started = false;
  save_failure_shown.clear();
  GU_FormClosed = false;

  delete_log("fc_log.txt");
  delete_log("exit_log.txt");
  delete_log("$qel_ct.txt");

  pf_file_begin(ini_file);
  pf_check_set(form, CB_FullScreen, ini_int("0", "Display", "Full Screen") != 0);
  pf_check_set(form, CB_GLInitOrder, ini_int("0", "Display", "GL Init Order") != 0);
  pf_radio_set_index(form, RG_BPPSel, ini_index("1", "Display", "BPP Index", 2));
  pf_radio_set_index(form, RG_ResSel, ini_index("2", "Display", "Resolution Index", 4));
  pf_check_set(form, CB_SoundOn, ini_int("1", "Sound", "Sound On") != 0);
  pf_check_set(form, CB_ReverseStereo, ini_int("0", "Sound", "Reverse Stereo") != 0);
  S_MusicVolume = ini_int("255", "Sound", "Music Volume");
  S_SoundVolume = ini_int("200", "Sound", "Sound Volume");
  pf_radio_set_index(form, RG_NCSel, ini_index("1", "Sound", "Channels Index", 4));
  // Called directly so that the caption matches the loaded check mark, whether or not setting the
  // box runs its handler.
  CB_GLInitOrderClick();

  GU_CopyText(M_DeathmatchState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Deathmatch"));
  GU_CopyText(M_CampaignState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Campaign"));
  GU_CopyText(M_TrainState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Train"));

  GU_ShowHelp = ini_int("1", "Profile", "Show Help") != 0;
  pf_edit_set_text(form, E_NameIm, INI_GetString(kDefaultNameIm.c_str(), "Profile", "NameIm"));
  // Set after E_NameIm on purpose: E_NameImChange copies the first name over this one, so in the
  // other order the stored second name could be lost.
  pf_edit_set_text(form, E_NameDat, INI_GetString(kDefaultNameDat.c_str(), "Profile", "NameDat"));

  read_vars();
  pf_file_end(ini_file);

  // "Show Help" defaults to 1 and SaveSettings writes 0, so this screen is chosen at a first start
  // and no longer once the settings have been saved.
  if (GU_ShowHelp) M_FrontEndScreen = 4;
  HS_Load();
}

// Gives back the cursor that B_StartClick hid.
TForm1::~TForm1() { GU_Sys.show_cursor(true); }

// The options come from the controls, which keep their values while hidden, but the names come
// from the player record, which B_StartClick fills from the edits. Both callers therefore check
// GU_InitOk first.
void TForm1::SaveSettings() {
  pf_file_begin(ini_file);
  INI_SetInt(ctl(CB_FullScreen).checked ? 1 : 0, "Display", "Full Screen");
  INI_SetInt(ctl(CB_GLInitOrder).checked ? 1 : 0, "Display", "GL Init Order");
  INI_SetInt(ctl(RG_BPPSel).item_index, "Display", "BPP Index");
  INI_SetInt(ctl(RG_ResSel).item_index, "Display", "Resolution Index");
  INI_SetInt(ctl(CB_SoundOn).checked ? 1 : 0, "Sound", "Sound On");
  INI_SetInt(ctl(CB_ReverseStereo).checked ? 1 : 0, "Sound", "Reverse Stereo");
  INI_SetInt(S_MusicVolume, "Sound", "Music Volume");
  INI_SetInt(S_SoundVolume, "Sound", "Sound Volume");
  INI_SetInt(ctl(RG_NCSel).item_index, "Sound", "Channels Index");
  INI_SetString(M_DeathmatchState, "GameTypeSettings", "Deathmatch");
  INI_SetString(M_CampaignState, "GameTypeSettings", "Campaign");
  INI_SetString(M_TrainState, "GameTypeSettings", "Train");
  INI_SetInt(0, "Profile", "Show Help");
  const L_Player* player = L_GetPlayerRecord();
  char name[34];
  GU_CopyText(name, sizeof name, player->name_im);
  INI_SetString(name, "Profile", "NameIm");
  GU_CopyText(name, sizeof name, player->name_dat);
  INI_SetString(name, "Profile", "NameDat");
  write_vars();
  std::string failure;
  // A failed settings save does not keep the high scores from being saved; the two reasons are
  // gathered into one message.
  if (!pf_file_end(ini_file)) failure = save_failure_line(INI_FILE, ini_file.save_error);
  std::string hsc_reason;
  if (!HS_Save(&hsc_reason)) {
    if (!failure.empty()) failure += "\n";
    failure += save_failure_line(HSC_FILE, hsc_reason);
  }
  // The quit path saves twice; the same failure is told once.
  if (!failure.empty() && failure != save_failure_shown) {
    save_failure_shown = failure;
    pf_show_message(failure, {}, PF_MessageKind::Error);
  }
}

void TForm1::CB_SoundOnClick() {
  S_SoundOn = ctl(CB_SoundOn).checked;
  ctl(CB_ReverseStereo).enabled = S_SoundOn;
}

void TForm1::CB_ReverseStereoClick() { S_ReverseStereo = ctl(CB_ReverseStereo).checked; }

void TForm1::CB_GLInitOrderClick() {
  ctl(CB_GLInitOrder).caption = ctl(CB_GLInitOrder).checked ? "Resize before change resolution"
                                                            : "Resize after change resolution";
}

// Typing in the first name field overwrites the second, so a different second form has to be
// entered last.
void TForm1::E_NameImChange() { pf_edit_set_text(form, E_NameDat, ctl(E_NameIm).text); }

// ---------------------------------------------------------------------------
// The main loop
// ---------------------------------------------------------------------------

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
// This text and kShotFailed serve as snprintf formats with the file name as the only argument, so
// each must keep exactly one %s.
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

// What follows the cut screen: 1 the menu, 3 and 4 a follow-up game as returned by the game loop,
// 5 the campaign chosen in the menu.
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

// Outside the quit path this is the loop's last frame: the callers leave the loop, and the text
// stays up while GU_RunApplication goes on handling messages until the window is closed.
void error_screen() {
  GU_Sys.clear();
  GU_Sys.draw_text(0, 0, GU_ErrorText, error_style);
  GU_Sys.gl_finish();
  DoSwapBuffers();
}

void frame_wait() {
  // Messages are handled while waiting, so keys take effect between frames and may change
  // GU_PrgState here. A frame that overran its time skips the loop but still gets the one call
  // below, so input is not starved.
  while (GU_Sys.elapsed_ms() < GU_FRAME_MS) {
    GU_Sys.process_messages();
    GU_Sys.sleep_ms(1);
  }
  GU_Sys.start_timer();
  GU_Sys.process_messages();
}

// A failure in the scripts' end handler is caught and shown, so that the saving below still
// happens. The menu states are taken before SaveSettings, which writes those three texts to the
// file.
void quit_path() {
  try {
    GU_Sys.end_game(3);
  } catch (...) {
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

// Modes: 0 training, 1 deathmatch, 2 campaign, 3 and 4 the follow-up games. GU_PrgState changes
// only on success.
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
  // The swap presents what the previous pass drew; front_end() then draws the next picture into
  // the cleared buffer.
  DoSwapBuffers();
  GU_Sys.clear();
  switch (GU_Sys.front_end()) {
    case MR_START_TRAIN: return start_game(0);
    case MR_START_DEATHMATCH: return start_game(1);
    case MR_START_CAMPAIGN:
      after_cut_action = 5;
      // Reset before pre_init(2), so that an index chosen by the scripts during that call is kept
      // for the cut screen. The campaign itself starts when that screen ends, through action 5.
      M_CutScreenIndex = -1;
      if (GU_Sys.pre_init_bound()) {
        // run_state puts no catch around the menu state, so this script call needs its own.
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

Pass state_game() {
  // Y sets the flag while the exit question is open. If an N handled before the next pass has
  // already switched back to the game, the exit is carried out here.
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
  // The result itself is kept as the action after the cut screen: 1 leads to the menu, while 3 and
  // 4 become the mode of the next game.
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

Pass state_cutscreen() {
  GU_Sys.gl_finish();
  DoSwapBuffers();
  // Zero means that the screen is still up, so the state stays for another frame.
  if (GU_Sys.front_end() == 0) return Pass::Wait;
  switch (after_cut_action) {
    case 1: GU_PrgState = PRG_STATE_MENU; return Pass::Next;
    case 3: return start_game(3);
    case 4: return start_game(4);
    case 5: return start_game(2);
  }
  return Pass::Wait;
}

// The game stands still behind the question: this state redraws the world but never calls
// game_loop().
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
  // The component climbs by 16 a frame and falls back, always between 55 and 247, so it fits a
  // byte: frame 12 gives 192 + 55 = 247, frame 13 gives 208 % 200 + 55 = 63.
  FE_SetColour(ask, uint8_t((GU_FrameCounter * 16u) % 200u + 55u), 0, 0, 255);
  int w = GU_Sys.text_width(kAskExit.c_str(), ask);
  // 512 is the middle of the 1024 units the 2D view is wide; a text 300 wide starts at 362.
  GU_Sys.draw_text(512 - (w >> 1), 384, kAskExit.c_str(), ask);
  return Pass::Wait;
}

// The state handlers inside the catches the loop keeps around them.
Pass run_state(int32_t state) {
  switch (state) {
    // An exception that escapes here leaves the main loop and is shown by the catch in
    // GU_ProcessMessages.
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
  // Reached with a state outside the four, such as the 0 that caught() sets: nothing is drawn, but
  // messages still arrive.
  GU_Sys.process_messages();
  return Pass::Next;
}

void update_mouse() {
  // Without the focus the pointer belongs to other windows: it is not moved, and the offsets are
  // zero so that the view does not drift.
  if (!GU_Sys.app_active()) {
    GU_MouseOffsetX = GU_MouseOffsetY = 0;
    return;
  }
  int x = 0, y = 0;
  GU_Sys.get_cursor(&x, &y);
  int cx = GU_Sys.screen_width() >> 1, cy = GU_Sys.screen_height() >> 1;
  // The offset is the movement since the last pass, because the cursor is put back to the centre
  // each time: on a screen 800 wide, x = 410 gives 10.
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

// The buffer must hold 16 bytes. The division rounds down: a volume of 200 gives 20000 / 255,
// shown as 78%.
void FormatVolumePercent(char* text, int32_t volume) {
  std::snprintf(text, 16, "%d%%", int(volume * 100 / 255));
}

bool GU_MainLoopPass() {
  GU_Sys.profiler_frame();
  update_mouse();
  ++GU_FrameCounter;
  GU_Sys.music_step();
  // Taken before GU_Quit is tested: closing the form sets GU_Quit, so a request is carried out in
  // this same pass.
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
  // A pass that changed the state skips the wait, so the new state draws its first picture at
  // once.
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
  // The picture is taken before the overlay is drawn, so no message appears in the saved file; the
  // message about the shot itself starts to show with this very swap.
  if (GU_ScreenshotRequest != -1) DoScreenshot();
  if (GU_OverlayAlpha > 0) {
    // A message set at 255 loses 3 with each swap and is gone after 85 swaps.
    GU_OverlayAlpha -= 3;
    overlay_style.colour[3] = uint8_t(GU_OverlayAlpha & 0xFF);
    GU_Sys.draw_text(0, 0, GU_OverlayMessage, overlay_style);
  }
  GU_Sys.swap();
}

void DoScreenshot() {
  char name[32], text[GU_OVERLAY_SIZE];
  bool done = false;
  // A name that cannot be opened for reading counts as free, so existing pictures are not
  // overwritten: with screen00.jpg and screen01.jpg present the next one is screen02.jpg.
  for (int n = 0; n < 100 && !done; ++n) {
    std::snprintf(name, sizeof name, "screen%.2d.jpg", n);
    if (std::FILE* f = pf_fopen(name, "rb")) {
      std::fclose(f);
      continue;
    }
    std::snprintf(text, sizeof text, GU_Sys.save_screenshot(name) ? kShotSaved.c_str() : kShotFailed.c_str(), name);
    GU_CopyText(GU_OverlayMessage, sizeof GU_OverlayMessage, text);
    // A failed save ends the search too; it is reported and not tried again under the next number.
    done = true;
  }
  if (!done) GU_CopyText(GU_OverlayMessage, sizeof GU_OverlayMessage, kShotNoName.c_str());
  GU_OverlayAlpha = 255;
  // Cleared whatever the outcome, otherwise each later swap would take another picture.
  GU_ScreenshotRequest = -1;
}

namespace {

// The volume may hold any number the settings file gave it, so the step is
// taken in 64 bits: no overflow at the ends of the 32-bit range.
void change_volume(int32_t& volume, int delta, std::string_view label) {
  // The ends are sticky: 250 + 8 gives 255, and 3 - 8 gives 0.
  volume = int32_t(std::clamp(int64_t(volume) + delta, int64_t(0), int64_t(255)));
  char percent[16];
  FormatVolumePercent(percent, volume);
  std::string text(label);
  text += percent;
  GU_SetOverlay(text.c_str());
}

}  // namespace

// Keys are Windows virtual-key codes: 27 is Esc, 78 N, 89 Y, 106, 107, 109 and 111 are *, +, - and
// / on the number pad, and 122 is F11. This runs inside message handling, between two passes of
// the loop, so it mostly sets flags and states for the next pass to act on.
void TForm1::FormKeyDown(int key) {
  // The menus get the key as well, not instead: the volume and screenshot keys below work in every
  // state.
  if (GU_PrgState == PRG_STATE_MENU || GU_PrgState == PRG_STATE_CUTSCREEN) M_PushKey(key);
  switch (key) {
    case 27:
      if (GU_PrgState != PRG_STATE_GAME) break;
      GU_Sys.play_select();
      // The game is already decided and only waits for a key, so Esc leaves without the question.
      if (GU_Sys.end_mode() != 0) {
        try {
          GU_Sys.end_game(3);
          GU_PrgState = PRG_STATE_MENU;
        } catch (...) {
          caught(kCaughtGame);
          // caught() has set the state to 0; the flag makes the next pass show the text and leave
          // the loop.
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
      // Only a flag: state_esc ends the game in the next pass, inside the catch that run_state
      // keeps around it.
      GU_ConfirmExit = true;
      break;
    case 106: change_volume(S_MusicVolume, 8, kMusicVolume); break;
    case 107: change_volume(S_SoundVolume, 8, kSoundVolume); break;
    case 109: change_volume(S_SoundVolume, -8, kSoundVolume); break;
    case 111: change_volume(S_MusicVolume, -8, kMusicVolume); break;
    case 122:
      // A pending request is left alone. DoSwapBuffers only tests for a value other than -1, and
      // the number plays no part in the file name.
      if (GU_ScreenshotRequest < 0 || GU_ScreenshotRequest > 100) GU_ScreenshotRequest = 0;
      break;
  }
}

// Setting GU_Quit makes a running loop take its quit path in the next pass, which ends the game
// and closes the form again. The trace is appended ("at") to the file, after the machine's dump.
// Nothing is saved if the start-up did not finish.
void TForm1::FormClose() {
  GU_Quit = true;
  GU_Sys.dump_machine("fc_log.txt");
  GU_Sys.dump_trace("fc_log.txt", "at");
  M_SaveMenuState(1, M_DeathmatchState);
  M_SaveMenuState(2, M_CampaignState);
  M_SaveMenuState(0, M_TrainState);
  if (GU_InitOk) SaveSettings();
}

// ---------------------------------------------------------------------------
// The start-up sequence
// ---------------------------------------------------------------------------

void GU_TakePlayerNames(const TForm1& f) {
  L_Player* player = L_GetPlayerRecord();
  GU_CopyText(player->name_im, sizeof player->name_im, f.ctl(f.E_NameIm).text.c_str());
  GU_CopyText(player->name_dat, sizeof player->name_dat, f.ctl(f.E_NameDat).text.c_str());
}

namespace {

constexpr auto kBanner = "\x04** Gromvale War v1.00\x08"_cp1251;
constexpr auto kPrimaryDone = "\x04** Primary initialization completed\x08"_cp1251;
constexpr auto kInitFailed = "\x02** Initialization failed.\x08"_cp1251;
constexpr auto kAltF4 = "\x02** Alt+F4 to close the program\x08"_cp1251;
constexpr auto kInitDone = "\x04** Initialization successful.\x08"_cp1251;

template <std::size_t N>
int mode_entry(const int (&table)[N], int index, int def) {
  // A group with nothing chosen has an index outside the table, such as -1, and takes the default:
  // for the resolution that is entry 2.
  return table[(index >= 0 && index < int(N)) ? index : def];
}

void fatal_box(const char* text) { pf_show_message(text, "Fatal error", PF_MessageKind::Error); }

// A holder whose object could not be made is torn down and freed; a good one
// joins its owner.
bool keep(CSICTL_Base* holder, CSICTL_Base* owner) {
  if (!holder->valid) {
    holder->Destroy(false);
    delete holder;
    return false;
  }
  CSICTL_Base::Attach(holder, owner);
  return true;
}

CG_Image* credits_holders[4];

// Stages 1 to 15 of the start-up: null on success, else the stage's message.
const char* create_engine_objects(int channels) {
  S_SoundEngine = new S_Engine(pf_window(), channels);
  if (!keep(S_SoundEngine, G_EngineRoot)) {
    // keep() has deleted the object, so the global must not go on pointing at it.
    S_SoundEngine = nullptr;
    return "Failed to initialize FMOD sound system";
  }
  // With nothrow a failed allocation reaches the holder as null, where keep() can turn it into a
  // message instead of an exception.
  auto* font_texture = new CG_Texture(new (std::nothrow) G_Texture);
  if (!keep(font_texture, G_EngineRoot)) return "Failed to create main font image";
  if (!G_Texture::LoadAlphaBitmap(font_texture->texture, "graf\\font.bmp"))
    return "Failed to load main font image (graf/font.bmp)";
  auto* font = new (std::nothrow) G_Font(font_texture->texture);
  if (font) G_Font::ComputeMetrics(font);
  // The font's holder is attached to the texture's holder and not to the root, because the font
  // works on that texture.
  if (!keep(new CG_Font(font), font_texture)) return "Failed to create main font object";
  G_MainFont = font;

  auto* loading = new CG_Image(new (std::nothrow) G_2DImage);
  if (!keep(loading, G_EngineRoot)) return "Failed to create initialization console image";
  IC_LoadingImage = loading;
  if (!G_2DImage::Load(loading->image, "graf\\loading.jpg"))
    return "Failed to load initialization console image (graf/loading.jpg)";

  // The two tables run in parallel: files[i] and failures[i] must name the same picture.
  static const char* const files[4] = {"graf\\vosk.jpg", "graf\\brell.jpg", "graf\\pruna.jpg",
                                       "graf\\siveh.jpg"};
  static const char* const failures[4] = {
      "Failed to load credits screen image (graf/vosk.jpg)",
      "Failed to load credits screen image (graf/brell.jpg)",
      "Failed to load credits screen image (graf/pruna.jpg)",
      "Failed to load credits screen image (graf/siveh.jpg)"};
  for (int i = 0; i < 4; ++i) {
    credits_holders[i] = new CG_Image(new (std::nothrow) G_2DImage);
    if (!keep(credits_holders[i], G_EngineRoot)) {
      credits_holders[i] = nullptr;
      return "Failed to create credits screen image";
    }
    if (!G_2DImage::Load(credits_holders[i]->image, files[i])) return failures[i];
  }

  // Made last because it is handed the main font, which exists only after the steps above.
  IC_Console = new (std::nothrow) IC_ConsoleClass(G_MainFont, G_DEFAULT_TEXT_STYLE);
  if (!IC_Console) return "Failed to create initialization output console";
  return nullptr;
}

void console_line(const char* text) {
  if (IC_Console) IC_Console->AddLine(text);
}

// Start-up steps 7 and 9: Top, Left, Height, Width in this order. The form
// keeps the size the window really got.
void resize_form(TForm1& f, int width, int height) {
  pf_window_set_position(0, 0);
  f.form.height = height;
  f.form.width = width;
  pf_window_set_size(width, height);
  pf_window_get_size(f.form.width, f.form.height);
}

}  // namespace

// On success this returns only when the main loop has ended. Failures differ: a missing timer, a
// cursor that cannot be set or a failed engine object closes the form; a refused display mode or
// GL context returns with the borderless form still open; failed game logic leaves the start-up
// console on the window.
void TForm1::B_StartClick() {
  GU_Sys.show_cursor(false);
  if (!G_StartTimer()) {
    fatal_box("Hardware perfomance counter not supported");
    GU_CloseForm();
    return;
  }
  // Tried out here because update_mouse reads movement by putting the cursor back to the centre in
  // each pass.
  if (!pf_mouse_warp(0, 0)) {
    fatal_box("Unable to set cursor position");
    GU_CloseForm();
    return;
  }
  int width = mode_entry(GU_ModeWidth, ctl(RG_ResSel).item_index, 2);
  int height = mode_entry(GU_ModeHeight, ctl(RG_ResSel).item_index, 2);
  int bpp = mode_entry(GU_ModeBPP, ctl(RG_BPPSel).item_index, 1);
  int channels = mode_entry(GU_ModeChannels, ctl(RG_NCSel).item_index, 1);
  GU_TakePlayerNames(*this);

  for (int c : {RG_ResSel, RG_BPPSel, RG_NCSel, CB_FullScreen, CB_GLInitOrder, CB_SoundOn,
                CB_ReverseStereo, B_Start, L_FMOD, L_EnterName, L_NameIm, L_NameDat, E_NameIm,
                E_NameDat})
    ctl(c).visible = false;
  form.focus = -1;
  form.borderless = true;
  // From now on GU_ProcessMessages sends keys to FormKeyDown and no longer to the launcher's
  // controls.
  started = true;
  pf_text_input(false);
  pf_window_set_borderless(true);

  // The user's check box decides whether the window takes its new size before or after the change
  // of display mode; just one of the two calls below runs.
  bool resize_first = ctl(CB_GLInitOrder).checked;
  if (resize_first) resize_form(*this, width, height);
  if (ctl(CB_FullScreen).checked && !G_SetDisplayMode(width, height, bpp)) {
    G_ReleaseContext();
    pf_show_message("Failed to set screen mode");
    return;
  }
  if (!resize_first) resize_form(*this, width, height);
  // Null means success here; any other result counts as a failure.
  if (G_CreateContext(pf_window()) != nullptr) {
    G_ReleaseContext();
    pf_show_message("GL init error");
    return;
  }
  // A full-screen mode may have changed the size again.
  pf_window_get_size(form.width, form.height);
  G_Setup2D(form.width, form.height);

  if (const char* failure = create_engine_objects(channels)) {
    G_ReleaseContext();
    pf_window_show(false);
    pf_show_message(failure);
    GU_CloseForm();
    return;
  }
  // Borrowed pointers: the images still belong to their holders, which hang on the engine root.
  for (int i = 0; i < 4; ++i) GU_CreditsImages[i] = credits_holders[i]->image;
  console_line(kBanner.c_str());
  console_line(kPrimaryDone.c_str());
  // Without game logic the main loop is not entered and GU_InitOk stays false, so closing the
  // window writes no settings. The plain message loop keeps the console's text on the screen.
  if (!GP_LoadGameLogic()) {
    console_line(kInitFailed.c_str());
    console_line(kAltF4.c_str());
    return;
  }
  console_line(kInitDone.c_str());
  // The constructor only read these texts from the settings file; they are applied now that the
  // game logic has loaded.
  M_LoadMenuState(1, M_DeathmatchState);
  M_LoadMenuState(2, M_CampaignState);
  M_LoadMenuState(0, M_TrainState);
  if (IC_LoadingImage) {
    IC_LoadingImage->Destroy(false);
    delete IC_LoadingImage;
    IC_LoadingImage = nullptr;
  }
  // From here on closing saves the settings. Set any earlier, a close could overwrite the file
  // before the menu states were loaded.
  GU_InitOk = true;
  M_SelectEntry(0, 1);

  GU_PrgState = PRG_STATE_MENU;
  // Started afresh so that the loading time does not count towards the first frame.
  G_StartTimer();
  PRF_ResetFrame();
  GU_RunMainLoop();
}

// ---------------------------------------------------------------------------
// The application and the real calls of the loop
// ---------------------------------------------------------------------------

namespace {

// A black quad at alpha 0.5 halves each colour: 200 becomes 100. Only texturing is switched back
// on; the depth test stays off and blending stays on for what is drawn next.
void darken_world() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  glVertex2i(1023, 0);
  glVertex2i(1023, 767);
  glVertex2i(0, 767);
  glEnd();
  glEnable(GL_TEXTURE_2D);
}

// Draws the form into the window while no GL context is on it: the launcher,
// or the empty borderless form a refused mode or GL set-up leaves behind.
void show_form() {
  if (!Form1 || G_IsContextValid()) return;
  PF_Pixels px;
  pf_form_render(Form1->form, px);
  pf_window_blit(px.px.data(), px.width, px.height);
}

// The window got another size from outside (a window manager, a mode
// change): the view and the mouse centre follow it.
void follow_window_size(int width, int height) {
  // An empty size is ignored, and the view keeps the last usable one.
  if (width <= 0 || height <= 0) return;
  Form1->form.width = width;
  Form1->form.height = height;
  if (G_IsContextValid()) G_Setup2D(width, height);
}

// The focus came back while the game holds the pointer at the centre: it goes
// there at once, so the first frame does not read the way back as a move.
void take_pointer() {
  if (G_IsContextValid()) GU_Sys.set_cursor(G_ScreenWidth >> 1, G_ScreenHeight >> 1);
}

// One window message before the game starts: the launcher's controls.
void launcher_event(const PF_Event& e) {
  PF_Form& f = Form1->form;
  switch (e.kind) {
    case PF_EventKind::KeyDown: pf_form_key_down(f, e.vk, e.shift); break;
    case PF_EventKind::Text: pf_form_text_input(f, cp1251::to_utf8(e.text)); break;
    case PF_EventKind::MouseDown:
      if (e.vk == PF_VK_LBUTTON) pf_form_mouse_down(f, e.x, e.y);
      break;
    default: break;
  }
}

}  // namespace

// Must be called from inside a catch block: the bare throw raises the current exception again to
// find its type, and without one it would end the program.
void GU_ShowException() {
  try {
    throw;
  } catch (const char* text) {
    pf_show_message(text ? text : "");
  } catch (const std::exception& e) {
    pf_show_message(e.what());
  } catch (...) {
    pf_show_message("Unknown exception");
  }
}

// A failure that escapes the handler of one message (the game started by the
// "Start!" click among them) is shown and the messages go on, so the window
// stays open and its close still writes the logs and saves.
void GU_ProcessMessages() {
  // Asked for here as well as in the main loop, so a request also works while the launcher is
  // open.
  GU_TakeCloseRequest();
  pf_pump_messages();
  PF_Event e;
  // The form is checked again for each event, since handling one may close it; events after that
  // are not acted on.
  while (pf_next_event(e) && Form1 && !GU_FormClosed) {
    try {
      if (e.kind == PF_EventKind::Close) {
        GU_CloseForm();
      } else if (started) {
        if (e.kind == PF_EventKind::KeyDown) Form1->FormKeyDown(e.vk);
        if (e.kind == PF_EventKind::Repaint) show_form();
        if (e.kind == PF_EventKind::Resized) follow_window_size(e.x, e.y);
        if (e.kind == PF_EventKind::FocusGained) take_pointer();
      } else {
        // A click on "Start!" runs the whole game inside this call. The messages of the game are
        // then handled by nested calls of this function, which take the branch above.
        launcher_event(e);
        show_form();
      }
    } catch (...) {
      GU_ShowException();
    }
  }
}

// The quit path closes a form the window's close may have closed already; its
// FormClose then runs a second time, saving again.
void GU_CloseForm() {
  // The form object is not deleted here; GU_FormClosed is what ends the message loops.
  if (!Form1) return;
  Form1->FormClose();
  GU_FormClosed = true;
}

void GU_TakeCloseRequest() {
  if (!GU_CloseRequested) return;
  // Cleared before the close, so one request closes once. The script stop is cleared before it
  // too, because the quit path calls the scripts' end handler again.
  GU_CloseRequested = 0;
  script::SC_ClearStop();
  if (Form1 && !GU_FormClosed) GU_Sys.close_form();
}

void GU_RunApplication() {
  show_form();
  while (Form1 && !GU_FormClosed) {
    // While a game runs, this call does not return. Afterwards the loop goes on, which keeps an
    // error screen up until the window is closed; the short sleep keeps the idle loop from using a
    // whole processor.
    GU_ProcessMessages();
    pf_sleep_ms(5);
  }
}

// Filled by position, so the entries must follow the member order of GU_Services. Swapping two of
// the same type, such as screen_width and screen_height, would still compile.
GU_Services GU_Sys = {
    /*start_timer*/ [] { G_StartTimer(); },
    /*elapsed_ms*/ [] { return double(G_GetElapsedMs()); },
    /*sleep_ms*/ pf_sleep_ms,
    /*process_messages*/ GU_ProcessMessages,
    /*close_form*/ GU_CloseForm,
    /*app_active*/ pf_window_has_focus,
    /*get_cursor*/ [](int* x, int* y) { pf_mouse_position(*x, *y); },
    /*set_cursor*/ [](int x, int y) { pf_mouse_warp(x, y); },
    /*screen_width*/ [] { return int(G_ScreenWidth); },
    /*screen_height*/ [] { return int(G_ScreenHeight); },
    /*profiler_frame*/ [] { PRF_EvaluateFrame(); PRF_ResetFrame(); },
    /*music_step*/ S_MP3ProcessStep,
    /*request_menu_music*/ [] { if (M_MenuMusic) S_RequestedMP3 = M_MenuMusic; },
    /*gl_finish*/ [] { glFinish(); },
    /*clear*/ [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); },
    /*swap*/ G_SwapBuffers,
    /*save_screenshot*/ G_SaveScreenshot,
    /*draw_text*/ FE_DrawText,
    /*text_width*/ FE_TextWidth,
    /*darken*/ darken_world,
    /*front_end*/ M_DoFrontEnd,
    /*init_game*/ GP_InitGame,
    /*game_loop*/ GP_DoGameLoop,
    /*end_game*/ GP_EndGame,
    /*redraw_world*/ GP_RedrawWorld,
    /*pre_init_bound*/ [] { return GAME_PRE_INIT_HANDLER != -1; },
    /*pre_init*/ [](int32_t argument) { MainScript.execute(GAME_PRE_INIT_HANDLER, argument); },
    /*dump_machine*/ [](const char* file) { MainScript.dump(file); },
    /*dump_trace*/ CT_DumpTrace,
    /*end_mode*/ GP_EndMode,
    /*play_select*/ FE_PlaySelect,
    /*show_cursor*/ pf_cursor_show,
};
