// Blood spots: translucent red quads on the ground that wait, grow and fade
// out. They live in the blood pool (G1_BloodPool); the scripts spawn them
// through GPB_SpawnBlood and landing particles leave them.
#pragma once

#include <cstdint>

#include "game/pools.h"

class G1_DrawSink;

// Passes of G1_ProcessBlood since program start; never reset. A spot fades
// by one alpha step on the passes where the low two bits are 0.
extern uint32_t G1_BloodStepCounter;

// A record of the blood pool: its script address, 0 when the pool is empty.
inline uint32_t G1_GetBloodSpot() { return G1_BloodPool.Get(); }
inline void G1_ReleaseBloodSpot(uint32_t handle) { G1_BloodPool.Release(handle); }

// Takes a record and copies the description into it; the payload's handle,
// or 0 (nothing shown) when the pool is empty.
uint32_t G1_SpawnBlood(const G1_BloodSpot& description);

// The description GPB_SpawnBlood builds from its script arguments: life b4,
// the first half-diagonal's x and the second's y b1 / (b2 + 4) with b1 and b2
// as signed bytes (0 when b2 is -4), growth b2, delay b3, multipliers 4.
G1_BloodSpot G1_BloodFromScript(float x, float y, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

// One step of one spot: delay, then growth, then fading every fourth pass.
void G1_UpdateBloodSpot(G1_BloodSpot& b);
// Updates every spot in used-list order, releases the dead ones, counts the pass.
void G1_ProcessBlood();

// One spot into the caller's quad list (nothing while it waits or lies off screen).
void G1_DrawBloodSpot(G1_DrawSink& sink, const G1_BloodSpot& b);
// All spots, in one quad list over the shadow texture.
void G1_RedrawBlood(G1_DrawSink& sink);
