#include "platform/timer.h"

#include <SDL.h>

std::int64_t pf_counter() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

std::int64_t pf_counter_frequency() {
  return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
}

void pf_sleep_ms(int ms) { SDL_Delay(ms < 0 ? 0 : static_cast<Uint32>(ms)); }
