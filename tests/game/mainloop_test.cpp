// The main loop with a fake clock, injected keys and recorded calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/cp1251.h"
#include "shell_fixture.h"

namespace {

// Runs the main loop one pass at a time against a scripted world. The lambdas in fake_services
// capture nothing and share one global: they move its clock, hand out queued step results and
// keys, and log the calls made. The fixture resets that global, puts the hooks into GU_Sys and
// makes a form for Form1; a test then sets the state and the queues, calls passes() and checks the
// log. The clock moves forward only through step work and sleeps, so frame times are exact and
// need no real waiting.
struct Fake {
  double now = 0, timer_start = 0;
  double work_ms = 0;  // time each front-end or game step takes
  std::vector<std::string> calls;
  std::vector<double> swaps;  // clock at each buffer swap
  std::vector<std::string> texts;
  std::deque<int32_t> front_end, game_loop;
  std::deque<int> keys;  // delivered at the next message pump
  bool close_at_pump = false;
  bool init_ok = true;
  int32_t redraw = 0;
  // Nonzero makes Esc in the game call the game-over handler at once instead of asking the exit
  // question; the tests use 1 and 2.
  int32_t end_mode = 0;
  bool throw_in_end_game = false, throw_in_redraw = false, throw_in_game_loop = false;
  bool pre_init_bound = true;
  bool shot_ok = true;
  std::vector<std::string> shots;
  int dumps_fc = 0, dumps_ct = 0, closes = 0, sleeps = 0;
  int pumps = 0;
};
Fake fake;

void record(std::string s) { fake.calls.push_back(std::move(s)); }

GU_Services fake_services() {
  GU_Services s = GU_Sys;
  s.start_timer = [] { fake.timer_start = fake.now; };
  s.elapsed_ms = [] { return fake.now - fake.timer_start; };
  // Sleeping is what lets the loop's wait end: elapsed_ms reads the same clock, and the fake
  // message pump does not move it.
  s.sleep_ms = [](int ms) {
    fake.now += ms;
    ++fake.sleeps;
  };
  s.process_messages = [] {
    ++fake.pumps;
    while (!fake.keys.empty()) {
      // All waiting keys go out in one pump, in order, and each is removed before its handler
      // runs, so a handler that throws does not meet the same key again.
      int k = fake.keys.front();
      fake.keys.pop_front();
      Form1->FormKeyDown(k);
    }
    if (fake.close_at_pump) {
      fake.close_at_pump = false;
      Form1->FormClose();
    }
  };
  // Counts the closes asked for through this hook. A close from the message pump calls FormClose
  // directly and is not counted, which lets a test tell the two apart.
  s.close_form = [] {
    ++fake.closes;
    record("close");
    Form1->FormClose();
  };
  s.app_active = [] { return true; };
  s.get_cursor = [](int* x, int* y) { *x = 600, *y = 300; };
  s.set_cursor = [](int x, int y) { record("cursor " + std::to_string(x) + "," + std::to_string(y)); };
  s.screen_width = [] { return 1024; };
  s.screen_height = [] { return 768; };
  s.swap = [] {
    fake.swaps.push_back(fake.now);
    record("swap");
  };
  s.clear = [] { record("clear"); };
  s.save_screenshot = [](const char* name) {
    fake.shots.push_back(name);
    return fake.shot_ok;
  };
  // Drawn texts go to their own list and not to the call log, so a swap after the error text is
  // still the log's last entry.
  s.draw_text = [](int, int, const char* text, const G_FontStyle&) { fake.texts.push_back(text); };
  s.text_width = [](const char* text, const G_FontStyle&) { return int(std::strlen(text)) * 10; };
  s.front_end = [] {
    fake.now += fake.work_ms;
    record("front_end");
    if (fake.front_end.empty()) return int32_t(0);
    int32_t r = fake.front_end.front();
    fake.front_end.pop_front();
    return r;
  };
  s.init_game = [](int32_t player, int32_t mode) {
    record("init_game " + std::to_string(player) + " " + std::to_string(mode));
    if (!fake.init_ok) GU_SetError("cannot start");
    return fake.init_ok;
  };
  s.game_loop = [] {
    fake.now += fake.work_ms;
    record("game_loop");
    // A string literal is thrown, not a std::exception, so a handler for that class alone would
    // miss it.
    if (fake.throw_in_game_loop) throw "script failure";
    if (fake.game_loop.empty()) return int32_t(0);
    int32_t r = fake.game_loop.front();
    fake.game_loop.pop_front();
    return r;
  };
  s.end_game = [](int32_t a) {
    record("end_game " + std::to_string(a));
    if (fake.throw_in_end_game) throw std::runtime_error("game over handler failed");
  };
  s.redraw_world = [] {
    record("redraw");
    if (fake.throw_in_redraw) throw "redraw failure";
    return fake.redraw;
  };
  s.pre_init_bound = [] { return fake.pre_init_bound; };
  s.pre_init = [](int32_t a) { record("pre_init " + std::to_string(a)); };
  s.dump_machine = [](const char* file) {
    record(std::string("dump ") + file);
    if (std::string(file) == "fc_log.txt") ++fake.dumps_fc;
    else ++fake.dumps_ct;
  };
  s.dump_trace = [](const char* file, const char* mode) {
    record(std::string("trace ") + file + " " + mode);
  };
  s.end_mode = [] { return fake.end_mode; };
  s.play_select = [] { record("select"); };
  return s;
}

class MainLoopTest : public shell_test::ShellTest {
 protected:
  // The base fixture goes first. The services are replaced before the form is built, and Form1 has
  // to be set before a pass, because the fake pump and close_form call through it.
  void SetUp() override {
    ShellTest::SetUp();
    fake = Fake{};
    saved_ = GU_Sys;
    GU_Sys = fake_services();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    GU_TakePlayerNames(*form_);
    GU_InitOk = true;
    GU_PrgState = PRG_STATE_MENU;
  }
  void TearDown() override {
    Form1 = nullptr;
    form_.reset();
    GU_Sys = saved_;
    ShellTest::TearDown();
  }
  // Runs passes until the loop ends or n passes ran; returns how many ran.
  int passes(int n) {
    int i = 0;
    while (i < n) {
      ++i;
      // The pass that ends the loop is counted too, so passes(5) giving 1 means that the first
      // pass ended it.
      if (!GU_MainLoopPass()) break;
    }
    return i;
  }
  bool called(const std::string& c) const {
    return std::find(fake.calls.begin(), fake.calls.end(), c) != fake.calls.end();
  }
  GU_Services saved_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainLoopTest, EveryPassThatKeepsTheStateLastsAtLeast35Ms) {
  struct Case {
    double work;
    double want;
  } cases[] = {{0, 35}, {20, 35}, {34.5, 35}, {50, 50}};
  for (const Case& c : cases) {
    fake = Fake{};
    fake.work_ms = c.work;
    GU_Sys.start_timer();
    ASSERT_EQ(passes(6), 6);
    ASSERT_EQ(fake.swaps.size(), 6u);
    for (std::size_t i = 1; i < fake.swaps.size(); ++i)
      EXPECT_GE(fake.swaps[i] - fake.swaps[i - 1], c.want) << "work " << c.work;
    // Six swaps span five frames, so the allowed overshoot is about 1 ms a frame. Work of 34.5 ms
    // needs a further sleep of at least 1 ms, since sleep_ms takes whole numbers: 5 x 35.5 =
    // 177.5, under the limit of 180.
    EXPECT_LT(fake.swaps.back() - fake.swaps.front(), 5 * c.want + 5) << "work " << c.work;
  }
  // The mouse offset is measured from the centre, and the cursor put back there.
  EXPECT_EQ(GU_MouseOffsetX, 600 - 512);
  EXPECT_EQ(GU_MouseOffsetY, 300 - 384);
  EXPECT_TRUE(called("cursor 512,384"));
}

TEST_F(MainLoopTest, AStateChangeSkipsTheWait) {
  fake.front_end = {MR_START_TRAIN};
  GU_Sys.start_timer();
  ASSERT_TRUE(GU_MainLoopPass());
  EXPECT_EQ(GU_PrgState, PRG_STATE_GAME);
  EXPECT_EQ(fake.now, 0);  // no frame wait
  EXPECT_EQ(fake.sleeps, 0);
  EXPECT_TRUE(called("init_game 0 0"));
  ASSERT_TRUE(GU_MainLoopPass());  // game step, redraw, then the wait
  EXPECT_GE(fake.now, 35);
  EXPECT_TRUE(called("game_loop"));
  EXPECT_TRUE(called("redraw"));
}

TEST_F(MainLoopTest, EscThenYesEndsTheGameAndEscThenNoResumesIt) {
  GU_PrgState = PRG_STATE_GAME;
  // The key is delivered in the wait at the end of the pass, after the game step, so the question
  // is first drawn by the next pass.
  fake.keys = {27};
  passes(1);
  EXPECT_EQ(GU_PrgState, PRG_STATE_ESC);
  EXPECT_TRUE(called("select"));
  fake.calls.clear();
  passes(1);  // the frozen world under the question
  EXPECT_FALSE(called("game_loop"));
  EXPECT_TRUE(called("redraw"));
  ASSERT_FALSE(fake.texts.empty());
  EXPECT_EQ(fake.texts.back(), "Выйти в меню? (Y/N)"_cp1251.c_str());

  fake.keys = {'Y'};
  // Y just sets the flag during the wait; the following pass ends the game, before its redraw.
  passes(1);
  EXPECT_TRUE(GU_ConfirmExit);
  EXPECT_EQ(GU_PrgState, PRG_STATE_ESC);
  fake.calls.clear();
  passes(1);
  EXPECT_TRUE(called("end_game 3"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_MENU);
  passes(1);
  EXPECT_FALSE(GU_ConfirmExit);

  // N resumes the game.
  GU_PrgState = PRG_STATE_ESC;
  fake.keys = {'N'};
  passes(1);
  EXPECT_EQ(GU_PrgState, PRG_STATE_GAME);

  // Y and then N before the next pass: back in the game with the flag set,
  // which ends the game towards the menu.
  GU_PrgState = PRG_STATE_ESC;
  fake.keys = {'Y', 'N'};
  fake.calls.clear();
  passes(1);
  EXPECT_EQ(GU_PrgState, PRG_STATE_GAME);
  EXPECT_TRUE(GU_ConfirmExit);
  // The game state finds the flag before its step runs and ends the game with 0, where the
  // question's own path ends it with 3.
  passes(1);
  EXPECT_TRUE(called("end_game 0"));
  EXPECT_FALSE(called("game_loop"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_MENU);
}

TEST_F(MainLoopTest, EscInTheMenuOnlyReachesTheFrontEndAndEscAfterGameOverLeaves) {
  fake.keys = {27, 'Y'};
  passes(1);
  EXPECT_EQ(GU_PrgState, PRG_STATE_MENU);
  EXPECT_EQ(M_PopKey(), 27);
  EXPECT_EQ(M_PopKey(), 'Y');
  EXPECT_FALSE(GU_ConfirmExit);

  GU_PrgState = PRG_STATE_GAME;
  fake.end_mode = 2;
  fake.keys = {27};
  passes(1);
  EXPECT_TRUE(called("end_game 3"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_MENU);
  EXPECT_EQ(M_PopKey(), -1);  // keys in the game state do not queue
}

TEST_F(MainLoopTest, F11TakesTheFirstFreeNameOnce) {
  shell_test::write_file("screen00.jpg", "x");
  fake.keys = {122, 122};
  passes(2);
  ASSERT_EQ(fake.shots.size(), 1u);
  EXPECT_EQ(fake.shots[0], "screen01.jpg");
  EXPECT_STREQ(GU_OverlayMessage, "Успешно сохранено в файле screen01.jpg"_cp1251.c_str());
  EXPECT_EQ(GU_ScreenshotRequest, -1);

  // The fake save writes no file, so screen01.jpg is still free and its name is used again.
  fake.shot_ok = false;
  fake.keys = {122};
  passes(2);
  EXPECT_STREQ(GU_OverlayMessage, "Облом при сохранении в файл screen01.jpg"_cp1251.c_str());

  // The overlay fades by 3 a frame after the frame that set it.
  int32_t alpha = GU_OverlayAlpha;
  passes(1);
  EXPECT_EQ(GU_OverlayAlpha, alpha - 3);
}

TEST_F(MainLoopTest, F11WithAllHundredNamesTakenSavesNothing) {
  char name[32];
  for (int n = 0; n < 100; ++n) {
    std::snprintf(name, sizeof name, "screen%.2d.jpg", n);
    shell_test::write_file(name, "x");
  }
  fake.keys = {122};
  passes(2);
  EXPECT_TRUE(fake.shots.empty());
  EXPECT_STREQ(GU_OverlayMessage,
               "Нету свободного имени для файла (screen00.jpg ... screen99.jpg)"_cp1251.c_str());
  EXPECT_EQ(GU_OverlayAlpha, 252);  // drawn once already
}

TEST_F(MainLoopTest, VolumeKeysHoldAtTheirBoundsAndShowThePercentage) {
  S_MusicVolume = 300;  // as read from the file
  S_SoundVolume = 5;
  struct Case {
    int key;
    int32_t music, sound;
    const char* overlay;
  } cases[] = {
      {106, 255, 5, "Громкость (муз): 100%"},
      {109, 255, 0, "Громкость (SFX): 0%"},
      {107, 255, 8, "Громкость (SFX): 3%"},
      {111, 247, 8, "Громкость (муз): 96%"},
  };
  // The rows build on each other: the volumes left by one key are the start for the next. A key
  // moves a volume by 8 and holds it within 0 to 255, so the music goes from 300 to 255 and the
  // sound from 5 to 0, then to 8. The percentage is truncated: 8 x 100 / 255 = 3.1 shows 3%, and
  // 247 gives 96.9 and shows 96%.
  for (const Case& c : cases) {
    form_->FormKeyDown(c.key);
    EXPECT_EQ(S_MusicVolume, c.music) << c.key;
    EXPECT_EQ(S_SoundVolume, c.sound) << c.key;
    EXPECT_STREQ(GU_OverlayMessage, cp1251::from_utf8(c.overlay).c_str()) << c.key;
    EXPECT_EQ(GU_OverlayAlpha, 255);
  }
  char text[16];
  FormatVolumePercent(text, 200);
  EXPECT_STREQ(text, "78%");

  // Volumes as read from the file at the ends of the 32-bit range: each key
  // still holds them inside 0 to 255.
  S_MusicVolume = INT32_MAX;
  S_SoundVolume = INT32_MIN;
  // Here and below, all four keys are tried at the end where a step of 8 would leave the 32-bit
  // range; adding before limiting the value would overflow, which is undefined for signed
  // integers.
  form_->FormKeyDown(106);
  form_->FormKeyDown(109);
  EXPECT_EQ(S_MusicVolume, 255);
  EXPECT_EQ(S_SoundVolume, 0);
  S_MusicVolume = INT32_MIN;
  S_SoundVolume = INT32_MAX;
  form_->FormKeyDown(111);
  form_->FormKeyDown(107);
  EXPECT_EQ(S_MusicVolume, 0);
  EXPECT_EQ(S_SoundVolume, 255);
}

TEST_F(MainLoopTest, AFailedStepShowsTheErrorScreenAndStops) {
  GU_PrgState = PRG_STATE_GAME;
  fake.game_loop = {2};
  GU_SetError("RUNTIME ERROR! broken");
  EXPECT_EQ(passes(5), 1);
  ASSERT_FALSE(fake.texts.empty());
  EXPECT_EQ(fake.texts.back(), "RUNTIME ERROR! broken");
  EXPECT_EQ(fake.calls.back(), "swap");

  // A game that does not start.
  GU_PrgState = PRG_STATE_MENU;
  fake.front_end = {MR_START_DEATHMATCH};
  fake.init_ok = false;
  EXPECT_EQ(passes(5), 1);
  EXPECT_EQ(fake.texts.back(), "cannot start");
}

TEST_F(MainLoopTest, FailuresThrownInAStateAreCaught) {
  struct Case {
    int32_t state;
    void (*arrange)();
    const char* text;
  } cases[] = {
      {PRG_STATE_GAME, [] { fake.throw_in_game_loop = true; },
       "main (): generic uncaught exception (state: PRG_STATE_GAME)"},
      {PRG_STATE_ESC, [] { fake.throw_in_redraw = true; },
       "main (): generic uncaught exception(state: PRG_STATE_ESC)"},
      // The exit question's end of the game, before the redraw.
      {PRG_STATE_ESC, [] { GU_ConfirmExit = true; fake.throw_in_end_game = true; },
       "main (): generic uncaught exception(state: PRG_STATE_ESC)"},
      {PRG_STATE_CUTSCREEN, [] { fake.front_end = {4}; fake.throw_in_end_game = false; },
       nullptr},  // a cut-screen that ends into the menu: no failure
  };
  for (const Case& c : cases) {
    fake = Fake{};
    GU_ConfirmExit = false;
    GU_ErrorText[0] = 0;
    GU_PrgState = c.state;
    // Must run after the resets above, which would undo the failure it sets up.
    c.arrange();
    int n = passes(3);
    if (!c.text) {
      EXPECT_EQ(n, 3);
      continue;
    }
    EXPECT_EQ(n, 1) << c.text;
    EXPECT_STREQ(GU_ErrorText, c.text);
    // A caught failure sets the state to 0 and has the machine dumped to a file other than
    // fc_log.txt; the same pass then shows the text and ends the loop.
    EXPECT_EQ(GU_PrgState, 0);
    EXPECT_EQ(fake.dumps_ct, 1);
    ASSERT_FALSE(fake.texts.empty());
    EXPECT_EQ(fake.texts.back(), c.text);
  }
}

TEST_F(MainLoopTest, EscAfterGameOverWithAFailingHandlerShowsTheErrorScreen) {
  GU_PrgState = PRG_STATE_GAME;
  fake.end_mode = 1;
  fake.throw_in_end_game = true;
  fake.keys = {27};
  int n = passes(5);  // the key arrives in the first pass's wait
  // The handler already throws in the first pass, but that does not end the loop; the second pass
  // shows the error and stops.
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(GU_ErrorText, "main (): generic uncaught exception (state: PRG_STATE_GAME)");
  EXPECT_EQ(fake.texts.back(), GU_ErrorText);
  EXPECT_EQ(fake.dumps_ct, 1);
}

TEST_F(MainLoopTest, CampaignStartRunsThePreInitHandlerAndPassesThroughTheCutScreen) {
  // The first result starts the campaign and the second, 4, ends the cut-screen. The pre-init
  // handler runs at once, while init_game waits for the cut-screen's end.
  fake.front_end = {MR_START_CAMPAIGN, 4};
  passes(1);
  EXPECT_TRUE(called("pre_init 2"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_CUTSCREEN);
  EXPECT_EQ(M_FrontEndScreen, FE_CUTSCREEN);
  passes(1);
  EXPECT_TRUE(called("init_game 0 2"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_GAME);
  // A finished game with a follow-up: cut-screen, then that game.
  fake.game_loop = {3};
  // The 0 keeps the cut-screen for a pass and the 4 ends it, hence the two passes further down.
  // The log is not cleared, but the modes 2 and 3 keep the two init_game entries apart.
  fake.front_end = {0, 4};
  passes(1);
  EXPECT_EQ(GU_PrgState, PRG_STATE_CUTSCREEN);
  passes(2);
  EXPECT_TRUE(called("init_game 0 3"));
  EXPECT_EQ(GU_PrgState, PRG_STATE_GAME);
  // Back to the menu after result 1.
  fake.game_loop = {1};
  fake.front_end = {4};
  passes(2);
  EXPECT_EQ(GU_PrgState, PRG_STATE_MENU);
}

TEST_F(MainLoopTest, ClosingTheWindowSavesAndEndsTheGame) {
  GU_PrgState = PRG_STATE_GAME;
  fake.close_at_pump = true;
  // The close arrives in the first pass's wait, and the second pass runs the quit path.
  EXPECT_EQ(passes(5), 2);
  EXPECT_TRUE(GU_Quit);
  // FormClose in the wait, then the quit path: the game-over handler with 3
  // after the first save, a second save and FormClose again.
  EXPECT_EQ(fake.dumps_fc, 2);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_TRUE(called("end_game 3"));
  EXPECT_TRUE(called("trace fc_log.txt at"));
  EXPECT_TRUE(std::filesystem::exists("gromvale.ini"));
  EXPECT_TRUE(std::filesystem::exists("gromvale.hsc"));
}

// SIGTERM or SIGINT in the game: the next pass closes as the window's close
// does, with the machine's stop taken back so that the quit path's handlers run.
TEST_F(MainLoopTest, ACloseSignalSavesAndEndsTheGame) {
  GU_PrgState = PRG_STATE_GAME;
  script::SC_RequestStop();
  GU_CloseRequested = 1;
  // Both requests are set before the first pass, so that pass already quits; a window close needs
  // a second one because it comes in the wait.
  EXPECT_EQ(passes(5), 1);
  EXPECT_EQ(GU_CloseRequested, 0);
  EXPECT_TRUE(GU_Quit);
  EXPECT_TRUE(called("end_game 3"));
  EXPECT_GE(fake.closes, 1);
  EXPECT_TRUE(std::filesystem::exists("gromvale.ini"));
  EXPECT_TRUE(std::filesystem::exists("gromvale.hsc"));
  EXPECT_FALSE(script::SC_StopPending());
}

TEST_F(MainLoopTest, AFailingQuitStillSavesAndCloses) {
  fake.front_end = {MR_EXIT};
  // The throw comes from the game-over handler on the way out; saving and closing have to follow
  // it all the same, so the settings survive a failing handler.
  fake.throw_in_end_game = true;
  EXPECT_EQ(passes(5), 1);
  EXPECT_STREQ(GU_ErrorText,
               "main (): generic uncaught exception (state: PRG_STATE_MENU/MR_START_CAMPAIGN)");
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.dumps_ct, 1);
  EXPECT_TRUE(std::filesystem::exists("gromvale.ini"));
  EXPECT_TRUE(GU_Quit);
}

TEST_F(MainLoopTest, TheErrorTextIsCutNeverOverrun) {
  // Far longer than either text can hold: 255 characters are kept, followed by the ending zero.
  std::string longtext(1000, 'e');
  GU_SetError(longtext.c_str());
  EXPECT_EQ(std::strlen(GU_ErrorText), 255u);
  GU_SetOverlay(longtext.c_str());
  EXPECT_EQ(std::strlen(GU_OverlayMessage), 255u);
}

}  // namespace
