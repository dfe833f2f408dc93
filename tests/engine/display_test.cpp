/*
 * Tests the parts of the display code that need no window: the millisecond timer, the calls made
 * without a context, and the engine's exit routine. The timer cases replace the platform counter
 * with g_now, so elapsed times are exact.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/display.h"
#include "platform/timer.h"

namespace {

TEST(Display, TimerStartsAtZero) {
  ASSERT_TRUE(G_StartTimer());
  std::int32_t ms = G_GetElapsedMs();
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 1);
}

std::int64_t g_now = 0;
// Stands in for the hardware counter; a test moves time by assigning g_now.
std::int64_t fake_counter() { return g_now; }

TEST(Display, ElapsedMillisecondsFromTheCounter) {
  struct Case {
    std::int64_t frequency, start, now;
    std::int32_t ms;
  };
  const Case cases[] = {
      {1'000'000, 5'000, 5'000, 0},
      {1'000'000, 5'000, 5'999, 0},          // whole milliseconds, truncated
      {1'000'000, 5'000, 40'000, 35},
      {3'579'545, 0, 3'579'545, 1000},       // 3579 counts a millisecond
      {1'000, 0, 86'400'000, 86'400'000},
      {1'000, 0, 0x1'0000'0005LL, 5},        // low 32 bits of the quotient
      {999, 0, 1'000'000, -1},               // below 1000 counts a second
      {0, 0, 10, -1},
  };
  // The divisor is whole counts per millisecond: 3,579,545 / 1000 gives 3579, and 3,579,545 / 3579
  // truncates to 1000. At 999 counts a second it would be 0, so the result is -1 although the
  // timer starts.
  for (const Case& c : cases) {
    pf_timer_override(fake_counter, c.frequency);
    g_now = c.start;
    EXPECT_EQ(G_StartTimer(), c.frequency > 0);
    if (c.frequency > 0) {
      EXPECT_EQ(G_TimerStart, c.start);
    }
    g_now = c.now;
    EXPECT_EQ(G_GetElapsedMs(), c.ms) << c.frequency << " " << c.now;
  }
  // The override is global and would otherwise stay in force for later tests.
  pf_timer_override(nullptr, 0);
}

TEST(Display, NoContextBeforeCreation) {
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_FALSE(G_Setup2D(800, 600));
  G_SwapBuffers();     // without a context: nothing
  G_ReleaseContext();  // without a context: still restores, nothing to release
  EXPECT_FALSE(G_IsContextValid());
}

}  // namespace

namespace {

// Both hooks append here, so the text records their order as well as how often they ran.
std::string g_exit_log;

TEST(Display, UnitExitFreesPoolsReleasesThenFreesShadowsOnce) {
  G_ExitFreeWorldPools = [] { g_exit_log += "pools;"; };
  G_ExitFreeShadowList = [] { g_exit_log += "shadows;"; };
  G_EngineUnitExit();
  G_EngineUnitExit();  // once only
  EXPECT_EQ(g_exit_log, "pools;shadows;");
  EXPECT_FALSE(G_IsContextValid());
  // The hooks are global too, so they are cleared before another test can reach the exit routine.
  G_ExitFreeWorldPools = nullptr;
  G_ExitFreeShadowList = nullptr;
}

}  // namespace
