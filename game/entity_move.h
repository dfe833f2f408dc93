// Entity movement on the map: the move by a delta, kept inside the map and
// stopped at blocked cells, and the push out of blocked cells under the
// box's corners. (The neighbour cells recorded on every relocation are the
// entity unit's, E_RecordNeighbourCells.)
#pragma once

#include "game/pools.h"

// Moves the entity by (dx, dy, dz): clamped to the map with flag bit 10,
// stopped one unit short of the nearest blocked cell on the blocked axis with
// flag bits 1 or 9 (sliding on along the other), then relocated. A delta that
// is not a number (a script's 0/0) counts as none.
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz);

// Pushes the entity out of the blocked cells under the corners of its class
// box, corner by corner (top-left, top-right, bottom-left, bottom-right).
void E_PushOutOfWalls(E_Entity* e);
