/*
 * Draws through a real OpenGL context and reads pixels or GL state back to check the display code.
 * The tests on GLTest draw in a virtual screen of 1024 x 768 that is stretched over the window,
 * while the plain tests call gl_open and then release or remake the context themselves. Context
 * and window are global state, so what one test leaves behind is what the next one starts from.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "common/gl_fixture.h"
#include "engine/display.h"
#include "engine/trace.h"
#include "platform/window.h"

namespace {

TEST_F(GLTest, QuadOverTheVirtualScreenCoversAWindowOfAnySize) {
  const int sizes[][2] = {{800, 600}, {640, 480}, {1024, 768}, {1280, 1024}};
  for (const auto& s : sizes) {
    ASSERT_TRUE(gl_open(s[0], s[1]));
    ASSERT_EQ(G_ScreenWidth, s[0]);
    ASSERT_EQ(G_ScreenHeight, s[1]);
    gl_reset_state();
    gl_fill_rect(0, 0, 1024, 768, 200, 40, 10);
    // Samples a grid of about 16 by 12 points whatever the size: at 800 x 600 both steps are 50
    // pixels.
    for (int y = 0; y < s[1]; y += s[1] / 12)
      for (int x = 0; x < s[0]; x += s[0] / 16)
        ASSERT_TRUE(gl_pixel_near(gl_read_pixel(x, y), {200, 40, 10}))
            << s[0] << "x" << s[1] << " at " << x << "," << y;
    // The grid stops short of the last row and column (750 and 550 at 800 x 600), so the four
    // corners are read separately to catch a quad that ends a pixel early.
    for (auto [x, y] : {std::pair{0, 0}, {s[0] - 1, 0}, {0, s[1] - 1}, {s[0] - 1, s[1] - 1}})
      ASSERT_TRUE(gl_pixel_near(gl_read_pixel(x, y), {200, 40, 10})) << x << "," << y;
  }
  // The loop ends on a 1280 x 1024 window, while pixel positions such as (790, 590) in later tests
  // assume 800 x 600.
  ASSERT_TRUE(gl_open(800, 600));
}

TEST_F(GLTest, VirtualScreenRunsFromTopLeftWithYDown) {
  gl_fill_rect(0, 0, 512, 384, 255, 0, 0);       // top left quarter
  gl_fill_rect(512, 384, 1024, 768, 0, 0, 255);  // bottom right quarter
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(10, 10), {255, 0, 0}));
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(790, 590), {0, 0, 255}));
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(790, 10), {0, 0, 0}));
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(10, 590), {0, 0, 0}));
  // The half-way line of the virtual screen lands half-way down the window.
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(100, 298), {255, 0, 0}));
  // Virtual row 384 maps to 384 x 600 / 768 = 300, so rows 298 and 302 lie just on either side of
  // the edge.
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(100, 302), {0, 0, 0}));
}

TEST(DisplayGL, CreateContextAndSetup2DLeaveTheirState) {
  ASSERT_TRUE(gl_open(800, 600));
  G_ReleaseContext();
  // Success is a null pointer; a failure returns its message as text.
  ASSERT_EQ(G_CreateContext(pf_window()), nullptr);
  ASSERT_TRUE(G_Setup2D(800, 600));
  gl_expect_view_size(800, 600);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  // Starting alpha_bits at -1 means a query that writes nothing cannot pass for the expected 0.
  GLint depth_bits = 0, alpha_bits = -1;
  GLboolean double_buffer = GL_FALSE;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
  glGetBooleanv(GL_DOUBLEBUFFER, &double_buffer);
  EXPECT_GE(depth_bits, 24);
  EXPECT_EQ(alpha_bits, 0);
  EXPECT_TRUE(double_buffer);
  GLint src = 0, dst = 0, alpha_func = 0, shade = 0;
  GLfloat alpha_ref = 0, projection[16] = {};
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &alpha_func);
  glGetFloatv(GL_ALPHA_TEST_REF, &alpha_ref);
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(alpha_func, GL_GREATER);
  // The tolerance is a little more than one 8-bit step (1/255, about 0.0039), so a reference value
  // rounded to that precision still passes.
  EXPECT_NEAR(alpha_ref, 0.02f, 0.005f);
  EXPECT_EQ(shade, GL_SMOOTH);
  // glOrtho(0, 1024, 768, 0, -4000, 4000), column-major.
  const float want[16] = {2.0f / 1024, 0, 0, 0, 0, -2.0f / 768, 0, 0,
                          0, 0, -2.0f / 8000, 0, -1, 1, 0, 1};
  // Element 5 is negative and element 13 is +1, which puts y = 0 at the top: y = 768 gives 768 x
  // (-2 / 768) + 1 = -1, the bottom edge.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], want[i], 1e-6f) << i;
  // Divisions by zero give infinities rather than traps.
  volatile float zero = 0.0f;
  // The volatile divisor keeps the division at run time, where the floating-point trap settings
  // apply.
  EXPECT_TRUE(std::isinf(1.0f / zero));
}

TEST_F(GLTest, SwapShowsTheFrameAndTraces) {
  gl_fill_rect(0, 0, 1024, 768, 0, 255, 0);
  const std::int32_t depth = CT_TraceDepth;
  G_SwapBuffers();
  G_SwapBuffers();
  EXPECT_EQ(CT_TraceDepth, depth);
  // The scope has ended, yet its name can still be read in the slot at the restored depth.
  EXPECT_STREQ(CT_TraceStack[depth].name, "G_SwapBuffers");
  gl_reset_state();
  EXPECT_TRUE(gl_pixel_near(gl_read_pixel(400, 300), {0, 0, 0}));
}

TEST(DisplayGL, ReleaseThenSwapDoesNothingAndContextCanBeMadeAgain) {
  ASSERT_TRUE(gl_open(800, 600));
  G_ReleaseContext();
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_EQ(G_RC, nullptr);
  EXPECT_EQ(G_DC, nullptr);
  G_SwapBuffers();  // no context: nothing
  G_ReleaseContext();  // twice: nothing
  EXPECT_FALSE(G_Setup2D(800, 600));
  ASSERT_EQ(G_CreateContext(pf_window()), nullptr);
  EXPECT_TRUE(G_IsContextValid());
  EXPECT_EQ(G_Window, pf_window());
  EXPECT_TRUE(G_Setup2D(800, 600));
}

TEST(DisplayGL, CreateContextWithoutWindowFails) {
  ASSERT_TRUE(gl_open(800, 600));
  G_ReleaseContext();
  EXPECT_STREQ(G_CreateContext(nullptr), "Failed to create DC");
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_EQ(G_Window, nullptr);
  // The failed attempt must not block a later one with a real window.
  EXPECT_EQ(G_CreateContext(pf_window()), nullptr);
}

TEST(DisplayGL, DisplayModeOfTheDesktopSwitchesAndOthersAreRefused) {
  ASSERT_TRUE(gl_open(800, 600));
  // Xvfb offers only its screen's mode (1280 x 1024 in the test set-up).
  EXPECT_FALSE(G_SetDisplayMode(1234, 567, 32));
  EXPECT_FALSE(G_SetDisplayMode(1280, 1024, 8));
  // The switch itself is tried only where the platform reports the mode as available, so the test
  // also passes on a screen of another size.
  if (pf_display_mode_test(1280, 1024, 32)) {
    EXPECT_TRUE(G_SetDisplayMode(1280, 1024, 32));
    G_ReleaseContext();  // restores the desktop mode
    EXPECT_FALSE(G_IsContextValid());
  }
}

TEST(DisplayGL, UnitExitReleasesTheContext) {
  ASSERT_TRUE(gl_open(800, 600));
  ASSERT_TRUE(G_IsContextValid());
  G_EngineUnitExit();
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_EQ(G_RC, nullptr);
}

}  // namespace
