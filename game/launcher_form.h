// The launcher form TForm1: the program's one window, its controls and their
// handlers, and the settings file "gromvale.ini" that the form reads when it
// is made and writes at the end of a run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/form.h"

inline constexpr const char* INI_FILE = ".\\gromvale.ini";

// The settings file, read and written key by key; the value lives in one
// static buffer that the next call overwrites.
const char* INI_GetString(const char* def, const char* section, const char* key);
void INI_SetString(const char* value, const char* section, const char* key);
void INI_SetInt(int32_t value, const char* section, const char* key);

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

// Builds the form's controls at their places with their captions, items,
// initial states and tab order (the first part of the constructor).
void GU_CreateControls(TForm1& f);

// A [Vars] value: a name up to the first ';', the ';', a decimal number
// (the pattern "%[^;];%d"). False when it does not give both.
bool GU_ParseVar(const char* text, std::string& name, int32_t& value);
