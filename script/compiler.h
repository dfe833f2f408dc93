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

// Code buffer.
void QC_EmitByte(uint8_t byte);
void QC_EmitDword(uint32_t value);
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
int QC_ScriptArgs(int n_func);
int QC_NativeArgs(int n_native);

// The function whose name is the current scope, or -1 at module level.
int QC_ScopeFunction();
bool QC_AtModuleLevel();

}  // namespace script
