// Code the compiler emits for declarations, statements and expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qel_helpers.h"
#include "script/compiler.h"

using namespace script;
using namespace qeltest;

namespace {

// A missing name records a test failure and yields 0, so the caller goes on without indexing
// constant_table with a negative number.
int32_t constant(const char* name) {
  int i = QC_FindConstant(name);
  EXPECT_GE(i, 0) << name;
  return i >= 0 ? constant_table[i].value : 0;
}

// Returns the value stored for an identifier, which for a module variable is the address of its
// storage. A failed lookup returns 0 after recording the failure.
uint32_t global(const char* name) {
  int i = QC_FindId("", name);
  EXPECT_GE(i, 0) << name;
  return i >= 0 ? uint32_t(id_table[i].value) : 0;
}

// ASSERT_TRUE returns from the enclosing function when compilation failed, so the macro belongs in
// functions returning void. It expands to two statements and must not be the unbraced body of an
// if. The last statement has no semicolon, which lets a caller stream extra text after it.
#define EXPECT_CODE(compiled, expected)                    \
  ASSERT_TRUE((compiled).ok) << (compiled).error;          \
  EXPECT_EQ(listing((compiled).code), listing((expected).bytes))

// The end of every body: PUSHFP, POPRV, RESETSP parameter bytes + 4, RET.
Asm& epilogue(Asm& a, uint32_t par_bytes) {
  // The 4 is added here, so callers pass the bare parameter size: 6 bytes of parameters give
  // RESETSP 10.
  return a.op(OPC_PUSHFP).op(OPC_POPRV).op(OPC_RESETSP, par_bytes + 4).op(OPC_RET);
}

TEST(CompilerCode, EmptyFunction) {
  Compiled c = compile_text("func f() { }");
  Asm a;
  // A function starts with a 4-byte entry slot holding the address of its body. The body follows
  // the slot directly, hence base + 4.
  a.dword(code_base() + 4);
  epilogue(a, 0);
  EXPECT_CODE(c, a);
  EXPECT_EQ(func_count, 1);
  uint32_t slot = func_table[0].entry_slot;
  EXPECT_EQ(slot, code_base());
  EXPECT_EQ(QC_FindId("", "f"), 0);
  int32_t type = id_table[0].type;
  EXPECT_EQ(type, 0);
}

TEST(CompilerCode, IfWithoutElse) {
  Compiled c = compile_text("func f() { if (1) ; }");
  uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  // The JMP takes 5 bytes, one for the opcode and four for the operand, and the two slots take 8.
  // Jumping 13 bytes on from b + 4 therefore lands on the condition at b + 17.
  a.op(OPC_JMP, b + 4 + 13);  // over the else and then slots
  uint32_t else_slot = b + 9, then_slot = b + 13;
  uint32_t after = b + 17 + 5 + 5 + 5;  // PUSHC, IJMPZ, IJMP
  // With both branches empty, the two slots hold the same address, b + 32, where the epilogue
  // starts.
  a.dword(after).dword(after);
  a.op(OPC_PUSHC, 1).op(OPC_IJMPZ, else_slot).op(OPC_IJMP, then_slot);
  epilogue(a, 0);
  EXPECT_CODE(c, a);
}

TEST(CompilerCode, IfElseAndLabelCounters) {
  // The counter survives from one compilation to the next, so the test compares differences, not
  // absolute values.
  int before = qc.if_counter;
  Compiled c = compile_text("func f() { if (0) @1; else @2; }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(qc.if_counter, before + 1);
  uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  a.op(OPC_JMP, b + 17);
  // The then branch is laid out before the else branch. The else slot gets b + 38. The second slot
  // gets b + 44, the end of the else code, so the IJMP closing the then branch skips over it.
  uint32_t else_at = b + 17 + 5 + 5 + 6 + 5;  // PUSHC 0, IJMPZ, "@1" = PUSHC + DROP, IJMP
  uint32_t then_at = else_at + 6;
  a.dword(else_at).dword(then_at);
  a.op(OPC_PUSHC, 0).op(OPC_IJMPZ, b + 9);
  a.op(OPC_PUSHC, 1).op(OPC_DROP).op(OPC_IJMP, b + 13);
  a.op(OPC_PUSHC, 2).op(OPC_DROP);
  epilogue(a, 0);
  EXPECT_CODE(c, a);
  // A second compilation goes on numbering the compiler's labels.
  compile_text("func g() { if (0) ; }");
  EXPECT_EQ(qc.if_counter, before + 2);
}

TEST(CompilerCode, LabelsBlockAndGoto) {
  Compiled c = compile_text("labels { a, b, c; }\n{ :b goto c; :c ; }");
  uint32_t b = code_base();
  Asm a;
  // Three label slots take 12 bytes after the 5-byte JMP, so statements begin at b + 17. Label b
  // sits there, and the 5-byte IJMP of the goto puts c at b + 22. The goto reads c's slot at b +
  // 13, which is how it can jump to a label placed later.
  a.op(OPC_JMP, b + 17);
  a.dword(0).dword(b + 17).dword(b + 22);  // a never placed; b and c placed
  a.op(OPC_IJMP, b + 13);
  EXPECT_CODE(c, a);
  // A label's slot is itself an identifier, named after the label with an @ appended.
  EXPECT_EQ(global("a@"), b + 5);
  Compiled empty = compile_text("labels { } labels { x, }");
  ASSERT_TRUE(empty.ok) << empty.error;
  // An empty list still emits its 5-byte JMP. The second list adds one 4-byte slot, and its
  // trailing comma declares nothing.
  EXPECT_EQ(empty.code.size(), 5u + 9u);
}

TEST(CompilerCode, ForLoopWithBreakAndContinue) {
  int n = qc.for_counter;
  Compiled c = compile_text(
      "func f() { vars { int i; }\n"
      "for (i := 0; i < 3; i := i + 1;) { if (i = 1) continue; break; } }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(qc.for_counter, n + 1);
  uint32_t b = code_base();
  Asm a;
  a.dword(b + 4);
  a.op(OPC_ALLOC, 2);
  // With no parameters the first local lies 4 bytes above the frame pointer. The lambda pushes its
  // address, and a load or a store follows.
  auto local_i = [&](Asm& x) -> Asm& { return x.op(OPC_PUSHFP).op(OPC_ADDC, 4); };
  local_i(a).op(OPC_PUSHC, 0).op(OPC_TRUNC16).op(OPC_STORE16);  // i := 0;
  uint32_t slots = a.addr() + 5;
  // The loop has four slots in the order body, step, test, break. Break and continue jump through
  // the last and the second, so they can be emitted before their targets are known.
  uint32_t cbody = slots, cstep = slots + 4, ctest = slots + 8, cbreak = slots + 12;
  a.op(OPC_JMP, slots + 16);
  size_t slot_pos = a.bytes.size();
  // The slot contents depend on code further down, so zeros hold the place until the patch at the
  // end.
  a.zeros(16);
  uint32_t test_at = a.addr();
  local_i(a).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_PUSHC, 3).op(OPC_LT);
  a.op(OPC_IJMPNZ, cbody).op(OPC_IJMP, cbreak);
  uint32_t step_at = a.addr();
  // The assignment target's address is pushed before the value is computed, so the address of i
  // appears twice: once to store to, once to load from.
  local_i(a);
  local_i(a).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_PUSHC, 1).op(OPC_ADD).op(OPC_TRUNC16).op(OPC_STORE16);
  a.op(OPC_IJMP, ctest);
  uint32_t body_at = a.addr();
  uint32_t if_slots = a.addr() + 5;
  a.op(OPC_JMP, if_slots + 8);
  size_t if_slot_pos = a.bytes.size();
  a.zeros(8);
  local_i(a).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_PUSHC, 1).op(OPC_EQ);
  // The continue is the IJMP through cstep. The jump that closes the then branch follows it all
  // the same, although control cannot reach it.
  a.op(OPC_IJMPZ, if_slots).op(OPC_IJMP, cstep).op(OPC_IJMP, if_slots + 4);
  uint32_t after_if = a.addr();
  a.op(OPC_IJMP, cbreak);
  // The body's closing jump to the step is emitted even directly after a break.
  a.op(OPC_IJMP, cstep);
  uint32_t break_at = a.addr();
  // RESETSP gets 0 + 4 here: the 2 bytes allocated for i are not part of the operand.
  epilogue(a, 0);
  Asm patch;
  // The first four addresses fill the loop slots in their order. The last two fill the slots of
  // the if, both with the address after it because there is no else.
  patch.dword(body_at).dword(step_at).dword(test_at).dword(break_at).dword(after_if).dword(after_if);
  std::copy(patch.bytes.begin(), patch.bytes.begin() + 16, a.bytes.begin() + long(slot_pos));
  std::copy(patch.bytes.begin() + 16, patch.bytes.end(), a.bytes.begin() + long(if_slot_pos));
  EXPECT_CODE(c, a);
}

TEST(CompilerCode, ParameterGroupsAndFrameOffsets) {
  // A comma continues a group of the same type and a semicolon starts a new one. a and b take 2
  // bytes each and the reference v takes 4, so f has 8 parameter bytes. Its local cursor starts 4
  // higher, at 12. For g, the structure's 12 bytes and one byte for t give 13.
  Compiled c = compile_text("func f(int a, b; float &v);\nstruct Big { long m[3]; }\nfunc g(Big s; byte t);");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(id_table[QC_FindId("f", "a")].value, 0);
  EXPECT_EQ(id_table[QC_FindId("f", "b")].value, 2);
  EXPECT_EQ(id_table[QC_FindId("f", "v")].value, 4);
  int32_t v_type = id_table[QC_FindId("f", "v")].type;
  EXPECT_EQ(v_type, QC_TypeCode(QC_TYPE_FLOAT, true));
  int16_t bytes = func_table[0].par_bytes, cursor = func_table[0].local_cursor;
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(cursor, 12);
  int16_t g_bytes = func_table[1].par_bytes;
  EXPECT_EQ(g_bytes, 13);  // a structure by value takes its size
}

TEST(CompilerCode, ReturnAndEpilogueUseTheParameterBytes) {
  Compiled c = compile_text("func f(int a; long b) { return; }");
  Asm a;
  a.dword(code_base() + 4);
  // A return without a value pushes the frame pointer as its result. The operand 10 is 2 bytes for
  // a, 4 for b, plus 4. The function's ordinary epilogue still follows.
  a.op(OPC_PUSHFP).op(OPC_POPRV).op(OPC_RESETSP, 10).op(OPC_RET);
  epilogue(a, 6);
  EXPECT_CODE(c, a);
  Compiled m = compile_text("{ return 5; }");
  Asm b;
  b.op(OPC_PUSHC, 5).op(OPC_POPRV).op(OPC_RET);  // no RESETSP at module level
  EXPECT_CODE(m, b);
}

TEST(CompilerCode, ExpressionsHaveNoPrecedence) {
  // Operators apply strictly left to right, so this is ((a + b) * 3) - (-2). With a = 1 and b = 2
  // it gives 11, where the usual precedence would give 9.
  Compiled c = compile_text("vars { long a, b, r; }\n{ r := a + b * 3 - -2; }");
  uint32_t b = code_base();
  Asm x;
  x.zeros(12);
  x.op(OPC_PUSHC, b + 8);
  x.op(OPC_PUSHC, b).op(OPC_LOAD32).op(OPC_PUSHC, b + 4).op(OPC_LOAD32).op(OPC_ADD);
  x.op(OPC_PUSHC, 3).op(OPC_MUL).op(OPC_PUSHC, 2).op(OPC_NEG).op(OPC_SUB).op(OPC_STORE32);
  EXPECT_CODE(c, x);
}

// Prefixes act from the operand outwards, so the one nearest x comes first in the code. Two equal
// neighbours cancel: !!x emits nothing and leaves 5 as 5, not 1. In ~!~x the two ~ are not
// neighbours, so all three operations stay. The pairs "-.", ".#" and "#." each give one operation.
TEST(CompilerCode, PrefixesAreEmittedLastWrittenFirst) {
  struct Case {
    const char* expr;
    std::vector<Opcode> after;
  } cases[] = {
      {"-~x", {OPC_NOT, OPC_NEG}},
      {"~~x", {}},
      {"!!x", {}},
      {"!!!x", {OPC_LNOT}},
      {"-.x", {OPC_FNEG}},
      {".#x", {OPC_I2F}},
      {"#..#x", {OPC_I2F, OPC_F2I}},
      {"~!~x", {OPC_NOT, OPC_LNOT, OPC_NOT}},
  };
  for (const Case& t : cases) {
    Compiled c = compile_text(std::string("vars { long x, r; }\n{ r := ") + t.expr + "; }");
    uint32_t b = code_base();
    Asm a;
    a.zeros(8).op(OPC_PUSHC, b + 4).op(OPC_PUSHC, b).op(OPC_LOAD32);
    for (Opcode o : t.after) a.op(o);
    a.op(OPC_STORE32);
    EXPECT_CODE(c, a);
  }
}

TEST(CompilerCode, LoadsAndStoresByType) {
  // The order must match type_table, whose entry i + 1 supplies the size of types[i]. The loads
  // and stores arrays run parallel to this list, which is why the skipped type keeps its place in
  // them.
  const char* types[] = {"byte", "tiny", "word", "int", "dword", "long", "fixed", "float"};
  std::vector<Opcode> loads[] = {{OPC_LOAD8, OPC_ZEXT8},   {OPC_LOAD8, OPC_SEXT8}, {OPC_LOAD16, OPC_ZEXT16},
                                 {OPC_LOAD16, OPC_SEXT16}, {OPC_LOAD32},           {OPC_LOAD32},
                                 {OPC_LOAD32},             {OPC_LOAD32}};
  std::vector<Opcode> stores[] = {{OPC_TRUNC8, OPC_STORE8}, {OPC_TRUNC8, OPC_STORE8}, {OPC_TRUNC16, OPC_STORE16},
                                  {OPC_TRUNC16, OPC_STORE16}, {OPC_STORE32}, {OPC_STORE32}, {}, {OPC_STORE32}};
  for (int i = 0; i < 8; ++i) {
    if (i == 6) continue;  // fixed cannot be assigned
    Compiled c = compile_text(std::string("vars { ") + types[i] + " v; long r; }\n{ r := v; v := 1; }");
    uint32_t b = code_base();
    uint32_t size = uint32_t(type_table[i + 1].size);
    Asm a;
    // v occupies the first bytes of the module and r follows it directly, so r's address moves
    // with the size of v.
    a.zeros(int(size) + 4).op(OPC_PUSHC, b + size).op(OPC_PUSHC, b);
    for (Opcode o : loads[i]) a.op(o);
    a.op(OPC_STORE32).op(OPC_PUSHC, b).op(OPC_PUSHC, 1);
    for (Opcode o : stores[i]) a.op(o);
    EXPECT_CODE(c, a) << types[i];
  }
}

TEST(CompilerCode, StructuresAlignAndSizealign) {
  // Under align 4, i in A moves to offset 4 and the size rounds up from 6 to 8. Under sizealign 1,
  // P is packed: i at offset 1, size 3. The second align 4 covers both S6 and L, each rounding 6
  // up to 8. L may contain a reference to itself because a reference takes 4 bytes whatever its
  // target.
  Compiled c = compile_text(
      "align 4;\nstruct A { byte b; int i; }\n"
      "sizealign 1;\nstruct P { byte b; int i; }\n"
      "align 4;\nstruct S6 { word w[3]; }\n"
      "struct L { L &next; int v; }\n"
      "const { SA = sizeof(A), SP = sizeof(P), S6 = sizeof(S6), SL = sizeof(L), SI = sizeof(int); }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(constant("SA"), 8);
  EXPECT_EQ(constant("SP"), 3);
  EXPECT_EQ(constant("S6"), 8);
  EXPECT_EQ(constant("SL"), 8);
  EXPECT_EQ(constant("SI"), 2);
  EXPECT_EQ(id_table[QC_FindId("A", "i")].value, 4);
  EXPECT_EQ(id_table[QC_FindId("P", "i")].value, 1);
  EXPECT_EQ(id_table[QC_FindId("L", "v")].value, 4);
  EXPECT_TRUE(c.code.empty());
}

TEST(CompilerCode, GlobalVariablesAreZeroFilledInPlace) {
  // The array bound belongs to a alone, so a takes 6 bytes, b takes 2 and the reference r takes 4,
  // which makes the 12 zero bytes.
  Compiled c = compile_text("vars { int a[3], b; }\nconst { SZ = sizeof(a); }\nvars { long &r; }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.code, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(global("b"), global("a") + 6);
  EXPECT_EQ(global("r"), global("a") + 8);
  EXPECT_EQ(constant("SZ"), 2);  // the size of one element
}

TEST(CompilerCode, MembersIndexesAndReferences) {
  Compiled c = compile_text(
      "struct V { float x, y, z; }\n"
      "vars { V v[4]; V &r; int i; }\n"
      "{ v[i].y := r.z; &r := &v[2]; r[1].x := 0; }");
  uint32_t b = code_base();
  // V is 12 bytes, so the four elements take 48. The reference takes 4 and i takes 2, 54 in total.
  uint32_t v = b, r = b + 48, i = b + 52;
  Asm a;
  a.zeros(54);
  a.op(OPC_PUSHC, v).op(OPC_PUSHC, i).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_IDXN, 12).op(OPC_ADDC, 4);
  // Using a reference loads the address stored in it before adding the member offset.
  a.op(OPC_PUSHC, r).op(OPC_LOAD32).op(OPC_ADDC, 8).op(OPC_LOAD32).op(OPC_STORE32);
  a.op(OPC_PUSHC, r);  // the reference's own storage
  a.op(OPC_PUSHC, v).op(OPC_PUSHC, 2).op(OPC_IDXN, 12).op(OPC_STORE32);
  // An index on a reference steps from the address it holds, in units of the structure's 12 bytes.
  // The first member still emits its ADDC 0.
  a.op(OPC_PUSHC, r).op(OPC_LOAD32).op(OPC_PUSHC, 1).op(OPC_IDXN, 12).op(OPC_ADDC, 0);
  a.op(OPC_PUSHC, 0).op(OPC_STORE32);
  EXPECT_CODE(c, a);
}

TEST(CompilerCode, CastForm) {
  // The value in parentheses is taken as an address and accessed with the named type. int&
  // therefore reads 16 bits at p + 2 and sign-extends them, while word& on the left side truncates
  // and stores 16 bits at p.
  Compiled c = compile_text("vars { long p, r; }\n{ r := int&(p + 2); word&(p) := 7; }");
  uint32_t b = code_base();
  Asm a;
  a.zeros(8).op(OPC_PUSHC, b + 4);
  a.op(OPC_PUSHC, b).op(OPC_LOAD32).op(OPC_PUSHC, 2).op(OPC_ADD).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_STORE32);
  a.op(OPC_PUSHC, b).op(OPC_LOAD32).op(OPC_PUSHC, 7).op(OPC_TRUNC16).op(OPC_STORE16);
  EXPECT_CODE(c, a);
}

TEST(CompilerCode, ScriptCallsThroughTheEntrySlot) {
  // g is declared first and given its body last. Calls go through its entry slot, so f can be
  // compiled before the body's address is known. The later "func g:" reuses the declared
  // parameters.
  Compiled c = compile_text(
      "func g(int a; long &p);\n"
      "vars { long x; }\n"
      "func f() { @ g(300000, x); g(1, x); }\n"
      "func g: { return a; }");
  ASSERT_TRUE(c.ok) << c.error;
  uint32_t b = code_base();
  ASSERT_EQ(func_count, 2);
  uint32_t slot_g = func_table[0].entry_slot;
  EXPECT_EQ(slot_g, b);
  auto call = [&](Asm& a, uint32_t v) {
    // The value argument is cut to the declared int, so 300000 arrives as its low 16 bits, 37856.
    // The reference argument passes the address of x. Together they make the 6 bytes given to
    // SETFP.
    a.op(OPC_PUSHFP).op(OPC_PUSHC, v).op(OPC_TRUNC16).op(OPC_PUSHC, b + 4);
    a.op(OPC_SETFP, 6).op(OPC_PUSHCT, 0).op(OPC_ICALL, slot_g).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV);
  };
  Asm a;
  a.dword(0).zeros(4).dword(b + 12);  // g's slot patched below, x, f's slot
  call(a, 300000);
  // The call pushes its result with PUSHRV, so a call used as a statement needs a DROP, with or
  // without the @.
  a.op(OPC_DROP);
  call(a, 1);
  a.op(OPC_DROP);
  epilogue(a, 0);
  uint32_t g_body = a.addr();
  a.op(OPC_PUSHFP).op(OPC_ADDC, 0).op(OPC_LOAD16).op(OPC_SEXT16).op(OPC_POPRV).op(OPC_RESETSP, 10).op(OPC_RET);
  epilogue(a, 6);
  Asm slot;
  slot.dword(g_body);
  std::copy(slot.bytes.begin(), slot.bytes.end(), a.bytes.begin());
  EXPECT_CODE(c, a);
  int32_t pb = func_table[0].par_bytes;
  EXPECT_EQ(pb, 6);
}

// A null name ends the table. The type string separates its types by blanks, and the extra blanks
// in "narrow" check that they are skipped.
native_data g_natives[] = {
    {-1, "cr", 0, "", nullptr},
    {-1, "pri", 1, "long", nullptr},
    {-1, "three", 3, "E_Entity& int& int&", nullptr},
    {-1, "narrow", 2, " int  byte ", nullptr},
    {-1, "nosuch", 1, "Nothing", nullptr},
    {0, nullptr, 0, nullptr, nullptr},
};

struct FakeNatives : ::testing::Test {
  void SetUp() override {
    // Compiling a call writes par_bytes into this shared table, so it is reset to -1 for each
    // test. Otherwise a result from an earlier test could pass for a new one.
    for (native_data& n : g_natives) n.par_bytes = n.name ? -1 : 0;
    QC_SetNativeTable(g_natives);
  }
  void TearDown() override { QC_SetNativeTable(nullptr); }
};

TEST_F(FakeNatives, NativeCallsRecordTheirParameterBytes) {
  // The natives whose parameters include an unknown type do no harm while uncalled: this source
  // compiles although "nosuch" is in the table. A native without parameters is called by its bare
  // name.
  Compiled c = compile_text(
      "struct E_Entity { long id; }\n"
      "vars { E_Entity e; int a, b; }\n"
      "{ cr; @ three(e, a, b); narrow(70000, 256); }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(native_count, 5);
  EXPECT_EQ(g_natives[0].par_bytes, 0);
  EXPECT_EQ(g_natives[1].par_bytes, -1);  // never called
  EXPECT_EQ(g_natives[2].par_bytes, 12);
  EXPECT_EQ(g_natives[3].par_bytes, 3);
  uint32_t b = code_base();
  Asm a;
  a.zeros(8);
  a.op(OPC_PUSHFP).op(OPC_SETFP, 0).op(OPC_NCALL, 0).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV).op(OPC_DROP);
  // References are passed as addresses of 4 bytes each, hence 12 for three of them, while narrow
  // takes 2 + 1. NCALL's operand is the native's index in the table.
  a.op(OPC_PUSHFP).op(OPC_PUSHC, b).op(OPC_PUSHC, b + 4).op(OPC_PUSHC, b + 6);
  a.op(OPC_SETFP, 12).op(OPC_NCALL, 2).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV).op(OPC_DROP);
  a.op(OPC_PUSHFP).op(OPC_PUSHC, 70000).op(OPC_TRUNC16).op(OPC_PUSHC, 256).op(OPC_TRUNC8);
  a.op(OPC_SETFP, 3).op(OPC_NCALL, 3).op(OPC_RESETSP, 0).op(OPC_POPFP).op(OPC_PUSHRV).op(OPC_DROP);
  EXPECT_CODE(c, a);
}

TEST_F(FakeNatives, NativesAsOperandsAndTheirFailures) {
  Compiled c = compile_text("vars { long r; }\n{ r := pri(cr + 1); }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(g_natives[1].par_bytes, 4);
  Compiled bad = compile_text("{ nosuch(1); }");
  EXPECT_EQ(bad.error, "Internal: undefined type 'Nothing'");
  // A word has the same size as an int, but a reference parameter requires the same type, so w is
  // refused.
  Compiled ref = compile_text("struct E_Entity { long id; }\nvars { E_Entity e; word w; int i; }\n{ three(e, w, i); }");
  EXPECT_EQ(ref.error, "Reference to 'int' expected");
  Compiled parens = compile_text("{ cr(); }");
  EXPECT_EQ(parens.error, "'(' got, ';' expected");
}

// Returning null means success. The value depends on the text length, so "abc" gives 300 and shows
// that the string reached the handler.
const char* accept_named(const char* text, int32_t* value) {
  *value = int32_t(std::strlen(text)) * 100;
  return nullptr;
}
// Reports success without writing a value. The test expects 0 for it, so the result has to be
// preset before the handler is called.
const char* accept_silent(const char*, int32_t*) { return nullptr; }
const char* refuse(const char*, int32_t*) { return "Function not found"; }
std::string g_last_request;
const char* record(const char* text, int32_t* value) {
  g_last_request = text;
  *value = 7;
  return nullptr;
}

const resset_data g_sets[] = {
    {"len", accept_named}, {"silent", accept_silent}, {"func", refuse},
    {"2dimage", record},   {"jpg", record},           {nullptr, nullptr},
};

struct FakeResourceSets : ::testing::Test {
  void SetUp() override { QC_SetResourceSetTable(g_sets); }
  void TearDown() override { QC_SetResourceSetTable(nullptr); }
};

TEST_F(FakeResourceSets, RequestsInConstantsAndExpressions) {
  Compiled c = compile_text(
      "const { A = <len>\"abc\", B = -<len>\"ab\", C = <silent>\"x\", D = <jpg> \"pics\\\\a\\n\"; }\n"
      "vars { long r; }\n{ r := <len>\"abcd\"; }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(constant("A"), 300);
  EXPECT_EQ(constant("B"), -200);
  EXPECT_EQ(constant("C"), 0);
  EXPECT_EQ(constant("D"), 7);
  // The script text holds escapes of its own: its doubled backslash becomes one, and its \n
  // becomes a carriage return.
  EXPECT_EQ(g_last_request, "pics\\a\r");
  Asm a;
  // The request is resolved during compilation, so the code holds just the resulting number, 400.
  a.zeros(4).op(OPC_PUSHC, code_base()).op(OPC_PUSHC, 400).op(OPC_STORE32);
  EXPECT_CODE(c, a);
}

TEST(CompilerCode, ConstantExpressions) {
  // H is 2^32 + 1 and keeps its low 32 bits, 1. A minus before a float literal in a constant flips
  // the float's sign, giving 0xBFC00000 for -1.5. A constant may also refer to an earlier one, as
  // F and G do.
  Compiled c = compile_text(
      "const { A = -5, B = $ FF, C = $10, D = - $10, E = -1.5, F = A, G = -F, H = 4294967297,"
      " I = - -3, J = 1.5; }\n");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(constant("A"), -5);
  EXPECT_EQ(constant("B"), 255);
  EXPECT_EQ(constant("C"), 16);
  EXPECT_EQ(constant("D"), -16);
  EXPECT_EQ(uint32_t(constant("E")), 0xBFC00000u);
  EXPECT_EQ(constant("F"), -5);
  EXPECT_EQ(constant("G"), 5);
  EXPECT_EQ(constant("H"), 1);
  EXPECT_EQ(constant("I"), 3);
  EXPECT_EQ(uint32_t(constant("J")), 0x3FC00000u);
  // In an expression the minus before 1.5 is the integer negation.
  Compiled e = compile_text("vars { long r; }\n{ r := -1.5; }");
  Asm a;
  // NEG works on the bit pattern as an integer: 0x3FC00000 becomes 0xC0400000, which read as a
  // float is -3.0, not -1.5.
  a.zeros(4).op(OPC_PUSHC, code_base()).op(OPC_PUSHC, 0x3FC00000u).op(OPC_NEG).op(OPC_STORE32);
  EXPECT_CODE(e, a);
}

TEST(CompilerCode, SizeofLooksAtScopeThenModuleThenTypes) {
  // Inside f, x is the byte parameter. The const list stands outside f, where x is the word
  // variable and gives 2. S takes 5 bytes for its array and 4 for the reference, and its size can
  // also serve as an array bound.
  Compiled c = compile_text(
      "struct S { byte a[5]; long &l; }\n"
      "vars { word x; }\n"
      "func f(S &s; byte x) { vars { byte arr[sizeof(S)]; } return sizeof(x) + sizeof(s); }\n"
      "const { SX = sizeof(x), SS = sizeof(S), SL = sizeof(f); }");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(constant("SX"), 2);
  EXPECT_EQ(constant("SS"), 9);
  EXPECT_EQ(constant("SL"), 0);  // a function identifier has the type @func
}

TEST(CompilerCode, EmptyExpressionPushesTheFramePointer) {
  // A for with empty parts still compiles. As with a bare return, PUSHFP stands in for the
  // expression that was left out.
  Compiled c = compile_text("func f() { for (;;;) break; }");
  ASSERT_TRUE(c.ok) << c.error;
  std::string l = listing(c.code);
  EXPECT_NE(l.find("OPC_PUSHFP\n+"), std::string::npos);
}

TEST(CompilerCode, KeywordsOnlyStartStatements) {
  // "vars" after the first statement is a name; a variable may be called "if".
  Compiled c = compile_text("vars { long vars, for; }\nfunc f() { @1; vars := for; }");
  ASSERT_TRUE(c.ok) << c.error;
  // Here no variable has that name, so the word fails as an unknown symbol instead of opening a
  // declaration block.
  Compiled k = compile_text("func f() { @1; vars { int a; } }");
  EXPECT_EQ(k.error, "Undefined symbol 'vars'");
}

TEST(CompilerCode, EmptyAndCommentOnlyFilesCompileToNothing) {
  // In the last source the byte 0x01 stops compilation before the function, so no code results.
  // The blank after \x01 matters to C++: without it the f of func would be read as another hex
  // digit of the escape.
  for (const char* src : {"", "// only\n/* a\n comment */ ;;\n", "\x01 func f() { }"}) {
    Compiled c = compile_text(src);
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.code.empty());
  }
}

}  // namespace
