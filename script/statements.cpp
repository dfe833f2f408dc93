// Statements: labels and goto, if/else, for with break and continue,
// return, blocks, expression statements, calls and assignments.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "script/compiler.h"
#include "script/lexer.h"

namespace script {

namespace {

// A compiler label: an identifier of the current scope whose value is its slot.
int add_label(const char* prefix, int n, uint32_t slot) {
  // The longest prefix here has 7 characters and an int at most 11, so 32 bytes are enough.
  char name[32];
  size_t len = std::strlen(prefix);
  std::memcpy(name, prefix, len);
  *std::to_chars(name + len, name + sizeof name - 1, n).ptr = '\0';
  QC_CheckAdd(QC_AddId(qc.scope, name, int32_t(slot)), name);
  // Records are appended, so the label just added is the last one.
  return qc.id_count - 1;
}

uint32_t label_slot(int id) { return uint32_t(qc.id_table[id].value); }

// A jump over `count` slots; returns the address of the first slot.
uint32_t emit_slot_group(int count) {
  // The jump takes 5 bytes, so the slots start right after it. With code_ptr at 0x400000 and two
  // slots, they lie at 0x400005 and 0x400009, and the jump lands on 0x40000D.
  uint32_t first = qc.code_ptr + 5;
  QC_Emit(OPC_JMP, first + uint32_t(4 * count));
  for (int i = 0; i < count; ++i) QC_EmitDword(0);
  return first;
}

// The label name with "@" appended, looked up in the current scope (and at module level).
int find_label(const char* name, bool module_too) {
  char id[QC_MAX_TOKEN + 1];
  size_t n = std::strlen(name);
  std::memcpy(id, name, n);
  id[n] = '@';
  id[n + 1] = '\0';
  // The current scope is tried first, so its label hides a module label of the same name.
  int i = QC_FindId(qc.scope, id);
  if (i < 0 && module_too) i = QC_FindId("", id);
  return i;
}

// Handles any number of labels before one statement. Each label's slot receives the current code
// address, and gotos jump through the slot, so a goto compiled earlier still reaches a label
// placed later.
void place_labels() {
  char tok[QC_MAX_TOKEN];
  while (QC_NextIs(":")) {
    QC_SkipToken();
    QC_NextToken(tok);
    QC_SkipToken();
    int i = find_label(tok, true);
    if (i < 0) QC_Fail("All labels need preceding declaration");
    QC_PatchDword(label_slot(i), qc.code_ptr);
  }
}

// Passes the enclosing loop's labels on unchanged, so break and continue work from inside nested
// blocks.
void stmt_block(int brk, int cont) {
  QC_SkipToken();
  for (;;) {
    const char* tok = QC_Token();
    if (!tok[0]) QC_Fail("Unexpected end of file");
    if (!std::strcmp(tok, "}")) break;
    QC_Statement(brk, cont);
  }
  QC_SkipToken();
}

void stmt_if(int brk, int cont) {
  QC_SkipToken();
  QC_Expect("(");
  // The number is taken before the branches are compiled, so nested ifs get numbers of their own
  // and label names stay unique.
  int n = qc.if_counter++;
  uint32_t slots = emit_slot_group(2);
  int else_label = add_label("else@", n, slots);
  int then_label = add_label("then@", n, slots + 4);
  QC_IfElse(else_label, then_label, brk, cont);
}

// The code is laid out as start, slots, test, step, body, because the step is read before the body
// in the source. The body therefore jumps back to the step, and the step jumps back to the test.
// The four slots, at offsets 0, 4, 8 and 12, let the test jump to a body and an end whose
// addresses are not known yet.
void stmt_for() {
  QC_SkipToken();
  QC_Expect("(");
  // The -1 labels make break and continue fail in the loop header, even when this loop stands
  // inside another.
  QC_Statement(-1, -1);
  int n = qc.for_counter++;
  uint32_t slots = emit_slot_group(4);
  int cbody = add_label("cbody@", n, slots);
  int cstep = add_label("cstep@", n, slots + 4);
  int ctest = add_label("ctest@", n, slots + 8);
  int cbreak = add_label("cbreak@", n, slots + 12);
  QC_PatchDword(label_slot(ctest), qc.code_ptr);
  QC_Expression();
  QC_Expect(";");
  QC_Emit(OPC_IJMPNZ, label_slot(cbody));
  QC_Emit(OPC_IJMP, label_slot(cbreak));
  QC_PatchDword(label_slot(cstep), qc.code_ptr);
  // The step is a full statement and reads its own semicolon, so an assignment here needs one
  // before the closing parenthesis.
  QC_Statement(-1, -1);
  QC_Expect(")");
  QC_Emit(OPC_IJMP, label_slot(ctest));
  QC_PatchDword(label_slot(cbody), qc.code_ptr);
  // Continue goes to the step, not the test, so the step still runs.
  QC_Statement(cbreak, cstep);
  QC_Emit(OPC_IJMP, label_slot(cstep));
  QC_PatchDword(label_slot(cbreak), qc.code_ptr);
}

void stmt_jump(int label, const char* outside) {
  QC_SkipToken();
  if (label < 0) QC_Fail(outside);
  QC_Expect(";");
  QC_Emit(OPC_IJMP, label_slot(label));
}

void stmt_return() {
  QC_SkipToken();
  QC_Expression();
  QC_Emit(OPC_POPRV);
  int f = QC_ScopeFunction();
  // The operand is the parameter bytes plus 4, the same offset at which QC_AddFunction starts the
  // locals: two 4-byte parameters give 12.
  if (f >= 0) QC_Emit(OPC_RESETSP, uint32_t(qc.func_table[f].par_bytes + 4));
  QC_Emit(OPC_RET);
  QC_Expect(";");
}

void stmt_goto() {
  QC_SkipToken();
  char name[QC_MAX_TOKEN];
  QC_NextToken(name);
  QC_SkipToken();
  QC_Expect(";");
  // Unlike placing a label, a goto looks in the current scope only.
  int i = find_label(name, false);
  if (i < 0) QC_Fail("All labels need preceding declaration");
  QC_Emit(OPC_IJMP, label_slot(i));
}

void stmt_drop() {
  QC_SkipToken();
  QC_Expression();
  QC_Emit(OPC_DROP);
  QC_Expect(";");
}

void stmt_call(int n_func, int n_native) {
  QC_CallByName(n_func, n_native);
  QC_Expect(";");
  // A call used as a statement has no use for its result, so it is dropped to keep the stack
  // level.
  QC_Emit(OPC_DROP);
}

void stmt_assign() {
  // The destination's type picks both the narrowing of the value and the width of the store.
  int type = QC_LValue();
  if (!QC_NextIs(":=")) QC_Fail("Invalid expression");
  QC_SkipToken();
  QC_Expression();
  QC_EmitNarrow(type);
  QC_Expect(";");
  switch (type) {
    case QC_TYPE_BYTE:
    case QC_TYPE_TINY: QC_Emit(OPC_STORE8); break;
    case QC_TYPE_WORD:
    case QC_TYPE_INT: QC_Emit(OPC_STORE16); break;
    case QC_TYPE_FIXED: QC_Failf("'%s' cannot be assigned directly", qc.type_table[type].name);
    default: QC_Emit(OPC_STORE32); break;
  }
}

}  // namespace

// Expects the opening parenthesis to be consumed already. Without an else, both slots end up with
// the same address. An "else if" needs no special case, as QC_Statement simply compiles the next
// if.
void QC_IfElse(int else_label, int then_label, int break_label, int continue_label) {
  QC_Expression();
  QC_Expect(")");
  QC_Emit(OPC_IJMPZ, label_slot(else_label));
  QC_Statement(break_label, continue_label);
  QC_Emit(OPC_IJMP, label_slot(then_label));
  QC_PatchDword(label_slot(else_label), qc.code_ptr);
  if (QC_NextIs("else")) {
    QC_SkipToken();
    QC_Statement(break_label, continue_label);
  }
  QC_PatchDword(label_slot(then_label), qc.code_ptr);
}

// Four-byte builtin types need no code. Type 0 and types added after the builtins end in the
// failure.
void QC_EmitNarrow(int type_id) {
  switch (type_id) {
    case QC_TYPE_BYTE:
    case QC_TYPE_TINY: QC_Emit(OPC_TRUNC8); return;
    case QC_TYPE_WORD:
    case QC_TYPE_INT: QC_Emit(OPC_TRUNC16); return;
    case QC_TYPE_DWORD:
    case QC_TYPE_LONG:
    case QC_TYPE_FIXED:
    case QC_TYPE_FLOAT: return;
    default: QC_Failf("Cannot cast from integral to '%s'", qc.type_table[type_id].name);
  }
}

// The statement keywords; only these characters begin one.
static bool may_be_keyword(char c) {
  // Must include the first character of every keyword tested in QC_Statement; a keyword missing
  // here would be taken for a call or an assignment.
  return c == ';' || c == '{' || c == 'i' || c == 'f' || c == 'b' || c == 'c' || c == 'r' || c == 'g' ||
         c == '@';
}

void QC_Statement(int break_label, int continue_label) {
  QC_DepthGuard depth;
  place_labels();
  const char* tok = QC_Token();
  if (may_be_keyword(tok[0])) {
    if (!std::strcmp(tok, ";")) return QC_SkipToken();
    if (!std::strcmp(tok, "{")) return stmt_block(break_label, continue_label);
    if (!std::strcmp(tok, "if")) return stmt_if(break_label, continue_label);
    if (!std::strcmp(tok, "for")) return stmt_for();
    if (!std::strcmp(tok, "break")) return stmt_jump(break_label, "'break' outside 'for'");
    if (!std::strcmp(tok, "continue")) return stmt_jump(continue_label, "'continue' outside 'for'");
    if (!std::strcmp(tok, "return")) return stmt_return();
    if (!std::strcmp(tok, "goto")) return stmt_goto();
    if (!std::strcmp(tok, "@")) return stmt_drop();
  }
  // Script functions are tried before natives, so a function hides a native of the same name.
  // Whatever is neither must be an assignment.
  if (int f = QC_FindFunction(tok); f >= 0) return stmt_call(f, -1);
  if (int n = QC_FindNative(tok); n >= 0) return stmt_call(-1, n);
  stmt_assign();
}

}  // namespace script
