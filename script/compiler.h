// The parts of the compiler that its own units share: failures, the code
// buffer's emit and patch operations, and the grammar's entry points.
#pragma once

#include <cstdint>

#include "script/opcodes.h"
#include "script/tables.h"

namespace script {

// Compile-time failures: a fixed text, or a text formatted into qc.message.
[[noreturn]] void QC_Fail(const char* text);
[[noreturn]] void QC_Failf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Turns an add result other than QC_ADDED into its failure.
void QC_CheckAdd(int result, const char* name);

// Deepest nesting of statements and expressions; deeper input fails.
inline constexpr int QC_MAX_DEPTH = 200;
struct QC_DepthGuard {
  QC_DepthGuard();
  ~QC_DepthGuard() { --qc.depth; }
};

// Code buffer. Bytes are written into the Code region of the script space,
// mapped once; every emit checks the capacity and the region's end.
void QC_MapCodeRegion();
uint8_t* QC_ReserveCodeSlow(uint32_t n);
// Host address of [code_ptr, code_ptr + n); fails when it does not fit.
inline uint8_t* QC_ReserveCode(uint32_t n) {
  uint64_t off = uint64_t(qc.code_ptr) - qc.code_base;
  if (int64_t(qc.code_size) + n > int64_t(qc.capacity) || qc.code_ptr < qc.code_base ||
      off + n > qc.code_region_size) [[unlikely]]
    return QC_ReserveCodeSlow(n);
  return qc.code_host + off;
}
inline void QC_EmitByte(uint8_t byte) {
  *QC_ReserveCode(1) = byte;
  qc.code_ptr += 1;
  qc.code_size += 1;
}
inline void QC_EmitDword(uint32_t value) {
  uint8_t* p = QC_ReserveCode(4);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));  // little-endian, unaligned
  qc.code_ptr += 4;
  qc.code_size += 4;
}
void QC_PatchDword(uint32_t addr, uint32_t value);
inline void QC_Emit(Opcode op) { QC_EmitByte(op); }
inline void QC_Emit(Opcode op, uint32_t operand) {
  QC_EmitByte(op);
  QC_EmitDword(operand);
}

// Declarations.
void QC_DeclStruct();
void QC_DeclGlobalVars();
void QC_DeclLocalVars();
void QC_DeclLabels();
void QC_DeclConsts();
void QC_DeclFunc();
void QC_FuncBody();

// Statements. Loop labels are identifier indexes, -1 for none.
void QC_Statement(int break_label, int continue_label);
// The part of an "if" after its "(": condition, branches, else.
void QC_IfElse(int else_label, int then_label, int break_label, int continue_label);
void QC_EmitNarrow(int type_id);

// Expressions.
void QC_Expression();
int QC_LValue();
int32_t QC_ConstExpr();
void QC_CallScript(int n_func);
void QC_CallNative(int n_native);
// A call written as a name (a script function when n_func >= 0, else the native
// n_native): "(" arguments ")" when it has parameters.
void QC_CallByName(int n_func, int n_native);
int QC_ScriptArgs(int n_func);
int QC_NativeArgs(int n_native);

// The function whose name is the current scope, or -1 at module level.
int QC_ScopeFunction();
bool QC_AtModuleLevel();

}  // namespace script
