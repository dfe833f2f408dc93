// The machine's translated form against its plain loop: every scenario runs
// twice from the same memory and machine state (tests/common/amx_diff.h),
// and everything observable must agree. The scenarios are random Qel
// programs (tests/script/qel_random.h) and hand-assembled code at the edges
// of a translation: code that rewrites itself, natives that rewrite code,
// self-patching reached late, odd frame pointers, the stack's bounds, jumps
// into operands, code ranges and code changed between calls, narrow stack
// items, and stores into the running expression's own temporaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/amx_diff.h"
#include "qel_helpers.h"
#include "qel_random.h"
#include "script/amx.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"

namespace {

using namespace script;
using amxdiff::RunLog;
using qeltest::Asm;
using qeltest::code_base;

// ---------------------------------------------------------------- the natives

SC_AMX* machine = nullptr;
int leaf_func = -1;  // what nreent runs
int reenter_depth = 0;
int32_t (*hook)(int32_t index, uint32_t params) = nullptr;

void observe(const char* name, uint32_t params, uint32_t bytes) {
  if (amxdiff::current) amxdiff::note_native(*amxdiff::current, name, *machine, params, bytes);
}

int32_t n_mix(int32_t, uint32_t params) {
  observe("nmix", params, 8);
  const ScriptSpace& s = ScriptSpace::get();
  return int32_t((s.load<uint32_t>(params) * 31u) ^ s.load<uint32_t>(params + 4));
}

int32_t n_narrow(int32_t, uint32_t params) {
  observe("nnarrow", params, 7);
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t a = s.load<uint8_t>(params);
  const uint32_t b = uint32_t(int32_t(s.load<int16_t>(params + 1)));
  return int32_t(a + 3 * b + 5 * s.load<uint32_t>(params + 3));
}

// Writes script memory behind the machine's back.
int32_t n_poke(int32_t, uint32_t params) {
  observe("npoke", params, 8);
  const ScriptSpace& s = ScriptSpace::get();
  const uint32_t at = s.load<uint32_t>(params);
  const int32_t old = s.load<int32_t>(at);
  s.store<uint32_t>(at, s.load<uint32_t>(params + 4));
  return old;
}

// Runs leaf(x) on the machine again, two levels deep at most. A failure of
// the inner run is passed on, or, for an odd x, taken and answered with -7
// (the call trace put back as it was).
int32_t n_reent(int32_t, uint32_t params) {
  observe("nreent", params, 4);
  const int32_t x = ScriptSpace::get().load<int32_t>(params);
  if (reenter_depth >= 2 || leaf_func < 0) return x;
  const size_t trace = machine->call_trace.size();
  ++reenter_depth;
  int32_t r;
  try {
    r = machine->execute(leaf_func, x);
  } catch (const char* text) {
    --reenter_depth;
    const bool own = text == machine->error;
    if (!(x & 1)) throw;
    if (amxdiff::current) {
      amxdiff::note(*amxdiff::current, std::string("nreent took '") + text + "'");
      amxdiff::note_failure(*amxdiff::current, "nreent", *machine, own);
    }
    std::remove("$qel_ct.txt");
    machine->call_trace.resize(trace);
    return -7;
  }
  --reenter_depth;
  return r;
}

int32_t n_fail(int32_t, uint32_t params) {
  observe("nfail", params, 4);
  const int32_t x = ScriptSpace::get().load<int32_t>(params);
  if ((x & 15) == 5) throw "nfail: refused";
  return x ^ 0x55;
}

// The hand-assembled cases' native: what the test sets, else an observation.
int32_t n_hook(int32_t index, uint32_t params) {
  if (hook) return hook(index, params);
  observe("hook", params, 0);
  return 0x5A5A;
}

native_data natives[] = {
    {-1, qelgen::kNatives[0].name, 2, qelgen::kNatives[0].par_types, &n_mix},
    {-1, qelgen::kNatives[1].name, 3, qelgen::kNatives[1].par_types, &n_narrow},
    {-1, qelgen::kNatives[2].name, 2, qelgen::kNatives[2].par_types, &n_poke},
    {-1, qelgen::kNatives[3].name, 1, qelgen::kNatives[3].par_types, &n_reent},
    {-1, qelgen::kNatives[4].name, 1, qelgen::kNatives[4].par_types, &n_fail},
    {0, "hook", 0, "", &n_hook},
    {0, nullptr, 0, nullptr, nullptr},
};
constexpr int N_HOOK = 5;

// ---------------------------------------------------------------- the fixture

class TranslateTest : public ::testing::Test {
 protected:
  SC_AMX m;
  std::filesystem::path saved_dir_;

  // The error path writes "$qel_ct.txt" into the working directory: each
  // test process works in a directory of its own.
  void SetUp() override {
    saved_dir_ = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ostrun_xdiff_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::remove("$qel_ct.txt");
    QC_Reset();
    QC_SetNativeTable(natives);
    native_count = N_HOOK + 1;
    ScriptSpace& s = ScriptSpace::get();
    s.clear(Region::Code);
    m.init("Diff", s.base(Region::MainStack), MAIN_STACK_SIZE);
    std::memset(s.host(m.stack_base, MAIN_STACK_SIZE), 0xAA, MAIN_STACK_SIZE);
    machine = &m;
    leaf_func = -1;
    reenter_depth = 0;
    hook = nullptr;
  }
  void TearDown() override {
    QC_SetNativeTable(nullptr);
    native_count = 0;
    QC_Reset();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::current_path(), ec);
    std::filesystem::current_path(saved_dir_);
  }

  std::string both(const amxdiff::Scenario& s) {
    return amxdiff::run_both(m, amxdiff::whole_arena(), s);
  }

  // A hand image at the start of the code buffer, made the code range.
  void load(const Asm& a) {
    std::memcpy(ScriptSpace::get().host(code_base(), uint32_t(a.bytes.size())), a.bytes.data(),
                a.bytes.size());
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(a.bytes.size());
  }
  int add_function(const char* name, uint32_t slot, std::vector<int32_t> params = {}) {
    EXPECT_EQ(QC_AddFunction(name, int(params.size()), params.data()), QC_ADDED);
    func_table[func_count - 1].entry_slot = slot;
    return func_count - 1;
  }
};

// ---------------------------------------------------------------- the harness itself

// The comparison finds what differs and passes over what may: a harness that
// missed a difference would let every other test here pass.
TEST_F(TranslateTest, HarnessFindsEveryKindOfDifference) {
  Asm a;
  const uint32_t b = code_base();
  a.dword(b + 4);
  a.op(OPC_PUSHC, 7).op(OPC_PUSHC, 9).op(OPC_NCALL, N_HOOK).op(OPC_DROP).op(OPC_DROP);
  a.op(OPC_PUSHRV).op(OPC_POPRV);
  a.op(OPC_RESETSP, 4).op(OPC_RET);
  load(a);
  add_function("f", b);
  const uint32_t global = ScriptSpace::get().base(Region::Pools) + 0x1234;
  auto run = [&](RunLog& r) { amxdiff::execute(r, m, 0); };

  EXPECT_EQ(both(run), "");

  // Memory written in one mode only, far from the code and the stack.
  std::string d = both([&](RunLog& r) {
    run(r);
    if (SC_TranslateCode) ScriptSpace::get().store<uint8_t>(global, 1);
  });
  EXPECT_NE(d.find(amxdiff::format("script memory differs at %08X", global)), std::string::npos) << d;

  // A live stack item a native sees.
  hook = [](int32_t, uint32_t) -> int32_t {
    if (SC_TranslateCode) ScriptSpace::get().store<uint32_t>(machine->SP - 4, 8);
    observe("hook", 0, 0);
    return 0;
  };
  d = both(run);
  EXPECT_NE(d.find("stack below SP"), std::string::npos) << d;

  // A different result, and a different text.
  hook = [](int32_t, uint32_t) -> int32_t { return SC_TranslateCode ? 1 : 2; };
  d = both(run);
  EXPECT_NE(d.find("returned"), std::string::npos) << d;
  hook = [](int32_t, uint32_t) -> int32_t { throw SC_TranslateCode ? "one" : "two"; };
  d = both(run);
  EXPECT_NE(d.find("thrown text 'one'"), std::string::npos) << d;

  // Dead stack bytes (at and above SP) may differ.
  hook = [](int32_t, uint32_t) -> int32_t {
    if (SC_TranslateCode) ScriptSpace::get().store<uint32_t>(machine->SP + 8, 0x12345678);
    return 0;
  };
  EXPECT_EQ(both(run), "");
  // Both runs started from the same memory: the first run's store was undone.
  hook = [](int32_t, uint32_t) -> int32_t {
    ScriptSpace& s = ScriptSpace::get();
    const uint32_t at = s.base(Region::Pools) + 0x1234;
    const int32_t old = s.load<int32_t>(at);
    s.store<int32_t>(at, old + 1);
    return old;
  };
  EXPECT_EQ(both(run), "");
}

// ---------------------------------------------------------------- random programs

struct Tally {
  int observations = 0, returned = 0, machine_errors = 0, native_texts = 0, divisions = 0, overflows = 0;
};

void count(Tally& t, const RunLog& r) {
  t.observations += int(r.log.size());
  for (const amxdiff::Entry& e : r.log) {
    if (e.text.rfind("execute ", 0) != 0) continue;
    if (e.text.find(": returned ") != std::string::npos) ++t.returned;
    if (e.text.find(": machine error ") != std::string::npos) ++t.machine_errors;
    if (e.text.find(": thrown text ") != std::string::npos) ++t.native_texts;
    if (e.text.find("Division by zero") != std::string::npos) ++t.divisions;
    if (e.text.find(SC_STACK_BOUNDS) != std::string::npos) ++t.overflows;
  }
}

uint32_t env_or(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? uint32_t(std::strtoul(v, nullptr, 0)) : fallback;
}

// Three batches of 100 seeds (each a test of its own, so that they run in
// parallel); OSTRUN_XDIFF_SEED and OSTRUN_XDIFF_COUNT move and size them.
class RandomPrograms : public TranslateTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomPrograms, RunAlikeBothWays) {
  const uint32_t seeds = env_or("OSTRUN_XDIFF_COUNT", 100);
  const uint32_t first = env_or("OSTRUN_XDIFF_SEED", 1) + GetParam() * seeds;
  // The programs write only the code buffer (their module-level variables)
  // and the stack: those are compared run by run, and the rest of the script
  // memory must stay as it was.
  const ScriptSpace& space = ScriptSpace::get();
  const amxdiff::Span watched{space.base(Region::Code),
                              space.base(Region::MainStack) + MAIN_STACK_SIZE - space.base(Region::Code)};
  amxdiff::Image rest(amxdiff::arena_outside(watched));
  rest.take();
  Tally tally;
  int differences = 0;
  for (uint32_t seed = first; seed < first + seeds; ++seed) {
    qelgen::Generator gen(seed);
    const std::string source = gen.program();
    qeltest::Compiled c = qeltest::compile_text(source, "random.qel");
    ASSERT_TRUE(c.ok) << "seed " << seed << ": " << c.error << " at line " << c.line << "\n" << source;
    m.init("MainScript", ScriptSpace::get().base(Region::MainStack), MAIN_STACK_SIZE);
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(code_size) + 4;
    leaf_func = QC_FindFunction("leaf");
    std::vector<uint32_t> args;
    for (int i = 0; i < 6; ++i) args.push_back(gen.chance(70) ? gen.next() % 64 : gen.next());

    RunLog kept;
    std::string diff = amxdiff::run_both(m, {watched}, [&](RunLog& r) {
      reenter_depth = 0;
      for (int e = 0; e < 3; ++e) {
        const int n = QC_FindFunction(("e" + std::to_string(e)).c_str());
        if (!amxdiff::execute(r, m, n, {args[size_t(2 * e)], args[size_t(2 * e + 1)]}))
          m.call_trace.clear();  // as the host does after a failed handler
      }
      kept = r;
    });
    count(tally, kept);
    if (diff.empty() && (seed % 50 == 0 || seed + 1 == first + seeds)) diff = amxdiff::unchanged(rest);
    if (!diff.empty() && ++differences <= 3)
      ADD_FAILURE() << "seed " << seed << ": " << diff << "\n" << source;
  }
  EXPECT_EQ(differences, 0);
  // The programs reach the paths they are made for.
  if (seeds >= 100) {
    EXPECT_GT(tally.returned, int(seeds));
    EXPECT_GT(tally.divisions, 5);
    EXPECT_GT(tally.native_texts, 0);
    EXPECT_GT(tally.overflows, 0);
  }
  std::printf("%u seeds, %d observations: %d returned, %d machine errors (%d divisions by zero, %d stack), %d native texts\n",
              seeds, tally.observations, tally.returned, tally.machine_errors, tally.divisions, tally.overflows,
              tally.native_texts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPrograms, ::testing::Values(0u, 1u, 2u));

}  // namespace
