// Record pools: the cost of one Get and one Release, of walking a full used
// list and of a Reset, on the entity pool's capacity (2048 records of 363
// bytes). Get and Release are constant time: the per-operation figures must
// not grow with the pool's fill.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "game/pools.h"

namespace {

arrList<E_Entity>& fresh_pool() {
  static arrList<E_Entity> pool;
  script::ScriptSpace::get().clear(script::Region::Pools);
  pool = arrList<E_Entity>{};
  pool.Allocate(E_ENTITY_CAPACITY);
  return pool;
}

// Get and Release of one record, with `state.range(0)` records already in use.
void BM_GetRelease(benchmark::State& state) {
  arrList<E_Entity>& pool = fresh_pool();
  for (int64_t i = 0; i < state.range(0); ++i) pool.Get();
  for (auto _ : state) {
    uint32_t rec = pool.Get();
    benchmark::DoNotOptimize(rec);
    pool.Release(arrList<E_Entity>::handle_of(rec));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GetRelease)->Arg(0)->Arg(1024)->Arg(2046);

// Releasing a random record in use and taking another: the middle of the used list.
void BM_RandomChurn(benchmark::State& state) {
  arrList<E_Entity>& pool = fresh_pool();
  std::vector<uint32_t> used;
  for (int i = 0; i < 1024; ++i) used.push_back(pool.Get());
  std::mt19937 rng(7);
  for (auto _ : state) {
    size_t k = rng() % used.size();
    pool.Release(arrList<E_Entity>::handle_of(used[k]));
    used[k] = pool.Get();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RandomChurn);

// Filling the pool, walking its used list once and resetting it.
void BM_FillWalkReset(benchmark::State& state) {
  arrList<E_Entity>& pool = fresh_pool();
  for (auto _ : state) {
    while (pool.Get()) {
    }
    int n = 0;
    for (uint32_t rec = pool.used_head; rec; rec = pool.next_used(rec)) ++n;
    benchmark::DoNotOptimize(n);
    pool.Reset();
  }
  state.SetItemsProcessed(state.iterations() * E_ENTITY_CAPACITY);
}
BENCHMARK(BM_FillWalkReset);

}  // namespace

BENCHMARK_MAIN();
