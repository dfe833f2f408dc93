/*
 * Builds the launcher form, fills it from the settings file and writes the settings back. The
 * constructor creates the controls first, then sets them and the game's globals from the file, and
 * loads the high scores last. Click and change handlers carry later edits from the controls to the
 * sound globals and between controls. SaveSettings gathers controls, globals, the player record
 * and script variables into the file, saves the scores too, and reports failures of both files in
 * one message. Reads and writes of the settings file are placed between pf_file_begin and
 * pf_file_end.
 */
#include "game/launcher_form.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/sound.h"
#include "game/frontend.h"
#include "game/highscore.h"
#include "game/main_loop.h"
#include "game/menus.h"
#include "game/natives.h"
#include "game/players.h"
#include "game/settings_text.h"
#include "game/window_messages.h"
#include "platform/cp1251.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/profile.h"

TForm1* Form1 = nullptr;
bool GU_ShowHelp = false;

namespace {
// Lets SaveSettings stay silent when it meets the same failure text again; the form's constructor
// clears it.
std::string save_failure_shown;  // the last failed save told to the player
}  // namespace

// ---------------------------------------------------------------------------
// The settings file
// ---------------------------------------------------------------------------

namespace {

PF_ProfileFile ini_file{INI_FILE, {}, 0, {}};

constexpr auto kDefaultNameIm = "Просто Дракон"_cp1251;
constexpr auto kDefaultNameDat = "Просто Дракону"_cp1251;
// Limits both reading and writing, so a save never produces more variables than the next start
// reads back.
constexpr int kMaxVars = 1024;

int32_t ini_int(const char* def, const char* section, const char* key) {
  return GU_LeadingInt(INI_GetString(def, section, key));
}

// A radio group's index from the file; one outside the group's items gives
// the default index.
int ini_index(const char* def, const char* section, const char* key, int items) {
  int32_t v = ini_int(def, section, key);
  // Protects the radio groups from a hand-edited file: with 4 items and default "2", a stored 7
  // gives 2, and so does -1.
  return (v >= 0 && v < items) ? v : GU_LeadingInt(def);
}

}  // namespace

const char* INI_GetString(const char* def, const char* section, const char* key) {
  // One buffer serves every call, so a result must be used or copied before the next
  // INI_GetString.
  static std::string buffer;
  buffer = pf_file_get(ini_file, section, key, def);
  return buffer.c_str();
}

void INI_SetString(const char* value, const char* section, const char* key) {
  pf_file_set(ini_file, section, key, value);
}

void INI_SetInt(int32_t value, const char* section, const char* key) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  INI_SetString(text, section, key);
}

// Splits at the first ';', so "speed;12" gives the name "speed" and the value 12. A missing ';',
// an empty name or a value that does not scan gives false and leaves both outputs untouched.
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
  // The line is filled in before the checks, so it may be used only when the function returns
  // true.
  line = name + number;
  if (name.empty() || name.find_first_of(";\r\n") != std::string::npos) return false;
  // Tries the real write and read on a throwaway profile in memory, so the check follows the
  // reader's own trimming and cutting rules without copying them here. If a leading space is
  // trimmed away, for example, n differs from name and the variable is refused.
  PF_Profile probe;
  pf_profile_set(probe, "Vars", "Var0", line);
  std::string back = pf_profile_get(probe, "Vars", "Var0", "");
  std::string n;
  int32_t v;
  return GU_ParseVar(back.c_str(), n, v) && n == name && int16_t(v) == value;
}

void read_vars() {
  char key[16];
  for (int i = 0; i < kMaxVars; ++i) {
    std::snprintf(key, sizeof key, "Var%d", i);
    std::string name;
    int32_t value;
    // The first key that is missing or does not parse ends the list: the default "" has no ';' and
    // so fails. Variables must therefore be numbered without gaps.
    if (!GU_ParseVar(INI_GetString("", "Vars", key), name, value)) break;
    // Clamped before narrowing, so a stored 40000 becomes 32767 and does not wrap to -25536. If a
    // name occurs twice, the later key wins.
    GI_EnvVars[name] = int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
  }
}

void write_vars() {
  char key[16];
  int i = 0;
  std::string line;
  for (const auto& [name, value] : GI_EnvVars) {
    if (i == kMaxVars) break;
    if (!var_reads_back(name, value, line)) continue;
    // The number grows only for variables that are written. A skipped one leaves no gap, which
    // would make read_vars stop early.
    std::snprintf(key, sizeof key, "Var%d", i++);
    INI_SetString(line.c_str(), "Vars", key);
  }
}

// The result of unlink is ignored, so a file that does not exist is no error.
void delete_log(const char* name) { ::unlink(pf_resolve_path(name).c_str()); }

// The dialog line of a settings or high-score file that could not be saved.
std::string save_failure_line(const char* file, const std::string& reason) {
  std::string name = file;
  // Removes the leading ".\" so that the message shows the bare file name.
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
  // Labels get tab order -1, outside the 0 to 9 used by the controls the player can operate.
  PF_Control c = make(PF_ControlKind::Label, name, caption, left, top, width, height, -1);
  c.align = align;
  return c;
}

}  // namespace

// Adds each control and keeps the handle that pf_form_add returns, which t.ctl later turns back
// into the control. The selections made here are starting values; the constructor of TForm1
// replaces the stored ones from the settings file.
void GU_CreateControls(TForm1& t) {
  PF_Form& f = t.form;
  f.caption = "Gromvale War 1.00";
  f.width = 318;
  f.height = 274;
  using K = PF_ControlKind;
  // Index 2 selects "1024x768", the same choice the constructor falls back to when the file has no
  // resolution. The file stores the index and not the text, so reordering the items would change
  // the meaning of saved settings.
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

  // The handlers are attached once the controls are on the form. They hold a reference to t, so
  // the TForm1 must stay at its address for as long as they can run.
  t.ctl(t.CB_SoundOn).on_click = [&t] { t.CB_SoundOnClick(); };
  t.ctl(t.CB_ReverseStereo).on_click = [&t] { t.CB_ReverseStereoClick(); };
  t.ctl(t.CB_GLInitOrder).on_click = [&t] { t.CB_GLInitOrderClick(); };
  t.ctl(t.E_NameIm).on_change = [&t] { t.E_NameImChange(); };
  t.ctl(t.B_Start).on_click = [&t] { t.B_StartClick(); };
  pf_form_focus_first(f);
}

// The controls must exist before any setting is applied, since each pf_*_set call below needs its
// handle.
TForm1::TForm1() {
  GU_CreateControls(*this);
  GU_Started = false;
  save_failure_shown.clear();
  GU_FormClosed = false;

  delete_log("fc_log.txt");
  delete_log("exit_log.txt");
  delete_log("$qel_ct.txt");

  pf_file_begin(ini_file);
  pf_check_set(form, CB_FullScreen, ini_int("0", "Display", "Full Screen") != 0);
  pf_check_set(form, CB_GLInitOrder, ini_int("0", "Display", "GL Init Order") != 0);
  // The last argument must equal the number of items GU_CreateControls gives the group: 2 colour
  // depths, 4 resolutions and 4 channel counts. Too small a number would reject valid saved
  // choices, too large a one would let through an index with no item.
  pf_radio_set_index(form, RG_BPPSel, ini_index("1", "Display", "BPP Index", 2));
  pf_radio_set_index(form, RG_ResSel, ini_index("2", "Display", "Resolution Index", 4));
  pf_check_set(form, CB_SoundOn, ini_int("1", "Sound", "Sound On") != 0);
  pf_check_set(form, CB_ReverseStereo, ini_int("0", "Sound", "Reverse Stereo") != 0);
  S_MusicVolume = ini_int("255", "Sound", "Music Volume");
  S_SoundVolume = ini_int("200", "Sound", "Sound Volume");
  pf_radio_set_index(form, RG_NCSel, ini_index("1", "Sound", "Channels Index", 4));
  // Called directly so that the caption fits the loaded state, as the control is created with the
  // caption of the checked one.
  CB_GLInitOrderClick();

  // The three states are copied into their own arrays, cut to M_STATE_TEXT_SIZE, because each
  // INI_GetString call overwrites the result of the one before.
  GU_CopyText(M_DeathmatchState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Deathmatch"));
  GU_CopyText(M_CampaignState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Campaign"));
  GU_CopyText(M_TrainState, M_STATE_TEXT_SIZE, INI_GetString("", "GameTypeSettings", "Train"));

  // Defaults to 1, while SaveSettings writes 0, so the help is chosen as the opening screen until
  // settings have been saved once.
  GU_ShowHelp = ini_int("1", "Profile", "Show Help") != 0;
  pf_edit_set_text(form, E_NameIm, INI_GetString(kDefaultNameIm.c_str(), "Profile", "NameIm"));
  // Set after E_NameIm, whose change handler overwrites this box. In the other order the stored
  // dative could be replaced by the nominative.
  pf_edit_set_text(form, E_NameDat, INI_GetString(kDefaultNameDat.c_str(), "Profile", "NameDat"));

  read_vars();
  pf_file_end(ini_file);

  if (GU_ShowHelp) M_FrontEndScreen = 4;
  HS_Load();
}

TForm1::~TForm1() { GU_Sys.show_cursor(true); }

// Saves both files even if the first one fails, and collects the failure lines before showing
// anything, so the player sees at most one dialog per call.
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
  // The names come from the player record and not from the edit boxes, so what is saved is what
  // the record holds at this moment.
  const L_Player* player = L_GetPlayerRecord();
  char name[34];
  GU_CopyText(name, sizeof name, player->name_im);
  INI_SetString(name, "Profile", "NameIm");
  GU_CopyText(name, sizeof name, player->name_dat);
  INI_SetString(name, "Profile", "NameDat");
  // Must come before pf_file_end, like the other settings, to be part of the same save.
  write_vars();
  std::string failure;
  if (!pf_file_end(ini_file)) failure = save_failure_line(INI_FILE, ini_file.save_error);
  std::string hsc_reason;
  if (!HS_Save(&hsc_reason)) {
    // Puts the second failure on its own line when both files could not be saved.
    if (!failure.empty()) failure += "\n";
    failure += save_failure_line(HSC_FILE, hsc_reason);
  }
  // The quit path saves twice; the same failure is told once.
  if (!failure.empty() && failure != save_failure_shown) {
    // Remembered before the dialog opens. A different failure text is still shown, for example
    // when the second save fails for another reason.
    save_failure_shown = failure;
    pf_show_message(failure, {}, PF_MessageKind::Error);
  }
}

void TForm1::CB_SoundOnClick() {
  S_SoundOn = ctl(CB_SoundOn).checked;
  // Reverse stereo can be changed only while sound is on; its check mark is kept while the box is
  // disabled.
  ctl(CB_ReverseStereo).enabled = S_SoundOn;
}

void TForm1::CB_ReverseStereoClick() { S_ReverseStereo = ctl(CB_ReverseStereo).checked; }

void TForm1::CB_GLInitOrderClick() {
  // The caption names the order that is in force, so it has to be renewed whenever the check mark
  // changes.
  ctl(CB_GLInitOrder).caption = ctl(CB_GLInitOrder).checked ? "Resize before change resolution"
                                                            : "Resize after change resolution";
}

// Offers the nominative as a starting text for the dative. Each later change of the nominative
// replaces a dative typed by hand, so the player has to fill in the dative last.
void TForm1::E_NameImChange() { pf_edit_set_text(form, E_NameDat, ctl(E_NameIm).text); }
