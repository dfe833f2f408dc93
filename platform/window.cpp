#include "platform/window.h"

#include <SDL.h>

#include "platform/cp1251.h"

struct PF_Window {
  SDL_Window* sdl = nullptr;
  bool full_screen = false;
};

struct PF_GLContext {
  SDL_GLContext sdl = nullptr;
};

namespace {

PF_Window g_window;

bool video_up() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void request_pixel_format() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
}

// Whether a mode's depth is the asked one (15 or 16 bits for 16; 24 or 32 for 32).
bool exact_depth(Uint32 format, int bits_per_pixel) {
  int bits = SDL_BITSPERPIXEL(format);
  return (bits_per_pixel == 16 && (bits == 15 || bits == 16)) ||
         (bits_per_pixel == 32 && (bits == 24 || bits == 32));
}

// A mode of the size at the asked depth, else at the desktop's depth. The
// list comes best refresh first, so the first fitting entry is taken.
bool find_mode(int width, int height, int bits_per_pixel, SDL_DisplayMode& found) {
  if (bits_per_pixel != 16 && bits_per_pixel != 32) return false;
  if (!video_up()) return false;
  int display = g_window.sdl ? SDL_GetWindowDisplayIndex(g_window.sdl) : 0;
  if (display < 0) display = 0;
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
  bool have_fallback = false;
  int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w != width || m.h != height) continue;
    if (exact_depth(m.format, bits_per_pixel)) {
      found = m;
      return true;
    }
    if (!have_fallback && SDL_BITSPERPIXEL(m.format) == SDL_BITSPERPIXEL(desktop.format)) {
      found = m;
      have_fallback = true;
    }
  }
  return have_fallback;
}

// Lets the window system, and a window manager when one runs, act on what
// was asked: pumps its messages (they stay queued for pf_pump_messages) until
// `done` holds or `ms` milliseconds have passed. True when `done` held.
template <class Done>
bool settle(Done done, Uint32 ms) {
  Uint64 until = SDL_GetTicks64() + ms;
  for (;;) {
    SDL_PumpEvents();
    if (done()) return true;
    if (SDL_GetTicks64() >= until) return false;
    SDL_Delay(2);
  }
}

// The frame a window manager draws around the window, as it last reported it.
bool frame_is(bool none) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(g_window.sdl, &top, &left, &bottom, &right) != 0) return true;
  return (top == 0 && left == 0 && bottom == 0 && right == 0) == none;
}

bool at_position(int left, int top) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(g_window.sdl, &x, &y);
  return x == left && y == top;
}

bool drawable_is(int width, int height) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_window.sdl, &w, &h);
  return w == width && h == height;
}

}  // namespace

PF_Window* pf_window_open(std::string_view title1251, int width, int height) {
  if (g_window.sdl) return &g_window;
  if (!video_up()) return nullptr;
  request_pixel_format();
  std::string title = cp1251::to_utf8(title1251);
  g_window.sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  g_window.full_screen = false;
  return g_window.sdl ? &g_window : nullptr;
}

PF_Window* pf_window() { return g_window.sdl ? &g_window : nullptr; }

void pf_window_close() {
  if (!g_window.sdl) return;
  pf_display_mode_restore();
  SDL_DestroyWindow(g_window.sdl);
  g_window.sdl = nullptr;
}

void pf_window_set_title(std::string_view title1251) {
  if (!g_window.sdl) return;
  std::string title = cp1251::to_utf8(title1251);
  SDL_SetWindowTitle(g_window.sdl, title.c_str());
}

// A window manager takes its frame away some time after the request, and a
// move asked before that would still allow for the old title bar: the frame
// is awaited here, so the next move places the client area itself.
void pf_window_set_borderless(bool borderless) {
  if (!g_window.sdl) return;
  SDL_SetWindowBordered(g_window.sdl, borderless ? SDL_FALSE : SDL_TRUE);
  if (borderless) settle([] { return frame_is(true); }, 1000);
}

// The client area's top left corner goes to (left, top). When the window
// manager placed it elsewhere (a frame it still counted), the move is asked
// again by the difference.
void pf_window_set_position(int left, int top) {
  if (!g_window.sdl || g_window.full_screen) return;
  int ask_x = left, ask_y = top;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SDL_SetWindowPosition(g_window.sdl, ask_x, ask_y);
    if (settle([=] { return at_position(left, top); }, 500)) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(g_window.sdl, &x, &y);
    ask_x += left - x;
    ask_y += top - y;
  }
}

void pf_window_set_size(int width, int height) {
  if (!g_window.sdl) return;
  SDL_SetWindowSize(g_window.sdl, width, height);
  if (!g_window.full_screen) settle([=] { return drawable_is(width, height); }, 500);
}

void pf_window_get_size(int& width, int& height) {
  width = height = 0;
  if (!g_window.sdl) return;
  SDL_PumpEvents();
  SDL_GL_GetDrawableSize(g_window.sdl, &width, &height);
}

void pf_window_get_position(int& left, int& top) {
  left = top = 0;
  if (g_window.sdl) SDL_GetWindowPosition(g_window.sdl, &left, &top);
}

void pf_window_show(bool visible) {
  if (!g_window.sdl) return;
  if (visible)
    SDL_ShowWindow(g_window.sdl);
  else
    SDL_HideWindow(g_window.sdl);
}

bool pf_window_has_focus() {
  return g_window.sdl && (SDL_GetWindowFlags(g_window.sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool pf_display_mode_test(int width, int height, int bits_per_pixel) {
  SDL_DisplayMode m{};
  return find_mode(width, height, bits_per_pixel, m);
}

bool pf_display_mode_switch(int width, int height, int bits_per_pixel) {
  SDL_DisplayMode m{};
  if (!g_window.sdl || !find_mode(width, height, bits_per_pixel, m)) return false;
  if (SDL_SetWindowDisplayMode(g_window.sdl, &m) != 0) return false;
  if (SDL_SetWindowFullscreen(g_window.sdl, SDL_WINDOW_FULLSCREEN) != 0) return false;
  g_window.full_screen = true;
  settle([&] { return drawable_is(m.w, m.h); }, 1000);
  return true;
}

void pf_display_mode_restore() {
  if (!g_window.sdl || !g_window.full_screen) return;
  SDL_SetWindowFullscreen(g_window.sdl, 0);
  g_window.full_screen = false;
}

PF_GLStatus pf_gl_create_context(PF_Window* window, PF_GLContext** out) {
  *out = nullptr;
  if (!window || !window->sdl) return PF_GLStatus::NoWindow;
  if (!(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL)) return PF_GLStatus::PixelFormat;
  SDL_GLContext rc = SDL_GL_CreateContext(window->sdl);
  if (!rc) return PF_GLStatus::CreateFailed;
  if (SDL_GL_MakeCurrent(window->sdl, rc) != 0) {
    SDL_GL_DeleteContext(rc);
    return PF_GLStatus::MakeCurrentFailed;
  }
  int double_buffer = 0;
  if (SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &double_buffer) != 0 || !double_buffer) {
    SDL_GL_MakeCurrent(window->sdl, nullptr);
    SDL_GL_DeleteContext(rc);
    return PF_GLStatus::FormatNotSupported;
  }
  SDL_GL_SetSwapInterval(0);
  *out = new PF_GLContext{rc};
  return PF_GLStatus::Ok;
}

bool pf_gl_make_current(PF_Window* window, PF_GLContext* context) {
  if (!window || !context) {
    if (!SDL_GL_GetCurrentContext()) return true;
    return SDL_GL_MakeCurrent(g_window.sdl, nullptr) == 0;
  }
  return SDL_GL_MakeCurrent(window->sdl, context->sdl) == 0;
}

void pf_gl_delete_context(PF_GLContext* context) {
  if (!context) return;
  SDL_GL_DeleteContext(context->sdl);
  delete context;
}

void pf_gl_swap(PF_Window* window) {
  if (window && window->sdl) SDL_GL_SwapWindow(window->sdl);
}

bool pf_window_blit(const unsigned int* argb, int width, int height) {
  if (!g_window.sdl || width <= 0 || height <= 0) return false;
  // The window's own framebuffer, not a GL renderer: the game's GL context
  // comes onto this window later.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* target = SDL_GetWindowSurface(g_window.sdl);
  if (!target) return false;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned int*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!src) return false;
  bool ok = SDL_BlitSurface(src, nullptr, target, nullptr) == 0 &&
            SDL_UpdateWindowSurface(g_window.sdl) == 0;
  SDL_FreeSurface(src);
  return ok;
}
