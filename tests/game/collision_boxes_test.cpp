// The box, segment and face helpers of the collision tests, the sort by key
// and the cell walk, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "game/collision.h"

namespace {

struct Cell {
  int64_t col, row;
  bool operator==(const Cell&) const = default;
  bool operator<(const Cell& o) const { return std::pair(col, row) < std::pair(o.col, o.row); }
};

// The walk written out step by step: one cell per step along the major axis
// while the error term is not positive, else along the minor axis.
std::vector<Cell> stepwise_walk(int64_t c0, int64_t r0, int64_t c1, int64_t r1) {
  int64_t dc = c1 - c0, dr = r1 - r0;
  int sx = dc < 0 ? -1 : 1, sy = dr < 0 ? -1 : 1;
  int64_t ax = std::llabs(dc), ay = std::llabs(dr);
  bool major_y = ay > ax;
  int64_t amaj = major_y ? ay : ax, amin = major_y ? ax : ay;
  std::vector<Cell> out{{c0, r0}};
  int64_t c = c0, r = r0, e = 0;
  for (int64_t i = 0; i < ax + ay; ++i) {
    bool step_major = e <= 0;
    if (step_major)
      e += 2 * amin;
    else
      e -= 2 * amaj;
    if (step_major == major_y)
      r += sy;
    else
      c += sx;
    out.push_back({c, r});
  }
  return out;
}

// The stepwise walk's cells clamped into the map, each kept at its first visit.
std::vector<Cell> clamped_first_visits(const std::vector<Cell>& walk, int dim_x, int dim_y) {
  std::vector<Cell> out;
  std::set<Cell> seen;
  for (Cell c : walk) {
    Cell k{std::clamp<int64_t>(c.col, 0, dim_x - 1), std::clamp<int64_t>(c.row, 0, dim_y - 1)};
    if (seen.insert(k).second) out.push_back(k);
  }
  return out;
}

std::vector<Cell> walk_cells(int64_t c0, int64_t r0, int64_t c1, int64_t r1, int dim_x, int dim_y) {
  std::vector<Cell> out;
  CT_WalkCells(c0, r0, c1, r1, dim_x, dim_y, [&](int32_t c, int32_t r) {
    out.push_back({c, r});
    return out.size() < 100000;
  });
  return out;
}

void expect_vec(const Vector& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(CollisionBoxes, SegmentHit) {
  struct Case {
    Vector p, d, q, e;
    float t;  // -1 for no hit
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {5, -1, 0}, {0, 2, 0}, 0.5f},     // through the middle
      {{0, 0, 0}, {10, 0, 0}, {10, -1, 0}, {0, 2, 0}, 1.0f},    // the ray's end included
      {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {0, 2, 0}, 0.5f},      // the segment's start included
      {{0, 0, 0}, {10, 0, 0}, {5, -2, 0}, {0, 2, 0}, 0.5f},     // the segment's end included
      {{0, 0, 0}, {10, 0, 0}, {11, -1, 0}, {0, 2, 0}, -1},      // beyond the ray
      {{0, 0, 0}, {10, 0, 0}, {-1, -1, 0}, {0, 2, 0}, -1},      // behind the start
      {{0, 0, 0}, {10, 0, 0}, {5, 0.5f, 0}, {0, 2, 0}, -1},     // the segment misses the ray
      {{0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 0, 0}, -1},       // parallel
      {{0, 0, 0}, {1, 0, 0}, {0.5f, -0.0004f, 0}, {1, 0.0009f, 0}, -1},  // near-parallel: refused
      {{0, 0, 0}, {1, 0, 0}, {0.5f, -0.0005f, 0}, {1, 0.0011f, 0}, 0.5f + 0.0005f / 0.0011f},
      {{0, 0, 5}, {0, 0, 10}, {-1, 0, 0}, {2, 0, 0}, -1},       // no motion in the plane
  };
  for (const Case& c : cases) {
    float t = CT_SegmentHit2D(c.p, c.d, c.q, c.e);
    if (c.t < 0)
      EXPECT_EQ(t, -1.0f) << c.q.x << "," << c.q.y;
    else
      EXPECT_NEAR(t, c.t, 1e-4) << c.q.x << "," << c.q.y;
  }
}

// Cell (1, 1) of side 84: [84, 167] on both axes, box half sizes 10.
TEST(CollisionBoxes, BoxAgainstCell) {
  struct Case {
    Vector start, motion;
    bool hit;
    float px, py;
    int side;
  } cases[] = {
      // The four sides, approached head-on: contacts one unit outside the cell.
      {{50, 120, 7}, {40, 0, 0}, true, 83, 120, 0},
      {{200, 120, 7}, {-40, 0, 0}, true, 168, 120, 2},
      {{120, 50, 7}, {0, 40, 0}, true, 120, 83, 1},
      {{120, 200, 7}, {0, -40, 0}, true, 120, 168, 3},
      // Diagonally into the top-left corner: left and top meet at the same t,
      // the later edge wins, and after the snap the top side's normal.
      {{60, 60, 7}, {30, 30, 0}, true, 83, 83, 1},
      // Beside the corner, more than a unit off on both axes: top or bottom.
      {{60, 190, 7}, {30, -30, 0}, true, 83, 168, 3},
      // Started inside the cell or its widening: the nearest side, whatever the motion.
      {{90, 120, 7}, {0, 0, 0}, true, 83, 120, 0},
      {{78, 120, 7}, {100, 0, 0}, true, 83, 120, 0},
      {{125.5f, 125.5f, 7}, {0, 0, 0}, true, 83, 125.5f, 0},  // all equal: left
      {{125.5f, 90, 7}, {0, 0, 0}, true, 125.5f, 83, 1},      // top nearest
      {{160, 160, 7}, {0, 0, 0}, true, 168, 160, 2},          // right and bottom tie: right
      {{125.5f, 166, 7}, {0, 0, 0}, true, 125.5f, 168, 3},    // bottom nearest
      // Misses.
      {{50, 120, 7}, {-40, 0, 0}, false, 0, 0, 0},
      {{50, 0, 7}, {200, 0, 0}, false, 0, 0, 0},
      {{50, 120, 7}, {20, 0, 0}, false, 0, 0, 0},  // stops short
      {{50, 120, 7}, {0, 0, 0.01f}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CT_Contact hit{};
    bool got = CT_BoxVsCell(84, 84, 167, 167, 10, 10, c.start, c.motion, hit);
    SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " by " << c.motion.x
                                    << "," << c.motion.y);
    ASSERT_EQ(got, c.hit);
    if (!got) continue;
    expect_vec(hit.point, c.px, c.py, 7);
    EXPECT_EQ(hit.side, c.side);
    const Vector normals[4] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    expect_vec(hit.normal, normals[c.side].x, normals[c.side].y, normals[c.side].z);
  }
}

// The box [0, 10] on every axis.
TEST(CollisionBoxes, FaceHit) {
  struct Case {
    Vector s, d;
    float t;  // below 0: none
    int face;
  } cases[] = {
      {{-5, 5, 5}, {10, 0, 0}, 0.5f, 0},
      {{-5, 5, 5}, {20, 0, 0}, 0.25f, 0},          // both x faces ahead: the nearer
      {{15, 5, 5}, {-10, 0, 0}, 0.5f, 1},
      {{5, -5, 5}, {0, 10, 0}, 0.5f, 2},
      {{5, 15, 5}, {0, -10, 0}, 0.5f, 3},
      {{5, 5, -5}, {0, 0, 10}, 0.5f, 4},
      {{5, 5, 15}, {0, 0, -10}, 0.5f, 5},
      {{-5, -5, 5}, {10, 10, 0}, 0.5f, 2},          // -x and -y at the same t: the later face
      {{-5, 5, 5}, {5, 0, 0}, 1.0f, 0},             // the motion's end included
      {{-5, 5, 5}, {4, 0, 0}, -1, -1},              // stops short
      {{15, 5, 5}, {10, 0, 0}, -1, -1},             // moving away: only negative t
      {{5, 5, -5}, {0.0005f, 0, 10}, 0.5f, 4},      // a tiny axis is skipped
      {{-5, 11, 5}, {10, 0, 0}, -1, -1},            // passes beside the face
  };
  Vector mn{0, 0, 0}, size{10, 10, 10};
  for (const Case& c : cases) {
    int face = 99;
    float t = CT_FaceHit3D(mn, size, c.s, c.d, face);
    SCOPED_TRACE(testing::Message() << c.s.x << "," << c.s.y << "," << c.s.z);
    if (c.t < 0) {
      EXPECT_LT(t, 0);
    } else {
      EXPECT_FLOAT_EQ(t, c.t);
      EXPECT_EQ(face, c.face);
    }
  }
}

TEST(CollisionBoxes, BoxAgainstEntity) {
  // The radius test's example: an entity at the tester's own position with
  // class half sizes 5, 10 and height 20, tested with radius 20.
  Vector pos{300, 400, -7};
  CT_Contact hit{};
  ASSERT_TRUE(CT_BoxVsEntity({pos.x - 5, pos.y - 10, pos.z - 20}, {11, 21, 41}, 20, 20, 20, pos,
                             {0, 0, 0.01f}, hit));
  expect_vec(hit.point, 294, 400, -7);
  expect_vec(hit.normal, -1, 0, 0);
  float dx = hit.point.x - pos.x;
  EXPECT_FLOAT_EQ(dx * dx, 36);

  // Box [0, 10]^3, half sizes 2: widened from -3 (one unit more below) to 12.
  struct Case {
    Vector start, motion;
    bool hit;
    Vector point;
    int face;
  } cases[] = {
      {{-3, 5, 5}, {0, 0, 0}, true, {-1, 5, 5}, 0},        // on the low widened bound
      {{12, 5, 5}, {0, 0, 0}, true, {11, 5, 5}, 1},        // on the high widened bound
      {{-3.5f, 5, 5}, {1, 0, 0}, true, {-1, 5, 5}, 0},     // just outside low
      {{12.5f, 5, 5}, {-1, 0, 0}, true, {11, 5, 5}, 1},    // just outside high
      {{5, 5, 13}, {0, 0, -2}, true, {5, 5, 11}, 5},
      {{5, -4, 5}, {0, 2, 0}, true, {5, -1, 5}, 2},
      {{-10, -10, 5}, {20, 20, 0}, true, {-1, -1, 5}, 2},  // the corner: the later snap wins
      {{5, 5, 2}, {0, 0, 0}, true, {5, 5, -1}, 4},         // inside, nearest the top face
      {{-10, 5, 5}, {5, 0, 0}, false, {}, 0},
      {{12.5f, 5, 5}, {1, 0, 0}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << "," << c.start.z);
    CT_Contact h{};
    bool got = CT_BoxVsEntity({0, 0, 0}, {10, 10, 10}, 2, 2, 2, c.start, c.motion, h);
    ASSERT_EQ(got, c.hit);
    if (!got) continue;
    expect_vec(h.point, c.point.x, c.point.y, c.point.z);
    EXPECT_EQ(h.side, c.face);
  }
}

TEST(CollisionBoxes, SortByKeyIsStableWithNaNLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float keys[] = {3, 1, nan, 1, 0, std::numeric_limits<float>::infinity()};
  CT_Entry e[6] = {};
  for (int i = 0; i < 6; ++i) {
    e[i].key = keys[i];
    e[i].col = uint16_t(i);
  }
  CT_SortByKey(e, 6);
  const int order[] = {4, 1, 3, 0, 5, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(+e[i].col, order[i]) << i;
}

TEST(CollisionWalk, FourAdjacentStepsFromStartToEnd) {
  const int deltas[][2] = {{0, 0}, {5, 0}, {-5, 0}, {0, 7}, {0, -7}, {3, 3}, {-3, 3},
                           {7, 2}, {2, 7}, {-7, -2}, {-2, 7}, {1, -6}, {13, 5}, {-4, -9}};
  for (const auto& d : deltas) {
    SCOPED_TRACE(testing::Message() << d[0] << "," << d[1]);
    std::vector<Cell> ref = stepwise_walk(20, 30, 20 + d[0], 30 + d[1]);
    ASSERT_EQ(ref.size(), size_t(std::abs(d[0]) + std::abs(d[1]) + 1));
    EXPECT_EQ(ref.front(), (Cell{20, 30}));
    EXPECT_EQ(ref.back(), (Cell{20 + d[0], 30 + d[1]}));
    for (size_t i = 1; i < ref.size(); ++i)
      EXPECT_EQ(std::llabs(ref[i].col - ref[i - 1].col) + std::llabs(ref[i].row - ref[i - 1].row), 1);
    // Inside the map the walk is the stepwise one, cell for cell, each once.
    EXPECT_EQ(walk_cells(20, 30, 20 + d[0], 30 + d[1], 128, 128), ref);
    std::set<Cell> unique(ref.begin(), ref.end());
    EXPECT_EQ(unique.size(), ref.size());
  }
}

TEST(CollisionWalk, OutsideTheMapEachMapCellAtItsFirstVisit) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> coord(-40, 60), dim(1, 24);
  for (int i = 0; i < 3000; ++i) {
    int dx = dim(rng), dy = dim(rng);
    int64_t c0 = coord(rng), r0 = coord(rng), c1 = coord(rng), r1 = coord(rng);
    SCOPED_TRACE(testing::Message() << c0 << "," << r0 << " -> " << c1 << "," << r1 << " in "
                                    << dx << "x" << dy);
    // Exactly the stepwise walk's map cells, each at its first visit.
    ASSERT_EQ(walk_cells(c0, r0, c1, r1, dx, dy),
              clamped_first_visits(stepwise_walk(c0, r0, c1, r1), dx, dy));
  }
}

TEST(CollisionWalk, FarEndsCostTheMapCellsOnly) {
  const int64_t lo = INT32_MIN, hi = INT32_MAX;
  struct Case {
    int64_t c0, r0, c1, r1;
  } cases[] = {{lo, 5, hi, 5}, {5, 5, lo, 5}, {lo, lo, hi, hi}, {lo, hi, hi, lo},
               {5, 5, hi, 6}, {lo, 3, lo + 1, 4}, {hi, hi, hi, hi}, {lo, 0, hi, 3}};
  for (const Case& c : cases) {
    std::vector<Cell> got = walk_cells(c.c0, c.r0, c.c1, c.r1, 80, 20);
    EXPECT_LE(got.size(), size_t(2 * (80 + 20) + 2));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (Cell{std::clamp<int64_t>(c.c0, 0, 79), std::clamp<int64_t>(c.r0, 0, 19)}));
    EXPECT_EQ(got.back(), (Cell{std::clamp<int64_t>(c.c1, 0, 79), std::clamp<int64_t>(c.r1, 0, 19)}));
  }
  // A straight line through the whole map row: every column once, in order.
  std::vector<Cell> row = walk_cells(lo, 5, hi, 5, 80, 20);
  ASSERT_EQ(row.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(row[size_t(i)], (Cell{i, 5}));
  // The visitor ends the walk.
  int n = 0;
  CT_WalkCells(0, 0, 50, 0, 80, 20, [&](int32_t, int32_t) { return ++n < 3; });
  EXPECT_EQ(n, 3);
}

}  // namespace
