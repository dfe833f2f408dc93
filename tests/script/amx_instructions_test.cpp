// The instruction set, case by case: each case pushes its stack, runs one
// instruction and either hands the stack to a capturing native or fails with
// its text.
#include <cmath>
#include <limits>

#include "amx_helpers.h"

namespace amxtest {
namespace {

// The test compares the operand with this value to decide whether to emit one, so no case can use
// 0xDEADBEEF as a real operand: the instruction would go out without it.
constexpr uint32_t NONE = 0xDEADBEEF;  // no operand
// Opcode 0 can stand for "no truncation" because it is no instruction; the table below expects it
// to fail as unrecognized.
constexpr Opcode NO_TRUNC = Opcode(0);

// One row of the table. A row with a null error must reach the capturing native with exactly the
// stack in out; a row with an error must fail before that, and its out is not looked at.
struct Case {
  const char* what;
  uint8_t op;
  uint32_t operand;
  // Pushed left to right, so the last item is the top of the stack and the first is the left
  // operand: sub with 3 and 5 gives -2.
  std::vector<Item> in;
  // Compared as bytes, so the width of an item counts as well as its value: trunc8 must leave one
  // byte, not a 4-byte 0x78.
  std::vector<Item> out;  // the stack after the instruction, above the return address
  // Only the start of the message; the test appends the " error (AMX 'Test' at " part itself.
  const char* error;      // or the failure's text
};

// The static makes the allocation happen once, so the addresses built into the table and the bytes
// the tests write there refer to the same block, however often this is called.
uint32_t scratch() {
  static const uint32_t at = ScriptSpace::get().allocate(Region::Scratch, 64, 16);
  return at;
}

// Built at run time rather than as a constant table, because the memory rows need addresses that
// only ScriptSpace can give.
std::vector<Case> cases() {
  const uint32_t S = scratch();
  const uint32_t nan = fbits(std::numeric_limits<float>::quiet_NaN());
  // Negative infinity is made from this by setting the sign bit, 0x80000000.
  const uint32_t inf = fbits(std::numeric_limits<float>::infinity());
  // The first address that can no longer be accessed: a one-byte store here must fail, and so must
  // a 4-byte load at end - 2, of which only two bytes lie inside.
  const uint32_t end = ScriptSpace::get().end();
  // Some results worked out: shifts use the count modulo 32, so 1 shifted left by 33 is 2; idxn
  // with operand 12 on 10 and 3 is 10 + 3 * 12 = 46; f2i keeps the low 32 bits, so 5000000000 -
  // 4294967296 = 705032704. Rows with an empty input still have the 4-byte return address on the
  // stack: that is the "one item" of the bounds rows, and alloc by -8 from there ends 4 bytes
  // below the stack's base.
  return {
      {"pushc", OPC_PUSHC, 0x12345678, {}, {w4(0x12345678)}, nullptr},
      {"sext8 0x80", OPC_SEXT8, NONE, {w1(0x80)}, {w4(uint32_t(-128))}, nullptr},
      {"zext8 0x80", OPC_ZEXT8, NONE, {w1(0x80)}, {w4(128)}, nullptr},
      {"sext16", OPC_SEXT16, NONE, {w2(0x8001)}, {w4(0xFFFF8001)}, nullptr},
      {"sext16 of 0x5678", OPC_SEXT16, NONE, {w2(0x5678)}, {w4(0x5678)}, nullptr},
      {"zext16", OPC_ZEXT16, NONE, {w2(0x8001)}, {w4(0x8001)}, nullptr},
      {"trunc8", OPC_TRUNC8, NONE, {w4(0x12345678)}, {w1(0x78)}, nullptr},
      {"trunc16", OPC_TRUNC16, NONE, {w4(0x12345678)}, {w2(0x5678)}, nullptr},
      {"drop", OPC_DROP, NONE, {w4(1), w4(2)}, {w4(1)}, nullptr},
      {"nip 7 9", OPC_NIP, NONE, {w4(7), w4(9)}, {w4(9)}, nullptr},
      // memory (the scratch words hold 0x44332211 0x88776655 at S)
      {"load32", OPC_LOAD32, NONE, {w4(S)}, {w4(0x44332211)}, nullptr},
      {"load16", OPC_LOAD16, NONE, {w4(S + 1)}, {w2(0x3322)}, nullptr},
      {"load8", OPC_LOAD8, NONE, {w4(S + 7)}, {w1(0x88)}, nullptr},
      {"store32", OPC_STORE32, NONE, {w4(S), w4(5)}, {}, nullptr},
      {"load32 at 0", OPC_LOAD32, NONE, {w4(0)}, {}, SC_GENERIC_EXCEPTION},
      {"load32 over the end", OPC_LOAD32, NONE, {w4(end - 2)}, {}, SC_GENERIC_EXCEPTION},
      {"load16 wrapping", OPC_LOAD16, NONE, {w4(0xFFFFFFFF)}, {}, SC_GENERIC_EXCEPTION},
      {"load8 below", OPC_LOAD8, NONE, {w4(ARENA_BASE - 1)}, {}, SC_GENERIC_EXCEPTION},
      {"store32 at a handle", OPC_STORE32, NONE, {w4(0x11010001), w4(1)}, {}, SC_GENERIC_EXCEPTION},
      {"store16 at 0", OPC_STORE16, NONE, {w4(0), w2(1)}, {}, SC_GENERIC_EXCEPTION},
      {"store8 at the end", OPC_STORE8, NONE, {w4(end), w1(1)}, {}, SC_GENERIC_EXCEPTION},
      // integer arithmetic
      {"add wraps", OPC_ADD, NONE, {w4(0xFFFFFFFF), w4(2)}, {w4(1)}, nullptr},
      {"sub", OPC_SUB, NONE, {w4(3), w4(5)}, {w4(uint32_t(-2))}, nullptr},
      {"mul low bits", OPC_MUL, NONE, {w4(0x10001), w4(0x10001)}, {w4(0x20001)}, nullptr},
      {"muls", OPC_MULS, NONE, {w4(uint32_t(-3)), w4(7)}, {w4(uint32_t(-21))}, nullptr},
      {"div unsigned", OPC_DIV, NONE, {w4(uint32_t(-1)), w4(2)}, {w4(0x7FFFFFFF)}, nullptr},
      {"divu", OPC_DIVU, NONE, {w4(uint32_t(-1)), w4(2)}, {w4(0x7FFFFFFF)}, nullptr},
      {"divs -1 2", OPC_DIVS, NONE, {w4(uint32_t(-1)), w4(2)}, {w4(0)}, nullptr},
      {"divs -7 2", OPC_DIVS, NONE, {w4(uint32_t(-7)), w4(2)}, {w4(uint32_t(-3))}, nullptr},
      {"mod -7 2", OPC_MOD, NONE, {w4(uint32_t(-7)), w4(2)}, {w4(1)}, nullptr},
      {"mods -7 2", OPC_MODS, NONE, {w4(uint32_t(-7)), w4(2)}, {w4(uint32_t(-1))}, nullptr},
      {"divs INT_MIN -1", OPC_DIVS, NONE, {w4(0x80000000), w4(0xFFFFFFFF)}, {w4(0x80000000)}, nullptr},
      {"mods INT_MIN -1", OPC_MODS, NONE, {w4(0x80000000), w4(0xFFFFFFFF)}, {w4(0)}, nullptr},
      {"mods 7 -1", OPC_MODS, NONE, {w4(7), w4(0xFFFFFFFF)}, {w4(0)}, nullptr},
      {"divs 7 -1", OPC_DIVS, NONE, {w4(7), w4(0xFFFFFFFF)}, {w4(uint32_t(-7))}, nullptr},
      {"div by 0", OPC_DIV, NONE, {w4(1), w4(0)}, {}, "Division by zero (div opcode)"},
      {"mod by 0", OPC_MOD, NONE, {w4(1), w4(0)}, {}, "Division by zero (mod opcode)"},
      {"divs by 0", OPC_DIVS, NONE, {w4(1), w4(0)}, {}, "Division by zero (divs opcode)"},
      {"mods by 0", OPC_MODS, NONE, {w4(1), w4(0)}, {}, "Division by zero (mods opcode)"},
      {"divu by 0", OPC_DIVU, NONE, {w4(1), w4(0)}, {}, "Division by zero (divu opcode)"},
      {"and", OPC_AND, NONE, {w4(0xF0F0), w4(0xFF00)}, {w4(0xF000)}, nullptr},
      {"or", OPC_OR, NONE, {w4(0xF0F0), w4(0xFF00)}, {w4(0xFFF0)}, nullptr},
      {"xor", OPC_XOR, NONE, {w4(0xF0F0), w4(0xFF00)}, {w4(0x0FF0)}, nullptr},
      {"shl 1 by 33", OPC_SHL, NONE, {w4(1), w4(33)}, {w4(2)}, nullptr},
      {"shl by 32", OPC_SHL, NONE, {w4(5), w4(32)}, {w4(5)}, nullptr},
      {"shr -8 by 1", OPC_SHR, NONE, {w4(uint32_t(-8)), w4(1)}, {w4(0x7FFFFFFC)}, nullptr},
      {"sar -8 by 1", OPC_SAR, NONE, {w4(uint32_t(-8)), w4(1)}, {w4(uint32_t(-4))}, nullptr},
      {"sar by 63", OPC_SAR, NONE, {w4(0x80000000), w4(63)}, {w4(0xFFFFFFFF)}, nullptr},
      {"idx2", OPC_IDX2, NONE, {w4(10), w4(3)}, {w4(16)}, nullptr},
      {"idx4", OPC_IDX4, NONE, {w4(10), w4(3)}, {w4(22)}, nullptr},
      {"idxn", OPC_IDXN, 12, {w4(10), w4(3)}, {w4(46)}, nullptr},
      // one operand
      {"not", OPC_NOT, NONE, {w4(0x0F)}, {w4(0xFFFFFFF0)}, nullptr},
      {"lnot 5", OPC_LNOT, NONE, {w4(5)}, {w4(0)}, nullptr},
      {"lnot 0", OPC_LNOT, NONE, {w4(0)}, {w4(0xFFFFFFFF)}, nullptr},
      {"neg", OPC_NEG, NONE, {w4(5)}, {w4(uint32_t(-5))}, nullptr},
      {"neg INT_MIN", OPC_NEG, NONE, {w4(0x80000000)}, {w4(0x80000000)}, nullptr},
      {"addc", OPC_ADDC, 7, {w4(5)}, {w4(12)}, nullptr},
      {"subc", OPC_SUBC, 7, {w4(5)}, {w4(uint32_t(-2))}, nullptr},
      {"shl1", OPC_SHL1, NONE, {w4(3)}, {w4(6)}, nullptr},
      {"shl4", OPC_SHL4, NONE, {w4(3)}, {w4(48)}, nullptr},
      {"shl8", OPC_SHL8, NONE, {w4(0x01000001)}, {w4(0x100)}, nullptr},
      // floats
      {"fadd", OPC_FADD, NONE, {w4(fbits(1.5f)), w4(fbits(2.25f))}, {w4(fbits(3.75f))}, nullptr},
      {"fsub", OPC_FSUB, NONE, {w4(fbits(1.5f)), w4(fbits(2.25f))}, {w4(fbits(-0.75f))}, nullptr},
      {"fmul", OPC_FMUL, NONE, {w4(fbits(1.5f)), w4(fbits(-2.0f))}, {w4(fbits(-3.0f))}, nullptr},
      {"fmul rounds to float", OPC_FMUL, NONE, {w4(fbits(0.1f)), w4(fbits(0.1f))},
       {w4(fbits(0.1f * 0.1f))}, nullptr},
      {"fdiv", OPC_FDIV, NONE, {w4(fbits(1.0f)), w4(fbits(4.0f))}, {w4(fbits(0.25f))}, nullptr},
      {"fdiv by -0", OPC_FDIV, NONE, {w4(fbits(1.0f)), w4(0x80000000)}, {},
       "Division by zero (fdiv opcode)"},
      {"fdiv by 0", OPC_FDIV, NONE, {w4(fbits(1.0f)), w4(0)}, {}, "Division by zero (fdiv opcode)"},
      {"fmod", OPC_FMOD, NONE, {w4(fbits(7.5f)), w4(fbits(2.0f))}, {w4(fbits(1.5f))}, nullptr},
      {"fmod sign of a", OPC_FMOD, NONE, {w4(fbits(-7.5f)), w4(fbits(-2.0f))}, {w4(fbits(-1.5f))},
       nullptr},
      {"fmod by 0", OPC_FMOD, NONE, {w4(fbits(1.0f)), w4(0)}, {}, "Division by zero (fmod opcode)"},
      {"fneg", OPC_FNEG, NONE, {w4(fbits(1.0f))}, {w4(fbits(-1.0f))}, nullptr},
      {"fneg 0", OPC_FNEG, NONE, {w4(0)}, {w4(0x80000000)}, nullptr},
      {"i2f", OPC_I2F, NONE, {w4(uint32_t(-3))}, {w4(fbits(-3.0f))}, nullptr},
      {"i2f ties to even", OPC_I2F, NONE, {w4(16777217)}, {w4(fbits(16777216.0f))}, nullptr},
      {"f2i -2.7", OPC_F2I, NONE, {w4(fbits(-2.7f))}, {w4(uint32_t(-2))}, nullptr},
      {"f2i 3e9", OPC_F2I, NONE, {w4(fbits(3000000000.0f))}, {w4(uint32_t(-1294967296))}, nullptr},
      {"f2i 5e9 wraps", OPC_F2I, NONE, {w4(fbits(5000000000.0f))}, {w4(705032704)}, nullptr},
      {"f2i -2^63", OPC_F2I, NONE, {w4(fbits(-9223372036854775808.0f))}, {w4(0)}, nullptr},
      {"f2i 2^63", OPC_F2I, NONE, {w4(fbits(9223372036854775808.0f))}, {w4(0)}, nullptr},
      {"f2i 1e20", OPC_F2I, NONE, {w4(fbits(1e20f))}, {w4(0)}, nullptr},
      {"f2i nan", OPC_F2I, NONE, {w4(nan)}, {w4(0)}, nullptr},
      {"f2i inf", OPC_F2I, NONE, {w4(inf)}, {w4(0)}, nullptr},
      {"f2i -inf", OPC_F2I, NONE, {w4(inf | 0x80000000)}, {w4(0)}, nullptr},
      // comparisons
      {"eq", OPC_EQ, NONE, {w4(4), w4(4)}, {w4(0xFFFFFFFF)}, nullptr},
      {"ne", OPC_NE, NONE, {w4(4), w4(4)}, {w4(0)}, nullptr},
      {"lt -1 0", OPC_LT, NONE, {w4(uint32_t(-1)), w4(0)}, {w4(0xFFFFFFFF)}, nullptr},
      {"gt -1 0", OPC_GT, NONE, {w4(uint32_t(-1)), w4(0)}, {w4(0)}, nullptr},
      {"le equal", OPC_LE, NONE, {w4(3), w4(3)}, {w4(0xFFFFFFFF)}, nullptr},
      {"ge -5 3", OPC_GE, NONE, {w4(uint32_t(-5)), w4(3)}, {w4(0)}, nullptr},
      {"ltu", OPC_LTU, NONE, {w4(0xFFFFFFFF), w4(0)}, {w4(0)}, nullptr},
      {"gtu", OPC_GTU, NONE, {w4(0xFFFFFFFF), w4(0)}, {w4(0xFFFFFFFF)}, nullptr},
      {"leu", OPC_LEU, NONE, {w4(1), w4(0xFFFFFFFF)}, {w4(0xFFFFFFFF)}, nullptr},
      {"geu", OPC_GEU, NONE, {w4(1), w4(0xFFFFFFFF)}, {w4(0)}, nullptr},
      {"flt", OPC_FLT, NONE, {w4(fbits(-1.0f)), w4(fbits(0.5f))}, {w4(0xFFFFFFFF)}, nullptr},
      {"fgt", OPC_FGT, NONE, {w4(fbits(-1.0f)), w4(fbits(0.5f))}, {w4(0)}, nullptr},
      {"fle -0 0", OPC_FLE, NONE, {w4(0x80000000), w4(0)}, {w4(0xFFFFFFFF)}, nullptr},
      {"fge nan", OPC_FGE, NONE, {w4(nan), w4(0)}, {w4(0)}, nullptr},
      // of NaN operands the first comes out, quieted
      {"fmul two nans", OPC_FMUL, NONE, {w4(0x7FC80000), w4(0xFFFFFFFF)}, {w4(0x7FC80000)}, nullptr},
      {"fadd a signalling nan", OPC_FADD, NONE, {w4(fbits(1.0f)), w4(0x7F800001)}, {w4(0x7FC00001)}, nullptr},
      {"fsub two nans", OPC_FSUB, NONE, {w4(0xFF800002), w4(0x7FC00000)}, {w4(0xFFC00002)}, nullptr},
      {"flt nan", OPC_FLT, NONE, {w4(0), w4(nan)}, {w4(0)}, nullptr},
      // not instructions
      {"opcode 0", 0, NONE, {}, {}, "Unrecognized opcode"},
      {"opcode 87", 87, NONE, {}, {}, "Unrecognized opcode"},
      {"opcode 255", 255, NONE, {}, {}, "Unrecognized opcode"},
      // stack bounds: below the run's return address
      {"nip of one item", OPC_NIP, NONE, {}, {}, SC_STACK_BOUNDS},
      {"add of one item", OPC_ADD, NONE, {}, {}, SC_STACK_BOUNDS},
      {"store32 of one item", OPC_STORE32, NONE, {}, {}, SC_STACK_BOUNDS},
      {"alloc past the stack", OPC_ALLOC, 4093, {}, {}, SC_STACK_BOUNDS},
      {"alloc below the stack", OPC_ALLOC, uint32_t(-8), {}, {}, SC_STACK_BOUNDS},
  };
}

// Assembles a small program for each row, runs it as function 0 and checks both what the native
// captured and the state the machine is left in.
TEST_F(MachineTest, InstructionTable) {
  const uint32_t S = scratch();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // Each row needs a fresh fixture: the capture count is checked as exactly 0 or 1, and the
    // row's own "f" must be function 0.
    SetUp();
    const uint8_t init[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Written again for each row, since the store32 row overwrites the first word. The lowest byte
    // comes first, so load32 at S reads 0x44332211 and load16 at S + 1 reads 0x3322.
    std::memcpy(ScriptSpace::get().host(S, 8), init, 8);

    Asm a;
    a.dword(code_base() + 4);  // the entry slot of function 0
    // PUSHC pushes 4 bytes, so narrower items are cut down afterwards. Rows with 1- or 2-byte
    // inputs therefore also depend on TRUNC8 and TRUNC16 working.
    for (const Item& it : c.in) {
      a.op(OPC_PUSHC, it.v);
      if (it.width == 1) a.op(OPC_TRUNC8);
      if (it.width == 2) a.op(OPC_TRUNC16);
    }
    // Address of the tested opcode byte, from which the failure branch works out where IP must
    // stand.
    const uint32_t at = a.addr();
    // The bare byte is appended directly, which also lets the rows for 0, 87 and 255 through
    // although they name no instruction.
    if (c.operand == NONE)
      a.bytes.push_back(c.op);
    else
      a.op(Opcode(c.op), c.operand);
    // NCALL 0 hands the stack to the capturing native. The 0 pushed next is the address RET takes,
    // and address 0 means a return to the host, so the result items need not be popped first.
    a.op(OPC_NCALL, 0).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    // The function is registered by the address of its slot, the first dword of the image, not by
    // the address of its code.
    add_function("f", code_base());

    std::string err = run_error(0);
    if (c.error) {
      // Only the beginning is compared, because the message goes on with an address that differs
      // from row to row.
      EXPECT_TRUE(starts_with(err, std::string(c.error) + " error (AMX 'Test' at ")) << err;
      // The failure must come from the tested instruction, before the NCALL is reached.
      EXPECT_EQ(capture.calls, 0);
      // The error path puts both stack registers back to the base, whatever the row had pushed.
      EXPECT_EQ(m.SP, m.stack_base);
      EXPECT_EQ(m.FP, m.stack_base);
      // IP stands past the opcode byte, and past the operand when the instruction has one.
      EXPECT_EQ(m.IP, at + uint32_t(opcode_length(c.op))) << std::hex << m.IP << " " << at;
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(capture.calls, 1);
      EXPECT_EQ(capture.stack, item_bytes(c.out));
      // The program leaves its original return address and the results on the stack, so this holds
      // only because the return to the host restores SP.
      EXPECT_EQ(m.SP, m.stack_base);
      EXPECT_TRUE(m.call_trace.empty());
    }
  }
}

// Stores 0x12345678 at S + 1 in each width, with 0xAA around it, so that a store that is too wide,
// too narrow or misplaced shows up in the neighbouring bytes.
TEST_F(MachineTest, StoresChangeExactlyTheirBytes) {
  const uint32_t S = scratch();
  struct {
    Opcode trunc, store;
    // The six bytes from S on. The low byte comes first, so the 4-byte store gives 78 56 34 12 and
    // the 2-byte store only 78 56.
    std::vector<uint8_t> expect;
  } stores[] = {
      {NO_TRUNC, OPC_STORE32, {0xAA, 0x78, 0x56, 0x34, 0x12, 0xAA}},
      {OPC_TRUNC16, OPC_STORE16, {0xAA, 0x78, 0x56, 0xAA, 0xAA, 0xAA}},
      {OPC_TRUNC8, OPC_STORE8, {0xAA, 0x78, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const auto& s : stores) {
    // Starts each store with a clean machine and makes its program function 0 again.
    SetUp();
    std::memset(ScriptSpace::get().host(S, 6), 0xAA, 6);
    Asm a;
    a.dword(code_base() + 4);
    // The address goes below the value: a store pops the value first, then the address.
    a.op(OPC_PUSHC, S + 1).op(OPC_PUSHC, 0x12345678);
    // The value must have the store's own width. With all 4 bytes left on the stack, a narrower
    // store would take its address from the wrong bytes.
    if (s.trunc != NO_TRUNC) a.op(s.trunc);
    a.op(s.store).op(OPC_NCALL, 0).op(OPC_PUSHC, 0).op(OPC_RET);
    load(a);
    add_function("f", code_base());
    EXPECT_EQ(run_error(0), "");
    const uint8_t* p = ScriptSpace::get().host(S, 6);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), s.expect);
    // The store must have popped both the address and the value, leaving nothing above the return
    // address.
    EXPECT_TRUE(capture.stack.empty());
  }
}

}  // namespace
}  // namespace amxtest
