// The front-end dispatcher, the key queue and the main menu's logic.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cp1251.h"
#include "shell_fixture.h"

namespace {

class FrontEndTest : public shell_test::ShellTest {
 protected:
  // Runs one front-end frame, queueing a key first unless it is negative. The key goes behind
  // those already waiting, so this frame handles it only if the queue was empty.
  int32_t frame(int key = -1) {
    if (key >= 0) M_PushKey(key);
    return M_DoFrontEnd();
  }
};

TEST_F(FrontEndTest, KeyQueueHoldsThirtyTwoInOrder) {
  for (int i = 0; i < 40; ++i) M_PushKey(100 + i);
  // Of the 40 keys pushed, 100 to 131 are kept and the last eight are dropped; a full queue
  // refuses new keys rather than overwriting old ones. An empty queue gives -1.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(M_PopKey(), 100 + i);
  EXPECT_EQ(M_PopKey(), -1);
  // It wraps around.
  for (int round = 0; round < 3; ++round) {
    // Three rounds of 20 make 60 keys, more than the 32 places, so the positions must pass the end
    // of the buffer while the order holds.
    for (int i = 0; i < 20; ++i) M_PushKey(i);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(M_PopKey(), i);
  }
  // Each frame handles exactly one key.
  M_PushKey(40);
  M_PushKey(40);
  frame();
  EXPECT_EQ(M_MainMenuSelection, 1);
  frame();
  EXPECT_EQ(M_MainMenuSelection, 2);
}

TEST_F(FrontEndTest, PulseRunsInStepsOf15) {
  std::vector<int32_t> got;
  int32_t p = 55;
  for (int i = 0; i < 15; ++i) got.push_back(p = M_NextPulse(p));
  // The step after 250 gives 65, not the starting 55, so later rounds run through different values
  // than the first.
  std::vector<int32_t> want = {70, 85, 100, 115, 130, 145, 160, 175, 190, 205, 220, 235, 250, 65, 80};
  EXPECT_EQ(got, want);
  M_DrawMainMenu();
  // Drawing the menu takes one pulse step itself, here from 55 to 70.
  EXPECT_EQ(M_MainMenuPulse, 70);
}

TEST_F(FrontEndTest, MainMenuItemsLeadToTheirScreens) {
  const char* want[] = {"Играть: Практика", "Играть: Мясо", "Играть: Кампания", "Инструкция",
                        "Рекорды", "Авторы", "Выход"};
  // The menu texts are stored in code page 1251 while this source is UTF-8, so the expected
  // strings are converted first. A null entry ends the list.
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(M_MainMenuItems[i], cp1251::from_utf8(want[i]).c_str());
  EXPECT_EQ(M_MainMenuItems[7], nullptr);

  // Keys 13 and 90 both accept the selected item, while 27 and 88 (back) do nothing on the main
  // menu. Only the last item returns a result instead of changing the screen.
  struct Case {
    int selection;
    int key;
    int32_t screen;
    int32_t result;
  } cases[] = {
      {0, 13, FE_TRAIN_MENU, 0},      {1, 90, FE_DEATHMATCH_MENU, 0}, {2, 13, FE_CAMPAIGN_MENU, 0},
      {3, 13, FE_HELP, 0},            {4, 13, FE_RECORDS, 0},         {5, 90, FE_AUTHORS, 0},
      {6, 13, FE_MAIN_MENU, MR_EXIT}, {3, 27, FE_MAIN_MENU, 0},       {3, 88, FE_MAIN_MENU, 0},
  };
  for (const Case& c : cases) {
    reset_globals();
    M_MainMenuSelection = c.selection;
    // A leftover page number, so that opening the help has to set it back to page 0.
    M_HelpPageIndex = 3;
    EXPECT_EQ(frame(c.key), c.result) << c.selection << "/" << c.key;
    EXPECT_EQ(M_FrontEndScreen, c.screen) << c.selection << "/" << c.key;
    if (c.screen == FE_HELP) {
      EXPECT_EQ(M_HelpPageIndex, 0);
    }
  }
}

TEST_F(FrontEndTest, UpAndDownStopAtTheEnds) {
  frame(38);
  EXPECT_EQ(M_MainMenuSelection, 0);
  // Ten Downs are more than the six steps from item 0 to item 6, so the extra ones show that the
  // selection does not wrap.
  for (int i = 0; i < 10; ++i) frame(40);
  EXPECT_EQ(M_MainMenuSelection, 6);
}

TEST_F(FrontEndTest, IdleMainMenuAndRecordsAlternate) {
  // 435 main-menu frames without Up or Down bring the records.
  for (int i = 0; i < 434; ++i) {
    frame();
    ASSERT_EQ(M_FrontEndScreen, FE_MAIN_MENU) << i;
  }
  frame();
  EXPECT_EQ(M_FrontEndScreen, FE_RECORDS);
  // The timer is refilled on the switch, so the records screen gets a full period of its own.
  EXPECT_EQ(M_IdleTimer, M_IDLE_FRAMES);
  // Up or Down sets the timer back; accepting an item does not.
  M_FrontEndScreen = FE_MAIN_MENU;
  M_IdleTimer = 5;
  frame(40);
  // The key refills the timer and the same frame then counts it down once, hence one less than the
  // full period.
  EXPECT_EQ(M_IdleTimer, M_IDLE_FRAMES - 1);
  // After 435 records frames without keys the front-end goes back to the menu.
  M_FrontEndScreen = FE_RECORDS;
  M_IdleTimer = M_IDLE_FRAMES;
  for (int i = 0; i < 434; ++i) frame();
  EXPECT_EQ(M_FrontEndScreen, FE_RECORDS);
  frame();
  EXPECT_EQ(M_FrontEndScreen, FE_MAIN_MENU);
  // Back from the records resets the timer.
  M_FrontEndScreen = FE_RECORDS;
  M_IdleTimer = 3;
  frame(27);
  EXPECT_EQ(M_FrontEndScreen, FE_MAIN_MENU);
  // Here the timer is exactly full: the frame that leaves the records does not count it down,
  // unlike the menu frame above.
  EXPECT_EQ(M_IdleTimer, M_IDLE_FRAMES);
  // Choosing the records sets the timer to 435 before the frame's own count.
  M_IdleTimer = 10;
  M_MainMenuSelection = 4;
  frame(13);
  EXPECT_EQ(M_FrontEndScreen, FE_RECORDS);
  EXPECT_EQ(M_IdleTimer, M_IDLE_FRAMES - 1);
}

TEST_F(FrontEndTest, SwitchMenusHelpAuthorsAndCutScreen) {
  struct Case {
    int32_t screen;
    int key;
    int32_t result;
    int32_t after;
  } cases[] = {
      {FE_TRAIN_MENU, 13, MR_START_TRAIN, FE_MAIN_MENU},
      {FE_DEATHMATCH_MENU, 90, MR_START_DEATHMATCH, FE_MAIN_MENU},
      {FE_CAMPAIGN_MENU, 13, MR_START_CAMPAIGN, FE_MAIN_MENU},
      {FE_CAMPAIGN_MENU, 27, 0, FE_MAIN_MENU},
      {FE_TRAIN_MENU, -1, 0, FE_TRAIN_MENU},
      {FE_AUTHORS, 88, 0, FE_MAIN_MENU},
      {FE_AUTHORS, -1, 0, FE_AUTHORS},
      {FE_HELP, 13, 0, FE_MAIN_MENU},  // one page: forward leaves
      {FE_HELP, 27, 0, FE_HELP},       // back on page 0 does nothing
      {FE_CUTSCREEN, -1, MR_EXIT, FE_MAIN_MENU},
      {8, 13, 0, 8},
      {-1, 13, 0, -1},
  };
  // Screens 8 and -1 have no handler; the frame must return 0 and leave the number as it is. Each
  // case starts from reset globals, so no selection or queued key carries over.
  for (const Case& c : cases) {
    reset_globals();
    M_FrontEndScreen = c.screen;
    EXPECT_EQ(frame(c.key), c.result) << c.screen << "/" << c.key;
    EXPECT_EQ(M_FrontEndScreen, c.after) << c.screen << "/" << c.key;
  }
}

TEST_F(FrontEndTest, LogoPhaseAndHintBlinkAdvanceWithoutALogo) {
  for (int i = 0; i < 34; ++i) M_DrawLogo(512, 96);
  // The phase grows by 0.03 a draw and drops by 1 when it passes 1: 34 draws give 1.02, which
  // leaves 0.02. The tolerance covers the rounding of repeated float additions.
  EXPECT_NEAR(M_LogoPhase, 34 * 0.03f - 1.0f, 1e-4);
  for (int i = 0; i < 300; ++i) M_DrawNavHints(700, true, 200);
  // The blink counter wraps at 256, so 300 draws leave 44.
  EXPECT_EQ(M_NavBlink, 300 % 256);
}

}  // namespace
