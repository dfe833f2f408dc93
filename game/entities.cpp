#include "game/entities.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/sound.h"
#include "game/ai_locations.h"
#include "game/entity_tables.h"
#include "game/natives.h"
#include "game/script_call.h"

using script::ScriptSpace;

namespace {

E_CellEntities cell_grid[G1_GRID_CELLS];

// Per entity record (by pool index): the grid index of the cell whose list
// holds it, -1 for none. Only this unit writes it.
std::vector<int32_t> filed_cell;

// How many entities have been created; bounds the used-list walk of a removal,
// which may meet each record once plus each record created while it runs.
uint32_t entities_added = 0;

int32_t& filed_of(const E_Entity* e) {
  int32_t i = E_EntityPool.index_of(E_EntityPool.record_of(E_HandleOf(e)));
  if (filed_cell.size() != size_t(E_EntityPool.capacity))
    filed_cell.assign(size_t(E_EntityPool.capacity), -1);
  return filed_cell[size_t(i)];
}

int32_t grid_index(G1_CellPos p) { return p.row * G1_GRID_DIM + p.col; }
G1_CellPos grid_pos(int32_t i) { return G1_CellPos{i % G1_GRID_DIM, i / G1_GRID_DIM}; }

// ------------------------------------------------------------ integrity

enum CheckTag { kDetach, kAttach, kRelocateA, kRelocateB, kRemove };

const char* const kCheckFormats[] = {
    "Entities list integrity violated (Detach): %s at row=%d,col=%d)",
    "Entities list integrity violated (Attach): %s at row=%d,col=%d)",
    "Entities list integrity violated (Relocate.A): %s at row=%d,col=%d)",
    "Entities list integrity violated (Relocate.B): %s at row=%d,col=%d",
    "Entities list integrity violated (Remove): %s at row=%d,col=%d",
};
char check_buffers[5][80];

void check_cell(CheckTag tag, G1_CellPos p) {
  const E_CellEntities& c = E_GetCellEntities(p);
  if ((c.first == 0) == (c.last == 0)) return;
  std::snprintf(check_buffers[tag], sizeof check_buffers[tag], kCheckFormats[tag],
                c.first ? "F&~L" : "~F&L", p.row, p.col);
  throw static_cast<const char*>(check_buffers[tag]);
}

// ------------------------------------------------------------ list links

// A link field of a listed entity names another entity; one a script broke
// into something that is no entity counts as none.
E_Entity* link(uint32_t handle) { return E_FindEntity(handle); }

void unlink(E_Entity* e, G1_CellPos p) {
  E_CellEntities& c = E_GetCellEntities(p);
  const uint32_t self = E_HandleOf(e);
  E_Entity* prev = link(e->cell_prev.addr);
  E_Entity* next = link(e->cell_next.addr);
  if (prev)
    prev->cell_next.addr = E_HandleOf(next);
  if (next)
    next->cell_prev.addr = E_HandleOf(prev);
  if (c.first == self) c.first = E_HandleOf(next);
  if (c.last == self) c.last = E_HandleOf(prev);
  e->cell_prev.addr = e->cell_next.addr = 0;
  filed_of(e) = -1;
}

// Appends at the tail and sets flag bit 0. A cell a script has broken (exactly one of first and
// last null) is left as it is, for the integrity check to report.
void append(E_Entity* e, G1_CellPos p) {
  E_CellEntities& c = E_GetCellEntities(p);
  if ((c.first == 0) != (c.last == 0)) return;
  const uint32_t self = E_HandleOf(e);
  if (!c.last) {
    c.first = self;
    e->cell_prev.addr = 0;
  } else {
    if (E_Entity* last = link(c.last)) last->cell_next.addr = self;
    e->cell_prev.addr = c.last;
  }
  e->cell_next.addr = 0;
  c.last = self;
  filed_of(e) = grid_index(p);
  e->flags = uint16_t(e->flags | E_FLAG_IN_CELL);  // the scripts' view of it
}

// The cell an operation works on: where the entity is filed, else the cell of its position.
G1_CellPos cell_of(const E_Entity* e) {
  int32_t f = filed_of(e);
  if (f >= 0) return grid_pos(f);
  Vector3f pos = e->pos;
  return G1_CellOfPosition(pos.x, pos.y);
}

}  // namespace

// ------------------------------------------------------------ handles

E_CellEntities& E_GetCellEntities(int32_t col, int32_t row) {
  if (col < 0) col = 0;
  if (row < 0) row = 0;
  if (col >= G1_GRID_DIM) col = G1_GRID_DIM - 1;
  if (row >= G1_GRID_DIM) row = G1_GRID_DIM - 1;
  return cell_grid[row * G1_GRID_DIM + col];
}

E_Entity* E_FindEntity(uint32_t handle) {
  int32_t i = E_EntityPool.index_of(E_EntityPool.record_of(handle));
  return E_EntityPool.is_used(i) ? &E_EntityPool.at(i)->payload : nullptr;
}

void E_ThrowBadHandle() {
  static char buffer[96];
  const char* name = script::QC_NativeTable() ? script::QC_NativeTable()[N_CurrentNative].name : "";
  std::snprintf(buffer, sizeof buffer, "%s: bad handle", name ? name : "");
  throw static_cast<const char*>(buffer);
}

E_Entity* E_CheckEntity(uint32_t handle) {
  E_Entity* e = E_FindEntity(handle);
  if (!e) E_ThrowBadHandle();
  return e;
}

G1_Graphic* E_CheckGraphic(uint32_t handle) {
  int32_t i = G1_GraphicPool.index_of(G1_GraphicPool.record_of(handle));
  if (!G1_GraphicPool.is_used(i)) E_ThrowBadHandle();
  return &G1_GraphicPool.at(i)->payload;
}

namespace {
template <class T>
T* table_record(uint32_t handle, uint32_t base, int32_t count, T* table) {
  if (handle < base) return nullptr;
  uint32_t off = handle - base;
  if (off % sizeof(T) != 0 || off / sizeof(T) >= uint32_t(count)) return nullptr;
  return table + off / sizeof(T);
}
}  // namespace

E_State* E_FindState(uint32_t handle) {
  return table_record(handle, E_StateTableAddr(), E_StateCount, E_StateTable);
}

E_EntityClass* E_FindClass(uint32_t handle) {
  return table_record(handle, E_ClassTableAddr(), E_ClassCount, E_ClassTable);
}

E_State* E_CheckState(uint32_t handle) {
  E_State* s = E_FindState(handle);
  if (!s) E_ThrowBadHandle();
  return s;
}

E_State* E_CheckStateOrNull(uint32_t handle) { return handle ? E_CheckState(handle) : nullptr; }

E_EntityClass* E_CheckClass(uint32_t handle) {
  E_EntityClass* c = E_FindClass(handle);
  if (!c) E_ThrowBadHandle();
  return c;
}

G1_CellPos E_FiledCell(const E_Entity* e) {
  int32_t f = filed_of(e);
  return f >= 0 ? grid_pos(f) : G1_CellPos{-1, -1};
}

bool E_IsSelfOrAncestor(const E_Entity* e, const E_Entity* ancestor) {
  // A chain longer than the pool has a cycle a script made; stop there.
  for (int32_t n = 0; e && n <= E_EntityPool.capacity; ++n) {
    if (e == ancestor) return true;
    e = E_FindEntity(e->parent.addr);
  }
  return false;
}

void E_StopEntitySounds(E_Entity* e) {
  for (int i = 0; i < 6; ++i) {
    S_Channel ch = e->sounds[i];
    S_StopChannel(&ch);
    e->sounds[i] = ch;
  }
}

// ------------------------------------------------------------ operations

E_Entity* E_AddEntity() {
  uint32_t rec = E_EntityPool.Get();
  if (!rec) return nullptr;
  uint32_t grec = G1_GraphicPool.Get();
  if (!grec) {
    E_EntityPool.Release(E_EntityPool.handle_of(rec));
    return nullptr;
  }
  E_Entity* e = E_FindEntity(E_EntityPool.handle_of(rec));
  G1_Graphic* g = &G1_GraphicPool.at(G1_GraphicPool.index_of(grec))->payload;

  e->alive = 1;
  e->age = 0;
  e->cell_prev.addr = e->cell_next.addr = 0;
  e->eclass.addr = 0;
  e->graphic.addr = G1_GraphicPool.handle_of(grec);
  e->trail.addr = 0;
  e->state.addr = e->next_state.addr = 0;
  e->parent.addr = 0;
  e->ref.addr = 0;
  e->locked.addr = 0;
  for (int i = 0; i < 12; ++i) e->locations[i].addr = 0;
  e->flags = e->controls = e->extra_controls = e->flags2 = 0;
  for (int i = 0; i < 2; ++i) {
    e->mouse_raw[i] = 0;
    e->mouse_scaled[i] = 0;
    e->neighbour1[i] = 0xFFFF;
    e->neighbour2[i] = 0xFFFF;
  }
  e->step_motion = Vector3f{0, 0, 0};
  e->drift = Vector3f{0, 0, 0};
  e->damping = 1.0f;
  for (int i = 0; i < 6; ++i) {
    S_Channel ch = e->sounds[i];
    ch.channel = -1;
    e->sounds[i] = ch;
  }
  filed_of(e) = -1;
  ++entities_added;

  g->kind = 0;
  g->age = 0;
  g->texture = 0;
  g->model = 0;
  g->pivot = -1;
  ++G1_World.entity_count;
  return e;
}

void E_DetachEntity(E_Entity* e) {
  if (filed_of(e) >= 0) return;
  Vector3f pos = e->pos;
  G1_CellPos p = G1_CellOfPosition(pos.x, pos.y);
  e->flags = uint16_t(e->flags | E_FLAG_IN_CELL);
  e->parent.addr = 0;
  append(e, p);
  check_cell(kDetach, p);
  if (G1_Graphic* g = G1_GraphicPool.payload(e->graphic.addr)) g->parent.addr = 0;
}

void E_AttachEntity(E_Entity* e, E_Entity* parent) {
  if (!parent) return;
  G1_CellPos p = cell_of(e);
  if (filed_of(e) >= 0) unlink(e, p);
  check_cell(kAttach, p);
  e->pos = parent->pos;
  e->parent.addr = E_HandleOf(parent);
  e->flags = uint16_t(e->flags & ~E_FLAG_IN_CELL);
}

void E_RecordNeighbourCells(E_Entity* e) {
  Vector3f pos = e->pos;
  G1_CellPos p = G1_CellOfPosition(pos.x, pos.y);
  auto side = [&](int32_t dc, uint16_t (&out)[2]) {
    int32_t col = p.col + dc;
    bool in = dc < 0 ? p.col > 0 : p.col < G1_World.map_dim_x - 1;
    if (in) {
      const G1_MapCell* c = G1_GetMapCell(col, p.row);
      if (c && (c->flags & 1)) {
        out[0] = uint16_t(col);
        out[1] = uint16_t(p.row);
        return;
      }
    }
    out[0] = out[1] = 0xFFFF;
  };
  const bool left_first = (e->flags & E_FLAG_NEIGHBOUR_LEFT) != 0;
  uint16_t n1[2], n2[2];
  side(left_first ? -1 : 1, n1);
  side(left_first ? 1 : -1, n2);
  for (int i = 0; i < 2; ++i) {
    e->neighbour1[i] = n1[i];
    e->neighbour2[i] = n2[i];
  }
}

void E_RelocateEntity(E_Entity* e, float x, float y, float z) {
  const bool filed = filed_of(e) >= 0;
  if (filed) {
    G1_CellPos old = cell_of(e);
    unlink(e, old);
    check_cell(kRelocateA, old);
  }
  e->pos = Vector3f{x, y, z};
  if (G1_Graphic* g = G1_GraphicPool.payload(e->graphic.addr)) {
    g->x = x;
    g->y = y;
    g->z = z;
  }
  G1_CellPos p = G1_CellOfPosition(x, y);
  if (filed) append(e, p);
  check_cell(kRelocateB, p);
  if (e->flags & E_FLAG_BLOCKED_BIT0) E_RecordNeighbourCells(e);
  for (int i = 0; i < 12; ++i) {
    if (AI_Location* loc = E_LocationPool.payload(e->locations[i].addr)) {
      loc->x = x;
      loc->y = y;
    }
  }
}

void E_RemoveEntity(E_Entity* e, bool run_remove_func) {
  if (!e || !e->alive) return;
  e->alive = 0;
  const uint32_t self = E_HandleOf(e);

  AIL_ReleaseLock(*e);
  if (run_remove_func) {
    if (E_EntityClass* cls = E_FindClass(e->eclass.addr)) {
      int32_t f = cls->RemoveFunc;
      if (f != -1) SC_Execute(f, self);
    }
  }
  E_StopEntitySounds(e);
  for (int i = 0; i < 12; ++i) {
    uint32_t h = e->locations[i].addr;
    AI_Location* loc = E_LocationPool.payload(h);
    if (!loc) {
      e->locations[i].addr = 0;
      continue;
    }
    if (E_Entity* holder = E_FindEntity(loc->holder.addr)) AIL_ReleaseLock(*holder);
    E_LocationPool.Release(h);
    e->locations[i].addr = 0;
  }
  // The used list's links lie in script memory: a walk that has met more
  // records than the pool holds plus those created meanwhile is on a loop a
  // script wrote, and stops.
  const uint32_t added_before = entities_added;
  uint32_t steps = 0;
  for (uint32_t rec = E_EntityPool.used_head;
       rec && steps <= uint32_t(E_EntityPool.capacity) + (entities_added - added_before);
       rec = E_EntityPool.next_used(rec), ++steps) {
    E_Entity* other = E_FindEntity(E_EntityPool.handle_of(rec));
    if (!other || !other->alive) continue;
    if (other->parent.addr == self) E_RemoveEntity(other, true);
    if (other->ref.addr == self) other->ref.addr = 0;
  }

  // The cell is taken after the children's remove functions, which may have
  // moved this entity: it is unlinked from the list that holds it now.
  G1_CellPos p = cell_of(e);
  const bool filed = filed_of(e) >= 0;
  E_EntityPool.Release(self);
  G1_GraphicPool.Release(e->graphic.addr);
  e->graphic.addr = 0;
  if (filed) unlink(e, p);
  --G1_World.entity_count;
  check_cell(kRemove, p);
}

void E_ClearWorld() {
  // No script runs here: more steps than records means a loop a script wrote into the links.
  int32_t steps = 0;
  for (uint32_t rec = E_EntityPool.used_head; rec && steps < E_EntityPool.capacity;
       rec = E_EntityPool.next_used(rec), ++steps) {
    int32_t i = E_EntityPool.index_of(rec);
    if (i < 0) break;
    E_Entity* e = &E_EntityPool.at(i)->payload;
    E_StopEntitySounds(e);
    e->alive = 0;
  }
  E_EntityPool.Reset();
  filed_cell.assign(size_t(E_EntityPool.capacity), -1);
  for (E_CellEntities& c : cell_grid) c = E_CellEntities{0, 0, 0};
  G1_World.entity_count = 0;
}
