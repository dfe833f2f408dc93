// The sample game's enemies on the machine, stepped by the game itself: a
// practice game is started, the enemies it placed are taken out, and a pack
// of imps or drakes is set against the player's dragon, which stands still
// and cannot die. The imps must spread over the dragon's hunting spots, each
// claiming one of its own, and claw the dragon from there; the drakes must
// breathe fire only along a free shot line.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "game/ai_locations.h"
#include "game/entities.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/pools.h"
#include "game/world.h"
#include "sample_fixture.h"
#include "script/amx.h"

namespace {

using sample_test::constant;
using sample_test::global;

class SampleAI : public sample_test::SampleGame {
 protected:
  void SetUp() override {
    sample_test::SampleGame::SetUp();
    ASSERT_TRUE(GP_LoadGameLogic());
    ASSERT_TRUE(GP_InitGame(0, 0));
    hero_ = global("hero");
    ASSERT_NE(hero_, 0u);
    // The enemies of the practice game go; the test brings its own.
    std::vector<uint32_t> enemies = of_class(0);
    for (uint32_t e : enemies)
      if (E_FindEntity(e)->flags & E_FLAG_AI) E_RemoveEntity(E_FindEntity(e), true);
    // The dragon: in the middle of the second room, too tough to fall.
    E_Entity* h = E_FindEntity(hero_);
    E_RelocateEntity(h, 24 * 84, 8 * 84, 0);
    set_hp(h, 30000);
  }
  void TearDown() override {
    GP_EndGame(3);
    sample_test::SampleGame::TearDown();
  }
  // The creature's hit points: the first field of its own bytes.
  static void set_hp(E_Entity* e, int16_t hp) { std::memcpy(e->script_bytes, &hp, 2); }
  // The entities of a class (0: all).
  static std::vector<uint32_t> of_class(uint32_t cls) {
    std::vector<uint32_t> r;
    for (uint32_t rec = E_EntityPool.used_head; rec; rec = E_EntityPool.next_used(rec)) {
      const uint32_t h = arrList<E_Entity>::handle_of(rec);
      if (cls == 0 || E_FindEntity(h)->eclass.addr == cls) r.push_back(h);
    }
    return r;
  }
  // Creatures of a kind in a room, through the game's own spawning.
  std::vector<uint32_t> spawn(const char* kind, int room, int count) {
    std::vector<uint32_t> r;
    const int32_t f = script::QC_FindFunction("spawn_enemy");
    for (int i = 0; i < count; ++i)
      r.push_back(uint32_t(MainScript.execute(f, uint32_t(constant(kind)), uint32_t(room), 1u)));
    return r;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(GP_DoGameLoop(), 0) << GU_ErrorText;
  }
  uint32_t hero_ = 0;
};

TEST_F(SampleAI, ImpsSpreadOverTheHuntingSpots) {
  // Three imps in the open, in sight of the dragon.
  const float at[3][2] = {{18 * 84, 8 * 84}, {30 * 84, 8 * 84}, {24 * 84, 14 * 84}};
  std::vector<uint32_t> imps = spawn("KIND_IMP", 1, 3);
  for (int k = 0; k < 3; ++k) {
    E_Entity* e = E_FindEntity(imps[size_t(k)]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & E_FLAG_AI, E_FLAG_AI);
    E_RelocateEntity(e, at[k][0], at[k][1], 0);
  }
  steps(400);
  // Each imp holds a hunting spot of the dragon's of its own, and stands by it.
  std::set<uint32_t> claimed;
  const E_Entity* h = E_FindEntity(hero_);
  const Vector3f hp = h->pos;
  for (uint32_t i : imps) {
    const E_Entity* e = E_FindEntity(i);
    ASSERT_NE(e, nullptr);
    const uint32_t l = e->locked.addr;
    ASSERT_NE(l, 0u);
    claimed.insert(l);
    const AI_Location* spot = AIL_Location(l);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(+spot->owner.addr, hero_);
    EXPECT_EQ(+spot->holder.addr, i);
    EXPECT_EQ(+spot->code, uint16_t(constant("AI_CODE_SPOT")));
    const Vector3f p = e->pos;
    EXPECT_LT(std::abs(p.x - hp.x) + std::abs(p.y - hp.y), 400.0f) << p.x << " " << p.y;
  }
  EXPECT_EQ(claimed.size(), imps.size());
  EXPECT_GT(global("ai_claims"), 0u);
  // From their spots they reach the dragon, and claw it.
  int16_t hero_hp;
  std::memcpy(&hero_hp, E_FindEntity(hero_)->script_bytes, 2);
  EXPECT_LT(hero_hp, 30000 - 200);
}

TEST_F(SampleAI, DrakesFireOnlyAlongAFreeLine) {
  const uint32_t fireball = uint32_t(constant("CL_FIREBALL"));
  // Walls round the dragon's cell, two cells out: nothing sees it.
  for (int c = 21; c <= 27; ++c)
    for (int r = 5; r <= 11; ++r)
      if (c == 21 || c == 27 || r == 5 || r == 11) G1_GetMapCell(c, r)->flags = 1;
  // Three drakes outside the walls, in the corners of the room.
  const float at[3][2] = {{18 * 84, 2 * 84}, {30 * 84, 2 * 84}, {18 * 84, 14 * 84}};
  std::vector<uint32_t> drakes = spawn("KIND_DRAKE", 1, 3);
  for (int i = 0; i < 3; ++i) E_RelocateEntity(E_FindEntity(drakes[size_t(i)]), at[i][0], at[i][1], 0);
  int fired = 0;
  for (int i = 0; i < 300; ++i) {
    steps(1);
    fired += int(of_class(fireball).size());
  }
  EXPECT_EQ(fired, 0);
  // The walls gone, the drakes see the dragon and breathe fire at it.
  for (int c = 21; c <= 27; ++c)
    for (int r = 5; r <= 11; ++r) G1_GetMapCell(c, r)->flags = 0;
  for (int i = 0; i < 300 && fired == 0; ++i) {
    steps(1);
    fired += int(of_class(fireball).size());
  }
  EXPECT_GT(fired, 0);
}

// Killed, each kind of enemy plays out its dying state and goes, the game
// stepping on without a fault; the kills count and score.
TEST_F(SampleAI, EnemiesDieAndGo) {
  std::vector<uint32_t> all;
  for (const char* kind : {"KIND_IMP", "KIND_DRAKE", "KIND_GHOUL"})
    for (uint32_t e : spawn(kind, 4, 1)) all.push_back(e);
  steps(5);
  const int32_t hurt = script::QC_FindFunction("hurt_creature");
  for (uint32_t e : all) MainScript.execute(hurt, e, 1000u, hero_);
  EXPECT_EQ(global("kills"), 3u);
  EXPECT_EQ(global("score"), 90u);
  steps(40);
  for (uint32_t e : all) EXPECT_EQ(E_FindEntity(e), nullptr);
  EXPECT_EQ(global("enemies_alive"), 0u);
}

}  // namespace
