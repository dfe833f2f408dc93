// The records screen: one nomination of the high-score table at a time, the
// nominations named by the scripts.
#pragma once

#include <cstdint>

extern int32_t M_NominationIndex;  // 0..7, the nomination shown

void M_DrawRecords();
// Draws and takes one key: 2 forward (Enter, 'Z'; the idle timer starts
// again), 1 back (Esc, 'X'), else 0.
int32_t M_DoRecords();
// The next nomination; after the last one, or at one without a second name, nomination 0.
void M_NextNomination();
