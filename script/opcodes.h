// The AMX instruction set: the 86 opcode numbers, their mnemonics and the
// kind of operand that follows each opcode byte.
#pragma once

#include <cstdint>

namespace script {

// The numbers run from 1 to 86 without a gap, because each one is both the byte in the code and
// the index into opcode_table. A new opcode therefore goes at the end, together with its table
// row, OPC_LAST, OPC_COUNT and, if it carries an operand, the asserted count of 17.
enum Opcode : uint8_t {
  OPC_PUSHC = 1,
  OPC_SEXT8 = 2,
  OPC_ZEXT8 = 3,
  OPC_SEXT16 = 4,
  OPC_ZEXT16 = 5,
  OPC_TRUNC8 = 6,
  OPC_TRUNC16 = 7,
  OPC_STORE32 = 8,
  OPC_STORE16 = 9,
  OPC_STORE8 = 10,
  OPC_LOAD32 = 11,
  OPC_LOAD16 = 12,
  OPC_LOAD8 = 13,
  OPC_DROP = 14,
  OPC_SETFP = 15,
  OPC_POPFP = 16,
  OPC_PUSHFP = 17,
  OPC_RESETSP = 18,
  OPC_POPRV = 19,
  OPC_PUSHRV = 20,
  // Each opcode with a Slot operand is numbered one above the one with a Target operand that it
  // pairs with: 21 and 22, 24 and 25, 26 and 27, 28 and 29.
  OPC_CALL = 21,
  OPC_ICALL = 22,
  OPC_RET = 23,
  OPC_JMP = 24,
  OPC_IJMP = 25,
  OPC_JZ = 26,
  OPC_IJMPZ = 27,
  OPC_JNZ = 28,
  OPC_IJMPNZ = 29,
  OPC_ADD = 30,
  OPC_SUB = 31,
  OPC_MUL = 32,
  OPC_DIV = 33,
  OPC_MOD = 34,
  OPC_DIVS = 35,
  OPC_MODS = 36,
  OPC_FADD = 37,
  OPC_FSUB = 38,
  OPC_FMUL = 39,
  OPC_FDIV = 40,
  OPC_FMOD = 41,
  OPC_MULS = 42,
  OPC_DIVU = 43,
  OPC_AND = 44,
  OPC_OR = 45,
  OPC_XOR = 46,
  OPC_NOT = 47,
  OPC_LNOT = 48,
  OPC_NEG = 49,
  OPC_FNEG = 50,
  OPC_SHL = 51,
  OPC_SHR = 52,
  OPC_SAR = 53,
  OPC_EQ = 54,
  OPC_LT = 55,
  OPC_GT = 56,
  OPC_NE = 57,
  OPC_LE = 58,
  OPC_GE = 59,
  OPC_FLT = 60,
  OPC_FGT = 61,
  OPC_FLE = 62,
  OPC_FGE = 63,
  OPC_LTU = 64,
  OPC_GTU = 65,
  OPC_LEU = 66,
  OPC_GEU = 67,
  // These eight stay consecutive, so OPC_SHL1 + (k - 1) gives the k-th of them: k = 3 gives 70,
  // which is OPC_SHL3. A static_assert below holds the two ends seven apart.
  OPC_SHL1 = 68,
  OPC_SHL2 = 69,
  OPC_SHL3 = 70,
  OPC_SHL4 = 71,
  OPC_SHL5 = 72,
  OPC_SHL6 = 73,
  OPC_SHL7 = 74,
  OPC_SHL8 = 75,
  OPC_ALLOC = 76,
  OPC_NCALL = 77,
  OPC_NIP = 78,
  OPC_I2F = 79,
  OPC_F2I = 80,
  OPC_PUSHCT = 81,
  OPC_ADDC = 82,
  OPC_SUBC = 83,
  OPC_IDX2 = 84,
  OPC_IDX4 = 85,
  OPC_IDXN = 86,
};

// Zero stays outside the range, so opcode_valid rejects a zero byte.
inline constexpr int OPC_FIRST = 1;
// Sets the size of opcode_table and the upper bound of every check below, so it must move with the
// last enumerator.
inline constexpr int OPC_LAST = 86;
inline constexpr int OPC_COUNT = 86;

// What follows the opcode byte: nothing, or one little-endian 32-bit word.
enum class Operand : uint8_t {
  // The one kind without a word after the opcode. The operand count and opcode_length test only
  // for this value, so a kind added later is taken as 4 bytes wide.
  None,
  Immediate,  // an integer, the bits of a float, or an address
  Target,     // the absolute address to continue at
  Slot,       // the address of a 4-byte word holding a target (-1: not yet known)
  Function,   // n_func, an index into func_table
  Native,     // n_native_func, an index into the native table
};

// The code field repeats the row's own index, which lets the compile-time check notice a row out
// of place. The name is null only in entry 0.
struct OpcodeInfo {
  uint8_t code;
  const char* name;
  Operand operand;
};

// Indexed by opcode; entry 0 is no instruction.
inline constexpr OpcodeInfo opcode_table[OPC_LAST + 1] = {
    {0, nullptr, Operand::None},
    {OPC_PUSHC, "OPC_PUSHC", Operand::Immediate},
    {OPC_SEXT8, "OPC_SEXT8", Operand::None},
    {OPC_ZEXT8, "OPC_ZEXT8", Operand::None},
    {OPC_SEXT16, "OPC_SEXT16", Operand::None},
    {OPC_ZEXT16, "OPC_ZEXT16", Operand::None},
    {OPC_TRUNC8, "OPC_TRUNC8", Operand::None},
    {OPC_TRUNC16, "OPC_TRUNC16", Operand::None},
    {OPC_STORE32, "OPC_STORE32", Operand::None},
    {OPC_STORE16, "OPC_STORE16", Operand::None},
    {OPC_STORE8, "OPC_STORE8", Operand::None},
    {OPC_LOAD32, "OPC_LOAD32", Operand::None},
    {OPC_LOAD16, "OPC_LOAD16", Operand::None},
    {OPC_LOAD8, "OPC_LOAD8", Operand::None},
    {OPC_DROP, "OPC_DROP", Operand::None},
    {OPC_SETFP, "OPC_SETFP", Operand::Immediate},
    {OPC_POPFP, "OPC_POPFP", Operand::None},
    {OPC_PUSHFP, "OPC_PUSHFP", Operand::None},
    {OPC_RESETSP, "OPC_RESETSP", Operand::Immediate},
    {OPC_POPRV, "OPC_POPRV", Operand::None},
    {OPC_PUSHRV, "OPC_PUSHRV", Operand::None},
    {OPC_CALL, "OPC_CALL", Operand::Target},
    {OPC_ICALL, "OPC_ICALL", Operand::Slot},
    {OPC_RET, "OPC_RET", Operand::None},
    {OPC_JMP, "OPC_JMP", Operand::Target},
    {OPC_IJMP, "OPC_IJMP", Operand::Slot},
    {OPC_JZ, "OPC_JZ", Operand::Target},
    {OPC_IJMPZ, "OPC_IJMPZ", Operand::Slot},
    {OPC_JNZ, "OPC_JNZ", Operand::Target},
    {OPC_IJMPNZ, "OPC_IJMPNZ", Operand::Slot},
    {OPC_ADD, "OPC_ADD", Operand::None},
    {OPC_SUB, "OPC_SUB", Operand::None},
    {OPC_MUL, "OPC_MUL", Operand::None},
    {OPC_DIV, "OPC_DIV", Operand::None},
    {OPC_MOD, "OPC_MOD", Operand::None},
    {OPC_DIVS, "OPC_DIVS", Operand::None},
    {OPC_MODS, "OPC_MODS", Operand::None},
    {OPC_FADD, "OPC_FADD", Operand::None},
    {OPC_FSUB, "OPC_FSUB", Operand::None},
    {OPC_FMUL, "OPC_FMUL", Operand::None},
    {OPC_FDIV, "OPC_FDIV", Operand::None},
    {OPC_FMOD, "OPC_FMOD", Operand::None},
    {OPC_MULS, "OPC_MULS", Operand::None},
    {OPC_DIVU, "OPC_DIVU", Operand::None},
    {OPC_AND, "OPC_AND", Operand::None},
    {OPC_OR, "OPC_OR", Operand::None},
    {OPC_XOR, "OPC_XOR", Operand::None},
    {OPC_NOT, "OPC_NOT", Operand::None},
    {OPC_LNOT, "OPC_LNOT", Operand::None},
    {OPC_NEG, "OPC_NEG", Operand::None},
    {OPC_FNEG, "OPC_FNEG", Operand::None},
    {OPC_SHL, "OPC_SHL", Operand::None},
    {OPC_SHR, "OPC_SHR", Operand::None},
    {OPC_SAR, "OPC_SAR", Operand::None},
    {OPC_EQ, "OPC_EQ", Operand::None},
    {OPC_LT, "OPC_LT", Operand::None},
    {OPC_GT, "OPC_GT", Operand::None},
    {OPC_NE, "OPC_NE", Operand::None},
    {OPC_LE, "OPC_LE", Operand::None},
    {OPC_GE, "OPC_GE", Operand::None},
    {OPC_FLT, "OPC_FLT", Operand::None},
    {OPC_FGT, "OPC_FGT", Operand::None},
    {OPC_FLE, "OPC_FLE", Operand::None},
    {OPC_FGE, "OPC_FGE", Operand::None},
    {OPC_LTU, "OPC_LTU", Operand::None},
    {OPC_GTU, "OPC_GTU", Operand::None},
    {OPC_LEU, "OPC_LEU", Operand::None},
    {OPC_GEU, "OPC_GEU", Operand::None},
    {OPC_SHL1, "OPC_SHL1", Operand::None},
    {OPC_SHL2, "OPC_SHL2", Operand::None},
    {OPC_SHL3, "OPC_SHL3", Operand::None},
    {OPC_SHL4, "OPC_SHL4", Operand::None},
    {OPC_SHL5, "OPC_SHL5", Operand::None},
    {OPC_SHL6, "OPC_SHL6", Operand::None},
    {OPC_SHL7, "OPC_SHL7", Operand::None},
    {OPC_SHL8, "OPC_SHL8", Operand::None},
    {OPC_ALLOC, "OPC_ALLOC", Operand::Immediate},
    {OPC_NCALL, "OPC_NCALL", Operand::Native},
    {OPC_NIP, "OPC_NIP", Operand::None},
    {OPC_I2F, "OPC_I2F", Operand::None},
    {OPC_F2I, "OPC_F2I", Operand::None},
    {OPC_PUSHCT, "OPC_PUSHCT", Operand::Function},
    {OPC_ADDC, "OPC_ADDC", Operand::Immediate},
    {OPC_SUBC, "OPC_SUBC", Operand::Immediate},
    {OPC_IDX2, "OPC_IDX2", Operand::None},
    {OPC_IDX4, "OPC_IDX4", Operand::None},
    {OPC_IDXN, "OPC_IDXN", Operand::Immediate},
};

// Compares every row with its index, starting at 1 because entry 0 has no name. If the row for 14
// were left out, index 14 would hold code 15 and the check would fail; a row missing at the end is
// zero-filled and fails on code 0.
constexpr bool opcode_table_is_dense() {
  for (int i = 1; i <= OPC_LAST; ++i)
    if (opcode_table[i].code != i || opcode_table[i].name == nullptr) return false;
  return true;
}
// Adds 1 for each row whose operand is not None: 7 Immediate, 4 Target, 4 Slot, 1 Function and 1
// Native give 17. It counts presence only, so exchanging one kind for another leaves the total
// unchanged.
constexpr int opcode_operand_count() {
  int n = 0;
  for (int i = 1; i <= OPC_LAST; ++i) n += opcode_table[i].operand != Operand::None;
  return n;
}
// The array bound already comes from OPC_LAST, so this really ties OPC_COUNT to it; forgotten rows
// are caught by the next assertion.
static_assert(sizeof(opcode_table) / sizeof(opcode_table[0]) == OPC_COUNT + 1);
static_assert(opcode_table_is_dense(), "every opcode sits at its own number");
static_assert(opcode_operand_count() == 17, "seventeen instructions carry an operand");
static_assert(OPC_SHL8 - OPC_SHL1 == 7 && OPC_IDXN == OPC_LAST);

// A valid opcode byte (1 to 86).
constexpr bool opcode_valid(uint8_t b) { return b >= OPC_FIRST && b <= OPC_LAST; }
// Bytes an instruction occupies: 1, or 5 with its operand.
constexpr int opcode_length(uint8_t b) {
  // The validity test must come first, since it keeps a byte such as 200 from indexing past entry
  // 86. Invalid bytes count as length 1, so a result of 1 does not prove a real instruction. An
  // OPC_JMP at address 10 has its operand in 11 to 14, and the next instruction starts at 15.
  return opcode_valid(b) && opcode_table[b].operand != Operand::None ? 5 : 1;
}

}  // namespace script
