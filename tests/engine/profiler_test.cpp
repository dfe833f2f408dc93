/*
 * Drives the profiler with a clock that moves only when a test says so, which makes the measured
 * times exact without any sleeping. A test opens _PRF_BlockProfiler objects, moves the clock while
 * they are in scope, and then reads the global block table, totals and depth. Because that state
 * is global, the fixture clears it before and after each test. Frame results need
 * PRF_EvaluateFrame first and PRF_ResetFrame afterwards, as the reset zeroes the times.
 */
#include "engine/profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/timer.h"

namespace {

// A clock of 1000 ticks a millisecond that the test moves by hand.
std::int64_t g_now = 0;
std::int64_t fake_counter() { return g_now; }
// Adding a half rounds to the nearest tick, so a product that lands just under 5200 for 5.2 ms
// does not lose one.
void advance_ms(double ms) { g_now += static_cast<std::int64_t>(ms * 1000.0 + 0.5); }

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    PRF_Clear();
    // Installed before PRF_Init so that the rate comes from the fake counter: 1,000,000 ticks a
    // second make 1000 a millisecond.
    pf_timer_override(fake_counter, 1'000'000);
    PRF_Init();
  }
  void TearDown() override {
    pf_timer_override(nullptr, 0);
    PRF_Clear();
    // A rate of zero is worked out again when a block closes, so the fake clock's rate does not
    // outlive the test.
    PRF_TicksPerMs = 0;
  }
};

// Opens one block per call site at the given depth chain.
void timed_block(PRF_Site& site, const char* name, double ms) {
  // The block closes when p goes out of scope, after the clock has moved, so exactly ms is
  // measured.
  _PRF_BlockProfiler p(site, name);
  advance_ms(ms);
}

TEST_F(ProfilerTest, NestedBlocksCountTheirOwnTimeTruncated) {
  PRF_Site outer_site, inner_site;
  {
    // A block takes its table entry when it opens, so outer is entry 0 although inner closes
    // first.
    _PRF_BlockProfiler outer(outer_site, "outer");
    advance_ms(3.0);
    timed_block(inner_site, "inner", 5.2);
    advance_ms(4.7);  // 12.9 ms in all
  }
  EXPECT_EQ(PRF_BlockCount, 2);
  EXPECT_STREQ(PRF_Blocks[0].name, "outer");
  EXPECT_EQ(PRF_Blocks[0].ms, 7);  // 12.9 - 5.2 = 7.7
  EXPECT_STREQ(PRF_Blocks[1].name, "inner");
  EXPECT_EQ(PRF_Blocks[1].ms, 5);
  EXPECT_EQ(PRF_Depth, 0);
}

TEST_F(ProfilerTest, ASiteRegistersOnceAndAddsUpOverAFrame) {
  PRF_Site site;
  for (int i = 0; i < 3; ++i) timed_block(site, "step", 2.0);
  EXPECT_EQ(PRF_BlockCount, 1);
  EXPECT_EQ(PRF_Blocks[0].ms, 6);
  // Only the times go back to zero; the site keeps its entry for the next frame.
  PRF_ResetFrame();
  EXPECT_EQ(PRF_Blocks[0].ms, 0);
  EXPECT_EQ(PRF_BlockCount, 1);
}

TEST_F(ProfilerTest, EvaluationFindsTheTopBlockWithTiesToTheLater) {
  struct Case {
    std::vector<int> ms;
    int top;
    float top_percent;
    int total;
  };
  const Case cases[] = {
      {{10, 30}, 1, 75.0f, 40},
      {{30, 10}, 0, 75.0f, 40},
      {{20, 20}, 1, 50.0f, 40},          // tie: the later block
      {{5, 20, 20, 5}, 2, 40.0f, 50},    // tie among the largest: the later
      {{40, 0, 0}, 0, 100.0f, 40},
  };
  for (const Case& c : cases) {
    PRF_Clear();
    // Every case needs new sites: one that was marked registered in an earlier case would not
    // enter itself in the cleared table.
    std::vector<PRF_Site> sites(c.ms.size());
    for (std::size_t i = 0; i < c.ms.size(); ++i) timed_block(sites[i], "b", c.ms[i]);
    PRF_EvaluateFrame();
    EXPECT_EQ(PRF_FrameTotal, c.total);
    EXPECT_EQ(PRF_TopBlock.ms, c.ms[c.top]);
    EXPECT_FLOAT_EQ(PRF_TopBlock.percent, c.top_percent);
    EXPECT_EQ(PRF_TopBlock.name, PRF_Blocks[c.top].name);
    float sum = 0;
    for (int i = 0; i < PRF_BlockCount; ++i) sum += PRF_Blocks[i].percent;
    EXPECT_NEAR(sum, 100.0f, 0.01f);
  }
}

TEST_F(ProfilerTest, EmptyFrameKeepsThePercentsAndPicksBlockZero) {
  PRF_Site a, b;
  timed_block(a, "a", 10);
  timed_block(b, "b", 30);
  PRF_EvaluateFrame();
  PRF_ResetFrame();
  EXPECT_EQ(PRF_TopBlock.name, nullptr);
  // With a total of 0 the shares are not recomputed, so 25 and 75 remain from the frame before.
  // All times tie at 0, yet block 0 is chosen and not the later one as in an ordinary tie.
  PRF_EvaluateFrame();  // nothing measured this frame
  EXPECT_EQ(PRF_FrameTotal, 0);
  EXPECT_EQ(PRF_FramePeak, 40);
  EXPECT_FLOAT_EQ(PRF_Blocks[1].percent, 75.0f);
  EXPECT_STREQ(PRF_TopBlock.name, "a");
  EXPECT_EQ(PRF_TopBlock.ms, 0);
  EXPECT_FLOAT_EQ(PRF_TopBlock.percent, 25.0f);
}

TEST_F(ProfilerTest, PeakIsTheLargestFrameTotal) {
  PRF_Site s;
  // The largest frame is in the middle, so a peak that kept the first, the last or the sum of 40
  // would fail.
  for (int ms : {10, 25, 5}) {
    timed_block(s, "s", ms);
    PRF_EvaluateFrame();
    PRF_ResetFrame();
  }
  EXPECT_EQ(PRF_FramePeak, 25);
}

// Opens blocks nested `levels` deep, each at its own site.
void nest(std::vector<PRF_Site>& sites, int level, int levels) {
  if (level == levels) return;
  // p stays alive until the deeper calls return, so all levels are open at once at the bottom.
  _PRF_BlockProfiler p(sites[level], "level");
  nest(sites, level + 1, levels);
}

TEST_F(ProfilerTest, SixtySixthLevelIsRefused) {
  std::vector<PRF_Site> sites(PRF_MAX_DEPTH + 1);
  nest(sites, 0, PRF_MAX_DEPTH);  // 65 levels: fine
  EXPECT_EQ(PRF_Depth, 0);
  try {
    nest(sites, 0, PRF_MAX_DEPTH + 1);
    FAIL() << "66 levels opened";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Profiler stack overflow");
  }
  EXPECT_EQ(PRF_Depth, 0);  // every opened level closed while unwinding
}

TEST_F(ProfilerTest, TwoThousandFortyNinthSiteIsRefused) {
  auto sites = std::make_unique<PRF_Site[]>(PRF_MAX_BLOCKS + 1);
  for (int i = 0; i < PRF_MAX_BLOCKS; ++i) timed_block(sites[i], "site", 0);
  EXPECT_EQ(PRF_BlockCount, PRF_MAX_BLOCKS);
  try {
    timed_block(sites[PRF_MAX_BLOCKS], "one too many", 1);
    FAIL() << "block 2049 registered";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Profiler: max n of blocks exceeded");
  }
  EXPECT_FALSE(sites[PRF_MAX_BLOCKS].registered);
  EXPECT_EQ(PRF_BlockCount, PRF_MAX_BLOCKS);
  // When a constructor throws, the object's destructor does not run, so a refused block must not
  // leave the depth raised.
  EXPECT_EQ(PRF_Depth, 0);
  timed_block(sites[7], "site", 2);  // registered sites still work
  EXPECT_EQ(PRF_Blocks[7].ms, 2);
}

TEST_F(ProfilerTest, BlockClosedBeforeInitBooksWithoutDividingByZero) {
  PRF_TicksPerMs = 0;  // as before PRF_Init at program start
  PRF_Site s;
  timed_block(s, "early", 4);
  EXPECT_EQ(PRF_Blocks[0].ms, 4);
  EXPECT_EQ(PRF_TicksPerMs, 1000);
  // A counter below 1000 counts a second gives no rate at all: nothing booked.
  pf_timer_override(fake_counter, 999);
  // In whole numbers 999 / 1000 is 0, so the second 4 ms is dropped and the entry stays at 4
  // instead of reaching 8.
  PRF_TicksPerMs = 0;
  timed_block(s, "early", 4);
  EXPECT_EQ(PRF_Blocks[0].ms, 4);
  EXPECT_EQ(PRF_TicksPerMs, 0);
}

TEST_F(ProfilerTest, MacroOpensOneBlockPerSite) {
  for (int i = 0; i < 2; ++i) {
    // The block lasts to the end of the loop body, so the advance after it counts. Its site
    // survives from pass to pass, which gives one entry with 3 + 3 = 6 ms.
    PRF_BLOCK("DoSwapBuffers");
    advance_ms(3);
  }
  EXPECT_EQ(PRF_BlockCount, 1);
  EXPECT_STREQ(PRF_Blocks[0].name, "DoSwapBuffers");
  EXPECT_EQ(PRF_Blocks[0].ms, 6);
}

}  // namespace
