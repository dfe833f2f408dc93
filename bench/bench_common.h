// What the game benchmarks share: a global operator new that counts the
// program's heap allocations, a draw sink that draws nothing, and the
// verdict lines that hold a figure against its target.
//
// Include it in one source file of a benchmark program only: it replaces
// the program's operator new and delete.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "game/draw_sink.h"

// ---------------------------------------------------------------- counting allocations

inline uint64_t g_allocations = 0;

namespace bench_alloc {
inline void* counted(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
inline void* counted_aligned(std::size_t n, std::align_val_t a) {
  ++g_allocations;
  std::size_t align = std::size_t(a);
  std::size_t size = (n + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, size ? size : align)) return p;
  throw std::bad_alloc();
}
}  // namespace bench_alloc

void* operator new(std::size_t n) { return bench_alloc::counted(n); }
void* operator new[](std::size_t n) { return bench_alloc::counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return bench_alloc::counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return bench_alloc::counted_aligned(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace bench {

// A sink that draws nothing; models report a drawn box so that the opaque
// ones cast their shadows.
class NullSink final : public G1_DrawSink {
 public:
  void SetState(const DS_State&) override {}
  void Quad(const DS_Vertex (&c)[4]) override { benchmark::DoNotOptimize(c[0].x); }
  void Line(const DS_Vertex& a, const DS_Vertex&) override { benchmark::DoNotOptimize(a.x); }
  void Sprite(const DS_Sprite& s) override { benchmark::DoNotOptimize(s.x); }
  GM_DrawnBox Model(const DS_Model& m) override {
    benchmark::DoNotOptimize(m.placement.m[12]);
    return {-10, -10, 10, 10};
  }
  void Flush() override {}
};

// "what  value unit (target under T unit): met" (or MISSED); nothing for a
// figure that was not measured (negative).
inline void verdict(const char* what, double value, double target, const char* unit) {
  if (value < 0) return;
  std::printf("%-28s %10.3f %-5s (target under %g %s): %s\n", what, value, unit, target, unit,
              value < target ? "met" : "MISSED");
}

inline void allocations(const char* what, double per_call) {
  if (per_call < 0) return;
  std::printf("%-28s %10.3f       (target 0): %s\n", what, per_call,
              per_call == 0 ? "met" : "MISSED");
}

}  // namespace bench
