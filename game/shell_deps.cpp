#include "game/shell_deps.h"

#include "script/space.h"

L_Player* L_GetPlayerRecord() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  return reinterpret_cast<L_Player*>(s.host(s.base(script::Region::Player), sizeof(L_Player)));
}

int32_t GP_LocalPlayer = 0;
// ---------------------------------------------------------------------------
// Game play, the script machine's calls and the media the loop draws with.
// ---------------------------------------------------------------------------

#include "game/game_u.h"

bool GP_InitGame(int32_t, int32_t) {
  GU_SetError("game play is not built yet: no game can start");
  return false;
}
int32_t GP_DoGameLoop() {
  GU_SetError("game play is not built yet: the game step cannot run");
  return 2;
}
void GP_EndGame(int32_t) {}
int32_t GP_RedrawWorld() {
  GU_SetError("game play is not built yet: the world cannot be drawn");
  return 2;
}
int32_t GP_EndMode() { return 0; }

