// Blood spots and particles: spawning under a fixed sequence of draws, the
// flight and landing of a particle, the blood a landing leaves, the life of
// a blood spot and the step counter that paces its fading.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "effects_fixture.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/effects_random.h"
#include "game/effects_step.h"
#include "game/trails.h"

namespace {

// Draws made for one particle: six spreads and thirteen byte fields.
constexpr uint32_t kDrawsPerParticle = 19;

G1_Particle flying(Vector3f pos, Vector3f vel) {
  G1_Particle p{};
  p.life = 100;
  p.pos = pos;
  p.vel = vel;
  p.start = pos;
  return p;
}

G1_SpawnParticleInfo plain_info() {
  G1_SpawnParticleInfo info;
  std::memset(&info, 0, sizeof info);
  for (int i = 0; i < 16; i += 5) info.placement.m[i] = 1.0f;
  info.life = 10;
  return info;
}

TEST_F(EffectsTest, SpawnedParticleTakesItsDrawsInOrder) {
  G1_SpawnParticleInfo info = plain_info();
  // Every byte field spreads over its whole range, so each value is its own
  // draw mod 255 (the tail's draw less 127) and shows which draw it took.
  for (uint8_t* b : {&info.life, &info.size, &info.gravity, &info.blood_stretch, &info.red,
                     &info.green, &info.blue, &info.alpha, &info.alpha_decay, &info.size_decay,
                     &info.tail_decay, &info.delay}) {
    b[0] = 127;
    b[1] = 127;
  }
  info.tail = 0;
  info.tail_spread = 127;
  info.blood_distance = 33;
  info.start = {1, 2, 3};
  info.velocity = {3, 4, 5};
  const uint8_t vs[3] = {2, 4, 8}, ss[3] = {10, 20, 40};
  std::memcpy(info.velocity_spread, vs, 3);
  std::memcpy(info.start_spread, ss, 3);
  // A quarter turn about z and a move: (x, y, z) -> (100 - y, 200 + x, z - 5).
  const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 200, -5, 1};
  std::memcpy(info.placement.m, m, sizeof m);

  const std::array<int32_t, 20> draws = {
      0,                                // the count: k = 1
      0, 500, 999, 1250, 750, 100,      // velocity x y z, start x y z spreads
      256, 2, 3, 4, 5, 6, 7, 8,         // life size gravity stretch red green blue alpha
      136, 10, 11, 12, 13};             // tail, alpha decay, size decay, tail decay, delay
  G1_SetDrawSequence(draws);
  G1_SpawnParticles(info, 1, 1);
  EXPECT_EQ(G1_DrawCount(), 1 + kDrawsPerParticle);
  ASSERT_EQ(used(G1_ParticlePool).size(), 1u);
  const G1_Particle p = at(G1_ParticlePool, used(G1_ParticlePool)[0]);

  EXPECT_EQ(p.life, 1);
  EXPECT_EQ(p.size, 2);
  EXPECT_EQ(p.gravity, 3);
  EXPECT_EQ(p.blood_stretch, 4);
  EXPECT_EQ(p.red, 5);
  EXPECT_EQ(p.green, 6);
  EXPECT_EQ(p.blue, 7);
  EXPECT_EQ(p.alpha, 8);
  EXPECT_EQ(p.tail, 9);
  EXPECT_EQ(p.alpha_decay, 10);
  EXPECT_EQ(p.size_decay, 11);
  EXPECT_EQ(p.tail_decay, 12);
  EXPECT_EQ(p.delay, 13);
  EXPECT_EQ(p.blood_distance, 33);
  // Velocity (3, 4, 5) turned is (-4, 3, 5); spreads -2, 0, +7.984.
  EXPECT_FLOAT_EQ(p.vel.x, -6.0f);
  EXPECT_FLOAT_EQ(p.vel.y, 3.0f);
  EXPECT_FLOAT_EQ(p.vel.z, 12.984f);
  // Start (1, 2, 3) placed is (98, 201, -2); spreads -5, +10, -32; then the
  // head is put ahead by the tail: 9 / 16 of the velocity.
  EXPECT_FLOAT_EQ(p.pos.x, 93.0f - 6.0f * 0.5625f);
  EXPECT_FLOAT_EQ(p.pos.y, 211.0f + 3.0f * 0.5625f);
  EXPECT_FLOAT_EQ(p.pos.z, -34.0f + 12.984f * 0.5625f);
  EXPECT_EQ(std::memcmp(&p.start, &p.pos, sizeof p.pos), 0);
}

// One particle from a burst of one in which every draw is 0 but the one at
// `slot` (slot 0 is the count's draw, 1 to 6 the spreads, 7 on the byte fields).
G1_Particle spawn_one(const G1_SpawnParticleInfo& info, size_t slot, int32_t draw) {
  std::array<int32_t, 1 + kDrawsPerParticle> draws{};
  draws[slot] = draw;
  G1_SetDrawSequence(draws);
  G1_ParticlePool.Reset();
  G1_SpawnParticles(info, 1, 1);
  EXPECT_EQ(G1_DrawCount(), 1 + kDrawsPerParticle);
  return *G1_ParticlePool.payload(arrList<G1_Particle>::handle_of(G1_ParticlePool.used_head));
}

TEST_F(EffectsTest, ByteFieldsClampAndSpreadZeroStillDraws) {
  struct Case {
    uint8_t base, spread;
    int32_t draw;
    int want;
  } cases[] = {
      {100, 10, 25, 94},   // 25 mod 21 = 4: 100 + 4 - 10
      {250, 10, 20, 255},  // 260 clamps
      {3, 10, 0, 0},       // -7 clamps
      {77, 0, 12345, 77},  // spread 0: the base, and a draw is still used
  };
  for (const Case& c : cases) {
    G1_SpawnParticleInfo info = plain_info();
    info.size = c.base;
    info.size_spread = c.spread;
    EXPECT_EQ(spawn_one(info, 8, c.draw).size, c.want) << int(c.base);  // the second byte
  }
  // The tail is signed and clamps to -127..127.
  struct TailCase {
    int8_t base, spread;
    int32_t draw;
    int want;
  } tails[] = {{-120, 20, 0, -127}, {100, 100, 200, 127}, {-3, 0, 5, -3}, {10, -3, 4, 17}};
  for (const TailCase& c : tails) {
    G1_SpawnParticleInfo info = plain_info();
    info.tail = c.base;
    info.tail_spread = c.spread;
    EXPECT_EQ(spawn_one(info, 15, c.draw).tail, c.want) << int(c.base);
  }
}

TEST_F(EffectsTest, BurstSizes) {
  struct Case {
    int32_t min, max, count_draw;
    size_t spawned;
    bool draws_count;
  } cases[] = {
      {3, 3, 0, 3, true},    // k = 1
      {5, 4, 0, 5, false},   // k = 0: no draw
      {5, 2, 7, 6, true},    // k = -2: 7 mod -2 = 1
      {5, 2, 8, 5, true},
      {0, 9, 23, 3, true},   // 23 mod 10
      {-2, -2, 0, 0, true},  // a negative count spawns none
  };
  for (const Case& c : cases) {
    SetUp();
    std::array<int32_t, 1 + 6 * kDrawsPerParticle> draws{};
    draws[0] = c.draws_count ? c.count_draw : 0;
    G1_SetDrawSequence(draws);
    G1_SpawnParticles(plain_info(), c.min, c.max);
    EXPECT_EQ(used(G1_ParticlePool).size(), c.spawned) << c.min << ".." << c.max;
    EXPECT_EQ(G1_DrawCount(), (c.draws_count ? 1u : 0u) + kDrawsPerParticle * c.spawned);
  }
}

TEST_F(EffectsTest, FullParticlePoolDropsTheRestSilently) {
  for (int i = 0; i < G1_PARTICLE_CAPACITY - 2; ++i) ASSERT_NE(G1_GetParticle(), 0u);
  const uint32_t free_before = G1_ParticlePool.free_head;
  G1_SetDrawSequence(std::array<int32_t, 1>{0});
  G1_SpawnParticles(plain_info(), 5, 5);
  EXPECT_EQ(used(G1_ParticlePool).size(), size_t(G1_PARTICLE_CAPACITY));
  EXPECT_EQ(G1_ParticlePool.free_head, 0u);
  EXPECT_NE(free_before, 0u);
  // Every particle still made its draws.
  EXPECT_EQ(G1_DrawCount(), 1 + 5 * kDrawsPerParticle);
  EXPECT_EQ(G1_AddParticle(G1_Particle{}), 0u);
}

TEST_F(EffectsTest, FlightDelayDecaysAndLanding) {
  G1_Particle p = flying({0, 0, -10}, {1, 2, -4});
  p.life = 10;
  p.delay = 1;
  p.gravity = 32;  // +2 per step
  p.size = 40;
  p.size_decay = 15;
  p.alpha = 20;
  p.alpha_decay = 15;
  p.tail = 10;
  p.tail_decay = 4;
  struct Step {
    float x, y, z, vz;
    int size, alpha, tail, life;
  } steps[] = {
      {0, 0, -10, -4, 40, 20, 10, 10},  // waiting out its delay
      {1, 2, -14, -2, 25, 5, 6, 9},
      {2, 4, -16, 0, 10, 0, 2, 8},
      {3, 6, -16, 2, 0, 0, 0, 7},
      {4, 8, -14, 4, 0, 0, 0, 6},
      {5, 10, -10, 6, 0, 0, 0, 5},
      {6, 12, -4, 8, 0, 0, 0, 4},
      {7, 14, 4, 8, 0, 0, 0, 0},  // landed: no blood stretch, life 0
  };
  int n = 0;
  for (const Step& s : steps) {
    G1_UpdateParticle(p);
    EXPECT_EQ(+p.pos.x, +s.x) << n;
    EXPECT_EQ(+p.pos.y, +s.y) << n;
    EXPECT_EQ(+p.pos.z, +s.z) << n;
    EXPECT_EQ(+p.vel.z, s.vz) << n;
    EXPECT_EQ(int(p.size), s.size) << n;
    EXPECT_EQ(int(p.alpha), s.alpha) << n;
    EXPECT_EQ(int(p.tail), s.tail) << n;
    EXPECT_EQ(int(p.life), s.life) << n;
    ++n;
  }
  EXPECT_EQ(p.delay, 0);
  EXPECT_TRUE(used(G1_BloodPool).empty());

  // Resting at z = 0 is still flight; the next step above 0 lands.
  G1_Particle q = flying({0, 0, -3}, {0, 0, 3});
  G1_UpdateParticle(q);
  EXPECT_EQ(+q.pos.z, 0.0f);
  EXPECT_EQ(q.life, 99);
  G1_UpdateParticle(q);
  EXPECT_EQ(q.life, 0);
  // A dead particle stays as it is.
  G1_UpdateParticle(q);
  EXPECT_EQ(+q.pos.z, 3.0f);
}

TEST_F(EffectsTest, NegativeTailBecomesZeroWhateverItsDecay) {
  struct Case {
    int8_t tail;
    uint8_t decay;
    int want;
  } cases[] = {{-5, 0, 0}, {-5, 3, 0}, {-128, 255, 0}, {-1, 200, 0},
               {5, 255, 0}, {100, 30, 70}, {127, 0, 127}};
  for (const Case& c : cases) {
    G1_Particle p = flying({0, 0, -50}, {0, 0, 1});
    p.tail = c.tail;
    p.tail_decay = c.decay;
    G1_UpdateParticle(p);
    EXPECT_EQ(int(p.tail), c.want) << int(c.tail) << " decay " << int(c.decay);
  }
}

TEST_F(EffectsTest, LandingLeavesStretchedBlood) {
  // Lands in its first step from (100, 100, -1) with velocity (-3, 4, 2),
  // 30 units from its start; gravity 32 gives half-diagonals of 2.
  auto lander = [](Vector3f vel) {
    G1_Particle p = flying({100, 100, -1}, vel);
    p.start = {70, 100, -1};
    p.gravity = 32;
    p.alpha = 180;
    p.blood_stretch = 100;  // c = 1.625
    p.blood_distance = 20;
    return p;
  };
  G1_Particle p = lander({-3, 4, 2});
  G1_UpdateParticle(p);
  EXPECT_EQ(p.life, 0);
  EXPECT_EQ(+p.pos.x, 100.0f);  // put back where it was before the step
  EXPECT_EQ(+p.pos.z, -1.0f);
  ASSERT_EQ(used(G1_BloodPool).size(), 1u);
  G1_BloodSpot b = at(G1_BloodPool, used(G1_BloodPool)[0]);
  EXPECT_EQ(b.life, 180);
  EXPECT_EQ(+b.x, 100.0f);
  EXPECT_EQ(+b.y, 100.0f);
  EXPECT_EQ(+b.diag1_x, -2.0f);  // negated: vx < 0
  EXPECT_EQ(+b.diag1_y, 0.0f);
  // |vy| >= |vx|: the flight stretches the second half-diagonal.
  EXPECT_FLOAT_EQ(b.diag2_x, -3.0f * 1.625f);
  EXPECT_FLOAT_EQ(b.diag2_y, 2.0f + 4.0f * 1.625f);
  EXPECT_EQ(b.size_x, 4);
  EXPECT_EQ(b.size_y, 4);
  EXPECT_EQ(b.grow_steps, 0);
  EXPECT_EQ(b.delay_steps, 0);

  G1_Particle q = lander({5, -1, 2});
  G1_UpdateParticle(q);
  ASSERT_EQ(used(G1_BloodPool).size(), 2u);
  b = at(G1_BloodPool, used(G1_BloodPool)[1]);
  EXPECT_FLOAT_EQ(b.diag1_x, 2.0f + 5.0f * 1.625f);
  EXPECT_FLOAT_EQ(b.diag1_y, -1.625f);
  EXPECT_EQ(+b.diag2_x, 0.0f);
  EXPECT_EQ(+b.diag2_y, -2.0f);  // negated: vy < 0

  // No blood: no stretch, not beyond the blood distance, 500 or more away.
  G1_Particle none[3] = {lander({-3, 4, 2}), lander({-3, 4, 2}), lander({-3, 4, 2})};
  none[0].blood_stretch = 0;
  none[1].blood_distance = 30;            // d2 = 900 is not above 30²
  none[2].start = {100, 600, -1};         // d2 = 250000 is not below it
  for (G1_Particle& n : none) {
    G1_UpdateParticle(n);
    EXPECT_EQ(n.life, 0);
    EXPECT_EQ(+n.pos.z, 1.0f);  // not put back
  }
  EXPECT_EQ(used(G1_BloodPool).size(), 2u);

  // With every blood spot taken a landing leaves none and nothing is written.
  while (G1_GetBloodSpot()) {
  }
  const std::vector<uint32_t> before = used(G1_BloodPool);
  G1_Particle full = lander({-3, 4, 2});
  G1_UpdateParticle(full);
  EXPECT_EQ(full.life, 0);
  EXPECT_EQ(+full.pos.z, 1.0f);
  EXPECT_EQ(used(G1_BloodPool), before);
}

TEST_F(EffectsTest, ProcessingReleasesTheDeadInOrder) {
  G1_Particle a = flying({0, 0, -100}, {0, 0, 0}), b = a, c = a;
  a.life = 1;
  b.life = 3;
  c.life = 0;  // dead from the start
  const uint32_t ha = G1_AddParticle(a), hb = G1_AddParticle(b);
  G1_AddParticle(c);
  G1_ProcessParticles();
  EXPECT_EQ(used(G1_ParticlePool), std::vector<uint32_t>{hb});
  EXPECT_NE(ha, hb);
  G1_ProcessParticles();
  G1_ProcessParticles();
  EXPECT_TRUE(used(G1_ParticlePool).empty());
}

TEST_F(EffectsTest, BloodFromScriptArguments) {
  struct Case {
    uint8_t b1, b2;
    float size;
  } cases[] = {
      {8, 0, 2.0f},         // 8 / 4
      {0xF8, 0, -2.0f},     // the bytes are signed: -8 / 4
      {8, 0xFB, -8.0f},     // 8 / (-5 + 4)
      {8, 0xFC, 0.0f},      // -4 + 4 is 0: no extent, no fault
      {3, 2, 0.5f},         // 3 / 6 in float, not 0
  };
  for (const Case& c : cases) {
    G1_BloodSpot b = G1_BloodFromScript(12.5f, -7.0f, c.b1, c.b2, 9, 200);
    EXPECT_EQ(+b.diag1_x, c.size) << int(c.b1) << "/" << int(c.b2);
    EXPECT_EQ(+b.diag2_y, c.size);
    EXPECT_EQ(+b.diag1_y, 0.0f);
    EXPECT_EQ(+b.diag2_x, 0.0f);
    EXPECT_EQ(b.grow_steps, c.b2);
    EXPECT_EQ(b.delay_steps, 9);
    EXPECT_EQ(b.life, 200);
    EXPECT_EQ(+b.x, 12.5f);
    EXPECT_EQ(+b.y, -7.0f);
    EXPECT_EQ(b.size_x, 4);
    EXPECT_EQ(b.size_y, 4);
  }
}

TEST_F(EffectsTest, BloodDelaysGrowsThenFadesEveryFourthPass) {
  const uint32_t h = G1_SpawnBlood(G1_BloodFromScript(0, 0, 8, 6, 3, 10));
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 3; ++i) G1_ProcessBlood();
  EXPECT_EQ(at(G1_BloodPool, h).delay_steps, 0);
  EXPECT_EQ(at(G1_BloodPool, h).size_x, 4);
  for (int i = 1; i <= 6; ++i) {
    G1_ProcessBlood();
    EXPECT_EQ(at(G1_BloodPool, h).size_x, 4 + i);
    EXPECT_EQ(at(G1_BloodPool, h).size_y, 4 + i);
    EXPECT_EQ(at(G1_BloodPool, h).life, 10);
  }
  EXPECT_EQ(G1_BloodStepCounter, 9u);
  // Fades on the passes that find the counter's low two bits 0: 12, 16, ...
  std::vector<uint32_t> fades;
  while (!used(G1_BloodPool).empty()) {
    const uint8_t before = at(G1_BloodPool, h).life;
    const uint32_t counter = G1_BloodStepCounter;
    G1_ProcessBlood();
    if (used(G1_BloodPool).empty() || at(G1_BloodPool, h).life != before) fades.push_back(counter);
  }
  ASSERT_EQ(fades.size(), 10u);
  for (size_t i = 0; i < fades.size(); ++i) EXPECT_EQ(fades[i], 12u + 4u * uint32_t(i));

  // Alpha 255 without delay or growth, counter from 0: the 255th fade is on
  // pass 1 + 4 x 254, and that pass releases it.
  G1_BloodStepCounter = 0;
  G1_SpawnBlood(G1_BloodFromScript(0, 0, 8, 0, 0, 255));
  int passes = 0;
  while (!used(G1_BloodPool).empty() && passes < 5000) {
    G1_ProcessBlood();
    ++passes;
  }
  EXPECT_EQ(passes, 1017);
  EXPECT_EQ(G1_BloodStepCounter, 1017u);
  // A spot spawned with life 0 goes at the next pass.
  G1_SpawnBlood(G1_BloodFromScript(0, 0, 8, 0, 0, 0));
  G1_ProcessBlood();
  EXPECT_TRUE(used(G1_BloodPool).empty());
}

TEST_F(EffectsTest, FullBloodPoolSpawnsNothing) {
  for (int i = 0; i < G1_BLOOD_CAPACITY; ++i)
    ASSERT_NE(G1_SpawnBlood(G1_BloodFromScript(float(i), 0, 8, 0, 0, 9)), 0u);
  EXPECT_EQ(G1_SpawnBlood(G1_BloodFromScript(-1, 0, 8, 0, 0, 9)), 0u);
  EXPECT_EQ(used(G1_BloodPool).size(), size_t(G1_BLOOD_CAPACITY));
  for (uint32_t h : used(G1_BloodPool)) ASSERT_NE(+at(G1_BloodPool, h).x, -1.0f);
}



// A step updates the particles first: the blood a drop leaves as it lands is
// already counted down by the blood pass of the same step; the trails last.
TEST_F(EffectsTest, StepRunsParticlesThenBloodThenTrails) {
  G1_Particle p = flying({0, 0, -1}, {30, 0, 2});
  p.start = {-30, 0, -1};
  p.alpha = 100;
  p.gravity = 16;
  p.blood_stretch = 10;
  G1_AddParticle(p);
  const uint32_t t = G1_GetAndInitTrail(5);
  G1_ProcessEffects();
  EXPECT_TRUE(used(G1_ParticlePool).empty());
  ASSERT_EQ(used(G1_BloodPool).size(), 1u);
  EXPECT_EQ(at(G1_BloodPool, used(G1_BloodPool)[0]).life, 99);
  EXPECT_EQ(G1_BloodStepCounter, 1u);
  EXPECT_EQ(G1_LiveTrail(t), nullptr);
}

}  // namespace
