// Trails: the ring of 32 segments, fading by the factors in closed form,
// the saturating alpha, and the pass that returns dead trails to the pool.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "game/trails.h"

namespace {

G1_TrailSeg segment(float x, uint8_t life) {
  G1_TrailSeg s{};
  s.centre = {x, 0, 0};
  s.half_width = {0, 4, 0};
  s.red = s.green = s.blue = 255;
  s.alpha = 200;
  s.width_factor = 1.0f;
  s.alpha_factor = 1.0f;
  s.width_decay = 1.0f;
  s.alpha_decay = 1.0f;
  s.life = life;
  return s;
}

TEST_F(EffectsTest, TrailRingWrapsAtTheThirtyThirdSegment) {
  const uint32_t h = G1_GetAndInitTrail(0x00500012);
  ASSERT_NE(h, 0u);
  G1_Trail& t = *G1_LiveTrail(h);
  EXPECT_EQ(+t.owner, 0x00500012u);
  EXPECT_EQ(+t.head, 0);
  for (const G1_TrailSeg& s : t.segs) EXPECT_EQ(s.life, 0);
  for (int i = 1; i <= 32; ++i) G1_AddTrailSeg(t, segment(float(i), 9));
  EXPECT_EQ(+t.head, 0);  // the 32nd went to slot 0
  EXPECT_EQ(+t.segs[1].centre.x, 1.0f);
  EXPECT_EQ(+t.segs[0].centre.x, 32.0f);
  G1_AddTrailSeg(t, segment(33, 9));
  EXPECT_EQ(+t.head, 1);
  EXPECT_EQ(+t.segs[1].centre.x, 33.0f);  // the oldest is overwritten
  EXPECT_EQ(+t.segs[2].centre.x, 2.0f);   // and slot head + 1 is now the oldest
  // A head a script has broken stays inside the ring.
  t.head = -7;
  G1_AddTrailSeg(t, segment(34, 9));
  EXPECT_GE(+t.head, 0);
  EXPECT_LT(+t.head, 32);
  EXPECT_EQ(+t.segs[t.head].centre.x, 34.0f);
}

TEST_F(EffectsTest, FadingFollowsTheFactorsInClosedForm) {
  G1_Trail t{};
  G1_InitTrail(t, 1);
  G1_TrailSeg s = segment(0, 40);
  s.width_factor = 0.9f;   // with decay 1: a tenth narrower each step
  s.alpha_factor = 0.98f;
  s.alpha_decay = 0.99f;
  G1_AddTrailSeg(t, s);
  G1_TrailSeg keep = segment(1, 40);  // factor 1, decay 1: the alpha stays
  G1_AddTrailSeg(t, keep);
  double alpha = 200;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(G1_FadeTrail(t), 2);
    const G1_TrailSeg& a = t.segs[1];
    EXPECT_NEAR(a.half_width.y, 4.0 * std::pow(0.9, k), 1e-4) << k;
    EXPECT_FLOAT_EQ(a.width_factor, 0.9f);
    EXPECT_NEAR(a.alpha_factor, 0.98 * std::pow(0.99, k), 1e-5);
    // Truncated at every step, so at most one below the product per step.
    const double closed = 200 * std::pow(0.98, k) * std::pow(0.99, k * (k - 1) / 2.0);
    alpha = std::floor(alpha * 0.98 * std::pow(0.99, k - 1));
    EXPECT_LE(a.alpha, closed) << k;
    EXPECT_GE(a.alpha, closed - k) << k;
    EXPECT_NEAR(a.alpha, alpha, 1.0) << k;
    EXPECT_EQ(a.life, 40 - k);
    EXPECT_EQ(t.segs[2].alpha, 200);
    EXPECT_EQ(+t.segs[2].half_width.y, 4.0f);
  }
}

TEST_F(EffectsTest, AlphaFactorAboveOneSaturates) {
  G1_Trail t{};
  G1_InitTrail(t, 1);
  G1_TrailSeg s = segment(0, 5);
  s.alpha_factor = 1.5f;  // 200 x 1.5 is 300: opaque, not 300 mod 256
  G1_AddTrailSeg(t, s);
  G1_TrailSeg n = segment(1, 5);
  n.alpha_factor = -2.0f;  // below 0 gives 0
  G1_AddTrailSeg(t, n);
  G1_FadeTrail(t);
  EXPECT_EQ(t.segs[1].alpha, 255);
  EXPECT_EQ(t.segs[2].alpha, 0);
  G1_FadeTrail(t);
  EXPECT_EQ(t.segs[1].alpha, 255);

  // However far past the 32-bit range the product goes, it stays opaque;
  // not a number gives 0.
  struct Case {
    float factor;
    uint8_t alpha;
  };
  for (const Case c : {Case{1e10f, 255}, Case{INFINITY, 255}, Case{-INFINITY, 0},
                       Case{NAN, 0}, Case{0.999f, 199}}) {
    G1_Trail u{};
    G1_InitTrail(u, 1);
    G1_TrailSeg b = segment(0, 5);
    b.alpha_factor = c.factor;
    G1_AddTrailSeg(u, b);
    G1_FadeTrail(u);
    EXPECT_EQ(u.segs[1].alpha, c.alpha) << c.factor;
  }
}

TEST_F(EffectsTest, DeadTrailsGoBackToThePool) {
  const uint32_t empty = G1_GetAndInitTrail(0x00500100);
  const uint32_t once = G1_GetAndInitTrail(0x00500200);
  const uint32_t longer = G1_GetAndInitTrail(0x00500300);
  G1_AddTrailSeg(*G1_LiveTrail(once), segment(0, 1));
  G1_AddTrailSeg(*G1_LiveTrail(longer), segment(0, 2));
  G1_ProcessTrails();  // no segment ever: released; life 1 counted then dead
  EXPECT_EQ(G1_LiveTrail(empty), nullptr);
  EXPECT_EQ(+G1_TrailPool.payload(empty)->owner, 0u);
  ASSERT_NE(G1_LiveTrail(once), nullptr);
  EXPECT_EQ(G1_LiveTrail(once)->segs[1].life, 0);
  G1_ProcessTrails();
  EXPECT_EQ(G1_LiveTrail(once), nullptr);
  EXPECT_EQ(+G1_TrailPool.payload(once)->owner, 0u);
  ASSERT_NE(G1_LiveTrail(longer), nullptr);
  G1_ProcessTrails();
  EXPECT_TRUE(used(G1_TrailPool).empty());

  // A full pool gives no trail and changes nothing.
  for (int i = 0; i < G1_TRAIL_CAPACITY; ++i) ASSERT_NE(G1_GetAndInitTrail(7), 0u);
  EXPECT_EQ(G1_GetAndInitTrail(7), 0u);
  EXPECT_EQ(used(G1_TrailPool).size(), size_t(G1_TRAIL_CAPACITY));
  // Handles of no trail in use.
  EXPECT_EQ(G1_LiveTrail(0), nullptr);
  EXPECT_EQ(G1_LiveTrail(used(G1_TrailPool)[3] + 1), nullptr);
  EXPECT_EQ(G1_LiveTrail(G1_GraphicPool.handle_of(G1_GraphicPool.record(0))), nullptr);
}

}  // namespace
