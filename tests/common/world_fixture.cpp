/*
 * Rebuilds the global game world for a test, makes small models and textures by hand, and checks
 * the cell lists that tie entities to the map grid. BuildWorld has to run before entities are
 * made, because it allocates the pools they live in. A model or texture is returned together with
 * its handle, and destroying it takes the handle back. CheckCellLists walks the lists first, then
 * the pool's used records, and compares the two.
 */
#include "world_fixture.h"

#include <map>
#include <set>
#include <string>

#include "game/resource_load.h"
#include "script/space.h"

namespace world_test {

void BuildWorld(const Capacities& caps, int32_t dim_x, int32_t dim_y, int32_t cell_size) {
  script::ScriptSpace& s = script::ScriptSpace::get();
  // The region is emptied before the pools are allocated, and the self pointers are written once
  // all seven pools are in place.
  s.clear(script::Region::Pools);
  G1_GraphicPool.Allocate(caps.graphics);
  G1_TrailPool.Allocate(caps.trails);
  G1_BloodPool.Allocate(caps.blood);
  G1_ParticlePool.Allocate(caps.particles);
  G1_DecorationPool.Allocate(caps.decorations);
  E_EntityPool.Allocate(caps.entities);
  E_LocationPool.Allocate(caps.locations);
  Pools_WriteSelfPointers();
  G1_ResetWorld();
  G1_World.map_dim_x = dim_x;
  G1_World.map_dim_y = dim_y;
  G1_World.map_cell_size = cell_size;
  E_ResetTables();
  E_ClearWorld();
}

TestModel::~TestModel() {
  // This body runs before the unique_ptr frees the model, so the handle goes while the model still
  // exists.
  if (handle) G_ModelHandles.remove(handle);
}

std::unique_ptr<TestModel> MakeModel(int frames, const float (&tri)[9], int32_t size) {
  auto t = std::make_unique<TestModel>();
  t->model = std::make_unique<G_Model>();
  G_Model* m = t->model.get();
  m->vertex_count = 3;
  m->face_count = 1;
  m->frame_count = int16_t(frames);
  m->size = size;
  m->faces = new GM_Face[1];
  m->faces[0] = GM_Face{0, 1, 2, 0, 0, 1, 0, 1, 1, 0};
  // Bit 0 is set for each vertex, matching the face's group 0.
  m->group_masks = new uint32_t[3]{1, 1, 1};
  m->frames = new GM_Frame[size_t(frames)];
  for (int f = 0; f < frames; ++f) {
    m->frames[f].vertices = new GM_Vertex[3];
    for (int v = 0; v < 3; ++v)
      m->frames[f].vertices[v] = GM_Vertex{tri[3 * v], tri[3 * v + 1], tri[3 * v + 2], 0, 0, 1};
  }
  t->handle = G_ModelHandles.add(m);
  return t;
}

TestTexture::~TestTexture() {
  if (handle) G_TextureHandles.remove(handle);
  // The member is destroyed after this body, so its destructor sees 0 and not the name the test
  // made up.
  texture.gl_name = 0;
}

std::unique_ptr<TestTexture> MakeTexture(uint32_t gl_name) {
  auto t = std::make_unique<TestTexture>();
  t->texture.gl_name = gl_name;
  t->texture.frame_width = 1;
  t->texture.frame_height = 1;
  t->handle = G_TextureHandles.add(&t->texture);
  return t;
}

std::string CheckCellLists() {
  std::map<uint32_t, int32_t> listed;  // entity -> grid index of the list holding it
  for (int32_t row = 0; row < G1_GRID_DIM; ++row) {
    for (int32_t col = 0; col < G1_GRID_DIM; ++col) {
      const E_CellEntities& c = E_GetCellEntities(col, row);
      if ((c.first == 0) != (c.last == 0)) return "first/last mismatch";
      uint32_t prev = 0;
      int n = 0;
      for (uint32_t h = c.first; h; h = E_FindEntity(h)->cell_next.addr) {
        E_Entity* e = E_FindEntity(h);
        if (!e) return "a list names no entity";
        if (e->cell_prev.addr != prev) return "prev link broken";
        if (listed.count(h)) return "an entity in two lists (or twice)";
        // Row 2, column 3 is stored as 2 * G1_GRID_DIM + 3, the formula used again for the filed
        // cell below.
        listed[h] = row * G1_GRID_DIM + col;
        prev = h;
        if (++n > E_EntityPool.capacity) return "a list loops";
      }
      // prev holds the last entity walked, or 0 for an empty list, so one comparison covers both.
      if (prev != c.last) return "last is not the tail";
    }
  }
  for (uint32_t rec = E_EntityPool.used_head; rec; rec = E_EntityPool.next_used(rec)) {
    uint32_t h = E_EntityPool.handle_of(rec);
    E_Entity* e = E_FindEntity(h);
    if (!e) return "used list broken";
    G1_CellPos filed = E_FiledCell(e);
    bool in_list = listed.count(h) != 0;
    if (e->parent.addr) {
      if (in_list || filed.col >= 0) return "an attached entity is in a list";
      if (e->flags & E_FLAG_IN_CELL) return "an attached entity has flag bit 0";
      continue;
    }
    if (filed.col < 0) {
      if (in_list) return "an unfiled entity is in a list";
      continue;
    }
    if (!in_list) return "a filed entity is in no list";
    if (listed[h] != filed.row * G1_GRID_DIM + filed.col) return "listed in another cell";
    Vector3f p = e->pos;
    // The cell is worked out again from the position, so an entity moved without being refiled is
    // reported here.
    G1_CellPos at = G1_CellOfPosition(p.x, p.y);
    if (at.col != filed.col || at.row != filed.row) return "filed away from its position";
    if (!(e->flags & E_FLAG_IN_CELL)) return "a listed entity lacks flag bit 0";
  }
  for (auto& [h, cell] : listed) {
    (void)cell;
    E_Entity* e = E_FindEntity(h);
    if (!e) return "a list names a free record";
  }
  return "";
}

}  // namespace world_test
