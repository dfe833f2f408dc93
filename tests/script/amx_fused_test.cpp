// The machine runs some common sequences in one step (a constant or a local
// fed straight to a two-operand instruction, a comparison feeding a
// conditional jump, "x := y +/- c"). Each must leave what the instructions
// one by one leave: the result, the stack bytes passed over (seen through a
// later ALLOC), and on failure the same text and IP.
#include <functional>

#include "amx_helpers.h"

namespace amxtest {
namespace {

struct FusedCase {
  const char* what;
  std::function<void(Asm&)> body;  // runs at FP = stack_base; FP + 4 is the first free byte
  uint32_t exposed;                // bytes that an ALLOC after the body brings back
  std::vector<Item> stack;         // the stack the capture native then sees
};

// The bytes passed over are the plain loop's own: the translated form keeps
// what the stack holds below SP, not the dead bytes above it.
TEST_F(MachineTest, FusedSequencesLeaveWhatTheInstructionsLeave) {
  PlainLoop plain;
  const uint32_t b = code_base();
  const FusedCase cases[] = {
      {"PUSHC feeding SUB",
       [](Asm& a) { a.op(OPC_PUSHC, 7).op(OPC_PUSHC, 3).op(OPC_SUB); }, 4, {w4(4), w4(3)}},
      {"PUSHC feeding FMUL",
       [](Asm& a) { a.op(OPC_PUSHC, fbits(1.5f)).op(OPC_PUSHC, fbits(4.0f)).op(OPC_FMUL); }, 4,
       {w4(fbits(6.0f)), w4(fbits(4.0f))}},
      {"comparison feeding a jump not taken",
       [](Asm& a) {
         a.op(OPC_PUSHC, 1).op(OPC_PUSHC, 2).op(OPC_LT);
         a.op(OPC_JZ, 0);  // not taken: the target is never used
       },
       8, {w4(0xFFFFFFFF), w4(2)}},
      {"comparison feeding a jump taken",
       [](Asm& a) {
         a.op(OPC_PUSHC, 1).op(OPC_PUSHC, 2).op(OPC_GE);
         const uint32_t over = a.addr() + 5 + 5;
         a.op(OPC_JZ, over).op(OPC_PUSHC, 99);
       },
       8, {w4(0), w4(2)}},
      {"comparison not followed by a jump",
       [](Asm& a) { a.op(OPC_PUSHC, 5).op(OPC_PUSHC, 5).op(OPC_EQ); }, 4,
       {w4(0xFFFFFFFF), w4(5)}},
      {"local feeding XOR",
       [](Asm& a) {
         a.op(OPC_PUSHC, 6).op(OPC_PUSHC, 3);  // the local at FP + 4, then a value
         a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_XOR);
       },
       4, {w4(6), w4(5), w4(6)}},
      {"local and PUSHC feeding ADD",
       [](Asm& a) {
         a.op(OPC_PUSHC, 5).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
         a.op(OPC_PUSHC, 3).op(OPC_ADD);
       },
       4, {w4(5), w4(8), w4(3)}},
      {"local and PUSHC feeding a comparison and a jump",
       [](Asm& a) {
         a.op(OPC_PUSHC, 5).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
         a.op(OPC_PUSHC, 600).op(OPC_LT);
         const uint32_t over = a.addr() + 5 + 5;
         a.op(OPC_JNZ, over).op(OPC_PUSHC, 99);
       },
       8, {w4(5), w4(0xFFFFFFFF), w4(600)}},
      {"x := y - c",
       [](Asm& a) {
         a.op(OPC_PUSHC, 1).op(OPC_PUSHC, 10);  // x at FP + 4, y at FP + 8
         a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHFP).op(OPC_ADDC, 8).op(OPC_LOAD32);
         a.op(OPC_PUSHC, 3).op(OPC_SUB).op(OPC_STORE32);
       },
       12, {w4(7), w4(10), w4(b), w4(7), w4(3)}},
  };
  for (const FusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The x := y - c case exposes the address of x, FP + 4, written as b above.
    Asm a;
    a.dword(b + 4);
    c.body(a);
    a.op(OPC_ALLOC, c.exposed).op(OPC_NCALL, 0).op(OPC_RESETSP, 4).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), "");
    std::vector<Item> expect = c.stack;
    for (Item& it : expect)
      if (it.v == b) it.v = m.stack_base + 4;
    EXPECT_EQ(capture.stack, item_bytes(expect));
  }
}

TEST_F(MachineTest, FusedSequencesFailAsTheInstructionsFail) {
  const uint32_t b = code_base();
  {  // a division by zero reached through PUSHC: IP past the DIV
    Asm a;
    a.dword(b + 4).op(OPC_PUSHC, 1).op(OPC_PUSHC, 0);
    const uint32_t div_at = a.addr();
    a.op(OPC_DIV).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of("Division by zero (div opcode)", div_at + 1));
    EXPECT_EQ(m.SP, m.stack_base);
  }
  {  // the code range ends before the two-operand instruction or the jump
    SetUp();
    Asm a;
    a.dword(b + 4).op(OPC_PUSHC, 1).op(OPC_PUSHC, 2);
    const uint32_t lt_at = a.addr();
    a.op(OPC_LT);
    const uint32_t jz_at = a.addr();
    a.op(OPC_JZ, b + 4).op(OPC_RET);
    load(a);
    add_function("f", b);
    m.max_code = lt_at;
    EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", lt_at));
    m.max_code = jz_at;
    EXPECT_EQ(run_error(0), error_of("byte_ip not within min_code...max_code", jz_at));
  }
  {  // x := y + c with y outside the script memory: fails at its LOAD32
    SetUp();
    Asm a;
    a.dword(b + 4).op(OPC_PUSHC, 0);
    a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHFP).op(OPC_ADDC, 0x40000000);
    const uint32_t load_at = a.addr();
    a.op(OPC_LOAD32).op(OPC_PUSHC, 1).op(OPC_ADD).op(OPC_STORE32).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of(SC_GENERIC_EXCEPTION, load_at + 1));
  }
  {  // ... with x outside: fails at its STORE32, y read and the sum computed
    SetUp();
    Asm a;
    a.dword(b + 4).op(OPC_PUSHC, 0);
    a.op(OPC_PUSHFP).op(OPC_ADDC, 0x40000000).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
    a.op(OPC_PUSHC, 1).op(OPC_ADD);
    const uint32_t store_at = a.addr();
    a.op(OPC_STORE32).op(OPC_RET);
    load(a);
    add_function("f", b);
    EXPECT_EQ(run_error(0), error_of(SC_GENERIC_EXCEPTION, store_at + 1));
  }
}

// The statement x := x + c run again after a store into the code buffer has
// rewritten its constant: the machine reads the code as it now is.
TEST_F(MachineTest, FusedSequenceSeesStoresIntoCode) {
  const uint32_t b = code_base();
  Asm a;
  a.dword(b + 4).op(OPC_PUSHC, 40);  // x at FP + 4
  const uint32_t loop = a.addr();
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32);
  const uint32_t constant = a.addr() + 1;
  a.op(OPC_PUSHC, 1).op(OPC_ADD).op(OPC_STORE32);  // x := x + c, c = 1 at first
  a.op(OPC_PUSHC, constant).op(OPC_PUSHC, 2).op(OPC_STORE32);  // c := 2
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_PUSHC, 42).op(OPC_LT);
  a.op(OPC_JNZ, loop);  // while x < 42
  a.op(OPC_PUSHFP).op(OPC_ADDC, 4).op(OPC_LOAD32).op(OPC_POPRV).op(OPC_RESETSP, 4).op(OPC_RET);
  load(a);
  add_function("f", b);
  EXPECT_EQ(m.execute(0), 43);  // 40 + 1, then + 2
  EXPECT_EQ(code_word(constant), 2u);
  EXPECT_EQ(m.execute(0), 42);  // 40 + 2
}

}  // namespace
}  // namespace amxtest
