// The view, game-state and sound natives, run through small Qel programs on
// the machine, with the recording sound back-end for the sound natives.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <type_traits>
#include <string>

#include "../common/native_check.h"
#include "../common/sound_engine.h"
#include "../script/qel_helpers.h"
#include "engine/sound.h"
#include "game/entities.h"
#include "game/game_play.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/resource_load.h"
#include "game/world.h"
#include "platform/sound_fake.h"
#include "script/space.h"

using namespace script;

namespace {

// Drives the natives the way a script does: a test compiles this host text plus its own functions,
// runs them by name on MainScript, and checks both the returned 32-bit value and the C++ globals
// behind the natives. Compilation must come before any run, since it also sets the machine's code
// range. State carries over between runs inside one test, above all the last-sound record and the
// script variables, so the order of the calls matters; the fixture rebuilds the pools and the
// world for each test. The sound tests add a recording back-end and one sample handle.
const char* const kHost = R"(
align 1;
struct Vector { float x, y, z; }
struct S_Channel { long channel, level; }
struct E_Entity {
  byte alive; dword age, self, cell_prev, cell_next, eclass, graphic, trail;
  S_Channel sounds[6];
}
)";

class PlayNatives : public ::testing::Test {
 protected:
  // The Pools region is emptied before the three pools take space in it, so one test's pools do
  // not pile up on another's. A failed assertion here makes gtest skip the test body but still run
  // TearDown.
  void SetUp() override {
    NativesUnit_InitStatics();
    ScriptSpace& s = ScriptSpace::get();
    s.clear(script::Region::Pools);
    ASSERT_TRUE(G1_GraphicPool.Allocate(64));
    ASSERT_TRUE(E_EntityPool.Allocate(64));
    ASSERT_TRUE(E_LocationPool.Allocate(64));
    Pools_WriteSelfPointers();
    G1_ResetWorld();
    E_ClearWorld();
    GPS_ForgetLastSound();
  }
  // Also stops the back-end for the sound tests: fake_ is a member of the fixture, so it is still
  // alive here and is destroyed only afterwards.
  void TearDown() override {
    test_sound::stop();
    QC_SetNativeTable(nullptr);
    QC_Reset();
    NativesUnit_FreeStatics();
  }
  // The assertion returns from this helper only, so a test goes on after a compile error with the
  // failure recorded.
  void compile(const std::string& body) {
    qeltest::Compiled c = qeltest::compile_text(kHost + body);
    ASSERT_TRUE(c.ok) << c.error;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
  }
  template <class A>
  static uint32_t word(A a) {
    // A float travels as its bit pattern: 2.0f becomes 0x40000000, where a plain conversion would
    // pass the integer 2. Signed integers are sign-extended, so int16_t(-3) becomes 0xFFFFFFFD.
    if constexpr (std::is_same_v<A, float>)
      return std::bit_cast<uint32_t>(a);
    else
      return uint32_t(a);
  }
  template <class... A>
  int32_t run(const char* name, A... args) {
    return MainScript.execute(QC_FindFunction(name), word(args)...);
  }
  static float bits(int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

TEST_F(PlayNatives, ViewAndGameState) {
  // v is a script variable that outlives a call, so get_z reads what the G_GetViewCenter call in
  // get_x stored; get_x must run first.
  compile(R"(
vars { Vector v; }
func set_view() { G_SetViewCenter(300.0, 200.0); G_SetViewScale(2.0); }
func get_x() { G_GetViewCenter(v); return v.x; }
func get_z() { return v.z; }
func scale() { return G_GetViewScale; }
func shake(int n) { GP_ScreenShake(n); }
func finish(long mode; long delay) { return L_SetGameState(mode, delay); }
)");
  G1_SetViewCenter(0, 0);
  const float left = G1_World.view.left;
  run("set_view");
  EXPECT_EQ(G1_World.view.centre_x, 300.0f);
  EXPECT_EQ(G1_World.view.centre_y, 200.0f);
  EXPECT_EQ(G1_World.view.scale, 2.0f);
  EXPECT_EQ(G1_World.view.left, left);  // the rectangle follows the game's own moves only
  EXPECT_EQ(bits(run("get_x")), 300.0f);
  EXPECT_EQ(bits(run("get_z")), 0.0f);
  EXPECT_EQ(bits(run("scale")), 2.0f);
  run("shake", int16_t(-3));
  EXPECT_EQ(G1_World.view.shake, -3);  // sign-extended from the script int
  EXPECT_EQ(run("finish", 2, -50), -1);
  EXPECT_EQ(G1_World.end_mode, 2);
  EXPECT_EQ(GP_EndDelay, -50);
  EXPECT_EQ(GP_EndMode(), 2);
}

// Every sound, view and game-state native and alias refuses a wrong byte
// total before it does anything.
TEST_F(PlayNatives, ParameterTotals) {
  // The totals are packed sizes: GPS_PlaySoundAtEntity takes an entity handle, a sample handle and
  // a 2-byte slot, 4 + 4 + 2 = 10.
  struct Row {
    const char* name;
    int32_t bytes;
  } rows[] = {
      {"GPS_PlayMP3", 4},           {"GPS_PlaySound", 4},          {"GPS_PlaySFX", 4},
      {"GPS_PlaySoundAt", 12},      {"GPS_PlaySoundAtEntity", 10}, {"GPS_PlaySoundOnEntity", 10},
      {"GPS_StopSoundAtEntity", 6}, {"GPS_StopSoundOnEntity", 6},  {"GPS_PlaySoundAmbient", 4},
      {"GPS_PlaySFXAmbient", 4},    {"GPS_SetLastSoundVolume", 2}, {"GPS_SetLastSFXVolume", 2},
      {"GPS_SetSoundVolume", 2},    {"GPS_SetSFXVolume", 2},       {"G_GetViewCenter", 4},
      {"G_SetViewCenter", 8},       {"G_SetViewScale", 4},         {"GP_ScreenShake", 2},
      {"L_SetGameState", 4},
  };
  const uint32_t block = ScriptSpace::get().base(Region::Scratch);
  G1_World.view.shake = 0;
  for (const Row& r : rows) {
    const int i = QC_FindNative(r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_EQ(N_TypeTextBytes(N_NativeTable[i].par_types), r.bytes) << r.name;
    // One byte too many is recorded as the compiler's total, so the message must name both
    // numbers, for example 13 and 12 for GPS_PlaySoundAt.
    EXPECT_EQ(native_test::ThrownWithRecorded(i, r.bytes + 1, block),
              native_test::CheckText(r.name, r.bytes + 1, r.bytes));
  }
  EXPECT_EQ(G1_World.view.shake, 0);  // nothing ran
}

class SoundNatives : public PlayNatives {
 protected:
  void SetUp() override {
    PlayNatives::SetUp();
    test_sound::start(&fake_);
    // Full volume and unreversed stereo are the basis of the volumes and pans expected below.
    S_SoundVolume = 255;
    S_ReverseStereo = false;
    shot_ = load("shot.wav");
    compile(R"(
func play(dword s) { GPS_PlaySound(s); }
func play_at(dword s; float x) { GPS_PlaySoundAt(s, x, 0.0); }
func on_entity(E_Entity &e; dword s; int slot) { return GPS_PlaySoundAtEntity(e, s, slot); }
func stop_on(E_Entity &e; int slot) { return GPS_StopSoundOnEntity(e, slot); }
func ambient(dword s) { GPS_PlaySFXAmbient(s); }
func last(int v) { GPS_SetLastSoundVolume(v); }
func level(E_Entity &e; int slot) { return e.sounds[slot].level; }
)");
  }
  // The script sees the sample only as the returned handle, which it passes on as a dword.
  uint32_t load(const char* file) {
    auto* s = new S_Sample(file, 10, 0);
    CSICTL_Base::Attach(s, S_SoundEngine);
    return S_SampleHandles.add(s);
  }
  // Meaningful after a plain or positioned sound; an ambient one makes GPS_LastSound point at
  // GP_AmbientChannel instead.
  int32_t last_channel() const { return GPS_LastSoundRecord.channel; }
  PF_RecordingSound fake_;
  uint32_t shot_ = 0;
};

TEST_F(SoundNatives, PlainAndDistanceSounds) {
  G1_SetViewCenter(1000, 0);
  run("play", shot_);
  EXPECT_EQ(GPS_LastSound, &GPS_LastSoundRecord);
  EXPECT_EQ(GPS_LastSoundBase, 255);
  EXPECT_EQ(fake_.PanOf(last_channel()), PF_SOUND_STEREO_PAN);
  EXPECT_EQ(fake_.VolumeOf(last_channel()), 253);  // 255 x 255 x 255 >> 16

  // With the centre at x = 1000 the offsets are 0, -5000, 1023, 5000 and -0.5. Offsets beyond the
  // range hold the edge values. The row with base 159 must stay last, because the volume check
  // after the loop works from it.
  struct Row {
    float x;
    int volume_base, pan;
  } rows[] = {
      {1000, 159, 127}, {1000 - 5000, 63, 0}, {1000 + 1023, 63, 254}, {1000 + 5000, 63, 254},
      {1000 - 0.5f, 159, 127},  // truncated toward zero
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    run("play_at", shot_, r.x);
    EXPECT_EQ(GPS_LastSoundBase, r.volume_base);
    EXPECT_EQ(fake_.PanOf(last_channel()), r.pan);
    EXPECT_EQ(fake_.VolumeOf(last_channel()), (r.volume_base * 255 * 255) >> 16);
  }
  // The last sound's volume: clamped, scaled by its base.
  run("last", int16_t(300));
  // 300 is clamped to 255, then 255 x 159 x 255 >> 16 = 157, and 157 x 255 x 255 >> 16 = 155.
  EXPECT_EQ(fake_.VolumeOf(last_channel()), (((255 * 159 * 255) >> 16) * 255 * 255) >> 16);
}

TEST_F(SoundNatives, EntitySlotsAndTheAmbientChannel) {
  E_Entity* e = E_AddEntity();
  ASSERT_NE(e, nullptr);
  e->pos = Vector3f{0, 0, 0};
  E_DetachEntity(e);
  const uint32_t h = E_HandleOf(e);
  // The slots are 0 to 5, so 6 is one past the end; like the null entity below it gives 0 and
  // leaves no last sound.
  EXPECT_EQ(run("on_entity", h, shot_, int16_t(6)), 0);
  EXPECT_EQ(run("on_entity", uint32_t(0), shot_, int16_t(0)), 0);
  EXPECT_EQ(GPS_LastSound, nullptr);
  EXPECT_EQ(run("on_entity", h, shot_, int16_t(2)), -1);
  // The unary plus passes a copy of the value, because the macro takes its arguments by reference
  // and the field sits in a packed record.
  EXPECT_NE(+e->sounds[2].channel, -1);
  EXPECT_EQ(run("level", h, int16_t(2)), 255);
  EXPECT_EQ(GPS_LastSoundBase, -1);
  // The last sound in an entity slot: its level changes, the update applies it.
  run("last", int16_t(-7));
  EXPECT_EQ(run("level", h, int16_t(2)), 0);
  EXPECT_EQ(run("stop_on", h, int16_t(2)), -1);
  EXPECT_EQ(+e->sounds[2].channel, -1);
  EXPECT_EQ(run("stop_on", h, int16_t(-1)), 0);

  run("ambient", shot_);
  EXPECT_EQ(GPS_LastSound, &GP_AmbientChannel);
  EXPECT_EQ(GP_AmbientChannel.level, 255);
  EXPECT_NE(GP_AmbientChannel.channel, -1);

  // A made-up entity handle is the machine's error, not a wild write.
  std::string err;
  try {
    run("on_entity", h + 1, shot_, int16_t(1));
  } catch (const char* t) {
    err = t;
  }
  EXPECT_NE(err.find("bad handle"), std::string::npos) << err;
}

TEST_F(SoundNatives, NoLastSoundAfterTheWorldIsSetUp) {
  run("play", shot_);
  GPS_ForgetLastSound();
  // Drops the calls recorded while playing, so the final check sees just what the volume change
  // causes.
  fake_.TakeCalls();
  run("last", int16_t(10));
  EXPECT_EQ(fake_.TakeCalls(), "");
}

}  // namespace
