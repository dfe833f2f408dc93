// Declarations: structures, variables, labels, constants and functions.
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "script/compiler.h"
#include "script/lexer.h"

namespace script {

namespace {

// Turns declarations into symbol-table rows and bytes at qc.code_ptr. Each entry point starts with
// its keyword as the current token and consumes input through the closing brace or semicolon.
// qc.scope is the shared state: empty at module level, otherwise the name of the structure or
// function being declared, and it decides where identifiers are entered and looked up. A function
// needs its entry slot and its table row before QC_FuncBody runs, because the body patches the
// slot and places its locals through that row.
constexpr int64_t kMaxObjectSize = 0x7FFFFFFF;
constexpr int32_t kMaxFrameOffset = 0x7FFF;  // frame offsets are 16-bit

// One declarator: an optional "&", a name and, where allowed, a dimension.
struct Declarator {
  char name[QC_MAX_TOKEN];
  int32_t type_code;
  int32_t size;  // bytes the item occupies
};

// The type name that opens a group.
int read_group_type() {
  int type = QC_FindType(QC_Token());
  if (type < 0) QC_Fail("Type identifier expected");
  QC_SkipToken();
  return type;
}

void read_name(char* out) {
  QC_NextToken(out);
  if (!QC_IsIdentifier(out)) QC_Fail("Bad declaration");
  QC_SkipToken();
}

void read_declarator(int type, bool allow_dimension, Declarator& d) {
  bool by_ref = QC_NextIs("&");
  if (by_ref) QC_SkipToken();
  read_name(d.name);
  // A reference occupies 4 bytes whatever it refers to. The product with the dimension is formed
  // in 64 bits so the limit test sees the true value: a 4-byte type with [10] gives 40.
  int64_t size = by_ref ? 4 : qc.type_table[type].size;
  if (allow_dimension && QC_NextIs("[")) {
    QC_SkipToken();
    int32_t dim = QC_ConstExpr();
    if (dim < 1) QC_Fail("Bad array dimension in declaration");
    QC_Expect("]");
    size *= dim;
    if (size > kMaxObjectSize) QC_Failf("Limit: Size of '%s' out of range", d.name);
  }
  // The dimension survives only in d.size; the type code describes one element.
  d.type_code = QC_TypeCode(type, by_ref);
  d.size = int32_t(size);
}

// After a declarator: true for "," (consumed), false for ";" (consumed).
bool group_continues() {
  const char* tok = QC_Token();
  if (std::strcmp(tok, ",") == 0) {
    QC_SkipToken();
    return true;
  }
  if (std::strcmp(tok, ";") == 0) {
    QC_SkipToken();
    return false;
  }
  QC_Fail("Bad declaration");
}

void add_id(const char* scope, const char* name, int32_t value, int32_t type_code) {
  QC_CheckAdd(QC_AddId(scope, name, value), name);
  // QC_CheckAdd throws unless a row was added, so the last row is the new one and can take its
  // type.
  qc.id_table[qc.id_count - 1].type = type_code;
}

void set_scope(const char* name) {
  size_t n = std::min(std::strlen(name), sizeof qc.scope - 1);
  std::memcpy(qc.scope, name, n);
  qc.scope[n] = '\0';
}

// "{", groups until "}", "}"; `item` is called for every declarator.
template <class Item>
void var_block(Item item) {
  QC_Expect("{");
  while (!QC_NextIs("}")) {
    int type = read_group_type();
    Declarator d;
    do {
      read_declarator(type, true, d);
      item(type, d);
    } while (group_continues());
  }
  QC_SkipToken();
}

}  // namespace

int QC_ScopeFunction() { return qc.scope[0] ? QC_FindFunction(qc.scope) : -1; }
bool QC_AtModuleLevel() { return qc.scope[0] == '\0'; }

void QC_DeclStruct() {
  QC_SkipToken();
  char name[QC_MAX_TOKEN];
  read_name(name);
  QC_CheckAdd(QC_AddType(name), name);
  // Kept as an index so that later groups can name the structure being declared.
  int self = qc.type_count - 1;
  set_scope(name);
  QC_Expect("{");
  while (!QC_NextIs("}")) {
    int type = read_group_type();
    Declarator d;
    do {
      read_declarator(type, true, d);
      // The structure's size is still growing here, so it can hold a reference to itself but not
      // itself by value.
      if (type == self && !QC_IsRef(d.type_code)) QC_Fail("Self-enclosed structure");
      type_data& t = qc.type_table[self];
      if (int64_t(t.size) + d.size > kMaxObjectSize) QC_Failf("Limit: Size of '%s' out of range", name);
      // The member's value is its offset, the size reached so far. It is entered under the
      // structure's name, where QC_LValue looks it up after a ".".
      add_id(name, d.name, t.size, d.type_code);
      t.size += d.size;
    } while (group_continues());
    type_data& t = qc.type_table[self];
    // Padding is applied after each group, not after each member. With an alignment of 4, two
    // 1-byte members in one group take offsets 0 and 1, then (2 + 3) / 4 * 4 = 4 is where the next
    // group starts.
    int64_t padded = (int64_t(t.size) + qc.struct_align - 1) / qc.struct_align * qc.struct_align;
    if (padded > kMaxObjectSize) QC_Failf("Limit: Size of '%s' out of range", name);
    t.size = int32_t(padded);
  }
  QC_SkipToken();
  set_scope("");
}

void QC_DeclGlobalVars() {
  QC_SkipToken();
  var_block([](int, const Declarator& d) {
    // Globals live in the code buffer itself: the current code address becomes the variable's
    // address and zero bytes reserve its storage.
    add_id(qc.scope, d.name, int32_t(qc.code_ptr), d.type_code);
    for (int32_t i = 0; i < d.size; ++i) QC_EmitByte(0);
  });
}

void QC_DeclLocalVars() {
  QC_SkipToken();
  int f = QC_ScopeFunction();
  int32_t total = 0;
  var_block([&](int, const Declarator& d) {
    func_data& fn = qc.func_table[f];
    // local_cursor has 16 bits, so the sum is tested in a wider type before the narrowing store
    // below.
    if (int64_t(fn.local_cursor) + d.size > kMaxFrameOffset)
      QC_Failf("Limit: Stack frame of '%s' exceeds %d bytes", fn.name, kMaxFrameOffset);
    add_id(qc.scope, d.name, fn.local_cursor, d.type_code);
    fn.local_cursor = int16_t(fn.local_cursor + d.size);
    total += d.size;
  });
  // One ALLOC covers the whole block: two 4-byte locals give an operand of 8, and an empty block
  // gives 0.
  QC_Emit(OPC_ALLOC, uint32_t(total));
}

void QC_DeclLabels() {
  QC_SkipToken();
  QC_Expect("{");
  // The label slots are data in the middle of the code, so a jump leads over them. Its operand is
  // unknown until the block ends; it is the last dword emitted, hence code_ptr - 4.
  QC_Emit(OPC_JMP, 0);
  uint32_t target = qc.code_ptr - 4;
  char name[QC_MAX_TOKEN + 1];
  for (;;) {
    if (QC_NextIs("}")) break;
    read_name(name);
    // The suffix keeps a label apart from a variable of the same spelling; the buffer has one
    // extra byte for it.
    std::strcat(name, "@");
    add_id(qc.scope, name, int32_t(qc.code_ptr), 0);
    QC_EmitDword(0);
    if (!group_continues()) {
      QC_Expect("}");
      QC_PatchDword(target, qc.code_ptr);
      return;
    }
  }
  QC_SkipToken();
  QC_PatchDword(target, qc.code_ptr);
}

void QC_DeclConsts() {
  QC_SkipToken();
  QC_Expect("{");
  char name[QC_MAX_TOKEN];
  for (;;) {
    if (QC_NextIs("}")) break;
    read_name(name);
    QC_Expect("=");
    int32_t value = QC_ConstExpr();
    // Each constant is entered at once, so in "A = 1, B = A" the second value can use the first.
    QC_CheckAdd(QC_AddConstant(name, value), name);
    if (!group_continues()) {
      QC_Expect("}");
      return;
    }
  }
  QC_SkipToken();
}

namespace {

// Parameters up to the closing ")" (not consumed), entered in the function's scope.
int read_parameters(const char* fn, int32_t* codes) {
  int count = 0;
  int32_t offset = 0;
  for (;;) {
    if (QC_NextIs(")")) return count;
    int type = read_group_type();
    for (;;) {
      Declarator d;
      read_declarator(type, false, d);
      if (count >= QC_MAX_PARAMS) QC_Fail("Limit: Out of compiler table");
      // The 4 bytes held back are the gap that QC_FuncBody leaves between parameters and locals.
      if (int64_t(offset) + d.size > kMaxFrameOffset - 4)
        QC_Failf("Limit: Stack frame of '%s' exceeds %d bytes", fn, kMaxFrameOffset);
      add_id(fn, d.name, offset, d.type_code);
      codes[count++] = d.type_code;
      offset += d.size;
      const char* tok = QC_Token();
      if (std::strcmp(tok, ",") == 0) {
        QC_SkipToken();
        continue;
      }
      if (std::strcmp(tok, ";") == 0) {
        QC_SkipToken();
        break;
      }
      if (std::strcmp(tok, ")") == 0) return count;
      QC_Fail("Bad declaration");
    }
  }
}

}  // namespace

void QC_DeclFunc() {
  QC_SkipToken();
  char name[QC_MAX_TOKEN];
  read_name(name);
  // A known name means the function was declared earlier, so only ":" and a body may follow, and
  // the existing slot and parameters are reused.
  if (QC_FindFunction(name) >= 0) {
    set_scope(name);
    QC_Expect(":");
    QC_FuncBody();
    set_scope("");
    return;
  }
  add_id("", name, int32_t(qc.code_ptr), QC_TypeCode(QC_TYPE_FUNC, false));
  uint32_t slot = qc.code_ptr;
  // The slot holds this placeholder until QC_FuncBody patches in the body's address. Calls refer
  // to the slot, so they can be compiled before the body exists.
  QC_EmitDword(0xFFFFFFFFu);
  set_scope(name);
  QC_Expect("(");
  int32_t codes[QC_MAX_PARAMS];
  int count = read_parameters(name, codes);
  QC_SkipToken();
  // The row must exist before the body is compiled: QC_ScopeFunction finds the function by name,
  // and so does a recursive call.
  QC_CheckAdd(QC_AddFunction(name, count, codes), name);
  qc.func_table[qc.func_count - 1].entry_slot = slot;
  if (QC_NextIs("{"))
    QC_FuncBody();
  else
    QC_Expect(";");
  set_scope("");
}

void QC_FuncBody() {
  int f = QC_ScopeFunction();
  func_data& fn = qc.func_table[f];
  QC_PatchDword(fn.entry_slot, qc.code_ptr);
  // A body starts a fresh frame; a second body must not stack its locals on the first's.
  fn.local_cursor = int16_t(fn.par_bytes + 4);
  QC_Expect("{");
  for (;;) {
    // Declaration blocks are recognized only ahead of the first statement; later tokens go to
    // QC_Statement.
    const char* tok = QC_Token();
    if (!std::strcmp(tok, "vars"))
      QC_DeclLocalVars();
    else if (!std::strcmp(tok, "labels"))
      QC_DeclLabels();
    else
      break;
  }
  for (;;) {
    const char* tok = QC_Token();
    // An empty token marks the end of input, which must fail here because no closing brace can
    // follow.
    if (!tok[0]) QC_Fail("Unexpected end of file");
    if (!std::strcmp(tok, "}")) break;
    QC_Statement(-1, -1);
  }
  QC_SkipToken();
  // Emitted after every body, so control that reaches the closing brace still returns.
  QC_Emit(OPC_PUSHFP);
  QC_Emit(OPC_POPRV);
  QC_Emit(OPC_RESETSP, uint32_t(qc.func_table[f].par_bytes + 4));
  QC_Emit(OPC_RET);
  QC_PopScopeIds();
}

}  // namespace script
