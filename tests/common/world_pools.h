// A fresh world for the benchmarks and fuzz targets, which do not link the
// test helpers (tests use world_fixture.h): the world record rebuilt, the
// graphic, entity and AI-location pools allocated anew at full capacity in
// the Pools region, the class and state tables and every cell list empty.
#pragma once

#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/pools.h"
#include "game/world.h"
#include "script/space.h"

inline bool TW_FreshWorld() {
  G1_ResetWorld();
  script::ScriptSpace::get().clear(script::Region::Pools);
  G1_GraphicPool = {};
  E_EntityPool = {};
  E_LocationPool = {};
  if (!G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY) || !E_EntityPool.Allocate(E_ENTITY_CAPACITY) ||
      !E_LocationPool.Allocate(E_LOCATION_CAPACITY))
    return false;
  Pools_WriteSelfPointers();
  E_ResetTables();
  E_ClearWorld();
  return true;
}
