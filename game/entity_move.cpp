// Entity movement: the map clamp, the wall stop through the swept test and
// the push out of walls.

#include "game/entity_move.h"

#include <cmath>

#include "game/collision.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/world.h"

namespace {

// A size of zero or less becomes 1, so cell arithmetic always has a positive size.
int64_t cell_size() { return MAPCELL_SIZE > 0 ? MAPCELL_SIZE : 1; }

// A position without a map cell reads as flags 0, so it never blocks.
uint16_t cell_flags(G1_CellPos p) {
  const G1_MapCell* c = G1_GetMapCell(p.col, p.row);
  return c ? c->flags : 0;
}

struct HalfBox {
  int32_t hx, hy, height;
};

HalfBox half_box(const E_Entity* e) {
  CT_ClassBox b = CT_ClassBoxOf(e);
  return {b.hx, b.hy, b.height};
}

}  // namespace

void E_MoveEntity(E_Entity* e, float dx, float dy, float dz) {
  // One non-finite component cancels the motion on all three axes.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) dx = dy = dz = 0;
  Vector pos = CT_PositionOf(e);
  uint16_t flags = e->flags;
  int64_t cs = cell_size();

  if (flags & E_FLAG_CLAMP_TO_MAP) {
    int64_t width = int64_t(MAPDIM_X) * cs, height = int64_t(MAPDIM_Y) * cs;
    // The far limit is exclusive: with width 8192, pos.x 8190 and dx 5, the sum 8195 fails the
    // test and dx becomes 8191 - 8190 = 1. The lower limit is applied afterwards.
    if (!(pos.x + dx < float(width))) dx = float(width - 1) - pos.x;
    if (!(pos.y + dy < float(height))) dy = float(height - 1) - pos.y;
    if (pos.x + dx < 0) dx = -pos.x;
    if (pos.y + dy < 0) dy = -pos.y;
  }

  if (flags & (E_FLAG_BLOCKED_BIT0 | E_FLAG_BLOCKED_BIT1)) {
    G1_CellPos here = G1_CellOfPosition(pos.x, pos.y);
    // An entity standing in a blocked cell moves freely and can leave it.
    if (!(cell_flags(here) & 0x0003)) {
      HalfBox b = half_box(e);
      uint16_t mode = uint16_t(((flags & E_FLAG_BLOCKED_BIT0) ? CT_MODE_CELLS : 0) |
                               ((flags & E_FLAG_BLOCKED_BIT1) ? CT_MODE_CELLS2 : 0));
      CT_ClearCollisionList();
      if (CT_SweptBoxTest(e, mode, 0, Vector{dx, dy, dz}, 0, b.hx, b.hy, b.height, 0, 0, 0) > 0) {
        const CT_Entry& hit = CT_Entries()[0];
        Vector c = hit.point, n = hit.normal;
        // Only the axis the normal points along is shortened, so motion along the wall continues.
        // With contact x 100, pos.x 80 and hx 10, dx becomes 9 and the box edge stops at 99, one
        // unit short.
        if (n.x <= -1) dx = c.x - pos.x - float(b.hx) - 1;
        if (n.y <= -1) dy = c.y - pos.y - float(b.hy) - 1;
        if (n.x >= 1) dx = c.x - pos.x + float(b.hx) + 1;
        if (n.y >= 1) dy = c.y - pos.y + float(b.hy) + 1;
      }
    }
  }
  // Runs even for zero motion, so a filed entity moves to the tail of its cell's list on every
  // call.
  E_RelocateEntity(e, pos.x + dx, pos.y + dy, pos.z + dz);
}

void E_PushOutOfWalls(E_Entity* e) {
  uint16_t flags = e->flags;
  uint16_t mask = uint16_t(((flags & E_FLAG_BLOCKED_BIT0) ? 1 : 0) | ((flags & E_FLAG_BLOCKED_BIT1) ? 2 : 0));
  if (!mask) return;
  HalfBox b = half_box(e);
  int64_t cs = cell_size(), half = cs / 2;
  int64_t last_col = MAPDIM_X - 1, last_row = MAPDIM_Y - 1;
  Vector at = CT_PositionOf(e);
  // Corners A (top-left), B (top-right), D (bottom-left), C (bottom-right),
  // their cells taken at entry.
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
  G1_CellPos cells[4];
  for (int k = 0; k < 4; ++k)
    cells[k] = G1_CellOfPosition(at.x + sx[k] * float(b.hx), at.y + sy[k] * float(b.hy));
  for (int k = 0; k < 4; ++k) {
    int64_t col = cells[k].col, row = cells[k].row;
    if (!(cell_flags(cells[k]) & mask)) continue;
    // Read again for each corner, since an earlier corner may already have moved the entity.
    Vector pos = CT_PositionOf(e);
    float adx = std::fabs(float(col * cs + half) - pos.x);
    float ady = std::fabs(float(row * cs + half) - pos.y);
    bool left = sx[k] < 0, top = sy[k] < 0;
    // Pushes along the axis where the entity is farther from the cell's centre; a tie goes to y.
    // With 64-unit cells, a left corner in column 3 and hx 10, x becomes 4 * 64 + 10 + 1 = 267,
    // leaving the box edge at 257.
    if (ady < adx) {
      // A left corner goes right, past the cell, unless the cell is the last column.
      int64_t x = left ? ((col >= last_col) ? col * cs - b.hx - 1 : (col + 1) * cs + b.hx + 1)
                       : ((col < 1) ? (col + 1) * cs + b.hx + 1 : col * cs - b.hx - 1);
      E_RelocateEntity(e, float(x), pos.y, pos.z);
    } else {
      // Top corners go down and bottom corners up, reversed in the last and first row, where the
      // usual push would lead off the map.
      int64_t y = top ? ((row >= last_row) ? row * cs - b.hy - 1 : (row + 1) * cs + b.hy + 1)
                      : ((row < 1) ? (row + 1) * cs + b.hy + 1 : row * cs - b.hy - 1);
      E_RelocateEntity(e, pos.x, float(y), pos.z);
    }
  }
}
