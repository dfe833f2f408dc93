// The game step is deterministic: the busy world built from a seed and
// stepped a few hundred times ends in the same state every time, in every
// build type (this suite runs in the normal and the sanitizer build).

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "../common/busy_world.h"
#include "game/game_logic.h"
#include "game/natives.h"

namespace {

constexpr int kSteps = 300;

// The world's hash after kSteps steps from seed 1234. When the game step, a
// world unit or the busy world itself changes behaviour on purpose, renew it:
// run this test and copy the hash it prints as "got" here, once both builds
// agree on it.
constexpr uint64_t kGolden = 0x43b46eb930e61e69ull;

struct Outcome {
  uint64_t hash;
  BW_Census census;
  int failed_at;  // the first step that did not return 0, -1 for none
};

Outcome run(uint32_t seed, int steps) {
  BW_Runner runner;
  EXPECT_TRUE(BW_Build(seed));
  Outcome r{0, {}, -1};
  for (int i = 0; i < steps && r.failed_at < 0; ++i)
    if (GP_DoGameLoop() != 0) r.failed_at = i;
  r.hash = BW_Hash();
  r.census = BW_Count();
  return r;
}

class GameStepHash : public ::testing::Test {
 protected:
  void TearDown() override {
    GP_ResetBindings();
    N_ResetRandom();
  }
};

TEST_F(GameStepHash, TheBusyWorldEndsAlikeFromTheSameSeed) {
  const Outcome first = run(1234, kSteps);
  const Outcome second = run(1234, kSteps);
  ASSERT_EQ(first.failed_at, -1);
  EXPECT_EQ(first.hash, second.hash);
  char got[32];
  std::snprintf(got, sizeof got, "0x%016" PRIx64, first.hash);
  EXPECT_EQ(first.hash, kGolden) << "got " << got;

  // The world stayed busy, so the hash covers a world that did something.
  const BW_Census& c = first.census;
  EXPECT_EQ(c.creatures, BW_CREATURES);
  EXPECT_EQ(c.shots, BW_SHOTS);
  EXPECT_GT(c.children, 80);
  EXPECT_EQ(c.entities, BW_ITEMS + c.creatures + c.shots + c.children);
  EXPECT_EQ(c.graphics, c.entities);
  EXPECT_GT(c.particles, 1000);
  EXPECT_GT(c.blood, 300);
  EXPECT_GT(c.trails, 40);
}

TEST_F(GameStepHash, AnotherSeedOrOneStepMoreEndsElsewhere) {
  const uint64_t base = run(1234, 50).hash;
  EXPECT_NE(run(1235, 50).hash, base);
  EXPECT_NE(run(1234, 51).hash, base);
}

}  // namespace
