// The sample game played as a player plays it: the first start through the
// help pages to the menu; practice (the world and the heads-up display drawn,
// the dragon walking and breathing fire, Esc and Y back to the menu); a
// deathmatch until the dragon falls, its time in the records screen and in
// "gromvale.hsc" after quitting; the campaign's won level, cut-screen, next
// level, loss and retry; and leaving through "Выход" with the session kept
// for the next start. Every check reads the game's own F11 shots and files.
#include <algorithm>
#include <cmath>
#include <memory>

#include "e2e_run.h"

namespace {

using namespace e2e;

// One running game, from the launcher's Start to its first front-end screen,
// with keys sent to its window and its F11 shots read back. The data is a
// returning player's (the help seen) unless a test changes its
// "gromvale.ini" before start().
class SamplePlay : public OstrunE2E {
 protected:
  void SetUp() override {
    OstrunE2E::SetUp();
    if (IsSkipped()) return;
    if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game";
  }
  void start() {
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
  // From the main menu: down to its last item, "Выход", and accept it.
  void quit_through_exit() {
    for (int i = 0; i < 7; ++i) key("Down");
    key("Return");
    EXPECT_EQ(run_->wait_exit(20), 0) << run_->stderr_text();
  }
  static bool yellow(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] < 140; }
  static bool green(const uint8_t* c) { return c[1] > c[0] + 30 && c[1] > c[2] + 30; }
  // The navigation hints in red at the bottom, blinking between two reds:
  // the back one left of the centre, the forward one right of it.
  static bool hint(const Picture& p, bool back) {
    const int x0 = back ? 40 : 810;
    return count(p, x0, 745, x0 + 180, 768,
                 [](const uint8_t* c) { return c[0] > 90 && c[1] < 60 && c[2] < 60; }) > 20;
  }
  // The gold of the logo in a band across the middle of the screen.
  static int logo(const Picture& p, int y0, int y1) {
    return count(p, 362, y0, 662, y1,
                 [](const uint8_t* c) { return c[0] > 150 && c[1] > 110 && c[2] < 90 && c[0] > c[1] + 20; });
  }
  // Pixels of a region whose brightness differs by more than a JPEG's noise.
  static int changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += std::abs(a.brightness(x, y) - b.brightness(x, y)) > 60;
    return n;
  }
  std::unique_ptr<OstrunRun> run_;
  std::string w_;
  int shots_ = 0;
};

TEST_F(SamplePlay, PracticeDrawsWalksFiresAndReturns) {
  ASSERT_NO_FATAL_FAILURE(start());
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
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(is_menu(shot()));
  key("Down");
  key("Return");  // "Играть: Мясо": its switch menu
  key("Return");  // the game, until the dragon falls
  // The fallen dragon's last words in large yellow letters across the middle.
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

// A player's first start, without "gromvale.ini": the help opens by itself
// on its first page (the logo above the story's green heading, only the
// forward hint), the back key there does nothing, Enter pages through the
// scripts' pages (the last one with the logo in the middle) and leaves the
// help for the main menu.
TEST_F(SamplePlay, FirstStartPagesThroughTheHelpToTheMenu) {
  fs::remove(dir_ / "gromvale.ini");
  ASSERT_NO_FATAL_FAILURE(start());
  auto heading = [](const uint8_t* c) { return c[1] > 150 && c[0] < 90 && c[2] < 90; };
  auto first_page = [&](const Picture& p) {
    return count(p, 0, 195, 1024, 230, heading) > 40 && logo(p, 50, 140) > 1500 && hint(p, false) &&
           !hint(p, true);
  };
  const Picture first = shot();
  EXPECT_TRUE(first_page(first));
  EXPECT_FALSE(is_menu(first));
  key("Escape");
  EXPECT_TRUE(first_page(shot()));

  // The scripts' pages: a heading at the top, both hints.
  Picture pages[3];
  for (Picture& p : pages) {
    key("Return");
    p = shot();
    EXPECT_GT(count(p, 0, 10, 1024, 45, heading), 40);
    EXPECT_LT(count(p, 0, 195, 1024, 230, heading), 20);
    EXPECT_TRUE(hint(p, true));
    EXPECT_TRUE(hint(p, false));
  }
  EXPECT_GT(changed(pages[0], pages[1], 0, 40, 1024, 200), 500);
  // Only the last page has the logo, in the middle.
  EXPECT_LT(logo(pages[1], 340, 430), 100);
  EXPECT_GT(logo(pages[2], 340, 430), 1500);
  EXPECT_LT(logo(pages[2], 50, 140), 100);

  key("Return");
  EXPECT_TRUE(is_menu(shot()));
  quit();
}

// The campaign on the easy skill of its menu, one imp a level, played by
// sight: the first chapter's cut-screen, the imp found in the shots and shot
// down (the mouse turns the dragon), the level won, Z to the next chapter's
// cut-screen, the second level, the dragon left to the imp until it falls,
// Z to try again, and back to the menu. "gromvale.ini" keeps the level
// reached and the campaign menu's choices.
TEST_F(SamplePlay, CampaignWonLevelCutScreenLossAndRetry) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(is_menu(shot()));
  key("Down");
  key("Down");
  key("Return");  // "Играть: Кампания": its switch menu
  key("Down");
  key("Down");
  key("Left");    // "Сложность": "лёгкая"
  key("Return");
  // The first chapter: the glowing stone in the valley, its text typed in.
  auto red = [](const uint8_t* c) { return c[0] > 150 && c[1] < 90 && c[2] < 70; };
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const Picture cut1 = shot();
  EXPECT_GT(count(cut1, 420, 470, 610, 650, red), 1500);
  EXPECT_GT(bright(cut1, 16, 60, 400, 90), 100);
  EXPECT_TRUE(hint(cut1, false));
  EXPECT_FALSE(hint(cut1, true));
  EXPECT_LT(count(cut1, 100, 100, 924, 700, green), 1000);

  key("Return");  // the first level
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const Picture level1 = shot();
  ASSERT_GT(count(level1, 100, 100, 924, 700, green), 200000) << run_->stderr_text();
  auto banner = [](const Picture& p) { return count(p, 200, 320, 824, 365, yellow) > 100; };
  // The defeat's banner is the wider one.
  auto lost = [](const Picture& p) { return count(p, 230, 320, 310, 365, yellow) > 20; };
  // The imp: lilac, where the dragon (in the middle of the view) turns to
  // and breathes at once it is near. The mouse turns the dragon by 0.004
  // radians a pixel of the offset scaled to the 1023-pixel width.
  auto lilac = [](const uint8_t* c) { return c[2] > 150 && c[0] > 120 && c[1] + 40 < c[2] && c[1] + 20 < c[0]; };
  double facing = 0.0;
  bool won = false;
  for (int i = 0; i < 80 && !won; ++i) {
    const Picture p = shot();
    if (banner(p)) {
      ASSERT_FALSE(lost(p)) << "the imp won the first level";
      won = true;
      break;
    }
    long n = 0;
    double sx = 0, sy = 0;
    for (int y = 80; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        if (lilac(&p.rgb[(std::size_t(y) * 1024 + std::size_t(x)) * 3])) {
          ++n;
          sx += x;
          sy += y;
        }
    if (n < 15 || std::hypot(sx / n - 512, sy / n - 384) > 420) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      continue;
    }
    double turn = std::atan2(sy / n - 384, sx / n - 512) - facing;
    turn = std::remainder(turn, 2 * M_PI);
    const int dx = std::clamp(int(std::lround(turn / 0.004 * 1024 / 1023)), -400, 400);
    sh("xdotool mousemove_relative -- " + std::to_string(dx) + " 0");
    facing += (dx * 1023 / 1024) * 0.004;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    hold("z", 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(won) << run_->stderr_text();

  // After the banner's delay Z goes on: the second chapter, its dawn first.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  hold("z", 150);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const Picture cut2 = shot();
  auto dawn = [](const uint8_t* c) { return c[0] > 150 && c[1] > 70 && c[1] < 190 && c[2] < 130 && c[0] > c[2] + 60; };
  EXPECT_GT(count(cut2, 0, 200, 1024, 600, dawn), 20000);
  EXPECT_LT(count(cut2, 420, 470, 610, 650, red), 1000);
  EXPECT_GT(bright(cut2, 16, 60, 400, 90), 100);
  EXPECT_TRUE(hint(cut2, false));

  key("Return");  // the second level
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const Picture level2 = shot();
  ASSERT_GT(count(level2, 100, 100, 924, 700, green), 200000) << run_->stderr_text();
  EXPECT_FALSE(banner(level2));
  // The line of the kind of play, top right, names another level.
  auto hud_line = [](const Picture& a, const Picture& b) {
    return count(a, 820, 44, 1010, 66, [&](const uint8_t* c) {
      const std::size_t at = std::size_t(c - a.rgb.data());
      const uint8_t* d = b.rgb.data() + at;
      return (c[0] > 215 && c[1] > 215 && c[2] > 215) != (d[0] > 215 && d[1] > 215 && d[2] > 215);
    });
  };
  EXPECT_GT(hud_line(level1, level2), 15);

  // The dragon stands still; the imp claws it until it falls.
  bool fell = false;
  for (int i = 0; i < 30 && !fell; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Picture p = shot();
    fell = banner(p) && lost(p);
  }
  ASSERT_TRUE(fell) << run_->stderr_text();

  // Z tries the same level again: a fresh dragon, no banner.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  hold("z", 150);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const Picture retry = shot();
  EXPECT_GT(count(retry, 100, 100, 924, 700, green), 200000);
  EXPECT_FALSE(banner(retry));
  EXPECT_LT(hud_line(level2, retry), 8);
  EXPECT_LT(changed(level2, retry, 20, 16, 120, 36), 20);  // "Жизнь 100" again

  key("Escape");
  key("y");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_TRUE(is_menu(shot()));
  quit_through_exit();
  const std::string ini = read_file(dir_ / "gromvale.ini");
  EXPECT_NE(ini.find("[Vars]\r\nVar0=level;1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Campaign=102030\r\n"), std::string::npos) << ini;
}

// Leaving through the main menu's "Выход" keeps the session: the practice
// menu's choices and the volumes (changed with the numeric pad's keys) are in
// "gromvale.ini", the log is written, and the next start opens on the menu
// with the same choices shown and the volumes it left.
TEST_F(SamplePlay, ExitKeepsTheMenusAndSettingsForTheNextStart) {
  std::ofstream(dir_ / "gromvale.ini", std::ios::binary)
      << "[Profile]\r\nShow Help=0\r\n[Sound]\r\nMusic Volume=100\r\n";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(is_menu(shot()));
  key("KP_Divide");  // music 100 - 8
  key("KP_Add");     // effects 200 + 8
  key("Return");     // "Играть: Практика": its switch menu
  // The cases' column right of the labels, one line per switch.
  const Picture before = shot();
  key("Right");  // "Противники": "двое"
  key("Down");
  key("Left");   // "Бесы": "нет"
  const Picture after = shot();
  EXPECT_GT(changed(before, after, 520, 284, 720, 340), 60);
  key("Escape");
  quit_through_exit();
  std::string ini = read_file(dir_ / "gromvale.ini");
  EXPECT_NE(ini.find("Train=122031\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Music Volume=92\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Sound Volume=208\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Show Help=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(read_file(dir_ / "fc_log.txt").find("QEL AMX DUMP"), std::string::npos);

  // The next start: the menu at once, the practice menu as it was left.
  fs::remove(dir_ / "fc_log.txt");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(is_menu(shot()));
  key("Return");
  const Picture again = shot();
  EXPECT_LT(changed(after, again, 520, 284, 720, 340), 30);
  key("Escape");
  key("KP_Divide");  // from the 92 it read back
  quit_through_exit();
  ini = read_file(dir_ / "gromvale.ini");
  EXPECT_NE(ini.find("Train=122031\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Music Volume=84\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Sound Volume=208\r\n"), std::string::npos) << ini;
  EXPECT_NE(read_file(dir_ / "fc_log.txt").find("QEL AMX DUMP"), std::string::npos);
}

}  // namespace
