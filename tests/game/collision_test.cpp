// The swept and radius tests on small maps: walls, entities, the filters of
// the mode word, the sorted list, the 128-entry cap and the visit stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "collision_fixture.h"

namespace {

using CollisionTest = MapFixture;

int32_t swept(E_Entity* t, uint16_t mode, Vector motion, uint16_t filter = 0, uint16_t value = 0,
              int32_t hx = -1, int32_t hy = -1, int32_t h = -1) {
  return CT_SweptBoxTest(t, mode, filter, motion, value, hx, hy, h, 0, 0, 0);
}

TEST_F(CollisionTest, SweptWallContactsNearestFirst) {
  map({"..........",
       "..........",
       ".....#....",
       ".....#....",
       ".........."});
  uint32_t k = cls("box", 10, 10, 10);
  E_Entity* t = spawn(k, 294, 210, 5);  // cell (3, 2)
  // Right and a little down: the left side of (5, 2) first, then the top of
  // (5, 3), whose contact beside the corner snaps onto the top side.
  ASSERT_EQ(swept(t, CT_MODE_CELLS, {150, 40, 0}), 2);
  CT_Entry e = CT_Entries()[0];
  EXPECT_EQ(+e.kind, CT_KIND_CELL);
  EXPECT_EQ(+e.col, 5);
  EXPECT_EQ(+e.row, 2);
  EXPECT_FLOAT_EQ(e.point.x, 419);
  EXPECT_NEAR(e.point.y, 210 + 40 * (116.0f / 150), 1e-3);
  EXPECT_FLOAT_EQ(e.point.z, 5);
  EXPECT_FLOAT_EQ(e.normal.x, -1);
  EXPECT_FLOAT_EQ(e.normal.y, 0);
  EXPECT_FLOAT_EQ(e.key, 125 * 125 + (e.point.y - 210) * (e.point.y - 210));
  e = CT_Entries()[1];
  EXPECT_EQ(+e.col, 5);
  EXPECT_EQ(+e.row, 3);
  EXPECT_FLOAT_EQ(e.point.x, 419);
  EXPECT_FLOAT_EQ(e.point.y, 251);
  EXPECT_FLOAT_EQ(e.normal.x, 0);
  EXPECT_FLOAT_EQ(e.normal.y, -1);
  EXPECT_FLOAT_EQ(e.key, 125 * 125 + 41 * 41);

  // Without mode bit 0 the cells with flag bit 0 are not tested; bit 6 picks flag bit 1.
  EXPECT_EQ(swept(t, CT_MODE_CELLS2, {150, 40, 0}), 0);
  block(5, 2, 2);
  EXPECT_EQ(swept(t, CT_MODE_CELLS2, {150, 40, 0}), 1);
  EXPECT_EQ(swept(t, CT_MODE_CELLS, {150, 40, 0}), 1);
  EXPECT_EQ(swept(t, CT_MODE_CELLS2 | CT_MODE_CELLS, {150, 40, 0}), 2);
}

TEST_F(CollisionTest, SweptEntityFiltersOfTheModeWord) {
  map({"........", "........", "........"});
  uint32_t k = cls("box", 5, 5, 5);
  E_Entity* t = spawn(k, 126, 126);
  E_Entity* other = spawn(k, 150, 126);
  struct Case {
    uint16_t mode, filter, value, flags, flags2;
    bool parent, ref;
    bool found;
  } cases[] = {
      {0x0100, 0, 0, 0, 0, false, false, true},           // any entity bit: entities tested
      {0x0001, 0, 0, 0, 0, false, false, false},          // cells only
      {0x0002, 0, 0, 0, 0, true, false, false},           // skip the parent
      {0x0002, 0, 0, 0, 0, false, false, true},
      {0x0004, 0, 0, 0, 0, false, true, false},           // skip the referenced entity
      {0x0004, 0, 0, 0, 0, true, false, true},
      {0x0010, 0, 0, 0, 0, false, false, false},          // only marked entities
      {0x0010, 0, 0, 0x0008, 0, false, false, true},
      {0x0018, 0, 0, 0, 0, false, false, true},           // bit 3 lifts it
      {0x0020, 0x00F0, 0x0010, 0, 0x0013, false, false, false},  // kind filter: skipped
      {0x0020, 0x00F0, 0x0010, 0, 0x0020, false, false, true},   // reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags2 " << c.flags2);
    other->flags = uint16_t(E_FLAG_IN_CELL | c.flags);
    other->flags2 = c.flags2;
    t->parent.addr = c.parent ? handle(other) : 0;
    t->ref.addr = c.ref ? handle(other) : 0;
    int32_t n = swept(t, c.mode, {30, 0, 0}, c.filter, c.value);
    ASSERT_EQ(n, c.found ? 1 : 0);
    if (n) {
      CT_Entry e = CT_Entries()[0];
      EXPECT_EQ(+e.kind, CT_KIND_ENTITY);
      EXPECT_EQ(+e.entity.addr, handle(other));
      // Box [145, 156] widened by 5 and one more below: met at x = 139, snapped to 144.
      EXPECT_FLOAT_EQ(e.point.x, 144);
      EXPECT_FLOAT_EQ(e.normal.x, -1);
      EXPECT_EQ(+e.col, 1);
      EXPECT_EQ(+e.row, 1);
    }
  }
  // The tester never reports itself, even when its own box is in the way.
  t->parent.addr = t->ref.addr = 0;
  other->flags = E_FLAG_IN_CELL;
  EXPECT_EQ(swept(t, 0x0100, {0, 0, 0}), 0);
  // Zero motion: an entity overlapping the widened box is reported with its nearest face.
  E_Entity* near = spawn(k, 130, 126);
  ASSERT_EQ(swept(t, 0x0100, {0, 0, 0}), 1);
  EXPECT_EQ(+CT_Entries()[0].entity.addr, handle(near));
  EXPECT_FLOAT_EQ(CT_Entries()[0].normal.x, -1);
  EXPECT_FLOAT_EQ(CT_Entries()[0].point.x, 124);
}

TEST_F(CollisionTest, SweptEntitiesSortedAndCappedAt128) {
  map({"........", "........", "........"});
  uint32_t k = cls("dot", 0, 0, 0);
  E_Entity* t = spawn(k, 10, 126);
  // Entities spread along the path, created in reverse order of distance.
  for (int i = 9; i >= 0; --i) spawn(k, 30 + 50 * float(i), 126);
  int32_t n = swept(t, 0x0100, {600, 0, 0}, 0, 0, 2, 2, 2);
  ASSERT_EQ(n, 10);
  for (int i = 1; i < n; ++i) EXPECT_LT(+CT_Entries()[i - 1].key, +CT_Entries()[i].key);
  EXPECT_FLOAT_EQ(CT_Entries()[0].point.x, 29);

  // 200 entities in one cell: the walk ends at the 128th contact.
  for (int i = 0; i < 200; ++i) spawn(k, 100 + float(i % 20), 100 + float(i / 20));
  n = swept(t, 0x0100, {600, 0, 0}, 0, 0, 200, 200, 200);
  EXPECT_EQ(n, CT_MAX_ENTRIES);
  EXPECT_EQ(CT_Count(), CT_MAX_ENTRIES);
  for (int i = 1; i < n; ++i) EXPECT_LE(+CT_Entries()[i - 1].key, +CT_Entries()[i].key);
}

TEST_F(CollisionTest, EachCellTestedOncePerTest) {
  map({"..........", "..#.......", ".........."});
  uint32_t k = cls("box", 4, 4, 4);
  E_Entity* t = spawn(k, 20, 100);
  // Along row 1: the blocks of (1, 1), (2, 1) and (3, 1) all hold (2, 1),
  // tested once.
  ASSERT_EQ(swept(t, CT_MODE_CELLS, {430, 0, 0}), 1);
  EXPECT_FLOAT_EQ(CT_Entries()[0].point.x, 167);
  // An entity in (2, 1) is in the same three blocks: one entry.
  E_Entity* e = spawn(k, 200, 100);
  ASSERT_EQ(swept(t, 0x0100, {430, 0, 0}, 0, 0, 40, 40, 40), 1);
  EXPECT_EQ(+CT_Entries()[0].entity.addr, handle(e));
  // The stamp counter rises by 2 per test; the game step's reset clears it.
  uint32_t before = G1_World.visit_stamp;
  swept(t, 0x0101, {1, 0, 0});
  EXPECT_EQ(G1_World.visit_stamp, before + 2);
  // A counter about to run over starts again from 0 instead.
  G1_World.visit_stamp = 0xFFFFFFFEu;
  ASSERT_EQ(swept(t, CT_MODE_CELLS, {430, 0, 0}), 1);
  EXPECT_EQ(G1_World.visit_stamp, 2u);
  CT_ResetStamps();
  EXPECT_EQ(G1_World.visit_stamp, 0u);
  EXPECT_EQ(CT_Count(), 0);
  EXPECT_EQ(E_GetCellEntities(2, 1).visit_stamp, 0u);
}

TEST_F(CollisionTest, TesterKeepsItsHeightUnderModeBit4) {
  map({"....", "....", "...."});
  uint32_t k = cls("box", 5, 5, 3);
  E_Entity* t = spawn(k, 126, 126, 0.1f);
  E_Entity* marked = spawn(k, 140, 126, -2.9f, 0x0008);
  for (int i = 0; i < 1000; ++i) swept(t, 0x0010, {10, 0, 0});
  float z = t->pos.z;
  EXPECT_EQ(std::memcmp(&z, "\xCD\xCC\xCC\x3D", 4), 0);  // still exactly 0.1f
  ASSERT_EQ(swept(t, 0x0010, {10, 0, 0}), 1);
  EXPECT_EQ(+CT_Entries()[0].entity.addr, handle(marked));
  EXPECT_FLOAT_EQ(CT_Entries()[0].point.z, 0.1f - 3);  // the lowered position
}

TEST_F(CollisionTest, MotionThatIsNotANumberCountsAsNone) {
  map({"........", "...#....", "........"});
  uint32_t k = cls("box", 10, 10, 10);
  E_Entity* t = spawn(k, 126, 126);
  spawn(k, 140, 130);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  int32_t still = swept(t, 0x0101, {0, 0, 0});
  std::string expect = entries(still);
  const Vector motions[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {inf, 0, 0}, {-inf, inf, 0}, {nan, nan, nan}};
  for (const Vector& m : motions) {
    int32_t n = swept(t, 0x0101, m);
    EXPECT_EQ(entries(n), expect);
  }
  // Huge finite motions and positions end in time too, on the smallest cells.
  map({"........", "...#....", "........"}, 1);
  t->pos = Vector3f{3e9f, -3e9f, 0};
  swept(t, 0x0101, {-6e9f, 6e9f, 0});
  t->pos = Vector3f{nan, 2, 0};
  swept(t, 0x0101, {1e30f, 0, 0});
}

TEST_F(CollisionTest, HugeMotionWalksTheWayItPoints) {
  // An end far beyond the integer range truncates to the lowest integer; the
  // walk still goes the way the motion points.
  map({"....#.....",
       "..........",
       ".#......#.",
       "..........",
       "....#....."});
  uint32_t k = cls("box", 10, 10, 10);
  E_Entity* t = spawn(k, 4 * 84 + 42, 2 * 84 + 42);
  const struct {
    Vector motion;
    int col, row;
    float px, py, nx, ny;
  } cases[] = {
      {{3e9f, 0, 0}, 8, 2, 8 * 84 - 1, 2 * 84 + 42, -1, 0},
      {{0, 3e9f, 0}, 4, 4, 4 * 84 + 42, 4 * 84 - 1, 0, -1},
      {{-3e9f, 0, 0}, 1, 2, 2 * 84, 2 * 84 + 42, 1, 0},
      {{0, -3e9f, 0}, 4, 0, 4 * 84 + 42, 84, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion.x << "," << c.motion.y);
    ASSERT_EQ(swept(t, CT_MODE_CELLS, c.motion), 1);
    CT_Entry e = CT_Entries()[0];
    EXPECT_EQ(+e.col, c.col);
    EXPECT_EQ(+e.row, c.row);
    EXPECT_NEAR(e.point.x, c.px, 1e-3);
    EXPECT_NEAR(e.point.y, c.py, 1e-3);
    EXPECT_FLOAT_EQ(e.normal.x, c.nx);
    EXPECT_FLOAT_EQ(e.normal.y, c.ny);
  }
}

TEST_F(CollisionTest, RadiusExampleAndCoveredCells) {
  map({"........", "........", "........", "........"});
  uint32_t k = cls("k", 5, 10, 20);
  E_Entity* t = spawn(k, 200, 200);
  E_Entity* at = spawn(k, 200, 200);
  ASSERT_EQ(CT_RadiusTest(t, 0x0100, 0, 20, 0), 1);
  CT_Entry e = CT_Entries()[0];
  EXPECT_EQ(+e.entity.addr, handle(at));
  EXPECT_FLOAT_EQ(e.point.x, 194);
  EXPECT_FLOAT_EQ(e.point.y, 200);
  EXPECT_FLOAT_EQ(e.normal.x, -1);
  EXPECT_FLOAT_EQ(e.key, 36);
  EXPECT_EQ(+e.col, 2);
  EXPECT_EQ(+e.row, 2);
  // Outside the radius: not reported.
  EXPECT_EQ(CT_RadiusTest(t, 0x0100, 0, 5, 0), 0);
  // A small radius covers the own cell's block only: an entity two cells away
  // whose box reaches the tester is not found.
  uint32_t big = cls("big", 200, 200, 200);
  spawn(big, 200 + 2 * 84, 200);
  ASSERT_EQ(CT_RadiusTest(t, 0x0100, 0, 7, 0), 1);
  EXPECT_EQ(+CT_Entries()[0].entity.addr, handle(at));

  // Blocked cells: a contact on the nearest side within the radius.
  block(3, 2);
  ASSERT_EQ(CT_RadiusTest(t, CT_MODE_CELLS, 0, 60, 0), 1);
  e = CT_Entries()[0];
  EXPECT_EQ(+e.kind, CT_KIND_CELL);
  EXPECT_FLOAT_EQ(e.point.x, 251);
  EXPECT_FLOAT_EQ(e.normal.x, -1);
  EXPECT_FLOAT_EQ(e.key, 51 * 51);
  EXPECT_EQ(CT_RadiusTest(t, CT_MODE_CELLS, 0, 50, 0), 0);
}

// The radius test of the whole covered rectangle, cell by cell, each clamped.
int32_t unclamped_radius(E_Entity* t, uint16_t mode, float radius) {
  CT_Probe p = CT_RadiusProbe(t, mode, 0, radius, 0);
  CT_BeginTest(p);
  auto cell = [](float v) { return int64_t(M_TruncToInt(v)) / MAPCELL_SIZE; };
  int64_t c_lo = cell(p.pos.x - radius), c_hi = cell(p.pos.x + radius);
  int64_t r_lo = cell(p.pos.y - radius), r_hi = cell(p.pos.y + radius);
  bool more = true;
  for (int64_t c = c_lo; more && c <= c_hi; ++c)
    for (int64_t r = r_lo; more && r <= r_hi; ++r)
      more = CT_VisitCell(p, int32_t(std::clamp<int64_t>(c, 0, MAPDIM_X - 1)),
                          int32_t(std::clamp<int64_t>(r, 0, MAPDIM_Y - 1)));
  CT_SortByKey(CT_Entries(), CT_Count());
  return CT_Count();
}

// The entries' bytes; a cell entry's entity field holds whatever an earlier
// entry left there, so it is left out.
std::vector<uint8_t> list_bytes(int32_t n) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < n; ++i) {
    CT_Entry e = CT_Entries()[i];
    if (e.kind == CT_KIND_CELL) e.entity.addr = 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&e);
    out.insert(out.end(), b, b + sizeof e);
  }
  return out;
}

TEST_F(CollisionTest, RadiusClampedLikeTheWholeRectangle) {
  map({"#..#....%.", ".#....#...", "...##.....", "#........#", ".%..#....."}, 20);
  uint32_t k = cls("k", 3, 4, 5);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> where(-80, 280), rad(-10, 90);
  std::vector<E_Entity*> all;
  for (int i = 0; i < 40; ++i) all.push_back(spawn(k, where(rng), where(rng), 0));
  const uint16_t modes[] = {0x0001, 0x0041, 0x0100, 0x0141, 0x0022};
  for (int i = 0; i < 400; ++i) {
    E_Entity* t = all[size_t(i) % all.size()];
    float r = rad(rng);
    uint16_t mode = modes[i % 5];
    int32_t n = CT_RadiusTest(t, mode, 0, r, 0);
    std::vector<uint8_t> got = list_bytes(n);
    int32_t m = unclamped_radius(t, mode, r);
    ASSERT_EQ(n, m) << i;
    ASSERT_EQ(got, list_bytes(m)) << i;
  }
  // A huge radius visits the map once, not the rectangle; the cap holds.
  for (int i = 0; i < 150; ++i) spawn(k, 30, 30);
  EXPECT_EQ(CT_RadiusTest(all[0], 0x0100, 0, 1e9f, 0), CT_MAX_ENTRIES);
}

}  // namespace
