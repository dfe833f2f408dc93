// What the collision tests and movement read of the world: the map size,
// the cells' flags, entity lists and visit stamps, entities and their
// classes, and the collision unit's own part of the world record.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "game/entity_tables.h"
#include "game/pools.h"

// The collision unit's shared state.
struct CT_WorldState {
  int32_t count;          // entries in the collision list
  int32_t stamp_counter;  // raised by 2 per test
  int32_t pick_count;     // the natives' copy of the last test's count
  int32_t pick_cursor;    // index of the entry the natives last handed out
};
CT_WorldState& CT_World();

int32_t CT_MapDimX();
int32_t CT_MapDimY();
int32_t CT_CellSize();

// Cells of the map (0 <= col < CT_MapDimX(), 0 <= row < CT_MapDimY()).
uint16_t CT_CellFlags(int32_t col, int32_t row);
uint32_t CT_CellStamp(int32_t col, int32_t row);
void CT_SetCellStamp(int32_t col, int32_t row, uint32_t stamp);
uint32_t CT_CellFirst(int32_t col, int32_t row);  // head of the cell's entity list, 0 when empty

// The entity of a handle met in a cell list (null when it is not one of the
// entity pool's records), its class (null when it has none) and position.
E_Entity* CT_EntityAt(uint32_t handle);
const E_EntityClass* CT_ClassOf(const E_Entity* e);
inline Vector CT_Position(const E_Entity* e) {
  Vector3f p = e->pos;
  return {p.x, p.y, p.z};
}

// The map cell of a position: truncated, divided, clamped into the map.
void CT_CellOf(float x, float y, int32_t& col, int32_t& row);
// Sets the entity's position through the entity unit (cell lists, graphic,
// neighbour cells, AI locations).
void CT_Relocate(E_Entity* e, float x, float y, float z);
