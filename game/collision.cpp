// The collision list, the visit stamps, and the swept and radius tests as
// walks of cells over one probe.

#include "game/collision.h"

#include <cmath>
#include <cstring>

#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/world.h"

// ---------------------------------------------------------------- the list

uint32_t CT_EntryAddr(int32_t i) {
  return script::ScriptSpace::get().base(script::Region::CollisionList) +
         uint32_t(i) * uint32_t(sizeof(CT_Entry));
}

CT_Entry* CT_Entries() {
  static_assert(sizeof(CT_Entry) * CT_MAX_ENTRIES <= 0x40000);
  // Viewed once: the arena never moves.
  static CT_Entry* entries = reinterpret_cast<CT_Entry*>(
      script::ScriptSpace::get().host(CT_EntryAddr(0), sizeof(CT_Entry) * CT_MAX_ENTRIES));
  return entries;
}

int32_t CT_Count() { return G1_World.collision.count; }

void CT_ClearCollisionList() { G1_World.collision.count = 0; }

void CT_ResetStamps() {
  for (int32_t r = 0; r < MAPDIM_Y; ++r)
    for (int32_t c = 0; c < MAPDIM_X; ++c) E_GetCellEntities(c, r).visit_stamp = 0;
  G1_World.visit_stamp = 0;
  CT_ClearCollisionList();
}

// ---------------------------------------------------------------- the probe

CT_ClassBox CT_ClassBoxOf(const E_Entity* e) {
  const E_EntityClass* c = E_FindClass(e->eclass.addr);
  if (!c) return {0, 0, 0};
  return {uint16_t(c->half_x), uint16_t(c->half_y), uint16_t(c->height)};
}

namespace {

int64_t cell_size() { return MAPCELL_SIZE > 0 ? MAPCELL_SIZE : 1; }

bool list_full() { return G1_World.collision.count >= CT_MAX_ENTRIES; }

CT_Entry& next_entry() { return CT_Entries()[G1_World.collision.count++]; }

bool entity_passes(const CT_Probe& p, const E_Entity* e, uint32_t e_addr) {
  if (e_addr == p.tester_addr) return false;
  uint16_t mode = p.mode;
  if ((mode & CT_MODE_MARKED) && !(mode & CT_MODE_ANY_MARK) && !(e->flags & 0x0008)) return false;
  if ((mode & CT_MODE_KIND_FILTER) && uint16_t(e->flags2 & p.filter) == p.value) return false;
  if ((mode & CT_MODE_SKIP_PARENT) && e_addr == p.tester->parent.addr) return false;
  if ((mode & CT_MODE_SKIP_REF) && e_addr == p.tester->ref.addr) return false;
  return true;
}

// The map grid's cells, viewed once (the arena never moves).
const G1_MapCell* grid() {
  static const G1_MapCell* cells = reinterpret_cast<const G1_MapCell*>(
      script::ScriptSpace::get().host(G1_MapGridAddr(), G1_GRID_CELLS * sizeof(G1_MapCell)));
  return cells;
}

// A rectangle of cells, columns c0..c1 and rows r0..r1, cut to the map.
struct Block {
  int32_t c0, c1, r0, r1;
};
Block in_map(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  return {c0 > 0 ? c0 : 0, c1 < MAPDIM_X ? c1 : MAPDIM_X - 1, r0 > 0 ? r0 : 0,
          r1 < MAPDIM_Y ? r1 : MAPDIM_Y - 1};
}

// The blocked cells of a rectangle, row by row.
bool visit_walls(CT_Probe& p, Block b) {
  uint16_t want = uint16_t(((p.mode & CT_MODE_CELLS) ? 1 : 0) | ((p.mode & CT_MODE_CELLS2) ? 2 : 0));
  int64_t cs = cell_size();
  for (int32_t r = b.r0; r <= b.r1; ++r) {
    E_CellEntities* lists = &E_GetCellEntities(0, r);
    const G1_MapCell* cells = grid() + r * G1_GRID_DIM;
    for (int32_t c = b.c0; c <= b.c1; ++c) {
      if (lists[c].visit_stamp >= p.stamp) continue;
      if (!(cells[c].flags & want)) continue;
      lists[c].visit_stamp = p.stamp;
      int64_t x0 = c * cs, y0 = r * cs;
      CT_Contact hit;
      if (!CT_BoxVsCell(float(x0), float(y0), float(x0 + cs - 1), float(y0 + cs - 1), p.cell_hx,
                        p.cell_hy, p.pos, p.motion, hit))
        continue;
      float ddx = hit.point.x - p.pos.x, ddy = hit.point.y - p.pos.y;
      float key = ddx * ddx + ddy * ddy;
      if (p.limited && !(key <= p.max_key)) continue;
      CT_Entry& out = next_entry();
      out.kind = CT_KIND_CELL;
      out.point = {hit.point.x, hit.point.y, p.pos.z};
      out.normal = hit.normal;
      out.col = uint16_t(c);
      out.row = uint16_t(r);
      out.key = key;
      if (list_full()) return false;
    }
  }
  return true;
}

// The entity lists of a rectangle, row by row.
bool visit_entities(CT_Probe& p, Block b) {
  for (int32_t r = b.r0; r <= b.r1; ++r) {
    E_CellEntities* lists = &E_GetCellEntities(0, r);
    for (int32_t c = b.c0; c <= b.c1; ++c) {
      if (lists[c].visit_stamp >= p.stamp + 1) continue;
      lists[c].visit_stamp = p.stamp + 1;
      // Bounded by the pool's capacity, so a list a script has looped ends.
      int32_t guard = E_ENTITY_CAPACITY;
      for (uint32_t addr = lists[c].first; addr && guard-- > 0;) {
        E_Entity* e = E_FindEntity(addr);
        if (!e) break;
        uint32_t next = e->cell_next.addr;
        if (entity_passes(p, e, addr)) {
          CT_ClassBox b = CT_ClassBoxOf(e);
          Vector pos = CT_PositionOf(e);
          Vector mn{pos.x - float(b.hx), pos.y - float(b.hy), pos.z - float(b.height)};
          if (e->flags & 0x0010) mn.z -= float(b.height);
          Vector size{float(2 * b.hx + 1), float(2 * b.hy + 1), float(2 * b.height + 1)};
          CT_Contact hit;
          if (CT_BoxVsEntity(mn, size, p.ent_hx, p.ent_hy, p.ent_hz, p.pos, p.motion, hit)) {
            float ddx = hit.point.x - p.pos.x, ddy = hit.point.y - p.pos.y,
                  ddz = hit.point.z - p.pos.z;
            float key = ddx * ddx + ddy * ddy + ddz * ddz;
            if (!p.limited || key <= p.max_key) {
              CT_Entry& out = next_entry();
              out.kind = CT_KIND_ENTITY;
              out.point = hit.point;
              out.normal = hit.normal;
              out.entity.addr = addr;
              out.col = uint16_t(c);
              out.row = uint16_t(r);
              out.key = key;
              if (list_full()) return false;
            }
          }
        }
        addr = next;
      }
    }
  }
  return true;
}

// A probe of the tester at its position, with the mode word and filter.
CT_Probe probe_for(E_Entity* tester, uint16_t mode, uint16_t filter, uint16_t value) {
  CT_Probe p{};
  p.tester = tester;
  p.tester_addr = script::ScriptSpace::get().addr_of(tester);
  p.mode = mode;
  p.filter = filter;
  p.value = value;
  p.pos = CT_PositionOf(tester);
  return p;
}

// The cell of a coordinate before clamping: truncated, then divided.
int64_t cell_index(float v) { return int64_t(M_TruncToInt(v)) / cell_size(); }

}  // namespace

void CT_BeginTest(CT_Probe& probe) {
  // The game step resets the stamps every step; a counter that would run
  // over (tests without steps in between) starts again from 0 first.
  if (G1_World.visit_stamp >= 0xFFFFFFF0u) CT_ResetStamps();
  CT_ClearCollisionList();
  G1_World.visit_stamp += 2;
  probe.stamp = uint32_t(G1_World.visit_stamp);
}

namespace {

// The walls, then the entity lists, of a rectangle of cells. False once the
// list is full.
bool visit_block(CT_Probe& p, Block b) {
  if (list_full()) return false;
  if (b.c0 > b.c1 || b.r0 > b.r1) return true;
  if ((p.mode & (CT_MODE_CELLS | CT_MODE_CELLS2)) && !visit_walls(p, b)) return false;
  if ((p.mode & CT_MODE_ENTITY_BITS) && !visit_entities(p, b)) return false;
  return true;
}

}  // namespace

bool CT_VisitCell(CT_Probe& p, int32_t col, int32_t row) {
  return visit_block(p, in_map(col - 1, col + 1, row - 1, row + 1));
}

// ---------------------------------------------------------------- the tests

int32_t CT_SweptBoxTest(E_Entity* tester, uint16_t mode, uint16_t filter, const Vector& motion,
                        uint16_t value, int32_t hx, int32_t hy, int32_t height, int32_t margin_x,
                        int32_t margin_y, int32_t margin_z) {
  CT_ClassBox own = CT_ClassBoxOf(tester);
  if (hx == -1) hx = own.hx;
  if (hy == -1) hy = own.hy;
  if (height == -1) height = own.height;

  CT_Probe p = probe_for(tester, mode, filter, value);
  // The tester's own record is not touched: the lowered position is a copy.
  if (mode & CT_MODE_MARKED) p.pos.z -= float(height);
  // A motion that is not a number (a script's 0/0) counts as none.
  bool finite = std::isfinite(motion.x) && std::isfinite(motion.y) && std::isfinite(motion.z);
  p.motion = finite ? motion : Vector{0, 0, 0};
  p.cell_hx = float(int64_t(hx) + margin_x);
  p.cell_hy = float(int64_t(hy) + margin_y);
  p.ent_hx = p.cell_hx;
  p.ent_hy = p.cell_hy;
  p.ent_hz = float(int64_t(height) + margin_z);
  p.limited = false;
  CT_BeginTest(p);

  int64_t c0 = cell_index(p.pos.x), r0 = cell_index(p.pos.y);
  int64_t c1 = cell_index(p.pos.x + p.motion.x), r1 = cell_index(p.pos.y + p.motion.y);
  // The walk steps the way the motion points, as many cells as the end cell
  // lies away: an end beyond the integer range (truncated to its lowest
  // value) does not turn a walk to the right into one to the left.
  c1 = c0 + (p.motion.x < 0 ? -1 : 1) * (c1 < c0 ? c0 - c1 : c1 - c0);
  r1 = r0 + (p.motion.y < 0 ? -1 : 1) * (r1 < r0 ? r0 - r1 : r1 - r0);
  CT_WalkCells(c0, r0, c1, r1, MAPDIM_X, MAPDIM_Y,
               [&](int32_t col, int32_t row) { return CT_VisitCell(p, col, row); });
  CT_SortByKey(CT_Entries(), G1_World.collision.count);
  return G1_World.collision.count;
}

CT_Probe CT_RadiusProbe(E_Entity* tester, uint16_t mode, uint16_t filter, float radius,
                        uint16_t value) {
  CT_Probe p = probe_for(tester, mode, filter, value);
  p.motion = {0, 0, 0.01f};
  p.cell_hx = p.cell_hy = radius;
  p.ent_hx = p.ent_hy = p.ent_hz = radius;
  p.limited = true;
  p.max_key = radius * radius;
  return p;
}

int32_t CT_RadiusTest(E_Entity* tester, uint16_t mode, uint16_t filter, float radius,
                      uint16_t value) {
  CT_Probe p = CT_RadiusProbe(tester, mode, filter, radius, value);
  CT_BeginTest(p);
  // The covered rectangle, clamped to the map before the loops: the cells
  // outside it clamp onto border cells the loops visit anyway, so the entries
  // and their order are those of the whole rectangle.
  int64_t c_lo = cell_index(p.pos.x - radius), c_hi = cell_index(p.pos.x + radius);
  int64_t r_lo = cell_index(p.pos.y - radius), r_hi = cell_index(p.pos.y + radius);
  if (c_lo <= c_hi && r_lo <= r_hi && MAPDIM_X > 0 && MAPDIM_Y > 0) {
    int64_t max_c = MAPDIM_X - 1, max_r = MAPDIM_Y - 1;
    int64_t cl = ct_detail::clamp64(c_lo, 0, max_c), ch = ct_detail::clamp64(c_hi, 0, max_c);
    int64_t rl = ct_detail::clamp64(r_lo, 0, max_r), rh = ct_detail::clamp64(r_hi, 0, max_r);
    // Visiting the cells column by column, and within a column row by row,
    // each visit's block adds only the cells no earlier block held: all nine
    // at the first cell, then one row of three down the first column; in the
    // later columns three down the right edge at the top, then one. Those are
    // visited in block order, the rest would be skipped by their stamps.
    bool more = true;
    for (int32_t c = int32_t(cl); more && c <= ch; ++c)
      for (int32_t r = int32_t(rl); more && r <= rh; ++r) {
        bool top = r == rl;
        Block b = c == cl ? in_map(c - 1, c + 1, top ? r - 1 : r + 1, r + 1)
                          : in_map(c + 1, c + 1, top ? r - 1 : r + 1, r + 1);
        more = visit_block(p, b);
      }
  }
  CT_SortByKey(CT_Entries(), G1_World.collision.count);
  return G1_World.collision.count;
}
