// State switching (leave, visuals, enter) and the entity sounds' volume and pan.
// Packed fields go into a comparison as copies (a unary +), never bound to a reference.
#include "game/entity_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/script_recorder.h"
#include "common/world_fixture.h"
#include "engine/sound.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "platform/sound_fake.h"

namespace {

using world_test::GraphicOf;

uint32_t addr(const void* p) { return script::ScriptSpace::get().addr_of(p); }

class EntityStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_test::BuildWorld();
    e = E_AddEntity();
    a = E_GetStateByName("a");
    b = E_GetStateByName("b");
    c = E_GetStateByName("c");
  }
  E_Entity* e = nullptr;
  E_State *a = nullptr, *b = nullptr, *c = nullptr;
  ScriptRecorder rec;
};

TEST_F(EntityStatesTest, LeaveThenVisualsThenEnter) {
  a->LeaveFunc = 10;
  b->EnterFunc = 11;
  b->LeaveFunc = 12;
  c->EnterFunc = 13;
  b->kind = 1;
  b->duration = 7;
  b->next.addr = addr(c);
  c->duration = 0;
  E_SetState(e, a);
  rec.calls.clear();

  // The enter function sees the visuals already copied; it switches on to c
  // (a complete nested transition).
  G1_Graphic* g = GraphicOf(e);
  rec.bodies[11] = [&](std::span<const uint32_t>) {
    EXPECT_EQ(+g->kind, 1);
    EXPECT_EQ(+e->steps_left, 7);
    E_SetState(e, c);
    return 0;
  };
  E_SetState(e, b);
  const uint32_t he = E_HandleOf(e);
  ASSERT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(+rec.calls[0].func, 10);  // a's leave, given the state entered
  EXPECT_EQ(rec.calls[0].args, (std::vector<uint32_t>{he, addr(b)}));
  EXPECT_EQ(+rec.calls[1].func, 11);
  EXPECT_EQ(rec.calls[1].args, (std::vector<uint32_t>{he, addr(b)}));
  EXPECT_EQ(+rec.calls[2].func, 12);
  EXPECT_EQ(rec.calls[2].args, (std::vector<uint32_t>{he, addr(c)}));
  EXPECT_EQ(+rec.calls[3].func, 13);
  EXPECT_EQ(+e->state.addr, addr(c));
  EXPECT_EQ(+e->steps_left, 0);  // a zero duration: the game step passes on at once

  // Stopping: c has no leave function; a with one gets a null state and the
  // entity keeps its graphic, steps left and next state.
  E_SetState(e, a);
  e->steps_left = 5;
  g->model = 42;
  rec.calls.clear();
  E_SetState(e, nullptr);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].args, (std::vector<uint32_t>{he, 0u}));
  EXPECT_EQ(+e->state.addr, 0u);
  EXPECT_EQ(+e->steps_left, 5);
  EXPECT_EQ(+g->model, 42u);
}

// Each visual field: its leave value keeps the graphic's own, another value
// is copied.
TEST_F(EntityStatesTest, LeaveValuesOfEachVisualField) {
  struct Row {
    const char* field;
    std::function<void(E_State&, uint32_t)> set;  // writes a value into the state
    std::vector<uint32_t> leave_values;
    uint32_t value;
    std::function<uint32_t(const G1_Graphic&)> get;
  };
  const std::vector<Row> rows = {
      {"model", [](E_State& s, uint32_t v) { s.model = v; }, {0, 0xFFFFFFFF}, 0x13000005,
       [](const G1_Graphic& g) { return g.model; }},
      {"texture", [](E_State& s, uint32_t v) { s.texture = v; }, {0, 0xFFFFFFFF}, 0x11000002,
       [](const G1_Graphic& g) { return g.texture; }},
      {"model frame", [](E_State& s, uint32_t v) { s.model_frame = uint16_t(v); }, {0xFFFF}, 3,
       [](const G1_Graphic& g) { return uint32_t(uint16_t(g.model_frame)); }},
      {"sprite width", [](E_State& s, uint32_t v) { s.sprite_w = uint16_t(v); }, {0xFFFF}, 40,
       [](const G1_Graphic& g) { return uint32_t(uint16_t(g.sprite_w)); }},
      {"sprite height", [](E_State& s, uint32_t v) { s.sprite_h = uint16_t(v); }, {0xFFFF}, 41,
       [](const G1_Graphic& g) { return uint32_t(uint16_t(g.sprite_h)); }},
      {"sprite x offset", [](E_State& s, uint32_t v) { s.sprite_dx = uint16_t(v); }, {0xFFFF},
       0xFFFE, [](const G1_Graphic& g) { return uint32_t(uint16_t(g.sprite_dx)); }},
      {"sprite y offset", [](E_State& s, uint32_t v) { s.sprite_dy = uint16_t(v); }, {0xFFFF}, 0,
       [](const G1_Graphic& g) { return uint32_t(uint16_t(g.sprite_dy)); }},
      {"sprite depth offset", [](E_State& s, uint32_t v) { s.sprite_dz = uint16_t(v); }, {0xFFFF},
       9, [](const G1_Graphic& g) { return uint32_t(uint16_t(g.sprite_dz)); }},
      {"alpha", [](E_State& s, uint32_t v) { s.alpha = uint16_t(v); }, {0xFFFF}, 0x0180,
       [](const G1_Graphic& g) { return uint32_t(g.alpha) == 0x80 ? 0x0180u : g.alpha; }},
      {"frame row", [](E_State& s, uint32_t v) { s.frame_row = uint8_t(v); }, {0xFF}, 1,
       [](const G1_Graphic& g) { return uint32_t(uint8_t(g.frame_row)); }},
      {"frame column", [](E_State& s, uint32_t v) { s.frame_col = uint8_t(v); }, {0xFF}, 0,
       [](const G1_Graphic& g) { return uint32_t(uint8_t(g.frame_col)); }},
      {"red", [](E_State& s, uint32_t v) { s.red = uint8_t(v); }, {0}, 200,
       [](const G1_Graphic& g) { return uint32_t(g.red); }},
      {"green", [](E_State& s, uint32_t v) { s.green = uint8_t(v); }, {0}, 201,
       [](const G1_Graphic& g) { return uint32_t(g.green); }},
      {"blue", [](E_State& s, uint32_t v) { s.blue = uint8_t(v); }, {0}, 255,
       [](const G1_Graphic& g) { return uint32_t(g.blue); }},
  };
  // A state whose every field holds its leave value.
  auto leave_all = [&](E_State& s) {
    for (const Row& r : rows) r.set(s, r.leave_values[0]);
  };
  G1_Graphic* g = GraphicOf(e);
  for (const Row& r : rows) {
    for (uint32_t leave : r.leave_values) {
      // The graphic's own values: a fixed pattern.
      std::memset(reinterpret_cast<uint8_t*>(g) + 16, 0x5A, sizeof(G1_Graphic) - 16);
      G1_Graphic before = *g;
      leave_all(*b);
      r.set(*b, leave);
      b->kind = uint8_t(before.kind);
      E_SetState(e, b);
      EXPECT_EQ(std::memcmp(g, &before, sizeof before), 0) << r.field << " leave " << leave;
    }
    leave_all(*b);
    r.set(*b, r.value);
    E_SetState(e, b);
    EXPECT_EQ(r.get(*g), +r.value) << r.field;
  }
  // Kind, duration and next state are taken over in every case.
  b->kind = 3;
  b->duration = -1;
  b->next.addr = addr(a);
  E_SetState(e, b);
  EXPECT_EQ(+g->kind, 3);
  EXPECT_EQ(+e->steps_left, -1);
  EXPECT_EQ(+e->next_state.addr, addr(a));
}

TEST(EntitySounds, VolumeAndPanByDistance) {
  struct Case {
    int32_t d, volume, pan;
  } cases[] = {{0, 159, 127}, {-1024, 63, 0}, {1023, 63, 254}, {512, 111, 191}, {-1, 158, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(E_SoundVolumeAt(c.d), +c.volume) << c.d;
    EXPECT_EQ(E_SoundPanAt(c.d), +c.pan) << c.d;
  }
}

TEST_F(EntityStatesTest, SoundSlotsFollowTheEntity) {
  PF_RecordingSound fake;
  S_UseBackend(&fake);
  S_SoundOn = true;
  S_ReverseStereo = false;
  S_SoundVolume = 255;
  ASSERT_TRUE(fake.Init(44100, 16));
  PF_Sample* sample = fake.SampleLoad("sfx/x.wav", PF_LoopMode::Off);
  const int32_t ch0 = fake.PlaySound(sample), ch3 = fake.PlaySound(sample);
  e->sounds[0] = S_Channel{ch0, 255};
  e->sounds[3] = S_Channel{ch3, 128};

  struct Case {
    float x;
    int volume0, pan;
  } cases[] = {{500, 157, 127}, {500 - 2000, 62, 0}, {500 + 1023, 62, 254}, {500 + 5000, 62, 254}};
  G1_SetViewCenter(500, 300);
  for (const Case& c : cases) {
    e->pos = Vector3f{c.x, 1000, 0};
    E_UpdateEntitySounds(e);
    // The level and the sound volume scale the slot's volume.
    EXPECT_EQ(fake.VolumeOf(ch0), +c.volume0) << c.x;
    EXPECT_EQ(fake.PanOf(ch0), +c.pan) << c.x;
    EXPECT_EQ(fake.PanOf(ch3), +c.pan) << c.x;
  }
  // A slot whose sound has ended becomes empty; reversed stereo mirrors the pan.
  fake.EndSound(ch3);
  S_ReverseStereo = true;
  e->pos = Vector3f{500 - 2000, 0, 0};
  E_UpdateEntitySounds(e);
  EXPECT_EQ(fake.PanOf(ch0), 255);
  S_Channel s3 = e->sounds[3];
  EXPECT_EQ(+s3.channel, -1);
  S_ReverseStereo = false;
  fake.SampleFree(sample);
  S_UseBackend(nullptr);
}

}  // namespace
