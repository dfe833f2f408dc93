// Entity movement on small maps: the map clamp, the stop at walls while
// sliding along them, and the push out of walls per corner and at the edges.
#include <gtest/gtest.h>

#include <limits>

#include "collision_fixture.h"
#include "game/entity_move.h"

namespace {

using EntityMoveTest = MapFixture;

// Constexpr matters here: a case's WALLS | CLAMP is an int after promotion, and a braced list
// narrows it to uint16_t only when it is a constant that fits. WALLS watches cell flag bit 0 ('#'
// on the maps), WALLS2 bit 1 ('%').
constexpr uint16_t WALLS = E_FLAG_BLOCKED_BIT0, WALLS2 = E_FLAG_BLOCKED_BIT1,
                   CLAMP = E_FLAG_CLAMP_TO_MAP;

// Each row makes one move on a fresh 10 x 5 map of 84-unit cells. The '#' cell spans x 420 to 504
// and y 168 to 252, the '%' cell lies right below it. A box of half size 10 stops at 408 = 420 -
// 10 - 2 from the left, but at 515 = 504 + 10 + 1 from the right.
TEST_F(EntityMoveTest, MoveCases) {
  // One NaN component cancels the whole motion: the row with dx NaN and dy 5 expects y to stay at
  // 200, not to reach 205.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float x, y;
    uint16_t flags;
    float dx, dy, dz;
    // The map clamp keeps the position itself, not the box, inside the map, hence a smallest value
    // of 0 and largest ones of 839 = 10 * 84 - 1 and 419 = 5 * 84 - 1.
    float ex, ey, ez;
  } cases[] = {
      {"stopped short of the left side, y still moves", 294, 200, WALLS, 150, 10, 0, 408, 210, 0},
      {"stopped short of the right side", 600, 200, WALLS, -150, 0, 0, 515, 200, 0},
      {"stopped short of the top side", 462, 100, WALLS, 0, 100, 0, 462, 156, 0},
      {"stopped short of the bottom side (flag bit 1)", 462, 400, WALLS2, 0, -100, 0, 462, 347, 0},
      {"bit 1 does not watch flag bit 1", 462, 400, WALLS, 0, -100, 0, 462, 300, 0},
      {"bit 9 does not watch flag bit 0", 294, 200, WALLS2, 150, 10, 0, 444, 210, 0},
      {"bit 9 stops at flag bit 1", 294, 294, WALLS2, 150, 0, 0, 408, 294, 0},
      {"no wall flags: straight through", 294, 200, 0, 150, 10, 0, 444, 210, 0},
      {"standing in a blocked cell: free to leave", 462, 210, WALLS, 150, 0, 0, 612, 210, 0},
      {"clamp on the left", 10, 50, CLAMP, -50, 0, 0, 0, 50, 0},
      {"clamp on the top", 10, 50, CLAMP, 0, -80, 0, 10, 0, 0},
      {"clamp on the right", 830, 50, CLAMP, 50, 0, 0, 839, 50, 0},
      {"clamp at the bottom", 10, 410, CLAMP, 0, 50, 0, 10, 419, 0},
      {"z is never clamped", 10, 50, CLAMP, 0, 0, -1000, 10, 50, -1000},
      {"without the clamp flag: off the map", 10, 50, 0, -50, 0, 0, -40, 50, 0},
      {"a motion that is not a number: none", 294, 200, WALLS | CLAMP, nan, 5, 0, 294, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map({"..........",
         "..........",
         ".....#....",
         ".....%....",
         ".........."});
    uint32_t k = cls("box", 10, 10, 10);
    E_Entity* e = spawn(k, c.x, c.y, 0, c.flags);
    E_MoveEntity(e, c.dx, c.dy, c.dz);
    Vector p = pos(e);
    EXPECT_FLOAT_EQ(p.x, c.ex);
    EXPECT_FLOAT_EQ(p.y, c.ey);
    EXPECT_FLOAT_EQ(p.z, c.ez);
    // Moved through the entity unit: filed in the cell of its new position.
    G1_CellPos filed = E_FiledCell(e), want = G1_CellOfPosition(p.x, p.y);
    EXPECT_EQ(filed.col, want.col);
    EXPECT_EQ(filed.row, want.row);
    // Empties the world so that the next row starts without this row's entity.
    E_ClearWorld();
  }
}

// Only the blocked axis is cut. Twelve steps of (40, 30) from (300, 40) give x 340, 380, then 408
// for good, while y gains its full 30 each time and ends at 400.
TEST_F(EntityMoveTest, SlidesAlongAWall) {
  map({".....#....",
       ".....#....",
       ".....#....",
       ".....#....",
       ".....#...."});
  uint32_t k = cls("box", 10, 10, 10);
  E_Entity* e = spawn(k, 300, 40, 0, WALLS | E_FLAG_NEIGHBOUR_LEFT);
  for (int step = 0; step < 12; ++step) {
    E_MoveEntity(e, 40, 30, 0);
    E_PushOutOfWalls(e);
    // Holds after the push as well: at 408 the box ends at 418, short of the wall at 420, so the
    // push must leave it alone.
    EXPECT_LE(pos(e).x, 408) << step;
  }
  EXPECT_FLOAT_EQ(pos(e).x, 408);
  EXPECT_FLOAT_EQ(pos(e).y, 400);
  // Relocated next to the wall on its right: with flag bit 5 the right one is the second.
  EXPECT_EQ(+e->neighbour2[0], 5);
  // Column 5, row 4 is the wall cell beside the entity, as y 400 lies in row 4 (336 to 420).
  // 0xFFFF marks an empty neighbour slot.
  EXPECT_EQ(+e->neighbour2[1], 4);
  EXPECT_EQ(+e->neighbour1[0], 0xFFFF);
  // Back along the wall the other way, and away from it.
  E_MoveEntity(e, 0, -200, 0);
  EXPECT_FLOAT_EQ(pos(e).y, 200);
  E_MoveEntity(e, -100, 0, 0);
  EXPECT_FLOAT_EQ(pos(e).x, 308);
  EXPECT_EQ(+e->neighbour2[0], 0xFFFF);
}

// The box is pushed out along the axis of smaller overlap, to 11 units from the wall. For the cell
// spanning 168 to 252, a box at (261, 258) overlaps by 1 in x and 4 in y, so x becomes 252 + 11 =
// 263. At the map's edge that target would lie outside, so the box goes to the far side of the
// cell: 336 - 11 = 325.
TEST_F(EntityMoveTest, PushOutPerCornerAndAtTheEdges) {
  struct Case {
    const char* what;
    int col, row;  // the blocked cell of a 5 x 5 map
    float x, y;
    float ex, ey;
  } cases[] = {
      {"top-left corner, horizontal", 2, 2, 261, 258, 263, 258},
      {"top-left corner, vertical", 2, 2, 258, 261, 258, 263},
      {"top-left corner, tie: vertical", 2, 2, 260, 260, 260, 263},
      {"top-right corner, horizontal", 2, 2, 159, 258, 157, 258},
      {"top-right corner, vertical", 2, 2, 162, 261, 162, 263},
      {"bottom-left corner, horizontal", 2, 2, 261, 162, 263, 162},
      {"bottom-left corner, vertical", 2, 2, 258, 159, 258, 157},
      {"bottom-right corner, horizontal", 2, 2, 159, 162, 157, 162},
      {"bottom-right corner, vertical", 2, 2, 162, 159, 162, 157},
      {"last column: pushed left instead", 4, 2, 429, 258, 325, 258},
      {"first column: pushed right instead", 0, 2, -7, 258, 95, 258},
      {"last row: pushed up instead", 2, 4, 258, 429, 258, 325},
      {"first row: pushed down instead", 2, 0, 258, -7, 258, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map({".....", ".....", ".....", ".....", "....."});
    block(c.col, c.row);
    uint32_t k = cls("box", 10, 10, 10);
    E_Entity* e = spawn(k, c.x, c.y, 3, WALLS);
    E_PushOutOfWalls(e);
    EXPECT_FLOAT_EQ(pos(e).x, c.ex);
    EXPECT_FLOAT_EQ(pos(e).y, c.ey);
    // The push works in x and y only; the height given at the spawn stays.
    EXPECT_FLOAT_EQ(pos(e).z, 3);
    // Without a wall flag nothing moves; bit 9 watches flag bit 1 only.
    E_Entity* loose = spawn(k, c.x, c.y, 3, 0);
    E_PushOutOfWalls(loose);
    EXPECT_FLOAT_EQ(pos(loose).x, c.x);
    E_Entity* other = spawn(k, c.x, c.y, 3, WALLS2);
    E_PushOutOfWalls(other);
    EXPECT_FLOAT_EQ(pos(other).x, c.x);
    EXPECT_FLOAT_EQ(pos(other).y, c.y);
    // Value 2 is flag bit 1. The same entity that stayed put a moment ago must now be pushed
    // exactly like the one with WALLS.
    block(c.col, c.row, 2);
    E_PushOutOfWalls(other);
    EXPECT_FLOAT_EQ(pos(other).x, c.ex);
    EXPECT_FLOAT_EQ(pos(other).y, c.ey);
    E_ClearWorld();
  }
}

}  // namespace
