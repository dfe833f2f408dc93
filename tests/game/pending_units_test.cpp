// TEMPORARY (branch i16 only): minimal stand-ins of the units the game step
// calls that land with other branches; removed at the merge.
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/pending_units.h"
#include "game/script_call.h"

void E_SetState(E_Entity* e, E_State* s) {
  E_State* old = E_FindState(e->state.addr);
  uint32_t sh = s ? script::ScriptSpace::get().addr_of(s) : 0;
  if (old && old->LeaveFunc != -1) SC_Execute(old->LeaveFunc, E_HandleOf(e), sh);
  e->state.addr = sh;
  if (!s) return;
  e->steps_left = s->duration;
  e->next_state.addr = s->next.addr;
  if (s->EnterFunc != -1) SC_Execute(s->EnterFunc, E_HandleOf(e), sh);
}
void E_UpdateEntitySounds(E_Entity*) {}
void CT_ResetStamps() {}
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz) {
  Vector3f p = e->pos;
  E_RelocateEntity(e, p.x + dx, p.y + dy, p.z + dz);
}
void E_PushOutOfWalls(E_Entity*) {}
void G1_ProcessParticles() {}
void G1_ProcessBlood() {}
void G1_ProcessTrails() {}
