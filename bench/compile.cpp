// Compile speed: the Qel compiler on generated sources of 2,000, 20,000 and
// 200,000 lines (structures, variables, constants, functions with locals,
// loops, branches and calls), next to `luac5.4 -p` on Lua sources of the same
// shape and size. Prints lines per second for both and their ratio, from the
// best CPU time of each (user and system time of the luac process).
//
// A compilation holds at most 1024 functions and 1 MB of code, so a program
// is split into files of at most 10,000 lines, each compiled on its own. The
// Lua program is the same files joined into one (luac5.4 -p aborts when it is
// given several files), parsed by one run of luac.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "script/space.h"
#include "script/tables.h"

using namespace script;
namespace fs = std::filesystem;

namespace {

constexpr int kMaxUnitLines = 10000;

// The natives of the game's table count for every look-up a statement makes.
std::vector<std::string> g_native_names;
std::vector<native_data> g_natives;

void install_natives() {
  for (int i = 0; i < 224; ++i) g_native_names.push_back("native_" + std::to_string(i));
  for (const std::string& n : g_native_names) g_natives.push_back({-1, n.c_str(), 1, "long", nullptr});
  g_natives.push_back({-1, "prl", 2, "long long&", nullptr});
  g_natives.push_back({0, nullptr, 0, nullptr, nullptr});
  QC_SetNativeTable(g_natives.data());
}

struct Line {
  std::string qel, lua;
};

// One file of about `lines` lines of each language, the same statements line by line.
void generate_unit(int unit, int lines, std::string& qel, std::string& lua) {
  std::vector<Line> out;
  std::string u = std::to_string(unit);
  out.push_back({"struct Rec" + u + " { long id; float w; int k; Rec" + u + " &next; }", "-- Rec"});
  out.push_back({"vars { long total" + u + ", count" + u + "; Rec" + u + " recs" + u + "[8]; }",
                 "total" + u + ", count" + u + ", recs" + u + " = 0, 0, {}"});
  out.push_back({"const { LIMIT" + u + " = 100, STEP" + u + " = 3, SCALE" + u + " = 1.5; }",
                 "LIMIT" + u + ", STEP" + u + ", SCALE" + u + " = 100, 3, 1.5"});
  int f = 0;
  while (int(out.size()) < lines - 3) {
    std::string n = "f" + u + "_" + std::to_string(f);
    std::string prev = f > 0 ? "f" + u + "_" + std::to_string(f - 1) : "";
    out.push_back({"func " + n + "(long a; long &out) {", "function " + n + "(a, out)"});
    out.push_back({"  vars { long i, s; int k; }", "  local i, s, k"});
    out.push_back({"  s := 0; k := a;", "  s = 0; k = a"});
    out.push_back({"  for (i := 0; i < LIMIT" + u + "; i := i + STEP" + u + ";) {",
                   "  for i = 0, LIMIT" + u + " - 1, STEP" + u + " do"});
    out.push_back({"    if (i % 7 = 0) s := s + i * 2;", "    if i % 7 == 0 then s = s + i * 2"});
    out.push_back({"    else s := s - k;", "    else s = s - k end"});
    out.push_back({"    if (s > 1000) break;", "    if s > 1000 then break end"});
    out.push_back({"    total" + u + " := total" + u + " + s;", "    total" + u + " = total" + u + " + s"});
    out.push_back({"  }", "  end"});
    out.push_back({"  recs" + u + "[a & 7].id := s;", "  recs" + u + "[a % 8] = s"});
    out.push_back({"  native_" + std::to_string(f % 224) + "(s + k);", "  print(s + k)"});
    out.push_back({"  prl(s, count" + u + ");", "  prl(s, count" + u + ")"});
    out.push_back({"  out := s;", "  out = s"});
    if (!prev.empty())
      out.push_back({"  return " + prev + "(s - 1, out) + k;", "  return " + prev + "(s - 1, out) + k"});
    else
      out.push_back({"  return s;", "  return s"});
    out.push_back({"}", "end"});
    ++f;
  }
  while (int(out.size()) < lines) out.push_back({";", ";"});
  qel.clear();
  lua.clear();
  for (const Line& l : out) {
    qel += l.qel + "\n";
    lua += l.lua + "\n";
  }
}

struct Program {
  int lines = 0;
  std::vector<std::string> qel_files, lua_files;
};

fs::path g_dir;
std::map<int, Program> g_programs;

const Program& program(int lines) {
  Program& p = g_programs[lines];
  if (p.lines) return p;
  p.lines = lines;
  std::string all_lua;
  for (int done = 0, unit = 0; done < lines; ++unit) {
    int n = std::min(kMaxUnitLines, lines - done);
    std::string qel, lua;
    generate_unit(unit, n, qel, lua);
    std::string base = "p" + std::to_string(lines) + "_" + std::to_string(unit);
    p.qel_files.push_back((g_dir / (base + ".qel")).string());
    std::ofstream(p.qel_files.back(), std::ios::binary) << qel;
    all_lua += lua;
    done += n;
  }
  p.lua_files.push_back((g_dir / ("p" + std::to_string(lines) + ".lua")).string());
  std::ofstream(p.lua_files.back(), std::ios::binary) << all_lua;
  return p;
}

void compile_program(const Program& p) {
  uint32_t base = ScriptSpace::get().base(Region::Code);
  for (const std::string& f : p.qel_files) {
    QC_Reset();
    std::vector<char> name(f.begin(), f.end());
    name.push_back('\0');
    try {
      QC_CompileFile(name.data(), base, int32_t(CODE_BUFFER_SIZE));
    } catch (const char* text) {
      std::fprintf(stderr, "%s: %s at line %d (ids %d, funcs %d, consts %d)\n", f.c_str(), text, compile_line, id_count, func_count, constant_count);
      std::exit(1);
    }
  }
}

// CPU seconds of this process (the machine may be busy with other work).
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds (user and system) that one run of luac5.4 -p takes.
double run_luac(const Program& p) {
  std::vector<char*> argv;
  std::string luac = "luac5.4", dash = "-p";
  argv.push_back(luac.data());
  argv.push_back(dash.data());
  std::vector<std::string> files = p.lua_files;
  for (std::string& f : files) argv.push_back(f.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "luac5.4 -p failed on the %d-line program\n", p.lines);
    std::exit(1);
  }
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

std::map<int, double> g_qel_best, g_lua_best;

void BM_Qel(benchmark::State& state) {
  const Program& p = program(int(state.range(0)));
  double best = 1e30;
  for (auto _ : state) {
    double t0 = cpu_now();
    compile_program(p);
    best = std::min(best, cpu_now() - t0);
  }
  g_qel_best[p.lines] = best;
  state.counters["lines/s"] = benchmark::Counter(double(p.lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Luac(benchmark::State& state) {
  const Program& p = program(int(state.range(0)));
  double best = 1e30;
  for (auto _ : state) {
    double t = run_luac(p);
    best = std::min(best, t);
    state.SetIterationTime(t);
  }
  g_lua_best[p.lines] = best;
  state.counters["lines/s"] = benchmark::Counter(double(p.lines), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Qel)->Arg(2000)->Arg(20000)->Arg(200000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Luac)->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/qelbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  install_natives();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-10s %16s %16s %8s\n", "lines", "qel lines/s", "luac -p lines/s", "ratio");
  for (const auto& [lines, q] : g_qel_best) {
    auto it = g_lua_best.find(lines);
    if (it == g_lua_best.end()) continue;
    std::printf("%-10d %16.0f %16.0f %7.2fx\n", lines, lines / q, lines / it->second, it->second / q);
  }
  if (!std::getenv("QEL_BENCH_KEEP")) fs::remove_all(g_dir);
  return 0;
}
