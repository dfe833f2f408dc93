/*
 * Charges named blocks of code with their own milliseconds by keeping a stack of open blocks.
 * Constructing a block object adds a level and destroying it removes one; the elapsed ticks are
 * then handed to the enclosing level, which leaves them out of its own time. Once a frame the
 * times are summed and ranked, and only then reset, because the reset zeroes what the ranking
 * reads.
 */
#include "engine/profiler.h"

#include "platform/timer.h"

PRF_Block PRF_Blocks[PRF_MAX_BLOCKS];
std::int32_t PRF_BlockCount = 0;
std::int32_t PRF_Depth = 0;
std::int64_t PRF_ChildTime[PRF_MAX_DEPTH];
std::int64_t PRF_TicksPerMs = 0;
std::int32_t PRF_FrameTotal = 0;
std::int32_t PRF_FramePeak = 0;
PRF_Top PRF_TopBlock = {nullptr, 0, 0.0f};

void PRF_Init() { PRF_TicksPerMs = pf_counter_frequency() / 1000; }

void PRF_ResetFrame() {
  for (int i = 0; i < PRF_BlockCount; ++i) PRF_Blocks[i].ms = 0;
  PRF_FrameTotal = 0;
  PRF_TopBlock.name = nullptr;
}

void PRF_EvaluateFrame() {
  // The sum is added to PRF_FrameTotal, so a second call without PRF_ResetFrame in between would
  // count the frame twice.
  for (int i = 0; i < PRF_BlockCount; ++i) PRF_FrameTotal += PRF_Blocks[i].ms;
  if (PRF_FrameTotal > PRF_FramePeak) PRF_FramePeak = PRF_FrameTotal;
  int top = 0;
  if (PRF_FrameTotal != 0) {
    float largest = 0.0f;
    for (int i = 0; i < PRF_BlockCount; ++i) {
      PRF_Block& b = PRF_Blocks[i];
      b.percent = static_cast<float>(b.ms) / static_cast<float>(PRF_FrameTotal) * 100.0f;
      if (i == 0 || b.percent >= largest) {  // ties go to the later block
        largest = b.percent;
        top = i;
      }
    }
  }
  const PRF_Block& t = PRF_Blocks[top];
  PRF_TopBlock = {t.name, t.ms, t.percent};
}

void PRF_Clear() {
  for (PRF_Block& b : PRF_Blocks) b = {nullptr, 0, 0.0f};
  for (std::int64_t& t : PRF_ChildTime) t = 0;
  PRF_BlockCount = 0;
  PRF_Depth = 0;
  PRF_FrameTotal = 0;
  PRF_FramePeak = 0;
  PRF_TopBlock = {nullptr, 0, 0.0f};
}

_PRF_BlockProfiler::_PRF_BlockProfiler(PRF_Site& site, const char* name) {
  if (!site.registered) {
    if (PRF_BlockCount >= PRF_MAX_BLOCKS) throw "Profiler: max n of blocks exceeded";
    site.index = PRF_BlockCount++;
    PRF_Blocks[site.index].name = name;
    site.registered = true;
  }
  // Checked before the depth grows, since a constructor that throws gets no destructor call to
  // lower it again.
  if (PRF_Depth >= PRF_MAX_DEPTH) throw "Profiler stack overflow";
  index_ = site.index;
  PRF_ChildTime[PRF_Depth] = 0;
  ++PRF_Depth;
  start_ = pf_counter();
}

_PRF_BlockProfiler::~_PRF_BlockProfiler() {
  std::int64_t now = pf_counter();
  --PRF_Depth;
  std::int64_t elapsed = now - start_;
  // A block closed before PRF_Init sets the rate up itself; a counter slower
  // than 1000 counts a second books nothing rather than dividing by zero.
  if (PRF_TicksPerMs <= 0) PRF_Init();
  if (PRF_TicksPerMs > 0)
    PRF_Blocks[index_].ms += static_cast<std::int32_t>((elapsed - PRF_ChildTime[PRF_Depth]) / PRF_TicksPerMs);
  // The parent gets the full time, nested blocks included: a 10 ms block around a 4 ms one finds 4
  // ms in its slot and books 6.
  if (PRF_Depth > 0) PRF_ChildTime[PRF_Depth - 1] += elapsed;
}
