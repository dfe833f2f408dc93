// The machine's translated form.
//
// The compiler's code is stack code: a statement like "s := s + (i ^ j)"
// becomes a dozen pushes, loads and pops. The machine translates each stretch
// of code it enters (a block: from its first instruction along the code,
// through unconditional jumps and over calls, to a return, a transfer or an
// instruction it does not translate) into ops over the frame: each op names
// its operands and its result as byte offsets from the frame pointer at the
// block's entry (the frame base) or as immediates, so "s := s + (i ^ j)" is
// two ops. A call's return comes back to the op after the call when the
// frame is as the call left it.
//
// What the block does to memory and registers is what the instructions do:
// every stack item that is read is where the instructions would have put it.
// Constants, frame addresses and local values are carried along unwritten
// while nothing can see them (the translation's "pending" items); they are
// written before a store through a computed address, a call, a native, a
// branch and wherever an op may stop the block. The only bytes that differ
// are dead ones above SP, which the instructions would have left behind.
//
// A block is entered through its guard, which checks that every stack byte
// and every SP the block may reach lies in the machine's stack, so the ops
// themselves check nothing of the stack. Where an op finds something that
// the plain loop would report (a bad address, a division by zero, a broken
// call trace, an unresolved slot), it writes the pending items, puts the
// registers where the instruction found them and hands the instruction to
// the plain loop, which runs it and raises the failure with its own text. The
// plain loop also runs, one instruction at a time, whatever is not
// translated (narrow items, code outside the range).
//
// Setting QEL_XL_DUMP in the environment prints each block as it is made.
//
// Translations are dropped when the bytes they were made from may change:
// a store into them (by an op, by the plain loop, or through the script
// space's host pointers, which a native may write through), a self-patching
// instruction rewriting itself, a new compile, a new code range. A dropped
// block's guard sends whoever links to it back to be linked anew.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/amx_internal.h"
#include "script/opcodes.h"
#include "script/space.h"
#include "script/tables.h"

namespace script {

uint32_t SC_TranslateAfter = 32;

namespace {

// ------------------------------------------------------------ the ops

// The two-operand instructions that translate one to one: name, opcode,
// result from a and b, and when the instruction fails (the plain loop then
// runs it and reports it).
#define XL_BINARY(X)                                                   \
  X(ADD, OPC_ADD, a + b, false)                                        \
  X(SUB, OPC_SUB, a - b, false)                                        \
  X(MUL, OPC_MUL, a * b, false)                                        \
  X(DIV, OPC_DIV, a / b, b == 0)                                       \
  X(MOD, OPC_MOD, a % b, b == 0)                                       \
  X(DIVS, OPC_DIVS, amx_divs(a, b), b == 0)                            \
  X(MODS, OPC_MODS, amx_mods(a, b), b == 0)                            \
  X(FADD, OPC_FADD, amx_fadd(a, b), false)         \
  X(FSUB, OPC_FSUB, amx_fsub(a, b), false)         \
  X(FMUL, OPC_FMUL, amx_fmul(a, b), false)         \
  X(FDIV, OPC_FDIV, amx_fdiv(a, b), as_float(b) == 0.0f) \
  X(AND, OPC_AND, a & b, false)                                        \
  X(OR, OPC_OR, a | b, false)                                          \
  X(XOR, OPC_XOR, a ^ b, false)                                        \
  X(SHL, OPC_SHL, a << (b & 31), false)                                \
  X(SHR, OPC_SHR, a >> (b & 31), false)                                \
  X(SAR, OPC_SAR, uint32_t(int32_t(a) >> (b & 31)), false)             \
  X(IDX2, OPC_IDX2, a + 2 * b, false)                                  \
  X(IDX4, OPC_IDX4, a + 4 * b, false)

// The comparisons: name, opcode, relation.
#define XL_COMPARE(X)                               \
  X(EQ, OPC_EQ, a == b)                             \
  X(NE, OPC_NE, a != b)                             \
  X(LT, OPC_LT, int32_t(a) < int32_t(b))            \
  X(GT, OPC_GT, int32_t(a) > int32_t(b))            \
  X(LE, OPC_LE, int32_t(a) <= int32_t(b))           \
  X(GE, OPC_GE, int32_t(a) >= int32_t(b))           \
  X(FLT, OPC_FLT, as_float(a) < as_float(b))        \
  X(FGT, OPC_FGT, as_float(a) > as_float(b))        \
  X(FLE, OPC_FLE, as_float(a) <= as_float(b))       \
  X(FGE, OPC_FGE, as_float(a) >= as_float(b))       \
  X(LTU, OPC_LTU, a < b)                            \
  X(GTU, OPC_GTU, a > b)                            \
  X(LEU, OPC_LEU, a <= b)                           \
  X(GEU, OPC_GEU, a >= b)

// The one-operand instructions: name, opcode, result from a.
#define XL_UNARY(X)                                 \
  X(NOT, OPC_NOT, ~a)                               \
  X(LNOT, OPC_LNOT, truth(a == 0))                  \
  X(NEG, OPC_NEG, 0u - a)                           \
  X(FNEG, OPC_FNEG, a ^ 0x80000000u)                \
  X(I2F, OPC_I2F, as_bits(float(int32_t(a))))       \
  X(F2I, OPC_F2I, amx_f2i(as_float(a)))

// Two dependent float operations as one op, the first's result kept out of
// memory (a dead temporary): (a A b) B c, the second with an immediate c.
// The order of the pairs is fixed: A major, B minor, FADD, FSUB, FMUL.
#define XL_FCHAIN(X)                                                  \
  X(FADD, FADD) X(FADD, FSUB) X(FADD, FMUL) X(FSUB, FADD) X(FSUB, FSUB) \
  X(FSUB, FMUL) X(FMUL, FADD) X(FMUL, FSUB) X(FMUL, FMUL)
// The float ops that update a frame slot in place (x := x + y, x := x * c,
// x := (x + y) * c): inside a loop, the slot's value is kept in one of two
// float registers from one such op to the next (see cache_loop_slots).
// Operation, form (FF, FI), the form's number for the bits rule.
#define XL_FREG_SIMPLE(X) X(FADD, FF, 0) X(FADD, FI, 1) X(FSUB, FF, 0) X(FSUB, FI, 1) X(FMUL, FF, 0) X(FMUL, FI, 1)
#define XL_FREG_CHAIN(X, A, B) X(A, B, FF, 0) X(A, B, FI, 1)
// A single operation's forms by where operand a comes from and where the
// result goes besides memory (M: memory alone, 0 and 1: the registers).
#define XL_FREG_FORMS(X, O, FORM, N)                                                                  \
  X(O, FORM, N, fr0, fr0, R0) X(O, FORM, N, fr1, fr1, R1) X(O, FORM, N, XR_MEM, fr0, MR0)               \
  X(O, FORM, N, XR_MEM, fr1, MR1) X(O, FORM, N, fr0, frx, R0M) X(O, FORM, N, fr1, frx, R1M)           \
  X(O, FORM, N, fr0, fr1, R0R1) X(O, FORM, N, fr1, fr0, R1R0)

// The integer ops that update a frame slot in place, kept in one of two
// integer registers through a loop the same way: name, 1 when b is an
// immediate; and a loop's step with its test (AJ*), by comparison.
#define XL_IREG_OPS(X) X(ADD_FF, 0) X(ADD_FI, 1) X(SUB_FF, 0) X(SUB_FI, 1) X(AND_FF, 0) X(AND_FI, 1) \
  X(OR_FF, 0) X(OR_FI, 1) X(XOR_FF, 0) X(XOR_FI, 1)

// Additions and subtractions next to a result (see fuse_results): RA takes
// operand a from the result register, RR also makes its result the result
// and returns, RARR both. Operation, form, 1 when b is an immediate.
#define XL_RESULT_OPS(X) X(ADD, FF, 0) X(ADD, FI, 1) X(SUB, FF, 0) X(SUB, FI, 1)

// Two dependent integer operations as one op the same way: (a A b) B c.
// The order: A major, B minor, as listed in XL_IOPS.
#define XL_IOPS(X, A) X(A, ADD) X(A, SUB) X(A, MUL) X(A, AND) X(A, OR) X(A, XOR) X(A, SHL) X(A, SHR) X(A, SAR)
#define XL_ICHAIN(X)                                                                              \
  XL_IOPS(X, ADD) XL_IOPS(X, SUB) XL_IOPS(X, MUL) XL_IOPS(X, AND) XL_IOPS(X, OR) XL_IOPS(X, XOR) \
  XL_IOPS(X, SHL) XL_IOPS(X, SHR) XL_IOPS(X, SAR)
constexpr int kIOps = 9;
#define XB(N, O, E, Z) \
  inline uint32_t xi_##N(uint32_t a, uint32_t b) { return (E); }
XL_BINARY(XB)
#undef XB
// The operation of an integer kind kept in a register (XL_IREG_OPS).
#define XK(N)                                                                      \
  inline uint32_t xk_##N##_FF(uint32_t a, uint32_t b) { return xi_##N(a, b); } \
  inline uint32_t xk_##N##_FI(uint32_t a, uint32_t b) { return xi_##N(a, b); }
XK(ADD) XK(SUB) XK(AND) XK(OR) XK(XOR)
#undef XK
inline uint32_t xl_FADD(uint32_t a, uint32_t b) { return amx_fadd(a, b); }
inline uint32_t xl_FSUB(uint32_t a, uint32_t b) { return amx_fsub(a, b); }
inline uint32_t xl_FMUL(uint32_t a, uint32_t b) { return amx_fmul(a, b); }

// The same in float registers, for the ops' fast path: a result that is not
// NaN is the one the bits rule gives, so only a NaN takes the rule's path.
// Floats are read and written as they lie in memory (a load or a store of a
// float register copies its bits), so a chain of them through the frame
// does not pass through integer registers.
template <int O>
constexpr bool xf_is() {
  return O == OPC_FADD || O == OPC_FSUB || O == OPC_FMUL || O == OPC_FDIV;
}
template <int O>
inline float xf_op(float a, float b) {
  if constexpr (O == OPC_FADD) return a + b;
  if constexpr (O == OPC_FSUB) return a - b;
  if constexpr (O == OPC_FMUL) return a * b;
  return a / b;
}
template <int O>
constexpr auto xf_bits() {
  if constexpr (O == OPC_FADD) return &amx_fadd;
  else if constexpr (O == OPC_FSUB) return &amx_fsub;
  else if constexpr (O == OPC_FMUL) return &amx_fmul;
  else return &amx_fdiv;
}
// When the instruction fails (the plain loop then reports it).
template <int O>
inline bool xf_fails(float b) {
  if constexpr (O == OPC_FDIV) return b == 0.0f;
  return false;
}
inline float rdf(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void wrf(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// Every op kind. F: a frame operand (an offset from the frame base); I: an
// immediate; the first letter is operand a, the second b.
#define XL_KINDS(X)                                                                           \
  X(GUARD) X(DEAD) X(MOV) X(MOVI) X(LEA) X(LDRV) X(RVF) X(RVI) X(JNZ_F) X(JZ_F) X(JUMP) X(GOTO) \
  X(LOAD_F) X(LOAD_I) X(LOAD_X4I) X(LOAD_X4F) X(LOAD_XN) X(STORE_FF) X(STORE_FI) X(STORE_IF) X(STORE_II) \
  X(LDN_F) X(LDN_I) X(LDN_L) X(STN_F) X(STN_I) X(STN_L)                                       \
  X(STORE_KF) X(STORE_KI) X(POPFP_CHK) X(POPFP_RV) X(POPFP_DYN) X(PUSHCT) X(PCALL) X(PCALL_L) X(CALL) X(RET)     \
  X(RET_F) X(RET_I) X(NCALL) X(NCALL_R) X(NCALL_L) X(IPATCH) X(EXIT) X(RLOAD)

// Every op kind in XKind's order, as XL_ITEM(name) for the XL_ITEM of the
// place that lists them (the enum, the dump's names, the handlers' table).
#define XK_B(N, O, E, Z) XL_ITEM(N##_FF) XL_ITEM(N##_FI) XL_ITEM(N##_IF)
#define XK_C(N, O, E)                                                                        \
  XL_ITEM(N##_FF) XL_ITEM(N##_FI) XL_ITEM(N##_IF) XL_ITEM(J##N##_FF) XL_ITEM(J##N##_FI)       \
  XL_ITEM(J##N##_IF) XL_ITEM(JN##N##_FF) XL_ITEM(JN##N##_FI) XL_ITEM(JN##N##_IF) XL_ITEM(AJ##N)
#define XK_U(N, O, E) XL_ITEM(N##_F)
#define XK_F(A, B) XL_ITEM(A##_##B##_FF) XL_ITEM(A##_##B##_FI)
#define XK_I(A, B) XL_ITEM(I##A##_##B##_FF) XL_ITEM(I##A##_##B##_FI)
#define XK_RS2(O, FORM, N, SRC, DST, S) XL_ITEM(O##_##FORM##_##S)
#define XK_RS(O, FORM, N) XL_FREG_FORMS(XK_RS2, O, FORM, N)
#define XK_RC2(A, B, FORM, N) XL_ITEM(A##_##B##_##FORM##_R0) XL_ITEM(A##_##B##_##FORM##_R1)
#define XK_RC(A, B) XL_FREG_CHAIN(XK_RC2, A, B)
#define XK_RV(N, FORM, I) XL_ITEM(N##_##FORM##_RA) XL_ITEM(N##_##FORM##_RR) XL_ITEM(N##_##FORM##_RARR)
#define XK_IR(K, I) XL_ITEM(K##_I0) XL_ITEM(K##_I1)
#define XK_IA(N, O, E) XL_ITEM(AJ##N##_I0) XL_ITEM(AJ##N##_I1)
#define XL_EVERY_KIND                                                                                       \
  XL_KINDS(XL_ITEM) XL_BINARY(XK_B) XL_COMPARE(XK_C) XL_UNARY(XK_U) XL_FCHAIN(XK_F) XL_ICHAIN(XK_I)         \
  XL_FREG_SIMPLE(XK_RS) XL_FCHAIN(XK_RC) XL_RESULT_OPS(XK_RV) XL_IREG_OPS(XK_IR) XL_COMPARE(XK_IA)

enum XKind : uint16_t {
#define XL_ITEM(k) K_##k,
  XL_EVERY_KIND
#undef XL_ITEM
  K_COUNT
};

struct XBlock;

// One op: 64 bytes, laid out one after another in the order they run, so
// that an op goes on to the next by stepping the pointer. Which fields mean
// what depends on the kind; `ip`, `sp`, `fp` and the pending items are the
// state before the instruction the op begins with, where the plain loop
// takes over when the op stops.
struct XOp {
  const void* h = nullptr;  // the handler
  XOp* alt = nullptr;       // a branch's target; the block a transfer goes on to
  int32_t a = 0, b = 0, d = 0;
  uint16_t kind = 0;
  uint16_t nlz = 0;  // the pending items before it: the block's lazies[lz, lz + nlz)
  union {
    struct {
      int32_t c;  // loads: the first pending byte; stores, POPFP: SP after; add-and-branch: the bound
      uint32_t e;  // loads: bytes of pending items from c (0: none)
    };
    XBlock* blk;  // the guard: its block
  };
  uint32_t ip = 0;         // the instruction this op begins with
  uint32_t tip = 0;        // where a transfer goes on (its target, the next instruction)
  int32_t sp = 0, fp = 0;  // SP and FP before it, as offsets from the frame base
  uint32_t lz = 0;
  uint32_t idx = 0;  // its place in the block
  XOp() : c(0), e(0) {}
};
static_assert(sizeof(XOp) == 64);
static_assert(K_FSUB_FMUL_FI - K_FADD_FADD_FF == (1 * 3 + 2) * 2 + 1, "the chain kinds' order");
static_assert(K_ISUB_AND_FI - K_IADD_ADD_FF == (1 * kIOps + 3) * 2 + 1, "the chain kinds' order");
static_assert(K_SUB_FI_RARR - K_ADD_FF_RA == 3 * 3 + 2, "the result kinds' order");
static_assert(K_FADD_FF_R1R0 - K_FADD_FF_R0 == 7, "the register forms' order");

inline XBlock* block_of(const XOp* op) { return (op - op->idx)->blk; }

// A stack item that the translation has not written yet.
enum : uint8_t { P_MEM, P_CONST, P_ADDR, P_LOCAL };
struct XLazy {
  int32_t slot;  // its place, as a frame offset
  uint8_t kind;  // P_CONST: the value v; P_ADDR: frame base + v; P_LOCAL: the word at frame offset v
  int32_t v;
};

struct XBlock {
  uint32_t start = 0;
  int32_t d0 = 0;  // SP - FP at entry
  std::vector<XOp> ops;  // ops[0] is the guard
  std::vector<XLazy> lazies;
  std::vector<std::pair<uint32_t, uint32_t>> src;  // the code bytes translated, [lo, hi)
  // Branches of other blocks linked straight to this one's guard, with the
  // transfer each goes through otherwise.
  std::vector<std::pair<XOp*, XOp*>> incoming;
  bool dead = false;
  int fails = 0;     // entries refused by the guard
  int variants = 0;  // translations at this address for other entry SPs
};

// All translations, for the code range of the machine that made them.
struct XCache {
  bool ready = false;
  uint32_t min_code = 0, max_code = 0;
  uint32_t lo = 0, hi = 0;          // addresses whose instructions can be translated
  std::vector<XBlock*> entry;       // by address - lo: the block that starts there
  std::vector<uint8_t> map;         // by address - lo + 4: a translated instruction byte
  std::vector<uint8_t> pages;       // by (address - lo) >> WATCH_PAGE_BITS: a page with one
  std::vector<uint8_t> heat;        // by address - lo: arrivals there once its line warmed, 255 once translated
  std::vector<uint8_t> lines;       // by line_of(address): arrivals left in a cold line, as AmxHeat has it
  uint32_t heat_generation = 0;     // counts new heat maps
  uint32_t after = 0;               // SC_TranslateAfter as the maps were counted
  uint8_t limit = 0;                // heat_limit() then
  AmxHeat run_heat{};               // the maps for the plain loop
  std::vector<std::unique_ptr<XBlock>> blocks, dropped;
  size_t op_total = 0;
  size_t dead_live = 0;  // blocks dropped but still in `blocks`
  uint32_t hits = 0;  // the script space's watch count already dealt with
  uint32_t serial = 0;  // counts drops and new code ranges
  int active = 0;     // translated runs in progress
};

XCache cache;
const void* const* labels = nullptr;

uint8_t heat_limit() { return uint8_t(std::min<uint32_t>(SC_TranslateAfter, AMX_HEAT_NEVER - 1)); }
// The index in cache.lines of the line that holds addr (lo <= addr < hi).
inline uint32_t line_of(uint32_t addr) { return (addr >> AMX_HEAT_LINE_BITS) - (cache.lo >> AMX_HEAT_LINE_BITS); }
// A line as it starts cold.
inline uint8_t line_cold() { return std::min(cache.limit, AMX_LINE_COLD); }

constexpr size_t kMaxBlockOps = 400;
constexpr size_t kMaxPending = 12;  // stack items left unwritten at an instruction's start
constexpr size_t kMaxTracked = 32;  // stack items the translation keeps track of

// Frame offsets wrap as the 32-bit addresses they stand for.
constexpr int32_t wadd(int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); }
constexpr size_t kMaxTotalOps = size_t(1) << 21;
constexpr int kMaxGuardFails = 8;
constexpr int kMaxVariants = 4;
#ifdef OSTRUN_FUZZ_BUILD
constexpr bool kInnerLinks = false;  // every loop passes a guard, which counts the fuzz budget
#else
constexpr bool kInnerLinks = true;
#endif

// ------------------------------------------------------------ dropping translations

void drop(XBlock* b) {
  if (b->dead) return;
  b->dead = true;
  ++cache.dead_live;
  ++cache.serial;
  for (auto [branch, transfer] : b->incoming)
    if (branch->alt == &b->ops[0]) {
      branch->alt = transfer;
      transfer->alt = nullptr;
    }
  b->incoming.clear();
  b->ops[0].h = labels[K_DEAD];
  b->ops[0].kind = K_DEAD;
  if (b->start >= cache.lo && b->start < cache.hi && cache.entry[b->start - cache.lo] == b) {
    cache.entry[b->start - cache.lo] = nullptr;
    cache.heat[b->start - cache.lo] = 255;  // translated anew at the next arrival
  }
}

// Moves dropped blocks out of the live list; frees them when no run is in
// progress, after clearing every link that leads into them.
void sweep() {
  // Nothing dropped since the last sweep: nothing to do, however many blocks live.
  if (cache.dead_live == 0 && (cache.active > 0 || cache.dropped.empty())) return;
  cache.dead_live = 0;
  auto& live = cache.blocks;
  auto mid = std::stable_partition(live.begin(), live.end(), [](const auto& b) { return !b->dead; });
  for (auto it = mid; it != live.end(); ++it) {
    cache.op_total -= (*it)->ops.size();
    cache.dropped.push_back(std::move(*it));
  }
  live.erase(mid, live.end());
  if (cache.active > 0 || cache.dropped.empty()) return;
  auto clear = [](XOp*& p) {
    if (p && block_of(p)->dead) p = nullptr;
  };
  for (auto& b : live) {
    std::erase_if(b->incoming, [](const auto& in) { return block_of(in.first)->dead; });
    for (XOp& op : b->ops) switch (op.kind) {
        case K_GOTO:
          clear(op.alt);
          break;
        case K_CALL:
        case K_PCALL:
        case K_PCALL_L:
          clear(op.alt);
          break;
        case K_POPFP_DYN:
          clear(op.alt);
          break;
        default:
          break;
      }
  }
  cache.dropped.clear();
}

// Drops every block made from a byte of [lo, hi).
void drop_range(uint32_t lo, uint32_t hi) {
  bool any = false;
  for (auto& b : cache.blocks) {
    if (b->dead) continue;
    for (auto [s, e] : b->src)
      if (s < hi && lo < e) {
        drop(b.get());
        any = true;
        break;
      }
  }
  if (any) sweep();
}

void drop_all() {
  for (auto& b : cache.blocks) drop(b.get());
  sweep();
}

// What take_watch does when the watch saw something.
[[gnu::noinline]] void take_watch_hits() {
  ScriptSpace& space = ScriptSpace::get();
  cache.hits = space.watch_hits();
  uint32_t lo, hi;
  space.take_watch_range(lo, hi);
  if (lo >= hi) return;
  drop_range(lo, hi);
  // New code there: it is cold again, with the whole of its lines (the
  // counts at their addresses start anew when they warm).
  const uint32_t from = std::max(lo, cache.lo), to = std::min(hi, cache.hi);
  if (from < to) std::fill(cache.lines.begin() + line_of(from), cache.lines.begin() + line_of(to - 1) + 1, line_cold());
}

// Takes what the script space's watch saw since the last look.
inline void take_watch() {
  if (ScriptSpace::get().watch_hits() != cache.hits) take_watch_hits();
}

void sync_range(const SC_AMX& m);

// Makes the cache serve machine m's code range.
inline void sync(const SC_AMX& m) {
  if (cache.ready && m.min_code == cache.min_code && m.max_code == cache.max_code) [[likely]] {
    take_watch();
    if (cache.op_total > kMaxTotalOps) drop_all();
    if (cache.after != SC_TranslateAfter) [[unlikely]] {
      // Counted against another limit: every line starts cold.
      cache.after = SC_TranslateAfter;
      cache.run_heat.limit = cache.limit = heat_limit();
      std::fill(cache.lines.begin(), cache.lines.end(), line_cold());
    }
    return;
  }
  sync_range(m);
}

// sync for a new code range.
[[gnu::noinline]] void sync_range(const SC_AMX& m) {
  ScriptSpace& space = ScriptSpace::get();
  drop_all();
  ++cache.serial;
  cache.ready = true;
  cache.min_code = m.min_code;
  cache.max_code = m.max_code;
  // As the plain loop fetches: from the range's start (not below the script
  // memory) to its end (with room for an operand before the end of the memory).
  cache.lo = m.min_code < ARENA_BASE ? ARENA_BASE : m.min_code;
  cache.hi = m.max_code > space.end() - 4 ? space.end() - 4 : m.max_code;
  if (cache.hi < cache.lo) cache.hi = cache.lo;
  const uint32_t len = cache.hi - cache.lo;
  cache.entry.assign(len, nullptr);
  cache.map.assign(size_t(len) + 12, 0);
  cache.after = SC_TranslateAfter;
  cache.limit = heat_limit();
  cache.heat.assign(len, 0);
  cache.lines.assign(len ? line_of(cache.hi - 1) + 1 : 0, line_cold());
  ++cache.heat_generation;
  // The plain loop's view: by host code address (the arena is page-aligned,
  // so lines of script and of host addresses are the same).
  const uintptr_t origin = reinterpret_cast<uintptr_t>(space.host(ARENA_BASE, 0)) - ARENA_BASE;
  cache.run_heat.lo = origin + cache.lo;
  cache.run_heat.hi = origin % (uintptr_t(1) << AMX_HEAT_LINE_BITS) == 0 ? origin + cache.hi : cache.run_heat.lo;
  cache.run_heat.lines = reinterpret_cast<uintptr_t>(cache.lines.data()) - (origin >> AMX_HEAT_LINE_BITS) -
                         (cache.lo >> AMX_HEAT_LINE_BITS);
  cache.run_heat.map = reinterpret_cast<uintptr_t>(cache.heat.data()) - cache.run_heat.lo;
  cache.run_heat.limit = cache.limit;
  cache.run_heat.generation = &cache.heat_generation;
  cache.pages.assign((size_t(len) >> ScriptSpace::WATCH_PAGE_BITS) + 2, 0);
  space.set_watch(cache.lo, len, cache.map.data() + 4, cache.pages.data());
  uint32_t lo, hi;
  space.take_watch_range(lo, hi);
  cache.hits = space.watch_hits();
}

// ------------------------------------------------------------ translation

struct Item {
  uint8_t kind;
  int32_t slot;
  int32_t v;
  bool known;  // P_MEM only: the slot was written with frame base + v
};

class Translator {
 public:
  Translator(uint32_t start, int32_t d0) : mem_(ScriptSpace::get().try_host(ARENA_BASE, 0)) {
    blk_ = std::make_unique<XBlock>();
    blk_->start = start;
    blk_->d0 = d0;
    sp_ = d0;
    wmin_ = std::min(d0, 0);
    wmax_ = std::max(d0, 0);
  }

  std::unique_ptr<XBlock> run() {
    ip_ = blk_->start;
    snap(ip_);
    emit(K_GUARD);
    trace();
    // The branches out of the trace go on in this block too, while it has
    // room: each from the state the branch left (every item written).
    for (size_t i = 0; kInnerLinks && i < stubs_.size() && ops_.size() < kMaxBlockOps / 2; ++i) {
      Stub& st = stubs_[i];
      ip_ = st.addr;
      sp_ = st.sp;
      fp_ = st.fp;
      vs_.clear();
      last_value_ = -1;
      st.resolved = true;
      if (const Visit* v = find_visit(ip_)) {
        alt_[st.op] = v->op;
        continue;
      }
      alt_[st.op] = int32_t(ops_.size());
      falls_ = true;  // the branch flows into what comes next
      trace();
    }
    finish();
    return std::move(blk_);
  }

 private:
  // Translates from ip_ until the code leaves this stretch. The stretch
  // closes a loop only on itself (a loop entered from another stretch is
  // translated again, so that its test and step stay together).
  void trace() {
    const int32_t first_visit = int32_t(visits_.size());
    for (;;) {
      if (ops_.size() >= kMaxBlockOps || ++insns_ > int(4 * kMaxBlockOps)) {
        end_goto(ip_);
        break;
      }
      if (ip_ < cache.lo || ip_ >= cache.hi) {
        end_exit(ip_);
        break;
      }
      if (canonical()) {
        if (const Visit* v = find_visit(ip_, first_visit); v && kInnerLinks && v->op < int32_t(ops_.size())) {
          link_next(v->op);
          break;
        }
        auto [it, fresh] = visit_head_.try_emplace(ip_, -1);
        visits_.push_back({ip_, int32_t(ops_.size()), sp_, fp_, it->second});
        it->second = int32_t(visits_.size() - 1);
        last_visit_ = int32_t(ops_.size());
      }
      if (!step()) break;
    }
  }

  struct Visit {
    uint32_t ip;
    int32_t op, sp, fp;
    int32_t prev;  // the visit before it at the same address (-1: none)
  };

  uint8_t* code(uint32_t addr) const { return mem_ + (addr - ARENA_BASE); }
  bool fetchable(uint32_t addr) const { return addr >= cache.lo && addr < cache.hi; }
  uint8_t opcode_at(uint32_t addr) const { return fetchable(addr) ? *code(addr) : 0; }

  // ---------------------------------------------------------- abstract stack

  size_t pending() const {
    size_t n = 0;
    for (const Item& it : vs_) n += it.kind != P_MEM;
    return n;
  }
  bool canonical() const {
    for (const Item& it : vs_)
      if (it.kind != P_MEM) return false;
    return true;
  }
  // The latest visit of `addr` in the current state, among visits from index `from` on.
  const Visit* find_visit(uint32_t addr, int32_t from = 0) const {
    auto it = visit_head_.find(addr);
    for (int32_t i = it == visit_head_.end() ? -1 : it->second; i >= from; i = visits_[size_t(i)].prev)
      if (visits_[size_t(i)].sp == sp_ && visits_[size_t(i)].fp == fp_) return &visits_[size_t(i)];
    return nullptr;
  }
  void touch(int64_t lo, int64_t hi) {
    wmin_ = std::min(wmin_, lo);
    wmax_ = std::max(wmax_, hi);
  }
  void set_sp(int32_t sp) {
    sp_ = sp;
    touch(sp, sp);
  }
  void push(uint8_t kind, int32_t v, bool known = false) {
    vs_.push_back({kind, sp_, v, known});
    set_sp(wadd(sp_, 4));
  }
  // The top item; an item below the block's first push is in memory.
  Item pop() {
    set_sp(wadd(sp_, -4));
    if (vs_.empty()) return {P_MEM, sp_, 0, false};
    Item it = vs_.back();
    vs_.pop_back();
    return it;
  }
  // Item i from the top (0: the top), brought into vs_ when it lies below it.
  Item* peek(size_t i) {
    while (vs_.size() <= i) {
      const int32_t below = wadd(vs_.empty() ? sp_ : vs_.front().slot, -4);
      vs_.insert(vs_.begin(), Item{P_MEM, below, 0, false});
      touch(below, below);
    }
    return &vs_[vs_.size() - 1 - i];
  }

  static bool overlap(int64_t a, int64_t b) { return a < b + 4 && b < a + 4; }

  // Writes item i to its slot.
  void materialize(size_t i) {
    Item it = vs_[i];
    if (it.kind == P_MEM) return;
    vs_[i].kind = P_MEM;
    vs_[i].known = it.kind == P_ADDR;
    prepare_write(it.slot, i);
    if (it.kind == P_CONST) {
      XOp& op = emit(K_MOVI);
      op.a = it.v;
      op.d = it.slot;
    } else if (it.kind == P_ADDR) {
      XOp& op = emit(K_LEA);
      op.a = it.v;
      op.d = it.slot;
    } else {
      XOp& op = emit(K_MOV);
      op.a = it.v;
      op.d = it.slot;
    }
    touch(it.slot, int64_t(it.slot) + 4);
  }
  // Before the frame bytes [o, o + 4) are written: the pending items that
  // read them, or that should lie under them, are written first.
  void prepare_write(int32_t o, size_t except = size_t(-1)) {
    for (size_t i = 0; i < vs_.size(); ++i) {
      if (i == except || vs_[i].kind == P_MEM) continue;
      if ((vs_[i].kind == P_LOCAL && overlap(vs_[i].v, o)) || overlap(vs_[i].slot, o)) materialize(i);
    }
  }
  bool write_needs_prepare(int32_t o) const {
    for (const Item& it : vs_)
      if (it.kind != P_MEM && ((it.kind == P_LOCAL && overlap(it.v, o)) || overlap(it.slot, o)))
        return true;
    return false;
  }
  // Writes every pending item but the top `keep`.
  void materialize_all(size_t keep = 0) {
    for (size_t i = 0; i + keep < vs_.size(); ++i)
      if (vs_[i].kind == P_LOCAL) materialize(i);
    for (size_t i = 0; i + keep < vs_.size(); ++i) materialize(i);
  }
  // The frame bytes of pending items, for the loads that might read them.
  void pending_range(int32_t& from, uint32_t& bytes) const {
    int64_t lo = INT32_MAX, hi = INT32_MIN;
    for (const Item& it : vs_)
      if (it.kind != P_MEM) {
        lo = std::min<int64_t>(lo, it.slot);
        hi = std::max<int64_t>(hi, int64_t(it.slot) + 4);
      }
    from = lo < hi ? int32_t(lo) : 0;
    bytes = lo < hi ? uint32_t(std::min<int64_t>(hi - lo, INT32_MAX)) : 0;
  }

  // An operand: true for an immediate (in v), false for a frame offset (in v).
  bool operand(const Item& it, int32_t& v) {
    v = it.kind == P_CONST ? it.v : it.kind == P_LOCAL ? it.v : it.slot;
    return it.kind == P_CONST;
  }

  // ---------------------------------------------------------- emission

  void snap(uint32_t addr) {
    cur_ip_ = addr;
    snap_sp_ = sp_;
    snap_fp_ = fp_;
    snap_lz_ = uint32_t(blk_->lazies.size());
    for (const Item& it : vs_)
      if (it.kind != P_MEM) blk_->lazies.push_back({it.slot, it.kind, it.v});
    snap_nlz_ = uint16_t(blk_->lazies.size() - snap_lz_);
  }
  // Ops after which the code does not go on to the next op. A call does:
  // its return comes back to the op after it.
  static bool terminal(XKind k) {
    return k == K_GOTO || k == K_EXIT || k == K_RET || k == K_IPATCH || k == K_POPFP_DYN ||
           k == K_JUMP;
  }
  XOp& emit(XKind k) {
    const int32_t i = int32_t(ops_.size());
    ops_.emplace_back();
    alt_.push_back(-1);
    falls_ = !terminal(k);
    XOp& op = ops_.back();
    op.idx = uint32_t(i);
    op.kind = k;
    op.ip = cur_ip_;
    op.sp = snap_sp_;
    op.fp = snap_fp_;
    op.lz = snap_lz_;
    op.nlz = snap_nlz_;
    return op;
  }
  void mark(uint32_t addr, uint32_t len) {
    std::fill_n(cache.map.begin() + (addr - cache.lo + 4), len, uint8_t(1));
    for (uint32_t a = addr; a < addr + len; ++a)
      cache.pages[(a - cache.lo) >> ScriptSpace::WATCH_PAGE_BITS] = 1;
    auto& src = blk_->src;
    if (!src.empty() && src.back().second == addr)
      src.back().second = addr + len;
    else
      src.push_back({addr, addr + len});
  }

  // The block goes on in the block at `addr`.
  void end_goto(uint32_t addr) {
    materialize_all();
    XOp& op = emit(K_GOTO);
    op.tip = addr;
    op.sp = sp_;
    op.fp = fp_;
    op.nlz = 0;
    op.d = -1;
  }
  // The plain loop runs the instruction at `addr`.
  void end_exit(uint32_t addr) {
    materialize_all();
    snap(addr);
    emit(K_EXIT);
  }
  // The code goes on at op index i (of this block, already emitted).
  void link_next(int32_t i) {
    if (!falls_) return;
    XOp& op = emit(K_JUMP);
    op.nlz = 0;
    alt_.back() = i;
  }
  // A branch of op i to `addr`: an op of this block where the state
  // matches, else a transfer to the block there.
  void branch_to(size_t i, uint32_t addr) {
    if (kInnerLinks && canonical())
      if (const Visit* v = find_visit(addr); v && v->op < int32_t(ops_.size())) {
        alt_[i] = v->op;
        return;
      }
    stubs_.push_back({i, addr, sp_, fp_});
  }

  void finish() {
    if (falls_) end_exit(ip_);  // not reached: every block ends in a transfer
    fuse_add_branches();
    fuse_member_loads();
    fuse_float_chains();
    fuse_int_chains();
    mark_native_returns();
    fuse_calls();
    fuse_results();
    cache_loop_slots();
    for (const Stub& st : stubs_) {
      if (st.resolved) continue;
      XOp& op = emit(K_GOTO);
      op.tip = st.addr;
      op.sp = st.sp;
      op.fp = st.fp;
      op.nlz = 0;
      op.d = int32_t(st.op);  // the branch, linked straight to the block once known
      alt_[st.op] = int32_t(ops_.size() - 1);
    }
    XOp& guard = ops_[0];
    if (wmin_ >= INT32_MIN && wmax_ <= INT32_MAX && wmax_ - wmin_ <= INT32_MAX) {
      guard.a = int32_t(wmin_);
      guard.b = int32_t(wmax_ - wmin_);
    } else {
      guard.a = 0;
      guard.b = INT32_MAX;  // wider than any stack: every entry goes to the plain loop
    }
    guard.d = blk_->d0;
    guard.tip = uint32_t(std::max(insns_, 1));  // the instructions it was made from
    guard.ip = blk_->start;
    guard.sp = blk_->d0;
    guard.fp = 0;
    guard.nlz = 0;
    guard.blk = blk_.get();
    blk_->ops = std::move(ops_);
    auto& ops = blk_->ops;
    for (size_t i = 0; i < ops.size(); ++i) {
      XOp& op = ops[i];
      op.idx = uint32_t(i);
      op.h = labels[op.kind];
      if (alt_[i] >= 0) op.alt = &ops[size_t(alt_[i])];
    }
  }

  // ---------------------------------------------------------- instructions

  // Translates the instruction at ip_; false when the block ends with it.
  bool step() {
    const uint32_t at = ip_;
    const uint8_t opc = *code(at);
    if (!opcode_valid(opc)) {
      end_exit(at);
      return false;
    }
    const uint32_t len = uint32_t(opcode_length(opc));
    const uint32_t k = len == 5 ? rd32(code(at + 1)) : 0;
    // Few items stay pending: every op's state lists them. Deep items that
    // are written need no tracking (they are found in memory again).
    if (pending() > kMaxPending) materialize_all(4);
    if (vs_.size() > kMaxTracked) {
      size_t drop = 0;
      while (drop < vs_.size() - kMaxTracked / 2 && vs_[drop].kind == P_MEM) ++drop;
      vs_.erase(vs_.begin(), vs_.begin() + std::ptrdiff_t(drop));
    }
    // A self-patching instruction's op reads its bytes when it runs: they are
    // not the translation's, and rewriting them drops nothing.
    if (opc != OPC_ICALL && opc != OPC_IJMP && opc != OPC_IJMPZ && opc != OPC_IJMPNZ) mark(at, len);
    snap(at);
    ip_ = at + len;
    switch (opc) {
      case OPC_PUSHC:
        push(P_CONST, int32_t(k));
        return true;
      case OPC_PUSHFP:
        push(P_ADDR, fp_);
        return true;
      case OPC_DROP:
        pop();
        return true;
      case OPC_NIP: {
        Item b = pop();
        Item a = pop();
        if (b.kind == P_MEM) {
          prepare_write(a.slot);
          XOp& op = emit(K_MOV);
          op.a = b.slot;
          op.d = a.slot;
        }
        b.slot = a.slot;
        vs_.push_back(b);
        set_sp(wadd(sp_, 4));
        return true;
      }
      case OPC_ADDC:
      case OPC_SUBC:
        return add_const(opc == OPC_ADDC ? k : 0u - k);
      case OPC_SHL1: case OPC_SHL2: case OPC_SHL3: case OPC_SHL4:
      case OPC_SHL5: case OPC_SHL6: case OPC_SHL7: case OPC_SHL8:
        push(P_CONST, opc - OPC_SHL1 + 1);
        return binary(OPC_SHL, at);
      case OPC_LOAD32:
        return load(at);
      case OPC_STORE32:
        return store(at);
      case OPC_SETFP:
        fp_ = wadd(sp_, -int64_t(k));
        return true;
      case OPC_POPFP:
        return popfp(at);
      case OPC_RESETSP:
      case OPC_ALLOC: {
        materialize_all();
        const int32_t to = wadd(opc == OPC_RESETSP ? fp_ : sp_, k);
        // The items wholly below the new SP stay known; the rest are gone.
        while (!vs_.empty() && int64_t(vs_.back().slot) + 4 > to) vs_.pop_back();
        if (!vs_.empty() && int64_t(vs_.back().slot) + 4 != to) vs_.clear();
        if (to > sp_) vs_.clear();
        set_sp(to);
        return true;
      }
      case OPC_POPRV: {
        Item* t = peek(0);
        if (t->kind == P_ADDR) materialize(vs_.size() - 1);
        Item v = pop();
        int32_t x;
        XOp& op = emit(operand(v, x) ? K_RVI : K_RVF);
        op.a = x;
        return true;
      }
      case OPC_PUSHRV: {
        prepare_write(sp_);
        XOp& op = emit(K_LDRV);
        op.d = sp_;
        push(P_MEM, 0);
        last_value_ = int32_t(ops_.size() - 1);
        return true;
      }
      case OPC_PUSHCT:
        return pushct(at, k);
      case OPC_CALL:
        materialize_all();
        call(K_CALL, at, k, 0);
        return true;
      case OPC_ICALL:
      case OPC_IJMP:
      case OPC_IJMPZ:
      case OPC_IJMPNZ: {
        materialize_all();
        snap(at);
        XOp& op = emit(K_IPATCH);
        op.a = opc;
        op.b = opc == OPC_ICALL ? OPC_CALL : opc == OPC_IJMP ? OPC_JMP : opc == OPC_IJMPZ ? OPC_JZ : OPC_JNZ;
        return false;
      }
      case OPC_JMP:
        ip_ = k;
        return true;
      case OPC_JZ:
      case OPC_JNZ:
        return cond_jump(opc == OPC_JNZ, k);
      case OPC_RET: {
        if (peek(0)->kind != P_MEM) materialize(vs_.size() - 1);
        materialize_all();
        snap(at);
        pop();
        XOp& op = emit(K_RET);
        (void)op;
        return false;
      }
      case OPC_NCALL: {
        materialize_all();
        snap(at);
        XOp& op = emit(K_NCALL);
        op.a = int32_t(k);
        op.tip = ip_;
        return true;
      }
      case OPC_IDXN: {
        Item* b = peek(0);
        if (b->kind == P_CONST) {
          b->v = int32_t(uint32_t(b->v) * k);
        } else {
          if (b->kind == P_ADDR) materialize(vs_.size() - 1);
          Item* bb = peek(0);
          int32_t x;
          operand(*bb, x);
          prepare_write(bb->slot, vs_.size() - 1);
          XOp& op = emit(K_MUL_FI);
          op.a = x;
          op.b = int32_t(k);
          op.d = bb->slot;
          bb->kind = P_MEM;
          bb->known = false;
        }
        return binary(OPC_ADD, at);
      }
      case OPC_LOAD8:
      case OPC_LOAD16:
        return narrow_load(opc, at);
      case OPC_TRUNC8:
      case OPC_TRUNC16:
        return narrow_store(opc, at);
      case OPC_MULS:
        return binary(OPC_MUL, at);
      case OPC_DIVU:
        return binary(OPC_DIV, at);
      case OPC_NOT: case OPC_LNOT: case OPC_NEG: case OPC_FNEG: case OPC_I2F: case OPC_F2I:
        return unary(opc);
      default:
        if (is_binary(opc) || is_compare(opc)) return binary(opc, at);
        // Narrow items, the float remainder: the plain loop runs them.
        ip_ = at;
        end_exit(at);
        return false;
    }
  }

  static bool is_binary(uint8_t opc) {
    switch (opc) {
#define XB(N, O, E, Z) case O:
      XL_BINARY(XB)
#undef XB
      return true;
      default:
        return false;
    }
  }
  static bool is_compare(uint8_t opc) {
    switch (opc) {
#define XC(N, O, E) case O:
      XL_COMPARE(XC)
#undef XC
      return true;
      default:
        return false;
    }
  }
  // The result of a two-operand instruction on constants; false where it fails.
  static bool fold(uint8_t opc, uint32_t a, uint32_t b, uint32_t& r) {
    switch (opc) {
#define XB(N, O, E, Z) \
  case O:              \
    if (Z) return false; \
    r = (E);           \
    return true;
#define XC(N, O, E) \
  case O:           \
    r = truth(E);   \
    return true;
      XL_BINARY(XB) XL_COMPARE(XC)
#undef XB
#undef XC
      default:
        return false;
    }
  }
  // jump: 0 for the value, 1 for a branch when it holds, 2 when it fails.
  static uint16_t kind_of(uint8_t opc, bool a_imm, bool b_imm, int jump) {
    const int form = a_imm ? 2 : b_imm ? 1 : 0;
    switch (opc) {
#define XB(N, O, E, Z) \
  case O:              \
    return uint16_t(K_##N##_FF + form);
#define XC(N, O, E) \
  case O:           \
    return uint16_t((jump == 1 ? K_J##N##_FF : jump == 2 ? K_JN##N##_FF : K_##N##_FF) + form);
      XL_BINARY(XB) XL_COMPARE(XC)
#undef XB
#undef XC
      default:
        return K_EXIT;
    }
  }

  bool add_const(uint32_t k) {
    Item* t = peek(0);
    if (t->kind == P_CONST || t->kind == P_ADDR) {
      t->v = int32_t(uint32_t(t->v) + k);
      return true;
    }
    push(P_CONST, int32_t(k));
    return binary(OPC_ADD, cur_ip_);
  }

  bool unary(uint8_t opc) {
    Item* t = peek(0);
    if (t->kind == P_CONST) {
      const uint32_t a = uint32_t(t->v);
      switch (opc) {
#define XU(N, O, E) \
  case O:           \
    t->v = int32_t(E); \
    break;
        XL_UNARY(XU)
#undef XU
      }
      return true;
    }
    if (t->kind == P_ADDR) materialize(vs_.size() - 1);
    Item x = pop();
    int32_t v;
    operand(x, v);
    prepare_write(x.slot);
    uint16_t kind = K_EXIT;
    switch (opc) {
#define XU(N, O, E) \
  case O:           \
    kind = K_##N##_F; \
    break;
      XL_UNARY(XU)
#undef XU
    }
    XOp& op = emit(XKind(kind));
    op.a = v;
    op.d = x.slot;
    push(P_MEM, 0);
    last_value_ = int32_t(ops_.size() - 1);
    return true;
  }

  // A two-operand instruction (or comparison) at `at`; a comparison followed
  // by a direct conditional jump becomes one branch.
  bool binary(uint8_t opc, uint32_t at) {
    peek(1);  // both items in vs_ (peek may grow it) before taking pointers
    Item* pb = &vs_[vs_.size() - 1];
    Item* pa = &vs_[vs_.size() - 2];
    if (pa->kind == P_CONST && pb->kind == P_CONST) {
      uint32_t r;
      if (fold(opc, uint32_t(pa->v), uint32_t(pb->v), r)) {
        pop();
        pop();
        push(P_CONST, int32_t(r));
        return true;
      }
    }
    if (pa->kind == P_ADDR && pb->kind == P_CONST &&
        (opc == OPC_ADD || opc == OPC_SUB || opc == OPC_IDX2 || opc == OPC_IDX4)) {
      uint32_t r = 0;
      fold(opc, uint32_t(pa->v), uint32_t(pb->v), r);
      const int32_t v = int32_t(r);
      pop();
      pop();
      push(P_ADDR, v);
      return true;
    }
    if (pb->kind == P_ADDR) materialize(vs_.size() - 1);
    if (peek(1)->kind == P_ADDR) materialize(vs_.size() - 2);
    const bool compare = is_compare(opc);
    const uint8_t next_opc = opcode_at(ip_);
    const bool fuse_jump = compare && (next_opc == OPC_JZ || next_opc == OPC_JNZ);
    const bool fuse_load = opc == OPC_IDX4 && next_opc == OPC_LOAD32;
    if (fuse_jump) materialize_all(2);
    Item b = pop();
    Item a = pop();
    int32_t av, bv;
    const bool a_imm = operand(a, av);
    const bool b_imm = operand(b, bv);
    if (a_imm && b_imm) {
      // A constant operation that fails: the plain loop reports it.
      vs_.push_back(a);
      vs_.push_back(b);
      set_sp(wadd(sp_, 8));
      ip_ = at;
      end_exit(at);
      return false;
    }
    if (fuse_jump) {
      const uint32_t target = rd32(code(ip_ + 1));
      mark(ip_, 5);
      ip_ += 5;
      // JNZ branches when the relation holds, JZ when it fails.
      XOp& op = emit(XKind(kind_of(opc, a_imm, b_imm, next_opc == OPC_JNZ ? 1 : 2)));
      op.a = av;
      op.b = bv;
      branch_to(ops_.size() - 1, target);
      return true;
    }
    if (fuse_load && !b_imm) {
      mark(ip_, 1);
      ip_ += 1;
      prepare_write(a.slot);
      XOp& op = emit(a_imm ? K_LOAD_X4I : K_LOAD_X4F);
      op.a = av;
      op.b = bv;
      op.d = a.slot;
      set_pending(op);
      push(P_MEM, 0);
      last_value_ = int32_t(ops_.size() - 1);
      return true;
    }
    prepare_write(a.slot);
    XOp& op = emit(XKind(kind_of(opc, a_imm, b_imm, 0)));
    op.a = av;
    op.b = bv;
    op.d = a.slot;
    push(P_MEM, 0);
    last_value_ = int32_t(ops_.size() - 1);
    return true;
  }

  // "x := x + c" and a branch on x against a constant (a loop's step and
  // test) make one op, where no link leads to the branch.
  void fuse_add_branches() {
    std::vector<bool> targeted = link_targets();
    for (size_t i = 1; i + 1 < ops_.size(); ++i) {
      XOp& add = ops_[i];
      XOp& br = ops_[i + 1];
      if (add.kind != K_ADD_FI || add.d != add.a || br.a != add.d || targeted[i + 1]) continue;
      uint16_t fused = 0;
      switch (br.kind) {
#define XC(N, O, E)   \
  case K_J##N##_FI:   \
    fused = K_AJ##N;  \
    break;
        XL_COMPARE(XC)
#undef XC
        default:
          continue;
      }
      add.kind = fused;
      add.c = br.b;
      alt_[i] = alt_[i + 1];
      erase_ops(i + 1, i + 2, targeted);
    }
  }

  // The ops that links lead to (branches, jumps): a fusion keeps them.
  std::vector<bool> link_targets() const {
    std::vector<bool> targeted(ops_.size() + 1, false);
    for (int32_t t : alt_)
      if (t >= 0) targeted[size_t(t)] = true;
    return targeted;
  }
  // Removes the ops [from, to), folded into the op before them.
  void erase_ops(size_t from, size_t to, std::vector<bool>& targeted) {
    const auto n = std::ptrdiff_t(to - from);
    ops_.erase(ops_.begin() + std::ptrdiff_t(from), ops_.begin() + std::ptrdiff_t(to));
    alt_.erase(alt_.begin() + std::ptrdiff_t(from), alt_.begin() + std::ptrdiff_t(to));
    targeted.erase(targeted.begin() + std::ptrdiff_t(from), targeted.begin() + std::ptrdiff_t(to));
    for (int32_t& t : alt_)
      if (t >= int32_t(from)) t -= int32_t(n);
    for (Stub& st : stubs_)
      if (st.op >= from) st.op -= size_t(n);
  }

  // A member of an array of structures, base[i].m: the index scaled, the
  // array's address added, the member's offset added and the load, as one
  // op (where no link leads into it). The temporaries it leaves unwritten
  // lie at and above SP afterwards; a load that reaches them goes to the
  // plain loop, as one that reaches pending items does.
  void fuse_member_loads() {
    std::vector<bool> targeted = link_targets();
    for (size_t i = 1; i + 2 < ops_.size(); ++i) {
      XOp& mul = ops_[i];
      const XOp& add = ops_[i + 1];
      if (mul.kind != K_MUL_FI || add.kind != K_ADD_IF || add.b != mul.d || add.d != wadd(mul.d, -4) ||
          targeted[i + 1])
        continue;
      size_t last = i + 2;
      int32_t offset = 0;
      if (ops_[last].kind == K_ADD_FI && ops_[last].a == add.d && ops_[last].d == add.d && !targeted[last]) {
        offset = ops_[last].b;
        ++last;
      }
      if (last >= ops_.size()) continue;
      const XOp& load = ops_[last];
      if (load.kind != K_LOAD_F || load.a != add.d || load.d != add.d || targeted[last]) continue;
      // The pending items the load may not read, and the two temporaries.
      int64_t lo = int64_t(add.d) - 3, hi = int64_t(mul.d) + 4;
      if (load.e) {
        lo = std::min<int64_t>(lo, load.c);
        hi = std::max<int64_t>(hi, int64_t(load.c) + load.e);
      }
      if (lo < INT32_MIN || hi - lo > INT32_MAX) continue;
      const int32_t index = mul.a;
      const uint32_t scale = uint32_t(mul.b);
      mul.kind = K_LOAD_XN;
      mul.a = int32_t(uint32_t(add.a) + uint32_t(offset));
      mul.b = index;
      mul.tip = scale;
      mul.d = add.d;
      mul.c = int32_t(lo);
      mul.e = uint32_t(hi - lo);
      erase_ops(i + 1, last + 1, targeted);
    }
  }

  // Which of a chain's operations (their FF kinds, in the chain kinds'
  // order) a kind is in the form `form` (0 FF, 1 FI), else -1.
  static int chain_op(uint16_t kind, int form, const uint16_t* forms, int n) {
    for (int i = 0; i < n; ++i)
      if (kind == forms[i] + form) return i;
    return -1;
  }

  // An operation whose result only the next one takes, with an immediate as
  // the next one's other operand: one op (of the kinds from `base`, first
  // major), the value kept out of memory. Float pairs round their results
  // as the two ops do, NaNs included.
  void fuse_chains(const uint16_t* forms, int n, uint16_t base) {
    std::vector<bool> targeted = link_targets();
    for (size_t i = 1; i + 1 < ops_.size(); ++i) {
      XOp& first = ops_[i];
      const XOp& second = ops_[i + 1];
      const int form = chain_op(first.kind, 0, forms, n) >= 0 ? 0 : 1;
      const int a = chain_op(first.kind, form, forms, n), b = chain_op(second.kind, 1, forms, n);
      if (a < 0 || b < 0 || second.a != first.d || targeted[i + 1]) continue;
      // The first result is dead only where the second takes it as its
      // popped stack item; a copy read from its slot (a load of that slot)
      // leaves it live below SP.
      if (second.a != wadd(second.sp, -8)) continue;
      first.kind = uint16_t(base + (a * n + b) * 2 + form);
      first.c = second.b;
      first.d = second.d;
      erase_ops(i + 1, i + 2, targeted);
    }
  }
  void fuse_float_chains() {
    static const uint16_t forms[3] = {K_FADD_FF, K_FSUB_FF, K_FMUL_FF};
    fuse_chains(forms, 3, K_FADD_FADD_FF);
  }
  // (i & 1023) - 512 is one op.
  void fuse_int_chains() {
    static const uint16_t forms[kIOps] = {K_ADD_FF, K_SUB_FF, K_MUL_FF, K_AND_FF, K_OR_FF,
                                          K_XOR_FF, K_SHL_FF, K_SHR_FF, K_SAR_FF};
    fuse_chains(forms, kIOps, K_IADD_ADD_FF);
  }

  // A call's or native's result taken at once as operand a of an addition or
  // a subtraction (b of an addition, swapped: the sum is the same), and such
  // a sum returned at once, go through the result register rather than
  // through their stack slot and back. The op after the result's push is
  // reached only from the call's op (its own checks passed, the result
  // register equal to the pushed value), where no link leads to it.
  void fuse_results() {
    std::vector<bool> targeted = link_targets();
    auto form = [](uint16_t k) {
      switch (k) {
#define XRV(N, FORM, I) \
  case K_##N##_##FORM:  \
    return int(K_##N##_##FORM##_RA);
        XL_RESULT_OPS(XRV)
#undef XRV
        default:
          return -1;
      }
    };
    for (size_t i = 1; i + 2 < ops_.size(); ++i) {
      const size_t push = ops_[i].kind == K_POPFP_RV ? i + 1 : ops_[i].kind == K_NCALL_R || ops_[i].kind == K_NCALL_L ? i + 2 : 0;
      if (!push || push + 1 >= ops_.size() || ops_[push].kind != K_LDRV || targeted[push + 1]) continue;
      if ((ops_[i].kind == K_NCALL_R || ops_[i].kind == K_NCALL_L) && !ops_[i].b) continue;
      XOp& x = ops_[push + 1];
      const int32_t slot = ops_[push].d;
      if (x.kind == K_ADD_FF && x.b == slot) std::swap(x.a, x.b);
      if (form(x.kind) >= 0 && x.a == slot) x.kind = uint16_t(form(x.kind));
    }
    for (size_t i = 1; i + 2 < ops_.size(); ++i) {
      XOp& x = ops_[i];
      const XOp& ret = ops_[i + 1];
      if (ret.kind != K_RET_F || ret.a != x.d || targeted[i + 1]) continue;
      int base = form(x.kind);
      int plus = 1;  // RR
      if (base < 0) {
        // An RA form: its RARR.
        for (int k = 0; k < 4 && base < 0; ++k) {
          const uint16_t ra = uint16_t(K_ADD_FF_RA + 3 * k);
          if (x.kind == ra) base = ra, plus = 2;
        }
      }
      if (base >= 0) x.kind = uint16_t(base + plus);
    }
  }

  // ---------------------------------------------------------- float registers

  // The register form of a float op with operand a from register `src` and
  // its result also to register `dst` (-1: memory alone); K_EXIT where it
  // has none. A chain has only the forms that update a register in place.
  static uint16_t reg_kind(uint16_t k, int src, int dst) {
    // The order of XL_FREG_FORMS, by [src + 1][dst + 1].
    static const int8_t form[3][3] = {{-1, 2, 3}, {4, 0, 6}, {5, 7, 1}};
    const int f = form[src + 1][dst + 1];
    switch (k) {
#define XRS(O, FORM, N) \
  case K_##O##_##FORM:  \
    return f < 0 ? uint16_t(K_EXIT) : uint16_t(K_##O##_##FORM##_R0 + f);
#define XRC2(A, B, FORM, N)    \
  case K_##A##_##B##_##FORM: \
    return src != dst || src < 0 ? uint16_t(K_EXIT) : uint16_t(src ? K_##A##_##B##_##FORM##_R1 : K_##A##_##B##_##FORM##_R0);
#define XRC(A, B) XL_FREG_CHAIN(XRC2, A, B)
      XL_FREG_SIMPLE(XRS) XL_FCHAIN(XRC)
#undef XRS
#undef XRC2
#undef XRC
      default:
        return K_EXIT;
    }
  }
  static bool simple_float(uint16_t k) {
    return k == K_FADD_FF || k == K_FADD_FI || k == K_FSUB_FF || k == K_FSUB_FI || k == K_FMUL_FF || k == K_FMUL_FI;
  }
  // Whether op can keep its result for `slot` in a register: a single
  // operation writing it, or a chain updating it in place.
  static bool reg_writer(const XOp& op, int32_t slot) {
    return op.d == slot && (simple_float(op.kind) || (reg_kind(op.kind, 0, 0) != K_EXIT && op.a == slot));
  }

  // Whether an op may run inside a loop that keeps frame slots in float
  // registers (it writes no memory but the frame bytes it names, calls
  // nothing and does not rebase the frame in the block), and those bytes,
  // [lo, hi).
  static bool loop_safe(const XOp& op, int64_t& lo, int64_t& hi) {
    lo = hi = 0;
    switch (op.kind) {
      case K_JNZ_F: case K_JZ_F: case K_JUMP: case K_GOTO: case K_EXIT: case K_RVF: case K_RVI:
#define XC(N, O, E) case K_J##N##_FF: case K_J##N##_FI: case K_J##N##_IF: \
                    case K_JN##N##_FF: case K_JN##N##_FI: case K_JN##N##_IF:
      XL_COMPARE(XC)
#undef XC
        return true;
      case K_STN_L:
        lo = op.a;
        hi = int64_t(op.a) + op.d;
        return true;
      case K_MOV: case K_MOVI: case K_LEA: case K_LDRV:
      case K_LOAD_F: case K_LOAD_I: case K_LOAD_X4I: case K_LOAD_X4F: case K_LOAD_XN:
      case K_LDN_F: case K_LDN_I: case K_LDN_L:
#define XB(N, O, E, Z) case K_##N##_FF: case K_##N##_FI: case K_##N##_IF:
#define XC(N, O, E) case K_##N##_FF: case K_##N##_FI: case K_##N##_IF: case K_AJ##N:
#define XU(N, O, E) case K_##N##_F:
#define XF(A, B) case K_##A##_##B##_FF: case K_##A##_##B##_FI:
#define XI(A, B) case K_I##A##_##B##_FF: case K_I##A##_##B##_FI:
      XL_BINARY(XB) XL_COMPARE(XC) XL_UNARY(XU) XL_FCHAIN(XF) XL_ICHAIN(XI)
#undef XB
#undef XC
#undef XU
#undef XF
#undef XI
        lo = op.d;
        hi = int64_t(op.d) + 4;
        return true;
      default:
        return false;
    }
  }

  // The integer register form (r: 0 or 1) of an op that updates a slot in
  // place; K_EXIT for the others.
  static uint16_t int_reg_kind(const XOp& op, int r) {
    if (op.a != op.d) return K_EXIT;
    switch (op.kind) {
#define XIR(K, I) \
  case K_##K:     \
    return uint16_t(r ? K_##K##_I1 : K_##K##_I0);
#define XIA(N, O, E) \
  case K_AJ##N:      \
    return uint16_t(r ? K_AJ##N##_I1 : K_AJ##N##_I0);
      XL_IREG_OPS(XIR) XL_COMPARE(XIA)
#undef XIR
#undef XIA
      default:
        return K_EXIT;
    }
  }

  // A loop-carried value (x := x * 0.999 + 0.001, s := s + t, a loop's
  // counter) goes through memory from one turn to the next, and the turn
  // waits for its store to be read back. In an innermost loop of the block
  // (ops [t, j], j's branch going back to t) where nothing can write memory
  // behind the ops (no stores through addresses, calls or natives), up to
  // two float and two integer slots are kept in registers, each one that
  // only ops with a register form for it write: an op loading them goes
  // before the loop's head, on every way in but the loop's own, and the ops
  // keep writing memory too. Links into the loop but to its head leave it
  // as it is.
  void cache_loop_slots() {
    for (size_t j = 1; j < ops_.size(); ++j) {
      const int32_t t = alt_[j];
      if (t <= 0 || size_t(t) > j) continue;
      bool later_edge = false, ok = true;
      for (size_t k = j + 1; k < ops_.size() && !later_edge; ++k) later_edge = alt_[k] == t;
      if (later_edge) continue;  // the loop's end is a later branch to t
      // Slots written with a register form, with their use counts.
      std::vector<std::pair<int32_t, int>> fslots, islots;
      auto count = [](std::vector<std::pair<int32_t, int>>& v, int32_t slot) {
        auto it = std::find_if(v.begin(), v.end(), [&](const auto& sl) { return sl.first == slot; });
        if (it == v.end())
          v.push_back({slot, 1});
        else
          ++it->second;
      };
      for (size_t k = size_t(t); k <= j && ok; ++k) {
        int64_t lo, hi;
        ok = loop_safe(ops_[k], lo, hi) && !(alt_[k] >= t && size_t(alt_[k]) <= k && alt_[k] != t);
        const XOp& op = ops_[k];
        if (ok && reg_writer(op, op.d)) count(fslots, op.d);
        if (ok && int_reg_kind(op, 0) != K_EXIT) count(islots, op.d);
      }
      for (size_t k = 0; k < ops_.size() && ok; ++k)
        if ((k < size_t(t) || k > j) && alt_[k] > t && size_t(alt_[k]) <= j) ok = false;
      if (!ok || (fslots.empty() && islots.empty())) continue;
      // Only the slots that ops with a register form for them alone write.
      auto keep_only = [&](std::vector<std::pair<int32_t, int>>& v, auto writes_by_reg) {
        std::erase_if(v, [&](const auto& sl) {
          for (size_t k = size_t(t); k <= j; ++k) {
            int64_t lo, hi;
            loop_safe(ops_[k], lo, hi);
            if (lo < hi && lo < int64_t(sl.first) + 4 && int64_t(sl.first) < hi && !writes_by_reg(ops_[k], sl.first))
              return true;
          }
          return false;
        });
        std::stable_sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
      };
      keep_only(fslots, [](const XOp& op, int32_t slot) { return reg_writer(op, slot); });
      keep_only(islots, [](const XOp& op, int32_t slot) { return op.d == slot && int_reg_kind(op, 0) != K_EXIT; });
      if (fslots.empty() && islots.empty()) continue;
      // Registers without a slot load one of the others (any slot the block
      // names lies in the stack its guard checked).
      const int32_t any = fslots.empty() ? islots[0].first : fslots[0].first;
      const int32_t f0 = fslots.empty() ? any : fslots[0].first, f1 = fslots.size() > 1 ? fslots[1].first : f0;
      const int32_t i0 = islots.empty() ? any : islots[0].first, i1 = islots.size() > 1 ? islots[1].first : i0;
      const bool fl = !fslots.empty(), in = !islots.empty();
      // The loading op at t; the loop moves up by one.
      XOp load = ops_[size_t(t)];
      load.kind = K_RLOAD;
      load.a = f0;
      load.b = f1;
      load.d = i0;
      load.c = i1;
      load.e = 0;
      ops_.insert(ops_.begin() + t, load);
      alt_.insert(alt_.begin() + t, -1);
      ++j;
      for (size_t k = 0; k < ops_.size(); ++k) {
        if (alt_[k] > t || (alt_[k] == t && k > size_t(t) && k <= j)) ++alt_[k];
      }
      for (Stub& st : stubs_)
        if (st.op >= size_t(t)) ++st.op;
      for (size_t k = size_t(t) + 1; k <= j; ++k) {
        XOp& op = ops_[k];
        if (in && (op.d == i0 || op.d == i1))
          if (const uint16_t k2 = int_reg_kind(op, op.d == i0 ? 0 : 1); k2 != K_EXIT) {
            op.kind = k2;
            continue;
          }
        if (!fl) continue;
        const int src = op.a == f0 ? 0 : op.a == f1 ? 1 : -1, dst = op.d == f0 ? 0 : op.d == f1 ? 1 : -1;
        if (src < 0 && dst < 0) continue;
        if (const uint16_t k2 = reg_kind(op.kind, src, dst); k2 != K_EXIT) op.kind = k2;
      }
    }
  }

  // A native call followed by its caller's frame check and result push
  // (POPFP, PUSHRV): the call's op does the two as well when the check
  // holds, and leaves the two ops to report it otherwise.
  void mark_native_returns() {
    std::vector<bool> targeted = link_targets();
    for (size_t i = 1; i + 2 < ops_.size(); ++i)
      if (ops_[i].kind == K_NCALL && ops_[i + 1].kind == K_POPFP_CHK && ops_[i + 2].kind == K_LDRV &&
          !targeted[i + 1] && !targeted[i + 2]) {
        ops_[i].kind = K_NCALL_R;
        ops_[i].b = 1;  // the op takes the two after it too
      }
  }

  // The ops around a call, each folded into its neighbour where no link
  // leads between them (a continuation enters at the op after a call):
  // - the caller's frame pushed right before a call (a LEA): the call's op
  //   writes it first;
  // - the caller's frame check after the call and the result's push (POPFP,
  //   PUSHRV): one op, which leaves the push to its own op when the check fails;
  // - the result set right before a return (POPRV, RET): the return's op is
  //   entered straight from the setting.
  void fuse_calls() {
    std::vector<bool> targeted = link_targets();
    for (size_t i = 1; i + 1 < ops_.size(); ++i) {
      XOp& op = ops_[i];
      const XOp& next = ops_[i + 1];
      if (targeted[i + 1]) continue;
      if (op.kind == K_LEA && (next.kind == K_PCALL || next.kind == K_NCALL || next.kind == K_NCALL_R)) {
        const int32_t slot = op.d, value = op.a;
        op = next;
        op.kind = next.kind == K_PCALL ? K_PCALL_L : K_NCALL_L;
        op.c = slot;
        op.e = uint32_t(value);
        alt_[i] = alt_[i + 1];
        erase_ops(i + 1, i + 2, targeted);
      } else if (op.kind == K_POPFP_CHK && next.kind == K_LDRV) {
        op.kind = K_POPFP_RV;
      } else if ((op.kind == K_RVF || op.kind == K_RVI) && next.kind == K_RET) {
        op.kind = op.kind == K_RVF ? K_RET_F : K_RET_I;
      }
    }
  }

  void set_pending(XOp& op) {
    int32_t from;
    uint32_t bytes;
    pending_range(from, bytes);
    // Any access of up to 4 bytes that reaches into them.
    op.c = wadd(from, -3);
    op.e = bytes ? bytes + 3 : 0;
  }

  bool cond_jump(bool on_nonzero, uint32_t target) {
    Item* t = peek(0);
    if (t->kind == P_CONST) {
      const bool taken = (t->v != 0) == on_nonzero;
      pop();
      if (taken) ip_ = target;
      return true;
    }
    if (t->kind == P_ADDR) materialize(vs_.size() - 1);
    materialize_all(1);
    Item x = pop();
    int32_t v;
    operand(x, v);
    XOp& op = emit(on_nonzero ? K_JNZ_F : K_JZ_F);
    op.a = v;
    branch_to(ops_.size() - 1, target);
    return true;
  }

  bool store(uint32_t at) {
    peek(1);
    Item* pa = &vs_[vs_.size() - 2];
    if (pa->kind == P_ADDR) {
      const int32_t c = pa->v;
      Item v = pop();
      pop();
      touch(c, int64_t(c) + 4);
      const bool retarget = v.kind == P_MEM && last_value_ == int32_t(ops_.size()) - 1 &&
                            last_value_ >= last_visit_ && !ops_.empty() &&
                            ops_.back().d == v.slot && !write_needs_prepare(c);
      if (retarget) {
        ops_.back().d = c;
        last_value_ = -1;
        return true;
      }
      if (v.kind == P_ADDR || v.kind == P_CONST || v.kind == P_LOCAL) {
        prepare_write(c);
        XOp& op = emit(v.kind == P_CONST ? K_MOVI : v.kind == P_ADDR ? K_LEA : K_MOV);
        op.a = v.v;
        op.d = c;
        return true;
      }
      prepare_write(c);
      XOp& op = emit(K_MOV);
      op.a = v.slot;
      op.d = c;
      return true;
    }
    if (peek(0)->kind == P_ADDR) materialize(vs_.size() - 1);
    materialize_all(2);
    Item v = pop();
    Item a = pop();
    int32_t av, vv;
    const bool a_imm = operand(a, av);
    const bool v_imm = operand(v, vv);
    if (a.kind == P_MEM && a.known) {
      // The address was written as a frame address (before a native, say):
      // while the slot still holds it, the store goes straight to the frame.
      touch(a.v, int64_t(a.v) + 4);
      XOp& op = emit(v_imm ? K_STORE_KI : K_STORE_KF);
      op.a = av;
      op.b = vv;
      op.d = a.v;
      op.c = sp_;
      op.tip = ip_;
      return true;
    }
    if (a_imm && !ScriptSpace::get().contains(uint32_t(av), 4)) {
      vs_.push_back(a);
      vs_.push_back(v);
      set_sp(wadd(sp_, 8));
      ip_ = at;
      end_exit(at);
      return false;
    }
    XOp& op = emit(a_imm ? (v_imm ? K_STORE_II : K_STORE_IF) : (v_imm ? K_STORE_FI : K_STORE_FF));
    op.a = av;
    op.b = vv;
    op.c = sp_;
    op.tip = ip_;
    return true;
  }

  // LOAD8 or LOAD16 with the widening that follows it, as one op giving the
  // 4-byte item. Mode: 1 ZEXT8, 2 SEXT8, 3 ZEXT16, 4 SEXT16.
  bool narrow_load(uint8_t opc, uint32_t at) {
    const uint8_t next = opcode_at(ip_);
    const int mode = opc == OPC_LOAD8 ? (next == OPC_ZEXT8 ? 1 : next == OPC_SEXT8 ? 2 : 0)
                                      : (next == OPC_ZEXT16 ? 3 : next == OPC_SEXT16 ? 4 : 0);
    if (mode == 0) {
      ip_ = at;
      end_exit(at);
      return false;
    }
    return load(at, opc == OPC_LOAD8 ? 1 : 2, mode);
  }

  // A load of n bytes (LOAD32: n 4, mode 0; a narrow one with its mode). A
  // local's value is carried along unread.
  bool load(uint32_t at, int n = 4, int mode = 0) {
    Item* t = peek(0);
    // An address into its own slot reads itself: it is written out first.
    if (t->kind == P_ADDR && overlap(t->slot, t->v)) materialize(vs_.size() - 1);
    if (t->kind == P_CONST && !ScriptSpace::get().contains(uint32_t(t->v), uint32_t(n))) {
      ip_ = at;
      end_exit(at);
      return false;
    }
    if (mode) {  // the widening
      mark(ip_, 1);
      ip_ += 1;
    }
    if (t->kind == P_ADDR) {
      const int32_t c = t->v;
      const size_t self = vs_.size() - 1;
      // Pending items under the bytes to read are written first.
      for (size_t i = 0; i < vs_.size(); ++i)
        if (i != self && vs_[i].kind != P_MEM && overlap(vs_[i].slot, c)) materialize(i);
      touch(c, int64_t(c) + n);
      if (mode == 0) {
        Item* tt = peek(0);
        tt->kind = P_LOCAL;
        tt->v = c;
        tt->known = false;
        return true;
      }
      Item x = pop();
      prepare_write(x.slot);
      XOp& op = emit(K_LDN_L);
      op.a = c;
      op.b = mode;
      op.d = x.slot;
      push(P_MEM, 0);
      return true;
    }
    Item x = pop();
    int32_t v;
    const bool imm = operand(x, v);
    prepare_write(x.slot);
    XOp& op = emit(mode ? (imm ? K_LDN_I : K_LDN_F) : (imm ? K_LOAD_I : K_LOAD_F));
    op.a = v;
    op.b = mode;
    op.d = x.slot;
    set_pending(op);
    push(P_MEM, 0);
    last_value_ = int32_t(ops_.size() - 1);
    return true;
  }

  // TRUNC8 or TRUNC16 with the STORE8 or STORE16 that follows it: one op
  // storing the low byte or bytes of the 4-byte item.
  bool narrow_store(uint8_t opc, uint32_t at) {
    const uint8_t next = opcode_at(ip_);
    const int n = opc == OPC_TRUNC8 ? 1 : 2;
    if (next != (n == 1 ? OPC_STORE8 : OPC_STORE16)) {
      ip_ = at;
      end_exit(at);
      return false;
    }
    peek(1);
    if (vs_[vs_.size() - 1].kind != P_MEM && vs_[vs_.size() - 1].kind != P_LOCAL)
      materialize(vs_.size() - 1);
    Item* pa = &vs_[vs_.size() - 2];
    if (pa->kind == P_CONST && !ScriptSpace::get().contains(uint32_t(pa->v), uint32_t(n))) {
      ip_ = at;
      end_exit(at);
      return false;
    }
    mark(ip_, 1);
    ip_ += 1;
    if (pa->kind == P_ADDR) {
      const int32_t c = pa->v;
      Item v = pop();
      pop();
      prepare_write(c);
      XOp& op = emit(K_STN_L);
      op.a = c;
      op.b = v.kind == P_LOCAL ? v.v : v.slot;
      op.d = n;
      touch(c, int64_t(c) + n);
      return true;
    }
    materialize_all(2);
    Item v = pop();
    Item a = pop();
    int32_t av, vv;
    const bool a_imm = operand(a, av);
    operand(v, vv);
    XOp& op = emit(a_imm ? K_STN_I : K_STN_F);
    op.a = av;
    op.b = vv;
    op.d = n;
    op.c = sp_;
    op.tip = ip_;
    return true;
  }

  bool popfp(uint32_t at) {
    Item* t = peek(0);
    if (t->kind == P_ADDR) {
      fp_ = t->v;
      pop();
      return true;
    }
    if (t->kind == P_MEM && t->known) {
      const int32_t expect = t->v;
      materialize_all(1);
      Item x = pop();
      XOp& op = emit(K_POPFP_CHK);
      op.a = x.slot;
      op.b = expect;
      op.c = sp_;
      op.tip = ip_;
      fp_ = expect;
      return true;
    }
    if (t->kind != P_MEM) materialize(vs_.size() - 1);
    materialize_all();
    snap(at);
    Item x = pop();
    XOp& op = emit(K_POPFP_DYN);
    op.a = x.slot;
    op.c = sp_;
    op.tip = ip_;
    return false;
  }

  bool pushct(uint32_t at, uint32_t n) {
    materialize_all();
    snap(at);
    if (opcode_at(ip_) == OPC_CALL) {
      const uint32_t target = rd32(code(ip_ + 1));
      mark(ip_, 5);
      ip_ += 5;
      call(K_PCALL, at, target, int32_t(n));
      return true;
    }
    XOp& op = emit(K_PUSHCT);
    op.a = int32_t(n);
    return true;
  }

  // A call. The code after it is translated next, in the same block: the
  // return goes on there when it comes back to this frame as it left it.
  void call(XKind kind, uint32_t, uint32_t target, int32_t n) {
    XOp& op = emit(kind);
    op.a = n;
    op.d = int32_t(ip_);  // the return address
    op.tip = target;
    touch(sp_, int64_t(sp_) + 4);
  }

  std::unique_ptr<XBlock> blk_;
  uint8_t* mem_;
  std::vector<XOp> ops_;
  std::vector<int32_t> alt_;
  bool falls_ = false;  // the op emitted last goes on to the next
  int insns_ = 0;
  struct Stub {
    size_t op;
    uint32_t addr;
    int32_t sp, fp;
    bool resolved = false;  // translated in this block after all
  };
  std::vector<Stub> stubs_;
  std::vector<Item> vs_;
  std::vector<Visit> visits_;
  std::unordered_map<uint32_t, int32_t> visit_head_;  // address -> its latest visit
  uint32_t ip_ = 0;
  int32_t sp_ = 0, fp_ = 0;
  int64_t wmin_ = 0, wmax_ = 0;
  int32_t last_value_ = -1, last_visit_ = 0;
  uint32_t cur_ip_ = 0;
  int32_t snap_sp_ = 0, snap_fp_ = 0;
  uint32_t snap_lz_ = 0;
  uint16_t snap_nlz_ = 0;
};


// ------------------------------------------------------------ blocks

XOp* block_made_at(uint32_t addr, int32_t d0);

// Counts an arrival at addr (lo <= addr < hi) where its line is cold: true
// then, the plain loop is to run the code there.
inline bool cold_arrival(uint32_t addr) {
  if (uint8_t& line = cache.lines[line_of(addr)]; int8_t(line) > 0) {
    --line;
    return true;
  }
  return false;
}

// The guard of a block at `addr` for entries with SP - FP = d0, translated
// when there is none; null where the address cannot be translated, is not
// hot yet or its blocks keep refusing entries. An arrival in a cold line
// only counts there.
inline XOp* block_at(uint32_t addr, int32_t d0) {
  if (addr < cache.lo || addr >= cache.hi || cold_arrival(addr)) return nullptr;
  return block_made_at(addr, d0);
}

// block_at in a warm line, or one that warms now.
XOp* block_made_at(uint32_t addr, int32_t d0) {
  if (uint8_t& line = cache.lines[line_of(addr)]; line == 0) {
    // The line warms: its addresses count their own arrivals from here on,
    // the translated ones hot at once.
    const uint32_t first = std::max(cache.lo, addr & ~((1u << AMX_HEAT_LINE_BITS) - 1));
    const uint32_t end = uint32_t(std::min<uint64_t>(cache.hi, (uint64_t(addr) | ((1u << AMX_HEAT_LINE_BITS) - 1)) + 1));
    for (uint32_t i = first - cache.lo; i < end - cache.lo; ++i) cache.heat[i] = cache.entry[i] ? 255 : 0;
    line = uint8_t(AMX_LINE_WARM);
  }
  XBlock*& slot = cache.entry[addr - cache.lo];
  int variants = 0;
  if (XBlock* b = slot) {
    if (b->d0 == d0 && b->fails <= kMaxGuardFails) return &b->ops[0];
    if (b->d0 == d0 || b->variants >= kMaxVariants) {
      // Given up: the plain loop goes on through here without stopping.
      cache.heat[addr - cache.lo] = AMX_HEAT_NEVER;
      return nullptr;
    }
    variants = b->variants + 1;
  } else if (uint8_t& heat = cache.heat[addr - cache.lo]; heat < cache.limit) {
    ++heat;  // not yet worth its translation: the plain loop runs it
    return nullptr;
  }
  cache.heat[addr - cache.lo] = 255;
  std::unique_ptr<XBlock> b = Translator(addr, d0).run();
  if (std::getenv("QEL_XL_DUMP")) {
    static const char* const names[K_COUNT] = {
#define XL_ITEM(k) #k,
        XL_EVERY_KIND
#undef XL_ITEM
    };
    std::fprintf(stderr, "block %08X d0 %d\n", addr, d0);
    for (XOp& op : b->ops)
      std::fprintf(stderr, "  %3d %-10s a=%d b=%d d=%d c=%d ip=%08X sp=%d fp=%d tip=%08X alt=%d\n",
                   int(&op - b->ops.data()), names[op.kind], op.a, op.b, op.d, op.c, op.ip, op.sp, op.fp,
                   op.tip, op.alt && block_of(op.alt) == b.get() ? int(op.alt - b->ops.data()) : -1);
  }
  b->variants = variants;
  cache.op_total += b->ops.size();
  slot = b.get();
  cache.blocks.push_back(std::move(b));
  return &slot->ops[0];
}

enum class XEnd { Done, Step, Go };

// The translated calls, by the stack slot of the return address each wrote
// (its offset from the stack's base, in words: a slot at an odd address
// shares its entry with its neighbour, and the check finds which), at any
// depth. An entry is only a hint:
// a return through that slot uses it when the return address and the frame
// are as the call left them and no block was dropped since.
struct Cont {
  XOp* call;        // the call; its continuation is the op after it
  uint32_t base;    // the frame base the call was made from
  uint32_t serial;  // the cache's serial then: while it stands, every block lives
};
std::vector<Cont> conts;
constexpr uint64_t kMaxConts = uint64_t(1) << 20;  // larger stacks return the slow way
// The entries for a stack of `bytes`; 0 for one too large.
constexpr uint32_t conts_for(uint64_t bytes) { return bytes <= kMaxConts ? uint32_t(bytes >> 2) + 1 : 0; }

#if defined(__GNUC__) && !defined(__clang__)
#define QEL_TRANSLATED_ATTRIBUTES __attribute__((optimize("no-gcse", "no-crossjumping")))
#else
#define QEL_TRANSLATED_ATTRIBUTES
#endif

// The float ops' bits-rule path, taken for a NaN result: out of line and
// opaque to the optimizer, so that the fast path's operands stay in float
// registers rather than being loaded as integers for this path's sake.
// form: 0 both operands in the frame, 1 b an immediate, 2 a an immediate.
#if defined(__GNUC__) && !defined(__clang__)
#define XF_RULE_PATH __attribute__((noinline, noipa, cold))
#else
#define XF_RULE_PATH __attribute__((noinline, cold))
#endif
template <uint32_t (*A)(uint32_t, uint32_t)>
XF_RULE_PATH uint32_t xf_rule(const uint8_t* frame, const XOp* op, int form) {
  return A(form == 2 ? uint32_t(op->a) : rd32(frame + op->a), form == 1 ? uint32_t(op->b) : rd32(frame + op->b));
}
template <uint32_t (*A)(uint32_t, uint32_t), uint32_t (*B)(uint32_t, uint32_t)>
XF_RULE_PATH uint32_t xf_chain_rule(const uint8_t* frame, const XOp* op, int form) {
  return B(xf_rule<A>(frame, op, form), uint32_t(op->c));
}
// An op's immediate as a float, read as it lies in the op.
inline float imm_f(const int32_t& v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Runs ops from the guard `entry` (the frame base is m.FP) until the run ends
// (Done, the result in rv), the plain loop must run the next instruction
// (Step) or the next block must be found anew (Go); the registers are then
// in the machine.
QEL_TRANSLATED_ATTRIBUTES XEnd xrun(SC_AMX& m, XOp* entry, size_t depth, int32_t& rv);

// The handlers' addresses, taken once from the loop itself.
void init_labels() {
  if (labels) return;
  SC_AMX none;
  int32_t rv;
  xrun(none, nullptr, 0, rv);
}

}  // namespace

// ------------------------------------------------------------ the loop

namespace {


QEL_TRANSLATED_ATTRIBUTES XEnd xrun(SC_AMX& m, XOp* entry, size_t depth, int32_t& rv) {
  static const void* const table[K_COUNT] = {
#define XL_ITEM(k) &&H_##k,
      XL_EVERY_KIND
#undef XL_ITEM
  };
  if (!entry) {
    labels = table;
    return XEnd::Go;
  }

  ScriptSpace& space = ScriptSpace::get();
  uint8_t* const mem = space.try_host(ARENA_BASE, 0);
  const uint32_t arena = space.end() - ARENA_BASE;
  const uintptr_t origin = reinterpret_cast<uintptr_t>(mem) - ARENA_BASE;
  const uint32_t sbase = m.stack_base;
  const uint64_t ssize = uint64_t(m.stack_top - m.stack_base) + 1;
  std::vector<Qel_CallTraceEntry>& trace = m.call_trace;
  native_data* const natives = QC_NativeTable();
  const uint32_t n_natives = native_count < 0 ? 0 : uint32_t(native_count);  // indexes below it run
  const uint8_t* map = cache.map.data();
  uint32_t map_lo = cache.lo - 4;
  uint32_t map_len = cache.hi - cache.lo + 4;

  uint32_t Bs = m.FP;  // the frame base
  uint8_t* B = reinterpret_cast<uint8_t*>(origin + Bs);
  XOp* op = entry;
  XOp** from = nullptr;  // the link followed into the current block
  uint32_t ip_x = 0, sp_x = 0, fp_x = 0;
  uint32_t st_addr = 0;  // a store into translated code
  float fr0 = 0.0f, fr1 = 0.0f;  // the float registers of the loop in progress
  [[maybe_unused]] float frx = 0.0f;  // where a result kept in no register goes
  uint32_t ir0 = 0, ir1 = 0;          // the integer registers of the loop in progress
  // The result register, kept here while ops run (a result passes from a
  // return to the caller's next op without a trip through the machine);
  // the machine's own is written before a native call and on leaving.
  uint32_t RV = uint32_t(m.RV);
  // Growing the table moves it: the serial's change tells every run in
  // progress (a native's caller among them) to take it anew.
  if (conts.size() < conts_for(ssize)) {
    conts.resize(conts_for(ssize));
    ++cache.serial;
  }
  Cont* cont = conts.data();
  uint32_t n_conts = conts_for(ssize);
  XEnd how = XEnd::Step;

#define F(off) (B + (off))
#define DISPATCH() goto* op->h
#define NEXT()  \
  do {          \
    ++op;       \
    DISPATCH(); \
  } while (0)
// A branch: the op after it, or its target, where a run that must stop
// stops (every loop takes a branch or a jump back).
#define TAKE_IF(cond)                         \
  do {                                        \
    if (cond) {                               \
      op = op->alt;                           \
      if (amx_stop_due()) goto stop_at;       \
    } else {                                  \
      ++op;                                   \
    }                                         \
  } while (0)
// Into the block whose guard is t, through the link `link`: a guard that
// holds is passed straight (a fuzz build passes every guard, which counts
// its budget). The link is noted for a guard that runs, which unlinks it
// when its block was dropped.
#ifdef OSTRUN_FUZZ_BUILD
#define ENTER(t, link) \
  do {                 \
    from = (link);     \
    op = (t);          \
    DISPATCH();        \
  } while (0)
#else
#define ENTER(t, link)                                                    \
  do {                                                                    \
    XOp** const link_ = (link);                                           \
    op = (t);                                                             \
    if (op->kind == K_GUARD) {                                            \
      const int64_t lo_ = int64_t(Bs) + op->a - int64_t(sbase);           \
      if (lo_ >= 0 && lo_ <= int64_t(ssize) - op->b && !amx_stop_due()) { \
        ++op;                                                             \
        DISPATCH();                                                       \
      }                                                                   \
    }                                                                     \
    from = link_;                                                         \
    DISPATCH();                                                           \
  } while (0)
#endif
// Before an op that calls out or leaves the block: the loop registers hold
// nothing from here on (no loop that keeps them runs such an op), which
// keeps them out of memory across the calls.
#define XR_FORGET()  \
  do {               \
    fr0 = fr1 = 0.0f; \
    ir0 = ir1 = 0;   \
  } while (0)
#define REBASE(base)                                    \
  do {                                                  \
    Bs = (base);                                        \
    B = reinterpret_cast<uint8_t*>(origin + Bs);        \
  } while (0)
  DISPATCH();

  // ---------------------------------------------------------- block entry
H_GUARD:
#ifdef OSTRUN_FUZZ_BUILD
  // A block costs the fuzz budget all its instructions; the last few of
  // the budget are spent by the plain loop.
  if (SC_FuzzStepsLeft < op->tip) goto exit_step;
  SC_FuzzStepsLeft -= op->tip;
#endif
  {
    const int64_t lo = int64_t(Bs) + op->a - int64_t(sbase);
    if (lo < 0 || lo > int64_t(ssize) - op->b) {
      ++block_of(op)->fails;
      goto exit_step;
    }
  }
  if (amx_stop_due()) goto stop_at;
  NEXT();
H_DEAD:
  if (from) *from = nullptr;
  how = XEnd::Go;
  goto exit_pre;

  // ---------------------------------------------------------- moves
H_MOV:
  wr32(F(op->d), rd32(F(op->a)));
  NEXT();
H_MOVI:
  wr32(F(op->d), uint32_t(op->a));
  NEXT();
H_LEA:
  wr32(F(op->d), Bs + uint32_t(op->a));
  NEXT();
H_LDRV:
  wr32(F(op->d), RV);
  NEXT();
H_RVF:
  RV = rd32(F(op->a));
  NEXT();
H_RVI:
  RV = uint32_t(op->a);
  NEXT();

  // ---------------------------------------------------------- arithmetic
  // The float operations run in float registers (a NaN result takes the
  // bits rule), the others on bits.
#define XB_FLOAT(O, a_expr, b_expr, form)                               \
  {                                                                     \
    const float fa = (a_expr), fb = (b_expr);                           \
    if (xf_fails<O>(fb)) goto exit_step;                                \
    const float r = xf_op<O>(fa, fb);                                   \
    if (r == r)                                                         \
      wrf(F(op->d), r);                                                 \
    else                                                                \
      wr32(F(op->d), xf_rule<xf_bits<O>()>(B, op, form));               \
    NEXT();                                                             \
  }
#define XB(N, O, E, Z)                                                  \
  H_##N##_FF : {                                                        \
    if constexpr (xf_is<O>())                                           \
      XB_FLOAT(O, rdf(F(op->a)), rdf(F(op->b)), 0) \
    else {                                                              \
      const uint32_t a = rd32(F(op->a)), b = rd32(F(op->b));            \
      if (Z) goto exit_step;                                            \
      wr32(F(op->d), (E));                                              \
      NEXT();                                                           \
    }                                                                   \
  }                                                                     \
  H_##N##_FI : {                                                        \
    if constexpr (xf_is<O>())                                           \
      XB_FLOAT(O, rdf(F(op->a)), imm_f(op->b), 1) \
    else {                                                              \
      const uint32_t a = rd32(F(op->a)), b = uint32_t(op->b);           \
      if (Z) goto exit_step;                                            \
      wr32(F(op->d), (E));                                              \
      NEXT();                                                           \
    }                                                                   \
  }                                                                     \
  H_##N##_IF : {                                                        \
    if constexpr (xf_is<O>())                                           \
      XB_FLOAT(O, imm_f(op->a), rdf(F(op->b)), 2) \
    else {                                                              \
      const uint32_t a = uint32_t(op->a), b = rd32(F(op->b));           \
      if (Z) goto exit_step;                                            \
      wr32(F(op->d), (E));                                              \
      NEXT();                                                           \
    }                                                                   \
  }
  XL_BINARY(XB)
#undef XB
#undef XB_FLOAT
#define XC(N, O, E)                                                     \
  H_##N##_FF : {                                                        \
    const uint32_t a = rd32(F(op->a)), b = rd32(F(op->b));              \
    wr32(F(op->d), truth(E));                                           \
    NEXT();                                                             \
  }                                                                     \
  H_##N##_FI : {                                                        \
    const uint32_t a = rd32(F(op->a)), b = uint32_t(op->b);             \
    wr32(F(op->d), truth(E));                                           \
    NEXT();                                                             \
  }                                                                     \
  H_##N##_IF : {                                                        \
    const uint32_t a = uint32_t(op->a), b = rd32(F(op->b));             \
    wr32(F(op->d), truth(E));                                           \
    NEXT();                                                             \
  }                                                                     \
  H_J##N##_FF : {                                                       \
    const uint32_t a = rd32(F(op->a)), b = rd32(F(op->b));              \
    TAKE_IF(E);                                                         \
    DISPATCH();                                                         \
  }                                                                     \
  H_J##N##_FI : {                                                       \
    const uint32_t a = rd32(F(op->a)), b = uint32_t(op->b);             \
    TAKE_IF(E);                                                         \
    DISPATCH();                                                         \
  }                                                                     \
  H_J##N##_IF : {                                                       \
    const uint32_t a = uint32_t(op->a), b = rd32(F(op->b));             \
    TAKE_IF(E);                                                         \
    DISPATCH();                                                         \
  }                                                                     \
  H_JN##N##_FF : {                                                      \
    const uint32_t a = rd32(F(op->a)), b = rd32(F(op->b));              \
    TAKE_IF(!(E));                                                      \
    DISPATCH();                                                         \
  }                                                                     \
  H_JN##N##_FI : {                                                      \
    const uint32_t a = rd32(F(op->a)), b = uint32_t(op->b);             \
    TAKE_IF(!(E));                                                      \
    DISPATCH();                                                         \
  }                                                                     \
  H_JN##N##_IF : {                                                      \
    const uint32_t a = uint32_t(op->a), b = rd32(F(op->b));             \
    TAKE_IF(!(E));                                                      \
    DISPATCH();                                                         \
  }                                                                     \
  H_AJ##N : {                                                           \
    const uint32_t a = rd32(F(op->a)) + uint32_t(op->b), b = uint32_t(op->c); \
    wr32(F(op->d), a);                                                  \
    TAKE_IF(E);                                                         \
    DISPATCH();                                                         \
  }
  XL_COMPARE(XC)
#undef XC
#define XU(N, O, E)                      \
  H_##N##_F : {                          \
    const uint32_t a = rd32(F(op->a));   \
    wr32(F(op->d), (E));                 \
    NEXT();                              \
  }
  XL_UNARY(XU)
#undef XU
  // A chain stays in float registers; a NaN anywhere in it ends in a NaN
  // result (every operation passes one on), and then the two are made again
  // on bits, by the rule.
#define XF(A, B)                                                              \
  H_##A##_##B##_FF : {                                                        \
    const float t = xf_op<OPC_##A>(rdf(F(op->a)), rdf(F(op->b)));             \
    const float r = xf_op<OPC_##B>(t, imm_f(op->c));                          \
    if (r == r)                                                               \
      wrf(F(op->d), r);                                                       \
    else                                                                      \
      wr32(F(op->d), xf_chain_rule<xl_##A, xl_##B>(F(0), op, 0));                \
    NEXT();                                                                   \
  }                                                                           \
  H_##A##_##B##_FI : {                                                        \
    const float t = xf_op<OPC_##A>(rdf(F(op->a)), imm_f(op->b));              \
    const float r = xf_op<OPC_##B>(t, imm_f(op->c));                          \
    if (r == r)                                                               \
      wrf(F(op->d), r);                                                       \
    else                                                                      \
      wr32(F(op->d), xf_chain_rule<xl_##A, xl_##B>(F(0), op, 1));                \
    NEXT();                                                                   \
  }
  XL_FCHAIN(XF)
#undef XF
#define XI(A, B)                                                         \
  H_I##A##_##B##_FF : {                                                  \
    const uint32_t t = xi_##A(rd32(F(op->a)), rd32(F(op->b)));           \
    wr32(F(op->d), xi_##B(t, uint32_t(op->c)));                          \
    NEXT();                                                              \
  }                                                                      \
  H_I##A##_##B##_FI : {                                                  \
    const uint32_t t = xi_##A(rd32(F(op->a)), uint32_t(op->b));          \
    wr32(F(op->d), xi_##B(t, uint32_t(op->c)));                          \
    NEXT();                                                              \
  }
  XL_ICHAIN(XI)
#undef XI

  // ---------------------------------------------------------- float registers
  // The loop's cached slots, loaded on the way into it; an op updating one
  // takes its value from the register and writes the result to both (so
  // memory is always as the plain ops leave it, and leaving the loop at any
  // op needs nothing). A NaN result is made on bits, as everywhere.
H_RLOAD:
  fr0 = rdf(F(op->a));
  fr1 = rdf(F(op->b));
  ir0 = rd32(F(op->d));
  ir1 = rd32(F(op->c));
  NEXT();
  // The integer ones.
#define XIR1(K, I, R, S)                                                 \
  H_##K##_##S : {                                                        \
    R = xk_##K(R, I ? uint32_t(op->b) : rd32(F(op->b)));                 \
    wr32(F(op->d), R);                                                   \
    NEXT();                                                              \
  }
#define XIR(K, I) XIR1(K, I, ir0, I0) XIR1(K, I, ir1, I1)
  XL_IREG_OPS(XIR)
#undef XIR
#undef XIR1
#define XIA1(N, E, R, S)                                                 \
  H_AJ##N##_##S : {                                                      \
    const uint32_t a = R + uint32_t(op->b), b = uint32_t(op->c);         \
    R = a;                                                               \
    wr32(F(op->d), a);                                                   \
    TAKE_IF(E);                                                          \
    DISPATCH();                                                          \
  }
#define XIA(N, O, E) XIA1(N, E, ir0, I0) XIA1(N, E, ir1, I1)
  XL_COMPARE(XIA)
#undef XIA
#undef XIA1
#define XR_KEEP(R, res, rule_expr)        \
  if ((res) == (res)) {                   \
    R = (res);                            \
    wrf(F(op->d), R);                     \
  } else {                                \
    wr32(F(op->d), (rule_expr));          \
    R = rdf(F(op->d));                    \
  }                                       \
  NEXT();
#define XR_B(FORM) (FORM == 0 ? rdf(F(op->b)) : imm_f(op->b))
#define XR_MEM rdf(F(op->a))
#define XRS1(O, FORM, N, SRC, DST, S)                                       \
  H_##O##_##FORM##_##S : {                                                  \
    const float res = xf_op<OPC_##O>(SRC, XR_B(N));                         \
    XR_KEEP(DST, res, (xf_rule<xf_bits<OPC_##O>()>(B, op, N)))              \
  }
#define XRS(O, FORM, N) XL_FREG_FORMS(XRS1, O, FORM, N)
  XL_FREG_SIMPLE(XRS)
#undef XRS
#undef XRS1
#undef XR_MEM
#define XRC1(A, B, FORM, N, R, S)                                                  \
  H_##A##_##B##_##FORM##_##S : {                                                   \
    const float res = xf_op<OPC_##B>(xf_op<OPC_##A>(R, XR_B(N)), imm_f(op->c));    \
    XR_KEEP(R, res, (xf_chain_rule<xl_##A, xl_##B>(F(0), op, N)))                  \
  }
#define XRC2(A, B, FORM, N) XRC1(A, B, FORM, N, fr0, R0) XRC1(A, B, FORM, N, fr1, R1)
#define XRC(A, B) XL_FREG_CHAIN(XRC2, A, B)
  XL_FCHAIN(XRC)
#undef XRC
#undef XRC2
#undef XRC1
#undef XR_B
#undef XR_KEEP

  // ---------------------------------------------------------- results passed on
#define XRV(N, FORM, I)                                                    \
  H_##N##_##FORM##_RA : {                                                  \
    const uint32_t b = I ? uint32_t(op->b) : rd32(F(op->b));               \
    wr32(F(op->d), xi_##N(RV, b));                                         \
    NEXT();                                                                \
  }                                                                        \
  H_##N##_##FORM##_RR : {                                                  \
    const uint32_t b = I ? uint32_t(op->b) : rd32(F(op->b));               \
    RV = xi_##N(rd32(F(op->a)), b);                                        \
    wr32(F(op->d), RV);                                                    \
    op += 2;                                                               \
    goto H_RET;                                                            \
  }                                                                        \
  H_##N##_##FORM##_RARR : {                                                \
    const uint32_t b = I ? uint32_t(op->b) : rd32(F(op->b));               \
    RV = xi_##N(RV, b);                                                    \
    wr32(F(op->d), RV);                                                    \
    op += 2;                                                               \
    goto H_RET;                                                            \
  }
  XL_RESULT_OPS(XRV)
#undef XRV

  // ---------------------------------------------------------- branches
H_JNZ_F:
  TAKE_IF(rd32(F(op->a)) != 0);
  DISPATCH();
H_JZ_F:
  TAKE_IF(rd32(F(op->a)) == 0);
  DISPATCH();
H_JUMP:
  op = op->alt;
  if (amx_stop_due()) goto stop_at;
  DISPATCH();
H_GOTO: {
  XR_FORGET();
  XOp* t = op->alt;
  if (!t) {
    t = block_at(op->tip, wadd(op->sp, -int64_t(op->fp)));
    if (!t) {
      ip_x = op->tip;
      sp_x = Bs + uint32_t(op->sp);
      fp_x = Bs + uint32_t(op->fp);
      goto exit_at;
    }
    op->alt = t;
    // A branch's transfer in the same frame: the branch goes straight there
    // from now on (until that block is dropped, when it comes back here).
    if (op->d >= 0 && op->fp == 0) {
      XOp* branch = op - op->idx + op->d;
      branch->alt = t;
      block_of(t)->incoming.push_back({branch, op});
    }
  }
  REBASE(Bs + uint32_t(op->fp));
  ENTER(t, &op->alt);
}

  // ---------------------------------------------------------- memory
  // A load: the address in range of the script memory and clear of the
  // stack items not yet written.
#define LOAD_AT(addr_expr)                                                      \
  do {                                                                          \
    const uint32_t addr = (addr_expr);                                          \
    if (addr - ARENA_BASE > arena - 4) goto exit_step;                          \
    if (addr - (Bs + uint32_t(op->c)) < op->e) goto exit_step;                  \
    wr32(F(op->d), rd32(mem + (addr - ARENA_BASE)));                            \
    NEXT();                                                                     \
  } while (0)
H_LOAD_F:
  LOAD_AT(rd32(F(op->a)));
H_LOAD_I:
  LOAD_AT(uint32_t(op->a));
H_LOAD_X4I:
  LOAD_AT(uint32_t(op->a) + 4 * rd32(F(op->b)));
H_LOAD_X4F:
  LOAD_AT(rd32(F(op->a)) + 4 * rd32(F(op->b)));
H_LOAD_XN:
  LOAD_AT(uint32_t(op->a) + op->tip * rd32(F(op->b)));
#undef LOAD_AT
  // A store: the address in range; a store into translated code drops the
  // blocks made from it, and this block goes on anew when it is one of them.
#define STORE_AT(addr_expr, value_expr)                                         \
  do {                                                                          \
    const uint32_t addr = (addr_expr);                                          \
    if (addr - ARENA_BASE > arena - 4) goto exit_step;                          \
    wr32(mem + (addr - ARENA_BASE), (value_expr));                              \
    if (addr - map_lo < map_len && rd32(map + (addr - map_lo)) != 0) { \
      st_addr = addr;                                                         \
      goto code_store;                                                        \
    } \
    NEXT();                                                                     \
  } while (0)
H_STORE_FF:
  STORE_AT(rd32(F(op->a)), rd32(F(op->b)));
H_STORE_FI:
  STORE_AT(rd32(F(op->a)), uint32_t(op->b));
H_STORE_IF:
  STORE_AT(uint32_t(op->a), rd32(F(op->b)));
H_STORE_II:
  STORE_AT(uint32_t(op->a), uint32_t(op->b));
H_STORE_KF:
  if (rd32(F(op->a)) != Bs + uint32_t(op->d)) goto H_STORE_FF;
  wr32(F(op->d), rd32(F(op->b)));
  NEXT();
H_STORE_KI:
  if (rd32(F(op->a)) != Bs + uint32_t(op->d)) goto H_STORE_FI;
  wr32(F(op->d), uint32_t(op->b));
  NEXT();
#undef STORE_AT
  // Narrow items, widened or cut to 4-byte items in the same op.
#define NARROW(p)                                                             \
  (op->b == 1   ? uint32_t(*(p))                                              \
   : op->b == 2 ? uint32_t(int32_t(int8_t(*(p))))                             \
   : op->b == 3 ? uint32_t(uint16_t((p)[0] | (p)[1] << 8))                    \
                : uint32_t(int32_t(int16_t(uint16_t((p)[0] | (p)[1] << 8)))))
#define LOAD_NARROW(addr_expr)                                                \
  do {                                                                        \
    const uint32_t addr = (addr_expr);                                        \
    const uint32_t n = op->b <= 2 ? 1 : 2;                                    \
    if (addr - ARENA_BASE > arena - n) goto exit_step;                        \
    if (addr - (Bs + uint32_t(op->c)) < op->e) goto exit_step;                \
    const uint8_t* p = mem + (addr - ARENA_BASE);                             \
    wr32(F(op->d), NARROW(p));                                                \
    NEXT();                                                                   \
  } while (0)
H_LDN_F:
  LOAD_NARROW(rd32(F(op->a)));
H_LDN_I:
  LOAD_NARROW(uint32_t(op->a));
H_LDN_L: {
  const uint8_t* p = F(op->a);
  wr32(F(op->d), NARROW(p));
  NEXT();
}
#undef LOAD_NARROW
#undef NARROW
#define STORE_NARROW(addr_expr)                                               \
  do {                                                                        \
    const uint32_t addr = (addr_expr);                                        \
    if (addr - ARENA_BASE > arena - uint32_t(op->d)) goto exit_step;           \
    std::memmove(mem + (addr - ARENA_BASE), F(op->b), size_t(op->d));          \
    if (addr - map_lo < map_len && rd32(map + (addr - map_lo)) != 0) { \
      st_addr = addr;                                                         \
      goto code_store;                                                        \
    } \
    NEXT();                                                                   \
  } while (0)
H_STN_F:
  STORE_NARROW(rd32(F(op->a)));
H_STN_I:
  STORE_NARROW(uint32_t(op->a));
#undef STORE_NARROW
H_STN_L:
  std::memmove(F(op->a), F(op->b), size_t(op->d));
  NEXT();
code_store: {
  XR_FORGET();
  drop_range(st_addr, st_addr + 4);
  map = cache.map.data();
  if (!block_of(op)->dead) NEXT();
  ip_x = op->tip;
  sp_x = Bs + uint32_t(op->c);
  fp_x = Bs + uint32_t(op->fp);
  goto exit_at;
}

  // ---------------------------------------------------------- frames and calls
H_POPFP_RV:
  if (rd32(F(op->a)) == Bs + uint32_t(op->b)) {
    wr32(F(op[1].d), RV);
    op += 2;
    DISPATCH();
  }
  goto H_POPFP_CHK;
H_POPFP_CHK: {
  const uint32_t v = rd32(F(op->a));
  if (v == Bs + uint32_t(op->b)) NEXT();
  ip_x = op->tip;
  sp_x = Bs + uint32_t(op->c);
  fp_x = v;
  goto exit_at;
}
H_POPFP_DYN: {
  XR_FORGET();
  const uint32_t v = rd32(F(op->a));
  const uint32_t ns = Bs + uint32_t(op->c);
  XOp* t = op->alt;
  if (!t) t = op->alt = block_at(op->tip, int32_t(ns - v));
  if (!t || t->d != int32_t(ns - v)) {
    ip_x = op->tip;
    sp_x = ns;
    fp_x = v;
    goto exit_at;
  }
  REBASE(v);
  from = &op->alt;
  op = t;
  DISPATCH();
}
H_PUSHCT:
  XR_FORGET();
  if (op->a < 0 || op->a >= func_count) goto exit_step;
  trace.push_back({QEL_CTT_SCRIPT, op->a, 0});
  NEXT();
H_PCALL_L:
  wr32(F(op->c), Bs + op->e);
H_PCALL:
  if (op->a < 0 || op->a >= func_count) goto exit_step;
  // The trace grows in a call out of line, taken with the loop registers
  // forgotten; in room, the entry goes in place.
  if (trace.size() == trace.capacity()) {
    XR_FORGET();
    trace.reserve(trace.capacity() * 2 + 16);
  }
  trace.emplace_back(Qel_CallTraceEntry{QEL_CTT_SCRIPT, op->a, uint32_t(op->d)});
  goto do_call;
H_CALL:
  if (trace.empty() || trace.back().type != QEL_CTT_SCRIPT) goto exit_step;
  trace.back().ctl_addr = uint32_t(op->d);
do_call: {
  const uint32_t ret = uint32_t(op->d);
  wr32(F(op->sp), ret);
  if (const uint32_t at = (Bs + uint32_t(op->sp) - sbase) >> 2; at < n_conts) cont[at] = {op, Bs, cache.serial};
  // A stop due is taken at the callee's guard (ENTER passes none then).
  XOp* t = op->alt;
  if (!t && !amx_stop_due()) {
    XR_FORGET();
    t = op->alt = block_at(op->tip, wadd(op->sp, 4 - int64_t(op->fp)));
  }
  if (!t) {
    ip_x = op->tip;
    sp_x = Bs + uint32_t(op->sp) + 4;
    fp_x = Bs + uint32_t(op->fp);
    goto exit_at;
  }
  REBASE(Bs + uint32_t(op->fp));
  ENTER(t, &op->alt);
}
H_RET_F:
  RV = rd32(F(op->a));
  ++op;
  goto H_RET;
H_RET_I:
  RV = uint32_t(op->a);
  ++op;
  goto H_RET;
H_RET: {
  const uint32_t v = rd32(F(wadd(op->sp, -4)));
  const uint32_t nb = Bs + uint32_t(op->fp), ns = Bs + uint32_t(op->sp) - 4;
  if (v == 0) {
    if (trace.size() != depth) goto exit_step;
    trace.pop_back();
    m.IP = op->ip + 1;
    m.SP = ns;
    m.FP = nb;
    m.RV = int32_t(RV);
    rv = m.RV;
    return XEnd::Done;
  }
  if (trace.empty() || trace.back().ctl_addr != v) goto exit_step;
  trace.pop_back();
  ip_x = v;
  sp_x = ns;
  fp_x = nb;
  // Back in the caller's frame as the call left it: its code goes on after
  // the call, in the caller's block.
  if ((ns - sbase) >> 2 >= n_conts) goto exit_at;
  const Cont& k = cont[(ns - sbase) >> 2];
  if (k.serial != cache.serial || !k.call || uint32_t(k.call->d) != v ||
      k.base + uint32_t(k.call->fp) != nb || k.base + uint32_t(k.call->sp) != ns)
    goto exit_at;
  REBASE(k.base);
  op = k.call + 1;
  DISPATCH();
}
H_NCALL_L:
  wr32(F(op->c), Bs + op->e);
H_NCALL:
H_NCALL_R: {
  XR_FORGET();
  const int32_t n = op->a;
  if (uint32_t(n) >= n_natives || !natives[n].func) goto exit_step;
  // A native that only reads its parameters: called on the block, which
  // lies in the stack, with nothing else to do around it.
  if (const native_data& nd = natives[n];
      nd.pure && nd.par_bytes == nd.pure_bytes &&
      uint64_t(uint32_t(Bs + uint32_t(op->fp) - sbase)) + uint32_t(nd.pure_bytes) <= ssize) {
    RV = uint32_t(nd.pure(n, F(op->fp)));
    goto native_returned;
  }
  trace.push_back({QEL_CTT_NATIVE, n, 0});
  m.IP = op->tip;
  m.SP = Bs + uint32_t(op->sp);
  m.FP = Bs + uint32_t(op->fp);
  const uint32_t serial = cache.serial;
  amx_native_begin();
  m.RV = int32_t(RV);
  m.RV = natives[n].func(n, m.FP);
  RV = uint32_t(m.RV);
  amx_native_end();
  if (trace.empty() || trace.back().type != QEL_CTT_NATIVE) {
    m.IP = op->tip;
    m.SP = Bs + uint32_t(op->sp);
    m.FP = Bs + uint32_t(op->fp);
    m.fail("AMX call trace corrupt!");
  }
  trace.pop_back();
  // The native may have written code (through the script space), run code
  // that did, changed the code range, or run a nested run that grew the
  // table of calls.
  if (space.watch_hits() == cache.hits && cache.serial == serial) goto native_returned;
  cont = conts.data();
  n_conts = conts_for(ssize);
  take_watch();
  if (!block_of(op)->dead && cache.min_code == m.min_code && cache.max_code == m.max_code) NEXT();
  map = cache.map.data();
  map_lo = cache.lo - 4;
  map_len = cache.hi - cache.lo + 4;
  ip_x = op->tip;
  sp_x = Bs + uint32_t(op->sp);
  fp_x = Bs + uint32_t(op->fp);
  goto exit_at;
}
native_returned:
  if (op->b && rd32(F(op[1].a)) == Bs + uint32_t(op[1].b)) {
    wr32(F(op[2].d), RV);
    op += 3;
    DISPATCH();
  }
  NEXT();

  // ---------------------------------------------------------- self-patching
  // The first run of ICALL, IJMP, IJMPZ or IJMPNZ rewrites it into its direct
  // form as the plain loop does. The op itself becomes a transfer to the
  // instruction in its new form (or to whatever now stands there), and runs
  // as one; only blocks made from the instruction's bytes (a jump into its
  // operand) are dropped.
H_IPATCH: {
  XR_FORGET();
  uint8_t* at = mem + (op->ip - ARENA_BASE);
  if (at[0] == uint8_t(op->a)) {
    const uint32_t slot = rd32(at + 1);
    if (slot - ARENA_BASE > arena - 4) goto exit_step;
    const uint32_t target = rd32(mem + (slot - ARENA_BASE));
    if (target == 0xFFFFFFFFu) goto exit_step;
    at[0] = uint8_t(op->b);
    wr32(at + 1, target);
    if (op->ip - map_lo < map_len && (rd32(map + (op->ip - map_lo)) | map[op->ip - map_lo + 4]) != 0) {
      drop_range(op->ip, op->ip + 5);
      map = cache.map.data();
    }
  }
  // A block that begins with the instruction goes: its entry is the new form's.
  if (block_of(op)->start == op->ip) drop(block_of(op));
  if (block_of(op)->dead) {
    how = XEnd::Go;
    goto exit_pre;
  }
  op->kind = K_GOTO;
  op->h = labels[K_GOTO];
  op->tip = op->ip;
  op->d = -1;
  op->alt = nullptr;
  DISPATCH();
}
H_EXIT:
  goto exit_step;

  // A run that must stop leaves at the instruction op begins with, or at the
  // target of the transfer op is; the run's loop then stops it.
stop_at:
  while (op->kind == K_JUMP) op = op->alt;
  if (op->kind == K_GOTO) {
    ip_x = op->tip;
    sp_x = Bs + uint32_t(op->sp);
    fp_x = Bs + uint32_t(op->fp);
    goto exit_at;
  }
  how = XEnd::Go;
  goto exit_pre;

  // ---------------------------------------------------------- leaving
exit_step:
  how = XEnd::Step;
exit_pre: {
  // The state before op's instruction: the pending items written (the local
  // values read first, as they were before anything is written), then the
  // registers.
  const XLazy* lz = block_of(op)->lazies.data() + op->lz;
  uint32_t values[kMaxPending + 8];  // an op's state holds at most kMaxPending + 1
  static_assert(kMaxPending + 8 <= 64);
  const uint32_t n = op->nlz;
  if (n > kMaxPending + 8) std::abort();
  for (uint32_t i = 0; i < n; ++i)
    values[i] = lz[i].kind == P_CONST ? uint32_t(lz[i].v)
                : lz[i].kind == P_ADDR ? Bs + uint32_t(lz[i].v)
                                       : rd32(F(lz[i].v));
  for (uint32_t i = 0; i < n; ++i) wr32(F(lz[i].slot), values[i]);
  m.IP = op->ip;
  m.SP = Bs + uint32_t(op->sp);
  m.FP = Bs + uint32_t(op->fp);
  m.RV = int32_t(RV);
  return how;
}
exit_at:
  m.IP = ip_x;
  m.SP = sp_x;
  m.FP = fp_x;
  m.RV = int32_t(RV);
  return XEnd::Go;
#undef F
#undef DISPATCH
#undef NEXT
#undef REBASE
#undef XR_FORGET
#undef ENTER
#undef TAKE_IF
}

}  // namespace

// ------------------------------------------------------------ the run

namespace {

// Runs translated code from the guard g on: true when the run ended, its
// result in rv. Out of line, so that a host call of code not translated
// pays nothing for it.
[[gnu::noinline]] bool run_from(SC_AMX& m, XOp* g, size_t depth, int32_t& rv) {
  const XEnd end = xrun(m, g, depth, rv);
  if (end == XEnd::Done) return true;
  if (end == XEnd::Go) return false;
  // The instruction the translation left to the plain loop.
  bool ended;
  rv = amx_run(m, depth, 1, ended);
  if (ended) return true;
  take_watch();
  return false;
}

// The run from IP on, through translated code wherever it applies.
[[gnu::noinline]] int32_t run_translated(SC_AMX& m, size_t depth) {
  init_labels();  // before any translation (blocks, and so drops, come after one)
  struct Active {
    Active() { ++cache.active; }
    ~Active() {
      if (--cache.active == 0 && (cache.dead_live != 0 || !cache.dropped.empty())) sweep();
    }
  } active;
  for (;;) {
    if (amx_stop_due()) amx_stop(m);
    int32_t rv = 0;
    if (XOp* g = block_at(m.IP, int32_t(m.SP - m.FP))) {
      if (run_from(m, g, depth, rv)) return rv;
      continue;
    }
    // Code not (yet) translated: the plain loop runs it until it arrives
    // somewhere hot.
    bool ended;
    rv = amx_run(m, depth, -1, ended, &cache.run_heat);
    if (ended) return rv;
    take_watch();
  }
}

}  // namespace

int32_t amx_run_translated(SC_AMX& m, size_t depth) {
  sync(m);
  // Most host calls of code that runs only a few times: the entry is in a
  // cold line, and the plain loop runs the code to its end or to where it
  // arrives somewhere hot. No translated code runs meanwhile, so no block
  // needs keeping alive (nested runs may sweep).
  if (m.IP >= cache.lo && m.IP < cache.hi && !amx_stop_due() && cold_arrival(m.IP)) {
    bool ended;
    const int32_t rv = amx_run(m, depth, -1, ended, &cache.run_heat);
    if (ended) return rv;
    take_watch();
  }
  return run_translated(m, depth);
}

}  // namespace script
