/*
 * Opens, configures and closes the path from the game window to the screen. G_CreateContext fills
 * G_DC and G_RC, and G_Setup2D and the swap work from these globals, so the context comes first.
 * G_ReleaseContext empties them again, and the unit's exit routine calls it between its two hooks.
 */
#include "engine/display.h"

#include <GL/gl.h>

#include <cfenv>

#include "engine/texture.h"
#include "engine/trace.h"
#include "platform/timer.h"
#include "platform/window.h"

PF_Window* G_Window = nullptr;
PF_Window* G_DC = nullptr;
PF_GLContext* G_RC = nullptr;
std::int32_t G_ScreenWidth = 0;
std::int32_t G_ScreenHeight = 0;
std::int64_t G_TimerStart = 0;

G_ExitHook G_ExitFreeWorldPools = nullptr;
G_ExitHook G_ExitFreeShadowList = nullptr;

bool G_StartTimer() {
  if (pf_counter_frequency() <= 0) return false;
  G_TimerStart = pf_counter();
  return true;
}

std::int32_t G_GetElapsedMs() {
  // Whole counts per millisecond: 10,000,000 counts a second give 10,000, and a difference of
  // 25,000 counts returns 2. A rate below 1000 gives 0, which must not reach the division.
  std::int64_t per_ms = pf_counter_frequency() / 1000;
  if (per_ms == 0) return -1;
  return static_cast<std::int32_t>((pf_counter() - G_TimerStart) / per_ms);
}

bool G_SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel) {
  if (!pf_display_mode_test(width, height, bits_per_pixel)) return false;
  return pf_display_mode_switch(width, height, bits_per_pixel);
}

namespace {

void set_initial_state() {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  // Fragments with alpha up to 0.02 are dropped: of 255 steps, 5 (0.0196) vanishes and 6 (0.0235)
  // is drawn.
  glAlphaFunc(GL_GREATER, 0.02f);
  glDisable(GL_NORMALIZE);
  glDisable(GL_POLYGON_SMOOTH);
  // Divisions by zero and invalid operations give infinities and NaNs, never traps.
  std::feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace

const char* G_CreateContext(PF_Window* window) {
  G_Window = window;
  G_DC = nullptr;
  G_RC = nullptr;
  if (!window) return "Failed to create DC";
  G_DC = window;
  PF_GLContext* rc = nullptr;
  // G_RC stays null on each failure, so G_IsContextValid is false whatever became of G_DC.
  switch (pf_gl_create_context(window, &rc)) {
    case PF_GLStatus::Ok: break;
    case PF_GLStatus::NoWindow: G_DC = nullptr; return "Failed to create DC";
    case PF_GLStatus::PixelFormat: return "Failed to SetPixelFormat";
    case PF_GLStatus::FormatNotSupported: return "Pixel format not supported";
    case PF_GLStatus::CreateFailed: return "Failed to create GL RC";
    case PF_GLStatus::MakeCurrentFailed: G_DC = nullptr; return "Failed to wglMakeCurrent";
  }
  G_RC = rc;
  G_ResetBindCache();  // a new context has no texture bound
  set_initial_state();
  return nullptr;
}

bool G_IsContextValid() { return G_DC && G_RC; }

bool G_Setup2D(std::int32_t width, std::int32_t height) {
  if (!G_IsContextValid()) return false;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top 0 and bottom 768 make y grow downwards. In a 2048 x 1536 viewport one virtual unit covers
  // two pixels each way.
  glOrtho(0, G_VIRTUAL_WIDTH, G_VIRTUAL_HEIGHT, 0, -4000, 4000);
  glViewport(0, 0, width, height);
  glFlush();
  G_ScreenWidth = width;
  G_ScreenHeight = height;
  return true;
}

void G_SwapBuffers() {
  CT_Stub trace("G_SwapBuffers");
  if (G_DC) pf_gl_swap(G_DC);
}

void G_ReleaseContext() {
  if (G_RC) {
    // The context is detached from the thread before it is deleted.
    pf_gl_make_current(nullptr, nullptr);
    pf_gl_delete_context(G_RC);
    G_RC = nullptr;
  }
  if (G_DC) G_DC = nullptr;
  pf_display_mode_restore();
}

namespace {

bool g_unit_exited = false;

// The unit's static exit object: its destruction at program exit runs the exit routine.
struct EngineUnitExitAtProgramEnd {
  ~EngineUnitExitAtProgramEnd() { G_EngineUnitExit(); }
} g_unit_exit;

}  // namespace

void G_EngineUnitExit() {
  if (g_unit_exited) return;
  // Set before the hooks run, so a hook that calls back here returns at once.
  g_unit_exited = true;
  if (G_ExitFreeWorldPools) G_ExitFreeWorldPools();
  G_ReleaseContext();  // the auto-destructor's release
  if (G_ExitFreeShadowList) G_ExitFreeShadowList();
}
