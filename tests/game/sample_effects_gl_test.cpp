// The sample game's effects: with its game logic loaded, the map gets its
// decorations, a flying shot leaves a trail and a hit sprays particles that
// fall and leave blood.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "common/gl_fixture.h"
#include "common/recording_sink.h"
#include "common/sound_engine.h"
#include "engine/console.h"
#include "game/decorations.h"
#include "game/effects_step.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/frontend.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"
#include "game/trails.h"
#include "platform/sound_fake.h"
#include "script/space.h"
#include "script/tables.h"

namespace fs = std::filesystem;
using namespace script;

namespace {

template <class P>
size_t live(const arrList<P>& pool) {
  size_t n = 0;
  for (uint32_t rec = pool.used_head; rec && n <= size_t(pool.capacity); rec = pool.next_used(rec))
    ++n;
  return n;
}

class SampleEffects : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    NativesUnit_InitStatics();
    const fs::path data = fs::path(OSTRUN_SAMPLE_DIR);
    ASSERT_TRUE(fs::is_directory(data / "scripts"))
        << data << " is missing: build the target sample_data first";
    start_ = fs::current_path();
    fs::current_path(data);
    ScriptSpace::get().clear(Region::Pools);
    E_ResetTables();
    RS_ResetState();
    GP_ResetBindings();
    GI_InitTextures(0, 0, 0);
    IC_Console = &console_;
    test_sound::start(&sound_);
    ASSERT_TRUE(GP_LoadGameLogic());
  }
  void TearDown() override {
    test_sound::stop();
    M_LogoModel = nullptr;
    M_LogoTexture = nullptr;
    M_MenuMusic = nullptr;
    M_MoveSample = M_SelectSample = nullptr;
    if (!start_.empty()) fs::current_path(start_);
  }
  int32_t run(const char* name, auto... args) {
    const int32_t f = QC_FindFunction(name);
    EXPECT_GE(f, 0) << name;
    return MainScript.execute(f, uint32_t(args)...);
  }

  IC_ConsoleClass console_{nullptr, G_FontStyle{}};
  PF_RecordingSound sound_;
  fs::path start_;
};

TEST_F(SampleEffects, MapShotAndHit) {
  run("fx_decorate_map");
  EXPECT_EQ(live(G1_DecorationPool), 8u);

  // A shot flying right at (500, 400, -20): each step one segment across it.
  E_Entity* shot = E_AddEntity();
  ASSERT_NE(shot, nullptr);
  shot->pos = Vector3f{500, 400, -20};
  shot->step_motion = Vector3f{12, 0, 0};
  run("fx_shot_trail", E_HandleOf(shot), 0);
  const G1_Trail* t = G1_LiveTrail(shot->trail.addr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(+t->owner, +shot->graphic.addr);
  const G1_TrailSeg s = t->segs[t->head];
  EXPECT_EQ(+s.centre.x, 500.0f);
  EXPECT_EQ(+s.half_width.x, 0.0f);
  EXPECT_EQ(+s.half_width.y, 7.0f);
  EXPECT_GT(s.life, 0);
  G1_ProcessEffects();
  shot->pos = Vector3f{512, 400, -20};
  run("fx_shot_trail", E_HandleOf(shot), 0);
  EXPECT_EQ(G1_LiveTrail(shot->trail.addr), t);
  RecordingSink sink;
  G1_RedrawTrails(sink);
  EXPECT_EQ(sink.of(RecordedOp::Quad).size(), 2u);  // one link, two halves

  // The hit: a burst of particles and a spot of blood at once; the drops
  // fly, fall and leave more blood, and are all gone within 60 steps.
  run("fx_hit", std::bit_cast<uint32_t>(600.0f), std::bit_cast<uint32_t>(400.0f),
      std::bit_cast<uint32_t>(-10.0f));
  const size_t drops = live(G1_ParticlePool);
  EXPECT_GE(drops, 12u);
  EXPECT_LE(drops, 20u);
  EXPECT_EQ(live(G1_BloodPool), 1u);
  for (int i = 0; i < 60; ++i) G1_ProcessEffects();
  EXPECT_EQ(live(G1_ParticlePool), 0u);
  EXPECT_GT(live(G1_BloodPool), 1u);
  EXPECT_EQ(live(G1_TrailPool), 0u);  // the trail faded out
}

}  // namespace
