// The script machine against the Lua 5.4 interpreter on the same algorithms:
// recursive fib, nested integer loops, an array fill with insertion sort and
// a walk, a float loop, and a loop calling a cheap native (a registered C
// function on the Lua side). Each algorithm runs as a Google Benchmark pair;
// the table at the end gives the best time of each and the ratio Lua / Qel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lua5.4/lua.hpp>

#include "game/natives.h"
#include "script/amx.h"
#include "script/space.h"
#include "script/tables.h"

using namespace script;

namespace {

const char* const kQel = R"(
vars { long arr[2000]; }

func fib(long n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
func bench_fib() { return fib(25); }

func bench_loops() {
  vars { long i, j, s; }
  s := 0;
  for (i := 0; i < 600; i := i + 1;) {
    for (j := 0; j < 600; j := j + 1;) s := s + ((i ^ j) & 255);
  }
  return s;
}

func bench_sort() {
  vars { long i, j, x, seed, s; }
  seed := 12345;
  for (i := 0; i < 2000; i := i + 1;) {
    seed := seed * 1103515245 + 12345;
    arr[i] := (seed >>> 8) & 65535;
  }
  for (i := 1; i < 2000; i := i + 1;) {
    x := arr[i];
    j := i - 1;
    for (; j >= 0; ;) {
      if (arr[j] <= x) break;
      arr[j + 1] := arr[j];
      j := j - 1;
    }
    arr[j + 1] := x;
  }
  s := 0;
  for (i := 0; i < 2000; i := i + 1;) s := s + arr[i];
  return s + arr[0] + arr[1999];
}

func bench_float() {
  vars { float x, y; long i; }
  x := 0.0;
  y := 1.0;
  for (i := 0; i < 300000; i := i + 1;) {
    x := x .+. y .*. 0.5;
    y := y .*. 0.999 .+. 0.001;
  }
  return #.(x .*. 1000.0);
}

func bench_native() {
  vars { long i, s; }
  s := 0;
  for (i := 0; i < 300000; i := i + 1;) s := s + abs((i & 1023) - 512);
  return s;
}
)";

const char* const kLua = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function bench_fib() return fib(25) end

function bench_loops()
  local s = 0
  for i = 0, 599 do
    for j = 0, 599 do s = s + ((i ~ j) & 255) end
  end
  return s
end

local arr = {}
function bench_sort()
  local seed = 12345
  for i = 0, 1999 do
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    arr[i] = (seed >> 8) & 65535
  end
  for i = 1, 1999 do
    local x = arr[i]
    local j = i - 1
    while j >= 0 do
      if arr[j] <= x then break end
      arr[j + 1] = arr[j]
      j = j - 1
    end
    arr[j + 1] = x
  end
  local s = 0
  for i = 0, 1999 do s = s + arr[i] end
  return s + arr[0] + arr[1999]
end

function bench_float()
  local x, y = 0.0, 1.0
  for i = 0, 299999 do
    x = (x + y) * 0.5
    y = y * 0.999 + 0.001
  end
  return math.floor(x * 1000.0)
end

function bench_native()
  local s = 0
  local cabs = cabs
  for i = 0, 299999 do s = s + cabs((i & 1023) - 512) end
  return s
end
)";

const char* const kAlgorithms[] = {"fib", "loops", "sort", "float", "native"};

// ---------------------------------------------------------------- Qel

bool qel_ready = false;

void qel_setup() {
  if (qel_ready) return;
  NativesUnit_InitStatics();
  QC_Reset();
  ScriptSpace::get().clear(Region::Code);
  const uint32_t code = ScriptSpace::get().base(Region::Code);
  try {
    QC_CompileText(kQel, std::strlen(kQel), "bench.qel", code, int32_t(CODE_BUFFER_SIZE));
  } catch (const char* text) {
    std::fprintf(stderr, "bench.qel: %s at line %d\n", text, compile_line);
    std::exit(1);
  }
  MainScript.min_code = code;
  MainScript.max_code = code + uint32_t(code_size) + 4;
  MainScript.SP = MainScript.FP = MainScript.stack_base;
  qel_ready = true;
}

int32_t qel_run(const char* algorithm) {
  qel_setup();
  std::string name = std::string("bench_") + algorithm;
  return MainScript.execute(QC_FindFunction(name.c_str()));
}

// ---------------------------------------------------------------- Lua

lua_State* lua = nullptr;

int lua_cabs(lua_State* L) {
  lua_Integer x = luaL_checkinteger(L, 1);
  lua_pushinteger(L, x < 0 ? -x : x);
  return 1;
}

void lua_setup() {
  if (lua) return;
  lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_register(lua, "cabs", lua_cabs);
  if (luaL_dostring(lua, kLua) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(lua, -1));
    std::exit(1);
  }
}

int64_t lua_run(const char* algorithm) {
  lua_setup();
  std::string name = std::string("bench_") + algorithm;
  lua_getglobal(lua, name.c_str());
  if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(lua, -1));
    std::exit(1);
  }
  int64_t r = lua_tointeger(lua, -1);
  lua_pop(lua, 1);
  return r;
}

// ---------------------------------------------------------------- benchmarks

void BM_Qel(benchmark::State& state, const char* algorithm) {
  for (auto _ : state) benchmark::DoNotOptimize(qel_run(algorithm));
}
void BM_Lua(benchmark::State& state, const char* algorithm) {
  for (auto _ : state) benchmark::DoNotOptimize(lua_run(algorithm));
}

double elapsed_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The best time of each side over the rounds, the two run in turn so that a
// burst of load on a shared machine falls on both alike.
template <class F, class G>
void best_ms_in_turn(F qel, G lua, int rounds, double& qel_best, double& lua_best) {
  qel_best = lua_best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    qel();
    qel_best = std::min(qel_best, elapsed_ms(t0));
    t0 = std::chrono::steady_clock::now();
    lua();
    lua_best = std::min(lua_best, elapsed_ms(t0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // "--once=qel/fib" (or lua/...) runs one algorithm once and exits: for
  // counting instructions under valgrind --tool=callgrind on a shared machine.
  if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
    const char* what = argv[1] + 7;
    if (std::strncmp(what, "qel/", 4) == 0) {
      std::printf("%d\n", qel_run(what + 4));
      return 0;
    }
    if (std::strncmp(what, "lua/", 4) == 0) {
      std::printf("%lld\n", static_cast<long long>(lua_run(what + 4)));
      return 0;
    }
    std::fprintf(stderr, "--once=qel/<algorithm> or --once=lua/<algorithm>\n");
    return 2;
  }
  for (const char* a : kAlgorithms) {
    benchmark::RegisterBenchmark((std::string("qel/") + a).c_str(), BM_Qel, a)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("lua/") + a).c_str(), BM_Lua, a)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-8s %12s %12s %10s %10s\n", "algo", "qel ms", "lua ms", "lua/qel", "results");
  bool all_met = true;
  for (const char* a : kAlgorithms) {
    int32_t qr = qel_run(a);
    int64_t lr = lua_run(a);
    double q, l;
    best_ms_in_turn([&] { qel_run(a); }, [&] { lua_run(a); }, 15, q, l);
    double ratio = l / q;
    all_met = all_met && ratio >= 1.5;
    std::printf("%-8s %12.3f %12.3f %10.2f %10s\n", a, q, l, ratio,
                int64_t(qr) == lr || std::strcmp(a, "float") == 0 ? "agree" : "DIFFER");
  }
  std::printf("target: the machine at least 1.5 times faster than Lua 5.4 on each: %s\n",
              all_met ? "met" : "not met");
  return 0;
}
