// The start-up on the sample data, from the click on "Start!" to the first
// main-menu frame on the screen: the click's handler runs as the program
// runs it, on a real window, in a copy of the generated sample data (build
// the target sample_data first) whose settings file turns the help pages
// at start off.
//
// Each start-up runs in a process of its own (the start-up builds the
// program's one engine tree, its pools and its script tables once), and the
// figures are the medians over the runs. The stages are taken from what the
// start-up shows on the way: the GL set-up ends with the view's first
// viewport, and every console line is a redraw shown with a buffer swap,
// so the swaps of the console's lines mark where the font and pictures, the
// console, the pools, the compiling of the scripts with their resource
// requests, the constructor and the checks end. The last stage restores
// the menus and draws and shows the front end's first frame.
//
// It needs a display (run it under Xvfb); without one it says so and skips.
//
// Target: the whole start-up under 0.5 s at the median.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"

#include "engine/console.h"
#include "engine/display.h"
#include "game/frontend.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/highscore.h"
#include "game/natives.h"
#include "platform/window.h"
#include "platform/dialog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- what one start-up shows

// The moments of one start-up, in seconds from the click.
struct Timeline {
  double viewport = -1;  // the first viewport after the click: the GL set-up done
  int swaps = 0;
  double swap_time = 0;  // spent showing frames (the swaps themselves)
  double frame_time = 0;  // spent drawing and showing them, from their clear to their swap's end
  struct Mark {
    char line[64];  // the console's last line when the frame was shown
    double begin, end;
  } marks[128];
  double end = -1;  // the first main-menu frame shown
  char failure[128] = {};
};

Timeline g_line;
double g_click = 0;
bool g_recording = false;
double g_cleared = -1;  // the screen's last clear since the last swap

void note_swap(double begin, double end) {
  if (!g_recording) return;
  ++g_line.swaps;
  g_line.swap_time += end - begin;
  g_line.frame_time += end - (g_cleared >= 0 ? g_cleared : begin);
  g_cleared = -1;
  if (g_line.swaps > int(std::size(g_line.marks))) return;
  Timeline::Mark& m = g_line.marks[g_line.swaps - 1];
  m.line[0] = 0;
  if (IC_Console && IC_Console->count > 0)
    std::snprintf(m.line, sizeof m.line, "%s", IC_Console->lines[IC_Console->count - 1]);
  m.begin = begin - g_click;
  m.end = end - g_click;
}

// Thrown once the first main-menu frame is on the screen: it ends the main
// loop and the click's handler with it.
struct FirstFrameShown {};

int32_t first_front_end_frame() {
  const int32_t screen = M_FrontEndScreen;
  M_DoFrontEnd();
  G_SwapBuffers();
  g_line.end = now() - g_click;
  g_recording = false;
  if (screen != FE_MAIN_MENU)
    std::snprintf(g_line.failure, sizeof g_line.failure, "the front end opened on screen %d",
                  int(screen));
  throw FirstFrameShown{};
}

}  // namespace

// The start-up's buffer swaps, clears and viewports pass through here on their way
// to the libraries, so that their moments are known.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  const double begin = now();
  real(window);
  note_swap(begin, now());
}

extern "C" void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  using Viewport = void (*)(GLint, GLint, GLsizei, GLsizei);
  static Viewport real = reinterpret_cast<Viewport>(dlsym(RTLD_NEXT, "glViewport"));
  if (g_recording && g_line.viewport < 0) g_line.viewport = now() - g_click;
  real(x, y, width, height);
}

extern "C" void glClear(GLbitfield mask) {
  using Clear = void (*)(GLbitfield);
  static Clear real = reinterpret_cast<Clear>(dlsym(RTLD_NEXT, "glClear"));
  if (g_recording && g_cleared < 0) g_cleared = now();
  real(mask);
}

namespace {

// One start-up in this process, as the program makes it: the launcher form
// and its window, then the click.
void start_up() {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::setenv("OSTRUN_DIALOGS", "stderr", 1);
  pf_set_app_title("Gromvale War 1.00");
  NativesUnit_InitStatics();
  HS_InitStatics();
  GP_InitStatics();
  static TForm1 form;  // the process ends without tearing the game down
  Form1 = &form;
  if (!pf_window_open(form.form.caption, form.form.width, form.form.height)) {
    std::snprintf(g_line.failure, sizeof g_line.failure, "no window");
    return;
  }
  GU_Sys.front_end = first_front_end_frame;
  g_click = now();
  g_recording = true;
  try {
    form.B_StartClick();
  } catch (const FirstFrameShown&) {
    return;
  }
  g_recording = false;
  std::snprintf(g_line.failure, sizeof g_line.failure, "the start-up gave up: %s",
                IC_Console && IC_Console->count ? IC_Console->lines[IC_Console->count - 1] : "");
}

// Runs one start-up in a child process; false with the reason when it could not.
bool run_once(Timeline& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    // The scripts print on standard output; the report keeps it for itself.
    if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
    start_up();
    const char* p = reinterpret_cast<const char*>(&g_line);
    size_t left = sizeof g_line;
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  char* p = reinterpret_cast<char*>(&out);
  size_t got = 0;
  while (got < sizeof out) {
    const ssize_t n = read(fds[0], p + got, sizeof out - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof out) {
    std::snprintf(out.failure, sizeof out.failure, "the start-up process ended early (status %d)",
                  status);
    return false;
  }
  return out.failure[0] == 0;
}

// ---------------------------------------------------------------- the stages

// The end of the frame that showed the first console line starting with
// `prefix` (the colour codes left out), or -1.
double shown(const Timeline& t, const char* prefix, bool begin = false) {
  const int n = std::min(t.swaps, int(std::size(t.marks)));
  for (int i = 0; i < n; ++i) {
    const char* line = t.marks[i].line;
    while (*line > 0 && *line < 16) ++line;
    if (std::strncmp(line, prefix, std::strlen(prefix)) == 0)
      return begin ? t.marks[i].begin : t.marks[i].end;
  }
  return -1;
}

struct Stage {
  const char* name;
  double (*end)(const Timeline&);
};

const Stage kStages[] = {
    {"GL set-up", [](const Timeline& t) { return t.viewport; }},
    {"sound, font and pictures", [](const Timeline& t) { return shown(t, "** Gromvale War", true); }},
    {"console", [](const Timeline& t) { return shown(t, "** Primary initialization"); }},
    {"pools", [](const Timeline& t) { return shown(t, "Compiling game logic scripts"); }},
    {"scripts and resources", [](const Timeline& t) { return shown(t, "Executing GEN_INIT"); }},
    {"constructor", [](const Timeline& t) { return shown(t, "Performing final checks"); }},
    {"checks", [](const Timeline& t) { return shown(t, "** Initialization successful"); }},
    {"menus and first menu frame", [](const Timeline& t) { return t.end; }},
};

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kRuns;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
  if (!std::getenv("DISPLAY")) {
    std::printf("start-up: skipped, no display (run it under Xvfb)\n");
    return 0;
  }
  const fs::path source = OSTRUN_SAMPLE_DIR;
  if (!fs::is_directory(source / "scripts")) {
    std::printf("start-up: skipped, no sample data: build the target sample_data\n");
    return 0;
  }
  const fs::path data =
      fs::temp_directory_path() / ("ostrun_bench_startup_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::copy(source, data, fs::copy_options::recursive);
  if (std::FILE* ini = std::fopen((data / "gromvale.ini").c_str(), "wb")) {
    std::fputs("[Profile]\r\nShow Help=0\r\n", ini);
    std::fclose(ini);
  }
  const fs::path start = fs::current_path();
  fs::current_path(data);

  std::vector<Timeline> lines;
  for (int i = 0; i < runs; ++i) {
    Timeline t;
    if (!run_once(t)) {
      std::printf("start-up: %s\n", t.failure[0] ? t.failure : "failed");
      break;
    }
    lines.push_back(t);
  }
  fs::current_path(start);
  fs::remove_all(data);
  if (lines.empty()) return 1;

  std::printf("start-up from the click to the first main-menu frame, median of %zu runs:\n",
              lines.size());
  std::printf("  %-28s %8s %11s %7s %13s\n", "stage", "ms", "ends at ms", "frames",
              "ms in swaps");
  for (const Stage& s : kStages) {
    std::vector<double> at, took, frames, in_swaps;
    for (const Timeline& t : lines) {
      if (s.end(t) < 0) continue;
      double prev = 0;
      for (const Stage* p = kStages; p != &s; ++p)
        if (p->end(t) >= 0) prev = p->end(t);
      at.push_back(s.end(t) * 1000);
      took.push_back((s.end(t) - prev) * 1000);
      // The frames shown within the stage, and the time their swaps took.
      double n = 0, ms = 0;
      for (int i = 0; i < std::min(t.swaps, int(std::size(t.marks))); ++i)
        if (t.marks[i].end > prev && t.marks[i].end <= s.end(t)) {
          ++n;
          ms += (t.marks[i].end - std::max(t.marks[i].begin, prev)) * 1000;
        }
      frames.push_back(n);
      in_swaps.push_back(ms);
    }
    if (at.empty()) {
      std::printf("  %-28s %8s\n", s.name, "-");
      continue;
    }
    std::printf("  %-28s %8.1f %11.1f %7.0f %13.1f\n", s.name, median(took), median(at),
                median(frames), median(in_swaps));
  }
  std::vector<double> swaps, swap_ms, frame_ms, total;
  for (const Timeline& t : lines) {
    swaps.push_back(t.swaps);
    swap_ms.push_back(t.swap_time * 1000);
    frame_ms.push_back(t.frame_time * 1000);
    total.push_back(t.end);
  }
  std::printf("  frames shown on the way: %.0f, %.1f ms in drawing and showing them, %.1f ms of "
              "it in their swaps\n",
              median(swaps), median(frame_ms), median(swap_ms));
  std::printf("\n");
  bench::verdict("start-up median", median(total), 0.5, "s");
  return 0;
}
