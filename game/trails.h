// Trails: fading ribbons behind moving things. Each step the scripts add one
// segment to a trail's ring of 32; every step the live segments narrow and
// fade by their factors until they die, and a trail none of whose segments
// is alive goes back to the trail pool (G1_TrailPool).
#pragma once

#include <cstdint>

#include "game/pools.h"

class G1_DrawSink;

// A record of the trail pool: its script address, 0 when the pool is empty.
inline uint32_t G1_GetTrail() { return G1_TrailPool.Get(); }
inline void G1_ReleaseTrail(uint32_t handle) { G1_TrailPool.Release(handle); }

// The trail of a handle when it names a trail in use, else null.
G1_Trail* G1_LiveTrail(uint32_t handle);

// Takes a trail and initialises it for the owner graphic; the payload's
// handle, or 0 when the pool is empty.
uint32_t G1_GetAndInitTrail(uint32_t owner);
// Head 0, every segment dead, the owner set; the other segment fields stay.
void G1_InitTrail(G1_Trail& trail, uint32_t owner);
// The head moves on by one and the segment is copied there.
void G1_AddTrailSeg(G1_Trail& trail, const G1_TrailSeg& segment);
// One step of fading; the number of segments that were alive.
int32_t G1_FadeTrail(G1_Trail& trail);
// Fades every trail in used-list order; one with no live segment loses its
// owner and is released.
void G1_ProcessTrails();

// One trail as a quad list: the links between consecutive live segments,
// oldest first.
void G1_DrawTrail(G1_DrawSink& sink, const G1_Trail& trail);
// Every trail, untextured.
void G1_RedrawTrails(G1_DrawSink& sink);
