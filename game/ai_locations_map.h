// The map as the AI locations see it: the cell size, the used columns and
// rows, and the flag word of a cell (0 for a cell outside the map, which
// never blocks).
#pragma once

#include <cstdint>

#include "game/game_logic.h"
#include "script/space.h"

inline int32_t AIM_CellSize() { return MAPCELL_SIZE; }
inline int32_t AIM_Columns() { return MAPDIM_X; }
inline int32_t AIM_Rows() { return MAPDIM_Y; }

inline uint16_t AIM_CellFlags(int32_t col, int32_t row) {
  if (col < 0 || col >= MAPDIM_X || row < 0 || row >= MAPDIM_Y) return 0;
  const script::ScriptSpace& s = script::ScriptSpace::get();
  return s.load<uint16_t>(s.base(script::Region::MapGrid) + uint32_t(row * 128 + col) * 31u + 4u);
}
