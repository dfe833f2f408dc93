// View, game-state, menu, high-score, cut-screen and environment-variable
// natives. The environment variables are the natives unit's own; the others
// hand their values to the world view, the game step and the front-end.

#include <cstring>

#include "game/cut_screens.h"
#include "game/game_play.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/screen_text.h"
#include "game/world.h"

// ---------------------------------------------------------------- view and game state

// The view natives store the scripts' values as they are; the visible
// rectangle follows at the game's next own move of the view.
int32_t N_G_GetViewCenter(nw::R<Vector> v) {
  const G1_View& view = G1_World.view;
  v.store(Vector{view.centre_x, view.centre_y, 0.0f});
  return N_TRUE;
}
int32_t N_G_SetViewCenter(nw::F x, nw::F y) {
  G1_World.view.centre_x = x;
  G1_World.view.centre_y = y;
  return N_TRUE;
}
int32_t N_G_GetViewScale() { return N_FloatResult(G1_World.view.scale); }
int32_t N_G_SetViewScale(nw::F s) {
  G1_StoreViewScale(s);
  return N_TRUE;
}
int32_t N_GP_ScreenShake(nw::I v) {
  G1_World.view.shake = v;
  return N_TRUE;
}
int32_t N_L_SetGameState(nw::I mode, nw::I delay) {
  G1_World.end_mode = mode;
  GP_EndDelay = delay;
  return N_TRUE;
}

// ---------------------------------------------------------------- menus

// Texts stay where the scripts keep them; each must lie in the script space.
int32_t N_M_InitMenu(nw::I n) {
  M_SetCurrentMenu(n);
  return N_TRUE;
}

int32_t N_M_ResetMenu(nw::I n) {
  M_ClearMenu(n);
  return N_TRUE;
}

int32_t N_M_AddSwitch(nw::D text, nw::R<int16_t> variable) {
  ST_CheckScriptText(text);
  if (variable) variable.load();
  M_AddEntry(text, variable.addr);
  return N_TRUE;
}

int32_t N_M_AddCase(nw::D text, nw::I value) {
  ST_CheckScriptText(text);
  M_AddEntryCase(text, uint16_t(value));
  return N_TRUE;
}

int32_t N_M_AddCaseDefault(nw::D text, nw::I value) {
  ST_CheckScriptText(text);
  M_AddEntryCaseDefault(text, uint16_t(value));
  return N_TRUE;
}

int32_t N_M_EnableOn(nw::R<int16_t> variable, nw::I value) {
  if (variable) variable.load();
  M_SetEntryEnableOn(variable.addr, uint16_t(value));
  return N_TRUE;
}

int32_t N_M_AddBlankLine() {
  M_AddBlank();
  return N_TRUE;
}

// ---------------------------------------------------------------- high scores

namespace {

int clamp_to(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void copy_name(char (&field)[64], uint32_t text) {
  const std::string s = ST_ScriptText(text, HS_TEXT_MAX);
  std::memcpy(field, s.data(), s.size());
  field[s.size()] = 0;
}

}  // namespace

int32_t N_HS_SetNominationName(nw::I i, nw::D name1, nw::D name2) {
  if (i < 0 || i >= HS_NOMINATIONS) return N_TRUE;  // the names are not read
  ST_CheckScriptText(name1);
  ST_CheckScriptText(name2);
  copy_name(HS_NominationNames[i][0], name1);
  copy_name(HS_NominationNames[i][1], name2);
  return N_TRUE;
}

int32_t N_HS_GetNominationNameS(nw::I i) {
  N_PrintAppend(HS_NominationNames[clamp_to(i, 0, HS_NOMINATIONS - 1)][0]);
  return N_TRUE;
}

int32_t N_HS_GetNominationNameP(nw::I i) {
  N_PrintAppend(HS_NominationNames[clamp_to(i, 0, HS_NOMINATIONS - 1)][1]);
  return N_TRUE;
}

int32_t N_HS_GetEntry(nw::I nomination, nw::I entry) {
  return int32_t(HS_EntryAddress(clamp_to(nomination, 0, HS_NOMINATIONS - 1),
                                 clamp_to(entry, 0, HS_PLACES - 1)));
}

// The print buffer's text is the name; it stays in the buffer.
int32_t N_HS_Insert(nw::L nomination, nw::L position, nw::L score, nw::R<uint8_t> score_text) {
  // An insertion outside the table does nothing, its score text unread.
  if (nomination < 0 || nomination >= HS_NOMINATIONS || position < 0 || position >= HS_PLACES)
    return N_TRUE;
  ST_CheckScriptText(score_text.addr);
  const std::string text = ST_ScriptText(score_text.addr, HS_TEXT_MAX);
  HS_InsertEntry(nomination, position, N_PrintBuffer, text.c_str(), score);
  return N_TRUE;
}

// ---------------------------------------------------------------- cut-screens

int32_t N_GI_AddCutScreen(nw::D text, nw::D picture_a, nw::D alt_a, nw::D picture_b, nw::D alt_b,
                          nw::L slide, nw::D music) {
  ST_CheckScriptText(text);
  return CS_AddCutScreen(M_CutScreen{text, picture_a, alt_a, picture_b, alt_b, slide, music});
}

int32_t N_CS_SetCutScreen(nw::I index, nw::I alternative) {
  CS_SetCutScreen(index, alternative != 0);
  return N_TRUE;
}

// ---------------------------------------------------------------- environment variables

int32_t N_GI_SetEnvVar(uint32_t name, int16_t value) {
  GI_EnvVarSet(script::ScriptSpace::get().load_string(name).c_str(), value);
  return N_TRUE;
}

// The value, sign-extended from 16 bits; a missing name is added with the default.
int32_t N_GI_GetEnvVar(uint32_t name, int16_t default_value) {
  return GI_EnvVarGet(script::ScriptSpace::get().load_string(name).c_str(), default_value);
}
