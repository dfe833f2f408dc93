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

// What the run watch samples: the serial of the outermost host call in
// progress times 2, plus 1 while script code runs (not a native). The
// loops mark each native call, so that only the scripts' own time counts.
extern std::atomic<uint64_t> amx_run_mark;
extern uint64_t amx_run_serial;
inline void amx_native_begin() { amx_run_mark.store(amx_run_serial << 1, std::memory_order_relaxed); }
inline void amx_native_end() { amx_run_mark.store((amx_run_serial << 1) | 1, std::memory_order_relaxed); }

inline uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// How often code was arrived at, for the translated form, in two levels
// over the code range. A line of 2^AMX_HEAT_LINE_BITS code bytes counts
// down the arrivals anywhere in it while it is cold (from `limit`, at most
// AMX_LINE_COLD); at 0 the next arrival warms it (the plain loop stops
// there, so that the line's own counts start from zero); a warm line holds
// AMX_LINE_WARM (as int8_t), and then the count of each address goes up to
// `limit`, at which the address is hot (its code is worth
// translating, or is translated), but for AMX_HEAT_NEVER. Code that runs
// only a few times touches only the small map of lines.
//
// For the plain loop, everything is by host code address (the script
// address plus the distance of the arena from ARENA_BASE): the code counted
// is [lo, hi), the line of address a is at lines + (a >> AMX_HEAT_LINE_BITS)
// and its count at map + a. `generation` changes whenever the maps are made
// anew.
inline constexpr uint8_t AMX_HEAT_NEVER = 254;  // an address the translation gave up on
inline constexpr uint32_t AMX_HEAT_LINE_BITS = 6;
inline constexpr uint8_t AMX_LINE_COLD = 127;
inline constexpr int8_t AMX_LINE_WARM = -1;
struct AmxHeat {
  uintptr_t lo, hi;
  uintptr_t lines, map;
  uint8_t limit;  // at most AMX_HEAT_NEVER - 1
  const uint32_t* generation;
};

// The plain loop: runs from the machine's IP until the outermost return
// (`ended` true, the result returned) or until `steps` instructions have run
// (-1: no bound), when it stops before the next fetch with its registers in
// the machine and `ended` false. `depth` is the call trace's length at the
// start of the run. With `heat` (for the machine's code range) it counts
// its arrivals and also stops so (before the fetch) where it arrives at a
// hot address or a line that warms, and after a native that made the maps
// anew.
int32_t amx_run(SC_AMX& m, size_t depth, int64_t steps, bool& ended, const AmxHeat* heat = nullptr);

// The translated loop (script/amx_translate.cpp): the same run, through the
// translated form wherever it applies and the plain loop elsewhere.
int32_t amx_run_translated(SC_AMX& m, size_t depth);

}  // namespace script
