// AI locations: the cost of the creatures' decisions on the sample map
// (48 x 32 cells of 84 units, walls round the edge and in blocks inside).
// Each of 40 creatures owns 12 locations of every kind; one decision is a
// position collect at the creature, the weighted sum over the list, the
// closest search over the creature's own 12 slots and a shot line to the
// player. Target: the 40 decisions of one game step in under 0.5 ms.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "game/ai_locations.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/world.h"

namespace {

constexpr int kCreatures = 40;

struct Scene {
  E_Entity* creatures[kCreatures];
  float player_x = 24 * 84, player_y = 16 * 84;
};

Scene& scene() {
  static Scene s = [] {
    Scene sc{};
    NativesUnit_InitStatics();
    script::ScriptSpace::get().clear(script::Region::Pools);
    G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY);
    E_EntityPool.Allocate(E_ENTITY_CAPACITY);
    E_LocationPool.Allocate(E_LOCATION_CAPACITY);
    Pools_WriteSelfPointers();
    MAPDIM_X = 48;
    MAPDIM_Y = 32;
    MAPCELL_SIZE = 84;
    std::mt19937 rng(15);
    for (int c = 0; c < MAPDIM_X; ++c)
      for (int r = 0; r < MAPDIM_Y; ++r) {
        bool edge = c == 0 || r == 0 || c == MAPDIM_X - 1 || r == MAPDIM_Y - 1;
        bool block = (c % 8 == 4 && r % 6 < 3) || rng() % 23 == 0;
        G1_GetMapCell(c, r)->flags = edge || block ? 1 : 0;
      }
    std::uniform_real_distribution<float> px(2 * 84.f, 46 * 84.f), py(2 * 84.f, 30 * 84.f);
    for (int i = 0; i < kCreatures; ++i) {
      E_Entity* e = E_AddEntity();
      e->flags = 0x0102;
      e->pos = {px(rng), py(rng), 0};
      for (int k = 0; k < AIL_SLOTS; ++k) {
        AI_Location& l = *E_LocationPool.payload(AIL_GetSlotLocation(*e, k));
        l.kind = uint8_t(1 + k % 8);
        l.half_x = 120.f + 40.f * float(k);
        l.half_y = 100.f + 30.f * float(k);
        l.a = k % 8 >= 4 ? -0.5f : 30.f;
        l.b = 0.5f;
        l.c = 20.f;
        l.d = k % 8 >= 4 ? 0.f : 20.f;
        l.e = -10.f;
        l.code = uint16_t(k % 3);
        l.filter_a = uint32_t(k);
      }
      sc.creatures[i] = e;
    }
    return sc;
  }();
  return s;
}

// One creature's decision; returns something that depends on every step.
int32_t decide(E_Entity& e, const Scene& s) {
  Vector3f p = e.pos;
  const uint32_t self = E_HandleOf(&e);
  AIL_CollectLocationsAt(self, e.flags, p.x, p.y);
  AIL_Filter f{1, 0, 0, 0, 0, 0};
  Vector dir{0, 0, 0};
  float value = 0.1f;
  AIL_SumFromLocations(p.x, p.y, 1.0f, f, dir, value, 0);
  const uint8_t* slots =
      script::ScriptSpace::get().host(self + uint32_t(offsetof(E_Entity, locations)), 4 * AIL_SLOTS);
  int32_t closest = AIL_FindClosestLocation(slots, AIL_SLOTS, p.x + 30.f, p.y - 20.f);
  ETSL_Params shot{p.x, p.y, s.player_x, s.player_y, 3, {{-1, -1}, {-1, -1}, {-1, -1}}};
  bool free = AIL_TraceShotLine(shot);
  return closest + (free ? 1 : 0) + (value > 0.5f ? 2 : 0);
}

void BM_FortyDecisions(benchmark::State& state) {
  Scene& s = scene();
  int32_t sink = 0;
  for (auto _ : state) {
    for (E_Entity* e : s.creatures) sink += decide(*e, s);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_FortyDecisions)->Unit(benchmark::kMicrosecond);

// The collect alone walks all 480 locations of the pool.
void BM_Collect(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) benchmark::DoNotOptimize(AIL_CollectLocationsAt(0, 2, s.player_x, s.player_y));
}
BENCHMARK(BM_Collect);

// A shot line across the whole map.
void BM_ShotLineAcross(benchmark::State& state) {
  scene();
  ETSL_Params shot{90, 90, 47 * 84 - 10, 31 * 84 - 10, 2, {{0, 0}, {0, 0}, {0, 0}}};
  for (auto _ : state) benchmark::DoNotOptimize(AIL_TraceShotLine(shot));
}
BENCHMARK(BM_ShotLineAcross);

}  // namespace

BENCHMARK_MAIN();
