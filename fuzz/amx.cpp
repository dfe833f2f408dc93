// The script machine on arbitrary code images: every run ends by returning or
// by a thrown text, leaves the registers where the machine's rules put them,
// and no load, store, fetch or stack move reaches outside the script memory
// (AddressSanitizer and the arena's own bounds catch any that would). Each
// image runs twice from the same start, with the translated form and with
// the plain loop alone, and the two must agree in everything observable
// (tests/common/amx_diff.h) over the image's code and the stack.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/amx.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"
#include "tests/common/amx_diff.h"

using namespace script;

namespace {

constexpr uint32_t kMaxImage = 4096;
constexpr uint32_t kImageOffset = 16;  // after the two entry slots

SC_AMX machine;
int depth = 0;

// What a native saw, for the comparison of the two runs.
void observe(const char* name, uint32_t params, uint32_t bytes) {
  if (amxdiff::current) amxdiff::note_native(*amxdiff::current, name, machine, params, bytes);
}

// A native that runs function 1 again, a few levels deep.
int32_t reenter(int32_t, uint32_t params) {
  observe("reenter", params, 4);
  if (depth >= 3) return 0;
  ++depth;
  int32_t r = 0;
  try {
    r = machine.execute(1, params);
  } catch (...) {
    --depth;
    throw;
  }
  --depth;
  return r;
}
int32_t throw_text(int32_t, uint32_t params) {
  observe("text", params, 0);
  throw "native text";
}
int32_t throw_other(int32_t, uint32_t params) {
  observe("other", params, 0);
  throw 42;
}
// Reads the word its parameter block points at: a checked read of any
// address. Dead stack bytes (a parameter block may reach over SP) read as 0,
// as the two forms may leave different leftovers there.
int32_t read_word(int32_t, uint32_t params) {
  observe("read", params, 4);
  const ScriptSpace& s = ScriptSpace::get();
  s.load<uint32_t>(params);
  const uint32_t addr = amxdiff::live_word(machine, params);
  s.load<int32_t>(addr);
  return int32_t(amxdiff::live_word(machine, addr));
}

// A native that only reads its parameter, called on its block by the
// translated form. Its result does not depend on the block, which may reach
// over dead stack bytes.
int32_t pure_usual(int32_t index, uint32_t) {
  if (script::QC_NativeTable()[index].par_bytes != 4) throw "pure: parameters differ";
  return 7;
}
int32_t pure_block(int32_t, const uint8_t*) { return 7; }

native_data natives[] = {
    {4, "reenter", 1, "long", &reenter},
    {0, "text", 0, "", &throw_text},
    {0, "other", 0, "", &throw_other},
    {4, "read", 1, "dword", &read_word},
    {4, "pure", 1, "long", &pure_usual, &pure_block, 4},
    {0, nullptr, 0, nullptr, nullptr},
};

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  ScriptSpace& s = ScriptSpace::get();
  machine.init("Fuzz", s.allocate(Region::Scratch, MAIN_STACK_SIZE, 16), MAIN_STACK_SIZE);
  QC_Reset();
  QC_SetNativeTable(natives);
  native_count = 5;
  const int32_t long_par = QC_TypeCode(QC_TYPE_LONG, false);
  QC_AddFunction("main", 0, nullptr);
  QC_AddFunction("again", 1, &long_par);
  func_table[0].entry_slot = s.base(Region::Code);
  func_table[1].entry_slot = s.base(Region::Code) + 4;
}

// One run of the image from the state the caller set, with the machine's checks.
// Ends the process with the reason (the fuzzer keeps the input).
[[noreturn]] void broken(const char* why) {
  std::fprintf(stderr, "%s (%s run)\n", why, SC_TranslateCode ? "translated" : "plain");
  std::abort();
}

// Set when a run used up its step budget: the translated form spends the
// budget a block at a time, so such runs stop at other places and are not
// compared.
bool out_of_budget = false;
constexpr uint64_t kBudget = 20000;

void run_image(amxdiff::RunLog& log) {
  SC_FuzzStepsLeft = kBudget;
  depth = 0;
  const char* text = nullptr;
  const amxdiff::Outcome how = amxdiff::execute(log, machine, 0, {}, nullptr, &text);
  // The machine's own errors leave the stack reset; a native's text passes
  // unchanged; nothing else comes out of the machine.
  if (how == amxdiff::Outcome::MachineError) {
    if (machine.SP != machine.stack_base || machine.FP != machine.stack_base)
      broken("the stack is not reset after an error");
    if (!std::strstr(machine.error, " error (AMX 'Fuzz' at ")) broken("an error text without the machine");
  } else if (how == amxdiff::Outcome::Text) {
    if (std::strcmp(text, "native text") != 0) broken("a text that is not the native's");
  } else if (how == amxdiff::Outcome::Other) {
    broken("an exception that is not a text");
  } else if (machine.SP != machine.stack_base || machine.FP != machine.stack_base) {
    broken("the stack is not back at its base after the return");
  }
  if (SC_FuzzStepsLeft > kBudget) out_of_budget = true;  // counted down past 0
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  ScriptSpace& s = ScriptSpace::get();
  const uint32_t base = s.base(Region::Code);
  const uint32_t n = size < kMaxImage ? uint32_t(size) : kMaxImage;
  std::memset(s.host(base, kImageOffset + kMaxImage), 0, kImageOffset + kMaxImage);
  if (n) std::memcpy(s.host(base + kImageOffset, n), data, n);
  // Function 0 starts at the image; function 1 where the first byte says.
  s.store<uint32_t>(base, base + kImageOffset);
  s.store<uint32_t>(base + 4, base + kImageOffset + (n ? data[0] % n : 0));
  machine.min_code = base;
  machine.max_code = base + kImageOffset + n + 4;
  machine.SP = machine.FP = machine.stack_base;
  machine.IP = 0;
  machine.call_trace.clear();
  machine.error[0] = '\0';

  // The image's code (and what lies just after it) and the stack are
  // compared and restored between the runs.
  static const std::vector<amxdiff::Span> watched = {
      {base, kImageOffset + kMaxImage + 4096},
      {machine.stack_base, machine.stack_top - machine.stack_base + 1},
  };
  // The translated form does not write temporaries that nothing reads
  // below SP, so the dead bytes above SP can differ from the plain loop's.
  // ALLOC and RESETSP can raise SP over them and SETFP can put a native's
  // parameters among them: images that hold any of those bytes run
  // translated, with the machine's checks, but are not compared.
  auto holds = [&](uint8_t b) { return n && std::memchr(data, b, n) != nullptr; };
  if (holds(OPC_ALLOC) || holds(OPC_RESETSP) || holds(OPC_SETFP)) {
    amxdiff::RunLog log;
    run_image(log);
    return 0;
  }
  // Translated at the first arrival, after a few (the plain loop hands over
  // in the middle of a run), or as by default.
  static const uint32_t translate_after = SC_TranslateAfter;
  const uint32_t after[4] = {0, 1, 3, translate_after};
  SC_TranslateAfter = after[n ? data[n - 1] & 3 : 0];
  out_of_budget = false;
  const std::string diff = amxdiff::run_both(machine, watched, run_image);
  if (!diff.empty() && !out_of_budget) {
    std::fprintf(stderr, "translated and plain runs differ:\n%s\n", diff.c_str());
    std::abort();
  }
  return 0;
}
