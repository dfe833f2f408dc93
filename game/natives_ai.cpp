// AI-location natives: the slots of an entity, the collects and the list,
// the closest search, the weighted sum, the shot line and the locks.
// Location and entity handles are checked to be records in use of their
// pools; a bad one ends the run with "<native>: bad handle".

#include <cstring>

#include "game/ai_locations.h"
#include "game/entities.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "script/space.h"

namespace {

E_Entity& entity(nw::R<E_Entity> e) { return *E_CheckEntity(e.addr); }

AI_Location& location(nw::R<AI_Location> l) {
  AI_Location* p = AIL_Location(l.addr);
  if (!p) E_ThrowBadHandle();
  return *p;
}

void store_handle(uint32_t variable, uint32_t handle) {
  script::ScriptSpace::get().store<uint32_t>(variable, handle);
}

}  // namespace

int32_t N_GPE_GetLocation(nw::R<E_Entity> e, nw::I slot, nw::D variable) {
  uint32_t handle = AIL_GetSlotLocation(entity(e), slot);
  store_handle(variable, handle);
  if (!handle) throw "E_AddLocation: no more free locations, or wrong index";
  return N_TRUE;
}

int32_t N_GPE_RemoveLocation(nw::R<E_Entity> e, nw::I slot) {
  AIL_RemoveSlotLocation(entity(e), slot);
  return N_TRUE;
}

int32_t N_AIL_GetLocations(nw::R<E_Entity> e, nw::F x, nw::F y) {
  E_Entity& asker = entity(e);
  return AIL_CollectLocationsAt(e.addr, asker.flags, x, y);
}

int32_t N_AIL_GetLocationsByCode(nw::I code) { return AIL_CollectLocationsByCode(code); }

// An index outside the current list gives 0.
int32_t N_AIL_Loc(nw::D variable, nw::I i) {
  store_handle(variable, AIL_ListEntry(i));
  return N_TRUE;
}

// The whole array must lie in the script memory; its non-null entries must
// be live locations.
int32_t N_AIL_FindClosestLoc(nw::F x, nw::F y, nw::D list, nw::I count) {
  if (count <= 0) return -1;
  const uint32_t bytes = uint32_t(count) * 4u;
  const uint8_t* p = script::ScriptSpace::get().host(list, bytes);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t h;
    std::memcpy(&h, p + 4 * i, 4);
    if (h && !AIL_Location(h)) E_ThrowBadHandle();
  }
  return AIL_FindClosestLocation(p, count, x, y);
}

int32_t N_GPE_LockLocation(nw::R<AI_Location> loc, nw::R<E_Entity> e) {
  if (loc.addr && e.addr) AIL_Lock(location(loc), entity(e));
  return N_TRUE;
}

int32_t N_GPE_LockLocationC(nw::R<AI_Location> loc, nw::R<E_Entity> e, nw::F priority) {
  if (loc.addr && e.addr) AIL_LockWithPriority(location(loc), entity(e), priority);
  return N_TRUE;
}

int32_t N_AIL_UnlockLocation(nw::R<E_Entity> e) {
  if (e.addr) AIL_ReleaseLock(entity(e));
  return N_TRUE;
}

int32_t N_AIL_GetSumFromLocs(nw::F x, nw::F y, nw::F weight, nw::R<Vector> position,
                             nw::R<AIL_Filter> filter, nw::D variable, nw::R<float> value) {
  Vector pos = position.load();
  float v = value.load();
  AIL_Filter f = filter.load();
  AIL_SumFromLocations(x, y, weight, f, pos, v, variable);
  position.store(pos);
  value.store(v);
  return N_TRUE;
}

int32_t N_AIL_TestShotLine(nw::R<ETSL_Params> params) {
  return AIL_TraceShotLine(params.load()) ? N_TRUE : 0;
}
