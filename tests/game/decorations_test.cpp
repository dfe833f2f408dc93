// Decorations: their corners, the texture's own size, a full pool, and the
// map reset with its random decorations, emptied pools and rebuilt cells.
#include <gtest/gtest.h>

#include <array>

#include "effects_fixture.h"
#include "game/decorations.h"
#include "game/effects_particles.h"
#include "game/trails.h"

namespace {

using script::Region;
using script::ScriptSpace;

TEST_F(EffectsDrawTest, DecorationCornersTurnAboutTheirCentre) {
  // A quarter turn takes corner 0 from (x - hw, y - hh) to (x + hh, y - hw).
  G1_Decoration d;
  G1_BuildDecoration(d, 300, 200, texture_handle, 90.0f, 1, 2, 3, 20.0f, 10.0f);
  const float want[8] = {310, 180, 310, 220, 290, 220, 290, 180};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(d.corners[i], want[i], 1e-4f) << i;
  EXPECT_EQ(+d.texture, texture_handle);
  EXPECT_EQ(d.red, 1);
  EXPECT_EQ(d.green, 2);
  EXPECT_EQ(d.blue, 3);
  // Half-sizes not above 0 take the texture's size: 64 x 32 spans 128 x 64.
  G1_BuildDecoration(d, 0, 0, texture_handle, 0.0f, 0, 0, 0, 0.0f, -3.0f);
  EXPECT_EQ(+d.corners[0], -64.0f);
  EXPECT_EQ(+d.corners[1], -32.0f);
  EXPECT_EQ(+d.corners[4], 64.0f);
  EXPECT_EQ(+d.corners[5], 32.0f);
  // Without a loaded texture there is no size to take.
  G1_BuildDecoration(d, 5, 6, 0, 0.0f, 0, 0, 0, 0.0f, 0.0f);
  for (int i = 0; i < 8; i += 2) EXPECT_EQ(+d.corners[i], 5.0f);
}

TEST_F(EffectsDrawTest, FullDecorationPoolDropsTheRest) {
  for (int i = 0; i < G1_DECORATION_CAPACITY; ++i)
    ASSERT_NE(G1_AddDecorationI(texture_handle, 0, i, 0, 1, 1, 1, 4, 4), 0u);
  EXPECT_EQ(G1_AddDecorationI(texture_handle, 0, -99, 0, 1, 1, 1, 4, 4), 0u);
  const std::vector<uint32_t> all = used(G1_DecorationPool);
  ASSERT_EQ(all.size(), size_t(G1_DECORATION_CAPACITY));
  EXPECT_EQ(+at(G1_DecorationPool, all.back()).corners[0], 255.0f - 4.0f);
}

class ClearMapTest : public EffectsDrawTest {
 protected:
  uint32_t array = 0;
  G_Texture second;
  uint32_t second_handle = 0;
  void SetUp() override {
    EffectsDrawTest::SetUp();
    second.u_step = 1.0f / 8.0f;
    second.v_step = 1.0f / 8.0f;
    second_handle = G_TextureHandles.add(&second);
    array = ScriptSpace::get().allocate(Region::Scratch, 8, 4);
    ScriptSpace::get().store<uint32_t>(array, texture_handle);
    ScriptSpace::get().store<uint32_t>(array + 4, second_handle);
    G1_World.map_dim_x = 10;
    G1_World.map_dim_y = 4;
    G1_World.map_cell_size = 50;
  }
  void TearDown() override {
    G_TextureHandles.remove(second_handle);
    EffectsDrawTest::TearDown();
  }
  // Something in every effect pool, and every cell of the grid marked.
  void fill_world() {
    G1_AddDecorationI(texture_handle, 0, 0, 0, 1, 1, 1, 4, 4);
    G1_Particle p{};
    p.life = 9;
    G1_AddParticle(p);
    G1_SpawnBlood(G1_BloodFromScript(0, 0, 8, 0, 0, 9));
    G1_GetAndInitTrail(0x00500000);
    for (int row = 0; row < G1_GRID_DIM; ++row)
      for (int col = 0; col < G1_GRID_DIM; ++col) {
        G1_MapCell* c = G1_GetMapCell(col, row);
        c->flags = 3;
        c->red = 7;
        c->reserved0 = 0xDEAD;
      }
  }
};

TEST_F(ClearMapTest, EmptiesThePoolsAndRebuildsTheMapArea) {
  for (int32_t count : {0, -5}) {
    fill_world();
    const uint32_t trail = used(G1_TrailPool)[0];
    G1_ClearMap(array, count, 2);
    EXPECT_EQ(G1_DrawCount(), 0u);
    EXPECT_TRUE(used(G1_DecorationPool).empty());
    EXPECT_TRUE(used(G1_ParticlePool).empty());
    EXPECT_TRUE(used(G1_BloodPool).empty());
    EXPECT_TRUE(used(G1_TrailPool).empty());
    EXPECT_EQ(+G1_TrailPool.payload(trail)->owner, 0u);  // no longer anyone's
    // Handed out again from the start of each pool.
    EXPECT_EQ(G1_ParticlePool.free_head, G1_ParticlePool.record(0));
    EXPECT_EQ(G1_BloodPool.high_water, 0);
    for (int row = 0; row < 6; ++row)
      for (int col = 0; col < 12; ++col) {
        const G1_MapCell* c = G1_GetMapCell(col, row);
        const bool in_map = col < 10 && row < 4;
        EXPECT_EQ(+c->flags, in_map ? 0 : 3) << col << "," << row;
        EXPECT_EQ(c->red, in_map ? 255 : 7);
        EXPECT_EQ(+c->reserved0, in_map ? 0u : 0xDEADu);
      }
  }
  // The step counter of the blood keeps counting across a reset.
  G1_BloodStepCounter = 41;
  G1_ClearMap(0, 0, 0);
  EXPECT_EQ(G1_BloodStepCounter, 41u);
}

TEST_F(ClearMapTest, RandomDecorationsTakeTheirDrawsInOrder) {
  // Per decoration: angle, red, green, blue, texture, y, x.
  const std::array<int32_t, 14> draws = {
      450, 1, 0, 3, 3, 230, 1010,  // 90 degrees, (255, 0, 255), texture 1, y 30, x 10
      7, 0, 1, 0, 0, 199, 499};    // 7 degrees, (0, 255, 0), texture 0, y 199, x 499
  G1_SetDrawSequence(draws);
  G1_ClearMap(array, 2, 2);
  EXPECT_EQ(G1_DrawCount(), 14u);
  ASSERT_EQ(used(G1_DecorationPool).size(), 2u);
  const G1_Decoration a = at(G1_DecorationPool, used(G1_DecorationPool)[0]);
  EXPECT_EQ(+a.texture, second_handle);
  EXPECT_EQ(a.red, 255);
  EXPECT_EQ(a.green, 0);
  EXPECT_EQ(a.blue, 255);
  // The 8 x 8 texture's own size, turned a quarter about (10, 30).
  EXPECT_NEAR(a.corners[0], 10.0f + 8.0f, 1e-4f);
  EXPECT_NEAR(a.corners[1], 30.0f - 8.0f, 1e-4f);
  const G1_Decoration b = at(G1_DecorationPool, used(G1_DecorationPool)[1]);
  EXPECT_EQ(+b.texture, texture_handle);
  EXPECT_EQ(b.green, 255);
  G1_Decoration want;
  G1_BuildDecoration(want, 499, 199, texture_handle, 7.0f, 0, 255, 0, 0, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(+b.corners[i], +want.corners[i]);

  // A texture count of 0 takes the first texture and makes no draw for it.
  G1_SetDrawSequence(draws);
  G1_ClearMap(array, 3, 0);
  EXPECT_EQ(G1_DrawCount(), 18u);
  for (uint32_t h : used(G1_DecorationPool))
    EXPECT_EQ(+at(G1_DecorationPool, h).texture, texture_handle);
  // A negative texture count picks among as many entries, never before the array.
  G1_SetDrawSequence(std::array<int32_t, 7>{0, 0, 0, 0, 3, 0, 0});
  G1_ClearMap(array, 1, -2);
  EXPECT_EQ(+at(G1_DecorationPool, used(G1_DecorationPool)[0]).texture, second_handle);
  // No array: decorations without a texture (drawn as nothing).
  G1_ClearMap(0, 2, 2);
  EXPECT_EQ(used(G1_DecorationPool).size(), 2u);
  EXPECT_EQ(+at(G1_DecorationPool, used(G1_DecorationPool)[0]).texture, 0u);
  // More than the pool holds: the first 256 stay.
  G1_SetDrawSequence({});
  G1_ClearMap(array, 300, 2);
  EXPECT_EQ(used(G1_DecorationPool).size(), size_t(G1_DECORATION_CAPACITY));
}

TEST_F(ClearMapTest, EmptyMapSpanMakesNoPositionDraw) {
  G1_World.map_cell_size = 0;  // the products are 0: no draw for y or x
  G1_SetDrawSequence(std::array<int32_t, 5>{0, 0, 0, 0, 0});
  G1_ClearMap(array, 1, 1);
  EXPECT_EQ(G1_DrawCount(), 5u);
  const G1_Decoration d = at(G1_DecorationPool, used(G1_DecorationPool)[0]);
  EXPECT_EQ(+d.corners[0], -64.0f);
  EXPECT_EQ(+d.corners[1], -32.0f);
}

}  // namespace
