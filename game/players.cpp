/*
 * Returns a host view of the record at the Player region's base.
 */
#include "game/players.h"

#include "script/space.h"

L_Player* L_GetPlayerRecord() {
  script::ScriptSpace& s = script::ScriptSpace::get();
  return reinterpret_cast<L_Player*>(s.host(s.base(script::Region::Player), sizeof(L_Player)));
}
