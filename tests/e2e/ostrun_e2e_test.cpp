// Ostrun driven as a player drives it: the launcher comes up, "Start!" is
// clicked with xdotool, the game reaches its main menu, the window is closed
// with Alt+F4, and the files the run leaves behind are checked.
#include "e2e_run.h"

namespace {

using namespace e2e;

TEST_F(OstrunE2E, SampleGameReachesTheMainMenu) {
  if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game (scripts/base.qel)";
  // A returning player: the help has been seen, the front-end opens on the menu.
  std::ofstream(dir_ / "gromvale.ini", std::ios::binary) << "[Profile]\r\nShow Help=0\r\n";
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  std::string w = run.window();
  ASSERT_FALSE(w.empty()) << run.stderr_text();
  EXPECT_EQ(geometry(w), "318x274");
  ASSERT_TRUE(click_start(run, w)) << run.stderr_text();
  ASSERT_TRUE(wait_for([&] { return geometry(w) == "1024x768"; }, 20))
      << geometry(w) << "\n" << run.stderr_text();

  // F11 is answered only by the main loop, so the screenshot shows that the
  // start-up ran through to the menu.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  sh("xdotool key --window " + w + " F11");
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir_ / "screen00.jpg"); }, 20)) << run.stderr_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Picture shot;
  ASSERT_TRUE(read_jpeg(dir_ / "screen00.jpg", shot));
  EXPECT_EQ(shot.width, 1024);
  EXPECT_EQ(shot.height, 768);
  // The menu's items stand in light text, centred, from y = 256 in steps of
  // 20, whatever background the game drew under them; item 0, the selected
  // one, pulses and may be dim.
  auto bright_in = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (shot.brightness(x, y) > 150) ++n;
    return n;
  };
  for (int i = 1; i < 7; ++i) {
    int y = 256 + 20 * i;
    EXPECT_GT(bright_in(412, y, 612, y + 16), 40) << "item " << i;
    EXPECT_LT(bright_in(40, y, 240, y + 16), 20) << "left of item " << i;
  }

  sh("xdotool key --window " + w + " alt+F4");
  EXPECT_EQ(run.wait_exit(20), 0) << run.stderr_text();

  std::string ini = read_file(dir_ / "gromvale.ini");
  EXPECT_EQ(ini.find("[Profile]\r\nShow Help=0\r\n"), 0u) << ini;
  EXPECT_NE(ini.find("[Display]\r\nFull Screen=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Resolution Index=2\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Show Help=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("NameIm=\xCF\xF0\xEE\xF1\xF2\xEE \xC4\xF0\xE0\xEA\xEE\xED\r\n"),
            std::string::npos)
      << ini;
  std::string hsc = read_file(dir_ / "gromvale.hsc");
  for (int n = 0; n < 8; ++n)
    EXPECT_NE(hsc.find("[" + std::to_string(n) + "]\r\nname0="), std::string::npos) << n;
  std::string fc = read_file(dir_ / "fc_log.txt");
  EXPECT_NE(fc.find("QEL AMX DUMP"), std::string::npos);
  EXPECT_NE(fc.find("Engine call trace:"), std::string::npos);
}

TEST_F(OstrunE2E, AGameLogicThatFailsLeavesTheWindowUntilAltF4) {
  // Pictures and a script that compiles but sets up no game: the start-up
  // stops after its console lines, and the window waits for Alt+F4.
  make_data_dir(dir_, true);
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  std::string w = run.window();
  ASSERT_FALSE(w.empty()) << run.stderr_text();
  EXPECT_EQ(geometry(w), "318x274");
  ASSERT_TRUE(click_start(run, w)) << run.stderr_text();
  ASSERT_TRUE(wait_for([&] { return geometry(w) == "1024x768"; }, 20))
      << geometry(w) << "\n" << run.stderr_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(run.has_exited()) << run.stderr_text();

  sh("xdotool key --window " + w + " alt+F4");
  EXPECT_EQ(run.wait_exit(20), 0) << run.stderr_text();
  // No finished start-up: the settings and high scores are not stored, but
  // closing writes the machine's dump and the engine call trace.
  EXPECT_FALSE(fs::exists(dir_ / "gromvale.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "gromvale.hsc"));
  std::string fc = read_file(dir_ / "fc_log.txt");
  EXPECT_NE(fc.find("QEL AMX DUMP"), std::string::npos) << fc;
  EXPECT_NE(fc.find("Engine call trace:"), std::string::npos) << fc;
}

TEST_F(OstrunE2E, MissingFontShowsItsMessageAndEnds) {
  make_data_dir(dir_, false);
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  std::string w = run.window();
  ASSERT_FALSE(w.empty()) << run.stderr_text();
  ASSERT_TRUE(click_start(run, w)) << run.stderr_text();
  EXPECT_EQ(run.wait_exit(20), 0) << run.stderr_text();
  EXPECT_NE(run.stderr_text().find("Failed to load main font image (graf/font.bmp)"),
            std::string::npos)
      << run.stderr_text();
  // The start-up did not finish: no settings are stored.
  EXPECT_FALSE(fs::exists(dir_ / "gromvale.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "gromvale.hsc"));
  EXPECT_TRUE(fs::exists(dir_ / "fc_log.txt"));
}

}  // namespace
