// Runs the conformance programs of tests/script/conformance on a small
// reference interpreter of the instructions the compiler emits, so that the
// programs' expected results are checked against the code the compiler
// produces. (The script machine runs the same programs in its own tests.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "qel_helpers.h"
#include "script/lexer.h"

using namespace script;
using namespace qeltest;

namespace {

// Holds the registers for one run; the stack and the code both live in the shared script memory.
// The stack grows upwards with SP at the next free byte, and values lie on it at their own width
// of 1, 2 or 4 bytes, so a pop has to match the width of the push it undoes. Faults are thrown as
// text for the test to report.
struct RefMachine {
  ScriptSpace& s = ScriptSpace::get();
  uint32_t stack_base = s.base(Region::MainStack);
  uint32_t SP = 0, FP = 0, IP = 0, RV = 0;
  // The caller sets this before run(); left at 0, the first fetch throws "IP outside the code".
  uint32_t code_end = 0;
  long steps = 0;

  void push32(uint32_t v) { s.store<uint32_t>(SP, v), SP += 4; }
  void push16(uint16_t v) { s.store<uint16_t>(SP, v), SP += 2; }
  void push8(uint8_t v) { s.store<uint8_t>(SP, v), SP += 1; }
  uint32_t pop32() { return SP -= 4, s.load<uint32_t>(SP); }
  uint16_t pop16() { return SP -= 2, s.load<uint16_t>(SP); }
  uint8_t pop8() { return SP -= 1, s.load<uint8_t>(SP); }
  // Reads the 4 bytes after the opcode and moves IP past them. An instruction has to do this even
  // when it ignores the value, or the operand would be executed as opcodes.
  uint32_t operand() {
    uint32_t v = s.load<uint32_t>(IP);
    IP += 4;
    return v;
  }
  // Reinterprets the bits instead of converting the value, because floats travel on the stack as
  // 32-bit words.
  static float f(uint32_t u) {
    float x;
    std::memcpy(&x, &u, 4);
    return x;
  }
  static uint32_t u(float x) {
    uint32_t v;
    std::memcpy(&v, &x, 4);
    return v;
  }
  // True is all ones, so the bitwise OPC_NOT also turns true into false and back.
  static uint32_t truth(bool b) { return b ? 0xFFFFFFFFu : 0; }

  // Pushes 0 as the return address, so the outermost OPC_RET finds it and ends the loop with RV,
  // while a nested call returns to the nonzero address OPC_ICALL pushed.
  uint32_t run(int n_func) {
    const func_data& fn = func_table[n_func];
    if (fn.par_count != 0) throw "test functions take no parameters";
    SP = FP = stack_base;
    push32(0);
    IP = s.load<uint32_t>(fn.entry_slot);
    if (IP == 0xFFFFFFFFu) throw "function without a body";
    for (;;) {
      if (++steps > 10000000) throw "runs too long";
      if (IP < code_base() || IP >= code_end) throw "IP outside the code";
      if (SP < stack_base || SP > stack_base + MAIN_STACK_SIZE - 16) throw "stack out of bounds";
      uint8_t op = s.load<uint8_t>(IP++);
      uint32_t a, b;
      switch (op) {
        case OPC_PUSHC: push32(operand()); break;
        case OPC_SEXT8: push32(uint32_t(int32_t(int8_t(pop8())))); break;
        case OPC_ZEXT8: push32(pop8()); break;
        case OPC_SEXT16: push32(uint32_t(int32_t(int16_t(pop16())))); break;
        case OPC_ZEXT16: push32(pop16()); break;
        case OPC_TRUNC8: push8(uint8_t(pop32())); break;
        case OPC_TRUNC16: push16(uint16_t(pop32())); break;
        case OPC_STORE32: b = pop32(), a = pop32(), s.store<uint32_t>(a, b); break;
        // The value is popped in a statement of its own: as two arguments of one call, the pops
        // could run in either order.
        case OPC_STORE16: { uint16_t v = pop16(); s.store<uint16_t>(pop32(), v); break; }
        case OPC_STORE8: { uint8_t v = pop8(); s.store<uint8_t>(pop32(), v); break; }
        case OPC_LOAD32: push32(s.load<uint32_t>(pop32())); break;
        case OPC_LOAD16: push16(s.load<uint16_t>(pop32())); break;
        case OPC_LOAD8: push8(s.load<uint8_t>(pop32())); break;
        case OPC_DROP: pop32(); break;
        case OPC_NIP: b = pop32(), pop32(), push32(b); break;
        case OPC_SETFP: FP = SP - operand(); break;
        case OPC_POPFP: FP = pop32(); break;
        case OPC_PUSHFP: push32(FP); break;
        case OPC_RESETSP: SP = FP + operand(); break;
        case OPC_POPRV: RV = pop32(); break;
        case OPC_PUSHRV: push32(RV); break;
        case OPC_ALLOC: SP += operand(); break;
        case OPC_PUSHCT: operand(); break;
        // The operand is the address of a slot that holds the target. Reading it first makes the
        // pushed IP the address after the whole instruction.
        case OPC_ICALL: a = s.load<uint32_t>(operand()); push32(IP); IP = a; break;
        case OPC_RET: a = pop32(); if (a == 0) return RV; IP = a; break;
        case OPC_JMP: IP = operand(); break;
        case OPC_IJMP: IP = s.load<uint32_t>(operand()); break;
        // The operand is read whether or not the jump is taken, which leaves IP at the next
        // instruction when it is not.
        case OPC_IJMPZ: a = s.load<uint32_t>(operand()); if (pop32() == 0) IP = a; break;
        case OPC_IJMPNZ: a = s.load<uint32_t>(operand()); if (pop32() != 0) IP = a; break;
        // The two calls may run in either order: pop32() changes SP and operand() changes IP.
        case OPC_ADDC: push32(pop32() + operand()); break;
        case OPC_IDXN: b = pop32(), a = pop32(), push32(a + b * operand()); break;
        case OPC_NOT: push32(~pop32()); break;
        case OPC_LNOT: push32(truth(pop32() == 0)); break;
        case OPC_NEG: push32(0u - pop32()); break;
        case OPC_FNEG: push32(pop32() ^ 0x80000000u); break;
        case OPC_I2F: push32(u(float(int32_t(pop32())))); break;
        // Goes through 64 bits and keeps the low 32, so 3000000000.0 gives 0xB2D05E00 and -1.0
        // gives 0xFFFFFFFF. NaN, infinities and magnitudes from 9.2e18 up give 0, because casting
        // a value that int64_t cannot hold is undefined.
        case OPC_F2I: {
          float x = f(pop32());
          push32(std::isfinite(x) && std::fabs(x) < 9.2e18f ? uint32_t(int64_t(x)) : 0);
          break;
        }
        default:
          // The remaining opcodes take two operands with the right one on top, so for a - b the
          // value pushed last is b.
          b = pop32(), a = pop32();
          push32(binary(op, a, b));
      }
    }
  }

  static uint32_t binary(uint8_t op, uint32_t a, uint32_t b) {
    int32_t sa = int32_t(a), sb = int32_t(b);
    switch (op) {
      case OPC_ADD: return a + b;
      case OPC_SUB: return a - b;
      case OPC_MUL: return a * b;
      case OPC_DIV: if (!b) throw "division by zero"; return a / b;
      case OPC_MOD: if (!b) throw "division by zero"; return a % b;
      // Widening to 64 bits keeps -2147483648 / -1 from overflowing: the quotient 2147483648 is
      // cut back to 0x80000000.
      case OPC_DIVS: if (!b) throw "division by zero"; return uint32_t(int32_t(int64_t(sa) / sb));
      case OPC_MODS: if (!b) throw "division by zero"; return uint32_t(int32_t(int64_t(sa) % sb));
      case OPC_FADD: return u(f(a) + f(b));
      case OPC_FSUB: return u(f(a) - f(b));
      case OPC_FMUL: return u(f(a) * f(b));
      case OPC_FDIV: return u(f(a) / f(b));
      case OPC_FMOD: return u(std::fmod(f(a), f(b)));
      case OPC_AND: return a & b;
      case OPC_OR: return a | b;
      case OPC_XOR: return a ^ b;
      // The mask takes the count modulo 32, so 33 shifts by 1; a C++ shift of a 32-bit value by 32
      // or more would be undefined.
      case OPC_SHL: return a << (b & 31);
      case OPC_SHR: return a >> (b & 31);
      case OPC_SAR: return uint32_t(sa >> (b & 31));
      case OPC_EQ: return truth(a == b);
      case OPC_NE: return truth(a != b);
      case OPC_LT: return truth(sa < sb);
      case OPC_GT: return truth(sa > sb);
      case OPC_LE: return truth(sa <= sb);
      case OPC_GE: return truth(sa >= sb);
      case OPC_LTU: return truth(a < b);
      case OPC_GTU: return truth(a > b);
      case OPC_LEU: return truth(a <= b);
      case OPC_GEU: return truth(a >= b);
      case OPC_FLT: return truth(f(a) < f(b));
      case OPC_FGT: return truth(f(a) > f(b));
      case OPC_FLE: return truth(f(a) <= f(b));
      case OPC_FGE: return truth(f(a) >= f(b));
      case OPC_IDX2: return a + 2 * b;
      case OPC_IDX4: return a + 4 * b;
      default: throw "instruction the compiler does not emit";
    }
  }
};

TEST(Conformance, ProgramsGiveTheirExpectedResults) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(OSTRUN_SOURCE_DIR) / "tests" / "script" / "conformance";
  int files = 0, checks = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".qel") continue;
    ++files;
    const std::string text = test_files::read_text(entry.path());
    std::string name = entry.path().filename().string();
    // Compiling fills the shared code and function table that the machine reads, so a program's
    // expectations have to run before the next file is compiled.
    Compiled c = compile_text(text, name.c_str());
    ASSERT_TRUE(c.ok) << name << ": " << c.error << " at line " << c.line;
    std::vector<Expectation> exp = expectations(text);
    // A program without expectations would otherwise pass without having tested anything.
    EXPECT_FALSE(exp.empty()) << name;
    for (const Expectation& e : exp) {
      int n = QC_FindFunction(e.name.c_str());
      ASSERT_GE(n, 0) << name << ": " << e.name;
      // Registers and the step count start afresh for each expectation, but script memory is
      // shared, so a variable changed by one function stays changed for the next.
      RefMachine m;
      m.code_end = code_base() + uint32_t(code_size) + 4;
      try {
        uint32_t got = m.run(n);
        EXPECT_EQ(int32_t(got), int32_t(e.value)) << name << ": " << e.name;
      } catch (const char* text) {
        // A fault fails this one expectation and the loop goes on, unlike the ASSERT lines above,
        // which leave the test.
        ADD_FAILURE() << name << ": " << e.name << ": " << text;
      }
      ++checks;
    }
  }
  // The totals are checked because an empty directory would otherwise pass.
  EXPECT_GE(files, 10);
  EXPECT_GE(checks, 60);
}

}  // namespace
