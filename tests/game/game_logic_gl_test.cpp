// The game-logic start-up on the sample game: every resource loads, the
// constructor runs and every check passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/gl_fixture.h"
#include "sample_fixture.h"
#include "common/recording_sink.h"
#include "common/world_fixture.h"
#include "common/sound_engine.h"
#include "engine/console.h"
#include "engine/sound.h"
#include "engine/tree.h"
#include "game/cut_screens.h"
#include "game/entities.h"
#include "game/entity_tables.h"
#include "game/frontend.h"
#include "game/game_logic.h"
#include "game/help_pages.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"
#include "game/world.h"
#include "game/world_graphics.h"
#include "platform/sound_fake.h"
#include "script/space.h"
#include "script/tables.h"

namespace fs = std::filesystem;
using namespace script;

namespace {

using sample_test::SampleGame;
using sample_test::constant;
using sample_test::starts_with;

TEST_F(SampleGame, StartsUp) {
  bool ok = GP_LoadGameLogic();
  EXPECT_EQ(fs::current_path(), data_);
  // The console: pools, the compile with one line per resource, the constructor, the checks.
  std::vector<std::string> lines(console_.lines, console_.lines + console_.count);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  ASSERT_TRUE(ok) << all;
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Allocating data memory (G1_Graphics)... done");
  EXPECT_EQ(lines[6], "Allocating data memory (E_Locations)... done");
  EXPECT_EQ(lines[7], "Compiling game logic scripts...");
  EXPECT_EQ(lines[8], "----------------");
  size_t n = lines.size();
  EXPECT_EQ(lines[n - 3], "----------------");
  EXPECT_EQ(lines[n - 2], "Executing GEN_INIT_CONSTRUCTOR...");
  EXPECT_EQ(lines[n - 1], "Performing final checks...");
  int textures = 0, images = 0, models = 0, streams = 0, samples = 0;
  for (size_t i = 9; i < n - 3; ++i) {
    const std::string& l = lines[i];
    if (starts_with(l, "Loading texture ")) {
      EXPECT_TRUE(l.ends_with("... done")) << l;
      ++textures;
    } else if (starts_with(l, "Loading image ")) {
      EXPECT_TRUE(l.ends_with("... done")) << l;
      ++images;
    } else if (starts_with(l, "Loading model ")) {
      EXPECT_TRUE(l.ends_with("... done")) << l;
      ++models;
    } else if (starts_with(l, "Creating MP3 stream: ")) {
      ++streams;
    } else if (starts_with(l, "Loading sample: ")) {
      ++samples;
    } else {
      ADD_FAILURE() << "unexpected line " << l;
    }
  }
  EXPECT_GE(textures, 4);
  EXPECT_GE(images, 2);
  EXPECT_GE(models, 1);
  EXPECT_GE(streams, 1);
  EXPECT_GE(samples, 2);
  // The samples' modes reach the sound layer.
  std::string calls = sound_.TakeCalls();
  EXPECT_NE(calls.find("SampleLoad ..\\sfx\\wind.wav normal\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("SampleLoad ..\\sfx\\wings.wav bidi\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("SampleLoad ..\\sfx\\shot.wav off\n"), std::string::npos) << calls;

  // Every handle the scripts keep names a loaded object.
  EXPECT_NE(G_TextureHandles.find(G1_FloorTexture), nullptr);
  EXPECT_NE(G_TextureHandles.find(G1_OuterFloorTexture), nullptr);
  EXPECT_NE(G_TextureHandles.find(G1_ShadowTexture), nullptr);
  EXPECT_NE(G_ModelHandles.find(uint32_t(constant("MD_DRAGON"))), nullptr);
  EXPECT_NE(G_ImageHandles.find(uint32_t(constant("PIC_HELP"))), nullptr);
  EXPECT_NE(S_StreamHandles.find(uint32_t(constant("MUS_THEME"))), nullptr);
  // The constructor handed the front-end its logo, music and menu sounds.
  EXPECT_EQ(M_LogoModel, G_ModelHandles.find(uint32_t(constant("MD_LOGO"))));
  EXPECT_EQ(M_LogoTexture, G_TextureHandles.find(uint32_t(constant("TX_LOGO"))));
  EXPECT_NE(M_LogoModel, nullptr);
  EXPECT_NE(M_LogoTexture, nullptr);
  EXPECT_EQ(M_MenuMusic, S_StreamHandles.find(uint32_t(constant("MUS_THEME"))));
  EXPECT_EQ(M_MoveSample, S_SampleHandles.find(uint32_t(constant("SND_SHOT"))));
  EXPECT_EQ(M_SelectSample, S_SampleHandles.find(uint32_t(constant("SND_SELECT"))));
  EXPECT_NE(M_SelectSample, nullptr);
  EXPECT_NE(G_ImageHandles.find(M_ScreenPictures[M_SCREEN_MAIN]), nullptr);
  ASSERT_GE(M_HelpPages.size(), 3u);
  EXPECT_NE(G_ImageHandles.find(M_HelpPages[1].background), nullptr);

  // The constructor filled the classes and states through their addresses
  // and through the definition natives.
  EXPECT_EQ(E_ClassCount, 11);
  EXPECT_EQ(E_StateCount, 30);
  // Packed fields are copied out before a comparison binds them.
  E_EntityClass dragon = *E_GetClassByName("DRAGON");
  EXPECT_EQ(int(dragon.half_x), 28);
  EXPECT_EQ(uint32_t(dragon.initial_state.addr), uint32_t(constant("ST_DRAGON_IDLE")));
  EXPECT_EQ(int32_t(dragon.InitFunc), QC_FindFunction("dragon_init"));
  E_State bite = *E_GetStateByName("DRAGON_BITE");
  EXPECT_EQ(uint32_t(bite.next.addr), uint32_t(constant("ST_DRAGON_IDLE")));
  EXPECT_EQ(int(bite.duration), 6);
  EXPECT_EQ(uint32_t(bite.model), uint32_t(constant("MD_DRAGON")));
  EXPECT_EQ(int32_t(bite.EnterFunc), QC_FindFunction("dragon_bite_enter"));

  // The bound constants.
  EXPECT_EQ(GAME_INIT_HANDLER, QC_FindFunction("game_init"));
  EXPECT_EQ(GAME_AI_HANDLER, QC_FindFunction("game_ai"));
  EXPECT_EQ(MAPDIM_X, 48);
  EXPECT_EQ(MAPDIM_Y, 32);
  EXPECT_EQ(GP_ControlKeys[CTRL_SLOT_FIRE], 90);
  EXPECT_EQ(GP_ControlKeys[CTRL_SLOT_CUSTOM1], 65);

  // A handler runs on the machine after the start-up.
  EXPECT_NO_THROW(MainScript.execute(GAME_INIT_HANDLER, 1));
}

// The sample's front-end: its three menus, help pages, nominations and cut-screens.
TEST_F(SampleGame, BuildsItsFrontEnd) {
  M_FreeMenus();
  M_FreeCutScreens();
  HS_InitStatics();
  ASSERT_TRUE(GP_LoadGameLogic());
  const ScriptSpace& space = ScriptSpace::get();
  bool enable_on = false;
  for (int m = 0; m < M_MENU_COUNT; ++m) {
    ASSERT_GE(M_Menus[m].size(), 3u) << m;
    EXPECT_FALSE(M_IsSwitch(M_Menus[m][0])) << m;  // a heading first
    int switches = 0;
    for (const M_MenuEntry& e : M_Menus[m]) {
      enable_on = enable_on || e.enable_var != 0;
      if (!M_IsSwitch(e)) continue;
      ++switches;
      // Every variable got its default (or the matching case) and a Cyrillic text.
      const M_MenuKey& k = e.cases[size_t(e.selected)];
      EXPECT_EQ(space.load<uint16_t>(e.variable), k.value) << m;
      EXPECT_GE(uint8_t(space.load<char>(e.text)), 0xC0) << m;
    }
    EXPECT_GE(switches, 2) << m;
  }
  EXPECT_TRUE(enable_on);

  std::string codes;
  for (const M_HelpPage& p : M_HelpPages)
    for (const std::string& l : p.lines)
      if (codes.find(l[0]) == std::string::npos) codes += l[0];
  EXPECT_GE(M_HelpPages.size(), 4u);
  for (char c : {'!', '#', '<', '>'}) EXPECT_NE(codes.find(c), std::string::npos) << c;
  EXPECT_GE(codes.size(), 5u);  // and a line with no known code

  EXPECT_NE(HS_NominationNames[0][1][0], 0);
  EXPECT_GT(int32_t(HS_GetEntry(0, 0)->score), 0);

  ASSERT_GE(M_CutScreens.size(), 4u);
  bool sliding = false, alternative = false;
  for (const M_CutScreen& c : M_CutScreens) {
    EXPECT_NE(G_ImageHandles.find(c.picture1), nullptr);
    EXPECT_GE(uint8_t(space.load<char>(c.text)), 0xC0);
    sliding = sliding || (c.slide > 0 && G_ImageHandles.find(c.picture2) != nullptr);
    alternative = alternative || (c.picture1_alt != c.picture1 && G_ImageHandles.find(c.picture1_alt));
  }
  EXPECT_TRUE(sliding);
  EXPECT_TRUE(alternative);
  // Starting the campaign chooses the cut-screen of the chosen chapter.
  M_CutScreenIndex = -1;
  MainScript.execute(GAME_PRE_INIT_HANDLER, 2);
  EXPECT_EQ(M_CutScreenIndex, 0);
  M_FreeMenus();
  M_FreeCutScreens();
}

}  // namespace

// The sample's game start places its world: the warden with the lantern on
// its first attachment point, and three crates, each in its state.
TEST_F(SampleGame, GameStartPlacesTheWorld) {
  ASSERT_TRUE(GP_LoadGameLogic());
  ASSERT_GE(GAME_INIT_HANDLER, 0);
  MainScript.execute(GAME_INIT_HANDLER, 0u);
  auto var = sample_test::global;
  E_Entity* warden = E_FindEntity(var("warden"));
  E_Entity* lantern = E_FindEntity(var("lantern"));
  ASSERT_NE(warden, nullptr);
  ASSERT_NE(lantern, nullptr);
  EXPECT_EQ(+lantern->parent.addr, var("warden"));
  G1_Graphic* wg = G1_GraphicPool.payload(warden->graphic.addr);
  G1_Graphic* lg = G1_GraphicPool.payload(lantern->graphic.addr);
  EXPECT_EQ(+wg->kind, 2);
  EXPECT_NE(G_ModelHandles.find(wg->model), nullptr);
  EXPECT_EQ(+lg->kind, 1);
  EXPECT_EQ(+lg->parent.addr, +warden->graphic.addr);
  EXPECT_EQ(+lg->parent_point, 0);
  EXPECT_EQ(E_FiledCell(warden).col, 15);
  EXPECT_EQ(E_FiledCell(lantern).col, -1);
  EXPECT_EQ(var("crates_standing"), 3u);
  // The props among the game's other entities: one warden, one lantern, three crates.
  const uint32_t props[3] = {uint32_t(constant("CL_WARDEN")), uint32_t(constant("CL_LANTERN")),
                             uint32_t(constant("CL_CRATE"))};
  auto count_props = [&](int (&n)[3], int& all) {
    n[0] = n[1] = n[2] = all = 0;
    for (uint32_t r = E_EntityPool.used_head; r; r = E_EntityPool.next_used(r), ++all) {
      const E_Entity* e = E_FindEntity(E_EntityPool.handle_of(r));
      for (int i = 0; i < 3; ++i) n[i] += e->eclass.addr == props[i];
    }
  };
  int n[3], entities = 0;
  count_props(n, entities);
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n[1], 1);
  EXPECT_EQ(n[2], 3);
  EXPECT_EQ(world_test::CheckCellLists(), "");

  // Every prop draws: one model, four sprites.
  RecordingSink sink;
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(1260, 840);
  for (uint32_t r = E_EntityPool.used_head; r; r = E_EntityPool.next_used(r)) {
    const E_Entity* e = E_FindEntity(E_EntityPool.handle_of(r));
    const uint32_t c = e->eclass.addr;
    if (c == props[0] || c == props[1] || c == props[2])
      G1_DrawGraphic(G1_GraphicPool.payload(e->graphic.addr), sink);
  }
  EXPECT_EQ(sink.of(RecordedOp::Model).size(), 1u);
  EXPECT_EQ(sink.of(RecordedOp::Sprite).size(), 4u);

  // A second start clears the first one's world.
  int again = 0;
  MainScript.execute(GAME_INIT_HANDLER, 0u);
  count_props(n, again);
  EXPECT_EQ(n[2], 3);
  EXPECT_EQ(again, entities);
}
