// Expressions, lvalues, script and native calls, constant expressions and
// the compile-time resource-set requests.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "script/compiler.h"
#include "script/lexer.h"

namespace script {

namespace {

// Parses expressions and emits stack code in the same pass, without building a tree. QC_Expression
// alternates prefix operators, an operand and an infix operator, strictly from left to right with
// no precedence: 2 + 3 * 4 yields 20. Names lead to QC_LValue, which leaves an address and returns
// a type id, or to the call functions, whose arguments come back through QC_Expression or
// QC_LValue. QC_ConstExpr computes its value during compilation and emits nothing.
struct OpEntry {
  const char* text;
  Opcode op;
};

constexpr OpEntry kPrefixes[] = {
    {"~", OPC_NOT}, {"!", OPC_LNOT}, {"-", OPC_NEG}, {"-.", OPC_FNEG}, {".#", OPC_I2F}, {"#.", OPC_F2I},
};

constexpr OpEntry kInfix[] = {
    {"+", OPC_ADD},    {"-", OPC_SUB},    {"*", OPC_MUL},    {"/", OPC_DIV},    {"%", OPC_MOD},
    {"-/", OPC_DIVS},  {"-%", OPC_MODS},  {".+.", OPC_FADD}, {".-.", OPC_FSUB}, {".*.", OPC_FMUL},
    {"./.", OPC_FDIV}, {".%.", OPC_FMOD}, {"<<", OPC_SHL},   {">>>", OPC_SHR},  {">>", OPC_SAR},
    {"&", OPC_AND},    {"|", OPC_OR},     {"^", OPC_XOR},    {"=", OPC_EQ},     {"==", OPC_EQ},
    {"<>", OPC_NE},    {"!=", OPC_NE},    {"<", OPC_LT},     {">", OPC_GT},     {"<=", OPC_LE},
    {">=", OPC_GE},    {"<+", OPC_LTU},   {">+", OPC_GTU},   {"<=+", OPC_LEU},  {">=+", OPC_GEU},
    {".<.", OPC_FLT},  {".>.", OPC_FGT},  {".<=.", OPC_FLE}, {".>=.", OPC_FGE}, {"@", OPC_NIP},
};

// An operator table indexed by first character (every operator is read after every operand).
template <size_t N>
struct OpIndex {
  std::string_view text[N];
  Opcode op[N] = {};
  // Bit i of starts[c] is set when entry i begins with c. In kInfix "-" opens entries 1, 5 and 6,
  // so its mask is 0x62.
  uint64_t starts[256] = {};
  constexpr explicit OpIndex(const OpEntry (&table)[N]) {
    // Each entry needs its own bit in a 64-bit mask.
    static_assert(N <= 64);
    for (size_t i = 0; i < N; ++i) {
      text[i] = table[i].text;
      op[i] = table[i].op;
      starts[static_cast<unsigned char>(table[i].text[0])] |= uint64_t(1) << i;
    }
  }
  int find(const char* tok) const {
    uint64_t m = starts[static_cast<unsigned char>(tok[0])];
    if (!m) return -1;
    std::string_view t(tok);
    // Clearing the lowest set bit visits just the entries that share the first character, in table
    // order.
    for (; m; m &= m - 1)
      if (text[__builtin_ctzll(m)] == t) return op[__builtin_ctzll(m)];
    return -1;
  }
};
constexpr OpIndex kPrefixIndex(kPrefixes);
constexpr OpIndex kInfixIndex(kInfix);

bool ends_expression(const char* tok) {
  return tok[1] == '\0' && (tok[0] == ';' || tok[0] == ')' || tok[0] == ']' || tok[0] == ',');
}

const char* type_name(int type_id) { return qc.type_table[type_id].name; }

void emit_load(int type_id) {
  switch (type_id) {
    // Narrow values are widened to a full stack item, by zero or sign extension according to type:
    // the byte 0xFF becomes 255 as QC_TYPE_BYTE and -1 as QC_TYPE_TINY.
    case QC_TYPE_BYTE: QC_Emit(OPC_LOAD8); QC_Emit(OPC_ZEXT8); return;
    case QC_TYPE_TINY: QC_Emit(OPC_LOAD8); QC_Emit(OPC_SEXT8); return;
    case QC_TYPE_WORD: QC_Emit(OPC_LOAD16); QC_Emit(OPC_ZEXT16); return;
    case QC_TYPE_INT: QC_Emit(OPC_LOAD16); QC_Emit(OPC_SEXT16); return;
    case QC_TYPE_DWORD:
    case QC_TYPE_LONG:
    case QC_TYPE_FIXED:
    case QC_TYPE_FLOAT: QC_Emit(OPC_LOAD32); return;
    default:
      QC_Failf("Nonintegral ('%s') type operand cannot be used in expression", type_name(type_id));
  }
}

void operand() {
  // The order of the tests settles which meaning a name gets: local, script function, native,
  // global or type, then constant. Functions must precede globals because QC_DeclFunc also enters
  // each function as a global identifier.
  const char* tok = QC_Token();
  if (!std::strcmp(tok, "(")) {
    QC_SkipToken();
    QC_Expression();
    QC_Expect(")");
  } else if (!std::strcmp(tok, "&")) {
    QC_SkipToken();
    QC_LValue();
  } else if (!QC_AtModuleLevel() && QC_FindId(qc.scope, tok) >= 0) {
    emit_load(QC_LValue());
  } else if (int f = QC_FindFunction(tok); f >= 0) {
    QC_CallByName(f, -1);
  } else if (int n = QC_FindNative(tok); n >= 0) {
    QC_CallByName(-1, n);
  } else if (QC_FindId("", tok) >= 0 || QC_FindType(tok) >= 0) {
    emit_load(QC_LValue());
  } else {
    QC_Emit(OPC_PUSHC, uint32_t(QC_ConstExpr()));
  }
}

// The argument for one parameter: an lvalue's address, or a narrowed value.
int argument(int32_t type_code) {
  int type = QC_TypeOf(type_code);
  if (QC_IsRef(type_code)) {
    // A reference must match the parameter's type exactly, since no conversion can be applied to
    // the caller's storage.
    if (QC_LValue() != type) QC_Failf("Reference to '%s' expected", type_name(type));
    return 4;
  }
  QC_Expression();
  QC_EmitNarrow(type);
  return qc.type_table[type].size;
}

}  // namespace

void QC_Expression() {
  QC_DepthGuard depth;
  const char* tok = QC_Token();
  // A missing expression still pushes one item, so the code after it finds a value. The ";" stays
  // for the caller.
  if (!std::strcmp(tok, ";")) {
    QC_Emit(OPC_PUSHFP);
    return;
  }
  // The infix operator waiting for its right operand, or -1. It is emitted once that operand is
  // complete: "a - b * c" becomes a, b, SUB, c, MUL.
  int infix = -1;
  for (;;) {
    // Prefixes are stacked as read and emitted in reverse, so the one nearest the operand acts
    // first: "-~x" gives NOT, then NEG.
    Opcode pending[QC_MAX_PREFIXES];
    int count = 0;
    for (;;) {
      tok = QC_Token();
      int op = kPrefixIndex.find(tok);
      if (op < 0) break;
      QC_SkipToken();
      // Only the top of the stack is compared, so pairs cancel from the inside out: in "-~~-x" the
      // two "~" vanish, then the two "-" meet and vanish too.
      if (count > 0 && pending[count - 1] == op) {
        if (op == OPC_I2F) QC_Fail("Duplicated int-to-float (.#) conversion operator");
        if (op == OPC_F2I) QC_Fail("Duplicated float-to-int (#.) conversion operator");
        --count;  // "~~", "!!", "--" and "-.-." cancel
        continue;
      }
      if (count >= QC_MAX_PREFIXES) QC_Fail("Too many consecutive unary operators");
      pending[count++] = Opcode(op);
    }
    operand();
    while (count > 0) QC_Emit(pending[--count]);
    tok = QC_Token();
    if (infix >= 0) QC_Emit(Opcode(infix));
    infix = kInfixIndex.find(tok);
    if (infix >= 0) {
      QC_SkipToken();
      continue;
    }
    // The terminator is checked but not consumed; the caller expects it.
    if (ends_expression(tok)) return;
    QC_Fail("Invalid expression");
  }
}

int QC_LValue() {
  char tok[QC_MAX_TOKEN];
  QC_NextToken(tok);
  QC_SkipToken();
  // Set by a leading "&", which asks for the address of a reference variable itself instead of the
  // address it holds.
  bool own_storage = false;
  if (!std::strcmp(tok, "&")) {
    own_storage = true;
    QC_NextToken(tok);
    QC_SkipToken();
  }
  int32_t code;
  if (int type = QC_FindType(tok); type >= 0) {
    // A type name followed by "&(...)" treats the computed value as the address of an object of
    // that type.
    QC_Expect("&");
    QC_Expect("(");
    QC_Expression();
    QC_Expect(")");
    code = QC_TypeCode(type, false);
  } else if (int id = QC_AtModuleLevel() ? -1 : QC_FindId(qc.scope, tok); id >= 0) {
    // A local's address is known only at run time, as frame pointer plus offset; a global's is a
    // fixed constant.
    QC_Emit(OPC_PUSHFP);
    QC_Emit(OPC_ADDC, uint32_t(qc.id_table[id].value));
    code = qc.id_table[id].type;
  } else if (int gid = QC_FindId("", tok); gid >= 0) {
    QC_Emit(OPC_PUSHC, uint32_t(qc.id_table[gid].value));
    code = qc.id_table[gid].type;
  } else {
    QC_Failf("Undefined symbol '%s'", tok);
  }

  // Blocks a second "[" directly after an index, because the type code records no further
  // dimension. A member selection clears it, so "a[1].b[2]" is accepted.
  bool after_index = false;
  for (;;) {
    const char* sel = QC_Token();
    bool index = !std::strcmp(sel, "[");
    bool member = !std::strcmp(sel, ".");
    if (!member && (!index || after_index)) break;
    // Selecting through a reference needs the address it holds, so that is loaded first. Dropping
    // the reference mark from code keeps it from being loaded again.
    if (QC_IsRef(code)) {
      QC_Emit(OPC_LOAD32);
      code = QC_TypeCode(QC_TypeOf(code), false);
    }
    QC_SkipToken();
    int type = QC_TypeOf(code);
    if (index) {
      QC_Expression();
      QC_Expect("]");
      // The index counts elements, so it is scaled by the element size: index 3 with 12-byte
      // elements adds 36. Size 1 needs no scaling and uses a plain ADD.
      int32_t size = qc.type_table[type].size;
      if (size == 1)
        QC_Emit(OPC_ADD);
      else if (size == 2)
        QC_Emit(OPC_IDX2);
      else if (size == 4)
        QC_Emit(OPC_IDX4);
      else
        QC_Emit(OPC_IDXN, uint32_t(size));
      after_index = true;
    } else {
      QC_NextToken(tok);
      QC_SkipToken();
      int m = QC_FindId(type_name(type), tok);
      if (m < 0) QC_Failf("%s is not member of %s", tok, type_name(type));
      QC_Emit(OPC_ADDC, uint32_t(qc.id_table[m].value));
      // The member's own type takes over; if it is a reference, the next selector or the end of
      // the function loads it.
      code = qc.id_table[m].type;
      after_index = false;
    }
  }
  // A reference left at the end is followed to its target, unless its own storage was asked for;
  // that storage holds an address, so it is typed as a dword.
  if (QC_IsRef(code)) {
    if (!own_storage) {
      QC_Emit(OPC_LOAD32);
      return QC_TypeOf(code);
    }
    return QC_TYPE_DWORD;
  }
  return QC_TypeOf(code);
}

int QC_ScriptArgs(int n_func) {
  const func_data& f = qc.func_table[n_func];
  int bytes = 0;
  for (int i = 0; i < f.par_count; ++i) {
    if (i > 0) QC_Expect(",");
    bytes += argument(f.par_types[i]);
  }
  return bytes;
}

void QC_CallByName(int n_func, int n_native) {
  // Consumes the callee's name. A callee without parameters is written as the bare name, so
  // parentheses are neither required nor consumed for it.
  QC_SkipToken();
  bool has_params = n_func >= 0 ? qc.func_table[n_func].par_count > 0
                                : QC_NativeTable()[n_native].par_count > 0;
  if (has_params) QC_Expect("(");
  if (n_func >= 0)
    QC_CallScript(n_func);
  else
    QC_CallNative(n_native);
  if (has_params) QC_Expect(")");
}

void QC_CallScript(int n_func) {
  // The caller's frame pointer is pushed beneath the arguments, so it has to come first. After the
  // call the arguments are dropped before POPFP restores it, and only then is the result pushed.
  QC_Emit(OPC_PUSHFP);
  QC_ScriptArgs(n_func);
  const func_data& f = qc.func_table[n_func];
  QC_Emit(OPC_SETFP, uint32_t(int32_t(f.par_bytes)));
  QC_Emit(OPC_PUSHCT, uint32_t(n_func));
  // The operand is the address of the function's slot, not of its body, so a body compiled later
  // is still reached.
  QC_Emit(OPC_ICALL, f.entry_slot);
  QC_Emit(OPC_RESETSP, 0);
  QC_Emit(OPC_POPFP);
  QC_Emit(OPC_PUSHRV);
}

int QC_NativeArgs(int n_native) {
  native_data& nat = QC_NativeTable()[n_native];
  // par_types lists type names separated by blanks, with a trailing "&" for references. "long
  // byte&" yields "long" by value and "byte" by reference; a null list means no parameters.
  const char* p = nat.par_types ? nat.par_types : "";
  int bytes = 0;
  bool first = true;
  char name[QC_MAX_TOKEN];
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t') ++n;
    // n is at least 1, since blanks were skipped and the end was tested above.
    bool by_ref = p[n - 1] == '&';
    size_t len = by_ref ? n - 1 : n;
    len = std::min(len, sizeof name - 1);
    std::memcpy(name, p, len);
    name[len] = '\0';
    p += n;
    int type = QC_FindType(name);
    if (type < 0) QC_Failf("Internal: undefined type '%s'", name);
    if (!first) QC_Expect(",");
    first = false;
    bytes += argument(QC_TypeCode(type, by_ref));
    if (bytes > 127) QC_Fail("Limit: Out of compiler table");
  }
  // The total is known only after the list has been walked, so each compiled call stores it in the
  // native's table entry.
  nat.par_bytes = bytes;
  return bytes;
}

void QC_CallNative(int n_native) {
  QC_Emit(OPC_PUSHFP);
  int bytes = QC_NativeArgs(n_native);
  // The operand is the byte count just returned by QC_NativeArgs, which therefore has to run
  // first.
  QC_Emit(OPC_SETFP, uint32_t(bytes));
  QC_Emit(OPC_NCALL, uint32_t(n_native));
  QC_Emit(OPC_RESETSP, 0);
  QC_Emit(OPC_POPFP);
  QC_Emit(OPC_PUSHRV);
}

namespace {

int32_t const_sizeof() {
  QC_Expect("(");
  char name[QC_MAX_TOKEN];
  QC_NextToken(name);
  QC_SkipToken();
  QC_Expect(")");
  int id = QC_AtModuleLevel() ? -1 : QC_FindId(qc.scope, name);
  if (id < 0) id = QC_FindId("", name);
  if (id >= 0) {
    int32_t code = qc.id_table[id].type;
    // For an array this is the size of one element, since the type code carries no dimension: an
    // array of ten 4-byte items gives 4.
    return QC_IsRef(code) ? 4 : qc.type_table[QC_TypeOf(code)].size;
  }
  int type = QC_FindType(name);
  if (type >= 0) return qc.type_table[type].size;
  QC_Fail("sizeof: type or identifier expected");
}

int32_t const_request() {
  char keyword[QC_MAX_TOKEN];
  QC_NextToken(keyword);
  QC_SkipToken();
  int r = QC_FindResourceSet(keyword);
  if (r < 0) QC_Failf("Resource set <%s> is not defined in host application", keyword);
  QC_Expect(">");
  char lit[QC_MAX_TOKEN];
  QC_NextToken(lit);
  if (lit[0] != '"') QC_Fail("Invalid resource set request syntax");
  QC_SkipToken();
  const resset_data& set = QC_ResourceSetTable()[r];
  // Stays 0 when the set has no handler. Otherwise the handler returns null to accept, or the text
  // of its refusal.
  int32_t value = 0;
  const char* refusal = set.handler ? set.handler(lit + 1, &value) : nullptr;
  if (refusal) QC_Failf("Request of <%s>%s\" was rejected: %s", set.keyword, lit, refusal);
  return value;
}

}  // namespace

int32_t QC_ConstExpr() {
  char tok[QC_MAX_TOKEN];
  // The flag covers only the leading tokens and is cleared before sizeof or a resource request
  // reads further.
  qc.const_expr = true;
  QC_NextToken(tok);
  bool negate = false;
  if (!std::strcmp(tok, "-")) {
    negate = true;
    QC_SkipToken();
    QC_NextToken(tok);
  }
  if (!std::strcmp(tok, "$")) {
    // "$" and the digits written after a blank form one number.
    QC_SkipToken();
    char digits[QC_MAX_TOKEN];
    QC_NextToken(digits);
    // The precision leaves room for the "$" and the terminator.
    std::snprintf(tok, sizeof tok, "$%.*s", QC_MAX_TOKEN - 2, digits);
  }
  QC_SkipToken();
  qc.const_expr = false;

  int32_t value;
  // On success the number is already in value, so this branch is empty.
  if (QC_ParseNumber(tok, &value)) {
  } else if (!std::strcmp(tok, "sizeof")) {
    value = const_sizeof();
  } else if (!std::strcmp(tok, "<")) {
    value = const_request();
  } else if (int c = QC_FindConstant(tok); c >= 0) {
    value = qc.constant_table[c].value;
  } else {
    QC_Fail("Numeric value or constant expected");
  }
  // Negating as unsigned avoids signed overflow: -2147483648 comes out as itself.
  if (negate) value = int32_t(0u - uint32_t(value));
  return value;
}

}  // namespace script
