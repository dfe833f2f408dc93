// Collision, map-cell, AI-location and player natives. The line-against-box
// test and the list-end test work on their arguments alone; the others wait
// for the collision, map, AI-location and player units and throw
// "native '%s' is not built yet" until then.

#include <cmath>

#include "game/native_wrappers.h"
#include "game/natives.h"

int32_t N_GPE_IsQuiteFree(nw::R<E_Entity> e) { N_NotBuilt(); }
int32_t N_GPE_GetRightShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row) { N_NotBuilt(); }
int32_t N_GPE_GetLeftShelterCoord(nw::R<E_Entity> e, nw::R<int16_t> col, nw::R<int16_t> row) { N_NotBuilt(); }
int32_t N_GM_GetMapCell(nw::D variable, nw::I col, nw::I row) { N_NotBuilt(); }
int32_t N_GM_IsMapCellFree(nw::I col, nw::I row) { N_NotBuilt(); }
int32_t N_GM_GetFreeRndMapCell(nw::D variable) { N_NotBuilt(); }
int32_t N_GM_GetFreeRndMapCellOdd(nw::D variable) { N_NotBuilt(); }
int32_t N_GM_GetFreeRndMapCell2(nw::D variable, nw::W mask1, nw::W mask2) { N_NotBuilt(); }
int32_t N_GM_GetMapCellCoord(nw::R<G1_MapCell> cell, nw::R<int16_t> col, nw::R<int16_t> row) { N_NotBuilt(); }
int32_t N_L_GetPlayer(nw::I i) { N_NotBuilt(); }
int32_t N_L_LocalPlayer() { N_NotBuilt(); }
int32_t N_CT_ResetCollisionList() { N_NotBuilt(); }
int32_t N_CT_DoCollisionTest(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1, nw::W w2, nw::W w3, nw::I i1, nw::I i2, nw::I i3) { N_NotBuilt(); }
int32_t N_CT_DoCollisionTestEx(nw::R<E_Entity> e, nw::F dx, nw::F dy, nw::F dz, nw::W w1, nw::W w2, nw::W w3, nw::I i1, nw::I i2, nw::I i3, nw::I e1, nw::I e2, nw::I e3) { N_NotBuilt(); }
int32_t N_CT_DoCollisionTestR(nw::R<E_Entity> e, nw::F radius, nw::W w1, nw::W w2, nw::W w3) { N_NotBuilt(); }
int32_t N_CT_PickFirst(nw::D variable) { N_NotBuilt(); }
int32_t N_CT_PickNext(nw::D variable) { N_NotBuilt(); }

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
