// Entity movement: the map clamp, the wall stop through the swept test, the
// push out of walls and the neighbour cells.

#include "game/entity_move.h"

#include <cmath>

#include "game/collision.h"
#include "game/collision_world.h"

namespace {

struct HalfBox {
  int32_t hx, hy, height;
};

// The class's half sizes and height as unsigned 16-bit values; 0 without a class.
HalfBox half_box(const E_Entity* e) {
  const E_EntityClass* c = CT_ClassOf(e);
  if (!c) return {0, 0, 0};
  return {int32_t(uint16_t(c->half_x)), int32_t(uint16_t(c->half_y)), int32_t(uint16_t(c->height))};
}

}  // namespace

void E_MoveEntity(E_Entity* e, float dx, float dy, float dz) {
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) dx = dy = dz = 0;
  Vector pos = CT_Position(e);
  uint16_t flags = e->flags;
  int64_t cs = CT_CellSize();

  if (flags & E_FLAG_CLAMP) {
    int64_t width = int64_t(CT_MapDimX()) * cs, height = int64_t(CT_MapDimY()) * cs;
    if (!(pos.x + dx < float(width))) dx = float(width - 1) - pos.x;
    if (!(pos.y + dy < float(height))) dy = float(height - 1) - pos.y;
    if (pos.x + dx < 0) dx = -pos.x;
    if (pos.y + dy < 0) dy = -pos.y;
  }

  if (flags & (E_FLAG_WALLS | E_FLAG_WALLS2)) {
    int32_t col, row;
    CT_CellOf(pos.x, pos.y, col, row);
    // An entity standing in a blocked cell moves freely and can leave it.
    if (!(CT_CellFlags(col, row) & 0x0003)) {
      HalfBox b = half_box(e);
      uint16_t mode = uint16_t(((flags & E_FLAG_WALLS) ? CT_MODE_CELLS : 0) |
                               ((flags & E_FLAG_WALLS2) ? CT_MODE_CELLS2 : 0));
      CT_ClearCollisionList();
      if (CT_SweptBoxTest(e, mode, 0, Vector{dx, dy, dz}, 0, b.hx, b.hy, b.height, 0, 0, 0) > 0) {
        const CT_Entry& hit = CT_Entries()[0];
        Vector c = hit.point, n = hit.normal;
        if (n.x <= -1) dx = c.x - pos.x - float(b.hx) - 1;
        if (n.y <= -1) dy = c.y - pos.y - float(b.hy) - 1;
        if (n.x >= 1) dx = c.x - pos.x + float(b.hx) + 1;
        if (n.y >= 1) dy = c.y - pos.y + float(b.hy) + 1;
      }
    }
  }
  CT_Relocate(e, pos.x + dx, pos.y + dy, pos.z + dz);
}

void E_PushOutOfWalls(E_Entity* e) {
  uint16_t flags = e->flags;
  uint16_t mask = uint16_t(((flags & E_FLAG_WALLS) ? 1 : 0) | ((flags & E_FLAG_WALLS2) ? 2 : 0));
  if (!mask) return;
  HalfBox b = half_box(e);
  int64_t cs = CT_CellSize(), half = cs / 2;
  int64_t last_col = CT_MapDimX() - 1, last_row = CT_MapDimY() - 1;
  Vector at = CT_Position(e);
  // Corners A (top-left), B (top-right), D (bottom-left), C (bottom-right),
  // their cells taken at entry.
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
  int32_t cols[4], rows[4];
  for (int k = 0; k < 4; ++k)
    CT_CellOf(at.x + sx[k] * float(b.hx), at.y + sy[k] * float(b.hy), cols[k], rows[k]);
  for (int k = 0; k < 4; ++k) {
    int64_t col = cols[k], row = rows[k];
    if (!(CT_CellFlags(cols[k], rows[k]) & mask)) continue;
    Vector pos = CT_Position(e);
    float adx = std::fabs(float(col * cs + half) - pos.x);
    float ady = std::fabs(float(row * cs + half) - pos.y);
    bool left = sx[k] < 0, top = sy[k] < 0;
    if (ady < adx) {
      // A left corner goes right, past the cell, unless the cell is the last column.
      int64_t x = left ? ((col >= last_col) ? col * cs - b.hx - 1 : (col + 1) * cs + b.hx + 1)
                       : ((col < 1) ? (col + 1) * cs + b.hx + 1 : col * cs - b.hx - 1);
      CT_Relocate(e, float(x), pos.y, pos.z);
    } else {
      int64_t y = top ? ((row >= last_row) ? row * cs - b.hy - 1 : (row + 1) * cs + b.hy + 1)
                      : ((row < 1) ? (row + 1) * cs + b.hy + 1 : row * cs - b.hy - 1);
      CT_Relocate(e, pos.x, float(y), pos.z);
    }
  }
}

void E_UpdateNeighbourCells(E_Entity* e) {
  Vector pos = CT_Position(e);
  int32_t col, row;
  CT_CellOf(pos.x, pos.y, col, row);
  auto blocked_at = [&](int32_t c, bool ok, uint16_t out[2]) {
    if (ok && (CT_CellFlags(c, row) & 0x0001)) {
      out[0] = uint16_t(c);
      out[1] = uint16_t(row);
    } else {
      out[0] = out[1] = 0xFFFF;
    }
  };
  uint16_t left[2], right[2];
  blocked_at(col - 1, col > 0, left);
  blocked_at(col + 1, col < CT_MapDimX() - 1, right);
  bool left_first = e->flags & E_FLAG_LEFT_FIRST;
  const uint16_t* first = left_first ? left : right;
  const uint16_t* second = left_first ? right : left;
  e->neighbour1[0] = first[0];
  e->neighbour1[1] = first[1];
  e->neighbour2[0] = second[0];
  e->neighbour2[1] = second[1];
}
