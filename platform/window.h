// The one window of the whole run, its OpenGL context and the display mode.
//
// The launcher form and the game view are the same window: it is opened once,
// made borderless and resized when the game starts, and the engine's GL context
// is created on it. The window is always created able to carry an OpenGL 1.1
// compatibility context with a double-buffered RGB format without alpha and a
// 24-bit depth buffer; swaps do not wait for the vertical retrace.
//
// Titles are code page 1251 texts. Sizes and positions are in pixels.
#pragma once

#include <string_view>

struct PF_Window;     // the window (opaque)
struct PF_GLContext;  // a GL rendering context (opaque)

// Opens the one window (shown, centred on the desktop). When it is already
// open, it is returned unchanged. Null when the video system or the window
// cannot be created.
PF_Window* pf_window_open(std::string_view title1251, int width, int height);
// The open window, or null.
PF_Window* pf_window();
// Closes the window (leaving full screen first). Nothing when none is open.
void pf_window_close();

void pf_window_set_title(std::string_view title1251);
// The three changes below wait (a second at most) until the window system,
// and a window manager when one runs, has carried them out: borderless means
// the manager's frame is gone, a position is that of the client area's top
// left corner on the screen, a size that of the drawable.
void pf_window_set_borderless(bool borderless);
void pf_window_set_position(int left, int top);
void pf_window_set_size(int width, int height);
// The real size of the drawable in pixels, as the window system reports it
// now; 0, 0 without a window.
void pf_window_get_size(int& width, int& height);
// The top left corner of the window's client area on the screen; 0, 0 without one.
void pf_window_get_position(int& left, int& top);
void pf_window_show(bool visible);
// True when the window has the keyboard focus (the application is active).
bool pf_window_has_focus();

// Display modes. bits_per_pixel 16 or 32; the desktop's depth cannot change
// under X11 or Wayland, so a mode of the asked size at the desktop's depth is
// taken for either. Test: true when the display offers such a mode. Switch:
// the window goes full screen in that mode; true only when that succeeded.
// Restore: the window leaves full screen and the desktop mode comes back; safe
// to call at any time.
bool pf_display_mode_test(int width, int height, int bits_per_pixel);
bool pf_display_mode_switch(int width, int height, int bits_per_pixel);
void pf_display_mode_restore();

// GL contexts.
enum class PF_GLStatus {
  Ok,
  NoWindow,            // there is no window to draw on
  PixelFormat,         // the window's pixel format cannot be set up for GL
  FormatNotSupported,  // the format got lacks GL support or double buffering
  CreateFailed,        // the context could not be created
  MakeCurrentFailed,   // the context could not be made current
};
// Creates a context on the window and makes it current; *out is null unless Ok.
PF_GLStatus pf_gl_create_context(PF_Window* window, PF_GLContext** out);
// Makes the context current on the window; (null, null) leaves none current.
bool pf_gl_make_current(PF_Window* window, PF_GLContext* context);
void pf_gl_delete_context(PF_GLContext* context);
// Shows the back buffer.
void pf_gl_swap(PF_Window* window);

// Shows a CPU picture (0xAARRGGBB, rows top down) in the window, for the
// launcher form before any GL context exists. False without a window.
bool pf_window_blit(const unsigned int* argb, int width, int height);
