// View, game-state, menu, high-score, cut-screen and environment-variable
// natives. The environment variables are the natives unit's own; the others
// hand their values to the world view, the game step and the front-end and
// throw "native '%s' is not built yet" until those units land.

#include "game/game_play.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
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

int32_t N_M_InitMenu(nw::I n) { N_NotBuilt(); }
int32_t N_M_ResetMenu(nw::I n) { N_NotBuilt(); }
int32_t N_M_AddSwitch(nw::D text, nw::R<int16_t> variable) { N_NotBuilt(); }
int32_t N_M_AddCase(nw::D text, nw::I value) { N_NotBuilt(); }
int32_t N_M_AddCaseDefault(nw::D text, nw::I value) { N_NotBuilt(); }
int32_t N_M_EnableOn(nw::R<int16_t> variable, nw::I value) { N_NotBuilt(); }
int32_t N_M_AddBlankLine() { N_NotBuilt(); }
int32_t N_HS_SetNominationName(nw::I i, nw::D name1, nw::D name2) { N_NotBuilt(); }
int32_t N_HS_GetNominationNameS(nw::I i) { N_NotBuilt(); }
int32_t N_HS_GetNominationNameP(nw::I i) { N_NotBuilt(); }
int32_t N_HS_GetEntry(nw::I nomination, nw::I entry) { N_NotBuilt(); }
int32_t N_HS_Insert(nw::L nomination, nw::L position, nw::L score, nw::R<uint8_t> score_text) { N_NotBuilt(); }
int32_t N_GI_AddCutScreen(nw::D text, nw::D picture_a, nw::D alt_a, nw::D picture_b, nw::D alt_b, nw::L slide, nw::D music) { N_NotBuilt(); }
int32_t N_CS_SetCutScreen(nw::I index, nw::I alternative) { N_NotBuilt(); }

// ---------------------------------------------------------------- environment variables

int32_t N_GI_SetEnvVar(uint32_t name, int16_t value) {
  GI_EnvVarSet(script::ScriptSpace::get().load_string(name).c_str(), value);
  return N_TRUE;
}

// The value, sign-extended from 16 bits; a missing name is added with the default.
int32_t N_GI_GetEnvVar(uint32_t name, int16_t default_value) {
  return GI_EnvVarGet(script::ScriptSpace::get().load_string(name).c_str(), default_value);
}
