// Ostrun driven as a player drives it: the launcher comes up, "Start!" is
// clicked with xdotool, the game reaches its main menu, the window is closed
// with Alt+F4, and the files the run leaves behind are checked. Some runs go
// on a desktop of their own with a window manager (openbox), to see where the
// game window really lands and what it does with the pointer.
#include "e2e_run.h"

namespace {

using namespace e2e;

TEST_F(OstrunE2E, SampleGameReachesTheMainMenu) {
  if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game (scripts/base.qel)";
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

// A constructor that never returns: the start-up console would freeze for good.
void write_endless_constructor(const fs::path& dir) {
  std::ofstream(dir / "scripts" / "base.qel")
      << "func f() { for (;;;) { } }\n"
         "func init() { f; }\n"
         "const { GEN_INIT_CONSTRUCTOR = <func>\"init\"; }\n";
}

// Clicks "Start!" on a fresh data folder and waits for the game view.
std::string start_game(OstrunRun& run) {
  std::string w = run.window();
  if (w.empty() || !click_start(run, w)) return "";
  if (!wait_for([&] { return geometry(w) == "1024x768"; }, 20)) return "";
  return w;
}

TEST_F(OstrunE2E, SigtermEndsAScriptThatNeverReturns) {
  make_data_dir(dir_, true);
  write_endless_constructor(dir_);
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  ASSERT_FALSE(start_game(run).empty()) << run.stderr_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(run.has_exited()) << run.stderr_text();
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait_exit(5), 0) << run.stderr_text();
  // The run was stopped through the machine's error path, in the constructor,
  // and the close wrote its logs.
  std::string dump = read_file(dir_ / "$qel_ct.txt");
  EXPECT_NE(dump.find("script, from main: init"), std::string::npos) << dump;
  EXPECT_NE(dump.find("script, from script: f"), std::string::npos) << dump;
  EXPECT_NE(read_file(dir_ / "fc_log.txt").find("QEL AMX DUMP"), std::string::npos);
}

TEST_F(OstrunE2E, AScriptThatNeverReturnsIsStoppedAndAltF4Closes) {
  make_data_dir(dir_, true);
  write_endless_constructor(dir_);
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  const std::string w = start_game(run);
  ASSERT_FALSE(w.empty()) << run.stderr_text();
  const auto begun = std::chrono::steady_clock::now();
  // The run's watch stops the constructor after its 10 seconds: the start-up
  // fails with its usual lines and the window waits for Alt+F4.
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir_ / "$qel_ct.txt"); }, 25)) << run.stderr_text();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(8));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(run.has_exited()) << run.stderr_text();
  sh("xdotool key --window " + w + " alt+F4");
  EXPECT_EQ(run.wait_exit(5), 0) << run.stderr_text();
  EXPECT_NE(read_file(dir_ / "$qel_ct.txt").find("script, from script: f"), std::string::npos);
}

TEST_F(OstrunE2E, SigtermInTheMenuSavesTheSession) {
  if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game (scripts/base.qel)";
  std::ofstream(dir_ / "gromvale.ini", std::ios::binary) << "[Profile]\r\nShow Help=0\r\n";
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  ASSERT_FALSE(start_game(run).empty()) << run.stderr_text();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  run.signal(SIGINT);
  EXPECT_EQ(run.wait_exit(5), 0) << run.stderr_text();
  std::string ini = read_file(dir_ / "gromvale.ini");
  EXPECT_NE(ini.find("[Display]\r\nFull Screen=0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Resolution Index=2\r\n"), std::string::npos) << ini;
  EXPECT_TRUE(fs::exists(dir_ / "gromvale.hsc"));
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


// ---------------------------------------------------------------------------
// A desktop of its own: an Xvfb server and openbox on it. While it lives,
// DISPLAY names it, so the game and xdotool run there.
// ---------------------------------------------------------------------------

class WindowManagerDesktop {
 public:
  WindowManagerDesktop() {
    if (sh("command -v Xvfb").empty() || sh("command -v openbox").empty() ||
        sh("command -v xwininfo").empty())
      return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    xvfb_ = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (xvfb_ <= 0 || number.empty()) return;
    if (const char* d = std::getenv("DISPLAY")) old_display_ = d;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    x_ = XOpenDisplay(nullptr);
    if (!x_) return;
    openbox_ = spawn({"openbox", "--sm-disable"});
    // The manager is up once it has announced itself on the root window.
    Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    ready_ = wait_for([&] {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, left = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, AnyPropertyType, &type,
                         &format, &n, &left, &data);
      if (data) XFree(data);
      return n == 1;
    }, 10);
  }
  ~WindowManagerDesktop() {
    if (x_) XCloseDisplay(x_);
    for (pid_t pid : {openbox_, xvfb_})
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    if (old_display_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", old_display_.c_str(), 1);
  }
  bool ready() const { return ready_; }
  Display* x() const { return x_; }

  // The colour on the screen at (x, y).
  RGB pixel(int x, int y) const {
    XImage* img = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return {0, 0, 0};
    unsigned long v = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }

 private:
  static pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  pid_t xvfb_ = -1, openbox_ = -1;
  Display* x_ = nullptr;
  bool ready_ = false;
  std::string old_display_;
};

// The client area's position and size on the screen, as xwininfo reports them.
struct ClientArea {
  int left = -1, top = -1, width = 0, height = 0;
  bool operator==(const ClientArea&) const = default;
};

ClientArea client_area(const std::string& w) {
  std::string info = sh("xwininfo -id " + w + " 2>/dev/null");
  auto value = [&](const char* label) {
    auto pos = info.find(label);
    return pos == std::string::npos ? -1 : std::atoi(info.c_str() + pos + std::strlen(label));
  };
  return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
          value("Height:")};
}

std::ostream& operator<<(std::ostream& o, const ClientArea& a) {
  return o << a.width << "x" << a.height << "+" << a.left << "+" << a.top;
}

bool near(RGB a, RGB b) {
  return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}


std::pair<int, int> pointer() {
  std::string s = sh("xdotool getmouselocation --shell 2>/dev/null");
  auto x = s.find("X="), y = s.find("Y=");
  if (x == std::string::npos || y == std::string::npos) return {-1, -1};
  return {std::atoi(s.c_str() + x + 2), std::atoi(s.c_str() + y + 2)};
}

class OstrunUnderWindowManager : public OstrunE2E {
 protected:
  void SetUp() override {
    OstrunE2E::SetUp();
    if (IsSkipped()) return;
    desktop_ = std::make_unique<WindowManagerDesktop>();
    if (!desktop_->ready()) GTEST_SKIP() << "needs Xvfb, openbox and xwininfo";
  }
  void TearDown() override {
    desktop_.reset();
    OstrunE2E::TearDown();
  }
  std::unique_ptr<WindowManagerDesktop> desktop_;
};

// At every size the launcher offers, and in full screen at the desktop's
// size, the client area starts at the screen's top left corner and ends at
// the mode's size: the band the loading picture has along the virtual
// screen's top edge shows in the screen's first row, its body reaches the
// last row and column of the mode, and the desktop shows beyond.
TEST_F(OstrunUnderWindowManager, TheGameWindowCoversExactlyItsAreaAtEverySize) {
  const RGB band{250, 220, 0}, body{20, 40, 160};
  struct Case {
    int index;
    bool full_screen;
    ClientArea mode;
  };
  const Case cases[] = {{0, false, {0, 0, 640, 480}},
                        {1, false, {0, 0, 800, 600}},
                        {2, false, {0, 0, 1024, 768}},
                        {3, false, {0, 0, 1280, 1024}},
                        {3, true, {0, 0, 1280, 1024}}};
  for (const auto& [index, full_screen, mode] : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode << (full_screen ? " full screen" : ""));
    make_data_dir(dir_, true);
    write_font_bmp(dir_ / "graf" / "font.bmp", true);  // the console's lines draw nothing
    write_jpeg(dir_ / "graf" / "loading.jpg", 1024, 768,
               [&](int, int y) { return y < 24 ? band : body; });
    std::ofstream(dir_ / "gromvale.ini", std::ios::binary)
        << "[Display]\r\nFull Screen=" << full_screen << "\r\nResolution Index=" << index << "\r\n";
    OstrunRun run(dir_);
    ASSERT_TRUE(run.started());
    std::string w = run.window();
    ASSERT_FALSE(w.empty()) << run.stderr_text();
    ASSERT_TRUE(click_start(run, w)) << run.stderr_text();
    EXPECT_TRUE(wait_for([&] { return client_area(w) == mode; }, 10)) << client_area(w);
    // The start-up stops after the console's lines, which stay on the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(client_area(w), mode);
    EXPECT_TRUE(near(desktop_->pixel(0, 0), band)) << desktop_->pixel(0, 0);
    EXPECT_TRUE(near(desktop_->pixel(mode.width - 1, 0), band));
    EXPECT_TRUE(near(desktop_->pixel(0, mode.height - 1), body)) << desktop_->pixel(0, mode.height - 1);
    EXPECT_TRUE(near(desktop_->pixel(mode.width - 1, mode.height - 1), body));
    if (mode.width < 1280) {
      RGB beyond = desktop_->pixel(mode.width + 2, mode.height / 2);
      EXPECT_FALSE(near(beyond, band) || near(beyond, body)) << beyond;
    }
    sh("xdotool key --window " + w + " alt+F4");
    EXPECT_EQ(run.wait_exit(20), 0) << run.stderr_text();
  }
}

// The main loop holds the pointer at the window's centre while the window has
// the focus, lets it go as soon as another window takes the focus, and takes
// it again when the focus comes back.
TEST_F(OstrunUnderWindowManager, ThePointerIsHeldOnlyWhileTheWindowHasTheFocus) {
  if (!copy_sample_game(dir_)) GTEST_SKIP() << "the build has generated no sample game (scripts/base.qel)";
  OstrunRun run(dir_);
  ASSERT_TRUE(run.started());
  std::string w = run.window();
  ASSERT_FALSE(w.empty()) << run.stderr_text();
  ASSERT_TRUE(click_start(run, w)) << run.stderr_text();
  const ClientArea mode{0, 0, 1024, 768};
  ASSERT_TRUE(wait_for([&] { return client_area(w) == mode; }, 20)) << client_area(w);
  const std::pair<int, int> centre{512, 384}, away{1200, 1000};
  sh("xdotool mousemove 700 500");
  EXPECT_TRUE(wait_for([&] { return pointer() == centre; }, 10)) << pointer().first << "," << pointer().second;

  // Another program's window takes the focus.
  Display* x = desktop_->x();
  Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 1100, 900, 150, 100, 0, 0, 0xFFFFFF);
  XStoreName(x, other, "another program");
  XMapWindow(x, other);
  XFlush(x);
  std::string o = std::to_string(other);
  ASSERT_TRUE(wait_for([&] { return !sh("xwininfo -id " + o + " | grep IsViewable").empty(); }, 10));
  sh("xdotool windowactivate --sync " + o);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  sh("xdotool mousemove " + std::to_string(away.first) + " " + std::to_string(away.second));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a dozen frames
  EXPECT_EQ(pointer(), away);

  sh("xdotool windowactivate --sync " + w);
  EXPECT_TRUE(wait_for([&] { return pointer() == centre; }, 10)) << pointer().first << "," << pointer().second;
  XDestroyWindow(x, other);
  XFlush(x);

  sh("xdotool key --window " + w + " alt+F4");
  EXPECT_EQ(run.wait_exit(20), 0) << run.stderr_text();
}

}  // namespace
