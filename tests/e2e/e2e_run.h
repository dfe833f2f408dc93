// What the end-to-end tests share: the game started as a player starts it
// (its own process, under the display the test runs in), xdotool to drive
// it, the launcher's Start, the data directories and the JPEG shots the game
// writes.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros such as None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {


inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command and gives its standard output.
inline std::string sh(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct RGB {
  uint8_t r, g, b;
};

// A JPEG whose pixel (x, y) is pixel(x, y).
inline std::ostream& operator<<(std::ostream& o, RGB c) {
  return o << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

inline void write_jpeg(const fs::path& path, int w, int h, const std::function<RGB(int, int)>& pixel) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(std::size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      RGB p = pixel(x, int(c.next_scanline));
      row[std::size_t(x) * 3] = p.r;
      row[std::size_t(x) * 3 + 1] = p.g;
      row[std::size_t(x) * 3 + 2] = p.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// A picture in checks of 16 pixels around the colour (r, g, b).
inline void write_jpeg(const fs::path& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  write_jpeg(path, w, h, [=](int x, int y) {
    return RGB{uint8_t(r ^ (x & 0x10)), g, uint8_t(b ^ (y & 0x10))};
  });
}

// A 256 x 256 font sheet: white blocks on black, one per glyph cell, or only
// black (every glyph transparent) when blank.
inline void write_font_bmp(const fs::path& path, bool blank = false) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 24, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  for (int cy = 0; cy < 16 && !blank; ++cy)
    for (int cx = 0; cx < 16; ++cx) {
      SDL_Rect r{cx * 16 + 2, cy * 16 + 2, 6 + (cx + cy) % 7, 11};
      SDL_FillRect(s, &r, SDL_MapRGB(s->format, 255, 255, 255));
    }
  ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
  SDL_FreeSurface(s);
}

// The data directory of a tiny game: the fixed pictures and the scripts.
inline void make_data_dir(const fs::path& dir, bool with_font) {
  fs::remove_all(dir);
  fs::create_directories(dir / "graf");
  fs::create_directories(dir / "scripts");
  fs::create_directories(dir / "pals");
  if (with_font) write_font_bmp(dir / "graf" / "font.bmp");
  write_jpeg(dir / "graf" / "loading.jpg", 320, 240, 40, 60, 90);
  const char* credits[] = {"vosk.jpg", "brell.jpg", "pruna.jpg", "siveh.jpg"};
  for (const char* c : credits) write_jpeg(dir / "graf" / c, 64, 48, 200, 100, 50);
  std::ofstream(dir / "scripts" / "base.qel") << "// an empty game\n";
}

class OstrunRun {
 public:
  explicit OstrunRun(const fs::path& dir) : dir_(dir) {
    std::string exe = std::string(OSTRUN_BINARY_DIR) + "/ostrun";
    std::string err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // What the scripts print goes to standard output every frame: not into the test's log.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
    env_store.emplace_back("SDL_AUDIODRIVER=dummy");
    env_store.emplace_back("OSTRUN_DIALOGS=stderr");
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), nullptr};
    fs::path old = fs::current_path();
    fs::current_path(dir);
    int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data());
    fs::current_path(old);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
  }
  ~OstrunRun() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // The launcher's window id, once it is mapped.
  std::string window(int seconds = 20) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string w = sh("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                         " --name '^Gromvale War 1.00$' 2>/dev/null | head -1");
      if (!w.empty()) {
        // Let the launcher draw itself and take input.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return w;
      }
      if (has_exited()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
  bool has_exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return exited_;
  }
  // Waits for the program to end; its exit code, or -1 on a timeout or a signal.
  int wait_exit(int seconds) {
    for (int i = 0; i < seconds * 10 && !has_exited(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!has_exited()) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string stderr_text() const { return read_file(dir_ / "stderr.txt"); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

inline bool wait_for(const std::function<bool()>& cond, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return cond();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int brightness(int x, int y) const {
    const uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return (p[0] + p[1] + p[2]) / 3;
  }
};

inline bool read_jpeg(const fs::path& path, Picture& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  out.width = int(d.output_width);
  out.height = int(d.output_height);
  out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out.rgb[std::size_t(d.output_scanline) * std::size_t(out.width) * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return true;
}

inline std::string geometry(const std::string& w) {
  std::string g = sh("xdotool getwindowgeometry " + w + " 2>/dev/null | grep Geometry");
  auto pos = g.find("Geometry: ");
  return pos == std::string::npos ? "" : g.substr(pos + 10);
}

// Clicks "Start!" (at 216, 208, 89 x 17) until the window leaves the launcher
// or the program ends; a click that comes too early is simply repeated, and
// clicks after the start reach no control.
inline bool click_start(OstrunRun& run, const std::string& w) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    sh("xdotool windowraise " + w + " mousemove --window " + w + " 260 216 click 1");
    if (wait_for([&] { return geometry(w) != "318x274" || run.has_exited(); }, 2)) return true;
  }
  return false;
}

class OstrunE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (sh("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
    dir_ = fs::temp_directory_path() / ("ostrun_e2e_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty() && !std::getenv("OSTRUN_E2E_KEEP")) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Copies the data directory the build generated for the sample game, without
// what a player left there. A returning player has seen the help, so the
// front-end opens on the menu.
inline bool copy_sample_game(const fs::path& to) {
  fs::path from = fs::path(OSTRUN_SAMPLE_DIR);
  if (!fs::exists(from / "scripts" / "base.qel")) return false;
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
  for (const char* f : {"gromvale.ini", "gromvale.hsc", "fc_log.txt", "ct_log.txt", "screen00.jpg", ".generated"})
    fs::remove(to / f);
  std::ofstream(to / "gromvale.ini", std::ios::binary) << "[Profile]\r\nShow Help=0\r\n";
  return true;
}

}  // namespace e2e
