// The AI-location natives through small Qel programs on the machine: slots,
// the collects and the list, the closest search, the weighted sum, the shot
// line and the locks, with their handle and address checks.
#include <gtest/gtest.h>
#include "../common/native_check.h"

#include <bit>
#include <cstring>
#include <string>

#include "ai_qel_fixture.h"
#include "game/ai_locations.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/world.h"
#include "common/world_fixture.h"
#include "script/space.h"

using namespace script;

namespace {

// The records as a script declares them (offsets as the host lays them out).
const char* const kDecls = R"(
align 1;
struct Vector { float x, y, z; }
struct E_Entity {
  byte head[95]; Vector pos; byte mid[28]; word flags; byte mid2[34];
  dword locations[12]; dword locked;
}
struct AI_Location {
  dword self, owner, holder, partner;
  byte kind;
  float x, y, off_x, off_y, half_y, half_x, a, b, c, d, e, dir_x, dir_y;
  word code, spare;
  dword filter_a, filter_b;
  float lock_priority;
}
struct AIL_Filter { word code; dword mask_a, mask_b, value_a, value_b; byte invert; }
struct ETSL_Params { float x1, y1, x2, y2; word flags; int ex1c, ex1r, ex2c, ex2r, ex3c, ex3r; }
vars {
  dword locv;
  dword locs[4];
  Vector pos;
  float value;
  AIL_Filter filter;
  ETSL_Params shot;
}
)";

// Slot 0 of an entity shaped as a kind-3 area of half-size 50 with an inner
// rectangle of 10, slot 1 a kind-1 area of half-size 20; both of code 5.
const char* const kProgram = R"(
func slot(E_Entity &e; long i) { locv := $DEAD; GPE_GetLocation(e, i, &locv); return locv; }
func unslot(E_Entity &e; long i) { GPE_RemoveLocation(e, i); return e.locations[0]; }
func shape(E_Entity &e) {
  GPE_GetLocation(e, 0, &locv);
  AI_Location&(locv).kind := 3;
  AI_Location&(locv).half_x := 50.0;
  AI_Location&(locv).half_y := 50.0;
  AI_Location&(locv).a := 10.0;
  AI_Location&(locv).b := 10.0;
  AI_Location&(locv).c := 0.0;
  AI_Location&(locv).d := 0.0;
  AI_Location&(locv).code := 5;
  locs[0] := locv;
  GPE_GetLocation(e, 1, &locv);
  AI_Location&(locv).half_x := 20.0;
  AI_Location&(locv).half_y := 20.0;
  AI_Location&(locv).a := 0.0;
  AI_Location&(locv).b := 0.0;
  AI_Location&(locv).c := 0.0;
  AI_Location&(locv).d := 0.0;
  AI_Location&(locv).code := 5;
  locs[1] := locv;
  return locs[0];
}
func collect(E_Entity &e; float x, y) { return AIL_GetLocations(e, x, y); }
func by_code_high() { return AIL_GetLocationsByCode(40000); }
func by_code(long c) { return AIL_GetLocationsByCode(c); }
func entry(long i) { locv := $DEAD; AIL_Loc(&locv, i); return locv; }
func closest(float x, y; long n) { return AIL_FindClosestLoc(x, y, &locs[0], n); }
func closest_at(dword list; long n) { return AIL_FindClosestLoc(100.0, 100.0, list, n); }
func best(float x, y, w, threshold) {
  filter.code := 5;
  filter.mask_a := 0;
  filter.mask_b := 0;
  filter.value_a := 0;
  filter.value_b := 0;
  filter.invert := 0;
  pos.x := 0.0; pos.y := 0.0; pos.z := 0.0;
  value := threshold;
  locv := 0;
  AIL_GetSumFromLocs(x, y, w, pos, filter, &locv, value);
  return locv;
}
func best_value() { return value; }
func best_dir_x() { return pos.x; }
func shot_free(float x1, y1, x2, y2; long flags) {
  shot.x1 := x1; shot.y1 := y1; shot.x2 := x2; shot.y2 := y2;
  shot.flags := flags;
  shot.ex1c := -1; shot.ex1r := -1; shot.ex2c := -1; shot.ex2r := -1;
  shot.ex3c := 3; shot.ex3r := 1;
  return AIL_TestShotLine(shot);
}
func lock(AI_Location &l; E_Entity &e) { return GPE_LockLocation(l, e); }
func lockc(AI_Location &l; E_Entity &e; float p) { return GPE_LockLocationC(l, e, p); }
func unlock(E_Entity &e) { return AIL_UnlockLocation(e); }
func lock_null(E_Entity &e) { return GPE_LockLocation(AI_Location&(0), e); }
func unlock_null() { return AIL_UnlockLocation(E_Entity&(0)); }
)";

using ai_test::bits;

class NativesAITest : public ai_test::QelWorldTest {
 protected:
  void SetUp() override { ASSERT_TRUE(BuildAndCompile(std::string(kDecls) + kProgram)); }
  static uint32_t entity(float x, float y, uint16_t flags = 0) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    e->pos = {x, y, 0};
    e->flags = flags;
    return E_HandleOf(e);
  }
  static E_Entity& ent(uint32_t h) { return *E_FindEntity(h); }
  static AI_Location& loc(uint32_t h) { return *E_LocationPool.payload(h); }
};

TEST_F(NativesAITest, SlotsThroughTheMachine) {
  uint32_t e = entity(100, 100);
  uint32_t l0 = uint32_t(run("slot", e, 0));
  ASSERT_NE(l0, 0u);
  EXPECT_EQ(uint32_t(run("slot", e, 0)), l0);  // the same slot, the same location
  EXPECT_EQ(+loc(l0).owner.addr, e);
  EXPECT_EQ(+loc(l0).x, 100.0f);
  EXPECT_EQ(+loc(l0).kind, 1);
  EXPECT_EQ(+ent(e).locations[0].addr, l0);
  EXPECT_EQ(N_NativeTable[QC_FindNative("GPE_GetLocation")].par_bytes, 10);
  // Slot 12: the variable gets 0, then the text is thrown.
  EXPECT_EQ(fails("slot", e, 12), "E_AddLocation: no more free locations, or wrong index");
  EXPECT_EQ(run("unslot", e, 0), 0);
  EXPECT_FALSE(E_LocationPool.is_used(E_LocationPool.index_of(l0 - ARR_LINK_SIZE)));
  EXPECT_EQ(run("unslot", e, 0), 0);  // empty: nothing
  EXPECT_EQ(run("unslot", e, -4), 0);
  // A made-up entity handle is the machine's error.
  EXPECT_EQ(fails("slot", e + 1, 0), "GPE_GetLocation: bad handle");
  EXPECT_EQ(fails("collect", 0u, bits(0), bits(0)), "AIL_GetLocations: bad handle");
}

TEST_F(NativesAITest, CollectListAndClosest) {
  uint32_t e = entity(100, 100, 0x0002);
  uint32_t l0 = uint32_t(run("shape", e));
  uint32_t l1 = ent(e).locations[1].addr;
  EXPECT_EQ(run("collect", e, bits(110), bits(100)), 2);
  EXPECT_EQ(+AIL_List.asker, e);
  EXPECT_EQ(+AIL_List.asker_flags, 0x0002);
  EXPECT_EQ(uint32_t(run("entry", 0)), l0);
  EXPECT_EQ(uint32_t(run("entry", 1)), l1);
  EXPECT_EQ(run("entry", 2), 0);  // outside the list
  EXPECT_EQ(run("entry", -1), 0);
  EXPECT_EQ(run("collect", e, bits(140), bits(100)), 1);  // beyond slot 1's area
  EXPECT_EQ(run("by_code", 5), 2);
  EXPECT_EQ(run("by_code_high"), 0);
  loc(l1).code = 40000;
  EXPECT_EQ(run("by_code_high"), 1);  // the 16 bits compared
  EXPECT_EQ(uint32_t(run("entry", 0)), l1);
  // The list goes with its pool.
  E_LocationPool.Reset();
  EXPECT_EQ(run("entry", 0), 0);
}

TEST_F(NativesAITest, ClosestSearchAndItsArray) {
  uint32_t e = entity(100, 100);
  uint32_t l0 = uint32_t(run("shape", e));
  // Both hold (105, 100); slot 1's centre is as near as slot 0's: the first wins.
  EXPECT_EQ(run("closest", bits(105), bits(100), 2), 0);
  loc(l0).x = 90;
  EXPECT_EQ(run("closest", bits(105), bits(100), 2), 1);
  EXPECT_EQ(run("closest", bits(500), bits(500), 2), -1);
  EXPECT_EQ(run("closest", bits(105), bits(100), 0), -1);
  // The array must lie in the script memory, and its entries be locations.
  uint32_t end = ScriptSpace::get().end();
  EXPECT_EQ(fails("closest_at", end - 8, 2), "");
  std::string err = fails("closest_at", end - 8, 3);
  EXPECT_EQ(err.rfind("Generic exception thrown", 0), 0u) << err;
  err = fails("closest_at", 0x10u, 1);
  EXPECT_EQ(err.rfind("Generic exception thrown", 0), 0u) << err;
  ScriptSpace::get().store<uint32_t>(end - 4, e);  // an entity is not a location
  EXPECT_EQ(fails("closest_at", end - 4, 1), "AIL_FindClosestLoc: bad handle");
  ScriptSpace::get().store<uint32_t>(end - 4, 0);
}

TEST_F(NativesAITest, WeightedSumThroughTheMachine) {
  uint32_t asker = entity(100, 100);
  uint32_t l0 = uint32_t(run("shape", asker));
  uint32_t l1 = ent(asker).locations[1].addr;
  run("collect", asker, bits(140), bits(100));
  // Slot 0 (kind 3) at (140, 100): 0.9375 with direction (-1, 0).
  EXPECT_EQ(uint32_t(run("best", bits(140), bits(100), bits(1), bits(0))), l0);
  EXPECT_EQ(std::bit_cast<float>(run("best_value")), 0.9375f);
  EXPECT_EQ(std::bit_cast<float>(run("best_dir_x")), -1.0f);
  // The threshold keeps everything as passed.
  EXPECT_EQ(run("best", bits(140), bits(100), bits(1), bits(0.95f)), 0);
  EXPECT_EQ(std::bit_cast<float>(run("best_value")), 0.95f);
  // A lock of another entity at 0.6 against weighted values 0.6 and 0.61: at
  // (100, 100) slot 0 is worth 0 and slot 1, made a kind-4 area, 1.
  run("collect", asker, bits(100), bits(100));
  loc(l1).kind = 4;
  loc(l1).a = loc(l1).b = 5;
  uint32_t other = entity(0, 0);
  loc(l1).holder.addr = other;
  loc(l1).lock_priority = 0.6f;
  EXPECT_EQ(run("best", bits(100), bits(100), bits(0.6f), bits(0)), 0);
  EXPECT_EQ(uint32_t(run("best", bits(100), bits(100), bits(0.61f), bits(0))), l1);
  EXPECT_EQ(std::bit_cast<float>(run("best_value")), 0.61f);
}

TEST_F(NativesAITest, ShotLineThroughTheMachine) {
  // Row 1 from column 1 to column 6; cell (3, 1) is exempt in the program.
  const float y = 84 + 40;
  G1_GetMapCell(3, 1)->flags = 1;
  EXPECT_EQ(run("shot_free", bits(90), bits(y), bits(6 * 84 + 5), bits(y), 3), -1);
  G1_GetMapCell(5, 1)->flags = 1;
  EXPECT_EQ(run("shot_free", bits(90), bits(y), bits(6 * 84 + 5), bits(y), 3), 0);
  EXPECT_EQ(run("shot_free", bits(90), bits(y), bits(6 * 84 + 5), bits(y), 1), -1);
  EXPECT_EQ(run("shot_free", bits(90), bits(y), bits(6 * 84 + 5), bits(y), 0), -1);
}

// The takeover scenario end to end: b takes a's location; a's unlock, new
// lock and the removal of a location cannot clear b's lock any more.
TEST_F(NativesAITest, LocksAndTakeover) {
  uint32_t owner = entity(0, 0), a = entity(100, 100), b = entity(300, 300);
  uint32_t l0 = uint32_t(run("shape", owner));
  uint32_t l1 = ent(owner).locations[1].addr;
  loc(l0).partner.addr = l1;
  EXPECT_EQ(run("lockc", l0, a, bits(1)), -1);
  EXPECT_EQ(+loc(l1).holder.addr, a);
  EXPECT_EQ(run("lock", l0, b), -1);  // held: nothing
  EXPECT_EQ(+loc(l0).holder.addr, a);
  EXPECT_EQ(run("lockc", l0, b, bits(1)), -1);  // not higher
  EXPECT_EQ(+loc(l0).holder.addr, a);
  EXPECT_EQ(run("lockc", l0, b, bits(2)), -1);
  EXPECT_EQ(+loc(l0).holder.addr, b);
  EXPECT_EQ(+loc(l1).holder.addr, b);
  EXPECT_EQ(+ent(b).locked.addr, l0);
  EXPECT_EQ(+ent(a).locked.addr, 0u);
  // a's unlock, new lock and removal leave b's lock alone.
  run("unlock", a);
  EXPECT_EQ(+loc(l0).holder.addr, b);
  uint32_t c = entity(500, 500);
  uint32_t lc = uint32_t(run("slot", c, 0));
  run("lock", lc, a);
  EXPECT_EQ(+loc(l0).holder.addr, b);
  EXPECT_EQ(+loc(lc).holder.addr, a);
  E_RemoveEntity(E_FindEntity(a), false);
  EXPECT_EQ(+loc(l0).holder.addr, b);
  EXPECT_EQ(+loc(l1).holder.addr, b);
  EXPECT_EQ(+loc(lc).holder.addr, 0u);
  // Removing the location b holds releases b.
  run("unslot", owner, 0);
  EXPECT_EQ(+ent(b).locked.addr, 0u);
  EXPECT_EQ(+loc(l1).holder.addr, 0u);
  // Null handles do nothing; made-up ones are the machine's error.
  EXPECT_EQ(run("lock_null", b), -1);
  EXPECT_EQ(run("unlock_null"), -1);
  EXPECT_EQ(fails("lock", l1 + 1, b), "GPE_LockLocation: bad handle");
  EXPECT_EQ(fails("lockc", l1, b + 3, bits(1)), "GPE_LockLocationC: bad handle");
  EXPECT_EQ(fails("lock", l1, a), "GPE_LockLocation: bad handle");  // removed
  EXPECT_EQ(N_NativeTable[QC_FindNative("GPE_LockLocationC")].par_bytes, 12);
}

// Every AI-location native and alias checks the byte total the compiler
// recorded against its own.
TEST_F(NativesAITest, ParameterTotals) {
  struct Row {
    const char* name;
    int bytes;
  };
  const Row rows[] = {
      {"GPE_GetLocation", 10},  {"GPE_RemoveLocation", 6},     {"AIL_GetLocations", 12},
      {"AIL_BuildLocList", 12}, {"AIL_GetLocationsByCode", 2}, {"AIL_GetLocsByCode", 2},
      {"AIL_Loc", 6},           {"AIL_GetLocationFromList", 6}, {"AIL_FindClosestLoc", 14},
      {"AIL_PickClosestLoc", 14}, {"AIL_GetSumFromLocs", 28},  {"AIL_TestShotLine", 4},
      {"GPE_LockLocation", 8},  {"AIL_LockLocation", 8},       {"GPE_LockLocationC", 12},
      {"AIL_LockLocationC", 12}, {"AIL_UnlockLocation", 4},    {"GPE_UnlockLocation", 4},
  };
  const uint32_t block = ScriptSpace::get().base(Region::Scratch);
  for (const Row& r : rows) {
    int i = QC_FindNative(r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_EQ(N_TypeTextBytes(N_NativeTable[i].par_types), r.bytes) << r.name;
    EXPECT_EQ(native_test::ThrownWithRecorded(i, r.bytes + 2, block),
              native_test::CheckText(r.name, r.bytes + 2, r.bytes));
  }
}

}  // namespace
