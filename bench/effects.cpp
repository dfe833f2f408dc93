// The world effects with their pools full (4096 particles, 2048 blood spots,
// 256 trails of 32 live segments): one game step's update of all three, and
// one frame's drawing of them into a sink that only counts. Both are linear
// in the number of records and allocate nothing.
#include <benchmark/benchmark.h>

#include "game/draw_sink.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/effects_step.h"
#include "game/pools.h"
#include "game/trails.h"
#include "game/world.h"

namespace {

class CountingSink final : public G1_DrawSink {
 public:
  int64_t quads = 0;
  void SetState(const DS_State&) override {}
  void Quad(const DS_Vertex (&c)[4]) override {
    benchmark::DoNotOptimize(c[0].x);
    ++quads;
  }
  void Line(const DS_Vertex&, const DS_Vertex&) override {}
  void Sprite(const DS_Sprite&) override {}
  GM_DrawnBox Model(const DS_Model&) override { return {0, 0, -1, -1}; }
  void Flush() override {}
  void ClearDepth() override {}
  void DepthWindow(float, float) override {}
  void Begin2D() override {}
};

// Every pool full of effects that stay alive while they are updated.
void fill() {
  script::ScriptSpace::get().clear(script::Region::Pools);
  G1_TrailPool = {};
  G1_BloodPool = {};
  G1_ParticlePool = {};
  G1_TrailPool.Allocate(G1_TRAIL_CAPACITY);
  G1_BloodPool.Allocate(G1_BLOOD_CAPACITY);
  G1_ParticlePool.Allocate(G1_PARTICLE_CAPACITY);
  G1_ResetWorld();
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(0.0f, 0.0f);
  for (int i = 0; i < G1_PARTICLE_CAPACITY; ++i) {
    G1_Particle p{};
    p.life = 255;
    p.size = 48;
    p.alpha = 200;
    p.tail = 16;
    p.pos = {float(i % 1000) - 500.0f, float(i / 8) - 256.0f, -1000.0f};
    p.vel = {1.0f, 0.5f, 0.0f};
    G1_AddParticle(p);
  }
  for (int i = 0; i < G1_BLOOD_CAPACITY; ++i)
    G1_SpawnBlood(G1_BloodFromScript(float(i % 900) - 450.0f, float(i / 4) - 256.0f, 8, 0, 0, 255));
  for (int i = 0; i < G1_TRAIL_CAPACITY; ++i) {
    G1_Trail& t = *G1_LiveTrail(G1_GetAndInitTrail(uint32_t(i + 1)));
    for (int k = 0; k < G1_TRAIL_SEGS; ++k) {
      G1_TrailSeg s{};
      s.centre = {float(k * 10 - 160), float(i * 2 - 256), 0.0f};
      s.half_width = {0, 4, 0};
      s.alpha = 200;
      s.width_factor = s.alpha_factor = s.width_decay = s.alpha_decay = 1.0f;
      s.life = 255;
      G1_AddTrailSeg(t, s);
    }
  }
}

void BM_ProcessEffects(benchmark::State& state) {
  fill();
  int steps = 0;
  for (auto _ : state) {
    if (++steps == 200) {  // before the first particles and segments run out of life
      state.PauseTiming();
      fill();
      steps = 0;
      state.ResumeTiming();
    }
    G1_ProcessEffects();
  }
  state.SetItemsProcessed(state.iterations() *
                          (G1_PARTICLE_CAPACITY + G1_BLOOD_CAPACITY + G1_TRAIL_CAPACITY));
}
BENCHMARK(BM_ProcessEffects);

void BM_DrawEffects(benchmark::State& state) {
  fill();
  CountingSink sink;
  for (auto _ : state) {
    G1_RedrawBlood(sink);
    G1_RedrawParticles(sink);
    G1_RedrawTrails(sink);
  }
  state.counters["quads/frame"] = double(sink.quads) / double(state.iterations());
}
BENCHMARK(BM_DrawEffects);

}  // namespace

BENCHMARK_MAIN();
