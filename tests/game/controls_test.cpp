// The control words of an avatar: down and pressed bits, the keys of the
// slots, the mouse offsets, and the end-of-game keys.

#include <gtest/gtest.h>

#include "game/controls.h"
#include "game/game_logic.h"
#include "game/pools.h"
#include "platform/input.h"

namespace {

// Injects key states, runs the avatar update and compares the two control words and mouse offsets
// it leaves in the avatar. In both words the low byte holds the down bits and the high byte the
// pressed bits of the same slots, so one fresh press sets a pair such as 0x1010. Pressed bits stay
// until they are consumed, which is why tests that reuse the avatar clear or write back its words
// between steps.
constexpr uint16_t kTakesKeys = 0x0080;
constexpr uint16_t kScriptDriven = 0x0100;

class ControlsTest : public ::testing::Test {
 protected:
  // Bindings and injected keys live outside the fixture, so both are reset here and again in
  // TearDown to keep one test from changing the next.
  void SetUp() override {
    GP_ResetBindings();
    pf_release_injected_keys();
    avatar_ = E_Entity{};
    avatar_.flags = kTakesKeys;
  }
  void TearDown() override {
    pf_release_injected_keys();
    pf_clear_events();
    GP_ResetBindings();
  }
  void step(int32_t mx = 0, int32_t my = 0, int32_t w = 1024, int32_t h = 768) {
    GP_UpdateAvatarControls(avatar_, true, mx, my, w, h);
  }
  uint16_t controls() const { return avatar_.controls; }
  uint16_t extra() const { return avatar_.extra_controls; }
  E_Entity avatar_{};
};

TEST_F(ControlsTest, EachSlotDrivesItsBits) {
  GP_ControlKeys[CTRL_SLOT_CUSTOM1 + 2] = 'Q';
  struct Row {
    int vk;
    uint16_t word_bits;
    bool extra;
  } rows[] = {
      {38, 0x0404, false}, {40, 0x0808, false}, {37, 0x0101, false}, {39, 0x0202, false},
      {'Z', 0x1010, false}, {'X', 0x2020, false}, {16, 0x4040, false}, {' ', 0x8080, false},
      {'Q', 0x0404, true},  {27, 0x0000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vk);
    // The previous key's pressed bit would outlive its release and spoil this row, so both words
    // start at zero.
    avatar_.controls = avatar_.extra_controls = 0;
    pf_inject_key(r.vk, true);
    step();
    EXPECT_EQ(r.extra ? extra() : controls(), r.word_bits);
    EXPECT_EQ(r.extra ? controls() : extra(), 0);
    pf_inject_key(r.vk, false);
  }
}

TEST_F(ControlsTest, PressedBitOnceAndKeptUntilConsumed) {
  pf_inject_key('Z', true);
  step();
  EXPECT_EQ(controls(), 0x1010);
  uint16_t word = controls();
  EXPECT_EQ(GP_ConsumeControls(word, 0xFFFF), 0x1010);
  EXPECT_EQ(word, 0x0010);  // the pressed bit is consumed, the down bit stays
  // Consuming changed only the local copy; without this write-back the avatar would still carry
  // 0x1000 after the next step.
  avatar_.controls = word;
  step();  // still held: no new pressed bit
  EXPECT_EQ(controls(), 0x0010);
  pf_inject_key('Z', false);
  step();
  EXPECT_EQ(controls(), 0x0000);

  // Pressed and released before the scripts ask: the pressed bit survives.
  pf_inject_key('Z', true);
  step();
  pf_inject_key('Z', false);
  step();
  EXPECT_EQ(controls(), 0x1000);
  // Pressed again without a consumption in between: still one bit.
  pf_inject_key('Z', true);
  step();
  EXPECT_EQ(controls(), 0x1010);
}

TEST_F(ControlsTest, ConsumeReturnsOnlyTheMaskAndClearsOnlyReturnedPressedBits) {
  uint16_t word = 0x3030;
  EXPECT_EQ(GP_ConsumeControls(word, 0x1010), 0x1010);
  EXPECT_EQ(word, 0x2030);
  // The mask covers down bits only, so 0x2030 yields 0x0030 and the pressed bit 0x2000 stays for a
  // later call.
  EXPECT_EQ(GP_ConsumeControls(word, 0x00FF), 0x0030);
  EXPECT_EQ(word, 0x2030);
}

TEST_F(ControlsTest, UnusedSlotsAndSharedKeys) {
  // A slot set to -1 ignores its former key: Z is held below yet adds no bits, while X drives both
  // slots bound to it.
  GP_ControlKeys[CTRL_SLOT_FIRE] = -1;
  GP_ControlKeys[CTRL_SLOT_BLOCK] = 'X';
  GP_ControlKeys[CTRL_SLOT_CUSTOM] = 'X';
  pf_inject_key('Z', true);
  pf_inject_key('X', true);
  step();
  EXPECT_EQ(controls(), 0x2020 | 0x8080);
}

TEST_F(ControlsTest, FlagsDecideWhatIsTouched) {
  pf_inject_key('Z', true);
  // Script-driven: nothing changes.
  avatar_.flags = kTakesKeys | kScriptDriven;
  avatar_.controls = 0x1234;
  avatar_.extra_controls = 0x5678;
  // The script-driven flag wins even though the key flag is set as well.
  step(5, 5);
  EXPECT_EQ(controls(), 0x1234);
  EXPECT_EQ(extra(), 0x5678);
  // Without bit 7: controls cleared, extra and mouse kept.
  avatar_.flags = 0;
  avatar_.mouse_raw[0] = 9;
  step(5, 5);
  EXPECT_EQ(controls(), 0);
  EXPECT_EQ(extra(), 0x5678);
  EXPECT_EQ(+avatar_.mouse_raw[0], 9);
  // Not the local player: everything cleared.
  avatar_.flags = kTakesKeys;
  avatar_.controls = 0x1234;
  GP_UpdateAvatarControls(avatar_, false, 5, 5, 1024, 768);
  EXPECT_EQ(controls(), 0);
  EXPECT_EQ(extra(), 0);
  EXPECT_EQ(+avatar_.mouse_raw[0], 0);
  EXPECT_EQ(+avatar_.mouse_scaled[1], 0);
}

TEST_F(ControlsTest, MouseOffsetsAreScaledToTheVirtualScreen) {
  struct Row {
    int32_t mx, my, w, h;
    int16_t sx, sy;
  } rows[] = {
      {100, 0, 800, 600, 127, 0},     // 127.875 truncated
      {-100, 0, 800, 600, -127, 0},   // toward zero
      {0, 300, 800, 600, 0, 383},
      {512, -384, 1024, 768, 511, -383},
      {7, 7, 0, 0, 0, 0},             // no window size: no scaled offset
  };
  for (const Row& r : rows) {
    // The expected values follow from offset * 1023 / width and offset * 767 / height: 300 * 767 /
    // 600 = 383.5, cut to 383.
    step(r.mx, r.my, r.w, r.h);
    EXPECT_EQ(+avatar_.mouse_raw[0], int16_t(r.mx));
    EXPECT_EQ(+avatar_.mouse_raw[1], int16_t(r.my));
    // The avatar is reused across rows, so the last row also proves that 511 and -383 are
    // overwritten with 0.
    EXPECT_EQ(+avatar_.mouse_scaled[0], r.sx) << r.mx << "/" << r.w;
    EXPECT_EQ(+avatar_.mouse_scaled[1], r.sy) << r.my << "/" << r.h;
  }
}

TEST_F(ControlsTest, EndKeys) {
  EXPECT_EQ(GP_ReadEndKeys(), 0);
  pf_inject_key('Z', true);
  // Bit 0 is the fire slot's key and bit 1 is key 27, both read directly without an avatar update.
  EXPECT_EQ(GP_ReadEndKeys(), 1);
  pf_inject_key(27, true);
  EXPECT_EQ(GP_ReadEndKeys(), 3);
  pf_inject_key('Z', false);
  EXPECT_EQ(GP_ReadEndKeys(), 2);
  GP_ControlKeys[CTRL_SLOT_FIRE] = -1;
  pf_inject_key('Z', true);
  // Key 27 is still held, and Z no longer counts once the fire slot is unbound.
  EXPECT_EQ(GP_ReadEndKeys(), 2);
}

}  // namespace
