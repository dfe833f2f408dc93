// The script machine: SC_AMX::execute, SC_AMX::_call and the instruction loop.
//
// The loop keeps the registers in locals (IP and FP as script addresses, SP
// as a host pointer between the stack's bounds) and writes them back to the
// machine before a native runs, on failure and on return. Every opcode fetch
// is checked against the code range, every stack move against the stack,
// every load and store against the script address space.
#include "script/amx.h"
#include "script/amx_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/trace.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"

static_assert(std::endian::native == std::endian::little,
              "stack items and code operands are little-endian in memory");

namespace script {

char message_buffer[SC_MESSAGE_SIZE];
int32_t SC_HostCallFunc = 0;
bool SC_TranslateCode = true;
#ifdef OSTRUN_FUZZ_BUILD
uint64_t SC_FuzzStepsLeft = 1000000;
#endif

namespace {

// ------------------------------------------------------------ memory

inline uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The stack as the loop sees it: its first byte, one past its last, and SP.
struct Stack {
  uint8_t* lo;
  uint8_t* hi;
  uint8_t* sp;

  // The bounds of the common tests, one compare each: at least 4 or 8 bytes
  // used, at least 4 or 8 bytes of room (as integers: they may lie outside a
  // stack of fewer than 8 bytes).
  uintptr_t lo4, lo8, hi4, hi8;

  Stack(uint8_t* first, uint8_t* end, uint8_t* top)
      : lo(first),
        hi(end),
        sp(top),
        lo4(reinterpret_cast<uintptr_t>(first) + 4),
        lo8(reinterpret_cast<uintptr_t>(first) + 8),
        hi4(reinterpret_cast<uintptr_t>(end) - 4),
        hi8(reinterpret_cast<uintptr_t>(end) - 8) {}

  uint32_t used() const { return uint32_t(sp - lo); }
  uint32_t room() const { return uint32_t(hi - sp); }
  uint32_t size() const { return uint32_t(hi - lo); }
  bool has4() const { return reinterpret_cast<uintptr_t>(sp) >= lo4; }
  bool has8() const { return reinterpret_cast<uintptr_t>(sp) >= lo8; }
  bool room4() const { return reinterpret_cast<uintptr_t>(sp) <= hi4; }
  bool room8() const { return reinterpret_cast<uintptr_t>(sp) <= hi8; }
  bool push32(uint32_t v) {
    if (!room4()) return false;
    wr32(sp, v);
    sp += 4;
    return true;
  }
  bool pop32(uint32_t& v) {
    if (!has4()) return false;
    sp -= 4;
    v = rd32(sp);
    return true;
  }
  // b = pop32, a = pop32; the result then goes to the slot of a (put).
  bool pop2(uint32_t& a, uint32_t& b) {
    if (!has8()) return false;
    sp -= 4;
    b = rd32(sp);
    a = rd32(sp - 4);
    return true;
  }
  void put(uint32_t v) { wr32(sp - 4, v); }
  // The top 4-byte item, changed in place by the one-operand instructions.
  uint8_t* peek32() { return has4() ? sp - 4 : nullptr; }
};

// ------------------------------------------------------------ the loop

// The two-operand instructions (b = pop32, a = pop32, push32 a result).
#define QEL_BINARY_OPS(X)                                                                    \
  X(ADD) X(SUB) X(MUL) X(DIV) X(MOD) X(DIVS) X(MODS) X(FADD) X(FSUB) X(FMUL) X(FDIV) X(FMOD) \
  X(MULS) X(DIVU) X(AND) X(OR) X(XOR) X(SHL) X(SHR) X(SAR) X(EQ) X(LT) X(GT) X(NE) X(LE)     \
  X(GE) X(FLT) X(FGT) X(FLE) X(FGE) X(LTU) X(GTU) X(LEU) X(GEU) X(IDX2) X(IDX4)

constexpr std::array<bool, 256> binary_table() {
  std::array<bool, 256> t{};
#define QEL_BINARY_FLAG(name) t[OPC_##name] = true;
  QEL_BINARY_OPS(QEL_BINARY_FLAG)
#undef QEL_BINARY_FLAG
  return t;
}
constexpr std::array<bool, 256> kBinary = binary_table();
static_assert(kBinary[OPC_ADD] && kBinary[OPC_IDX4] && !kBinary[OPC_IDXN] && !kBinary[OPC_NOT]);

// Rewrites a self-patching instruction into its direct form; `operand` points
// just past its opcode byte.
inline void patch(uint8_t* operand, Opcode direct, uint32_t target) {
  operand[-1] = direct;
  wr32(operand, target);
}

// The loop's registers back into the machine (before a native runs, on failure, on return).
inline void store_registers(SC_AMX& m, uint32_t ip, uint32_t sp, uint32_t fp) {
  m.IP = ip;
  m.SP = sp;
  m.FP = fp;
}

// Texts of the instructions' failures.
constexpr const char* kBadOpcode = "Unrecognized opcode";
constexpr const char* kBadIp = "byte_ip not within min_code...max_code";

// Fuzz builds bound every run, so that an image that loops for ever ends.
#ifdef OSTRUN_FUZZ_BUILD
#define FUZZ_STEP()                      \
  if (SC_FuzzStepsLeft-- == 0) {         \
    err = "Fuzz step budget exhausted";  \
    goto fail_text;                      \
  }
#else
#define FUZZ_STEP()
#endif

// Every jump taken, call and return looks at the stop flag (a run that
// does not return passes one of them again and again). For the translated
// form, calls, returns and jumps back (to before `after`, the next
// instruction's host address) count the arrival at their target: in its line
// while the line is cold (the common case, inline), else at the address
// itself. A forward jump does not count: code that runs often is reached
// again through a jump back or a call. Every count is followed by the next
// fetch. QEL_KEEP_ORDER keeps the heat bound's test apart from the jump's
// direction, which GCC would otherwise merge into one test that the plain
// loop pays too.
#if defined(__GNUC__)
#define QEL_KEEP_ORDER() __asm__ volatile("")
#else
#define QEL_KEEP_ORDER()
#endif
#define STOP_CHECK() \
  if (amx_stop_due()) goto stopped
#define COUNT_ARRIVAL_IF(cond)                                                                     \
  if (ip < heat_hi) {                                                                              \
    QEL_KEEP_ORDER();                                                                              \
    if (cond) {                                                                                    \
      uint8_t* const heat_line = reinterpret_cast<uint8_t*>(heat_lines + (ip >> AMX_HEAT_LINE_BITS)); \
      if (int8_t(*heat_line) <= 0) [[unlikely]] {                                                  \
        if (*heat_line == 0) goto pause;                                                           \
        goto heat_warm;                                                                            \
      }                                                                                            \
      --*heat_line;                                                                                \
    }                                                                                              \
  }
#define COUNT_ARRIVAL() COUNT_ARRIVAL_IF(true)
#define COUNT_IF_BACK(after) COUNT_ARRIVAL_IF(ip < (after))

#if defined(__GNUC__) && !defined(QEL_SWITCH_DISPATCH)
#define QEL_COMPUTED_GOTO 1
#else
#define QEL_COMPUTED_GOTO 0
#endif

// In the switch form every handler still has its L_ label, for the handlers
// that go straight on to the usual next instruction; most are not jumped to.
#if !QEL_COMPUTED_GOTO && defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wunused-label"
#endif

// GCC would merge the dispatch jumps of the handlers into one (cross-jumping)
// and hoist loads across them; each handler keeps its own indirect jump.
#if defined(__GNUC__) && !defined(__clang__)
#define QEL_LOOP_ATTRIBUTES __attribute__((optimize("no-gcse", "no-crossjumping")))
#else
#define QEL_LOOP_ATTRIBUTES
#endif

}  // namespace

// `steps` bounds the instructions run (-1: no bound); when they are used up
// the loop stops before the next fetch with its registers in the machine and
// `ended` false. `ended` is true when the outermost return ends the run.
QEL_LOOP_ATTRIBUTES int32_t amx_run(SC_AMX& m, size_t depth, int64_t steps, bool& ended, const AmxHeat* heat) {
  ended = false;
  ScriptSpace& space = ScriptSpace::get();
  uint8_t* const mem = space.try_host(ARENA_BASE, 0);
  const uint32_t arena = space.end() - ARENA_BASE;
  auto at = [mem, arena](uint32_t addr, uint32_t n) -> uint8_t* {
    uint32_t off = addr - ARENA_BASE;
    return off <= arena - n ? mem + off : nullptr;
  };

  // IP is kept as the host address of the code byte (script address plus
  // code_origin; the arena lies above ARENA_BASE in the host's memory, so the
  // sum neither wraps nor changes the order of addresses), and turned back
  // into a script address only where one is stored, pushed or reported.
  const uintptr_t code_origin = reinterpret_cast<uintptr_t>(mem) - ARENA_BASE;
  auto host_ip = [code_origin](uint32_t addr) { return code_origin + addr; };
  auto script_ip = [code_origin](uintptr_t host) { return uint32_t(host - code_origin); };
  auto code = [](uintptr_t host) { return reinterpret_cast<uint8_t*>(host); };
  // The code range that can be fetched, with room for an operand after the last byte.
  const uintptr_t code_lo = host_ip(m.min_code < ARENA_BASE ? ARENA_BASE : m.min_code);
  const uintptr_t code_hi = host_ip(m.max_code > space.end() - 4 ? space.end() - 4 : m.max_code);
  // Sequential fetches only move IP up, so each fetch tests the upper bound and
  // every transfer of control (jumps, calls, returns, the entry) the lower one.
  auto below = [code_lo](uintptr_t host) { return host < code_lo; };

  const uint32_t base = m.stack_base;
  uint8_t* const stack_lo = mem + (base - ARENA_BASE);
  Stack st{stack_lo, stack_lo + (m.stack_top - base + 1), stack_lo + (m.SP - base)};
  std::vector<Qel_CallTraceEntry>& trace = m.call_trace;
  native_data* const natives = QC_NativeTable();
  const int32_t n_natives = native_count;

  // Arrivals count where ip < heat_hi (at or above code_lo: checked before
  // each count), for heat made for this code range.
  uintptr_t heat_hi = 0, heat_lines = 0, heat_map = 0;
  uint8_t heat_limit = 0;
  uint32_t heat_generation = 0;
  if (heat && heat->lo == code_lo && heat->hi == code_hi) {
    heat_hi = code_hi;
    heat_lines = heat->lines;
    heat_map = heat->map;
    heat_limit = heat->limit;
    heat_generation = *heat->generation;
  }

  uintptr_t ip = host_ip(m.IP);
  uint32_t fp = m.FP;
  uint32_t a = 0, b = 0, v = 0, target = 0;
  uint8_t* p;
  uint8_t op;
  bool cond;
  const char* err = nullptr;


// The first half of a two-operand instruction: b off the stack, a stays on top.
#define POP_B()                       \
  if (!st.has8()) goto stack_err;     \
  st.sp -= 4;                         \
  b = rd32(st.sp)

#if QEL_COMPUTED_GOTO
  static void* const dispatch[256] = {
      &&bad_op,      &&L_PUSHC,   &&L_SEXT8,   &&L_ZEXT8,   &&L_SEXT16,  &&L_ZEXT16,  &&L_TRUNC8,
      &&L_TRUNC16,   &&L_STORE32, &&L_STORE16, &&L_STORE8,  &&L_LOAD32,  &&L_LOAD16,  &&L_LOAD8,
      &&L_DROP,      &&L_SETFP,   &&L_POPFP,   &&L_PUSHFP,  &&L_RESETSP, &&L_POPRV,   &&L_PUSHRV,
      &&L_CALL,      &&L_ICALL,   &&L_RET,     &&L_JMP,     &&L_IJMP,    &&L_JZ,      &&L_IJMPZ,
      &&L_JNZ,       &&L_IJMPNZ,  &&L_ADD,     &&L_SUB,     &&L_MUL,     &&L_DIV,     &&L_MOD,
      &&L_DIVS,      &&L_MODS,    &&L_FADD,    &&L_FSUB,    &&L_FMUL,    &&L_FDIV,    &&L_FMOD,
      &&L_MULS,      &&L_DIVU,    &&L_AND,     &&L_OR,      &&L_XOR,     &&L_NOT,     &&L_LNOT,
      &&L_NEG,       &&L_FNEG,    &&L_SHL,     &&L_SHR,     &&L_SAR,     &&L_EQ,      &&L_LT,
      &&L_GT,        &&L_NE,      &&L_LE,      &&L_GE,      &&L_FLT,     &&L_FGT,     &&L_FLE,
      &&L_FGE,       &&L_LTU,     &&L_GTU,     &&L_LEU,     &&L_GEU,     &&L_SHL1,    &&L_SHL2,
      &&L_SHL3,      &&L_SHL4,    &&L_SHL5,    &&L_SHL6,    &&L_SHL7,    &&L_SHL8,    &&L_ALLOC,
      &&L_NCALL,     &&L_NIP,     &&L_I2F,     &&L_F2I,     &&L_PUSHCT,  &&L_ADDC,    &&L_SUBC,
      &&L_IDX2,      &&L_IDX4,    &&L_IDXN,
      // 87 to 255
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
  };
  static_assert(sizeof dispatch / sizeof dispatch[0] == 256);
  // The two-operand instructions entered with b already in hand and a on top
  // of the stack (the K_ labels): where a PUSHC or a local load is followed
  // by one of them, the operand goes straight to it.
  static void* const binary[256] = {
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&K_ADD, &&K_SUB, &&K_MUL, &&K_DIV, &&K_MOD, &&K_DIVS, &&K_MODS,
      &&K_FADD, &&K_FSUB, &&K_FMUL, &&K_FDIV, &&K_FMOD, &&K_MULS, &&K_DIVU, &&K_AND, &&K_OR,
      &&K_XOR, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&K_SHL, &&K_SHR, &&K_SAR, &&K_EQ, &&K_LT,
      &&K_GT, &&K_NE, &&K_LE, &&K_GE, &&K_FLT, &&K_FGT, &&K_FLE, &&K_FGE, &&K_LTU, &&K_GTU, &&K_LEU,
      &&K_GEU, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&K_IDX2,
      &&K_IDX4, &&bad_op,
      // 87 to 255
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
      &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op, &&bad_op,
  };
  static_assert(sizeof binary / sizeof binary[0] == 256);
#define GOTO_BINARY(code_byte) goto* binary[code_byte]
#define FETCH()                              \
  if (steps-- == 0) goto pause;              \
  if (ip >= code_hi) goto bad_ip;            \
  FUZZ_STEP();                               \
  op = *code(ip);                            \
  ++ip
#define OP(name) L_##name:
#define NEXT()          \
  do {                  \
    FETCH();            \
    goto* dispatch[op]; \
  } while (0)
  if (below(ip)) goto bad_ip;
  NEXT();
#else
#define OP(name) \
  case OPC_##name: \
  L_##name:
#define NEXT() continue
#define QEL_BINARY_CASE(name) \
  case OPC_##name:            \
    goto K_##name;
#define GOTO_BINARY(code_byte)                 \
  do {                                         \
    switch (code_byte) {                       \
      QEL_BINARY_OPS(QEL_BINARY_CASE)          \
      default:                                 \
        goto bad_op;                           \
    }                                          \
  } while (0)
  if (below(ip)) goto bad_ip;
  for (;;) {
    if (steps-- == 0) goto pause;
    if (ip >= code_hi) goto bad_ip;
    FUZZ_STEP();
    op = *code(ip);
    ++ip;
    switch (op) {
#endif

// The instruction that usually follows runs without the indirect dispatch,
// after the same fetch check.
#define THEN(name)                                  \
  if (ip < code_hi && *code(ip) == OPC_##name) {    \
    ++ip;                                           \
    goto L_##name;                                  \
  }

  // ---------------------------------------------------------- values, widths, memory
  OP(PUSHC) {
    if (!st.room4()) goto stack_err;
    b = rd32(code(ip));
    ip += 4;
    // PUSHC c and a two-operand instruction: c is its b, with the checks of
    // the instruction's own fetch and pop.
    wr32(st.sp, b);  // the slot keeps c, as the separate pop leaves it
    if (ip < code_hi && kBinary[*code(ip)] && st.has4()) {
      ++ip;
      GOTO_BINARY(code(ip)[-1]);
    }
    st.sp += 4;
    THEN(PUSHFP);
    NEXT();
  }
  OP(SEXT8) {
    if (st.used() < 1 || st.room() < 3) goto stack_err;
    p = st.sp - 1;
    wr32(p, uint32_t(int32_t(int8_t(*p))));
    st.sp += 3;
    NEXT();
  }
  OP(ZEXT8) {
    if (st.used() < 1 || st.room() < 3) goto stack_err;
    p = st.sp - 1;
    wr32(p, *p);
    st.sp += 3;
    NEXT();
  }
  OP(SEXT16) {
    if (st.used() < 2 || st.room() < 2) goto stack_err;
    p = st.sp - 2;
    wr32(p, uint32_t(int32_t(int16_t(rd16(p)))));
    st.sp += 2;
    NEXT();
  }
  OP(ZEXT16) {
    if (st.used() < 2 || st.room() < 2) goto stack_err;
    p = st.sp - 2;
    wr32(p, rd16(p));
    st.sp += 2;
    NEXT();
  }
  OP(TRUNC8) {  // the low byte is the first byte of the item
    if (!st.has4()) goto stack_err;
    st.sp -= 3;
    NEXT();
  }
  OP(TRUNC16) {
    if (!st.has4()) goto stack_err;
    st.sp -= 2;
    NEXT();
  }
  OP(STORE32) {
    if (!st.pop2(a, b)) goto stack_err;
    st.sp -= 4;
    if (!(p = at(a, 4))) goto mem_err;
    wr32(p, b);
    space.note_store(a, 4);
    THEN(JMP);
    NEXT();
  }
  OP(STORE16) {
    if (st.used() < 6) goto stack_err;
    st.sp -= 6;
    a = rd32(st.sp);
    if (!(p = at(a, 2))) goto mem_err;
    std::memcpy(p, st.sp + 4, 2);
    space.note_store(a, 2);
    NEXT();
  }
  OP(STORE8) {
    if (st.used() < 5) goto stack_err;
    st.sp -= 5;
    a = rd32(st.sp);
    if (!(p = at(a, 1))) goto mem_err;
    *p = st.sp[4];
    space.note_store(a, 1);
    NEXT();
  }
  OP(LOAD32) {
    if (!st.has4()) goto stack_err;
    a = rd32(st.sp - 4);
    if (!(p = at(a, 4))) goto mem_err;
    std::memcpy(st.sp - 4, p, 4);
    THEN(STORE32);
    THEN(PUSHFP);
    NEXT();
  }
  OP(LOAD16) {
    if (!st.has4()) goto stack_err;
    a = rd32(st.sp - 4);
    if (!(p = at(a, 2))) goto mem_err;
    std::memcpy(st.sp - 4, p, 2);
    st.sp -= 2;
    NEXT();
  }
  OP(LOAD8) {
    if (!st.has4()) goto stack_err;
    a = rd32(st.sp - 4);
    if (!(p = at(a, 1))) goto mem_err;
    st.sp[-4] = *p;
    st.sp -= 3;
    NEXT();
  }
  OP(DROP) {
    if (!st.has4()) goto stack_err;
    st.sp -= 4;
    NEXT();
  }
  OP(NIP) {
    if (!st.pop2(a, b)) goto stack_err;
    st.put(b);
    NEXT();
  }

  // ---------------------------------------------------------- frame and result registers
  OP(SETFP) {
    fp = base + st.used() - rd32(code(ip));
    ip += 4;
    THEN(PUSHCT);
    THEN(NCALL);
    NEXT();
  }
  OP(POPFP) {
    if (!st.pop32(fp)) goto stack_err;
    THEN(PUSHRV);
    NEXT();
  }
  OP(PUSHFP) {
    if (!st.push32(fp)) goto stack_err;
    // Every parameter and local is addressed as PUSHFP, ADDC offset and, to
    // read it, LOAD32. Those two run here when they follow, with the checks
    // their own dispatch would make (code range, address), and no dispatch.
    if (ip >= code_hi || *code(ip) != OPC_ADDC) NEXT();
    a = fp + rd32(code(ip + 1));
    st.put(a);
    ip += 5;
    if (ip >= code_hi) NEXT();
    if (*code(ip) != OPC_LOAD32) {
      if (*code(ip) == OPC_PUSHFP) goto local_step;
      NEXT();
    }
    ++ip;
    if (!(p = at(a, 4))) goto mem_err;
    b = rd32(p);
    // The local's value is often the b of a two-operand instruction that
    // follows, or its a, with a PUSHC c in between that gives the b.
    if (ip < code_hi) {
      op = *code(ip);
      if (kBinary[op] && st.has8()) {
        ++ip;
        st.put(b);
        st.sp -= 4;
        GOTO_BINARY(op);
      }
      if (op == OPC_PUSHC && ip + 5 < code_hi && kBinary[*code(ip + 5)] && st.room4()) {
        st.put(b);
        op = *code(ip + 5);
        b = rd32(code(ip + 1));
        wr32(st.sp, b);
        ip += 6;
        GOTO_BINARY(op);
      }
    }
    st.put(b);
    THEN(PUSHFP);
    NEXT();
  }
  // After PUSHFP, ADDC k (the address of a local on the stack): the statement
  // "x := y + c" or "x := y - c" as PUSHFP, ADDC k2, LOAD32, PUSHC c, ADD or
  // SUB, STORE32. It runs in one step when its bytes lie in the code range and
  // none of its checks can fail; the stack bytes it passes over are left as
  // the separate instructions leave them. Otherwise the instructions run one
  // by one.
  local_step:
    if (ip + 13 < code_hi && code(ip)[1] == OPC_ADDC && code(ip)[6] == OPC_LOAD32 &&
        code(ip)[7] == OPC_PUSHC && (code(ip)[12] == OPC_ADD || code(ip)[12] == OPC_SUB) &&
        code(ip)[13] == OPC_STORE32 && st.room8()) {
      v = fp + rd32(code(ip + 2));
      uint8_t* from = at(v, 4);
      uint8_t* to = at(a, 4);
      if (from && to) {
        wr32(st.sp, v);
        b = rd32(code(ip + 8));
        v = rd32(from);
        v = code(ip)[12] == OPC_ADD ? v + b : v - b;
        wr32(st.sp, v);
        wr32(st.sp + 4, b);
        wr32(to, v);
        space.note_store(a, 4);
        st.sp -= 4;
        ip += 14;
        NEXT();
      }
    }
    ++ip;  // the PUSHFP that begins the value, its fetch checked above
    goto L_PUSHFP;
  OP(RESETSP) {
    v = fp + rd32(code(ip)) - base;
    ip += 4;
    if (v > st.size()) goto stack_err;
    st.sp = st.lo + v;
    THEN(POPFP);
    THEN(RET);
    NEXT();
  }
  OP(ALLOC) {
    v = st.used() + rd32(code(ip));
    ip += 4;
    if (v > st.size()) goto stack_err;
    st.sp = st.lo + v;
    NEXT();
  }
  OP(POPRV) {
    if (!st.pop32(v)) goto stack_err;
    m.RV = int32_t(v);
    THEN(RESETSP);
    NEXT();
  }
  OP(PUSHRV) {
    if (!st.push32(uint32_t(m.RV))) goto stack_err;
    NEXT();
  }

  // ---------------------------------------------------------- control and calls
  OP(CALL) {
    target = rd32(code(ip));
    ip += 4;
  do_call:
    if (trace.empty()) {
      err = "OPC_CALL: call trace vector underflow";
      goto fail_text;
    }
    if (trace.back().type != QEL_CTT_SCRIPT) {
      err = "OPC_CALL: call_trace.type!=QEL_CTT_SCRIPT";
      goto fail_text;
    }
    trace.back().ctl_addr = script_ip(ip);
    if (!st.push32(script_ip(ip))) goto stack_err;
    ip = host_ip(target);
    if (below(ip)) goto bad_ip;
    STOP_CHECK();
    COUNT_ARRIVAL();
    NEXT();
  }
  OP(ICALL) {
    if (!(p = at(rd32(code(ip)), 4))) goto mem_err;
    target = rd32(p);
    if (target == 0xFFFFFFFFu) {
      err = "Unresolved reference (icall opcode)";
      goto fail_text;
    }
    patch(code(ip), OPC_CALL, target);
    space.note_store(script_ip(ip) - 1, 5);
    ip += 4;
    goto do_call;
  }
  OP(RET) {
    if (!st.pop32(v)) goto stack_err;
    if (v == 0) {
      if (trace.size() != depth) {
        err = "OPC_RET (addr=0): AMX call trace corrupted";
        goto fail_text;
      }
      trace.pop_back();
      store_registers(m, script_ip(ip), base + st.used(), fp);
      ended = true;
      return m.RV;
    }
    if (trace.empty()) {
      err = "OPC_RET: call trace vector underflow";
      goto fail_text;
    }
    a = trace.back().ctl_addr;
    trace.pop_back();
    if (a != v) {
      err = "OPC_RET: byte_ip!=call_trace.ctl_addr (AMX stack corrupt?)";
      goto fail_text;
    }
    ip = host_ip(v);
    if (below(ip)) goto bad_ip;
    STOP_CHECK();
    COUNT_ARRIVAL();
    NEXT();
  }
  OP(JMP) {
    const uintptr_t after = ip + 4;
    ip = host_ip(rd32(code(ip)));
    if (below(ip)) goto bad_ip;
    STOP_CHECK();
    COUNT_IF_BACK(after);
    NEXT();
  }
  OP(IJMP) {
    if (!(p = at(rd32(code(ip)), 4))) goto mem_err;
    target = rd32(p);
    if (target == 0xFFFFFFFFu) {
      err = "Unresolved reference (ijmp opcode)";
      goto fail_text;
    }
    patch(code(ip), OPC_JMP, target);
    space.note_store(script_ip(ip) - 1, 5);
    const uintptr_t after = ip + 4;
    ip = host_ip(target);
    if (below(ip)) goto bad_ip;
    STOP_CHECK();
    COUNT_IF_BACK(after);
    NEXT();
  }
  OP(JZ) {
    target = rd32(code(ip));
    ip += 4;
  do_jz:
    if (!st.pop32(v)) goto stack_err;
    if (v == 0) {
      const uintptr_t after = ip;
      ip = host_ip(target);
      if (below(ip)) goto bad_ip;
      STOP_CHECK();
      COUNT_IF_BACK(after);
    }
    NEXT();
  }
  OP(IJMPZ) {
    if (!(p = at(rd32(code(ip)), 4))) goto mem_err;
    target = rd32(p);
    if (target == 0xFFFFFFFFu) {
      err = "Unresolved reference (ijmpz opcode)";
      goto fail_text;
    }
    patch(code(ip), OPC_JZ, target);
    space.note_store(script_ip(ip) - 1, 5);
    ip += 4;
    goto do_jz;
  }
  OP(JNZ) {
    target = rd32(code(ip));
    ip += 4;
  do_jnz:
    if (!st.pop32(v)) goto stack_err;
    if (v != 0) {
      const uintptr_t after = ip;
      ip = host_ip(target);
      if (below(ip)) goto bad_ip;
      STOP_CHECK();
      COUNT_IF_BACK(after);
    }
    NEXT();
  }
  OP(IJMPNZ) {
    if (!(p = at(rd32(code(ip)), 4))) goto mem_err;
    target = rd32(p);
    if (target == 0xFFFFFFFFu) {
      err = "Unresolved reference (ijmpnz opcode)";
      goto fail_text;
    }
    patch(code(ip), OPC_JNZ, target);
    space.note_store(script_ip(ip) - 1, 5);
    ip += 4;
    goto do_jnz;
  }
  OP(NCALL) {
    v = rd32(code(ip));
    ip += 4;
    if (int32_t(v) < 0 || int32_t(v) >= n_natives) {
      std::snprintf(message_buffer, sizeof message_buffer,
                    "OPC_NCALL: n_native_func (%d) out of range (0...%d)", int32_t(v), n_natives);
      err = message_buffer;
      goto fail_text;
    }
    trace.push_back({QEL_CTT_NATIVE, int32_t(v), 0});
    store_registers(m, script_ip(ip), base + st.used(), fp);
    if (!natives[v].func) goto mem_err;
    amx_native_begin();
    m.RV = natives[v].func(int32_t(v), fp);
    amx_native_end();
    if (trace.empty() || trace.back().type != QEL_CTT_NATIVE) {
      err = "AMX call trace corrupt!";
      goto fail_text;
    }
    trace.pop_back();
    if (heat_hi && *heat->generation != heat_generation) goto pause;
    NEXT();
  }
  OP(PUSHCT) {
    v = rd32(code(ip));
    ip += 4;
    if (int32_t(v) < 0 || int32_t(v) >= func_count) {
      std::snprintf(message_buffer, sizeof message_buffer,
                    "OPC_PUSHCT: n_func (%d) out of range (0...%d)", int32_t(v), func_count);
      err = message_buffer;
      goto fail_text;
    }
    trace.push_back({QEL_CTT_SCRIPT, int32_t(v), 0});
    THEN(CALL);
    NEXT();
  }

  // ---------------------------------------------------------- integer arithmetic and logic
  OP(ADD) {
    POP_B();
  K_ADD:
    a = rd32(st.sp - 4);
    st.put(a + b);
    THEN(STORE32);
    NEXT();
  }
  OP(SUB) {
    POP_B();
  K_SUB:
    a = rd32(st.sp - 4);
    st.put(a - b);
    THEN(STORE32);
    NEXT();
  }
  OP(MUL) {
    POP_B();
  K_MUL:
    a = rd32(st.sp - 4);
    st.put(a * b);
    NEXT();
  }
  OP(MULS) {
    POP_B();
  K_MULS:
    a = rd32(st.sp - 4);
    st.put(a * b);
    NEXT();
  }
  OP(DIV) {
    POP_B();
  K_DIV:
    a = rd32(st.sp - 4);
    if (b == 0) {
      err = "Division by zero (div opcode)";
      goto fail_text;
    }
    st.put(a / b);
    NEXT();
  }
  OP(DIVU) {
    POP_B();
  K_DIVU:
    a = rd32(st.sp - 4);
    if (b == 0) {
      err = "Division by zero (divu opcode)";
      goto fail_text;
    }
    st.put(a / b);
    NEXT();
  }
  OP(MOD) {
    POP_B();
  K_MOD:
    a = rd32(st.sp - 4);
    if (b == 0) {
      err = "Division by zero (mod opcode)";
      goto fail_text;
    }
    st.put(a % b);
    NEXT();
  }
  OP(DIVS) {
    POP_B();
  K_DIVS:
    a = rd32(st.sp - 4);
    if (b == 0) {
      err = "Division by zero (divs opcode)";
      goto fail_text;
    }
    st.put(amx_divs(a, b));
    NEXT();
  }
  OP(MODS) {
    POP_B();
  K_MODS:
    a = rd32(st.sp - 4);
    if (b == 0) {
      err = "Division by zero (mods opcode)";
      goto fail_text;
    }
    st.put(amx_mods(a, b));
    NEXT();
  }
  OP(AND) {
    POP_B();
  K_AND:
    a = rd32(st.sp - 4);
    st.put(a & b);
    THEN(STORE32);
    NEXT();
  }
  OP(OR) {
    POP_B();
  K_OR:
    a = rd32(st.sp - 4);
    st.put(a | b);
    NEXT();
  }
  OP(XOR) {
    POP_B();
  K_XOR:
    a = rd32(st.sp - 4);
    st.put(a ^ b);
    NEXT();
  }
  OP(SHL) {
    POP_B();
  K_SHL:
    a = rd32(st.sp - 4);
    st.put(a << (b & 31));
    NEXT();
  }
  OP(SHR) {
    POP_B();
  K_SHR:
    a = rd32(st.sp - 4);
    st.put(a >> (b & 31));
    NEXT();
  }
  OP(SAR) {
    POP_B();
  K_SAR:
    a = rd32(st.sp - 4);
    st.put(uint32_t(int32_t(a) >> (b & 31)));
    NEXT();
  }
  OP(IDX2) {
    POP_B();
  K_IDX2:
    a = rd32(st.sp - 4);
    st.put(a + 2 * b);
    NEXT();
  }
  OP(IDX4) {
    POP_B();
  K_IDX4:
    a = rd32(st.sp - 4);
    st.put(a + 4 * b);
    THEN(LOAD32);
    NEXT();
  }
  OP(IDXN) {
    if (!st.pop2(a, b)) goto stack_err;
    st.put(a + b * rd32(code(ip)));
    ip += 4;
    NEXT();
  }

  // ---------------------------------------------------------- one operand
  OP(NOT) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, ~rd32(p));
    NEXT();
  }
  OP(LNOT) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, truth(rd32(p) == 0));
    NEXT();
  }
  OP(NEG) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, 0u - rd32(p));
    NEXT();
  }
  OP(ADDC) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, rd32(p) + rd32(code(ip)));
    ip += 4;
    NEXT();
  }
  OP(SUBC) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, rd32(p) - rd32(code(ip)));
    ip += 4;
    NEXT();
  }
  OP(SHL1) OP(SHL2) OP(SHL3) OP(SHL4) OP(SHL5) OP(SHL6) OP(SHL7) OP(SHL8) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, rd32(p) << (op - OPC_SHL1 + 1));
    NEXT();
  }

  // ---------------------------------------------------------- floats
  OP(FADD) {
    POP_B();
  K_FADD:
    a = rd32(st.sp - 4);
    st.put(amx_fadd(a, b));
    THEN(STORE32);
    NEXT();
  }
  OP(FSUB) {
    POP_B();
  K_FSUB:
    a = rd32(st.sp - 4);
    st.put(amx_fsub(a, b));
    NEXT();
  }
  OP(FMUL) {
    POP_B();
  K_FMUL:
    a = rd32(st.sp - 4);
    st.put(amx_fmul(a, b));
    THEN(STORE32);
    NEXT();
  }
  OP(FDIV) {
    POP_B();
  K_FDIV:
    a = rd32(st.sp - 4);
    if (as_float(b) == 0.0f) {
      err = "Division by zero (fdiv opcode)";
      goto fail_text;
    }
    st.put(amx_fdiv(a, b));
    NEXT();
  }
  OP(FMOD) {
    POP_B();
  K_FMOD:
    a = rd32(st.sp - 4);
    if (as_float(b) == 0.0f) {
      err = "Division by zero (fmod opcode)";
      goto fail_text;
    }
    st.put(as_bits(std::fmod(as_float(a), as_float(b))));
    NEXT();
  }
  OP(FNEG) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, rd32(p) ^ 0x80000000u);
    NEXT();
  }
  OP(I2F) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, as_bits(float(int32_t(rd32(p)))));
    NEXT();
  }
  OP(F2I) {
    if (!(p = st.peek32())) goto stack_err;
    wr32(p, amx_f2i(as_float(rd32(p))));
    NEXT();
  }

  // ---------------------------------------------------------- comparisons
  OP(EQ) {
    POP_B();
  K_EQ:
    a = rd32(st.sp - 4);
    cond = a == b;
    goto compare_done;
  }
  OP(NE) {
    POP_B();
  K_NE:
    a = rd32(st.sp - 4);
    cond = a != b;
    goto compare_done;
  }
  OP(LT) {
    POP_B();
  K_LT:
    a = rd32(st.sp - 4);
    cond = int32_t(a) < int32_t(b);
    goto compare_done;
  }
  OP(GT) {
    POP_B();
  K_GT:
    a = rd32(st.sp - 4);
    cond = int32_t(a) > int32_t(b);
    goto compare_done;
  }
  OP(LE) {
    POP_B();
  K_LE:
    a = rd32(st.sp - 4);
    cond = int32_t(a) <= int32_t(b);
    goto compare_done;
  }
  OP(GE) {
    POP_B();
  K_GE:
    a = rd32(st.sp - 4);
    cond = int32_t(a) >= int32_t(b);
    goto compare_done;
  }
  OP(FLT) {
    POP_B();
  K_FLT:
    a = rd32(st.sp - 4);
    cond = as_float(a) < as_float(b);
    goto compare_done;
  }
  OP(FGT) {
    POP_B();
  K_FGT:
    a = rd32(st.sp - 4);
    cond = as_float(a) > as_float(b);
    goto compare_done;
  }
  OP(FLE) {
    POP_B();
  K_FLE:
    a = rd32(st.sp - 4);
    cond = as_float(a) <= as_float(b);
    goto compare_done;
  }
  OP(FGE) {
    POP_B();
  K_FGE:
    a = rd32(st.sp - 4);
    cond = as_float(a) >= as_float(b);
    goto compare_done;
  }
  OP(LTU) {
    POP_B();
  K_LTU:
    a = rd32(st.sp - 4);
    cond = a < b;
    goto compare_done;
  }
  OP(GTU) {
    POP_B();
  K_GTU:
    a = rd32(st.sp - 4);
    cond = a > b;
    goto compare_done;
  }
  OP(LEU) {
    POP_B();
  K_LEU:
    a = rd32(st.sp - 4);
    cond = a <= b;
    goto compare_done;
  }
  OP(GEU) {
    POP_B();
  K_GEU:
    a = rd32(st.sp - 4);
    cond = a >= b;
    goto compare_done;
  }

  // A comparison's result: where a direct conditional jump follows, it takes
  // the result without the push and pop (its fetch checked as its own).
  compare_done:
    if (ip < code_hi && (*code(ip) == OPC_JZ || *code(ip) == OPC_JNZ)) {
      st.put(truth(cond));
      st.sp -= 4;
      target = rd32(code(ip + 1));
      if (cond == (*code(ip) == OPC_JNZ)) {
        const uintptr_t after = ip + 5;
        ip = host_ip(target);
        if (below(ip)) goto bad_ip;
        STOP_CHECK();
        COUNT_IF_BACK(after);
      } else {
        ip += 5;
      }
      NEXT();
    }
    st.put(truth(cond));
    NEXT();

  // An arrival in a warm line counts at its address.
  heat_warm: {
    uint8_t* const heat_at = reinterpret_cast<uint8_t*>(heat_map + ip);
    if (*heat_at < heat_limit)
      ++*heat_at;
    else if (*heat_at != AMX_HEAT_NEVER)
      goto pause;
    NEXT();
  }

#if !QEL_COMPUTED_GOTO
      default:
        goto bad_op;
    }
  }
#endif
#undef OP
#undef NEXT
#undef FETCH
#undef THEN
#undef FUZZ_STEP
#undef STOP_CHECK
#undef COUNT_ARRIVAL_IF
#undef COUNT_ARRIVAL
#undef COUNT_IF_BACK
#undef QEL_KEEP_ORDER

pause:
  store_registers(m, script_ip(ip), base + st.used(), fp);
  return 0;

  // ---------------------------------------------------------- failures
bad_op:
  err = kBadOpcode;
  goto fail_text;
bad_ip:
  // Inside the range the host set but outside the script memory: an address fault.
  err = m.max_code > m.min_code && script_ip(ip) - m.min_code < m.max_code - m.min_code ? SC_GENERIC_EXCEPTION
                                                                             : kBadIp;
  goto fail_text;
stack_err:
  err = SC_STACK_BOUNDS;
  goto fail_text;
stopped:
  store_registers(m, script_ip(ip), base + st.used(), fp);
  amx_stop(m);
mem_err:
  err = SC_GENERIC_EXCEPTION;
fail_text:
  store_registers(m, script_ip(ip), base + st.used(), fp);
  m.fail(err);
}

// ------------------------------------------------------------ stopping runs

std::atomic<uint32_t> SC_StopReason{SC_STOP_NONE};
std::atomic<uint64_t> amx_run_mark{0};
uint64_t amx_run_serial = 0;

namespace {

std::atomic<uint32_t> watch_ms{0};
std::atomic<bool> watch_started{false};
int host_depth = 0;  // nested host calls in progress (main thread only)

// Samples the mark: the time between samples that found script code of the
// same outermost host call running adds up, and at the limit that call stops.
void watch_loop() {
  using clock = std::chrono::steady_clock;
  uint64_t serial = 0;
  clock::duration script{};
  clock::time_point last = clock::now();
  for (;;) {
    const uint32_t ms = watch_ms.load(std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms == 0 ? 100 : std::clamp(ms / 8, 5u, 100u)));
    const uint64_t mark = amx_run_mark.load(std::memory_order_relaxed);
    const clock::time_point now = clock::now();
    const clock::duration step = now - last;
    last = now;
    if (ms == 0 || mark >> 1 != serial) {
      serial = mark >> 1;
      script = {};
      continue;
    }
    if (!(mark & 1) || script < clock::duration{}) continue;
    script += step;
    if (script < std::chrono::milliseconds(ms)) continue;
    script = clock::duration{-1};  // once per host call
    uint32_t none = SC_STOP_NONE;
    SC_StopReason.compare_exchange_strong(none, SC_STOP_WATCH);
    // The call may have ended meanwhile: the stop is not meant for the next one.
    if (amx_run_mark.load() >> 1 != serial) {
      uint32_t watch = SC_STOP_WATCH;
      SC_StopReason.compare_exchange_strong(watch, SC_STOP_NONE);
    }
  }
}

// A host call in progress, for the watch: the outermost one begins a new
// serial; each runs script code until it ends (a nested one, called by a
// native, gives the native its mark back).
struct HostCall {
  uint64_t outer;
  HostCall() : outer(amx_run_mark.load(std::memory_order_relaxed)) {
    if (host_depth++ == 0) {
      if (SC_StopReason.load(std::memory_order_relaxed) == SC_STOP_WATCH) {
        uint32_t watch = SC_STOP_WATCH;
        SC_StopReason.compare_exchange_strong(watch, SC_STOP_NONE);
      }
      ++amx_run_serial;
    }
    amx_native_end();
  }
  ~HostCall() {
    if (--host_depth == 0) amx_native_begin();  // no script code runs
    else amx_run_mark.store(outer, std::memory_order_relaxed);
  }
};

}  // namespace

void SC_RequestStop() noexcept { SC_StopReason.store(SC_STOP_SIGNAL); }

void SC_ClearStop() noexcept { SC_StopReason.store(SC_STOP_NONE); }

bool SC_StopPending() noexcept { return amx_stop_due(); }

void SC_WatchRuns(uint32_t ms) {
  watch_ms.store(ms);
  if (ms && !watch_started.exchange(true)) std::thread(watch_loop).detach();
}

void amx_stop(SC_AMX& m) {
  if (SC_StopReason.load() == SC_STOP_WATCH) {
    std::snprintf(message_buffer, sizeof message_buffer, SC_STOP_TIMEOUT, watch_ms.load() / 1000.0);
    m.fail(message_buffer);
  }
  m.fail(SC_STOP_REQUESTED);
}

// ------------------------------------------------------------ the machine

void SC_AMX::init(const char* machine_name, uint32_t base, uint32_t size) {
  call_trace.clear();
  error[0] = '\0';
  name = machine_name;
  stack_base = base;
  stack_top = base + size - 1;
  SP = FP = base;
  IP = 0;
  RV = 0;
  min_code = max_code = 0;
}

void SC_AMX::fail(const char* text) {
  std::snprintf(error, sizeof error, "%s error (AMX '%s' at %08X)", text, name ? name : "", IP);
  dump("$qel_ct.txt");
  SP = FP = stack_base;
  throw static_cast<const char*>(error);
}

namespace {

// True when the stack lies in the script memory and [sp, sp + n) lies in it.
bool stack_fits(const SC_AMX& m, uint32_t sp, uint32_t n) {
  const ScriptSpace& space = ScriptSpace::get();
  if (m.stack_top < m.stack_base || !space.contains(m.stack_base, m.stack_top - m.stack_base + 1))
    return false;
  return sp >= m.stack_base && uint64_t(sp) + n <= uint64_t(m.stack_top) + 1;
}

}  // namespace

int32_t SC_AMX::execute_words(int32_t n_func, const uint32_t* words, int count) {
  if (n_func < 0 || n_func >= func_count) {
    std::snprintf(message_buffer, sizeof message_buffer,
                  "SC_AMX::execute: n_func (%d) out of range (0...%d)", n_func, func_count);
    fail(message_buffer);
  }
  const func_data& f = func_table[n_func];
  const uint32_t saved_fp = FP, saved_sp = SP, saved_ip = IP;

  // The parameter block: the bytes of the words given, zeros after them.
  const uint32_t bytes = f.par_bytes > 0 ? uint32_t(f.par_bytes) : 0;
  if (!stack_fits(*this, SP, bytes)) fail(SC_STACK_BOUNDS);
  uint8_t* block = ScriptSpace::get().host(SP, bytes);
  const uint32_t given = count > 0 ? uint32_t(count) * 4 : 0;
  const uint32_t copied = given < bytes ? given : bytes;
  if (copied) std::memcpy(block, words, copied);
  if (bytes > copied) std::memset(block + copied, 0, bytes - copied);
  FP = SP;
  SP += bytes;

  SC_HostCallFunc = n_func;
  const uint8_t* slot = ScriptSpace::get().try_host(f.entry_slot, 4);
  if (!slot) fail(SC_GENERIC_EXCEPTION);
  uint32_t entry;
  std::memcpy(&entry, slot, 4);

  const HostCall watched;
  int32_t result = _call(entry);
  FP = saved_fp;
  SP = saved_sp;
  IP = saved_ip;
  return result;
}

int32_t SC_AMX::_call(uint32_t entry) {
  CT_Stub trace("SC_AMX::_call");
  if (entry == 0xFFFFFFFFu) {
    const char* fname = SC_HostCallFunc >= 0 && SC_HostCallFunc < func_count
                            ? func_table[SC_HostCallFunc].name
                            : nullptr;
    std::snprintf(message_buffer, sizeof message_buffer,
                  "Unresolved reference (host app call to '%s')", fname ? fname : "");
    fail(message_buffer);
  }
  try {
    if (!stack_fits(*this, SP, 4)) fail(SC_STACK_BOUNDS);
    ScriptSpace::get().store<uint32_t>(SP, 0);  // the return address that ends the run
    SP += 4;
    IP = entry;
    call_trace.push_back({QEL_CTT_MAIN, SC_HostCallFunc, 0});
    if (SC_TranslateCode) return amx_run_translated(*this, call_trace.size());
    bool ended;
    return amx_run(*this, call_trace.size(), -1, ended);
  } catch (const char*) {
    throw;  // the machine's own errors, a nested run's, a native's own texts
  } catch (...) {
    fail(SC_GENERIC_EXCEPTION);
  }
}

}  // namespace script
