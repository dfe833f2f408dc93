// The fixture of the effect tests: every pool allocated afresh in an empty,
// garbage-filled Pools region (so nothing relies on a record's old payload),
// the random draws back on the generator and the blood step counter at 0.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/effects_blood.h"
#include "game/effects_random.h"
#include "common/recording_sink.h"
#include "engine/texture.h"
#include "game/pools.h"
#include "game/resource_load.h"
#include "game/world.h"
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

// With the world rebuilt, the view at (0, 0) with scale 1 and a tilt whose
// cosine and sine are exact (0.5 and 0.875), so screen points are exact; a
// 64 x 32 one-frame texture without GL stands as the shadow texture.
class EffectsDrawTest : public EffectsTest {
 protected:
  G_Texture texture;
  uint32_t texture_handle = 0;
  RecordingSink sink;

  void SetUp() override {
    EffectsTest::SetUp();
    G1_ResetWorld();
    G1_World.view.tilt_cos = 0.5f;
    G1_World.view.tilt_sin = 0.875f;
    G1_SetViewScale(1.0f);
    G1_SetViewCenter(0.0f, 0.0f);
    texture.u_step = 1.0f / 64.0f;
    texture.v_step = 1.0f / 32.0f;
    texture_handle = G_TextureHandles.add(&texture);
    G1_World.shadow_texture = texture_handle;
  }
  void TearDown() override {
    G_TextureHandles.remove(texture_handle);
    G1_ResetWorld();
    EffectsTest::TearDown();
  }
  std::vector<RecordedOp> quads() const { return sink.of(RecordedOp::Quad); }
};
