// The effect natives through small Qel programs on the machine: trails of
// entities and their segments, particle bursts, blood spots, decorations,
// the handles they refuse and the parameter byte totals they check.
#include <gtest/gtest.h>
#include "../common/native_check.h"

#include <cstring>
#include <string>

#include "../script/qel_helpers.h"
#include "effects_fixture.h"
#include "game/entities.h"
#include "game/natives.h"
#include "game/trails.h"

using namespace script;

namespace {

const char* const kProgram = R"(
align 1;
struct Vector { float x, y, z; }
struct Matrix { float m[16]; }
struct E_Entity { byte alive; dword age, self, cell_prev, cell_next, eclass, graphic, trail; }
struct G1_TrailSeg {
  Vector centre, half_width;
  byte red, green, blue, alpha;
  float width_factor, alpha_factor, width_decay, alpha_decay;
  byte life, thin;
}
struct G1_Trail { G1_TrailSeg segs[32]; dword owner; long head; }
struct G1_SpawnParticleInfo {
  byte life, life_s, delay, delay_s, size, size_s, gravity, gravity_s, stretch, stretch_s;
  byte distance;
  Vector start, velocity;
  byte start_s[3], velocity_s[3];
  byte red, red_s, green, green_s, blue, blue_s, alpha, alpha_s;
  tiny tail, tail_s;
  byte alpha_decay, alpha_decay_s, tail_decay, tail_decay_s, size_decay, size_decay_s;
  Matrix placement;
}
vars { dword t; G1_Trail &tr; G1_TrailSeg seg; G1_SpawnParticleInfo info; }

func get_trail(E_Entity &e) { GPE_GetTrail(e, &t); return t; }
func init_trail(E_Entity &e) { GPE_GetAndInitTrail(e, &t); return t; }
func init_none() { t := 77; GPE_GetAndInitTrail(E_Entity&(0), &t); return t; }
func forget(E_Entity &e) { return GPE_ReleaseTrail(e); }
func add_seg(dword trail; long x) {
  seg.centre.x := .#x;
  seg.red := 200;
  seg.alpha := 150;
  seg.life := 3;
  &tr := trail;
  return GPT_AddTrailSeg(tr, seg);
}
func burst(long n) {
  info.life := 20;
  info.size := 64;
  info.red := 250;
  info.alpha := 99;
  info.distance := 12;
  info.start.x := 5.0;
  info.velocity.z := 0.0 .-. 2.0;
  info.placement.m[0] := 1.0;
  info.placement.m[5] := 1.0;
  info.placement.m[10] := 1.0;
  info.placement.m[15] := 1.0;
  info.placement.m[12] := 100.0;
  return GPP_SpawnParticles(info, n, n);
}
func blood(long b2) { return GPB_SpawnBlood(10.0, 20.0, 8, b2, 3, 200); }
func decorate(dword texture) {
  return MI_AddDecoration(texture, 100, 200, 90, 255, 128, 300, 10.0, 5.0);
}
)";

class EffectNativesTest : public EffectsDrawTest {
 protected:
  void SetUp() override {
    EffectsDrawTest::SetUp();
    NativesUnit_InitStatics();
    G1_World.shadow_texture = texture_handle;
    for (int i = 0; i < N_NATIVE_COUNT; ++i) N_NativeTable[i].par_bytes = -1;
    qeltest::Compiled c = qeltest::compile_text(kProgram);
    ASSERT_TRUE(c.ok) << c.error;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
  }
  void TearDown() override {
    QC_SetNativeTable(nullptr);
    QC_Reset();
    NativesUnit_FreeStatics();
    EffectsDrawTest::TearDown();
  }
  template <class... A>
  int32_t run(const char* name, A... args) {
    const int32_t f = QC_FindFunction(name);
    EXPECT_GE(f, 0) << name;
    return MainScript.execute(f, uint32_t(args)...);
  }
  template <class... A>
  std::string error(const char* name, A... args) {
    try {
      run(name, args...);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
  static uint32_t handle(E_Entity* e) { return E_HandleOf(e); }
};

TEST_F(EffectNativesTest, EntityTrails) {
  E_Entity* a = E_AddEntity();
  E_Entity* b = E_AddEntity();
  ASSERT_TRUE(a && b);
  const uint32_t ta = uint32_t(run("get_trail", handle(a)));
  ASSERT_NE(ta, 0u);
  EXPECT_EQ(+a->trail.addr, ta);
  EXPECT_EQ(+G1_LiveTrail(ta)->owner, +a->graphic.addr);
  EXPECT_EQ(uint32_t(run("get_trail", handle(a))), ta);  // still its own
  EXPECT_NE(uint32_t(run("get_trail", handle(b))), ta);

  // Segments go into the ring; GPE_GetAndInitTrail clears it again.
  EXPECT_EQ(run("add_seg", ta, 7), -1);
  const G1_Trail& t = *G1_LiveTrail(ta);
  EXPECT_EQ(+t.head, 1);
  EXPECT_EQ(+t.segs[1].centre.x, 7.0f);
  EXPECT_EQ(t.segs[1].red, 200);
  EXPECT_EQ(t.segs[1].life, 3);
  EXPECT_EQ(uint32_t(run("init_trail", handle(a))), ta);
  EXPECT_EQ(+t.head, 0);
  EXPECT_EQ(t.segs[1].life, 0);
  // A null trail takes no segment; a null entity gives no trail.
  EXPECT_EQ(run("add_seg", 0, 1), -1);
  EXPECT_EQ(run("init_none"), 0);

  // Forgotten, the trail fades out by itself and the entity gets a new one.
  run("add_seg", ta, 1);
  EXPECT_EQ(run("forget", handle(a)), -1);
  EXPECT_EQ(+a->trail.addr, 0u);
  ASSERT_NE(G1_LiveTrail(ta), nullptr);
  const uint32_t ta2 = uint32_t(run("get_trail", handle(a)));
  EXPECT_NE(ta2, ta);

  // Once a trail has died and gone to another graphic, its old entity gets
  // a new one instead of writing into the other's.
  G1_InitTrail(*G1_LiveTrail(ta2), a->graphic.addr);
  for (int i = 0; i < 4; ++i) G1_ProcessTrails();
  EXPECT_EQ(G1_LiveTrail(ta2), nullptr);
  uint32_t taken = 0;
  for (int i = 0; i < G1_TRAIL_CAPACITY && taken != ta2; ++i)
    taken = G1_GetAndInitTrail(b->graphic.addr);
  ASSERT_EQ(taken, ta2);
  const uint32_t ta3 = uint32_t(run("get_trail", handle(a)));
  EXPECT_NE(ta3, ta2);
  EXPECT_EQ(+G1_LiveTrail(ta2)->owner, +b->graphic.addr);
}

TEST_F(EffectNativesTest, BadHandlesEndTheRun) {
  E_Entity* a = E_AddEntity();
  const uint32_t ta = uint32_t(run("get_trail", handle(a)));
  EXPECT_EQ(error("get_trail", handle(a) + 1), "GPE_GetTrail: bad handle");
  EXPECT_EQ(error("forget", G1_GraphicPool.handle_of(G1_GraphicPool.record(0))),
            "GPE_ReleaseTrail: bad handle");
  // A trail back in its pool, or an address of something else, takes nothing.
  G1_ReleaseTrail(ta);
  const G1_Trail before = *G1_TrailPool.payload(ta);
  EXPECT_EQ(error("add_seg", ta, 5), "GPT_AddTrailSeg: bad handle");
  EXPECT_EQ(std::memcmp(&before, G1_TrailPool.payload(ta), sizeof before), 0);
  EXPECT_EQ(error("add_seg", handle(a), 5), "GPT_AddTrailSeg: bad handle");
  // A removed entity is no entity.
  E_RemoveEntity(a, false);
  EXPECT_EQ(error("init_trail", handle(a)), "GPE_GetAndInitTrail: bad handle");
}

TEST_F(EffectNativesTest, ParticlesBloodAndDecorations) {
  EXPECT_EQ(run("burst", 3), -1);
  ASSERT_EQ(used(G1_ParticlePool).size(), 3u);
  const G1_Particle p = at(G1_ParticlePool, used(G1_ParticlePool)[0]);
  EXPECT_EQ(p.life, 20);
  EXPECT_EQ(p.size, 64);
  EXPECT_EQ(p.red, 250);
  EXPECT_EQ(p.alpha, 99);
  EXPECT_EQ(p.blood_distance, 12);
  EXPECT_EQ(+p.pos.x, 105.0f);
  EXPECT_EQ(+p.vel.z, -2.0f);

  // The blood's extent is b1 / (b2 + 4) with signed bytes: 8 / 2, then
  // b2 = 252 (-4) gives none instead of a division fault.
  EXPECT_EQ(run("blood", 254), -1);
  EXPECT_EQ(run("blood", 252), -1);
  ASSERT_EQ(used(G1_BloodPool).size(), 2u);
  const G1_BloodSpot b = at(G1_BloodPool, used(G1_BloodPool)[0]);
  EXPECT_EQ(+b.x, 10.0f);
  EXPECT_EQ(+b.y, 20.0f);
  EXPECT_EQ(+b.diag1_x, 4.0f);
  EXPECT_EQ(+b.diag2_y, 4.0f);
  EXPECT_EQ(b.grow_steps, 254);
  EXPECT_EQ(b.delay_steps, 3);
  EXPECT_EQ(b.life, 200);
  EXPECT_EQ(+at(G1_BloodPool, used(G1_BloodPool)[1]).diag1_x, 0.0f);

  // Colours are the low bytes of the script's ints.
  EXPECT_EQ(run("decorate", texture_handle), -1);
  ASSERT_EQ(used(G1_DecorationPool).size(), 1u);
  const G1_Decoration d = at(G1_DecorationPool, used(G1_DecorationPool)[0]);
  EXPECT_EQ(+d.texture, texture_handle);
  EXPECT_EQ(d.red, 255);
  EXPECT_EQ(d.green, 128);
  EXPECT_EQ(d.blue, 44);
  EXPECT_NEAR(d.corners[0], 105.0f, 1e-4f);  // (x + hh, y - hw)
  EXPECT_NEAR(d.corners[1], 190.0f, 1e-4f);
}

TEST_F(EffectNativesTest, ParameterTotals) {
  struct Row {
    const char* name;
    int bytes;
  } rows[] = {{"GPE_GetTrail", 8},       {"GPE_ReleaseTrail", 4}, {"GPE_GetAndInitTrail", 8},
              {"GPT_AddTrailSeg", 8},    {"GPP_SpawnParticles", 8}, {"GPB_SpawnBlood", 12},
              {"MI_AddDecoration", 28},  {"MI_AddDecor", 28}};
  for (const Row& r : rows) {
    const int i = QC_FindNative(r.name);
    ASSERT_GE(i, 0) << r.name;
    if (std::strcmp(r.name, "MI_AddDecor") != 0) {  // the program compiled a call of the others
      EXPECT_EQ(N_NativeTable[i].par_bytes, r.bytes) << r.name;
    }
    EXPECT_EQ(native_test::ThrownWithRecorded(i, r.bytes - 1, ScriptSpace::get().base(Region::Scratch)),
              native_test::CheckText(r.name, r.bytes - 1, r.bytes));
  }
  EXPECT_TRUE(used(G1_DecorationPool).empty());
  EXPECT_TRUE(used(G1_BloodPool).empty());
}

}  // namespace
