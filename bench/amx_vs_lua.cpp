// The script machine against the Lua 5.4 interpreter on the same algorithms:
// recursive fib, recursion 150 calls deep, nested integer loops, an array
// fill with insertion sort and a walk, a float loop, a float loop over an
// array of structures, a loop calling a cheap native (a registered C
// function on the Lua side) and one calling a vector native on module
// variables. Each algorithm runs as a Google Benchmark pair; the table at
// the end gives the best time of each, the ratio Lua / Qel and whether both
// results are the expected ones, with LuaJIT's interpreter (luajit -joff, a
// process of its own) beside them where its Lua 5.1 runs the same source.
// Then the machine as a game uses it: a unit of a few hundred small
// functions each called once after loading (against the plain loop and
// Lua), and the cost of one host call with and without 5,000 lines of
// translated code loaded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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

func deep(long n) { if (n = 0) return 0; return deep(n - 1) + 1; }
func bench_deep() {
  vars { long i, s; }
  s := 0;
  for (i := 0; i < 2000; i := i + 1;) s := s + deep(150);
  return s;
}

align 1;
struct Vector { float x, y, z; }
vars { Vector va, vb; Vector parts[256]; }

func bench_fstruct() {
  vars { long i, k; float s; }
  for (i := 0; i < 256; i := i + 1;) {
    parts[i].x := .#i;
    parts[i].y := .#(i & 7);
    parts[i].z := 0.5;
  }
  s := 0.0;
  for (k := 0; k < 100; k := k + 1;) {
    for (i := 0; i < 256; i := i + 1;) {
      s := (s .*. 0.5) .+. (parts[i].x .*. parts[i].z) .-. parts[i].y;
    }
  }
  return #.(s .*. 1000.0);
}

func bench_vnative() {
  vars { long i; }
  vSet3f(va, 0.0, 0.0, 0.0);
  vSet3f(vb, 0.5, 0.25, 0.125);
  for (i := 0; i < 100000; i := i + 1;) vAdd(va, vb);
  return #.(va.x .+. va.y .+. va.z);
}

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

// Lua 5.1 runs these as well (LuaJIT's peer rows); the rest needs Lua 5.4.
const char* const kLuaPortable = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function bench_fib() return fib(25) end

function deep(n) if n == 0 then return 0 end return deep(n - 1) + 1 end
function bench_deep()
  local s = 0
  for i = 0, 1999 do s = s + deep(150) end
  return s
end

local parts = {}
function bench_fstruct()
  for i = 0, 255 do parts[i] = {x = i, y = i % 8, z = 0.5} end
  local s = 0.0
  for k = 0, 99 do
    for i = 0, 255 do
      local p = parts[i]
      s = s * 0.5 + p.x * p.z - p.y
    end
  end
  return math.floor(s * 1000.0)
end

function bench_float()
  local x, y = 0.0, 1.0
  for i = 0, 299999 do
    x = (x + y) * 0.5
    y = y * 0.999 + 0.001
  end
  return math.floor(x * 1000.0)
end
)";

const char* const kLua54 = R"(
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

function bench_native()
  local s = 0
  local cabs = cabs
  for i = 0, 299999 do s = s + cabs((i & 1023) - 512) end
  return s
end

local va, vb = {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}
function bench_vnative()
  vset(va, 0.0, 0.0, 0.0)
  vset(vb, 0.5, 0.25, 0.125)
  local vadd = vadd
  for i = 0, 99999 do vadd(va, vb) end
  return math.floor(va.x + va.y + va.z)
end
)";

// What each algorithm must give; the float ones computed here as each side
// computes them (single precision for the machine, double for Lua).
int64_t fstruct_expected(bool single) {
  if (single) {
    float s = 0.0f;
    for (int k = 0; k < 100; ++k)
      for (int i = 0; i < 256; ++i) s = s * 0.5f + float(i) * 0.5f - float(i & 7);
    return int64_t(s * 1000.0f);
  }
  double s = 0.0;
  for (int k = 0; k < 100; ++k)
    for (int i = 0; i < 256; ++i) s = s * 0.5 + double(i) * 0.5 - double(i % 8);
  return int64_t(std::floor(s * 1000.0));
}
int64_t float_expected(bool single) {
  if (single) {
    float x = 0.0f, y = 1.0f;
    for (int i = 0; i < 300000; ++i) {
      x = (x + y) * 0.5f;
      y = y * 0.999f + 0.001f;
    }
    return int64_t(x * 1000.0f);
  }
  double x = 0.0, y = 1.0;
  for (int i = 0; i < 300000; ++i) {
    x = (x + y) * 0.5;
    y = y * 0.999 + 0.001;
  }
  return int64_t(std::floor(x * 1000.0));
}
int64_t vnative_expected(bool single) {
  if (single) {
    float x = 0, y = 0, z = 0;
    for (int i = 0; i < 100000; ++i) x += 0.5f, y += 0.25f, z += 0.125f;
    return int64_t(x + y + z);
  }
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < 100000; ++i) x += 0.5, y += 0.25, z += 0.125;
  return int64_t(std::floor(x + y + z));
}

struct Algorithm {
  const char* name;
  int64_t qel_expected, lua_expected;  // INT64_MIN: the two sides must agree
  bool luajit;                         // its Lua source runs under Lua 5.1 too
};
constexpr int64_t kAgree = INT64_MIN;
const Algorithm kAlgorithms[] = {
    {"fib", 75025, 75025, true},
    {"deep", 300000, 300000, true},
    {"loops", kAgree, kAgree, false},
    {"sort", kAgree, kAgree, false},
    {"float", float_expected(true), float_expected(false), true},
    {"fstruct", fstruct_expected(true), fstruct_expected(false), true},
    {"native", kAgree, kAgree, false},
    {"vnative", vnative_expected(true), vnative_expected(false), false},
};

// ---------------------------------------------------------------- Qel

bool qel_ready = false;  // the algorithms' unit is the one compiled

// Compiles a unit into the code buffer and makes it MainScript's code.
void qel_compile(const std::string& text, const char* name) {
  NativesUnit_InitStatics();
  QC_Reset();
  ScriptSpace::get().clear(Region::Code);
  const uint32_t code = ScriptSpace::get().base(Region::Code);
  try {
    QC_CompileText(text.c_str(), text.size(), name, code, int32_t(CODE_BUFFER_SIZE));
  } catch (const char* error) {
    std::fprintf(stderr, "%s: %s at line %d\n", name, error, compile_line);
    std::exit(1);
  }
  MainScript.min_code = code;
  MainScript.max_code = code + uint32_t(code_size) + 4;
  MainScript.SP = MainScript.FP = MainScript.stack_base;
  qel_ready = false;
}

void qel_setup() {
  if (qel_ready) return;
  qel_compile(kQel, "bench.qel");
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

// The vector natives' peers: tables with the fields x, y and z.
int lua_vset(lua_State* L) {
  const char* const fields[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(L, luaL_checknumber(L, 2 + i));
    lua_setfield(L, 1, fields[i]);
  }
  return 0;
}
int lua_vadd(lua_State* L) {
  const char* const fields[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    lua_getfield(L, 1, fields[i]);
    lua_getfield(L, 2, fields[i]);
    const lua_Number v = lua_tonumber(L, -2) + lua_tonumber(L, -1);
    lua_pop(L, 2);
    lua_pushnumber(L, v);
    lua_setfield(L, 1, fields[i]);
  }
  return 0;
}

void lua_setup() {
  if (lua) return;
  lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_register(lua, "cabs", lua_cabs);
  lua_register(lua, "vset", lua_vset);
  lua_register(lua, "vadd", lua_vadd);
  for (const char* source : {kLuaPortable, kLua54})
    if (luaL_dostring(lua, source) != LUA_OK) {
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

// ---------------------------------------------------------------- LuaJIT's interpreter

// Runs one portable algorithm under "luajit -joff" in a process of its own,
// best of `rounds` (CPU time); false when luajit is not there.
const char* const kLuajitDriver = R"(
local f, rounds = _G["bench_" .. arg[1]], tonumber(arg[2])
local best, r = 1e30, 0
for i = 1, rounds do
  local t0 = os.clock()
  r = f()
  local t = os.clock() - t0
  if t < best then best = t end
end
io.write(string.format("%d %.6f\n", r, best * 1000))
)";

bool luajit_run(const char* algorithm, int rounds, int64_t& result, double& ms) {
  static std::string script;
  if (script.empty()) {
    script = "/tmp/ostrun_bench_luajit_" + std::to_string(::getpid()) + ".lua";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(kLuaPortable, f);
      std::fputs(kLuajitDriver, f);
      std::fclose(f);
    }
  }
  const std::string cmd = "luajit -joff " + script + " " + algorithm + " " + std::to_string(rounds) + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  long long r = 0;
  const bool ok = std::fscanf(p, "%lld %lf", &r, &ms) == 2;
  ::pclose(p);
  result = r;
  return ok;
}

// ---------------------------------------------------------------- the machine as a game uses it

// `fmt` formatted n times, with i and i for i = 0 to n - 1.
std::string numbered(int n, const char* fmt) {
  std::string t;
  char text[256];
  for (int i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, fmt, i, i);
    t += text;
  }
  return t;
}

// A unit of small functions (each a few lines with a loop and a branch), in
// Qel and in Lua (with the table C of them all).
std::string cold_qel(int n) {
  return numbered(n,
                  "func c%d(long x) {\n  vars { long s, k; }\n  s := x + %d;\n"
                  "  for (k := 0; k < 4; k := k + 1;) { if (s & 1) s := s * 3 + 1; else s := s / 2; }\n"
                  "  return s;\n}\n");
}
std::string cold_lua(int n) {
  std::string t = numbered(n,
                           "function c%d(x)\n  local s = x + %d\n"
                           "  for k = 0, 3 do if s %% 2 == 1 then s = s * 3 + 1 else s = math.floor(s / 2) end end\n"
                           "  return s\nend\n");
  t += "C = {";
  for (int i = 0; i < n; ++i) t += "c" + std::to_string(i) + ",";
  return t + "}\n";
}

constexpr int kColdFunctions = 300;

// One call of each function of a freshly loaded cold unit: the sum of the
// results, the time of the calls alone in `ms`.
int64_t qel_cold_round(double& ms) {
  qel_compile(cold_qel(kColdFunctions), "cold.qel");
  std::vector<int32_t> index;
  for (int i = 0; i < kColdFunctions; ++i) index.push_back(QC_FindFunction(("c" + std::to_string(i)).c_str()));
  const auto t0 = std::chrono::steady_clock::now();
  int64_t sum = 0;
  for (int i = 0; i < kColdFunctions; ++i) sum += MainScript.execute(index[size_t(i)], i);
  ms = elapsed_ms(t0);
  return sum;
}
int64_t lua_cold_round(double& ms) {
  lua_setup();
  if (luaL_dostring(lua, cold_lua(kColdFunctions).c_str()) != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(lua, -1));
    std::exit(1);
  }
  lua_getglobal(lua, "C");
  const auto t0 = std::chrono::steady_clock::now();
  int64_t sum = 0;
  for (int i = 0; i < kColdFunctions; ++i) {
    lua_rawgeti(lua, -1, i + 1);
    lua_pushinteger(lua, i);
    lua_pcall(lua, 1, 1, 0);
    sum += lua_tointeger(lua, -1);
    lua_pop(lua, 1);
  }
  ms = elapsed_ms(t0);
  lua_pop(lua, 1);
  return sum;
}

// A host call of a one-line function, in ns: with nothing else loaded, or
// with 1,000 functions of five lines each loaded and translated.
constexpr int kHostCalls = 200000;
const char* const kOne = "func one(long x) { return x + 1; }\n";

std::string large_unit() {
  return kOne + numbered(1000,
                         "func w%d(long x) {\n  vars { long s; }\n  s := x * 3 + %d; if (s > 100) s := s - 7;\n"
                         "  return s & 1023;\n}\n");
}

double qel_host_call_ns(bool large, int64_t& check) {
  qel_compile(large ? large_unit() : std::string(kOne), large ? "large.qel" : "one.qel");
  if (large)  // every function run often enough to be translated
    for (int i = 0; i < 1000; ++i) {
      const int32_t n = QC_FindFunction(("w" + std::to_string(i)).c_str());
      for (int k = 0; k < 40; ++k) check += MainScript.execute(n, k);
    }
  const int32_t one = QC_FindFunction("one");
  double best = 1e30;
  for (int r = 0; r < 7; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kHostCalls; ++i) check += MainScript.execute(one, i);
    best = std::min(best, elapsed_ms(t0) * 1e6 / kHostCalls);
  }
  return best;
}
double lua_host_call_ns(int64_t& check) {
  lua_setup();
  luaL_dostring(lua, "function one(x) return x + 1 end");
  lua_getglobal(lua, "one");
  const int fn = luaL_ref(lua, LUA_REGISTRYINDEX);
  double best = 1e30;
  for (int r = 0; r < 7; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kHostCalls; ++i) {
      lua_rawgeti(lua, LUA_REGISTRYINDEX, fn);
      lua_pushinteger(lua, i);
      lua_pcall(lua, 1, 1, 0);
      check += lua_tointeger(lua, -1);
      lua_pop(lua, 1);
    }
    best = std::min(best, elapsed_ms(t0) * 1e6 / kHostCalls);
  }
  return best;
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
  // "--rows=fib,deep,cold,host" prints only those lines of the table, with
  // no Google Benchmark runs before it: for comparing two builds quickly.
  std::string rows;
  if (argc == 2 && std::strncmp(argv[1], "--rows=", 7) == 0) rows = std::string(",") + (argv[1] + 7) + ",";
  auto wanted = [&](const char* row) { return rows.empty() || rows.find(std::string(",") + row + ",") != std::string::npos; };
  if (rows.empty()) {
    for (const Algorithm& a : kAlgorithms) {
      benchmark::RegisterBenchmark((std::string("qel/") + a.name).c_str(), BM_Qel, a.name)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("lua/") + a.name).c_str(), BM_Lua, a.name)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }

  // Steady rows: every algorithm run often, the best of 15 of each side.
  std::printf("\n%-8s %10s %10s %10s %8s %8s  %s\n", "algo", "qel ms", "lua ms", "luajit ms", "lua/qel",
              "jit/qel", "results");
  bool steady_met = true, results_ok = true;
  for (const Algorithm& a : kAlgorithms) {
    if (!wanted(a.name)) continue;
    const int64_t qr = qel_run(a.name);
    const int64_t lr = lua_run(a.name);
    double q, l;
    // Without the runs before it, more rounds: the first ones run on a
    // processor not yet up to speed.
    best_ms_in_turn([&] { qel_run(a.name); }, [&] { lua_run(a.name); }, rows.empty() ? 15 : 60, q, l);
    int64_t jr = 0;
    double j = 0;
    const bool jit = a.luajit && luajit_run(a.name, 15, jr, j);
    const bool ok = a.qel_expected == kAgree ? qr == lr
                                             : qr == a.qel_expected && lr == a.lua_expected &&
                                                   (!jit || jr == a.lua_expected);
    results_ok = results_ok && ok && (!jit || a.qel_expected != kAgree || jr == lr);
    steady_met = steady_met && l / q >= 2.0 && (!jit || j / q > 1.0);
    char jit_ms[16] = "-", jit_ratio[16] = "-";
    if (jit) {
      std::snprintf(jit_ms, sizeof jit_ms, "%.3f", j);
      std::snprintf(jit_ratio, sizeof jit_ratio, "%.2f", j / q);
    }
    std::printf("%-8s %10.3f %10.3f %10s %8.2f %8s  %s\n", a.name, q, l, jit_ms, l / q, jit_ratio,
                ok ? "as expected" : "WRONG");
  }

  // Cold code: a freshly loaded unit, each function called once. The
  // machine's two forms are compared round by round (a round of each, one
  // after the other), by the median of the rounds' ratios: the best times
  // of each side may come from different states of a shared machine. The
  // form that runs first after Lua's round refills the caches with the
  // machine's code and data, so the two take turns at going first.
  if (wanted("cold")) {
    double best_x = 1e30, best_p = 1e30, best_l = 1e30, ms_x, ms_p, ms;
    int64_t rx = 0, rp = 0, rl = 0;
    std::vector<double> ratios;
    for (int r = 0; r < 16; ++r) {
      for (int turn = 0; turn < 2; ++turn) {
        SC_TranslateCode = (turn == 0) == (r % 2 == 0);
        if (SC_TranslateCode)
          rx = qel_cold_round(ms_x);
        else
          rp = qel_cold_round(ms_p);
      }
      best_x = std::min(best_x, ms_x);
      best_p = std::min(best_p, ms_p);
      ratios.push_back(ms_x / ms_p);
      SC_TranslateCode = true;
      rl = lua_cold_round(ms);
      best_l = std::min(best_l, ms);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    const bool ok = rx == rp && rx == rl;
    results_ok = results_ok && ok;
    std::printf("\ncold unit (%d functions, each called once after loading):\n", kColdFunctions);
    std::printf("  machine %.3f ms, plain loop %.3f ms, lua %.3f ms: machine / plain loop %.2f (median of the rounds; "
                "target 1.20 at most), lua/qel %.2f  %s\n",
                best_x, best_p, best_l, ratio, best_l / best_x, ok ? "as expected" : "WRONG");
    steady_met = steady_met && ratio <= 1.2;
  }

  // Host calls: flat whatever the amount of translated code.
  if (wanted("host")) {
    int64_t c_small = 0, c_large = 0, c_lua = 0;
    // Each unit twice, in turns, the better kept: the first timing on a cold
    // processor may come out slow, and a shared machine changes speed.
    int64_t c_again = 0, c_large_again = 0;
    double small = qel_host_call_ns(false, c_small);
    double large = qel_host_call_ns(true, c_large);
    small = std::min(small, qel_host_call_ns(false, c_again));
    large = std::min(large, qel_host_call_ns(true, c_large_again));
    const double lua_ns = lua_host_call_ns(c_lua);
    // Each timed round adds the sum of i + 1 over the calls.
    const int64_t round = int64_t(kHostCalls) * (kHostCalls + 1) / 2;
    int64_t warm = 0;
    for (int i = 0; i < 1000; ++i)
      for (int k = 0; k < 40; ++k) {
        int64_t v = int64_t(k) * 3 + i;
        if (v > 100) v -= 7;
        warm += v & 1023;
      }
    const bool ok = c_small == 7 * round && c_again == 7 * round && c_large == 7 * round + warm &&
                    c_large_again == c_large && c_lua == 7 * round;
    results_ok = results_ok && ok;
    std::printf("\nhost call of a one-line function: %.1f ns with an empty code region, %.1f ns with 5,000 "
                "lines translated (%.2f, target within 20%%), lua %.1f ns  %s\n",
                small, large, large / small, lua_ns, ok ? "as expected" : "WRONG");
    steady_met = steady_met && large / small <= 1.2 && large / small >= 1 / 1.2;
  }
  qel_ready = false;

  std::printf("\ntargets (steady rows at least 2x Lua 5.4 and ahead of LuaJIT's interpreter; cold within "
              "20%% of the plain loop; host calls flat): %s\n",
              steady_met ? "met" : "not met");
  std::printf("results: %s\n", results_ok ? "all as expected" : "SOME WRONG");
  return results_ok ? 0 : 1;
}
