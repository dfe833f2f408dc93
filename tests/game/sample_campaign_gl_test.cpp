// The sample's campaign through the game's own start, steps and end: the
// easy skill of the campaign menu gives a level of one imp; killing it wins
// the level (the next level kept in the environment variable "level", the
// next chapter's cut-screen chosen, the game waiting for fire to go on); the
// follow-up game starts that level; the dragon's death loses it and the
// retry starts the same level again.
#include <gtest/gtest.h>

#include <vector>

#include "game/cut_screens.h"
#include "game/entities.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/world.h"
#include "sample_fixture.h"
#include "script/amx.h"

namespace {

using sample_test::global;

class SampleCampaign : public sample_test::SampleGame {
 protected:
  void SetUp() override {
    sample_test::SampleGame::SetUp();
    ASSERT_TRUE(GP_LoadGameLogic());
  }
  void TearDown() override {
    GP_EndGame(3);
    sample_test::SampleGame::TearDown();
  }
  static int16_t global16(const char* name) {
    return script::ScriptSpace::get().load<int16_t>(sample_test::global_address(name));
  }
  // The live creatures of a kind (the Mob's kind field after hp, max_hp and brain).
  static std::vector<uint32_t> enemies() {
    std::vector<uint32_t> r;
    for (uint32_t rec = E_EntityPool.used_head; rec; rec = E_EntityPool.next_used(rec)) {
      const uint32_t h = arrList<E_Entity>::handle_of(rec);
      if (E_FindEntity(h)->flags & E_FLAG_AI) r.push_back(h);
    }
    return r;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(GP_DoGameLoop(), 0) << GU_ErrorText;
  }
  void kill(uint32_t e) {
    MainScript.execute(script::QC_FindFunction("hurt_creature"), e, 10000u, 0u);
  }
};

TEST_F(SampleCampaign, WinTheLevelGoOnLoseAndRetry) {
  // The campaign menu: chapter 1, the easy skill.
  script::ScriptSpace::get().store<int16_t>(sample_test::global_address("cp_chapter"), 0);
  script::ScriptSpace::get().store<int16_t>(sample_test::global_address("cp_skill"), 0);
  M_CutScreenIndex = -1;
  MainScript.execute(GAME_PRE_INIT_HANDLER, 2u);
  EXPECT_EQ(M_CutScreenIndex, 0);  // the first chapter's cut-screen opens it
  ASSERT_TRUE(GP_InitGame(0, 2));
  EXPECT_EQ(GI_EnvVarGet("level", -1), 0);
  std::vector<uint32_t> foes = enemies();
  ASSERT_EQ(foes.size(), 1u);
  steps(3);
  kill(foes[0]);
  steps(40);  // the imp's dying state, then the level is won
  EXPECT_TRUE(enemies().empty());
  EXPECT_EQ(G1_World.end_mode, 3);
  EXPECT_EQ(GI_EnvVarGet("level", -1), 1);
  EXPECT_EQ(M_CutScreenIndex, 1);

  // The follow-up game plays the second level: more enemies.
  GP_EndGame(1);
  ASSERT_TRUE(GP_InitGame(0, 3));
  EXPECT_EQ(global16("level"), 1);
  EXPECT_EQ(G1_World.end_mode, 0);
  EXPECT_EQ(enemies().size(), 1u);  // still the easy skill's single imp

  // The dragon falls: the level is lost, no cut-screen, fire tries again.
  const uint32_t hero = global("hero");
  ASSERT_NE(hero, 0u);
  kill(hero);
  steps(2);
  EXPECT_EQ(G1_World.end_mode, 2);
  EXPECT_EQ(M_CutScreenIndex, -1);
  GP_EndGame(2);
  ASSERT_TRUE(GP_InitGame(0, 4));
  EXPECT_EQ(global16("level"), 1);
  EXPECT_NE(global("hero"), 0u);
  EXPECT_EQ(G1_World.end_mode, 0);
}

}  // namespace
