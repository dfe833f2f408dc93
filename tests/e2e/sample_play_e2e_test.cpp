// The sample game played as a player plays it: practice (the world and the
// heads-up display drawn, the dragon walking and breathing fire, Esc and Y
// back to the menu) and a deathmatch until the dragon falls, its time in the
// records screen and in "gromvale.hsc" after quitting. Every check reads the
// game's own F11 shots and files.
#include <memory>

#include "e2e_run.h"

namespace {

using namespace e2e;

// One running game, from the launcher's Start to its main menu, with keys
// sent to its window and its F11 shots read back.
class SamplePlay : public OstrunE2E {
 protected:
  void SetUp() override {
    OstrunE2E::SetUp();
    if (IsSkipped()) return;
    if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game";
    std::ofstream(dir_ / "gromvale.ini", std::ios::binary) << "[Profile]\r\nShow Help=0\r\n";
    run_ = std::make_unique<OstrunRun>(dir_);
    ASSERT_TRUE(run_->started());
    w_ = run_->window();
    ASSERT_FALSE(w_.empty()) << run_->stderr_text();
    ASSERT_TRUE(click_start(*run_, w_)) << run_->stderr_text();
    ASSERT_TRUE(wait_for([&] { return geometry(w_) == "1024x768"; }, 20)) << run_->stderr_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  void key(const char* k) {
    sh("xdotool key --window " + w_ + " " + k);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Held long enough for the game's steps to see it.
  void hold(const char* k, int ms) {
    sh("xdotool keydown --window " + w_ + " " + k);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    sh("xdotool keyup --window " + w_ + " " + k);
  }
  Picture shot() {
    const fs::path f = dir_ / (std::string("screen") + (shots_ < 10 ? "0" : "") + std::to_string(shots_) + ".jpg");
    ++shots_;
    sh("xdotool key --window " + w_ + " F11");
    Picture p;
    EXPECT_TRUE(wait_for([&] { return fs::exists(f); }, 10)) << f << "\n" << run_->stderr_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(read_jpeg(f, p)) << f;
    return p;
  }
  static int count(const Picture& p, int x0, int y0, int x1, int y1,
                   const std::function<bool(const uint8_t*)>& pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (pred(&p.rgb[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3])) ++n;
    return n;
  }
  static int bright(const Picture& p, int x0, int y0, int x1, int y1) {
    return count(p, x0, y0, x1, y1, [](const uint8_t* c) { return c[0] + c[1] + c[2] > 450; });
  }
  // The main menu: its seven items in light text, centred, from y = 256 in
  // steps of 20; the selected one pulses and may be dim.
  static bool is_menu(const Picture& p) {
    int lit = 0;
    for (int i = 0; i < 7; ++i) {
      const int y = 256 + 20 * i;
      if (bright(p, 40, y, 240, y + 16) >= 20) return false;
      if (bright(p, 412, y, 612, y + 16) > 40) ++lit;
    }
    return lit >= 6;
  }
  void quit() {
    sh("xdotool key --window " + w_ + " alt+F4");
    EXPECT_EQ(run_->wait_exit(20), 0) << run_->stderr_text();
  }
  std::unique_ptr<OstrunRun> run_;
  std::string w_;
  int shots_ = 0;
};

TEST_F(SamplePlay, PracticeDrawsWalksFiresAndReturns) {
  ASSERT_TRUE(is_menu(shot()));
  key("Return");  // "Играть: Практика": its switch menu
  key("Return");  // the game
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const Picture a = shot();
  ASSERT_FALSE(is_menu(a));
  // The heads-up display: the health line top left, the score top right.
  EXPECT_GT(bright(a, 20, 16, 120, 36), 20);
  EXPECT_GT(bright(a, 900, 16, 1010, 36), 10);
  // The world: green floor all round the dragon, and dark walls.
  auto green = [](const uint8_t* c) { return c[1] > c[0] + 30 && c[1] > c[2] + 30; };
  auto dark = [](const uint8_t* c) { return c[0] + c[1] + c[2] < 90; };
  EXPECT_GT(count(a, 100, 100, 924, 700, green), 200000);
  EXPECT_GT(count(a, 0, 80, 1024, 768, dark), 5000);
  // The dragon stands in the middle of the view: not floor there.
  EXPECT_GT(44 * 30 - count(a, 490, 366, 534, 396, green), 100);

  // It walks: the view follows it, so the map moves under the centre.
  hold("Up", 1500);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Picture b = shot();
  long diff = 0;
  for (int y = 100; y < 700; y += 4)
    for (int x = 100; x < 924; x += 4) diff += std::abs(a.brightness(x, y) - b.brightness(x, y));
  EXPECT_GT(diff, 200000);

  // It breathes fire: the bolt's blue trail right ahead of it, where the
  // floor is green (more green than blue).
  hold("z", 120);
  const Picture c = shot();
  auto blue = [](const uint8_t* p) { return p[2] > 100 && p[2] > p[1] && p[2] > p[0]; };
  EXPECT_GT(count(c, 520, 345, 700, 372, blue), 8);

  // Esc, then Y: back to the menu.
  key("Escape");
  key("y");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(is_menu(shot()));
  quit();
  // The game leaves its log behind.
  EXPECT_NE(read_file(dir_ / "fc_log.txt").find("QEL AMX DUMP"), std::string::npos);
}

TEST_F(SamplePlay, DeathmatchEndsInTheRecords) {
  ASSERT_TRUE(is_menu(shot()));
  key("Down");
  key("Return");  // "Играть: Мясо": its switch menu
  key("Return");  // the game, until the dragon falls
  // The fallen dragon's last words in large yellow letters across the middle.
  auto yellow = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] < 140; };
  bool fallen = false;
  for (int i = 0; i < 60 && !fallen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    fallen = count(shot(), 200, 320, 824, 365, yellow) > 100;
  }
  ASSERT_TRUE(fallen) << run_->stderr_text();
  // Z ends the game: back to the menu.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  hold("z", 150);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(is_menu(shot())) << run_->stderr_text();
  // The records: the first nomination, then the second, the time on the field.
  key("Down");
  key("Down");
  key("Down");
  key("Return");
  key("Return");
  const Picture r = shot();
  // Three entries with a score: the two first ones and the dragon's.
  for (int i = 0; i < 3; ++i)
    EXPECT_GT(bright(r, 520, 282 + 20 * i, 640, 298 + 20 * i), 20) << "entry " << i;
  EXPECT_LT(bright(r, 520, 342, 640, 358), 5);
  key("Escape");
  quit();
  const std::string hsc = read_file(dir_ / "gromvale.hsc");
  const std::string name = "\xCF\xF0\xEE\xF1\xF2\xEE \xC4\xF0\xE0\xEA\xEE\xED";  // the launcher's name
  const std::size_t at = hsc.find("[1]\r\n");
  ASSERT_NE(at, std::string::npos) << hsc;
  EXPECT_NE(hsc.find(name, at), std::string::npos) << hsc;
  EXPECT_LT(hsc.find(name, at), hsc.find("[2]\r\n")) << hsc;
}

}  // namespace
