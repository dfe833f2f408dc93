// The random draws of the world effects (particle spawning, the random floor
// decorations). They come from the one generator of the program, N_Random;
// a test may put a fixed sequence of draws in its place.
#pragma once

#include <cstdint>
#include <span>

// One draw, 0 to 32767.
int32_t G1_Draw();
// The remainder of a draw by n, truncating (the sign of n does not matter for
// a draw, which is never negative). n must not be 0.
inline int32_t G1_DrawMod(int32_t n) { return G1_Draw() % n; }

// From now on the draws are the given values, in order, starting over after
// the last; an empty sequence puts N_Random back. The values are copied.
void G1_SetDrawSequence(std::span<const int32_t> values);
// Draws made since the last G1_SetDrawSequence.
uint32_t G1_DrawCount();
