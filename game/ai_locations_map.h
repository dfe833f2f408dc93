// The map as the AI locations see it: the cell size, the used columns and
// rows, and the flag word of a cell (0 for a cell outside the map, which
// never blocks).
#pragma once

#include <cstdint>

#include "game/game_logic.h"
#include "game/world.h"

// The cell size is at least 1 however the constant was set.
inline int32_t AIM_CellSize() { return MAPCELL_SIZE > 0 ? MAPCELL_SIZE : 1; }
inline int32_t AIM_Columns() { return MAPDIM_X; }
inline int32_t AIM_Rows() { return MAPDIM_Y; }

inline uint16_t AIM_CellFlags(int32_t col, int32_t row) {
  if (col < 0 || col >= MAPDIM_X || row < 0 || row >= MAPDIM_Y) return 0;
  const G1_MapCell* cell = G1_GetMapCell(col, row);
  return cell ? cell->flags : 0;
}
