// TEMPORARY (branch i16 only): minimal stand-ins of the units the game step
// calls that land with other branches; removed at the merge.
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/pending_units.h"
#include "game/script_call.h"

void CT_ResetStamps() {}
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz) {
  Vector3f p = e->pos;
  E_RelocateEntity(e, p.x + dx, p.y + dy, p.z + dz);
}
void E_PushOutOfWalls(E_Entity*) {}
void G1_ProcessParticles() {}
void G1_ProcessBlood() {}
void G1_ProcessTrails() {}
