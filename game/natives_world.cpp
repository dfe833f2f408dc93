// Collision, map-cell and player natives (the AI-location natives of the
// same group live in natives_ai.cpp).

#include <algorithm>
#include <cmath>

#include "game/collision.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/game_play.h"
#include "game/players.h"
#include "game/world.h"

// -1 when no blocked cell of the map lies in the 3 x 3 block around the
// entity's cell, its two recorded neighbour cells aside.
int32_t N_GPE_IsQuiteFree(nw::R<E_Entity> e) {
  E_Entity* ent = E_CheckEntity(e.addr);
  Vector3f pos = ent->pos;
  int32_t cs = MAPCELL_SIZE > 0 ? MAPCELL_SIZE : 1;
  // The position divided by the cell size, then truncated (not truncated first).
  int32_t col = M_TruncToInt(pos.x / float(cs)), row = M_TruncToInt(pos.y / float(cs));
  uint16_t n1c = ent->neighbour1[0], n1r = ent->neighbour1[1];
  uint16_t n2c = ent->neighbour2[0], n2r = ent->neighbour2[1];
  for (int64_t r = int64_t(row) - 1; r <= int64_t(row) + 1; ++r)
    for (int64_t c = int64_t(col) - 1; c <= int64_t(col) + 1; ++c) {
      if (c < 0 || r < 0 || c >= MAPDIM_X || r >= MAPDIM_Y) continue;
      if (!(G1_GetMapCell(int32_t(c), int32_t(r))->flags & 1)) continue;
      if ((c == n1c && r == n1r) || (c == n2c && r == n2r)) continue;
      return 0;
    }
  return N_TRUE;
}
// The neighbour cell on the entity's left or right (first or second by flag bit 5).
static int32_t shelter_coord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row, bool left) {
  E_Entity* ent = E_CheckEntity(e.addr);
  bool first = ((ent->flags & E_FLAG_NEIGHBOUR_LEFT) != 0) == left;
  uint16_t c = first ? ent->neighbour1[0] : ent->neighbour2[0];
  uint16_t r = first ? ent->neighbour1[1] : ent->neighbour2[1];
  col.store(int16_t(c));
  row.store(int16_t(r));
  return N_TRUE;
}
int32_t N_GPE_GetRightShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row) {
  return shelter_coord(e, col, row, false);
}
int32_t N_GPE_GetLeftShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row) {
  return shelter_coord(e, col, row, true);
}
// A cell of the map, col and row clamped into it.
static G1_CellPos clamped_cell(int32_t col, int32_t row) {
  return {std::clamp(col, 0, MAPDIM_X - 1), std::clamp(row, 0, MAPDIM_Y - 1)};
}
int32_t N_GM_GetMapCell(nw::D variable, nw::I col, nw::I row) {
  G1_CellPos p = clamped_cell(col, row);
  script::ScriptSpace::get().store<uint32_t>(variable, G1_MapCellAddr(p.col, p.row));
  return N_TRUE;
}
int32_t N_GM_IsMapCellFree(nw::I col, nw::I row) {
  G1_CellPos p = clamped_cell(col, row);
  bool free = !E_GetCellEntities(p).first && !(G1_GetMapCell(p.col, p.row)->flags & 1);
  return free ? N_TRUE : 0;
}
// Up to 16 random cells, column drawn before row; the first that passes the
// test, else the last one tried, goes into the variable.
template <class Test>
static int32_t random_cell(uint32_t variable, bool even, Test&& passes) {
  G1_CellPos p{0, 0};
  for (int i = 0; i < 16; ++i) {
    int32_t c = N_Random(), r;
    c = MAPDIM_X ? c % MAPDIM_X : 0;
    r = N_Random();
    r = MAPDIM_Y ? r % MAPDIM_Y : 0;
    if (even) c &= ~1, r &= ~1;
    p = {c, r};
    if (passes(p)) break;
  }
  script::ScriptSpace::get().store<uint32_t>(variable, G1_MapCellAddr(p.col, p.row));
  return N_TRUE;
}
static bool cell_empty(G1_CellPos p) { return !E_GetCellEntities(p).first; }
int32_t N_GM_GetFreeRndMapCell(nw::D variable) {
  return random_cell(variable, false, [](G1_CellPos p) {
    return cell_empty(p) && !(G1_GetMapCell(p.col, p.row)->flags & 3);
  });
}
int32_t N_GM_GetFreeRndMapCellOdd(nw::D variable) {
  return random_cell(variable, true, [](G1_CellPos p) {
    return cell_empty(p) && !(G1_GetMapCell(p.col, p.row)->flags & 1);
  });
}
int32_t N_GM_GetFreeRndMapCell2(nw::D variable, nw::W mask1, nw::W mask2) {
  return random_cell(variable, false, [&](G1_CellPos p) {
    if (G1_GetMapCell(p.col, p.row)->flags & 1) return false;
    int32_t guard = E_ENTITY_CAPACITY;  // a list a script has looped still ends
    for (E_Entity* e = E_FindEntity(E_GetCellEntities(p).first); e && guard-- > 0;
         e = E_FindEntity(e->cell_next.addr))
      if ((e->flags & mask1) || (e->flags2 & mask2)) return false;
    return true;
  });
}
int32_t N_GM_GetMapCellCoord(nw::R<G1_MapCell> cell, nw::R<int16_t> col, nw::R<int16_t> row) {
  G1_CellPos p;
  if (!G1_MapCellPosOf(cell.addr, p)) E_ThrowBadHandle();
  col.store(int16_t(p.col));
  row.store(int16_t(p.row));
  return N_TRUE;
}
// One player record: index 0; any other index gives 0.
int32_t N_L_GetPlayer(nw::I i) {
  return i == 0 ? int32_t(script::ScriptSpace::get().addr_of(L_GetPlayerRecord())) : 0;
}
int32_t N_L_LocalPlayer() { return GP_LocalPlayer; }
// The list is emptied, but the pick count of the last test stays.
int32_t N_CT_ResetCollisionList() {
  CT_ClearCollisionList();
  return N_TRUE;
}
int32_t N_CT_DoCollisionTest(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1, nw::W w2, nw::W w3, nw::I i1, nw::I i2, nw::I i3) {
  return N_CT_DoCollisionTestEx(e, dx, dy, dz, w1, w2, w3, i1, i2, i3, 0, 0, 0);
}
int32_t N_CT_DoCollisionTestEx(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1, nw::W w2, nw::W w3, nw::I i1, nw::I i2, nw::I i3, nw::I e1, nw::I e2, nw::I e3) {
  int32_t n = CT_SweptBoxTest(E_CheckEntity(e.addr), w1, w2, Vector{dx, dy, dz}, w3, i1, i2, i3,
                              e1, e2, e3);
  return G1_World.collision.pick_count = n;
}
int32_t N_CT_DoCollisionTestR(nw::R<E_Entity> e, nw::F radius, nw::W w1, nw::W w2, nw::W w3) {
  return G1_World.collision.pick_count = CT_RadiusTest(E_CheckEntity(e.addr), w1, w2, radius, w3);
}
// The pick cursor over the entries of the last test.
int32_t N_CT_PickFirst(nw::D variable) {
  CT_ListState& l = G1_World.collision;
  l.pick_cursor = 0;
  script::ScriptSpace::get().store<uint32_t>(variable, l.pick_count >= 1 ? CT_EntryAddr(0) : 0);
  return N_TRUE;
}
int32_t N_CT_PickNext(nw::D variable) {
  CT_ListState& l = G1_World.collision;
  uint32_t entry = 0;
  if (l.pick_cursor < l.pick_count - 1 && l.pick_cursor + 1 < CT_MAX_ENTRIES)
    entry = CT_EntryAddr(++l.pick_cursor);
  script::ScriptSpace::get().store<uint32_t>(variable, entry);
  return N_TRUE;
}

// The 2D test of the ray from (ax, ay) along (dx, dy) against the box of
// centre (cx, cy) and half-sizes (hx, hy): -1 when the line y = k x through
// the start (k = dy / dx) touches or crosses the box on the ray's side, else
// 0. Only the start side is cut; the ray has no far end.
int32_t N_CT_GetLineBoxColl(float ax, float ay, float dx, float dy, float cx, float cy, float hx,
                            float hy) {
  if (std::fabs(dx) < 0.001f) return 0;
  if (dx > 0 && cx + hx < ax) return 0;
  if (dx < 0 && cx - hx > ax) return 0;
  float k = dy / dx;
  float px = cx - ax, py = cy - ay;
  const float corners[4][2] = {
      {px + hx, py - hy}, {px + hx, py + hy}, {px - hx, py - hy}, {px - hx, py + hy}};
  bool all_above = true, all_below = true;
  for (const auto& c : corners) {
    float line_y = k * c[0];
    all_above = all_above && c[1] > line_y;
    all_below = all_below && c[1] < line_y;
  }
  return all_above || all_below ? 0 : N_TRUE;
}

// -1 while the variable at the address holds a non-zero entry address.
int32_t N_CT_MoreInList(uint32_t variable) {
  return script::ScriptSpace::get().load<uint32_t>(variable) != 0 ? N_TRUE : 0;
}
