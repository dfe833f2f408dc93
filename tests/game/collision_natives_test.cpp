// The collision, map-cell, neighbour-cell and player natives through a small
// Qel program run on the machine.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "../script/qel_helpers.h"
#include "collision_fixture.h"
#include "game/players.h"

namespace {

const char* const kProgram = R"(
align 1;
struct Vector { float x, y, z; }
struct E_Entity { byte head[95]; Vector pos; byte rest[244]; }
struct CT_Entry { byte kind; Vector point; Vector normal; dword entity; word col, row; float key; }
struct G1_MapCell { dword r0; word flags; byte r6, red, green, blue; byte rest[21]; }

vars { dword ent; dword cell; int col, row; long seen[8]; }

func swept(dword h) { return CT_DoCollisionTest(E_Entity&(h), 30.0, 0.0, 0.0, $0100, 0, 0, -1, -1, -1); }
func swept_ex(dword h) {
  return CT_DoCollTestEx(E_Entity&(h), 30.0, 0.0, 0.0, $0100, 0, 0, 0, 0, 0, 40, 40, 40);
}
func radius(dword h; float r) { return CT_DoTestR(E_Entity&(h), r, $0100, 0, 0); }
func reset() { return CT_ResetList; }
func walk() {
  vars { long k; }
  CT_PickFirst(&ent);
  for (k := 0; k < 8; k := k + 1;) {
    if (CT_MoreInList(&ent) = 0) break;
    seen[k] := ent;
    CT_PickNext(&ent);
  }
  return k;
}
func seen_at(long i) { return seen[i]; }
func get_cell(long c; long r) { GM_GetCell(&cell, c, r); return cell; }
func cell_coord(dword c) { GM_GetMapCellCoord(G1_MapCell&(c), col, row); return col * 1000 + row; }
func is_free(long c; long r) { return GM_IsMapCellFree(c, r); }
func rnd_cell() { GM_GetFreeRndMapCell(&cell); return cell; }
func rnd_odd() { GM_GetFreeRndCellOdd(&cell); return cell; }
func rnd2(long m1; long m2) { GM_GetFreeRndMapCell2(&cell, m1, m2); return cell; }
func quite_free(dword h) { return GPE_IsQuiteFree(E_Entity&(h)); }
func left(dword h) { GPE_GetLeftShelterCoord(E_Entity&(h), col, row); return col * 1000 + row; }
func right(dword h) { GPE_GetRightShelterCrd(E_Entity&(h), col, row); return col * 1000 + row; }
func player(long i) { return L_GetPlayer(i); }
func local() { return L_LocalPlayer; }
)";

class CollisionNativesTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    qeltest::Compiled c = qeltest::compile_text(kProgram);
    ASSERT_TRUE(c.ok) << c.error << " at line " << c.line;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(script::code_size) + 4;
  }
  void TearDown() override {
    script::QC_SetNativeTable(nullptr);
    script::QC_Reset();
    MapFixture::TearDown();
  }
  template <class... A>
  int32_t run(const char* name, A... args) {
    int32_t f = script::QC_FindFunction(name);
    EXPECT_GE(f, 0) << name;
    return MainScript.execute(f, uint32_t(args)...);
  }
  template <class... A>
  std::string fails(const char* name, A... args) {
    try {
      run(name, args...);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
  uint32_t seen(int i) { return uint32_t(run("seen_at", i)); }
};

TEST_F(CollisionNativesTest, PickCursorWalksTheLastTest) {
  map({"........", "........", "........"});
  uint32_t k = cls("box", 5, 5, 5);
  E_Entity* t = spawn(k, 100, 100);
  spawn(k, 112, 100);
  spawn(k, 100, 112);
  spawn(k, 120, 120);
  ASSERT_EQ(run("radius", handle(t), std::bit_cast<uint32_t>(100.0f)), 3);
  EXPECT_EQ(run("walk"), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen(i), CT_EntryAddr(i));
  // A reset between the test and the walk does not shorten it.
  ASSERT_EQ(run("swept", handle(t)), 1);
  EXPECT_EQ(run("reset"), -1);
  EXPECT_EQ(CT_Count(), 0);
  EXPECT_EQ(run("walk"), 1);
  EXPECT_EQ(seen(0), CT_EntryAddr(0));
  // The margins widen the box: the far entity is met too.
  EXPECT_EQ(run("swept_ex", handle(t)), 3);
  EXPECT_EQ(run("walk"), 3);
  // A test that found nothing: the first pick is already the end.
  E_Entity* alone = spawn(k, 600, 200);
  EXPECT_EQ(run("radius", handle(alone), std::bit_cast<uint32_t>(10.0f)), 0);
  EXPECT_EQ(run("walk"), 0);
  // A handle that is no live entity is the machine's error.
  EXPECT_EQ(fails("swept", handle(t) + 1), "CT_DoCollisionTest: bad handle");
  E_RemoveEntity(alone, false);
  EXPECT_EQ(fails("radius", handle(alone), std::bit_cast<uint32_t>(10.0f)), "CT_DoTestR: bad handle");
}

TEST_F(CollisionNativesTest, MapCells) {
  map({"..#.....", "........", "........"});
  EXPECT_EQ(uint32_t(run("get_cell", 3, 1)), G1_MapCellAddr(3, 1));
  EXPECT_EQ(uint32_t(run("get_cell", -5, 1)), G1_MapCellAddr(0, 1));
  EXPECT_EQ(uint32_t(run("get_cell", 500, 99)), G1_MapCellAddr(7, 2));
  EXPECT_EQ(run("cell_coord", G1_MapCellAddr(7, 2)), 7002);
  EXPECT_EQ(run("cell_coord", G1_MapCellAddr(127, 127)), 127127);
  EXPECT_EQ(fails("cell_coord", G1_MapCellAddr(3, 1) + 1), "GM_GetMapCellCoord: bad handle");
  EXPECT_EQ(fails("cell_coord", G1_MapCellAddr(127, 127) + 31), "GM_GetMapCellCoord: bad handle");
  EXPECT_EQ(run("is_free", 1, 0), -1);
  EXPECT_EQ(run("is_free", 2, 0), 0);   // blocked
  EXPECT_EQ(run("is_free", 2, -9), 0);  // clamped onto it
  spawn(cls("box", 5, 5, 5), 100, 100);
  EXPECT_EQ(run("is_free", 1, 1), 0);   // an entity stands in it
  block(2, 0, 2);
  EXPECT_EQ(run("is_free", 2, 0), -1);  // flag bit 1 does not count here
}

// The draws of the random searches: column, then row, per try.
std::vector<std::pair<int32_t, int32_t>> draws(int tries) {
  std::vector<std::pair<int32_t, int32_t>> out;
  N_ResetRandom();
  for (int i = 0; i < tries; ++i) {
    int32_t c = N_Random() % MAPDIM_X;
    int32_t r = N_Random() % MAPDIM_Y;
    out.push_back({c, r});
  }
  N_ResetRandom();
  return out;
}

TEST_F(CollisionNativesTest, RandomFreeCells) {
  map({"########", "########", "########"});
  // A full map: the sixteenth cell tried, after 32 draws.
  auto d = draws(17);
  EXPECT_EQ(uint32_t(run("rnd_cell")), G1_MapCellAddr(d[15].first, d[15].second));
  int32_t c = N_Random() % MAPDIM_X, r = N_Random() % MAPDIM_Y;
  EXPECT_EQ(c, d[16].first);
  EXPECT_EQ(r, d[16].second);
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd_odd")),
            G1_MapCellAddr(d[15].first & ~1, d[15].second & ~1));

  // A free map: the first try.
  map({"........", "........", "........"});
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd_cell")), G1_MapCellAddr(d[0].first, d[0].second));
  // Flag bit 1 rejects a cell in the plain search but not in the odd one.
  map({"%%%%%%%%", "%%%%%%%%", "%%%%%%%%"});
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd_cell")), G1_MapCellAddr(d[15].first, d[15].second));
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd_odd")), G1_MapCellAddr(d[0].first & ~1, d[0].second & ~1));

  // Variant 2 looks at the entities' flags: only column 1 passes.
  map({"..", "..", ".."});
  uint32_t k = cls("box", 1, 1, 1);
  for (int row = 0; row < 3; ++row) {
    spawn(k, 40, 40 + 84 * float(row), 0, 0x0100, 0x0004);  // column 0: second flag word bit 2
    spawn(k, 124, 40 + 84 * float(row), 0, 0x0000, 0x0001);
  }
  d = draws(16);
  std::pair<int32_t, int32_t> want = d[15];
  for (auto p : d)
    if (p.first == 1) {
      want = p;
      break;
    }
  EXPECT_EQ(uint32_t(run("rnd2", 0, 4)), G1_MapCellAddr(want.first, want.second));
  // With mask1 0x0100 column 0 fails by the flags; with both masks nothing passes.
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd2", 0x0100, 0)), G1_MapCellAddr(want.first, want.second));
  N_ResetRandom();
  EXPECT_EQ(uint32_t(run("rnd2", 0x0100, 1)), G1_MapCellAddr(d[15].first, d[15].second));
}

TEST_F(CollisionNativesTest, AroundAnEntity) {
  map({".#......", "#.......", "........", "...#.#.."});
  uint32_t k = cls("box", 5, 5, 5);
  // At the map's corner the cells outside are ignored; (1, 0) and (0, 1) block.
  E_Entity* corner = spawn(k, 10, 10);
  EXPECT_EQ(run("quite_free", handle(corner)), 0);
  block(1, 0, 0);
  block(0, 1, 0);
  EXPECT_EQ(run("quite_free", handle(corner)), -1);

  // Between two walls, with its neighbour cells recorded: both are its shelters.
  E_Entity* e = spawn(k, 4 * 84 + 40, 3 * 84 + 40, 0, E_FLAG_BLOCKED_BIT0 | E_FLAG_NEIGHBOUR_LEFT);
  E_RelocateEntity(e, 4 * 84 + 40, 3 * 84 + 40, 0);
  EXPECT_EQ(run("left", handle(e)), 3003);
  EXPECT_EQ(run("right", handle(e)), 5003);
  EXPECT_EQ(run("quite_free", handle(e)), -1);
  block(4, 2);  // a wall that is no shelter
  EXPECT_EQ(run("quite_free", handle(e)), 0);
  // Flag bit 5 clear: the first neighbour is the right one; "none" reads -1.
  e->flags = uint16_t(e->flags & ~E_FLAG_NEIGHBOUR_LEFT);
  block(5, 3, 0);
  E_RelocateEntity(e, 4 * 84 + 40, 3 * 84 + 40, 0);
  EXPECT_EQ(run("left", handle(e)), 3003);
  EXPECT_EQ(run("right", handle(e)), -1000 - 1);
  EXPECT_EQ(fails("left", 0), "GPE_GetLeftShelterCoord: bad handle");

  // The cell of the test is the position divided by the cell size, then
  // truncated: with cells of 2^30 units, x = 2.5e9 lies in column 2 although
  // the position itself is beyond the integer range.
  E_ClearWorld();
  map({".#......", "........"}, 1 << 30);
  E_Entity* far = spawn(k, 2.5e9f, 10);
  EXPECT_EQ(run("quite_free", handle(far)), 0);
  block(1, 0, 0);
  EXPECT_EQ(run("quite_free", handle(far)), -1);
}

TEST_F(CollisionNativesTest, Players) {
  EXPECT_EQ(uint32_t(run("player", 0)), script::ScriptSpace::get().addr_of(L_GetPlayerRecord()));
  EXPECT_EQ(run("player", 1), 0);
  EXPECT_EQ(run("player", -1), 0);
  EXPECT_EQ(run("local"), 0);
}

}  // namespace
