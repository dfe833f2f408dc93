// AI locations: areas and the collects, the evaluation of every kind with
// its cell probes, the weighted sum, the closest search, the shot line and
// the locks.
#include "game/ai_locations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "game/ai_locations_map.h"
#include "game/game_logic.h"
#include "game/pools.h"
#include "game/world.h"
#include "common/world_fixture.h"
#include "script/space.h"

using namespace script;

namespace {

class AILocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_test::Capacities caps;
    caps.locations = E_LOCATION_CAPACITY;
    world_test::BuildWorld(caps, 48, 32, 84);
    AIL_InitStatics();
  }
  void TearDown() override {
    AIL_FreeStatics();
    GP_ResetBindings();
  }

  static void set_cell(int col, int row, uint16_t flags) { G1_GetMapCell(col, row)->flags = flags; }
  // An entity record in use, its handle in `handle`.
  static E_Entity& entity(uint32_t* handle = nullptr, uint16_t flags = 0) {
    uint32_t h = arrList<E_Entity>::handle_of(E_EntityPool.Get());
    E_Entity& e = *E_EntityPool.payload(h);
    e.alive = 1;
    e.flags = flags;
    e.locked.addr = 0;
    for (int k = 0; k < AIL_SLOTS; ++k) e.locations[k].addr = 0;
    if (handle) *handle = h;
    return e;
  }
  static uint32_t handle_of(const void* p) { return ScriptSpace::get().addr_of(p); }
  // A fresh location of a kind, centre (x, y), half-sizes (hx, hy), parameters A to E 0.
  static AI_Location& loc(uint8_t kind, float x, float y, float hx = 50, float hy = 50) {
    uint32_t h = AIL_NewLocation();
    EXPECT_NE(h, 0u);
    AI_Location& l = *E_LocationPool.payload(h);
    l.kind = kind;
    l.x = x;
    l.y = y;
    l.off_x = l.off_y = 0;
    l.half_x = hx;
    l.half_y = hy;
    l.a = l.b = l.c = l.d = l.e = 0;
    l.dir_x = l.dir_y = 0;
    l.code = 0;
    l.filter_a = l.filter_b = 0;
    l.partner.addr = 0;
    l.lock_priority = 0;
    return l;
  }
  static std::vector<uint32_t> list() {
    std::vector<uint32_t> out;
    for (int i = 0; i < AIL_ListCount(); ++i) out.push_back(AIL_ListEntry(i));
    return out;
  }
};

// ------------------------------------------------------------ areas and collects

TEST_F(AILocationsTest, AreasByKindAndOffset) {
  struct Case {
    uint8_t kind;
    float x, y;
    bool listed;
  };
  // Centre (100, 100), half-sizes 50 x 20.
  const Case cases[] = {
      {1, 100, 100, true},  {1, 150, 120, true},  {1, 150.01f, 100, false}, {1, 100, 79, false},
      {2, 60, 90, true},    {3, 50, 80, true},    {4, 149, 119, true},      {7, 100, 121, false},
      {8, 51, 81, true},    {5, 100, 100, true},  {5, 150, 90, true},       {5, 99, 100, false},
      {6, 100, 100, true},  {6, 50, 110, true},   {6, 101, 100, false},     {0, 100, 100, false},
      {9, 100, 100, false}, {255, 100, 100, false},
  };
  for (const Case& c : cases) {
    AI_Location& l = loc(c.kind, 100, 100, 50, 20);
    float d = AIL_LocationDistSq(l, c.x, c.y);
    EXPECT_EQ(d >= 0, +c.listed) << int(c.kind) << " at " << c.x << "," << c.y;
    if (c.listed) {
      EXPECT_EQ(d, (100 - c.x) * (100 - c.x) + (100 - c.y) * (100 - c.y));
    }
  }
  // The offset is taken off the point: the area lies around centre + offset.
  AI_Location& l = loc(1, 100, 100, 10, 10);
  l.off_x = 200;
  l.off_y = -50;
  EXPECT_EQ(AIL_LocationDistSq(l, 100, 100), -1);
  EXPECT_EQ(AIL_LocationDistSq(l, 303, 54), 9 + 16);
}

TEST_F(AILocationsTest, CollectByPositionInPoolOrderAndCapped) {
  uint32_t asker;
  entity(&asker, 0x0202);
  AI_Location& a = loc(1, 100, 100);
  loc(1, 400, 400);  // elsewhere
  AI_Location& c = loc(5, 80, 100);
  loc(6, 80, 100);  // its left half does not reach x = 100
  EXPECT_EQ(AIL_CollectLocationsAt(asker, 0x0202, 100, 100), 2);
  EXPECT_EQ(list(), (std::vector<uint32_t>{handle_of(&a), handle_of(&c)}));
  EXPECT_EQ(+AIL_List.asker, asker);
  EXPECT_EQ(+AIL_List.asker_flags, 0x0202);
  // The code collect leaves the asker and replaces the list.
  EXPECT_EQ(AIL_CollectLocationsByCode(0), 4);
  EXPECT_EQ(+AIL_List.asker, asker);

  // After 4096 matches the collect stops.
  E_LocationPool.Reset();
  for (int i = 0; i < E_LOCATION_CAPACITY; ++i) loc(1, 10, 10);
  EXPECT_EQ(AIL_NewLocation(), 0u);
  EXPECT_EQ(AIL_CollectLocationsAt(0, 0, 10, 10), AIL_LIST_SIZE);
  EXPECT_EQ(AIL_ListEntry(AIL_LIST_SIZE - 1), arrList<AI_Location>::handle_of(E_LocationPool.used_tail));
  EXPECT_EQ(AIL_ListEntry(AIL_LIST_SIZE), 0u);
}

TEST_F(AILocationsTest, CollectByCodeComparesSixteenBits) {
  AI_Location& low = loc(1, 0, 0);
  low.code = 7;
  AI_Location& high = loc(1, 0, 0);
  high.code = 40000;
  AI_Location& top = loc(1, 0, 0);
  top.code = 0xFFFF;
  EXPECT_EQ(AIL_CollectLocationsByCode(7), 1);
  EXPECT_EQ(AIL_ListEntry(0), handle_of(&low));
  // A script's int 40000 arrives sign-extended (-25536); its 16 bits still match.
  EXPECT_EQ(AIL_CollectLocationsByCode(int16_t(40000)), 1);
  EXPECT_EQ(AIL_ListEntry(0), handle_of(&high));
  EXPECT_EQ(AIL_CollectLocationsByCode(-1), 1);
  EXPECT_EQ(AIL_ListEntry(0), handle_of(&top));
}

TEST_F(AILocationsTest, ListIsEmptiedWithItsPool) {
  AI_Location& a = loc(1, 0, 0);
  EXPECT_EQ(AIL_CollectLocationsAt(0, 0, 0, 0), 1);
  EXPECT_EQ(AIL_ListEntry(0), handle_of(&a));
  EXPECT_EQ(AIL_ListEntry(-1), 0u);
  EXPECT_EQ(AIL_ListEntry(1), 0u);
  // A released record stays listed until the next collect, as it was.
  E_LocationPool.Release(handle_of(&a));
  EXPECT_EQ(AIL_ListCount(), 1);
  E_LocationPool.Reset();
  EXPECT_EQ(AIL_ListCount(), 0);
  EXPECT_EQ(AIL_ListEntry(0), 0u);
}

// ------------------------------------------------------------ evaluation

TEST_F(AILocationsTest, WorkedValues) {
  AI_Location& k1 = loc(1, 100, 100);
  AIL_Evaluation ev = AIL_EvaluateLocation(k1, 130, 110);
  EXPECT_EQ(+ev.direction.x, 1);
  EXPECT_EQ(+ev.direction.y, 1);
  EXPECT_EQ(+ev.direction.z, 0);
  EXPECT_EQ(+ev.value, 0.840000033f);  // 0.84: 1 - 0.4 x 0.4 in 32-bit steps, one unit above 0.84f

  for (uint8_t kind : {uint8_t(3), uint8_t(4)}) {
    AI_Location& l = loc(kind, 100, 100);
    l.a = l.b = 10;
    ev = AIL_EvaluateLocation(l, 140, 100);
    EXPECT_EQ(+ev.direction.x, -1) << int(kind);
    EXPECT_EQ(+ev.direction.y, 0) << int(kind);
    EXPECT_EQ(+ev.value, kind == 3 ? 0.9375f : 0.4375f);
    EXPECT_EQ(+AIL_EvaluateLocation(l, 105, 95).value, kind == 3 ? 0.0f : 1.0f);
  }
}

TEST_F(AILocationsTest, DegenerateHalfSizesAreRaisedAndKept) {
  AI_Location& l = loc(1, 100, 100, 0.2f, -3);
  AIL_Evaluation ev = AIL_EvaluateLocation(l, 100.5f, 100);
  EXPECT_EQ(+l.half_x, 1.0f);
  EXPECT_EQ(+l.half_y, 1.0f);
  EXPECT_EQ(+ev.value, 1.0f - 0.5f * 0.5f);  // v = 0.5 / 1
  EXPECT_EQ(+l.x, 100.0f);
}

// One row per kind and situation: the location (centre (420, 420), half-sizes
// 84 x 84 unless the row says otherwise, base direction (10, 20)), the point,
// the value and direction expected.
TEST_F(AILocationsTest, EvaluationOfEveryKind) {
  struct Case {
    const char* what;
    uint8_t kind;
    float a, b, c, d, e;
    float X, Y;
    float value, dx, dy;
  };
  const float B = 10, Bx = 20;  // base
  const Case cases[] = {
      // kind 1: the dominant axis; the turns by A and B; C and D bound x.
      {"k1 y dominant", 1, 0, 0, 0, 0, 0, 400, 483, 1 - (1 - 63.f / 84) * (1 - 63.f / 84), -1, 1},
      {"k1 on centre", 1, 0, 0, 0, 0, 0, 420, 420, 0, 1, 1},
      {"k1 A>0 turns +1", 1, 430, 0, 0, 0, 0, 440, 420, 1 - (1 - 20.f / 84) * (1 - 20.f / 84), -1, 1},
      {"k1 A<0 turns -1", 1, -410, 0, 0, 0, 0, 400, 420, 1 - (1 - 20.f / 84) * (1 - 20.f / 84), 1, 1},
      {"k1 B<0 turns +1 at t", 1, 0, -430, 0, 0, 0, 420, 430, 1 - (1 - 10.f / 84) * (1 - 10.f / 84), 1, -1},
      {"k1 C cuts left", 1, 0, 0, 10, 0, 0, 400, 420, 0, 0, 0},
      {"k1 D cuts right", 1, 0, 0, 0, 10, 0, 440, 420, 0, 0, 0},
      {"k1 outside", 1, 0, 0, 0, 0, 0, 505, 420, 0, 0, 0},
      // kinds 2 to 4 on the diagonal cases (A = B = 21): below-left corner region.
      {"k3 diagonal, left", 3, 21, 21, 0, 0, 0, 340, 480, 1 - (1 - 59.f / 63) * (1 - 59.f / 63), 1, 0},
      {"k3 diagonal, bottom", 3, 21, 21, 0, 0, 0, 350, 500, 1 - (1 - 59.f / 63) * (1 - 59.f / 63), 0, -1},
      {"k4 left side", 4, 21, 21, 0, 0, 0, 350, 420, 1 - (1 - 14.f / 63) * (1 - 14.f / 63), 1, 0},
      {"k2 inner", 2, 21, 21, 0, 0, 0, 420, 420, 1, 0, 0},
      {"k2 above", 2, 21, 21, 0, 0, 0, 420, 350, 1 - (1 - 14.f / 63) * (1 - 14.f / 63), 0, 1},
      // kind 5: the right wedge (A = -1 opens it), centre line slope C, fall-off
      // B; its fall-off runs towards the far edge, so a level line gives 1.
      {"k5 below line", 5, -1, 0, 0, 0, 0, 462, 441, 1, -1, 1},
      {"k5 above line", 5, -1, 0, 0, 0, 0, 462, 399, 1, -1, -1},
      {"k5 sloped line", 5, -1, 0, -3, 0, -100, 462, 336, 0, -1, 1},
      {"k5 left of centre", 5, -1, 0, 0, 0, 0, 419, 420, 0, 0, 0},
      {"k5 outside wedge", 5, -1, 0, 0, 0, 0, 430, 480, 0, 0, 0},
      {"k5 fall-off B", 5, -1, 0.5f, 0, 0, 0, 462, 420, 1 - (1 - 0.75f) * (1 - 0.75f), -1, 1},
      {"k5 dead band D", 5, -1, 0, 0, 50, 0, 462, 420, 0, 0, 0},
      // kind 6: the left wedge (A = -1 opens it too).
      {"k6 below line", 6, -1, 0, 0, 0, 0, 378, 441, 1 - (1 - 0.75f) * (1 - 0.75f), 1, 1},
      {"k6 above line, fall-off B", 6, -1, 0.5f, 0, 0, 0, 378, 399, 1 - (1 - 0.5625f) * (1 - 0.5625f), 1, -1},
      {"k6 closed wedge", 6, 1, 0, 0, 0, 0, 378, 441, 0, 0, 0},
      {"k6 right of centre", 6, -1, 0, 0, 0, 0, 421, 420, 0, 0, 0},
      // kinds 7 and 8: centre line slope C, dead band D; d.x stays 0.
      {"k7 below line", 7, 0, 0, 0, 0, 0, 420, 441, 1 - (1 - 0.75f) * (1 - 0.75f), 0, -1},
      {"k8 above line", 8, 0, 0, 0, 0, 0, 420, 399, 1 - (1 - 0.25f) * (1 - 0.25f), 0, 1},
      {"k8 sloped line", 8, 0, 0, 0.5f, 0, 0, 462, 441, 1 - (1 - 1.f) * (1 - 1.f), 0, -1},
      {"k7 dead band", 7, 0, 0, 0, 30, 0, 440, 441, 0, 0, 0},
      {"k0", 0, 0, 0, 0, 0, 0, 420, 420, 0, 0, 0},
      {"k9", 9, 0, 0, 0, 0, 0, 420, 420, 0, 0, 0},
  };
  for (const Case& c : cases) {
    AI_Location& l = loc(c.kind, 420, 420, 84, 84);
    l.a = c.a;
    l.b = c.b;
    l.c = c.c;
    l.d = c.d;
    l.e = c.e;
    l.dir_x = B;
    l.dir_y = Bx;
    AIL_Evaluation ev = AIL_EvaluateLocation(l, c.X, c.Y);
    EXPECT_FLOAT_EQ(+ev.value, +c.value) << c.what;
    EXPECT_EQ(+ev.direction.x, B + c.dx) << c.what;
    EXPECT_EQ(+ev.direction.y, Bx + c.dy) << c.what;
    EXPECT_EQ(+l.x, 420.0f) << c.what;
  }
  // An endless half-size x makes both diagonals not a number: the corner
  // point fits none of the sides, keeps no direction, and the y axis rules
  // (u = 84 - 21, 39 beyond the inner rectangle).
  AI_Location& l = loc(3, 420, 420, INFINITY, 84);
  l.a = l.b = 21;
  AIL_Evaluation ev = AIL_EvaluateLocation(l, 340, 480);
  EXPECT_EQ(+ev.direction.x, 0.0f);
  EXPECT_EQ(+ev.direction.y, 0.0f);
  EXPECT_FLOAT_EQ(+ev.value, 1 - (1 - 39.f / 63) * (1 - 39.f / 63));
}

// A kind-2 inner rectangle that touches a blocking cell, or leaves the map,
// gives 0 with no direction at all (not even the base).
TEST_F(AILocationsTest, KindTwoFailsOnBlockedOrOutsideInnerRectangle) {
  AI_Location& l = loc(2, 420, 420, 84, 84);
  l.a = l.b = 21;
  l.dir_x = 5;
  EXPECT_EQ(+AIL_EvaluateLocation(l, 420, 420).value, 1.0f);
  set_cell(5, 5, 2);  // another wall kind: only bit 0 counts here
  EXPECT_EQ(+AIL_EvaluateLocation(l, 420, 420).value, 1.0f);
  set_cell(5, 5, 1);  // the corner (c2, r2) = (441 / 84, 441 / 84)
  AIL_Evaluation ev = AIL_EvaluateLocation(l, 420, 420);
  EXPECT_EQ(+ev.value, 0.0f);
  EXPECT_EQ(+ev.direction.x, 0.0f);
  set_cell(5, 5, 0);
  // Columns must both lie in the map; rows fail only when both lie on one side.
  l.x = 30;  // c1 = trunc(9 / 84) = 0, c2 = 0
  EXPECT_EQ(+AIL_EvaluateLocation(l, 30, 420).value, 1.0f);
  l.x = 48 * 84 - 10;  // c2 = 48
  EXPECT_EQ(+AIL_EvaluateLocation(l, l.x, 420).value, 0.0f);
  l.x = 420;
  l.y = 32 * 84 + 30;  // r1 = 32, r2 = 32: both below the map
  EXPECT_EQ(+AIL_EvaluateLocation(l, 420, l.y).value, 0.0f);
  l.y = 32 * 84 - 10;  // r1 = 31, r2 = 32: one in the map; the corner outside does not block
  EXPECT_EQ(+AIL_EvaluateLocation(l, 420, l.y).value, 1.0f);
}

// The probes look at the column (row) beside the point and, when a cell there
// or beside the point blocks for the asker, send the point along the wall.
TEST_F(AILocationsTest, ProbesAndTheAskersMask) {
  uint32_t asker;
  entity(&asker);
  auto ask = [&](uint16_t flags) { AIL_CollectLocationsAt(asker, flags, 0, 0); };
  set_cell(6, 4, 1);
  set_cell(6, 7, 2);
  ask(0x0002);  // blocked by bit 0 only
  // Point (450, 378): column trunc(450/84 + 1) = 6, rows (378 -+ 42) / 84 = 4, 5.
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 378, 42, 500), 0.5f);   // ref below the middle of row 4
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 378, 42, 300), -0.5f);
  EXPECT_EQ(AIL_ProbeCellsX(-1, 450, 378, 42, 500), 0.0f);  // column 4 is free
  // Cell (c - dir) beside the point counts too: from column 7 looking left.
  EXPECT_EQ(AIL_ProbeCellsX(-1, 550, 378, 42, 300), -0.5f);
  // Rows 6, 7: row 7 blocks only for bit 1.
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 600, 42, 700), 0.0f);
  ask(0x0200);
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 600, 42, 700), 0.5f);
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 378, 42, 500), 0.0f);
  ask(0);
  EXPECT_EQ(AIL_ProbeCellsX(1, 450, 600, 42, 700), 0.0f);

  // The map's edges: a probe beyond the last column gives 0; blocking rows at
  // the first and last row push away from the edge whatever the reference.
  ask(0x0002);
  EXPECT_EQ(AIL_ProbeCellsX(1, 47 * 84 + 5, 100, 10, 0), 0.0f);
  EXPECT_EQ(AIL_ProbeCellsX(-1, -90, 100, 10, 0), 0.0f);
  set_cell(20, 0, 1);
  EXPECT_EQ(AIL_ProbeCellsX(1, 19 * 84 + 5, 10, 30, -100), 0.5f);  // rlo = 0 (clamped)
  set_cell(20, 31, 1);
  EXPECT_EQ(AIL_ProbeCellsX(1, 19 * 84 + 5, 31 * 84 + 70, 30, 1e6f), -0.5f);  // rhi = last
  // The y probe, at the first and last column.
  set_cell(0, 11, 1);
  EXPECT_EQ(AIL_ProbeCellsY(1, 20, 10 * 84 + 5, 30, 1e6f), 0.5f);  // clo = 0
  set_cell(47, 11, 1);
  EXPECT_EQ(AIL_ProbeCellsY(1, 47 * 84 + 40, 10 * 84 + 5, 30, -1e6f), -0.5f);
  EXPECT_EQ(AIL_ProbeCellsY(-1, 20, -10, 30, 0), 0.0f);  // row -1 is outside

  // Through the evaluation: a kind-3 location with the point right of the
  // inner rectangle beside a wall is sent along it, the probe's 0.5 doubled.
  set_cell(8, 10, 1);
  AI_Location& l = loc(3, 600, 900, 120, 120);
  l.a = l.b = 20;
  l.c = 30;
  AIL_Evaluation ev = AIL_EvaluateLocation(l, 700, 880);  // column 8 x rows 10
  EXPECT_EQ(+ev.direction.x, -1);
  EXPECT_EQ(+ev.direction.y, 1);  // +0.5 (ref 900 > middle of row 10, 882), doubled
}

// ------------------------------------------------------------ weighted sum

TEST_F(AILocationsTest, WeightedSumThresholdFilterAndLocks) {
  uint32_t asker, other;
  entity(&asker);
  entity(&other);
  ScriptSpace& s = ScriptSpace::get();
  static const uint32_t var = s.allocate(Region::Scratch, 4, 4);

  // Three locations holding (140, 100) with values 0.64 (k1), 0.9375 (k3), 0.4375 (k4).
  AI_Location& k1 = loc(1, 100, 100, 100, 50);
  AI_Location& k3 = loc(3, 100, 100);
  k3.a = k3.b = 10;
  k3.dir_x = 7;
  AI_Location& k4 = loc(4, 100, 100);
  k4.a = k4.b = 10;
  for (AI_Location* l : {&k1, &k3, &k4}) l->code = 3;
  k1.filter_a = 0x10;
  k3.filter_a = 0x30;
  k4.filter_a = 0x10;
  AIL_CollectLocationsAt(asker, 0, 140, 100);
  ASSERT_EQ(AIL_ListCount(), 3);

  auto sum = [&](const AIL_Filter& f, float threshold, float weight = 1) {
    s.store<uint32_t>(var, 0xDEAD);
    Vector pos{1, 2, 3};
    float value = threshold;
    AIL_SumFromLocations(140, 100, weight, f, pos, value, var);
    struct R {
      float value;
      Vector pos;
      uint32_t var;
    };
    return R{value, pos, s.load<uint32_t>(var)};
  };
  AIL_Filter any{3, 0, 0, 0, 0, 0};
  auto r = sum(any, 0);
  EXPECT_EQ(+r.value, 0.9375f);
  EXPECT_EQ(+r.var, handle_of(&k3));
  EXPECT_EQ(+r.pos.x, 6);  // base 7 + (-1)
  // Weight scales; the value passed in is a threshold.
  EXPECT_EQ(+sum(any, 0, 0.5f).value, 0.46875f);
  r = sum(any, 0.9375f);
  EXPECT_EQ(+r.value, 0.9375f);
  EXPECT_EQ(+r.pos.x, 1);
  EXPECT_EQ(+r.pos.z, 3);
  EXPECT_EQ(+r.var, 0xDEADu);
  // Another code: nothing.
  EXPECT_EQ(+sum(AIL_Filter{4, 0, 0, 0, 0, 0}, 0).var, 0xDEADu);
  // Filter: bits A & 0x20 = 0 leaves k1 and k4; inverted, only k3.
  r = sum(AIL_Filter{3, 0x20, 0, 0, 0, 0}, 0);
  EXPECT_EQ(+r.var, handle_of(&k1));
  EXPECT_EQ(+sum(AIL_Filter{3, 0x20, 0, 0, 0, 7}, 0).var, handle_of(&k3));
  EXPECT_EQ(+sum(AIL_Filter{3, 0, 0xFF, 0, 1, 0}, 0).var, 0xDEADu);  // bits B: none match

  // Lock priority against the weighted value, for another holder only. At
  // (100, 100), inside the inner rectangles, k4 is worth 1 and the others 0.
  AIL_CollectLocationsAt(asker, 0, 100, 100);
  auto sum_at_centre = [&](float weight) {
    s.store<uint32_t>(var, 0xDEAD);
    Vector pos{0, 0, 0};
    float value = 0;
    AIL_SumFromLocations(100, 100, weight, any, pos, value, var);
    return s.load<uint32_t>(var);
  };
  EXPECT_EQ(sum_at_centre(0.6f), handle_of(&k4));
  k4.holder.addr = other;
  k4.lock_priority = 0.6f;
  EXPECT_EQ(sum_at_centre(0.6f), 0xDEADu);
  EXPECT_EQ(sum_at_centre(0.61f), handle_of(&k4));
  k4.holder.addr = asker;  // the asker's own lock never keeps it out
  k4.lock_priority = 5;
  EXPECT_EQ(sum_at_centre(0.6f), handle_of(&k4));
}

// ------------------------------------------------------------ closest search

TEST_F(AILocationsTest, ClosestSearch) {
  AI_Location& far = loc(1, 100, 100);
  AI_Location& near1 = loc(1, 130, 100);
  AI_Location& near2 = loc(1, 130, 100);
  AI_Location& away = loc(1, 900, 900);
  std::vector<uint32_t> handles = {handle_of(&far), 0, handle_of(&near1), handle_of(&near2)};
  auto closest = [&](const std::vector<uint32_t>& h, int16_t n, float x, float y) {
    return AIL_FindClosestLocation(reinterpret_cast<const uint8_t*>(h.data()), n, x, y);
  };
  EXPECT_EQ(closest(handles, 4, 140, 100), 2);  // the first of two equal ones
  EXPECT_EQ(closest(handles, 2, 140, 100), 0);
  EXPECT_EQ(closest(handles, 0, 140, 100), -1);
  EXPECT_EQ(closest(handles, -3, 140, 100), -1);
  EXPECT_EQ(closest({handle_of(&away), handle_of(&far)}, 2, 500, 500), -1);
}

// ------------------------------------------------------------ shot line

TEST_F(AILocationsTest, ShotLine) {
  // From cell (2, 2) to cell (9, 2): eight cells, seven steps, half = 3.
  auto line = [](float x1, float y1, float x2, float y2, uint16_t flags) {
    ETSL_Params p{x1, y1, x2, y2, flags, {{-1, -1}, {-1, -1}, {-1, -1}}};
    return p;
  };
  const float y = 2 * 84 + 40;
  ETSL_Params p = line(2 * 84 + 10, y, 9 * 84 + 10, y, 0);
  for (uint16_t flags : {0, 1, 2, 3}) {
    p.flags = flags;
    EXPECT_TRUE(AIL_TraceShotLine(p)) << flags;
  }
  struct Case {
    int col;  // the blocking cell in row 2
    bool blocks[4];  // with flags 0, 1, 2, 3
  };
  const Case cases[] = {
      {2, {false, true, false, true}},   // the start cell
      {5, {false, true, false, true}},   // step 3 = half
      {6, {false, false, true, true}},   // step 4
      {9, {false, false, true, true}},   // the last cell
      {10, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    set_cell(c.col, 2, 1);
    for (uint16_t flags : {0, 1, 2, 3}) {
      p.flags = flags;
      EXPECT_EQ(AIL_TraceShotLine(p), !c.blocks[flags]) << c.col << " flags " << flags;
    }
    set_cell(c.col, 2, 2);  // the second wall kind never blocks a shot
    p.flags = 3;
    EXPECT_TRUE(AIL_TraceShotLine(p));
    set_cell(c.col, 2, 0);
  }
  // An exempt cell passes; exempt cells are compared after clamping.
  set_cell(6, 2, 1);
  p.flags = 3;
  p.exempt[1][0] = 6;
  p.exempt[1][1] = 2;
  EXPECT_TRUE(AIL_TraceShotLine(p));
  p.exempt[1][1] = 3;
  EXPECT_FALSE(AIL_TraceShotLine(p));
  set_cell(6, 2, 0);

  // Both points in one cell: only that cell, and only with bit 0.
  set_cell(4, 4, 1);
  ETSL_Params one = line(4 * 84 + 1, 4 * 84 + 1, 4 * 84 + 80, 4 * 84 + 80, 2);
  EXPECT_TRUE(AIL_TraceShotLine(one));
  one.flags = 1;
  EXPECT_FALSE(AIL_TraceShotLine(one));
  // Off the map the cells are clamped to the border.
  set_cell(0, 0, 1);
  ETSL_Params off = line(-500, -500, -400, -400, 1);
  EXPECT_FALSE(AIL_TraceShotLine(off));
  off.exempt[0][0] = 0;
  off.exempt[0][1] = 0;
  EXPECT_TRUE(AIL_TraceShotLine(off));

  // A steep line (dy > dx) walks the rows first: from (10, 10) to (11, 14).
  set_cell(10, 11, 1);
  ETSL_Params steep = line(10 * 84 + 5, 10 * 84 + 5, 11 * 84 + 5, 14 * 84 + 5, 1);
  EXPECT_FALSE(AIL_TraceShotLine(steep));
  set_cell(10, 11, 0);
  set_cell(11, 10, 1);  // never visited
  EXPECT_TRUE(AIL_TraceShotLine(steep));
}

// The plain walk of a shot line, one step at a time: the start cell with bit
// 0, then after step i of dx + dy the cell with bit 0 while i <= half and
// with bit 1 after it; cells clamped into the map, exempt cells passing.
bool plain_shot_line(const ETSL_Params& p) {
  const int64_t cs = MAPCELL_SIZE;
  int64_t c = M_TruncToInt(p.x1) / cs, r = M_TruncToInt(p.y1) / cs;
  const int64_t c2 = M_TruncToInt(p.x2) / cs, r2 = M_TruncToInt(p.y2) / cs;
  const int64_t sx = p.x2 < p.x1 ? -1 : 1, sy = p.y2 < p.y1 ? -1 : 1;
  const int64_t dx = std::llabs(c2 - c), dy = std::llabs(r2 - r), half = (dx + dy) / 2;
  auto blocked = [&](int64_t col, int64_t row) {
    col = std::clamp<int64_t>(col, 0, MAPDIM_X - 1);
    row = std::clamp<int64_t>(row, 0, MAPDIM_Y - 1);
    for (const auto& ex : p.exempt)
      if (ex[0] == col && ex[1] == row) return false;
    return (G1_GetMapCell(int32_t(col), int32_t(row))->flags & 1) != 0;
  };
  if ((p.flags & 1) && blocked(c, r)) return false;
  int64_t err = 0;
  for (int64_t i = 1; i <= dx + dy; ++i) {
    if (dy <= dx) {
      if (err <= 0) err += 2 * dy, c += sx;
      else err -= 2 * dx, r += sy;
    } else {
      if (err <= 0) err += 2 * dx, r += sy;
      else err -= 2 * dy, c += sx;
    }
    if ((((p.flags & 1) && i <= half) || ((p.flags & 2) && i > half)) && blocked(c, r)) return false;
  }
  return true;
}

// Lines of every slope and length, on and off the map, on random walls, with
// every flag value and exempt cells: the same answer as the plain walk.
TEST_F(AILocationsTest, ShotLineAgreesWithThePlainWalk) {
  std::mt19937 rng(15);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto below = [&](int n) { return int(rng() % uint32_t(n)); };
  int blocked = 0, free = 0;
  for (int cs : {84, 7}) {
    MAPCELL_SIZE = cs;
    const float w = 48.0f * cs, h = 32.0f * cs;
    for (int round = 0; round < 300; ++round) {
      for (int col = 0; col < 48; ++col)
        for (int row = 0; row < 32; ++row) set_cell(col, row, below(40) == 0 ? 1 : 0);
      for (int k = 0; k < 8; ++k) {
        ETSL_Params p{uniform(-w, 2 * w), uniform(-h, 2 * h), uniform(-w, 2 * w), uniform(-h, 2 * h),
                      uint16_t(below(4)), {}};
        if (k == 0) p.x2 = p.x1;  // upright
        if (k == 1) p.y2 = p.y1;  // level
        for (auto& ex : p.exempt) {
          ex[0] = int16_t(below(50) - 1);
          ex[1] = int16_t(below(34) - 1);
        }
        const bool want = plain_shot_line(p);
        ASSERT_EQ(AIL_TraceShotLine(p), want)
            << "cs " << cs << " (" << p.x1 << ", " << p.y1 << ") - (" << p.x2 << ", " << p.y2
            << ") flags " << p.flags;
        (want ? free : blocked) += 1;
      }
    }
  }
  EXPECT_GT(blocked, 1000);
  EXPECT_GT(free, 1000);
}

// Lines billions of cells long (cell size 1, coordinates far off the map,
// not-a-number, beyond the integers) end at once with the plain walk's answer.
TEST_F(AILocationsTest, ShotLineOfAbsurdLength) {
  MAPCELL_SIZE = 1;
  auto line = [](float x1, float y1, float x2, float y2, uint16_t flags) {
    return ETSL_Params{x1, y1, x2, y2, flags, {{-1, -1}, {-1, -1}, {-1, -1}}};
  };
  // Level, from column -2e9 to 2e9 along row 5: half = 2e9 steps ends on
  // column 0, so the first half tests only the clamped (0, 5).
  const ETSL_Params level = line(-2e9f, 5.5f, 2e9f, 5.5f, 0);
  struct Case {
    int col, row;
    bool blocks[4];  // with flags 0 to 3
  };
  const Case level_cases[] = {
      {20, 5, {false, false, true, true}},
      {0, 5, {false, true, false, true}},
      {47, 5, {false, false, true, true}},
      {20, 6, {false, false, false, false}},
  };
  for (const Case& c : level_cases) {
    set_cell(c.col, c.row, 1);
    for (uint16_t flags : {0, 1, 2, 3}) {
      ETSL_Params p = level;
      p.flags = flags;
      EXPECT_EQ(AIL_TraceShotLine(p), !c.blocks[flags]) << c.col << ", " << c.row << " flags " << flags;
    }
    ETSL_Params p = level;
    p.flags = 3;
    p.exempt[2][0] = int16_t(c.col);
    p.exempt[2][1] = int16_t(c.row);
    EXPECT_TRUE(AIL_TraceShotLine(p));
    set_cell(c.col, c.row, 0);
  }
  // Diagonal through the map's corner: the cells (k, k) and (k + 1, k), then
  // the last row clamped while the columns run on to the last column.
  const ETSL_Params diagonal = line(-1e9f, -1e9f, 1e9f, 1e9f, 3);
  const Case diagonal_cases[] = {
      {31, 30, {false, false, false, true}}, {30, 31, {false, false, false, false}},
      {40, 31, {false, false, false, true}}, {40, 30, {false, false, false, false}},
      {0, 0, {false, false, false, true}},   {47, 0, {false, false, false, false}},
  };
  for (const Case& c : diagonal_cases) {
    set_cell(c.col, c.row, 1);
    EXPECT_EQ(AIL_TraceShotLine(diagonal), !c.blocks[3]) << c.col << ", " << c.row;
    set_cell(c.col, c.row, 0);
  }
  // Not a number and 1e30 truncate to the lowest integer while the step
  // direction comes from the floats: from not-a-number the walk runs right
  // over columns 0 .. 30; from 30.5 towards 1e30 right over 30 .. 47; from
  // 1e30 towards 30.5 left, away from the map, so only (0, 5) is tested.
  set_cell(30, 5, 1);
  EXPECT_FALSE(AIL_TraceShotLine(line(std::nanf(""), 5.5f, 30.5f, 5.5f, 3)));
  EXPECT_FALSE(AIL_TraceShotLine(line(30.5f, 5.5f, 1e30f, 5.5f, 1)));
  EXPECT_TRUE(AIL_TraceShotLine(line(1e30f, 5.5f, 30.5f, 5.5f, 3)));
  set_cell(0, 5, 1);
  EXPECT_FALSE(AIL_TraceShotLine(line(1e30f, 5.5f, 30.5f, 5.5f, 3)));
  set_cell(0, 5, 0);
  set_cell(30, 5, 0);
  set_cell(31, 5, 1);
  EXPECT_TRUE(AIL_TraceShotLine(line(std::nanf(""), 5.5f, 30.5f, 5.5f, 3)));
  // A cell size of 0 counts as 1.
  MAPCELL_SIZE = 0;
  EXPECT_FALSE(AIL_TraceShotLine(line(20.5f, 5.5f, 40.5f, 5.5f, 3)));
  EXPECT_TRUE(AIL_TraceShotLine(line(20.5f, 5.5f, 30.5f, 5.5f, 3)));
}

// ------------------------------------------------------------ locks

TEST_F(AILocationsTest, LockAndUnlockWithPartner) {
  uint32_t ha, hb;
  E_Entity& a = entity(&ha);
  E_Entity& b = entity(&hb);
  AI_Location& l1 = loc(1, 0, 0);
  AI_Location& l2 = loc(1, 0, 0);
  AI_Location& l3 = loc(1, 0, 0);
  l1.partner.addr = handle_of(&l2);
  l1.lock_priority = 0.7f;
  AIL_Lock(l1, a);
  EXPECT_EQ(+l1.holder.addr, ha);
  EXPECT_EQ(+l2.holder.addr, ha);
  EXPECT_EQ(+l1.lock_priority, 0.0f);
  EXPECT_EQ(+a.locked.addr, handle_of(&l1));
  AIL_Lock(l1, b);  // held: nothing
  EXPECT_EQ(+l1.holder.addr, ha);
  EXPECT_EQ(+b.locked.addr, 0u);
  AIL_Lock(l3, a);  // the previous lock goes first
  EXPECT_EQ(+l1.holder.addr, 0u);
  EXPECT_EQ(+l2.holder.addr, 0u);
  EXPECT_EQ(+l3.holder.addr, ha);
  // The holder's own priority change keeps the lock.
  AIL_LockWithPriority(l3, a, 0.3f);
  EXPECT_EQ(+l3.lock_priority, 0.3f);
  EXPECT_EQ(+a.locked.addr, handle_of(&l3));
  AIL_ReleaseLock(a);
  EXPECT_EQ(+l3.holder.addr, 0u);
  EXPECT_EQ(+a.locked.addr, 0u);
}

// The takeover: b takes a's location with a higher priority. a loses its
// locked-location field, so a's later unlock, new lock or removal of the
// location cannot clear b's lock.
TEST_F(AILocationsTest, TakeoverClearsTheOldHolder) {
  uint32_t ha, hb;
  E_Entity& a = entity(&ha);
  E_Entity& b = entity(&hb);
  AI_Location& l1 = loc(1, 0, 0);
  AI_Location& l2 = loc(1, 0, 0);
  AI_Location& other = loc(1, 0, 0);
  l1.partner.addr = handle_of(&l2);
  AIL_LockWithPriority(l1, a, 1);
  AIL_LockWithPriority(l1, b, 1);  // not higher: nothing
  EXPECT_EQ(+l1.holder.addr, ha);
  AIL_LockWithPriority(l1, b, 2);
  EXPECT_EQ(+l1.holder.addr, hb);
  EXPECT_EQ(+l2.holder.addr, hb);
  EXPECT_EQ(+l1.lock_priority, 2.0f);
  EXPECT_EQ(+l2.lock_priority, 2.0f);
  EXPECT_EQ(+b.locked.addr, handle_of(&l1));
  EXPECT_EQ(+a.locked.addr, 0u);

  AIL_ReleaseLock(a);
  AIL_Lock(other, a);
  EXPECT_EQ(+l1.holder.addr, hb);
  EXPECT_EQ(+l2.holder.addr, hb);
  // Even a stale field (written by a script) releases only what a holds.
  a.locked.addr = handle_of(&l1);
  AIL_ReleaseLock(a);
  EXPECT_EQ(+l1.holder.addr, hb);
  EXPECT_EQ(+other.holder.addr, ha);
  // Taking the partner of a's lock with a plain lock clears nothing of b's
  // field when b's lock is elsewhere; taking b's own location evicts b.
  AIL_LockWithPriority(l2, a, 3);
  EXPECT_EQ(+b.locked.addr, handle_of(&l1));
  EXPECT_EQ(+l2.holder.addr, ha);
  AIL_LockWithPriority(l1, a, 4);
  EXPECT_EQ(+b.locked.addr, 0u);
  EXPECT_EQ(+l1.holder.addr, ha);
}

// Removing an entity releases only what it holds itself: another entity that
// took the partner of its lock keeps that lock.
TEST_F(AILocationsTest, RemovalReleasesOnlyTheRemovedEntitysLocks) {
  E_Entity* a = E_AddEntity();
  E_Entity* b = E_AddEntity();
  ASSERT_TRUE(a && b);
  AI_Location& l1 = loc(1, 0, 0);
  AI_Location& l2 = loc(1, 0, 0);
  l1.partner.addr = handle_of(&l2);
  AIL_LockWithPriority(l1, *a, 1);
  AIL_LockWithPriority(l2, *b, 3);  // b takes the partner alone
  ASSERT_EQ(+l1.holder.addr, handle_of(a));
  ASSERT_EQ(+l2.holder.addr, handle_of(b));
  E_RemoveEntity(a, false);
  EXPECT_EQ(+l1.holder.addr, 0u);
  EXPECT_EQ(+l2.holder.addr, handle_of(b));
  EXPECT_EQ(+b->locked.addr, handle_of(&l2));
}

TEST_F(AILocationsTest, SlotsCreateAndRemove) {
  uint32_t ha, hb;
  E_Entity& a = entity(&ha);
  E_Entity& b = entity(&hb);
  a.pos = {12, 34, 5};
  // A garbage-filled record: creation sets every field but the lock priority.
  uint32_t free_rec = E_LocationPool.free_head;
  AI_Location& junk = E_LocationPool.at(E_LocationPool.index_of(free_rec))->payload;
  std::memset(reinterpret_cast<uint8_t*>(&junk) + 4, 0x5A, sizeof(AI_Location) - 4);
  junk.lock_priority = 0.25f;
  uint32_t h = AIL_GetSlotLocation(a, 3);
  ASSERT_EQ(h, arrList<AI_Location>::handle_of(free_rec));
  AI_Location& l = *E_LocationPool.payload(h);
  EXPECT_EQ(+l.owner.addr, ha);
  EXPECT_EQ(+l.holder.addr, 0u);
  EXPECT_EQ(+l.partner.addr, 0u);
  EXPECT_EQ(+l.kind, 1);
  EXPECT_EQ(+l.x, 12.0f);
  EXPECT_EQ(+l.y, 34.0f);
  EXPECT_EQ(+l.off_x, 0.0f);
  EXPECT_EQ(+l.off_y, 0.0f);
  for (float f : {l.half_x, l.half_y, l.a, l.b, l.c, l.d}) EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(+l.e, 0.0f);
  EXPECT_EQ(+l.dir_x, 0.0f);
  EXPECT_EQ(+l.dir_y, 0.0f);
  EXPECT_EQ(+l.code, 0);
  EXPECT_EQ(+l.spare, 0);
  EXPECT_EQ(+l.filter_a, 0u);
  EXPECT_EQ(+l.filter_b, 0u);
  EXPECT_EQ(+l.lock_priority, 0.25f);
  EXPECT_EQ(+l.self, free_rec);
  EXPECT_EQ(AIL_GetSlotLocation(a, 3), h);
  EXPECT_EQ(+a.locations[3].addr, h);
  EXPECT_EQ(AIL_GetSlotLocation(a, 12), 0u);
  EXPECT_EQ(AIL_GetSlotLocation(a, -1), 0u);

  // Removing a slot whose location b holds (with a partner) releases b's
  // lock; a location that named it as partner forgets it.
  AI_Location& partner = loc(1, 0, 0);
  AI_Location& pointer = loc(1, 0, 0);
  l.partner.addr = handle_of(&partner);
  pointer.partner.addr = h;
  AIL_Lock(l, b);
  AIL_RemoveSlotLocation(a, 3);
  EXPECT_EQ(+a.locations[3].addr, 0u);
  EXPECT_EQ(+b.locked.addr, 0u);
  EXPECT_EQ(+partner.holder.addr, 0u);
  EXPECT_EQ(+pointer.partner.addr, 0u);
  EXPECT_FALSE(E_LocationPool.is_used(E_LocationPool.index_of(free_rec)));
  AIL_RemoveSlotLocation(a, 3);  // empty: nothing
  AIL_RemoveSlotLocation(a, 40);

  // An exhausted pool.
  while (AIL_NewLocation()) {
  }
  EXPECT_EQ(AIL_GetSlotLocation(a, 0), 0u);
  EXPECT_EQ(+a.locations[0].addr, 0u);
}

}  // namespace
