// What the machine's two loops share: the arithmetic of the instructions,
// unaligned little-endian memory words, and the loops' entry points. Only
// script/amx.cpp and script/amx_translate.cpp include this.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/amx.h"

namespace script {

// Signed division and remainder modulo 2^32: INT_MIN / -1 is INT_MIN, INT_MIN % -1 is 0.
inline uint32_t amx_divs(uint32_t a, uint32_t b) {
  if (b == 0xFFFFFFFFu) return 0u - a;
  return uint32_t(int32_t(a) / int32_t(b));
}
inline uint32_t amx_mods(uint32_t a, uint32_t b) {
  if (b == 0xFFFFFFFFu) return 0;
  return uint32_t(int32_t(a) % int32_t(b));
}

// Truncation toward zero to 64 bits, then the low 32 bits; NaN, infinities
// and values beyond the 64-bit range give 0.
inline uint32_t amx_f2i(float f) {
  double d = f;
  if (!(d >= -0x1p63 && d < 0x1p63)) return 0;
  return uint32_t(uint64_t(int64_t(d)));
}

inline float as_float(uint32_t v) { return std::bit_cast<float>(v); }
inline uint32_t as_bits(float f) { return std::bit_cast<uint32_t>(f); }
inline uint32_t truth(bool b) { return b ? 0xFFFFFFFFu : 0u; }

// Single-precision arithmetic on the bits of floats. Which NaN comes out of
// an operation on NaNs is not fixed by the arithmetic, and a compiler may
// swap the operands of + and *: the result is made the same everywhere,
// the first NaN operand quieted (as the processor's own rule has it), else
// the one the operation made.
inline uint32_t amx_fresult(uint32_t a, uint32_t b, float r) {
  if (r == r) return as_bits(r);
  auto is_nan = [](uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; };
  if (is_nan(a)) return a | 0x00400000u;
  if (is_nan(b)) return b | 0x00400000u;
  return as_bits(r);
}
inline uint32_t amx_fadd(uint32_t a, uint32_t b) { return amx_fresult(a, b, as_float(a) + as_float(b)); }
inline uint32_t amx_fsub(uint32_t a, uint32_t b) { return amx_fresult(a, b, as_float(a) - as_float(b)); }
inline uint32_t amx_fmul(uint32_t a, uint32_t b) { return amx_fresult(a, b, as_float(a) * as_float(b)); }
inline uint32_t amx_fdiv(uint32_t a, uint32_t b) { return amx_fresult(a, b, as_float(a) / as_float(b)); }

// Why runs must stop: 0 none, else an SC_STOP_* reason. Lock-free, so that a
// signal handler may set it; the loops read it at their jumps and calls.
enum : uint32_t { SC_STOP_NONE = 0, SC_STOP_SIGNAL = 1, SC_STOP_WATCH = 2 };
extern std::atomic<uint32_t> SC_StopReason;
static_assert(std::atomic<uint32_t>::is_always_lock_free);
inline bool amx_stop_due() { return SC_StopReason.load(std::memory_order_relaxed) != SC_STOP_NONE; }
// The error path for a run that must stop (the registers are in the machine).
[[noreturn]] void amx_stop(SC_AMX& m);

inline uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The plain loop: runs from the machine's IP until the outermost return
// (`ended` true, the result returned) or until `steps` instructions have run
// (-1: no bound), when it stops before the next fetch with its registers in
// the machine and `ended` false. `depth` is the call trace's length at the
// start of the run.
int32_t amx_run(SC_AMX& m, size_t depth, int64_t steps, bool& ended);

// The translated loop (script/amx_translate.cpp): the same run, through the
// translated form wherever it applies and the plain loop elsewhere.
int32_t amx_run_translated(SC_AMX& m, size_t depth);

}  // namespace script
