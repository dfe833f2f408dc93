#include <gtest/gtest.h>

#include "engine/display.h"

namespace {

TEST(Display, TimerStartsAtZero) {
  ASSERT_TRUE(G_StartTimer());
  std::int32_t ms = G_GetElapsedMs();
  EXPECT_GE(ms, 0);
  EXPECT_LE(ms, 1);
}

TEST(Display, NoContextBeforeCreation) {
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_FALSE(G_Setup2D(800, 600));
  G_SwapBuffers();     // without a context: nothing
  G_ReleaseContext();  // without a context: still restores, nothing to release
  EXPECT_FALSE(G_IsContextValid());
}

}  // namespace
