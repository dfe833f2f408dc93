// Entities and their cell lists: creation, placing, attaching, relocating,
// removal (depth first through the remove functions), clearing the world,
// the integrity messages and the host's own record of where each entity is
// filed.
// Packed fields go into a comparison as copies (a unary +), never bound to a reference.
#include "game/entities.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/script_recorder.h"
#include "common/world_fixture.h"
#include "game/entity_tables.h"
#include "game/world.h"

namespace {

using world_test::CheckCellLists;
using world_test::GraphicOf;

class EntitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { world_test::BuildWorld(); }

  E_Entity* placed(float x, float y) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    E_RelocateEntity(e, x, y, 0);
    E_DetachEntity(e);
    return e;
  }
  static uint32_t h(const E_Entity* e) { return E_HandleOf(e); }
  static std::vector<uint32_t> list_of(int32_t col, int32_t row) {
    std::vector<uint32_t> out;
    for (uint32_t x = E_GetCellEntities(col, row).first; x; x = E_FindEntity(x)->cell_next.addr)
      out.push_back(x);
    return out;
  }
  static std::string thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const char* t) {
      return t;
    }
    return "";
  }
};

TEST_F(EntitiesTest, CreationInitialisesEntityAndGraphic) {
  // Old payloads in both records, as a reused record would hold.
  E_Entity* old = E_AddEntity();
  old->flags = 0xFFFF;
  old->damping = 5;
  old->controls = 7;
  G1_Graphic* og = GraphicOf(old);
  og->kind = 2;
  og->model = 99;
  og->sprite_w = 33;
  E_RemoveEntity(old, false);

  E_Entity* e = E_AddEntity();
  ASSERT_EQ(e, old);  // the record just given back
  G1_Graphic* g = GraphicOf(e);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(+e->alive, 1);
  EXPECT_EQ(+e->flags, 0);
  EXPECT_EQ(+e->controls, 0);
  EXPECT_EQ(+e->damping, 1.0f);
  EXPECT_EQ(+e->neighbour1[0], 0xFFFF);
  EXPECT_EQ(+e->neighbour2[1], 0xFFFF);
  for (int i = 0; i < 6; ++i) {
    S_Channel ch = e->sounds[i];
    EXPECT_EQ(+ch.channel, -1);
  }
  EXPECT_EQ(+e->self, E_EntityPool.record_of(h(e)));
  EXPECT_EQ(+g->kind, 0);
  EXPECT_EQ(+g->model, 0u);
  EXPECT_EQ(+g->pivot, -1);
  EXPECT_EQ(+g->sprite_w, 33);  // kept from the record's last use
  EXPECT_EQ(E_FiledCell(e).col, -1);
}

TEST_F(EntitiesTest, ExhaustedPoolsCreateNothingAndKeepBothPools) {
  world_test::BuildWorld({.graphics = 2, .entities = 3});
  ASSERT_NE(E_AddEntity(), nullptr);
  ASSERT_NE(E_AddEntity(), nullptr);
  // One entity record left, no graphic record.
  uint32_t free_entity = E_EntityPool.free_head;
  EXPECT_EQ(E_AddEntity(), nullptr);
  EXPECT_EQ(+E_EntityPool.free_head, free_entity);
  EXPECT_FALSE(E_EntityPool.is_used(E_EntityPool.index_of(free_entity)));
  EXPECT_EQ(+G1_World.entity_count, 2);
}

TEST_F(EntitiesTest, ListsOfACell) {
  E_Entity* a = placed(10, 10);
  E_Entity* b = placed(20, 20);
  E_Entity* c = placed(30, 30);
  EXPECT_EQ(list_of(0, 0), (std::vector<uint32_t>{h(a), h(b), h(c)}));

  // Detaching a filed entity changes nothing, not even its graphic's parent.
  GraphicOf(b)->parent.addr = 1234;
  E_DetachEntity(b);
  EXPECT_EQ(+GraphicOf(b)->parent.addr, 1234u);
  EXPECT_EQ(list_of(0, 0).size(), 3u);

  // Relocating within the cell moves it to the tail.
  E_RelocateEntity(a, 11, 11, 0);
  EXPECT_EQ(list_of(0, 0), (std::vector<uint32_t>{h(b), h(c), h(a)}));

  // Attaching the middle one leaves the others linked to each other.
  E_Entity* parent = placed(500, 500);
  E_AttachEntity(c, parent);
  EXPECT_EQ(list_of(0, 0), (std::vector<uint32_t>{h(b), h(a)}));
  EXPECT_EQ(+c->parent.addr, h(parent));
  EXPECT_EQ(+c->pos.x, 500.0f);
  EXPECT_EQ(+c->flags & E_FLAG_IN_CELL, 0);
  EXPECT_EQ(CheckCellLists(), "");

  // Attaching the only entity of a cell empties it.
  E_AttachEntity(parent, b);
  EXPECT_EQ(E_GetCellEntities(5, 5).first, 0u);
  EXPECT_EQ(E_GetCellEntities(5, 5).last, 0u);
  EXPECT_EQ(CheckCellLists(), "");

  // Detached again: filed by its position, graphic parent cleared.
  GraphicOf(c)->parent.addr = 77;
  E_DetachEntity(c);
  EXPECT_EQ(+c->parent.addr, 0u);
  EXPECT_EQ(+GraphicOf(c)->parent.addr, 0u);
  EXPECT_EQ(E_FiledCell(c).col, 5);  // where its parent had put it
  EXPECT_EQ(E_FiledCell(c).row, 5);
  EXPECT_EQ(CheckCellLists(), "");

  // Positions off the map go to the border cells.
  E_Entity* far = placed(-0.5f, 1e6f);
  EXPECT_EQ(E_FiledCell(far).col, 0);
  EXPECT_EQ(E_FiledCell(far).row, +G1_World.map_dim_y - 1);
}

TEST_F(EntitiesTest, RandomOperationsKeepTheListsConsistent) {
  std::mt19937 rng(12345);
  std::vector<E_Entity*> live;
  auto pick = [&]() { return live[rng() % live.size()]; };
  auto coord = [&](int32_t cells) {
    return float(int(rng() % uint32_t(cells * 84 + 400)) - 200) + 0.25f;
  };
  for (int step = 0; step < 3000; ++step) {
    int op = int(rng() % 7);
    if (live.empty() || op == 0) {
      if (E_Entity* e = E_AddEntity()) {
        E_RelocateEntity(e, coord(16), coord(12), 0);
        if (rng() % 4) E_DetachEntity(e);
        live.push_back(e);
      }
    } else if (op == 1) {
      E_DetachEntity(pick());
    } else if (op == 2 || op == 3) {
      E_Entity* e = pick();
      E_RelocateEntity(e, coord(16), coord(12), float(rng() % 5));
    } else if (op == 4) {
      E_Entity* e = pick();
      E_Entity* p = pick();
      if (!E_IsSelfOrAncestor(p, e)) E_AttachEntity(e, p);
    } else if (op == 5) {
      // A script writes the position and flag bit 0 behind the lists' back.
      E_Entity* e = pick();
      e->pos = Vector3f{coord(16), coord(12), 0};
      e->flags = uint16_t(e->flags ^ E_FLAG_IN_CELL);
      if (rng() % 2)
        E_RelocateEntity(e, coord(16), coord(12), 0);
      else
        E_RemoveEntity(e, false);
    } else {
      E_RemoveEntity(pick(), false);
    }
    std::erase_if(live, [](E_Entity* e) { return !e->alive; });
    // Bit 0 is the scripts' view: put it back where the checker reads it.
    for (E_Entity* e : live) {
      bool filed = E_FiledCell(e).col >= 0;
      e->flags = uint16_t(filed ? e->flags | E_FLAG_IN_CELL : e->flags & ~E_FLAG_IN_CELL);
      if (filed) {
        G1_CellPos p = E_FiledCell(e);
        Vector3f pos = e->pos;
        G1_CellPos at = G1_CellOfPosition(pos.x, pos.y);
        if (at.col != p.col || at.row != p.row) E_RelocateEntity(e, pos.x, pos.y, pos.z);
      }
    }
    ASSERT_EQ(CheckCellLists(), "") << "after step " << step << " op " << op;
  }
}

TEST_F(EntitiesTest, ScriptWrittenPositionDoesNotMisfileOnRelocateOrRemove) {
  E_Entity* a = placed(10, 10);
  E_Entity* b = placed(20, 20);
  // The script moves a into another cell by hand and clears bit 0.
  a->pos = Vector3f{900, 900, 0};
  a->flags = 0;
  E_RelocateEntity(a, 950, 950, 0);
  EXPECT_EQ(list_of(0, 0), (std::vector<uint32_t>{h(b)}));
  EXPECT_EQ(list_of(11, 11), (std::vector<uint32_t>{h(a)}));
  b->pos = Vector3f{600, 600, 0};
  E_RemoveEntity(b, false);
  EXPECT_EQ(E_GetCellEntities(0, 0).first, 0u);
  EXPECT_EQ(E_GetCellEntities(0, 0).last, 0u);
  EXPECT_EQ(CheckCellLists(), "");
}

// Each message once, on a cell a script has broken: x lies in cell (1, 2),
// y in cell (11, 5).
TEST_F(EntitiesTest, IntegrityMessages) {
  E_Entity *x = nullptr, *y = nullptr;
  struct Case {
    const char* text;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"Entities list integrity violated (Detach): F&~L at row=2,col=1)",
       [&] {
         E_Entity* z = E_AddEntity();
         E_RelocateEntity(z, 95, 185, 0);
         E_GetCellEntities(1, 2).last = 0;
         E_DetachEntity(z);
       }},
      {"Entities list integrity violated (Attach): ~F&L at row=2,col=1)",
       [&] {
         E_Entity* z = E_AddEntity();
         E_RelocateEntity(z, 95, 185, 0);
         E_GetCellEntities(1, 2).first = 0;
         E_AttachEntity(z, y);
       }},
      {"Entities list integrity violated (Relocate.A): F&~L at row=2,col=1)",
       [&] {
         E_Entity* z = placed(95, 185);
         E_GetCellEntities(1, 2).last = 0;
         E_RelocateEntity(z, 1000, 500, 0);
       }},
      {"Entities list integrity violated (Relocate.B): ~F&L at row=5,col=11",
       [&] {
         E_Entity* z = E_AddEntity();
         E_GetCellEntities(11, 5).first = 0;
         E_RelocateEntity(z, 1000, 500, 0);
       }},
      {"Entities list integrity violated (Remove): F&~L at row=5,col=11",
       [&] {
         E_Entity* z = placed(1001, 501);
         E_GetCellEntities(11, 5).last = 0;
         E_RemoveEntity(z, false);
       }},
  };
  for (const Case& k : cases) {
    world_test::BuildWorld();
    x = placed(90, 180);
    y = placed(1000, 500);
    EXPECT_EQ(thrown(k.run), +k.text);
  }
  // The broken cell is left as the check found it, and no other cell changed.
  EXPECT_EQ(E_GetCellEntities(1, 2).first, h(x));
  EXPECT_EQ(E_GetCellEntities(11, 5).first, h(y));
  EXPECT_EQ(E_GetCellEntities(11, 5).last, 0u);
}

TEST_F(EntitiesTest, RemovalIsDepthFirstThroughTheRemoveFunctions) {
  ScriptRecorder rec;
  E_EntityClass* cls = E_GetClassByName("Thing");
  ASSERT_NE(cls, nullptr);
  cls->RemoveFunc = 7;
  const uint32_t cls_addr = script::ScriptSpace::get().addr_of(cls);

  E_Entity* root = placed(100, 100);
  E_Entity* child = E_AddEntity();
  E_Entity* grandchild = E_AddEntity();
  E_Entity* other_child = E_AddEntity();
  E_Entity* watcher = placed(300, 300);
  for (E_Entity* e : {root, child, grandchild, other_child, watcher}) e->eclass.addr = cls_addr;
  E_AttachEntity(child, root);
  E_AttachEntity(grandchild, child);
  E_AttachEntity(other_child, root);
  watcher->ref.addr = h(root);
  grandchild->ref.addr = h(root);

  // Each remove function records its entity; the child's creates a new
  // entity and removes the watcher's neighbour it made, as a script might.
  std::vector<uint32_t> order;
  uint32_t spawned = 0;
  rec.bodies[7] = [&](std::span<const uint32_t> a) {
    order.push_back(a[0]);
    if (a[0] == h(child)) {
      E_Entity* s = placed(50, 50);
      spawned = h(s);
      E_Entity* gone = placed(60, 60);
      E_RemoveEntity(gone, false);
    }
    return 0;
  };
  const uint32_t hr = h(root), hc = h(child), hg = h(grandchild), ho = h(other_child);
  E_RemoveEntity(root, true);
  EXPECT_EQ(order, (std::vector<uint32_t>{hr, hc, hg, ho}));
  EXPECT_EQ(+watcher->alive, 1);
  EXPECT_EQ(+watcher->ref.addr, 0u);
  for (uint32_t x : {hr, hc, hg, ho}) EXPECT_EQ(E_FindEntity(x), nullptr);
  EXPECT_NE(E_FindEntity(spawned), nullptr);
  EXPECT_EQ(CheckCellLists(), "");
  EXPECT_EQ(+G1_World.entity_count, 2);
  // The graphics went back with their entities.
  EXPECT_EQ(+G1_GraphicPool.used_head != 0, true);
  int used = 0;
  for (uint32_t r = G1_GraphicPool.used_head; r; r = G1_GraphicPool.next_used(r)) ++used;
  EXPECT_EQ(used, 2);

  // Removing again does nothing.
  order.clear();
  E_RemoveEntity(root, true);
  EXPECT_TRUE(order.empty());
}

// A child's remove function that moves its dying parent into another cell:
// the parent leaves the list of the cell it is in by then, and no list is
// left naming its released record.
TEST_F(EntitiesTest, RemovalUnlinksFromTheCellAChildsRemoveFunctionMovedItTo) {
  ScriptRecorder rec;
  E_EntityClass* cls = E_GetClassByName("Mover");
  ASSERT_NE(cls, nullptr);
  cls->RemoveFunc = 3;
  E_Entity* root = placed(100, 100);
  E_Entity* neighbour = placed(110, 110);
  E_Entity* child = E_AddEntity();
  child->eclass.addr = script::ScriptSpace::get().addr_of(cls);
  E_AttachEntity(child, root);
  rec.bodies[3] = [&](std::span<const uint32_t>) {
    E_RelocateEntity(root, 900, 900, 0);
    return 0;
  };
  ASSERT_EQ(E_FiledCell(root).col, 1);
  E_RemoveEntity(root, false);
  EXPECT_EQ(E_FindEntity(h(root)), nullptr);
  EXPECT_EQ(list_of(1, 1), (std::vector<uint32_t>{h(neighbour)}));
  EXPECT_EQ(E_GetCellEntities(10, 10).first, 0u);
  EXPECT_EQ(E_GetCellEntities(10, 10).last, 0u);
  EXPECT_EQ(CheckCellLists(), "");
}

// The used list's links lie in script memory; a loop written into them ends
// the removal's walk and the clearing instead of hanging them.
TEST_F(EntitiesTest, UsedListLoopsAScriptWroteEndTheWalks) {
  E_Entity* a = placed(10, 10);
  E_Entity* b = placed(20, 20);
  E_Entity* c = placed(30, 30);
  E_Entity* child = E_AddEntity();
  E_AttachEntity(child, c);
  const uint32_t rec_a = E_EntityPool.record_of(h(a));
  const int32_t tail = E_EntityPool.index_of(E_EntityPool.record_of(h(child)));
  E_EntityPool.at(tail)->link.next_used = rec_a;  // the tail leads back to the head
  E_RemoveEntity(c, false);
  EXPECT_EQ(E_FindEntity(h(c)), nullptr);
  EXPECT_EQ(E_FindEntity(h(child)), nullptr);  // found before the walk gave up
  EXPECT_EQ(list_of(0, 0), (std::vector<uint32_t>{h(a), h(b)}));
  E_ClearWorld();
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
  EXPECT_EQ(+a->alive, 0);
  EXPECT_EQ(+b->alive, 0);
  EXPECT_EQ(E_GetCellEntities(0, 0).first, 0u);
}

TEST_F(EntitiesTest, RemovalReleasesAILocationsAndLocks) {
  E_Entity* owner = placed(100, 100);
  E_Entity* locker = placed(200, 200);
  E_Entity* other = placed(300, 300);
  auto take = [](E_Entity* e, int slot) {
    uint32_t rec = E_LocationPool.Get();
    uint32_t hl = E_LocationPool.handle_of(rec);
    e->locations[slot].addr = hl;
    AI_Location* l = E_LocationPool.payload(hl);
    l->owner.addr = E_HandleOf(e);
    l->holder.addr = 0;
    l->partner.addr = 0;
    return l;
  };
  AI_Location* l0 = take(owner, 0);
  AI_Location* l5 = take(owner, 5);
  AI_Location* mine = take(other, 0);
  AI_Location* partner = take(other, 1);
  // locker holds l5; owner holds a lock on other's location, which has a partner.
  l5->holder.addr = E_HandleOf(locker);
  locker->locked.addr = script::ScriptSpace::get().addr_of(l5);
  owner->locked.addr = script::ScriptSpace::get().addr_of(mine);
  mine->holder.addr = E_HandleOf(owner);
  mine->partner.addr = script::ScriptSpace::get().addr_of(partner);
  partner->holder.addr = E_HandleOf(owner);

  // Relocation moves the owner's locations.
  E_RelocateEntity(owner, 150, 160, 0);
  EXPECT_EQ(+l0->x, 150.0f);
  EXPECT_EQ(+l5->y, 160.0f);

  E_RemoveEntity(owner, false);
  EXPECT_EQ(+mine->holder.addr, 0u);
  EXPECT_EQ(+partner->holder.addr, 0u);
  EXPECT_EQ(+locker->locked.addr, 0u);
  int used = 0;
  for (uint32_t r = E_LocationPool.used_head; r; r = E_LocationPool.next_used(r)) ++used;
  EXPECT_EQ(used, 2);  // other's two remain
  EXPECT_EQ(+other->locations[0].addr, script::ScriptSpace::get().addr_of(mine));
}

TEST_F(EntitiesTest, ClearWorldEmptiesEverything) {
  E_Entity* first = placed(10, 10);
  const uint32_t first_handle = h(first);
  E_Entity* b = placed(1000, 900);
  E_AttachEntity(E_AddEntity(), b);
  E_GetCellEntities(3, 3).visit_stamp = 9;
  E_ClearWorld();
  EXPECT_EQ(+E_EntityPool.used_head, 0u);
  EXPECT_EQ(+first->alive, 0);
  for (int32_t row = 0; row < G1_GRID_DIM; ++row)
    for (int32_t col = 0; col < G1_GRID_DIM; ++col) {
      const E_CellEntities& c = E_GetCellEntities(col, row);
      ASSERT_TRUE(c.first == 0 && c.last == 0 && c.visit_stamp == 0);
    }
  G1_GraphicPool.Reset();
  EXPECT_EQ(h(E_AddEntity()), first_handle);
  EXPECT_EQ(CheckCellLists(), "");
}

TEST_F(EntitiesTest, NeighbourCellsFollowTheBlockedCells) {
  G1_GetMapCell(2, 3)->flags = 1;
  G1_GetMapCell(4, 3)->flags = 2;  // not a wall of the first kind
  E_Entity* e = E_AddEntity();
  e->flags = E_FLAG_BLOCKED_BIT0 | E_FLAG_NEIGHBOUR_LEFT;
  E_RelocateEntity(e, 3 * 84 + 5, 3 * 84 + 5, 0);
  EXPECT_EQ(+e->neighbour1[0], 2);
  EXPECT_EQ(+e->neighbour1[1], 3);
  EXPECT_EQ(+e->neighbour2[0], 0xFFFF);
  e->flags = E_FLAG_BLOCKED_BIT0;
  E_RelocateEntity(e, 3 * 84 + 5, 3 * 84 + 5, 0);
  EXPECT_EQ(+e->neighbour1[0], 0xFFFF);
  EXPECT_EQ(+e->neighbour2[0], 2);
  // Without bit 1 the fields stay.
  e->flags = 0;
  E_RelocateEntity(e, 5, 5, 0);
  EXPECT_EQ(+e->neighbour2[0], 2);
  // At the map's left edge there is no left neighbour.
  G1_GetMapCell(0, 0)->flags = 1;
  e->flags = E_FLAG_BLOCKED_BIT0 | E_FLAG_NEIGHBOUR_LEFT;
  E_RelocateEntity(e, 5, 5, 0);
  EXPECT_EQ(+e->neighbour1[0], 0xFFFF);
}

}  // namespace
