// The fixture of the effect tests: every pool allocated afresh in an empty,
// garbage-filled Pools region (so nothing relies on a record's old payload),
// the random draws back on the generator and the blood step counter at 0.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/effects_blood.h"
#include "game/effects_random.h"
#include "game/pools.h"
#include "script/space.h"

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script::ScriptSpace& s = script::ScriptSpace::get();
    s.clear(script::Region::Pools);
    const script::RegionInfo& r = s.region(script::Region::Pools);
    std::memset(s.host(r.addr, r.size), 0xAB, r.size);
    ASSERT_NE(G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY), 0u);
    ASSERT_NE(G1_TrailPool.Allocate(G1_TRAIL_CAPACITY), 0u);
    ASSERT_NE(G1_BloodPool.Allocate(G1_BLOOD_CAPACITY), 0u);
    ASSERT_NE(G1_ParticlePool.Allocate(G1_PARTICLE_CAPACITY), 0u);
    ASSERT_NE(G1_DecorationPool.Allocate(G1_DECORATION_CAPACITY), 0u);
    ASSERT_NE(E_EntityPool.Allocate(E_ENTITY_CAPACITY), 0u);
    ASSERT_NE(E_LocationPool.Allocate(E_LOCATION_CAPACITY), 0u);
    Pools_WriteSelfPointers();
    G1_SetDrawSequence({});
    G1_BloodStepCounter = 0;
  }
  void TearDown() override { G1_SetDrawSequence({}); }

  // The payload handles of a pool's used list, oldest first.
  template <class P>
  static std::vector<uint32_t> used(const arrList<P>& pool) {
    std::vector<uint32_t> out;
    for (uint32_t rec = pool.used_head; rec && out.size() <= size_t(pool.capacity);
         rec = pool.next_used(rec))
      out.push_back(arrList<P>::handle_of(rec));
    return out;
  }
  template <class P>
  static P& at(const arrList<P>& pool, uint32_t handle) {
    return *pool.payload(handle);
  }
};
