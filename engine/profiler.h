// The frame profiler: how many milliseconds named blocks of code took in the
// current frame, each block without the time of the blocks nested in it.
//
//   void GP_DoGameLoop() {
//     PRF_BLOCK("GP_DoGameLoop");   // one registration per code site
//     ...
//   }
//
// A site registers its block at its first use. A 2049th site throws the text
// "Profiler: max n of blocks exceeded"; opening a 66th nested block throws
// "Profiler stack overflow" (both as const char*). The main loop calls
// PRF_EvaluateFrame and then PRF_ResetFrame once per frame. Time is read from
// the high-resolution counter (platform/timer.h; tests override it there).
#pragma once

#include <cstdint>

inline constexpr int PRF_MAX_BLOCKS = 2048;
inline constexpr int PRF_MAX_DEPTH = 65;

struct PRF_Block {
  const char* name;
  std::int32_t ms;  // milliseconds of the current frame
  float percent;    // share of the evaluated frame's total
};

struct PRF_Top {
  const char* name;
  std::int32_t ms;
  float percent;
};

extern PRF_Block PRF_Blocks[PRF_MAX_BLOCKS];
extern std::int32_t PRF_BlockCount;
extern std::int32_t PRF_Depth;
extern std::int64_t PRF_ChildTime[PRF_MAX_DEPTH];
extern std::int64_t PRF_TicksPerMs;
extern std::int32_t PRF_FrameTotal;
extern std::int32_t PRF_FramePeak;
extern PRF_Top PRF_TopBlock;

// Program start: PRF_TicksPerMs = counter frequency / 1000.
void PRF_Init();
void PRF_ResetFrame();
void PRF_EvaluateFrame();
// Forgets every block and the peak (tests).
void PRF_Clear();

// The registration of one code site.
struct PRF_Site {
  bool registered = false;
  std::int32_t index = 0;
};

class _PRF_BlockProfiler {
 public:
  _PRF_BlockProfiler(PRF_Site& site, const char* name);
  ~_PRF_BlockProfiler();
  _PRF_BlockProfiler(const _PRF_BlockProfiler&) = delete;
  _PRF_BlockProfiler& operator=(const _PRF_BlockProfiler&) = delete;

 private:
  std::int32_t index_;
  std::int64_t start_;
};

#define PRF_CONCAT_(a, b) a##b
#define PRF_CONCAT(a, b) PRF_CONCAT_(a, b)
#define PRF_BLOCK(name)                                   \
  static PRF_Site PRF_CONCAT(prf_site_, __LINE__);        \
  _PRF_BlockProfiler PRF_CONCAT(prf_block_, __LINE__)(PRF_CONCAT(prf_site_, __LINE__), name)
