// Entity movement on the map: the move by a delta, kept inside the map and
// stopped at blocked cells, the push out of blocked cells under the box's
// corners, and the neighbour ("shelter") cells recorded beside an entity.
#pragma once

#include <cstdint>

#include "game/pools.h"

// Entity flag bits that movement reads.
inline constexpr uint16_t E_FLAG_WALLS = 0x0002;       // stopped by cell flag bit 0
inline constexpr uint16_t E_FLAG_LEFT_FIRST = 0x0020;  // the first neighbour is the left one
inline constexpr uint16_t E_FLAG_WALLS2 = 0x0200;      // stopped by cell flag bit 1
inline constexpr uint16_t E_FLAG_CLAMP = 0x0400;       // kept inside the map

// Moves the entity by (dx, dy, dz): clamped to the map with flag bit 10,
// stopped one unit short of the nearest blocked cell on the blocked axis with
// flag bits 1 or 9 (sliding on along the other), then relocated. A delta that
// is not a number (a script's 0/0) counts as none.
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz);

// Pushes the entity out of the blocked cells under the corners of its class
// box, corner by corner (top-left, top-right, bottom-left, bottom-right).
void E_PushOutOfWalls(E_Entity* e);

// Records the blocked cells directly left and right of the entity's cell
// (0xFFFF, 0xFFFF for none); the first is the left one with flag bit 5.
void E_UpdateNeighbourCells(E_Entity* e);
