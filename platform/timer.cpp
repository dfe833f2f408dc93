/*
 * Passes counter, frequency and sleep on to SDL until an override supplies the first two.
 */
#include "platform/timer.h"

#include <SDL.h>

namespace {

PF_CounterSource g_counter = nullptr;
std::int64_t g_frequency = 0;

}  // namespace

std::int64_t pf_counter() {
  if (g_counter) return g_counter();
  return static_cast<std::int64_t>(SDL_GetPerformanceCounter());
}

std::int64_t pf_counter_frequency() {
  if (g_counter) return g_frequency;
  return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
}

// A negative time becomes 0: cast to Uint32, -1 would be a wait of 49 days.
void pf_sleep_ms(int ms) { SDL_Delay(ms < 0 ? 0 : static_cast<Uint32>(ms)); }

void pf_timer_override(PF_CounterSource counter, std::int64_t frequency) {
  g_counter = counter;
  g_frequency = counter ? frequency : 0;
}
