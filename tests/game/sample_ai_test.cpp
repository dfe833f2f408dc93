// The sample game's creature AI (sample/data/scripts/ai.qel) on the machine:
// compiled with the sample's records and classes, its creatures are stepped
// here (moved by their step motion as the game's movement would) and must
// spread over the avatar's hunting spots, each claiming one, and fire only
// along a free shot line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ai_qel_fixture.h"
#include "common/world_fixture.h"
#include "game/ai_locations.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/natives.h"
#include "game/resource_sets.h"
#include "script/space.h"

using namespace script;

namespace {

std::string script_file(const char* name) {
  std::ifstream in(std::string(OSTRUN_SOURCE_DIR) + "/sample/data/scripts/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sample's media constants are not needed by the AI: plain numbers here.
const char* const kMedia = R"(
const { MD_DRAGON = 0, TX_DRAGON = 0, TX_FIRE = 0, TX_CREATURE = 0; }
)";
const char* const kProbes = R"(
func shots() { return ai_shots; }
func claims() { return ai_claims; }
func reset_shots() { ai_shots := 0; }
)";

class SampleAITest : public ai_test::QelWorldTest {
 protected:
  void SetUp() override {
    world_test::Capacities caps;
    caps.entities = 256;
    caps.graphics = 256;
    caps.locations = 256;
    ASSERT_TRUE(BuildAndCompile(script_file("host.qel") + kMedia + script_file("entities.qel") +
                                    script_file("ai.qel") + kProbes,
                                caps));
    run("define_entities");
  }
  // One AI pass over the creatures, then the moves their step motion asks for.
  void step(uint32_t avatar) {
    for (uint32_t c : creatures) run("ai_think", c, avatar);
    for (uint32_t c : creatures) {
      E_Entity* e = E_FindEntity(c);
      Vector3f p = e->pos, m = e->step_motion;
      E_RelocateEntity(e, p.x + m.x, p.y + m.y, p.z);
    }
  }
  std::vector<uint32_t> creatures;
};

TEST_F(SampleAITest, CreaturesSpreadOverTheHuntingSpotsAndFireOnlyWhenFree) {
  E_Entity* avatar = E_AddEntity();
  ASSERT_NE(avatar, nullptr);
  E_DetachEntity(avatar);
  E_RelocateEntity(avatar, 2000, 1300, 0);
  const uint32_t t = E_HandleOf(avatar);
  run("ai_spawn_pack", 3);
  for (uint32_t rec = E_EntityPool.used_head; rec; rec = E_EntityPool.next_used(rec)) {
    uint32_t h = arrList<E_Entity>::handle_of(rec);
    if (h != t) creatures.push_back(h);
  }
  ASSERT_EQ(creatures.size(), 3u);
  for (uint32_t c : creatures) EXPECT_EQ(E_FindEntity(c)->flags & 0x0100, 0x0100);

  for (int i = 0; i < 1000; ++i) step(t);

  // Each creature holds its own spot, stands on it, and the avatar's four
  // spots are claimed by nobody else.
  std::set<uint32_t> claimed;
  for (uint32_t c : creatures) {
    E_Entity* e = E_FindEntity(c);
    uint32_t l = e->locked.addr;
    ASSERT_NE(l, 0u);
    claimed.insert(l);
    AI_Location* spot = AIL_Location(l);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(+spot->owner.addr, t);
    EXPECT_EQ(+spot->holder.addr, c);
    Vector3f p = e->pos;
    EXPECT_LE(std::fabs(p.x - (spot->x + spot->off_x)), 30 + 5) << p.x;
    EXPECT_LE(std::fabs(p.y - (spot->y + spot->off_y)), 30 + 5) << p.y;
  }
  EXPECT_EQ(claimed.size(), 3u);
  EXPECT_GT(run("claims"), 0);
  // Near the avatar with open ground between, they fire.
  EXPECT_GT(run("shots"), 3);

  // Walls round the avatar's cell: no shot gets through.
  for (int c = 20; c <= 27; ++c)
    for (int r = 12; r <= 18; ++r)
      if (c == 20 || c == 27 || r == 12 || r == 18 || (c == 23 && r == 15)) {
        G1_GetMapCell(c, r)->flags = 1;
      }
  run("reset_shots");
  for (int i = 0; i < 100; ++i) step(t);
  EXPECT_EQ(run("shots"), 0);
}

// The pack arrives one creature at a time after a game starts: at the first
// step and every 150 steps after, four in all, each hunting (AI flag set).
TEST_F(SampleAITest, PackArrivesOneByOne) {
  auto count = [] {
    int n = 0;
    for (uint32_t r = E_EntityPool.used_head; r; r = E_EntityPool.next_used(r)) {
      EXPECT_EQ(E_EntityPool.payload(arrList<E_Entity>::handle_of(r))->flags & 0x0102, 0x0102);
      ++n;
    }
    return n;
  };
  int at[5] = {0, 0, 0, 0, 0};
  for (int step = 1; step <= 1000; ++step) {
    run("ai_pack_arrives", step);
    int n = count();
    if (n <= 4 && at[n] == 0) at[n] = step;
  }
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(at[1], 1);
  EXPECT_EQ(at[2], 151);
  EXPECT_EQ(at[3], 301);
  EXPECT_EQ(at[4], 451);
}

}  // namespace
