// The high-resolution counter in place of the Windows performance counter.
#pragma once

#include <cstdint>

// The counter's current value and its counts per second (never 0 on Linux).
std::int64_t pf_counter();
std::int64_t pf_counter_frequency();
// Gives up the processor for about the given milliseconds.
void pf_sleep_ms(int ms);
