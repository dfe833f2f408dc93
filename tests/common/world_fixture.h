// A world built from nothing for tests: the seven pools allocated afresh
// (capacities may be made small), the world record and the map grid reset,
// the class and state tables empty, no entities; and small synthetic models
// and textures registered under engine handles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "engine/texture.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/pools.h"
#include "game/world.h"

namespace world_test {

struct Capacities {
  int32_t graphics = 64, trails = 8, blood = 8, particles = 8, decorations = 8, entities = 64,
          locations = 64;
};

// Allocates the pools, writes the self pointers, resets the world (map 16 x 12
// cells of 84 units unless told) and empties the tables.
void BuildWorld(const Capacities& caps = {}, int32_t dim_x = 16, int32_t dim_y = 12,
                int32_t cell_size = 84);

// A model of `frames` frames, each with one face of group 0 over the given
// vertices (x, y, z triples, three of them) and identity attachment matrices
// until the test sets them; registered in G_ModelHandles.
struct TestModel {
  std::unique_ptr<G_Model> model;
  uint32_t handle = 0;
  ~TestModel();
  GM_Frame& frame(int i) { return model->frames[i]; }
};
std::unique_ptr<TestModel> MakeModel(int frames, const float (&tri)[9], int32_t size = 10);

// A texture record without GL (no pixels), registered in G_TextureHandles.
struct TestTexture {
  G_Texture texture;
  uint32_t handle = 0;
  ~TestTexture();
};
std::unique_ptr<TestTexture> MakeTexture(uint32_t gl_name = 0);

// The entity's script address and its graphic.
inline G1_Graphic* GraphicOf(const E_Entity* e) { return G1_GraphicPool.payload(e->graphic.addr); }

// Checks the cell lists against every entity: each free entity (filed) in
// exactly its filed cell's list, which is the cell of its position; links
// consistent both ways; attached ones in no list and with a parent; first and
// last both set or both null. Returns the first fault found, empty if none.
std::string CheckCellLists();

}  // namespace world_test
