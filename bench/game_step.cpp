// The whole game step on a busy world (tests/common/busy_world.h: the sample
// map's size, 40 creatures, 150 fast shots, about 100 attached children, 300
// items, the particles, blood spots and trails their hits leave, creations
// and removals every step), with C++ functions in place of the scripts (the
// machine is timed by its own benchmarks); and the CPU side of one world
// redraw with the graphics pool full (4096 graphics) into a sink that draws
// nothing. Each reports its median over repetitions and the heap
// allocations per call after warm-up, counted by the global operator new of
// this program. Before the benchmarks it prints the world's hash after
// 10,000 steps from a fixed seed, which must be the same on every run and
// build type.
//
// Targets: the step's median under 1.5 ms, the redraw's under 2 ms, no
// allocation per step or redraw after warm-up.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "../tests/common/busy_world.h"
#include "bench_common.h"

#include "engine/model.h"
#include "engine/texture.h"
#include "game/draw_sink.h"
#include "game/game_play.h"
#include "game/resource_load.h"
#include "game/world_graphics.h"
#include "game/world_redraw.h"

namespace {

constexpr uint32_t kSeed = 1234;
constexpr int kWarmUp = 300;
constexpr int kHashSteps = 10000;

// ---------------------------------------------------------------- the engine objects

// A two-frame model of one face and three skins without pixels, registered
// under engine handles for the whole run.
struct Engine {
  G_Model model;
  G_Texture opaque, alpha, sprite, floor;
  BW_Visuals visuals;

  Engine() {
    model.vertex_count = 3;
    model.face_count = 1;
    model.frame_count = 2;
    model.size = 10;
    model.faces = new GM_Face[1];
    model.faces[0] = GM_Face{0, 1, 2, 0, 0, 1, 0, 1, 1, 0};
    model.group_masks = new uint32_t[3]{1, 1, 1};
    model.frames = new GM_Frame[2];
    for (int f = 0; f < 2; ++f) {
      model.frames[f].vertices = new GM_Vertex[3];
      model.frames[f].vertices[0] = GM_Vertex{-10, -10, 0, 0, 0, 1};
      model.frames[f].vertices[1] = GM_Vertex{10, -10, 0, 0, 0, 1};
      model.frames[f].vertices[2] = GM_Vertex{0, 10, 0, 0, 0, 1};
      for (int n = 0; n < GM_ATTACHMENTS; ++n)
        MatTranslation(Vector{float(n * 2 - 7), float(n % 3 - 1) * 5.0f, -20.0f},
                       model.frames[f].matrices[n]);
    }
    for (G_Texture* t : {&opaque, &alpha, &sprite, &floor}) {
      t->frame_width = t->frame_height = 1;
      t->gl_format = 0x1907;  // GL_RGB
    }
    alpha.gl_format = sprite.gl_format = 0x1908;  // GL_RGBA
    visuals.model = G_ModelHandles.add(&model);
    visuals.texture = G_TextureHandles.add(&opaque);
    visuals.alpha_texture = G_TextureHandles.add(&alpha);
    visuals.sprite = G_TextureHandles.add(&sprite);
    visuals.floor = G_TextureHandles.add(&floor);
  }
};

Engine& engine() {
  static Engine* e = new Engine;  // kept to the end of the program
  return *e;
}

void build(const BW_Visuals& visuals) {
  if (!BW_Build(kSeed, visuals)) {
    std::fprintf(stderr, "the busy world does not fit\n");
    std::exit(1);
  }
}

bool step(benchmark::State* state) {
  int32_t r = GP_DoGameLoop();
  if (r == 0) return true;
  if (state) state->SkipWithError("the game step failed");
  return false;
}

void census(benchmark::State& state) {
  const BW_Census c = BW_Count();
  state.counters["entities"] = c.entities;
  state.counters["particles"] = c.particles;
  state.counters["blood"] = c.blood;
  state.counters["trails"] = c.trails;
  state.counters["graphics"] = c.graphics;
}

// ---------------------------------------------------------------- the benchmarks

void BM_GameStep(benchmark::State& state) {
  BW_Runner runner;
  build({});
  for (int i = 0; i < kWarmUp; ++i)
    if (!step(&state)) return;
  const uint64_t before = g_allocations;
  for (auto _ : state)
    if (!step(&state)) return;
  state.counters["allocs/step"] =
      double(g_allocations - before) / double(state.iterations() ? state.iterations() : 1);
  census(state);
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The busy world after warm-up, its free graphics filled with scenery
// (opaque and translucent models, sprites, lines) over the whole map.
void fill_graphics() {
  const BW_Visuals& v = engine().visuals;
  for (int32_t i = 0; uint32_t rec = G1_GraphicPool.Get(); ++i) {
    G1_Graphic& g = G1_GraphicPool.at(G1_GraphicPool.index_of(rec))->payload;
    const int kind = i % 20;
    g.kind = kind < 12 ? G1_KIND_MODEL : kind < 17 ? G1_KIND_SPRITE : kind < 19 ? G1_KIND_MODEL
                                                                                 : G1_KIND_LINE;
    g.x = float(N_Random() % (48 * 84));
    g.y = float(N_Random() % (32 * 84));
    g.z = 0;
    g.age = 0;
    g.model = v.model;
    g.model_frame = int16_t(i % 2);
    g.texture = g.kind == G1_KIND_SPRITE ? v.sprite : v.texture;
    g.frame_row = g.frame_col = 0;
    g.parent.addr = 0;
    g.parent_point = -1;
    g.angle = float(i % 360);
    g.pivot = -1;
    g.full_bright = 0;
    g.group_mask = 0xFFFFFFFFu;
    g.sprite_w = g.sprite_h = 24;
    g.sprite_dx = g.sprite_dy = 0;
    g.sprite_dz = 12;
    g.alpha = kind >= 17 && kind < 19 ? 160 : 255;
    g.red = g.green = g.blue = 255;
  }
}

void BM_RedrawMap(benchmark::State& state) {
  BW_Runner runner;
  build(engine().visuals);
  for (int i = 0; i < kWarmUp; ++i)
    if (!step(&state)) return;
  fill_graphics();
  bench::NullSink sink;
  G1_RedrawMap(sink);  // the shadow list takes its size
  const uint64_t before = g_allocations;
  for (auto _ : state) G1_RedrawMap(sink);
  state.counters["allocs/redraw"] =
      double(g_allocations - before) / double(state.iterations() ? state.iterations() : 1);
  state.counters["transparents"] = G1_TransparentCount;
  state.counters["shadows"] = double(G1_World.shadows.size());
  census(state);
}
BENCHMARK(BM_RedrawMap)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---------------------------------------------------------------- the report

// The console report, and the medians held against their targets at the end.
class TargetReporter final : public benchmark::ConsoleReporter {
 public:
  double step_us = -1, redraw_us = -1, step_allocs = -1, redraw_allocs = -1;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      const std::string name = r.run_name.function_name;
      const double us = r.GetAdjustedRealTime();  // in the benchmark's unit, microseconds
      if (name == "BM_GameStep") {
        step_us = us;
        if (auto it = r.counters.find("allocs/step"); it != r.counters.end())
          step_allocs = it->second.value;
      } else if (name == "BM_RedrawMap") {
        redraw_us = us;
        if (auto it = r.counters.find("allocs/redraw"); it != r.counters.end())
          redraw_allocs = it->second.value;
      }
    }
  }
};

uint64_t hash_after(int steps) {
  BW_Runner runner;
  build({});
  for (int i = 0; i < steps; ++i)
    if (!step(nullptr)) {
      std::fprintf(stderr, "the game step failed at step %d\n", i);
      std::exit(1);
    }
  return BW_Hash();
}

void print_hash() {
  const uint64_t hash = hash_after(kHashSteps);
  const BW_Census c = BW_Count();
  std::printf("world hash after %d steps from seed %u: %016" PRIx64 "\n", kHashSteps, kSeed, hash);
  std::printf("world then: %d entities (%d creatures, %d shots, %d children), %d graphics, "
              "%d particles, %d blood spots, %d trails\n",
              c.entities, c.creatures, c.shots, c.children, c.graphics, c.particles, c.blood,
              c.trails);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // --skip_hash leaves the 10,000 steps out (for profiling one benchmark).
  bool skip_hash = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--skip_hash") {
      skip_hash = true;
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      break;
    }
  if (!skip_hash) print_hash();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  bench::verdict("game step median", reporter.step_us / 1000.0, 1.5, "ms");
  bench::verdict("redraw CPU median", reporter.redraw_us / 1000.0, 2.0, "ms");
  bench::allocations("allocations per step", reporter.step_allocs);
  bench::allocations("allocations per redraw", reporter.redraw_allocs);
  return 0;
}
