// One whole frame of practice play on the sample game: the game step with
// the sample's own compiled scripts on the machine, then the world redraw's
// CPU side into a sink that draws nothing, followed by the heads-up display
// the scripts draw (its few GL calls go to the context; the frame's
// rasterising is flushed outside the timing). The practice game is started
// through the game's own start with the practice menu at its fullest (three
// drakes, the imps and the ghoul, the hardest skill); every enemy is brought
// into the player's room and kept alive, and the player's dragon, kept alive
// as well, breathes fire at them, so every enemy hunts, attacks and is hit
// in every frame.
//
// It needs a display for the GL context the sample's textures load into
// (run it under Xvfb); without one it says so and skips. It runs in a copy
// of the generated sample data (build the target sample_data first), so the
// files the game writes stay out of it.
//
// Target: the frame's median under 3.5 ms (a tenth of the 35 ms frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench_common.h"

#include "engine/console.h"
#include "engine/display.h"
#include "engine/sound.h"
#include "engine/tree.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/highscore.h"
#include "game/natives.h"
#include "game/world.h"
#include "game/world_redraw.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/space.h"
#include "script/tables.h"

#include <GL/gl.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUp = 200;
constexpr float kHoldHp = 30000;  // no creature of the sample loses that much in a run

// The address of a module-level script variable.
uint32_t global_address(const char* name) {
  int id = script::QC_FindId("", name);
  if (id < 0) {
    std::fprintf(stderr, "the sample has no variable %s\n", name);
    std::exit(1);
  }
  return uint32_t(script::id_table[id].value);
}

// A creature's hit points: the first field of its own bytes.
void set_hp(E_Entity* e, int16_t hp) { std::memcpy(e->script_bytes, &hp, 2); }

// Every creature under the scripts' AI.
int enemies(uint32_t* out) {
  int n = 0;
  for (uint32_t rec = E_EntityPool.used_head; rec; rec = E_EntityPool.next_used(rec)) {
    const uint32_t h = arrList<E_Entity>::handle_of(rec);
    if (E_FindEntity(h)->flags & E_FLAG_AI) out[n++] = h;
  }
  return n;
}

struct Game {
  fs::path data, start;
  uint32_t hero = 0;
  uint32_t foes[E_ENTITY_CAPACITY];
  int foe_count = 0;
  int32_t fire_vk = -1;
  uint32_t frame = 0;

  // The window and context, the sound engine, the sample's scripts and the
  // practice game.
  const char* open() {
    if (!std::getenv("DISPLAY")) return "no display (run it under Xvfb)";
    const fs::path source = OSTRUN_SAMPLE_DIR;
    if (!fs::is_directory(source / "scripts")) return "no sample data: build the target sample_data";
    data = fs::temp_directory_path() / ("ostrun_bench_practice_" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::copy(source, data, fs::copy_options::recursive);
    start = fs::current_path();
    fs::current_path(data);

    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    NativesUnit_InitStatics();
    HS_InitStatics();
    GP_InitStatics();
    if (!pf_window_open("ostrun practice frame", 1024, 768)) return "no window";
    if (const char* why = G_CreateContext(pf_window())) return why;
    G_Setup2D(1024, 768);
    S_SoundEngine = new S_Engine(pf_window(), 32);
    CSICTL_Base::Attach(S_SoundEngine, G_EngineRoot);
    IC_Console = new IC_ConsoleClass(nullptr, G_FontStyle{});
    if (!GP_LoadGameLogic()) return "the sample's game logic does not load";

    // The practice menu at its fullest.
    auto& space = script::ScriptSpace::get();
    space.store<int32_t>(global_address("tr_opponents"), 3);
    space.store<int32_t>(global_address("tr_imps"), 1);
    space.store<int32_t>(global_address("tr_skill"), 3);
    if (!GP_InitGame(0, 0)) return "the practice game does not start";
    hero = space.load<uint32_t>(global_address("hero"));
    E_Entity* h = E_FindEntity(hero);
    if (!h) return "the practice game has no player's dragon";
    foe_count = enemies(foes);

    // The enemies on a ring round the dragon, in its room, on free cells.
    const Vector3f at = h->pos;
    for (int i = 0; i < foe_count; ++i) {
      const float a = 6.2831853f * float(i) / float(foe_count);
      for (float r = 420; r > 100; r -= 40) {
        const float x = at.x + r * std::cos(a), y = at.y + r * std::sin(a);
        const G1_MapCell* cell = G1_GetMapCell(int32_t(x) / 84, int32_t(y) / 84);
        if (cell && cell->flags == 0) {
          E_RelocateEntity(E_FindEntity(foes[i]), x, y, 0);
          break;
        }
      }
    }
    fire_vk = GP_ControlKeys[CTRL_SLOT_FIRE];
    return nullptr;
  }

  // What the player does in a frame: the fire key goes down and up again,
  // two frames each; and no creature falls.
  void play() {
    if (fire_vk != -1) {
      if (frame % 4 == 0) pf_inject_key(fire_vk, true);
      if (frame % 4 == 2) pf_inject_key(fire_vk, false);
      pf_clear_events();  // nothing reads the window's queue here
    }
    ++frame;
    if (E_Entity* h = E_FindEntity(hero)) set_hp(h, int16_t(kHoldHp));
    for (int i = 0; i < foe_count; ++i)
      if (E_Entity* e = E_FindEntity(foes[i])) set_hp(e, int16_t(kHoldHp));
  }

  // The enemies under the AI and out of their idle mood (hunting,
  // attacking, hurt or taking cover): the mood is the third field of the
  // creature's bytes, 0 idle, 4 dead.
  int active() const {
    int n = 0;
    for (int i = 0; i < foe_count; ++i) {
      const E_Entity* e = E_FindEntity(foes[i]);
      if (!e || !(e->flags & E_FLAG_AI)) continue;
      int16_t brain;
      std::memcpy(&brain, e->script_bytes + 4, 2);
      if (brain != 0 && brain != 4) ++n;
    }
    return n;
  }

  // What the play did over the whole run.
  void summary(char* text, size_t size) const {
    auto& space = script::ScriptSpace::get();
    std::snprintf(text, size, "%u frames played: the player breathed %d bolts, the drakes %d fireballs",
                  frame, space.load<int32_t>(global_address("shots_fired")),
                  space.load<int32_t>(global_address("bites")));
  }

  void close() {
    if (!start.empty()) fs::current_path(start);
    if (!data.empty()) fs::remove_all(data);
  }
};

Game g_game;
bench::NullSink g_sink;

// The frame's GL work, outside the timing: the last frame is rasterised and
// shown, and the next starts on a cleared screen.
void present() {
  G_SwapBuffers();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Seconds on the steady clock.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool frame(benchmark::State* state, double* step_ms, double* redraw_ms) {
  g_game.play();
  const auto t0 = now();
  const int32_t s = GP_DoGameLoop();
  const auto t1 = now();
  const int32_t r = s == 0 ? GP_RedrawWorld(g_sink) : 0;
  const auto t2 = now();
  if (step_ms) *step_ms += (t1 - t0) * 1000.0;
  if (redraw_ms) *redraw_ms += (t2 - t1) * 1000.0;
  if (s == 0 && r == 0) return true;
  if (state) state->SkipWithError(GU_ErrorText);
  else std::fprintf(stderr, "the frame failed: %s\n", GU_ErrorText);
  return false;
}

template <class P>
double used(const arrList<P>& pool) {
  int n = 0;
  for (uint32_t rec = pool.used_head; rec; rec = pool.next_used(rec)) ++n;
  return n;
}

void BM_PracticeFrame(benchmark::State& state) {
  for (int i = 0; i < kWarmUp; ++i) {
    if (!frame(&state, nullptr, nullptr)) return;
    present();
  }
  double step_ms = 0, redraw_ms = 0;
  int least_active = g_game.foe_count;
  double active_sum = 0;
  const uint64_t before = g_allocations;
  uint64_t frames = 0;
  for (auto _ : state) {
    if (!frame(&state, &step_ms, &redraw_ms)) return;
    state.PauseTiming();
    present();
    const int active = g_game.active();
    least_active = std::min(least_active, active);
    active_sum += active;
    state.ResumeTiming();
    ++frames;
  }
  const double n = double(frames ? frames : 1);
  state.counters["step_ms"] = step_ms / n;
  state.counters["redraw_ms"] = redraw_ms / n;
  state.counters["allocs/frame"] = double(g_allocations - before) / n;
  state.counters["enemies"] = g_game.foe_count;
  state.counters["active"] = active_sum / n;
  state.counters["least_active"] = least_active;
  state.counters["entities"] = used(E_EntityPool);
  state.counters["graphics"] = used(G1_GraphicPool);
}
BENCHMARK(BM_PracticeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

class TargetReporter final : public benchmark::ConsoleReporter {
 public:
  TargetReporter() : ConsoleReporter(OO_Tabular) {}
  double frame_us = -1, step_ms = -1, redraw_ms = -1, allocs = -1, enemies = -1, active = -1,
         least_active = -1;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      if (std::string(r.run_name.function_name) != "BM_PracticeFrame") continue;
      frame_us = r.GetAdjustedRealTime();
      auto get = [&](const char* key, double& out) {
        if (auto it = r.counters.find(key); it != r.counters.end()) out = it->second.value;
      };
      get("step_ms", step_ms);
      get("redraw_ms", redraw_ms);
      get("allocs/frame", allocs);
      get("enemies", enemies);
      get("active", active);
      get("least_active", least_active);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The scripts print on standard output; the report holds its lines until
  // the game is done and standard output is its own again.
  std::fflush(stdout);
  const int report_fd = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, 1);
  auto restore_stdout = [&] {
    std::fflush(stdout);
    std::cout.flush();
    if (report_fd >= 0) dup2(report_fd, 1);
  };
  if (const char* why = g_game.open()) {
    restore_stdout();
    std::printf("practice frame: skipped, %s\n", why);
    g_game.close();
    return 0;
  }
  TargetReporter reporter;
  std::ostringstream table;
  reporter.SetOutputStream(&table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  char play[160];
  g_game.summary(play, sizeof play);
  g_game.close();
  restore_stdout();
  std::fputs(table.str().c_str(), stdout);

  std::printf("\n");
  if (reporter.enemies >= 0)
    std::printf("practice game: %.0f enemies, %.1f out of their idle mood in a frame (at least %.0f)\n",
                reporter.enemies, reporter.active, reporter.least_active);
  std::printf("%s\n", play);
  bench::verdict("practice frame median", reporter.frame_us / 1000.0, 3.5, "ms");
  if (reporter.step_ms >= 0)
    std::printf("  of which the game step %.3f ms, the redraw and HUD %.3f ms (means)\n",
                reporter.step_ms, reporter.redraw_ms);
  if (reporter.allocs >= 0) std::printf("allocations per frame %.3f\n", reporter.allocs);
  // The process ends here without tearing the game down: the window and its
  // context go with it.
  std::fflush(stdout);
  std::_Exit(0);
}
