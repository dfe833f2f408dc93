// The high-resolution counter in place of the Windows performance counter.
#pragma once

#include <cstdint>

// The counter's current value and its counts per second (never 0 on Linux).
std::int64_t pf_counter();
std::int64_t pf_counter_frequency();
// Gives up the processor for about the given milliseconds.
void pf_sleep_ms(int ms);

// Tests: the counter and frequency come from `counter` and `frequency`
// instead of the system (so a test can move time by hand, or give a counter
// below 1000 counts a second); a null counter restores the system's.
using PF_CounterSource = std::int64_t (*)();
void pf_timer_override(PF_CounterSource counter, std::int64_t frequency);
