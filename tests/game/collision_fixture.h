// A small world for the collision and movement tests: a map drawn as text
// ('#' a cell with flag bit 0, '%' one with flag bit 1, '.' a free cell),
// the entity and graphic pools, classes by name and entities placed in it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "game/collision.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/world.h"
#include "script/space.h"
#include "common/world_fixture.h"

class MapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    NativesUnit_InitStatics();
    world_test::Capacities caps;
    caps.graphics = G1_GRAPHIC_CAPACITY;
    caps.entities = E_ENTITY_CAPACITY;
    caps.locations = E_LOCATION_CAPACITY;
    world_test::BuildWorld(caps);
    ASSERT_EQ(E_EntityPool.capacity, E_ENTITY_CAPACITY);
    CT_ResetStamps();
  }
  void TearDown() override { NativesUnit_FreeStatics(); }

  // The map, one text per row, all of the same length.
  void map(std::initializer_list<const char*> rows, int32_t cell_size = 84) {
    MAPDIM_Y = int32_t(rows.size());
    MAPDIM_X = int32_t(std::strlen(*rows.begin()));
    MAPCELL_SIZE = cell_size;
    int32_t row = 0;
    for (const char* text : rows) {
      for (int32_t col = 0; text[col]; ++col)
        G1_GetMapCell(col, row)->flags = text[col] == '#' ? 1 : text[col] == '%' ? 2 : 0;
      ++row;
    }
  }
  void block(int32_t col, int32_t row, uint16_t flags = 1) { G1_GetMapCell(col, row)->flags = flags; }

  uint32_t cls(const char* name, int16_t hx, int16_t hy, int16_t height) {
    E_EntityClass* c = E_GetClassByName(name);
    c->half_x = hx;
    c->half_y = hy;
    c->height = height;
    return script::ScriptSpace::get().addr_of(c);
  }

  // A free entity of class `klass` (0 for none) at (x, y, z), filed in its cell.
  E_Entity* spawn(uint32_t klass, float x, float y, float z = 0, uint16_t flags = 0,
                  uint16_t flags2 = 0) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    e->eclass.addr = klass;
    e->pos = Vector3f{x, y, z};
    e->flags = uint16_t(flags & ~E_FLAG_IN_CELL);
    e->flags2 = flags2;
    E_DetachEntity(e);
    return e;
  }

  static uint32_t handle(const E_Entity* e) { return E_HandleOf(e); }
  static Vector pos(const E_Entity* e) { return CT_PositionOf(e); }

  // The entries of the last test, as text lines "kind col,row key".
  static std::string entries(int32_t n) {
    std::string out;
    char line[96];
    for (int32_t i = 0; i < n; ++i) {
      CT_Entry e = CT_Entries()[i];
      std::snprintf(line, sizeof line, "%d %d,%d %g\n", e.kind, e.col, e.row, double(e.key));
      out += line;
    }
    return out;
  }
};
