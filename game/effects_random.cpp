/*
 * Serves draws from N_Random, or from a fixed repeating sequence while one is set; both kinds
 * count, and setting a sequence restarts position and count.
 */
#include "game/effects_random.h"

#include <vector>

#include "game/natives.h"

namespace {
std::vector<int32_t> sequence;
size_t next_value = 0;
uint32_t draws = 0;
}  // namespace

int32_t G1_Draw() {
  ++draws;
  if (sequence.empty()) return N_Random();
  int32_t v = sequence[next_value];
  next_value = (next_value + 1) % sequence.size();
  return v;
}

void G1_SetDrawSequence(std::span<const int32_t> values) {
  sequence.assign(values.begin(), values.end());
  next_value = 0;
  draws = 0;
}

uint32_t G1_DrawCount() { return draws; }
