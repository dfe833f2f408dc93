#include "game/shell_deps.h"

#include "script/space.h"

L_Player* L_GetPlayerRecord() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  return reinterpret_cast<L_Player*>(s.host(s.base(script::Region::Player), sizeof(L_Player)));
}

// ---------------------------------------------------------------------------
// Game play, the script machine's calls and the media the loop draws with.
// ---------------------------------------------------------------------------

#include "game/game_u.h"

int32_t GP_RedrawWorld() {
  GU_SetError("game play is not built yet: the world cannot be drawn");
  return 2;
}

