// TEMPORARY (branches i16/i18 only, never on main): minimal stand-ins of the
// units the game step and the redraw call that land with other branches.
// When a branch that defines one of these is merged, delete its stand-in here
// (and its declaration in pending_units.h); delete both files once empty.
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
