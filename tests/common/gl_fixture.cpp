/*
 * Gives display tests a window with a GL context, a known GL state, a plain rectangle to draw and
 * pixels to read back. gl_open has to succeed before the other GL helpers run, because they issue
 * GL calls and scale or flip coordinates by the screen size the engine keeps. GLTest::SetUp resets
 * before each test, so state and pixels from one test don't leak into the next.
 */
#include "common/gl_fixture.h"

#include <GL/gl.h>

#include <cstdio>

#include "engine/display.h"
#include "engine/texture.h"
#include "platform/window.h"

std::ostream& operator<<(std::ostream& os, const GL_Pixel& p) {
  // The casts matter: a std::uint8_t would be streamed as a character, not a number.
  return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

bool gl_open(int width, int height) {
  PF_Window* w = pf_window();
  if (!w) {
    w = pf_window_open("ostrun gl test", width, height);
    if (!w) {
      std::fprintf(stderr, "gl_open: no window (is a display there?)\n");
      return false;
    }
  } else {
    int cw = 0, ch = 0;
    pf_window_get_size(cw, ch);
    if (cw != width || ch != height) {
      pf_window_set_size(width, height);
      // The GL drawable takes the new size at the next swap.
      if (G_IsContextValid()) G_SwapBuffers();
    }
  }
  if (!G_IsContextValid()) {
    if (const char* why = G_CreateContext(w)) {
      std::fprintf(stderr, "gl_open: %s\n", why);
      return false;
    }
  }
  // Reads the size back into the parameters, so the 2D view follows what the window reports, not
  // what was asked for.
  pf_window_get_size(width, height);
  return G_Setup2D(width, height);
}

void gl_reset_state() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Has to precede the glClear below, which leaves the depth buffer untouched while depth writes
  // are masked.
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.02f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, 0);
  G_ResetBindCache();  // the engine must not think an old name is still bound
  glColor4ub(255, 255, 255, 255);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped so that y grows downwards.
  glOrtho(0, G_VIRTUAL_WIDTH, G_VIRTUAL_HEIGHT, 0, -4000, 4000);
  glViewport(0, 0, G_ScreenWidth, G_ScreenHeight);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

GL_Pixel gl_read_pixel(int x, int y) {
  GL_Pixel p;
  std::uint8_t rgb[3] = {0, 0, 0};
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom: at height 600, y = 0 reads row 599.
  glReadPixels(x, G_ScreenHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  p.r = rgb[0];
  p.g = rgb[1];
  p.b = rgb[2];
  return p;
}

GL_Pixel gl_read_virtual(float vx, float vy) {
  int x = static_cast<int>(vx * G_ScreenWidth / G_VIRTUAL_WIDTH);
  int y = static_cast<int>(vy * G_ScreenHeight / G_VIRTUAL_HEIGHT);
  // The far edge maps one past the last pixel: at 800 wide, vx = 1024 gives 800, pulled back to
  // 799. Negative results are not clamped.
  if (x >= G_ScreenWidth) x = G_ScreenWidth - 1;
  if (y >= G_ScreenHeight) y = G_ScreenHeight - 1;
  return gl_read_pixel(x, y);
}

bool gl_pixel_near(GL_Pixel got, GL_Pixel want, int tolerance) {
  auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  return near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b);
}

void gl_fill_rect(float x0, float y0, float x1, float y1, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b) {
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glColor4ub(r, g, b, 255);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
  glEnable(GL_TEXTURE_2D);
  glColor4ub(255, 255, 255, 255);
}

void GLTest::SetUpTestSuite() { gl_open(800, 600); }

void GLTest::SetUp() {
  // A failed open in SetUpTestSuite is not reported there; it is retried here, and the assertion
  // returns before any GL call.
  ASSERT_TRUE(G_IsContextValid() || gl_open(800, 600)) << "no GL context (needs a display)";
  gl_reset_state();
}

void gl_expect_view_size(int width, int height) {
  EXPECT_EQ(G_ScreenWidth, width);
  EXPECT_EQ(G_ScreenHeight, height);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], width);
  EXPECT_EQ(viewport[3], height);
}
