// Collision tests: the cost of one swept test by the length of its motion (0,
// 1, 5 and 20 cells) and of one radius test by its radius (0, one cell, 300
// and 1000 units), walls and entities both tested, on a 48 x 32 map with a
// quarter of its cells blocked and 200 entities, 50 of them in one cell next
// to the tester. No call should take more than 20 microseconds, and the
// swept test's cost should follow the cells crossed, not the map or the pool.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "../tests/common/world_pools.h"

#include "game/collision.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/pools.h"
#include "game/world.h"
#include "script/space.h"

namespace {

constexpr uint16_t kMode = 0x0101;  // blocked cells and every entity

E_Entity* world() {
  static E_Entity* tester = nullptr;
  if (tester) return tester;
  if (!TW_FreshWorld()) std::abort();
  MAPDIM_X = 48;
  MAPDIM_Y = 32;
  MAPCELL_SIZE = 84;
  std::mt19937 rng(11);
  for (int32_t r = 0; r < MAPDIM_Y; ++r)
    for (int32_t c = 0; c < MAPDIM_X; ++c) G1_GetMapCell(c, r)->flags = rng() % 4 == 0 ? 1 : 0;
  E_EntityClass* k = E_GetClassByName("bench");
  k->half_x = k->half_y = 20;
  k->height = 30;
  uint32_t klass = script::ScriptSpace::get().addr_of(k);
  auto spawn = [&](float x, float y) {
    E_Entity* e = E_AddEntity();
    e->eclass.addr = klass;
    e->pos = Vector3f{x, y, 0};
    e->flags = 0;
    E_DetachEntity(e);
    return e;
  };
  // The tester in the middle, its own cell free; 50 entities in the next cell.
  const float cx = 24 * 84 + 42, cy = 16 * 84 + 42;
  G1_GetMapCell(24, 16)->flags = 0;
  tester = spawn(cx, cy);
  for (int i = 0; i < 50; ++i) spawn(cx + 84 + float(i % 7) * 5, cy + float(i / 7) * 5);
  std::uniform_real_distribution<float> x(0, 48 * 84), y(0, 32 * 84);
  for (int i = 0; i < 149; ++i) spawn(x(rng), y(rng));
  return tester;
}

void BM_Swept(benchmark::State& state) {
  E_Entity* t = world();
  float cells = float(state.range(0));
  Vector motion{cells * 84, cells * 21, 0};
  int32_t n = 0;
  for (auto _ : state) {
    n = CT_SweptBoxTest(t, kMode, 0, motion, 0, -1, -1, -1, 0, 0, 0);
    benchmark::DoNotOptimize(n);
  }
  state.counters["entries"] = n;
}
BENCHMARK(BM_Swept)->Arg(0)->Arg(1)->Arg(5)->Arg(20);

void BM_Radius(benchmark::State& state) {
  E_Entity* t = world();
  float radius = float(state.range(0));
  int32_t n = 0;
  for (auto _ : state) {
    n = CT_RadiusTest(t, kMode, 0, radius, 0);
    benchmark::DoNotOptimize(n);
  }
  state.counters["entries"] = n;
}
BENCHMARK(BM_Radius)->Arg(0)->Arg(84)->Arg(300)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
