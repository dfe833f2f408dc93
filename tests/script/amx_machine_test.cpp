// The machine: calls and returns with their trace checks, self-patching,
// execute's arguments, re-entrancy through natives, the error path and the
// sorting of failures.
#include <filesystem>

#include "amx_helpers.h"
#include "engine/trace.h"

namespace amxtest {
namespace {

constexpr int32_t INT_PAR = QC_TypeCode(QC_TYPE_INT, false);
constexpr int32_t LONG_PAR = QC_TypeCode(QC_TYPE_LONG, false);

bool dump_written() { return std::filesystem::exists("$qel_ct.txt"); }

// main() calls add2(int a; long b) by the compiler's protocol; add2 returns a + b.
struct CallImage {
  Asm a;
  uint32_t main_entry, add2_entry, icall_at;
};
CallImage call_image() {
  CallImage c;
  const uint32_t b = code_base();
  c.a.dword(0).dword(0);  // entry slots of main and add2
  c.main_entry = c.a.addr();
  c.a.op(OPC_PUSHFP).op(OPC_PUSHC, 5).op(OPC_TRUNC16).op(OPC_PUSHC, 7).op(OPC_SETFP, 6);
  c.a.op(OPC_PUSHCT, 1);
  c.icall_at = c.a.addr();
  c.a.op(OPC_ICALL, b + 4).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
  c.a.op(OPC_POPRV).op(OPC_RESETSP, 4).op(OPC_RET);
  c.add2_entry = c.a.addr();
  c.a.op(OPC_PUSHFP).op(OPC_LOAD16).op(OPC_SEXT16);
  c.a.op(OPC_PUSHFP).op(OPC_ADDC, 2).op(OPC_LOAD32);
  c.a.op(OPC_ADD).op(OPC_POPRV).op(OPC_RESETSP, 10).op(OPC_RET);
  std::memcpy(&c.a.bytes[0], &c.main_entry, 4);
  std::memcpy(&c.a.bytes[4], &c.add2_entry, 4);
  return c;
}

TEST_F(MachineTest, ScriptCallAndSelfPatchingCall) {
  CallImage c = call_image();
  load(c.a);
  add_function("main", code_base());
  add_function("add2", code_base() + 4, {INT_PAR, LONG_PAR});
  EXPECT_EQ(m.execute(0), 12);
  EXPECT_TRUE(m.call_trace.empty());
  EXPECT_EQ(m.SP, m.stack_base);
  // The first execution rewrote the ICALL into a CALL of the entry address.
  EXPECT_EQ(code_byte(c.icall_at), OPC_CALL);
  EXPECT_EQ(code_word(c.icall_at + 1), c.add2_entry);
  // The second does not read the slot any more.
  ScriptSpace::get().store<uint32_t>(code_base() + 4, 0xFFFFFFFF);
  EXPECT_EQ(m.execute(0), 12);
  ScriptSpace::get().store<uint32_t>(code_base() + 4, c.add2_entry);
  // Run by the host, a 2-byte parameter that is not the last one takes only
  // half of its word: b is read from bytes 2 to 5 of the words 3, 4.
  EXPECT_EQ(m.execute(1, 3, 4), 3 + 0x00040000);
}

TEST_F(MachineTest, SelfPatchingJumps) {
  struct {
    Opcode slot_form, direct;
    int32_t v;
    int32_t expect;
  } jumps[] = {
      {OPC_IJMPNZ, OPC_JNZ, 0, 100},  {OPC_IJMPNZ, OPC_JNZ, 1, 200},
      {OPC_IJMPNZ, OPC_JNZ, -1, 200}, {OPC_IJMPZ, OPC_JZ, 0, 200},
      {OPC_IJMPZ, OPC_JZ, 7, 100},    {OPC_IJMP, OPC_JMP, 0, 200},
  };
  for (const auto& j : jumps) {
    SCOPED_TRACE(testing::Message() << int(j.slot_form) << " " << j.v);
    SetUp();
    Asm a;
    const uint32_t b = code_base();
    a.dword(b + 8).dword(0);  // entry slot, jump slot
    a.op(OPC_PUSHFP).op(OPC_LOAD32);
    if (j.slot_form == OPC_IJMP) a.op(OPC_DROP);
    const uint32_t jump_at = a.addr();
    a.op(j.slot_form, b + 4);
    a.op(OPC_PUSHC, 100).op(OPC_POPRV).op(OPC_RESETSP, 8).op(OPC_RET);
    const uint32_t target = a.addr();
    a.op(OPC_PUSHC, 200).op(OPC_POPRV).op(OPC_RESETSP, 8).op(OPC_RET);
    std::memcpy(&a.bytes[4], &target, 4);
    load(a);
    add_function("f", b, {LONG_PAR});
    EXPECT_EQ(m.execute(0, j.v), j.expect);
    EXPECT_EQ(code_byte(jump_at), j.direct);
    EXPECT_EQ(code_word(jump_at + 1), target);
    ScriptSpace::get().store<uint32_t>(b + 4, 0xFFFFFFFF);
    EXPECT_EQ(m.execute(0, j.v), j.expect);
  }
}

TEST_F(MachineTest, UnresolvedSlots) {
  struct {
    Opcode op;
    const char* text;
  } forms[] = {
      {OPC_ICALL, "Unresolved reference (icall opcode)"},
      {OPC_IJMP, "Unresolved reference (ijmp opcode)"},
      {OPC_IJMPZ, "Unresolved reference (ijmpz opcode)"},
      {OPC_IJMPNZ, "Unresolved reference (ijmpnz opcode)"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.text);
    SetUp();
    Asm a;
    const uint32_t b = code_base();
    a.dword(b + 8).dword(0xFFFFFFFF);
    a.op(OPC_PUSHC, 0).op(OPC_PUSHCT, 0);
    const uint32_t at = a.addr();
    a.op(f.op, b + 4).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of(f.text, at + 1));  // IP at the operand
    EXPECT_EQ(code_byte(at), f.op);                     // not patched
    EXPECT_TRUE(dump_written());
  }
}

TEST_F(MachineTest, IntArgumentTakesTheLowBytesOfItsWord) {
  Asm a;
  a.dword(code_base() + 4);
  a.op(OPC_PUSHFP).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_POPRV).op(OPC_RESETSP, 6).op(OPC_RET);
  load(a);
  add_function("f", code_base(), {INT_PAR});
  EXPECT_EQ(m.execute(0, 0x00010002), 2);
  EXPECT_EQ(m.execute(0, 0x0000FFFF), -1);
}

TEST_F(MachineTest, MissingArgumentWordsAreZero) {
  // g(long a; long b) returns b; the stack under it holds 0xAA bytes.
  Asm a;
  a.dword(code_base() + 4);
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_POPRV).op(OPC_RESETSP, 12).op(OPC_RET);
  load(a);
  add_function("g", code_base(), {LONG_PAR, LONG_PAR});
  EXPECT_EQ(m.execute(0, 5), 0);
  EXPECT_EQ(m.execute(0), 0);
  EXPECT_EQ(m.execute(0, 5, 9), 9);
  EXPECT_EQ(m.execute(0, 5, 9, 11, 13), 9);  // extra words are not copied
  EXPECT_EQ(m.SP, m.stack_base);
}

TEST_F(MachineTest, ExecuteOutOfRange) {
  Asm a;
  a.dword(code_base() + 4).op(OPC_PUSHC, 0).op(OPC_RET);
  load(a);
  add_function("f", code_base());
  m.SP = m.FP = m.stack_base + 8;
  EXPECT_EQ(run_error(1), "SC_AMX::execute: n_func (1) out of range (0...1) error (AMX 'Test' at 00000000)");
  std::string e = run_error(-1);
  EXPECT_EQ(e, m.error);
  EXPECT_TRUE(starts_with(m.error, "SC_AMX::execute: n_func (-1) out of range (0...1)"));
  EXPECT_TRUE(dump_written());
  EXPECT_EQ(m.SP, m.stack_base);
  EXPECT_EQ(m.FP, m.stack_base);
}

TEST_F(MachineTest, UnresolvedHostCall) {
  Asm a;
  a.dword(0xFFFFFFFF).op(OPC_PUSHC, 0).op(OPC_RET);
  load(a);
  add_function("nobody", code_base());
  EXPECT_EQ(run_error(0), error_of("Unresolved reference (host app call to 'nobody')", 0));
  EXPECT_TRUE(m.call_trace.empty());  // raised before the run starts
  EXPECT_TRUE(dump_written());
}

TEST_F(MachineTest, RangeChecksOfNcallAndPushct) {
  struct {
    Opcode op;
    uint32_t operand;
    const char* text;
  } checks[] = {
      {OPC_NCALL, 3, "OPC_NCALL: n_native_func (3) out of range (0...3)"},
      {OPC_NCALL, 0xFFFFFFFF, "OPC_NCALL: n_native_func (-1) out of range (0...3)"},
      {OPC_PUSHCT, 1, "OPC_PUSHCT: n_func (1) out of range (0...1)"},
      {OPC_PUSHCT, 0x80000000, "OPC_PUSHCT: n_func (-2147483648) out of range (0...1)"},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.text);
    SetUp();
    Asm a;
    a.dword(code_base() + 4);
    const uint32_t at = a.addr();
    a.op(c.op, c.operand).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    add_function("f", code_base());
    EXPECT_EQ(run_error(0), error_of(c.text, at + 5));  // IP past the operand
    EXPECT_STREQ(message_buffer, c.text);
  }
}

TEST_F(MachineTest, CallAndReturnTraceChecks) {
  const uint32_t b = code_base();
  struct Prog {
    const char* text;
    Asm a;
  };
  std::vector<Prog> progs;
  {  // OPC_CALL without an open script record: the run's own record is last.
    Prog p{"OPC_CALL: call_trace.type!=QEL_CTT_SCRIPT", {}};
    p.a.dword(b + 4).op(OPC_CALL, b + 4);
    progs.push_back(p);
  }
  {  // the callee returns to another address than the call recorded
    Prog p{"OPC_RET: byte_ip!=call_trace.ctl_addr (AMX stack corrupt?)", {}};
    p.a.dword(b + 4).op(OPC_PUSHCT, 0).op(OPC_CALL, b + 14);
    p.a.op(OPC_DROP).op(OPC_PUSHC, b + 4).op(OPC_RET);
    progs.push_back(p);
  }
  {  // the return to the host with a script record left open
    Prog p{"OPC_RET (addr=0): AMX call trace corrupted", {}};
    p.a.dword(b + 4).op(OPC_PUSHCT, 0).op(OPC_PUSHC, 0).op(OPC_RET);
    progs.push_back(p);
  }
  for (Prog& p : progs) {
    SCOPED_TRACE(p.text);
    SetUp();
    load(p.a);
    add_function("f", b);
    std::string err = run_error(0);
    EXPECT_TRUE(starts_with(err, std::string(p.text) + " error (AMX 'Test' at ")) << err;
  }
}

TEST_F(MachineTest, CallTraceUnderflows) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4).op(OPC_NCALL, 1).op(OPC_PUSHC, b).op(OPC_RET);
  load(a);
  add_function("f", b);
  // A native that empties the trace under the machine's feet.
  hook = [](int32_t, uint32_t) -> int32_t {
    current->call_trace.clear();
    return 0;
  };
  EXPECT_TRUE(starts_with(run_error(0), "AMX call trace corrupt! error")) << m.error;
  hook = [](int32_t, uint32_t) -> int32_t {
    current->call_trace.pop_back();
    current->call_trace.pop_back();
    current->call_trace.push_back({QEL_CTT_NATIVE, 1, 0});
    return 0;
  };
  m.call_trace.clear();
  EXPECT_TRUE(starts_with(run_error(0), "OPC_RET: call trace vector underflow error")) << m.error;
}

// The host's call of main: PUSHFP, SETFP 0, NCALL 1 (the hook), RESETSP 0,
// POPFP, PUSHRV, POPRV, RESETSP 4, RET. Function 1 returns 42; function 2
// divides by zero.
void reentry_image(Asm& a) {
  a.dword(0).dword(0).dword(0);
  uint32_t main_at = a.addr();
  a.op(OPC_PUSHFP).op(OPC_SETFP, 0).op(OPC_NCALL, 1).op(OPC_RESETSP, 0).op(OPC_POPFP);
  a.op(OPC_PUSHRV).op(OPC_POPRV).op(OPC_RESETSP, 4).op(OPC_RET);
  uint32_t f42_at = a.addr();
  a.op(OPC_PUSHC, 42).op(OPC_POPRV).op(OPC_RESETSP, 4).op(OPC_RET);
  uint32_t div_at = a.addr();
  a.op(OPC_PUSHC, 1).op(OPC_PUSHC, 0).op(OPC_DIVS).op(OPC_RET);
  std::memcpy(&a.bytes[0], &main_at, 4);
  std::memcpy(&a.bytes[4], &f42_at, 4);
  std::memcpy(&a.bytes[8], &div_at, 4);
}

struct Registers {
  uint32_t sp, fp, ip;
  bool operator==(const Registers&) const = default;
};
Registers regs(const SC_AMX& m) { return {m.SP, m.FP, m.IP}; }

TEST_F(MachineTest, NativeReentersExecute) {
  Asm a;
  reentry_image(a);
  load(a);
  add_function("main", code_base());
  add_function("f42", code_base() + 4);
  add_function("fdiv", code_base() + 8);
  static Registers before, after;
  static int32_t nested;
  hook = [](int32_t, uint32_t) -> int32_t {
    before = regs(*current);
    nested = current->execute(1);
    after = regs(*current);
    return 77;
  };
  EXPECT_EQ(m.execute(0), 77);
  EXPECT_EQ(nested, 42);
  EXPECT_EQ(before, after);
  EXPECT_GT(before.sp, m.stack_base);  // the nested frame was built above the outer one
  EXPECT_TRUE(m.call_trace.empty());
  EXPECT_EQ(m.SP, m.stack_base);
}

TEST_F(MachineTest, NativeTextPassesUnchanged) {
  Asm a;
  reentry_image(a);
  load(a);
  add_function("main", code_base());
  static const char* const kText = "E_AddEntity: no more free entities";
  static uint32_t sp_at_call;
  hook = [](int32_t, uint32_t) -> int32_t {
    sp_at_call = current->SP;
    throw kText;
  };
  const char* caught = nullptr;
  try {
    m.execute(0);
  } catch (const char* t) {
    caught = t;
  }
  EXPECT_EQ(caught, kText);  // the very pointer: not wrapped
  EXPECT_FALSE(dump_written());
  EXPECT_EQ(m.SP, sp_at_call);  // no stack reset
  EXPECT_EQ(m.error[0], '\0');
  ASSERT_EQ(m.call_trace.size(), 2u);
  EXPECT_EQ(m.call_trace[1].type, QEL_CTT_NATIVE);

  // The next run on the same machine runs normally over the leftover records.
  m.SP = m.FP = m.stack_base;
  hook = [](int32_t, uint32_t) -> int32_t { return 5; };
  EXPECT_EQ(m.execute(0), 5);
  EXPECT_EQ(m.call_trace.size(), 2u);
}

TEST_F(MachineTest, OtherFailuresBecomeGenericException) {
  Asm a;
  reentry_image(a);
  load(a);
  add_function("main", code_base());
  hook = [](int32_t, uint32_t) -> int32_t { throw &CT_ErrorObject; };
  std::string err = run_error(0);
  EXPECT_TRUE(starts_with(err, "Generic exception thrown error (AMX 'Test' at ")) << err;
  EXPECT_TRUE(dump_written());
  EXPECT_EQ(m.SP, m.stack_base);
  // A script-memory fault inside a native is one too.
  std::remove("$qel_ct.txt");
  hook = [](int32_t, uint32_t) -> int32_t { return ScriptSpace::get().load<int32_t>(16); };
  err = run_error(0);
  EXPECT_TRUE(starts_with(err, "Generic exception thrown error")) << err;
  EXPECT_TRUE(dump_written());
}

TEST_F(MachineTest, NestedRunErrorPassesOnOnce) {
  Asm a;
  reentry_image(a);
  load(a);
  add_function("main", code_base());
  add_function("f42", code_base() + 4);
  add_function("fdiv", code_base() + 8);
  hook = [](int32_t, uint32_t) -> int32_t { return current->execute(2); };
  std::string err = run_error(0);
  EXPECT_TRUE(starts_with(err, "Division by zero (divs opcode) error (AMX 'Test' at ")) << err;
  EXPECT_EQ(err, m.error);
  EXPECT_EQ(m.SP, m.stack_base);
  // The trace keeps the chain: main, the native, the nested main record.
  ASSERT_EQ(m.call_trace.size(), 3u);
  EXPECT_EQ(m.call_trace[0].n_func, 0);
  EXPECT_EQ(m.call_trace[1].type, QEL_CTT_NATIVE);
  EXPECT_EQ(m.call_trace[2].n_func, 2);
  // A later run appends after them and checks against its own depth.
  hook = [](int32_t, uint32_t) -> int32_t { return 9; };
  EXPECT_EQ(m.execute(0), 9);
  EXPECT_EQ(m.call_trace.size(), 3u);
}

TEST_F(MachineTest, DeepRecursionHitsTheStackBound) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4).op(OPC_PUSHFP).op(OPC_SETFP, 0).op(OPC_PUSHCT, 0).op(OPC_CALL, b + 4);
  load(a);
  add_function("f", b);
  std::string err = run_error(0);
  EXPECT_TRUE(starts_with(err, std::string(SC_STACK_BOUNDS) + " error (AMX 'Test' at ")) << err;
  EXPECT_EQ(m.SP, m.stack_base);
  // The dump shows the stack as it was at the failure: full, SP one past its last byte.
  std::string dump = file_text("$qel_ct.txt");
  char sp_line[80];
  std::snprintf(sp_line, sizeof sp_line,
                "AMX::SP = %08X (stack overflow/underflow or fatal AMX damage)\n", m.stack_top + 1);
  EXPECT_NE(dump.find(sp_line), std::string::npos) << dump.substr(0, 300);
  EXPECT_NE(dump.find("script, from script: f"), std::string::npos);
}

TEST_F(MachineTest, ExecuteChecksItsFrameAgainstTheStack) {
  Asm a;
  a.dword(code_base() + 4).op(OPC_PUSHC, 0).op(OPC_RET);
  load(a);
  add_function("f", code_base(), {LONG_PAR});
  m.SP = m.stack_top - 4;  // room for the parameter, none for the return address
  EXPECT_TRUE(starts_with(run_error(0), std::string(SC_STACK_BOUNDS) + " error"));
  m.SP = m.stack_base - 4;
  EXPECT_TRUE(starts_with(run_error(0), std::string(SC_STACK_BOUNDS) + " error"));
  m.SP = m.stack_base;
  m.stack_base = 0x10;  // a stack outside the script memory
  m.stack_top = 0x100F;
  EXPECT_TRUE(starts_with(run_error(0), std::string(SC_STACK_BOUNDS) + " error"));
}

TEST_F(MachineTest, FetchOutsideTheCodeRange) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4).op(OPC_JMP, b + 15).op(OPC_PUSHC, 0).op(OPC_RET);  // b + 15 == max_code
  load(a);
  add_function("f", b);
  EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", b + 15));
  EXPECT_EQ(m.IP, b + 15);
  ScriptSpace::get().store<uint32_t>(b + 5, 0);  // JMP 0
  EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", 0));
  // No code loaded: nothing runs.
  m.min_code = m.max_code = 0;
  EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", b + 4));
  // A range reaching past the script memory: the part outside is an address fault.
  m.min_code = b;
  m.max_code = 0xFFFFFFF0;
  ScriptSpace::get().store<uint32_t>(b + 5, ScriptSpace::get().end());
  EXPECT_TRUE(starts_with(run_error(0), "Generic exception thrown error")) << m.error;
}

TEST_F(MachineTest, FrameAndResultRegisters) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  a.op(OPC_PUSHC, 7).op(OPC_POPRV).op(OPC_PUSHRV);           // [7]
  a.op(OPC_ALLOC, 8);                                          // [7, ?, ?]
  a.op(OPC_SETFP, 12).op(OPC_PUSHFP);                          // FP = base + 4
  a.op(OPC_NCALL, 0);                                          // capture
  a.op(OPC_PUSHC, b).op(OPC_POPFP).op(OPC_RESETSP, 0);         // SP = FP = b: outside
  load(a);
  add_function("f", b);
  std::string err = run_error(0);
  EXPECT_TRUE(starts_with(err, std::string(SC_STACK_BOUNDS) + " error")) << err;
  ASSERT_EQ(capture.calls, 1);
  EXPECT_EQ(capture.rv, 7);
  EXPECT_EQ(capture.fp, m.stack_base + 4);
  std::vector<uint8_t> expect = item_bytes({w4(7), w4(0xAAAAAAAA), w4(0xAAAAAAAA), w4(m.stack_base + 4)});
  EXPECT_EQ(capture.stack, expect);
}

}  // namespace
}  // namespace amxtest

namespace amxtest {
namespace {

// PUSHFP, ADDC and LOAD32 in a row run in one step; the result and the
// failures are those of the three instructions one by one.
TEST_F(MachineTest, LocalAddressSequence) {
  const uint32_t b = code_base();
  {
    Asm a;
    a.dword(b + 4).op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_LOAD32);  // the run's return address
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_NCALL, 0).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), "");
    EXPECT_EQ(capture.stack, item_bytes({w4(0), w4(m.stack_base + 4)}));
  }
  {
    SetUp();
    Asm a;
    a.dword(b + 4).op(OPC_PUSHFP).op(OPC_ADDC, 0x40000000);
    const uint32_t load_at = a.addr();
    a.op(OPC_LOAD32).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of(SC_GENERIC_EXCEPTION, load_at + 1));
  }
  {
    SetUp();
    Asm a;
    a.dword(b + 4).op(OPC_PUSHFP).op(OPC_ADDC, 4);
    a.op(OPC_LOAD32);
    load(a);
    m.max_code = b + 5;  // the code range ends after the PUSHFP
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", b + 5));
    m.max_code = b + 10;  // ... after the ADDC
    EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", b + 10));
    m.max_code = b + 11;  // ... after the LOAD32: it read the byte past the return address
    EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", b + 11));
  }
}

}  // namespace
}  // namespace amxtest
