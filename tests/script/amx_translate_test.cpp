// The machine's translated form against its plain loop: every scenario runs
// twice from the same memory and machine state (tests/common/amx_diff.h),
// and everything observable must agree. The scenarios are random Qel
// programs (tests/script/qel_random.h) and hand-assembled code at the edges
// of a translation: code that rewrites itself, natives that rewrite code,
// self-patching reached late, odd frame pointers, the stack's bounds, jumps
// into operands, code ranges and code changed between calls, narrow stack
// items, and stores into the running expression's own temporaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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

// A native that only reads its parameter: the usual call counts itself and
// checks the compiled call's byte total as the game's adapters do.
int usual_npure_calls = 0;
int32_t n_pure_usual(int32_t index, uint32_t params) {
  ++usual_npure_calls;
  const native_data& nd = QC_NativeTable()[index];
  if (nd.par_bytes != 4) throw "npure: parameters differ";
  return ScriptSpace::get().load<int32_t>(params) * 3 + 1;
}
int32_t n_pure(int32_t, const uint8_t* params) {
  int32_t x;
  std::memcpy(&x, params, 4);
  return x * 3 + 1;
}

native_data natives[] = {
    {-1, qelgen::kNatives[0].name, 2, qelgen::kNatives[0].par_types, &n_mix},
    {-1, qelgen::kNatives[1].name, 3, qelgen::kNatives[1].par_types, &n_narrow},
    {-1, qelgen::kNatives[2].name, 2, qelgen::kNatives[2].par_types, &n_poke},
    {-1, qelgen::kNatives[3].name, 1, qelgen::kNatives[3].par_types, &n_reent},
    {-1, qelgen::kNatives[4].name, 1, qelgen::kNatives[4].par_types, &n_fail},
    {0, "hook", 0, "", &n_hook},
    {-1, "npure", 1, "long", &n_pure_usual, &n_pure, 4},
    {0, nullptr, 0, nullptr, nullptr},
};
constexpr int N_HOOK = 5, N_PURE = 6;

// ---------------------------------------------------------------- the fixture

class TranslateTest : public ::testing::Test {
 protected:
  SC_AMX m;
  std::filesystem::path saved_dir_;

  // The error path writes "$qel_ct.txt" into the working directory: each
  // test process works in a directory of its own.
  void SetUp() override {
    if (saved_dir_.empty()) saved_dir_ = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ostrun_xdiff_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::remove("$qel_ct.txt");
    QC_Reset();
    QC_SetNativeTable(natives);
    native_count = N_PURE + 1;
    ScriptSpace& s = ScriptSpace::get();
    s.clear(Region::Code);
    m.init("Diff", s.base(Region::MainStack), MAIN_STACK_SIZE);
    std::memset(s.host(m.stack_base, MAIN_STACK_SIZE), 0xAA, MAIN_STACK_SIZE);
    machine = &m;
    leaf_func = -1;
    reenter_depth = 0;
    hook = nullptr;
    // Code is translated at its first arrival, so that the short scenarios
    // run translated; the random programs try other thresholds too.
    SC_TranslateAfter = 0;
  }
  void TearDown() override {
    SC_TranslateAfter = kTranslateAfter;
    qeltest::end_machine_test(saved_dir_);
  }
  const uint32_t kTranslateAfter = SC_TranslateAfter;

  std::string both(const amxdiff::Scenario& s) {
    return amxdiff::run_both(m, amxdiff::whole_arena(), s);
  }

  void load(const Asm& a) { qeltest::load_image(m, a); }
  // Compiles a program to the start of the code and makes it the machine's code range.
  qeltest::Compiled compile(const std::string& source, const char* name) {
    qeltest::Compiled c = qeltest::compile_text(source, name);
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(code_size) + 4;
    return c;
  }
  // The image as function "f" at the start of the code, run twice both ways.
  std::string run_image_twice(const Asm& a) {
    load(a);
    add_function("f", code_base());
    return both([&](RunLog& r) {
      amxdiff::execute(r, m, 0);
      amxdiff::execute(r, m, 0);
    });
  }
  int add_function(const char* name, uint32_t slot, std::vector<int32_t> params = {}) {
    return qeltest::add_image_function(name, slot, std::move(params));
  }
};

// Writes a word into an image already built (at script address `at`).
void set_word(Asm& a, uint32_t at, uint32_t v) { std::memcpy(&a.bytes[at - code_base()], &v, 4); }

// The epilogue of a function of `par_bytes` parameter bytes: POPRV, RESETSP, RET.
void epilogue(Asm& a, uint32_t par_bytes) {
  a.op(OPC_POPRV).op(OPC_RESETSP, par_bytes + 4).op(OPC_RET);
}

constexpr int32_t LONG_PAR = QC_TypeCode(QC_TYPE_LONG, false);
constexpr amxdiff::Outcome kReturned = amxdiff::Outcome::Returned;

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
  // So may those of a native's parameter block that reaches over SP (as one
  // may in a nested run); its live bytes may not.
  hook = [](int32_t, uint32_t) -> int32_t {
    if (SC_TranslateCode) ScriptSpace::get().store<uint8_t>(machine->SP + 1, 0x77);
    observe("hook", machine->SP - 2, 4);
    return 0;
  };
  EXPECT_EQ(both(run), "");
  hook = [](int32_t, uint32_t) -> int32_t {
    if (SC_TranslateCode) ScriptSpace::get().store<uint8_t>(machine->SP - 1, 0x77);
    observe("hook", machine->SP - 2, 4);
    return 0;
  };
  d = both(run);
  EXPECT_NE(d.find("hook: parameters"), std::string::npos) << d;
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
  // Translated at once, after a few arrivals (the plain loop hands over in
  // the middle of runs), and as the machine does by default.
  const uint32_t after[] = {0, 2, kTranslateAfter};
  SC_TranslateAfter = after[GetParam() % 3];
  // The programs write only the code buffer (their module-level variables)
  // and the stack: those are compared run by run, and the rest of the script
  // memory must stay as it was.
  const ScriptSpace& space = ScriptSpace::get();
  const amxdiff::Span watched{space.base(Region::Code),
                              space.base(Region::MainStack) + MAIN_STACK_SIZE - space.base(Region::Code)};
  amxdiff::overflow_slack = 64;  // the generator's largest block of locals is 51 bytes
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
        if (amxdiff::execute(r, m, n, {args[size_t(2 * e)], args[size_t(2 * e + 1)]}) != kReturned)
          m.call_trace.clear();  // as the host does after a failed handler
      }
      kept = r;
    });
    count(tally, kept);
    if (diff.empty() && (seed % 50 == 0 || seed + 1 == first + seeds)) diff = amxdiff::unchanged(rest);
    if (!diff.empty() && ++differences <= 3)
      ADD_FAILURE() << "seed " << seed << ": " << diff << "\n" << source;
  }
  amxdiff::overflow_slack = 0;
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

// ---------------------------------------------------------------- hand-assembled edges

// A store into the operand of the next instruction and into the opcode byte
// of a later one: the new bytes run, in this call and in the next.
TEST_F(TranslateTest, StoreIntoTheNextInstruction) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(0);
  const uint32_t entry = a.addr();
  const uint32_t next = entry + 11;  // the PUSHC after the store
  a.op(OPC_PUSHC, next + 1).op(OPC_PUSHC, 42).op(OPC_STORE32);
  a.op(OPC_PUSHC, 1);
  const uint32_t add_at = a.addr() + 5 + 5 + 5 + 5 + 1 + 1;
  a.op(OPC_PUSHC, 10).op(OPC_PUSHC, add_at).op(OPC_PUSHC, OPC_SUB).op(OPC_TRUNC8).op(OPC_STORE8);
  a.op(OPC_PUSHC, 3);
  EXPECT_EQ(a.addr(), add_at);
  a.op(OPC_ADD).op(OPC_ADD);  // 42 + (10 - 3)
  epilogue(a, 0);
  set_word(a, b, entry);
  load(a);
  add_function("f", b);
  int32_t got = 0;
  EXPECT_EQ(both([&](RunLog& r) {
              amxdiff::execute(r, m, 0, {}, &got);
              amxdiff::execute(r, m, 0, {}, &got);
            }),
            "");
  EXPECT_EQ(got, 49);
}

// The loop body's ADDC operand rewritten by the loop itself in its third
// pass, and by a native in a later pass (the instruction just after the
// native's return included).
TEST_F(TranslateTest, LoopRewritesItsOwnBody) {
  for (int by_native = 0; by_native < 2; ++by_native) {
    SCOPED_TRACE(by_native ? "through a native" : "through STORE32");
    SetUp();
    const uint32_t b = code_base();
    Asm a;
    a.dword(0).dword(0).dword(0);  // entry slot, counter, sum
    const uint32_t g = b + 4, acc = b + 8;
    const uint32_t loop = a.addr();
    a.op(OPC_PUSHC, acc).op(OPC_PUSHC, acc).op(OPC_LOAD32);
    const uint32_t k = a.addr() + 1;
    a.op(OPC_ADDC, 1).op(OPC_STORE32);
    if (by_native) a.op(OPC_NCALL, N_HOOK);
    const uint32_t k2 = a.addr() + 12;
    a.op(OPC_PUSHC, acc).op(OPC_PUSHC, acc).op(OPC_LOAD32).op(OPC_ADDC, 0).op(OPC_STORE32);
    a.op(OPC_PUSHC, g).op(OPC_PUSHC, g).op(OPC_LOAD32).op(OPC_ADDC, 1).op(OPC_STORE32);
    const uint32_t skip_operand = a.addr() + 13;
    a.op(OPC_PUSHC, g).op(OPC_LOAD32).op(OPC_PUSHC, 3).op(OPC_EQ).op(OPC_JZ, 0);
    if (!by_native) a.op(OPC_PUSHC, k).op(OPC_PUSHC, 100).op(OPC_STORE32);
    set_word(a, skip_operand, a.addr());
    a.op(OPC_PUSHC, g).op(OPC_LOAD32).op(OPC_PUSHC, 6).op(OPC_LT).op(OPC_JNZ, loop);
    a.op(OPC_PUSHC, acc).op(OPC_LOAD32);
    epilogue(a, 0);
    set_word(a, b, loop);
    load(a);
    add_function("f", b);
    static uint32_t k_at, k2_at;
    static int calls;
    k_at = k;
    k2_at = k2;
    if (by_native)
      hook = [](int32_t, uint32_t) -> int32_t {
        ScriptSpace& s = ScriptSpace::get();
        if (++calls == 3) s.store<uint32_t>(k_at, 100);
        if (calls == 4) std::memcpy(s.host(k2_at, 4), "\xE8\x03\0\0", 4);  // 1000
        observe("hook", 0, 0);
        return 0;
      };
    int32_t got = 0;
    EXPECT_EQ(both([&](RunLog& r) {
                calls = 0;
                amxdiff::execute(r, m, 0, {}, &got);
                amxdiff::execute(r, m, 0, {}, &got);
              }),
              "");
    EXPECT_EQ(got, by_native ? 3 + 4 * 1100 : 3 + 4 * 100);  // the second call adds one pass
  }
}

// Self-patching sites reached only by a later call, slots that change
// before that (the new target is taken) and after it (the patched code
// keeps its target), a slot that holds -1.
TEST_F(TranslateTest, SelfPatchingReachedLate) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(0).dword(0xFFFFFFFF).dword(0).dword(0);  // f's entry, call slot, jump slot, g's entry
  const uint32_t call_slot = b + 4, jump_slot = b + 8;
  const uint32_t f = a.addr();
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_IJMPZ, jump_slot);
  a.op(OPC_PUSHFP).op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_SETFP, 4).op(OPC_PUSHCT, 1);
  a.op(OPC_ICALL, call_slot).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
  epilogue(a, 4);
  const uint32_t out = a.addr();
  a.op(OPC_PUSHC, 7);
  epilogue(a, 4);
  const uint32_t g1 = a.addr();
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_ADDC, 1);
  epilogue(a, 4);
  const uint32_t g2 = a.addr();
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_ADDC, 100);
  epilogue(a, 4);
  set_word(a, b, f);
  set_word(a, jump_slot, out);
  set_word(a, b + 12, g1);
  load(a);
  add_function("f", b, {LONG_PAR});
  add_function("g", b + 12, {LONG_PAR});
  ScriptSpace& s = ScriptSpace::get();
  std::vector<int32_t> got(6);
  EXPECT_EQ(both([&](RunLog& r) {
              amxdiff::execute(r, m, 0, {0}, &got[0]);  // patches the IJMPZ only
              if (amxdiff::execute(r, m, 0, {1}, &got[1]) != kReturned) m.call_trace.clear();  // slot -1
              s.store<uint32_t>(call_slot, g2);
              amxdiff::execute(r, m, 0, {1}, &got[2]);  // g2, and patched to it
              s.store<uint32_t>(call_slot, g1);
              amxdiff::execute(r, m, 0, {1}, &got[3]);  // still g2
              s.store<uint32_t>(jump_slot, 0xFFFFFFFF);
              amxdiff::execute(r, m, 0, {0}, &got[4]);  // the patched jump reads no slot
            }),
            "");
  EXPECT_EQ(got, (std::vector<int32_t>{7, 0, 101, 101, 7, 0}));
}

// Loops that run into the stack's ends, a whole item or a byte at a time.
TEST_F(TranslateTest, LoopsIntoTheStackBounds) {
  struct Case {
    const char* name;
    std::vector<Opcode> body;
    bool constant_last;  // a PUSHC 7, then the frame address, a pass of 12 bytes
    uint32_t alloc;      // bytes taken before the loop
  } cases[] = {
      {"push", {OPC_PUSHRV}, false, 0},
      {"push a byte", {OPC_PUSHRV, OPC_TRUNC8, OPC_PUSHRV, OPC_TRUNC16}, false, 0},
      {"frame address", {OPC_PUSHFP, OPC_PUSHFP, OPC_NIP}, false, 0},
      {"drop", {OPC_DROP}, false, 0},
      {"widen", {OPC_SEXT8, OPC_ZEXT16}, false, 0},
      // 4092 bytes of room: the last pass fails at each of its three pushes.
      {"constant, then the frame", {OPC_PUSHRV}, true, 0},
      {"constant fits, the frame does not", {OPC_PUSHRV}, true, 4},
      {"the constant does not fit", {OPC_PUSHRV}, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const uint32_t b = code_base();
    Asm a;
    a.dword(b + 4);
    if (c.alloc) a.op(OPC_ALLOC, c.alloc);
    const uint32_t loop = a.addr();
    for (Opcode o : c.body) a.op(o);
    if (c.constant_last) a.op(OPC_PUSHC, 7).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_NIP);
    a.op(OPC_PUSHC, 1).op(OPC_JNZ, loop);
    epilogue(a, 0);
    load(a);
    add_function("f", b);
    std::string text;
    EXPECT_EQ(both([&](RunLog& r) {
                amxdiff::execute(r, m, 0);
                text = m.error;
              }),
              "");
    EXPECT_NE(text.find(SC_STACK_BOUNDS), std::string::npos) << text;
  }
}

// Frame pointers set to odd places and out of the stack, then used to
// address, to push and to reset the stack.
TEST_F(TranslateTest, OddFramePointers) {
  // Every load below reads live bytes (under SP) or bytes outside the stack;
  // RESETSP only lowers SP or fails (raised, it would make dead bytes live).
  const uint32_t setfp[] = {3, 1, 0x1001, 0x80000000};
  const uint32_t resetsp[] = {0, 4095, 0xFFFFFFFD};
  for (uint32_t k : setfp)
    for (uint32_t r : resetsp) {
      SCOPED_TRACE(testing::Message() << k << " " << r);
      SetUp();
      const uint32_t b = code_base();
      Asm a;
      a.dword(b + 4);
      a.op(OPC_PUSHC, 0x11111111).op(OPC_PUSHC, 0x22222222).op(OPC_SETFP, k);
      a.op(OPC_PUSHFP).op(OPC_ADDC, 1).op(OPC_LOAD32);   // a word at an odd address
      a.op(OPC_PUSHFP).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_ADD);
      a.op(OPC_PUSHC, 0x33333333).op(OPC_PUSHFP).op(OPC_ADDC, 2).op(OPC_PUSHC, 5).op(OPC_STORE32);
      a.op(OPC_DROP).op(OPC_PUSHFP).op(OPC_ADDC, 3).op(OPC_POPFP);  // fp + 3 from the stack
      a.op(OPC_PUSHFP).op(OPC_LOAD8).op(OPC_ZEXT8).op(OPC_ADD).op(OPC_POPRV);
      a.op(OPC_RESETSP, r).op(OPC_PUSHRV).op(OPC_NCALL, N_HOOK).op(OPC_DROP);
      a.op(OPC_PUSHC, 0).op(OPC_SETFP, 0).op(OPC_RESETSP, 0xFFFFFFFC).op(OPC_RET);
      EXPECT_EQ(run_image_twice(a), "");
    }
}

// ALLOC and RESETSP to just inside and just outside the stack, and back.
TEST_F(TranslateTest, AllocAndResetNearTheBounds) {
  // At the entry 4 bytes are used (the return address) and 4092 are free.
  const uint32_t allocs[] = {4092, 4088, 4093, 0, 0xFFFFFFFC, 0xFFFFFFFB, 0x80000000};
  const uint32_t resets[] = {4096, 4092, 4097, 4, 0, 0xFFFFFFFF};
  for (uint32_t n : allocs)
    for (uint32_t k : resets) {
      SCOPED_TRACE(testing::Message() << n << " " << k);
      SetUp();
      const uint32_t b = code_base();
      Asm a;
      a.dword(b + 4);
      a.op(OPC_ALLOC, n).op(OPC_PUSHC, 9).op(OPC_ALLOC, 0xFFFFFFFC).op(OPC_PUSHC, 8);
      a.op(OPC_NCALL, N_HOOK).op(OPC_RESETSP, k).op(OPC_PUSHC, 1).op(OPC_DROP);
      a.op(OPC_RESETSP, 0).op(OPC_PUSHC, 0).op(OPC_RET);
      load(a);
      add_function("f", b);
      EXPECT_EQ(both([&](RunLog& r) { amxdiff::execute(r, m, 0); }), "");
    }
}

// A jump into the operand of a PUSHC whose bytes are instructions too, and
// into the middle of a local's read and write; the same bytes then run the
// other way.
TEST_F(TranslateTest, JumpsIntoTheMiddleOfInstructions) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(0);
  const uint32_t f = a.addr();
  a.op(OPC_PUSHC, 0x1234).op(OPC_POPRV);
  const uint32_t jnz_operand = a.addr() + 3;
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_JNZ, 0);
  const uint32_t pushc = a.addr();
  // PUSHRV, NOT, SHL1, NEG as the operand's bytes.
  a.op(OPC_PUSHC, uint32_t(OPC_PUSHRV) | uint32_t(OPC_NOT) << 8 | uint32_t(OPC_SHL1) << 16 |
                      uint32_t(OPC_NEG) << 24);
  // x := x + 5 on the parameter, as PUSHFP ADDC 0 PUSHFP ADDC 0 LOAD32 PUSHC 5 ADD STORE32.
  const uint32_t step = a.addr();
  a.op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_LOAD32);
  a.op(OPC_PUSHC, 5).op(OPC_ADD).op(OPC_STORE32);
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_ADD);
  epilogue(a, 4);
  set_word(a, b, f);
  load(a);
  add_function("f", b, {LONG_PAR});
  (void)step;
  std::vector<int32_t> got(3);
  for (uint32_t target : {pushc + 1, pushc + 3, step + 6, step + 11}) {
    SCOPED_TRACE(target - b);
    set_word(a, jnz_operand, target);
    load(a);
    EXPECT_EQ(both([&](RunLog& r) {
                amxdiff::execute(r, m, 0, {0}, &got[0]);
                amxdiff::execute(r, m, 0, {1}, &got[1]);
                amxdiff::execute(r, m, 0, {0}, &got[2]);
              }),
              "");
  }
  EXPECT_EQ(got[0], int32_t(uint32_t(OPC_PUSHRV) | uint32_t(OPC_NOT) << 8 | uint32_t(OPC_SHL1) << 16 |
                            uint32_t(OPC_NEG) << 24) + 5);
}

// The code range narrowed and widened between calls: a cut at a jump
// target, inside a local's fused read and write, below the entry.
TEST_F(TranslateTest, CodeRangeChangedBetweenCalls) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(0);
  const uint32_t f = a.addr();
  const uint32_t loop = a.addr();
  a.op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_LOAD32);
  const uint32_t inside = a.addr() + 3;
  a.op(OPC_PUSHC, 1).op(OPC_SUB).op(OPC_STORE32);
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_JNZ, loop);
  const uint32_t tail = a.addr();
  a.op(OPC_PUSHC, 77);
  epilogue(a, 4);
  set_word(a, b, f);
  load(a);
  add_function("f", b, {LONG_PAR});
  const uint32_t full_hi = m.max_code;
  struct Range {
    uint32_t lo, hi;
  } ranges[] = {{b, full_hi}, {b, tail}, {b, inside}, {b, full_hi}, {f + 1, full_hi},
                {b, tail + 5}, {b, 0}, {b, full_hi}};
  EXPECT_EQ(both([&](RunLog& r) {
              for (const Range& g : ranges) {
                m.min_code = g.lo;
                m.max_code = g.hi;
                if (amxdiff::execute(r, m, 0, {3}) != kReturned) m.call_trace.clear();
              }
            }),
            "");
}

// Code replaced between calls: recompiled from another source, and written
// by the host.
TEST_F(TranslateTest, CodeReplacedBetweenCalls) {
  const char* const sources[] = {
      "vars { long g; }\nfunc f(long p) { vars { long i; } for (i := 0; i < 3; i := i + 1;) g := g + p; return g; }\n",
      "vars { long g; }\nfunc f(long p) { vars { long i; } for (i := 0; i < 4; i := i + 1;) g := g - p * 2; return g; }\n",
  };
  std::vector<int32_t> got(5);
  auto compile = [&](const char* source) {
    qeltest::Compiled c = TranslateTest::compile(source, "replaced.qel");
    ASSERT_TRUE(c.ok) << c.error;
  };
  EXPECT_EQ(both([&](RunLog& r) {
              compile(sources[0]);
              amxdiff::execute(r, m, 0, {2}, &got[0]);
              amxdiff::execute(r, m, 0, {2}, &got[1]);
              compile(sources[1]);
              amxdiff::execute(r, m, 0, {2}, &got[2]);
              // The host writes the loop's bound in place: 4 becomes 1.
              const uint8_t* p = ScriptSpace::get().host(code_base(), uint32_t(code_size));
              for (uint32_t i = 0; i + 5 <= uint32_t(code_size); ++i)
                if (p[i] == OPC_PUSHC && p[i + 1] == 4 && p[i + 2] == 0 && p[i + 3] == 0 && p[i + 4] == 0)
                  ScriptSpace::get().store<uint32_t>(code_base() + i + 1, 1);
              amxdiff::execute(r, m, 0, {2}, &got[3]);
              compile(sources[0]);
              amxdiff::execute(r, m, 0, {1}, &got[4]);
            }),
            "");
  EXPECT_EQ(got, (std::vector<int32_t>{6, 12, -60, -124, 3}));  // (g - p) * 2: no precedence
}

// Items of 1 and 2 bytes on the stack under 4-byte instructions, narrow
// loads and stores of the stack itself.
TEST_F(TranslateTest, NarrowItemsAmongWideOnes) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  a.op(OPC_PUSHC, 0x11223344).op(OPC_TRUNC8).op(OPC_PUSHC, 0x55667788).op(OPC_TRUNC16);
  a.op(OPC_PUSHC, 0x01020304).op(OPC_ADD);  // its a takes bytes of the narrow items
  a.op(OPC_PUSHFP).op(OPC_ADDC, 5).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_XOR);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD8).op(OPC_SEXT8).op(OPC_ADD);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 6).op(OPC_PUSHC, 0xABCD).op(OPC_TRUNC16).op(OPC_STORE16);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHC, 0x99).op(OPC_TRUNC8).op(OPC_STORE8);
  a.op(OPC_NCALL, N_HOOK).op(OPC_TRUNC8).op(OPC_ZEXT8).op(OPC_TRUNC16).op(OPC_SEXT16);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_ADD).op(OPC_IDX2).op(OPC_POPRV);
  a.op(OPC_RESETSP, 4).op(OPC_RET);
  EXPECT_EQ(run_image_twice(a), "");
}

// Loads and stores that reach the running expression's own temporaries:
// live ones below SP (the store must be seen by the instruction that pops
// the item) and a dead one above SP that a push then covers.
TEST_F(TranslateTest, StoresIntoTheExpressionsTemporaries) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  // 1 at +4, 2 at +8; the store makes the 1 a 99.
  a.op(OPC_PUSHC, 1).op(OPC_PUSHC, 2).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHC, 99).op(OPC_STORE32);
  a.op(OPC_ADD);  // 101 at +4
  // A load of the item just below: 101 + 101.
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_ADD);
  // A store above SP (at +12), then pushes that cover it.
  a.op(OPC_PUSHFP).op(OPC_ADDC, 12).op(OPC_PUSHC, 0x7777).op(OPC_STORE32);
  a.op(OPC_PUSHC, 3).op(OPC_PUSHC, 4).op(OPC_ADD).op(OPC_ADD);
  // The temporaries changed by a native through the stack it sees.
  a.op(OPC_PUSHC, 5).op(OPC_NCALL, N_HOOK).op(OPC_ADD);
  a.op(OPC_POPRV).op(OPC_RESETSP, 4).op(OPC_RET);
  load(a);
  add_function("f", b);
  hook = [](int32_t, uint32_t) -> int32_t {
    ScriptSpace& s = ScriptSpace::get();
    s.store<uint32_t>(machine->SP - 4, s.load<uint32_t>(machine->SP - 4) * 1000);
    observe("hook", 0, 0);
    return 0;
  };
  int32_t got = 0;
  EXPECT_EQ(both([&](RunLog& r) { amxdiff::execute(r, m, 0, {}, &got); }), "");
  EXPECT_EQ(got, 202 + 7 + 5000);
}

// Small programs cut down from random ones that once ran apart; each
// function runs with the arguments 3 and 5, then 0 and 0.
TEST_F(TranslateTest, SmallProgramsRunAlikeBothWays) {
  const char* const programs[] = {
      // A byte element compared unsigned with a local's address.
      "vars { byte gb[8]; long gs; }\n"
      "func f() { vars { long t1; } t1 := 0; return gb[gs] <+ &t1; }\n",
      // A local's address in an operation with a narrow local's value.
      "func f() { vars { long t1; word lw; } t1 := 0; lw := 3; return lw ^ &t1; }\n",
      "func f() { vars { long t1; word lw; } t1 := 0; lw := 3; return lw ^ &t1 = 5; }\n",
      "func f() { vars { long t1; long lw; } t1 := 0; lw := 3; return lw ^ &t1; }\n",
      "func f() { vars { long t1; } t1 := 0; return 3 ^ &t1; }\n",
      "func f() { vars { long t1; } t1 := 0; return &t1 + 1; }\n",
      "vars { long g; } func f() { vars { long t1; } t1 := 0; return g ^ &t1; }\n",
      // Chains of float operations, through infinities and NaNs.
      "func f(long i; long j) { vars { float x, y; } x := .#i .*. 10000000.0 .*. 10000000.0 .*. 10000000.0 .*. 10000000.0 .*. 10000000.0 .*. 10000000.0;\n"
      "  y := x .-. x .*. 2.0; x := y .+. x .-. 1.5; return #.(.#j .*. 0.5 .+. 0.25) + y + x; }\n",
      // Members of arrays of structures read by index, in a loop, at an
      // index out of the array and at one out of the script memory.
      "align 1;\nstruct Pt { float x, y, z; }\nvars { Pt pts[4]; }\n"
      "func f(long i; long j) { vars { long k; float acc; } acc := 0.0;\n"
      "  for (k := 0; k < 4; k := k + 1;) { pts[k].x := .#k; pts[k].y := 2.5; pts[k].z := .#(k + j); }\n"
      "  for (k := 0; k < 40; k := k + 1;) acc := acc .+. pts[k & 3].y .*. pts[(k + i) & 3].z .-. pts[k & 3].x;\n"
      "  return #.acc + #.pts[j].z; }\n"
      "func g(long i; long j) { return #.pts[j * 100000000].y; }\n",
  };
  for (const char* source : programs) {
    qeltest::Compiled c = compile(source, "small.qel");
    ASSERT_TRUE(c.ok) << c.error << " at line " << c.line << "\n" << source;
    const std::string diff = both([&](RunLog& r) {
      for (int n = 0; n < func_count; ++n) {
        amxdiff::execute(r, m, n, {3, 5});
        amxdiff::execute(r, m, n, {0, 0});
      }
    });
    EXPECT_EQ(diff, "") << source << qeltest::listing(c.code);
  }
}

// Float operations in each operand form, alone and in chains, on NaNs with
// payloads (quiet and signalling, either operand first), infinities and a
// NaN that the second operation of a chain makes: the first NaN operand
// comes out quieted, else the one the operation made.
TEST_F(TranslateTest, FloatOperationsOnNaNs) {
  qeltest::Compiled c = compile(
      "func add(float x; float y) { return x .+. y; }\n"
      "func sub_imm(float x; float y) { return x .-. 1.5; }\n"
      "func imm_mul(float x; float y) { return 2.0 .*. x; }\n"
      "func div(float x; float y) { return x ./. y; }\n"
      "func chain(float x; float y) { return x .+. y .*. 0.5; }\n"
      "func chain_imm(float x; float y) { return x .*. 3.0 .-. 1.0; }\n"
      "func chain_zero(float x; float y) { return x .-. y .*. 0.0; }\n",
      "nan.qel");
  ASSERT_TRUE(c.ok) << c.error << " at line " << c.line;
  const uint32_t one = 0x3F800000, inf = 0x7F800000, ninf = 0xFF800000;
  const uint32_t cases[][2] = {
      {0x7FC12345, one},         {one, 0x7F800001},  {0xFF800002, 0x7FC00003}, {0x7FC00004, 0xFF800005},
      {inf, ninf},               {inf, inf},         {0x7F7FFFFF, 0x7F7FFFFF}, {one, 0},
      {0x80000000, 0x00000001},  {one, one},
  };
  std::vector<int32_t> got;
  const std::string diff = both([&](RunLog& r) {
    got.clear();
    for (int n = 0; n < func_count; ++n)
      for (const auto& w : cases) {
        int32_t v = 0;
        amxdiff::execute(r, m, n, {w[0], w[1]}, &v);
        got.push_back(v);
      }
  });
  EXPECT_EQ(diff, "") << qeltest::listing(c.code);
  const size_t k = std::size(cases);
  ASSERT_EQ(got.size(), size_t(func_count) * k);
  auto at = [&](const char* f, size_t i) { return uint32_t(got[size_t(QC_FindFunction(f)) * k + i]); };
  EXPECT_EQ(at("add", 0), 0x7FC12345u);
  EXPECT_EQ(at("add", 1), 0x7FC00001u);  // the signalling NaN quieted
  EXPECT_EQ(at("add", 2), 0xFFC00002u);  // the first NaN operand wins
  EXPECT_EQ(at("add", 3), 0x7FC00004u);
  EXPECT_EQ(at("add", 9), 0x40000000u);
  EXPECT_EQ(at("sub_imm", 1), 0xBF000000u);
  EXPECT_EQ(at("sub_imm", 2), 0xFFC00002u);
  EXPECT_EQ(at("imm_mul", 0), 0x7FC12345u);
  EXPECT_EQ(at("chain", 1), 0x7FC00001u);  // made by the first operation, passed on by the second
  EXPECT_EQ(at("chain", 6), inf);          // the first result overflows, the second keeps it
  EXPECT_EQ(at("chain", 9), one);
  EXPECT_EQ(at("chain_imm", 0), 0x7FC12345u);
  EXPECT_EQ(at("chain_imm", 9), 0x40000000u);
  EXPECT_EQ(at("chain_zero", 0), 0x7FC12345u);
  EXPECT_EQ(at("chain_zero", 9), 0u);
  // inf * 0 in the second operation: its own NaN, the same both ways.
  EXPECT_EQ(at("chain_zero", 5) & 0x7FC00000u, 0x7FC00000u);
}

// Floats and integers updated in place through loops (sums, counters),
// which the translated form keeps in registers there: a loop left by break
// and entered again after the slots changed, an overflow to infinity and a
// NaN made midway, a store through the slot's address in the loop, and an
// update by an operation that has no register form; a sum through a
// temporary (its operations reading and writing different registers) with
// a NaN made in the middle, a division by zero that ends a run inside such
// a loop, a counter stepped in its loop's body and an integer product that
// wraps. The code is translated after its first few runs, when the
// self-patching jumps have settled and a loop lies in one block.
TEST_F(TranslateTest, ValuesKeptInRegistersThroughLoops) {
  qeltest::Compiled c = compile(
      "func f(long i; long j) { vars { float x, y; long k, n; } x := .#i; y := 1.0;\n"
      "  for (n := 0; n < 4; n := n + 1;) {\n"
      "    for (k := 0; k < 20; k := k + 1;) { x := x .*. 1.5 .+. 0.25; y := y .-. x .*. 0.5; if (k = j + n) break; }\n"
      "    x := x .*. 0.5; y := y .+. x; }\n"
      "  return #.(x .+. y); }\n"
      "func g(long i; long j) { vars { float x, s; long k; } x := .#(i + 1); s := 0.0;\n"
      "  for (k := 0; k < 40; k := k + 1;) { x := x .*. 100000.0; s := s .+. x; s := s .-. x; }\n"
      "  return #.x + (s = s) * 7 + #.(s .*. 0.0); }\n"
      "func h(long i; long j) { vars { float x, y; long k; } x := .#i; y := 2.0;\n"
      "  for (k := 0; k < 10; k := k + 1;) { x := x .+. 1.5; float&(&x) := x .*. 2.0; y := y .*. 1.25; }\n"
      "  for (k := 0; k < 10; k := k + 1;) { y := y .+. 0.5; y := y ./. 2.0; x := x .-. y; }\n"
      "  return #.(x .+. y); }\n"
      "func e(long i; long j) { vars { float s, z; long k, n; } s := .#i; z := 0.5;\n"
      "  for (k := 0; k < 30; k := k + 1;) { s := (s .*. 0.5) .+. (.#k .*. 0.25) .-. z; z := z .*. 1.5; n := 100 / (k - j - 25); }\n"
      "  for (k := 0; k < 30; k := k + 1;) { s := s .*. 30.0; s := (s .*. 4.0) .+. 1.0 .-. s; }\n"
      "  return #.(s .+. z) + (s = s); }\n"
      "func n(long i; long j) { vars { long s, t, k, u; } s := i; t := 0; u := 7;\n"
      "  for (k := 0; k < 50; k := k + 1;) { t := (k ^ j) & 15; s := s + t; s := s - (t & 3); if (t = 9) k := k + 2; u := u ^ s; }\n"
      "  for (k := 10; k > 0; k := k - 1;) { s := s * 300; s := s | 1; long&(&u) := u + s; }\n"
      "  return s + u + t; }\n",
      "floats.qel");
  ASSERT_TRUE(c.ok) << c.error << " at line " << c.line;
  SC_TranslateAfter = 2;
  std::vector<int32_t> got;
  const std::string diff = both([&](RunLog& r) {
    got.clear();
    for (int n = 0; n < func_count; ++n)
      for (uint32_t run = 0; run < 6; ++run) {
        int32_t v = 0;
        amxdiff::execute(r, m, n, {3 + run, run}, &v);
        got.push_back(v);
      }
  });
  EXPECT_EQ(diff, "") << qeltest::listing(c.code);
}

// Two float operations in a row where the second reads the first's result
// through a load of its slot, not as the item it pops: the first result
// stays a live stack item and must be written.
TEST_F(TranslateTest, FloatChainThroughALoadOfItsSlot) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  a.op(OPC_PUSHC, 0x40400000);                                  // 3.0 at +4
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);              // its copy at +8
  a.op(OPC_PUSHC, 0x3F000000).op(OPC_FMUL);                     // 1.5 at +8
  a.op(OPC_PUSHFP).op(OPC_ADDC, 8).op(OPC_LOAD32);              // its copy at +12
  a.op(OPC_PUSHC, 0x40000000).op(OPC_FSUB);                     // -0.5 at +12
  a.op(OPC_FADD);                                               // 1.0 at +8
  a.op(OPC_POPRV).op(OPC_DROP).op(OPC_RET);
  load(a);
  add_function("f", b);
  int32_t got = 0;
  EXPECT_EQ(both([&](RunLog& r) { amxdiff::execute(r, m, 0, {}, &got); }), "");
  EXPECT_EQ(uint32_t(got), 0x3F800000u);
}

// A native called in the middle of "s := s + native(x)": the local's address
// and value are written before the call, and the store and the caller's
// frame check come after it. Natives that leave the stack alone, that move
// the address to a data word, into the function's own code (a store into
// code, seen at the next run), or to the return address, and one that
// changes the saved frame pointer: both forms go on alike.
TEST_F(TranslateTest, NativeCallsInTheMiddleOfAStatement) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 8);
  const uint32_t data = a.addr();
  a.dword(0x1234);
  // f(): one local s at FP + 4 (the return address at FP + 0).
  a.op(OPC_ALLOC, 4);
  const uint32_t first = a.addr();
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHC, 10).op(OPC_STORE32);
  for (int i = 0; i < 3; ++i) {
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4);                       // the address, at FP + 8
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);        // the value, at FP + 12
    a.op(OPC_PUSHFP).op(OPC_PUSHC, 7).op(OPC_SETFP, 4);     // the saved FP at FP + 16
    a.op(OPC_NCALL, N_HOOK).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
    a.op(OPC_ADD).op(OPC_STORE32);
  }
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
  a.op(OPC_PUSHC, data).op(OPC_LOAD32).op(OPC_ADD);
  epilogue(a, 0);
  load(a);
  add_function("f", b);
  static int mode;
  static uint32_t data_at, code_at;
  data_at = data;
  code_at = first + 7;  // the operand of PUSHC 10
  hook = [](int32_t, uint32_t params) -> int32_t {
    ScriptSpace& s = ScriptSpace::get();
    observe("hook", params, 4);
    const uint32_t fp = machine->FP;
    if (mode == 1) s.store<uint32_t>(fp - 12, data_at);
    if (mode == 2) s.store<uint32_t>(fp - 12, code_at);
    if (mode == 3) s.store<uint32_t>(fp - 12, fp - 20);
    if (mode == 4) s.store<uint32_t>(fp - 4, s.load<uint32_t>(fp - 4) + 4);
    return s.load<int32_t>(params) - 2;
  };
  for (mode = 0; mode <= 4; ++mode) {
    load(a);
    std::vector<int32_t> got;
    const std::string diff = both([&](RunLog& r) {
      got.assign(2, 0);
      amxdiff::execute(r, m, 0, {}, &got[0]);
      amxdiff::execute(r, m, 0, {}, &got[1]);
    });
    EXPECT_EQ(diff, "") << "mode " << mode;
    const std::vector<int32_t> expected[3] = {
        {10 + 15 + 0x1234, 10 + 15 + 0x1234},
        {10 + 15, 10 + 15},
        {10 + 0x1234, 15 + 0x1234},  // the code now pushes 15 first
    };
    if (mode < 3) {
      EXPECT_EQ(got, expected[mode]) << "mode " << mode;
    }
  }
}

// Script calls in the middle of "s := g(s)", with g calling a native that
// rewrites words of g's frame: the caller's saved frame pointer (its check
// after the return then fails), g's return address (the return then finds
// the call trace broken), g's parameter, or nothing. The call's frame push,
// the caller's check with the result's push and the return with its result
// set are each run as one step in the translated form; both forms go on
// alike, failures included.
TEST_F(TranslateTest, ScriptCallsWhoseFrameIsRewritten) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 8);
  const uint32_t g_slot = a.addr();
  a.dword(0);  // g's entry, set below
  // f(): one local s at FP + 4 (the return address at FP + 0).
  a.op(OPC_ALLOC, 4);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHC, 10).op(OPC_STORE32);
  std::vector<uint32_t> calls;
  for (int i = 0; i < 3; ++i) {
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4);                        // the address of s
    a.op(OPC_PUSHFP);                                        // the saved FP
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);         // the argument: s
    a.op(OPC_SETFP, 4).op(OPC_PUSHCT, 1);
    calls.push_back(a.addr());
    a.op(OPC_CALL, 0).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
    a.op(OPC_STORE32);
  }
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
  epilogue(a, 0);
  // g(x): x + the native's result.
  const uint32_t g = a.addr();
  a.op(OPC_PUSHFP).op(OPC_PUSHC, 7).op(OPC_SETFP, 4);
  a.op(OPC_NCALL, N_HOOK).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
  a.op(OPC_PUSHFP).op(OPC_LOAD32).op(OPC_ADD);
  epilogue(a, 4);
  set_word(a, g_slot, g);
  for (uint32_t at : calls) set_word(a, at + 1, g);
  static int mode;
  hook = [](int32_t, uint32_t params) -> int32_t {
    ScriptSpace& s = ScriptSpace::get();
    observe("hook", params, 4);
    // The native's frame lies right above g's: g's parameter at FP - 12,
    // g's return address at FP - 8, the caller's saved FP at FP - 16.
    const uint32_t fp = machine->FP;
    // The frame moved down (one moved up would overlap the stack's dead
    // bytes, and read what each form left there, which may differ).
    if (mode == 1) s.store<uint32_t>(fp - 16, s.load<uint32_t>(fp - 16) - 4);
    if (mode == 2) s.store<uint32_t>(fp - 8, s.load<uint32_t>(fp - 8) + 1);
    if (mode == 3) s.store<uint32_t>(fp - 12, 100);
    return 3;
  };
  ASSERT_EQ(add_function("f", b), 0);
  ASSERT_EQ(add_function("g", g_slot, {LONG_PAR}), 1);
  for (mode = 0; mode <= 3; ++mode) {
    load(a);
    std::vector<int32_t> got(2, 0);
    std::vector<amxdiff::Outcome> how(2);
    const std::string diff = both([&](RunLog& r) {
      how[0] = amxdiff::execute(r, m, 0, {}, &got[0]);
      how[1] = amxdiff::execute(r, m, 0, {}, &got[1]);
    });
    EXPECT_EQ(diff, "") << "mode " << mode;
    if (mode == 0) {
      EXPECT_EQ(got, (std::vector<int32_t>{19, 19}));
    } else if (mode == 1) {
      EXPECT_FALSE(how[0] == kReturned && got[0] == 19) << got[0];
    } else if (mode == 2) {
      EXPECT_NE(how[0], kReturned);
    } else {
      EXPECT_EQ(got, (std::vector<int32_t>{103, 103}));
    }
  }
}

// A native that only reads its parameters runs on its block in the
// translated form, without the usual call, and gives what the usual call
// gives; where the compiled calls' byte total differs from its own, the
// usual call runs and reports it, in both forms alike.
TEST_F(TranslateTest, NativesThatOnlyReadTheirParameters) {
  qeltest::Compiled c = compile(
      "func f(long i; long j) { vars { long s, k; } s := i;\n"
      "  for (k := 0; k < 40; k := k + 1;) s := s + npure((k & 7) - j);\n"
      "  return s; }\n",
      "pure.qel");
  ASSERT_TRUE(c.ok) << c.error << " at line " << c.line;
  int usual[2] = {0, 0};
  for (const int32_t bytes : {4, 8}) {
    natives[N_PURE].par_bytes = bytes;
    std::vector<int32_t> got;
    std::vector<amxdiff::Outcome> how;
    int run = 0;
    const std::string diff = both([&](RunLog& r) {
      got.assign(2, 0);
      how.resize(2);
      usual_npure_calls = 0;
      how[0] = amxdiff::execute(r, m, 0, {3, 2}, &got[0]);
      how[1] = amxdiff::execute(r, m, 0, {5, 9}, &got[1]);
      usual[run++] = usual_npure_calls;
    });
    EXPECT_EQ(diff, "") << "bytes " << bytes;
    if (bytes == 4) {
      // 40 calls each: sum of 3 * ((k & 7) - j) + 1.
      EXPECT_EQ(got, (std::vector<int32_t>{3 + 3 * (5 * 28 - 40 * 2) + 40, 5 + 3 * (5 * 28 - 40 * 9) + 40}));
      EXPECT_EQ(usual[0], 0);   // translated (at the first arrival here): on the block
      EXPECT_EQ(usual[1], 80);  // the plain loop: the usual call
    } else {
      EXPECT_NE(how[0], kReturned);
      EXPECT_EQ(usual[0], usual[1]);
    }
  }
  natives[N_PURE].par_bytes = -1;
}

}  // namespace

// ---------------------------------------------------------------- which code is translated

// With the usual threshold, code that runs often is translated and code
// that runs only a few times is left to the plain loop. The code watch
// shows which: a host pointer over bytes ever translated in the current code
// range counts as a possible change.
TEST_F(TranslateTest, CodeIsTranslatedOnceItRunsOften) {
  SC_TranslateAfter = kTranslateAfter;
  const char* const loop =
      "func f(long n) { vars { long i, s; } s := 0; for (i := 0; i < n; i := i + 1;) s := s + i; return s; }\n";
  const char* const line = "func f(long n) { return n * 3 + 1; }\n";
  const char* const fib = "func f(long n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n";
  const struct {
    const char* what;
    const char* source;
    int calls;
    int32_t n;
    bool translated;
  } cases[] = {
      {"a loop run 3000 times in one call", loop, 1, 3000, true},
      {"a loop run 4 times in each of 3 calls", loop, 3, 4, false},
      {"a function called 300 times", line, 300, 5, true},
      {"a function called 5 times", line, 5, 5, false},
      {"a recursion of some 2000 calls", fib, 1, 15, true},
      {"a recursion of 3 calls", fib, 1, 2, false},
  };
  uint32_t slack = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qeltest::Compiled comp = qeltest::compile_text(c.source, "hot.qel");
    ASSERT_TRUE(comp.ok) << comp.error;
    // A code range of its own for each case, so that each starts afresh.
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(code_size) + slack;
    slack += 4;
    const int f = QC_FindFunction("f");
    for (int i = 0; i < c.calls; ++i) m.execute(f, c.n);
    ScriptSpace& space = ScriptSpace::get();
    const uint32_t hits = space.watch_hits();
    space.host(m.min_code, m.max_code - m.min_code);
    EXPECT_EQ(space.watch_hits() != hits, c.translated);
  }
}

// ---------------------------------------------------------------- runs that never return

// A stop request (what a signal handler makes) or the run watch ends a run
// that would never return, in both forms, through the error path at the
// loop's next jump or call: the text of its own, the dump, the stack reset.
// Later runs go on as usual once the request is taken back.
TEST_F(TranslateTest, RunsThatNeverReturnAreStopped) {
  struct Case {
    const char* source;
    bool request;  // a stop request (else the watch's limit)
  };
  const Case cases[] = {
      {"func g() { for (;;;) { } }\nfunc f() { g; }\n", true},
      {"func f() { vars { long i; } i := 0; for (;;;) { i := i + 1; if (i = 5000) { hook; } } }\n", true},
      {"func g(long n) { hook; return g(n + 1); }\nfunc f() { return g(0); }\n", true},
      {"func f() { vars { long i; long s; } s := 0; for (;;;) { for (i := 0; i < 100; i := i + 1;) { s := s + i; } } }\n",
       false},
  };
  hook = [](int32_t, uint32_t) -> int32_t {
    SC_RequestStop();
    return 0;
  };
  for (const Case& c : cases) {
    const std::string source = std::string(c.source) + "func back(long x) { return x + 1; }\n";
    qeltest::Compiled comp = qeltest::compile_text(source.c_str(), "stop.qel");
    ASSERT_TRUE(comp.ok) << comp.error << "\n" << source;
    m.min_code = code_base();
    m.max_code = code_base() + uint32_t(code_size) + 4;
    for (bool translated : {true, false}) {
      SC_TranslateCode = translated;
      SCOPED_TRACE(std::string(translated ? "translated: " : "plain: ") + c.source);
      std::remove("$qel_ct.txt");
      if (c.request && !std::strstr(c.source, "hook")) SC_RequestStop();  // before the run
      if (!c.request) SC_WatchRuns(150);
      std::string text;
      try {
        m.execute(QC_FindFunction("f"));
      } catch (const char* t) {
        text = t;
      }
      SC_WatchRuns(0);
      EXPECT_EQ(text.rfind(c.request ? SC_STOP_REQUESTED : "Script stopped (no return after 0.15 seconds)", 0), 0u)
          << text;
      EXPECT_NE(text.find(" error (AMX 'Diff' at "), std::string::npos) << text;
      EXPECT_EQ(m.SP, m.stack_base);
      EXPECT_EQ(m.FP, m.stack_base);
      EXPECT_NE(amxdiff::read_dump().find("QEL AMX DUMP"), std::string::npos);
      // A request stays until it is taken back; the watch's stop is for its run alone.
      if (c.request) {
        EXPECT_THROW(m.execute(QC_FindFunction("f")), const char*);
        SC_ClearStop();
      }
      m.call_trace.clear();
      EXPECT_EQ(m.execute(QC_FindFunction("back"), 41), 42);
    }
    SC_TranslateCode = true;
  }

  // Only the scripts' own time counts: a host call that spends longer than
  // the limit in natives returns.
  hook = [](int32_t, uint32_t) -> int32_t {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return 0;
  };
  qeltest::Compiled comp =
      qeltest::compile_text("func f() { vars { long i; } for (i := 0; i < 5; i := i + 1;) hook; return 7; }\n", "stop.qel");
  ASSERT_TRUE(comp.ok) << comp.error;
  m.min_code = code_base();
  m.max_code = code_base() + uint32_t(code_size) + 4;
  SC_WatchRuns(150);
  EXPECT_EQ(m.execute(QC_FindFunction("f")), 7);
  SC_WatchRuns(0);
}
