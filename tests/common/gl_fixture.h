// The shared fixture of the display tests (*_gl_test.cpp).
//
// Each test program opens one window with the engine's own GL context
// (G_CreateContext) and the 1024 x 768 virtual screen (G_Setup2D) the first
// time a GL test needs it; it stays open until the program ends. Before every
// test the fixture clears the colour and depth buffers to black and puts the
// GL state back to what G_CreateContext and G_Setup2D leave (texturing and
// blending on, alpha test > 0.02, projection matrix current, identities).
//
//   #include "common/gl_fixture.h"
//   TEST_F(GLTest, QuadCoversScreen) {
//     gl_fill_rect(0, 0, 1024, 768, 255, 0, 0);      // virtual coordinates
//     EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), {255, 0, 0}));
//   }
//
// Pixels are read from the back buffer (what has been drawn since the last
// swap), so read before G_SwapBuffers. Window coordinates have their origin at
// the top left, like the virtual screen. Tests run under Xvfb with Mesa's
// software renderer; compare with a tolerance (gl_pixel_near).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

struct GL_Pixel {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const GL_Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const GL_Pixel& p);

// Opens the window and context at width x height pixels (the first call), or
// resizes the open window and sets the 2D view up again for the new size.
// False (with the reason on stderr) when there is no display or no context.
bool gl_open(int width = 800, int height = 600);
// Clears to black and restores the state described above.
void gl_reset_state();

// The pixel at window coordinates (x, y), origin top left.
GL_Pixel gl_read_pixel(int x, int y);
// The pixel under the virtual-screen point (vx, vy).
GL_Pixel gl_read_virtual(float vx, float vy);
// True when each component differs by at most tolerance.
bool gl_pixel_near(GL_Pixel got, GL_Pixel want, int tolerance = 2);
// Expects the 2D view set up for width x height pixels: the screen size the
// engine keeps and the GL viewport.
void gl_expect_view_size(int width, int height);

// An untextured opaque rectangle in virtual coordinates (texturing off while
// it draws; the model-view matrix is selected and left current).
void gl_fill_rect(float x0, float y0, float x1, float y1, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b);

// Fixture base: opens the window at 800 x 600 once and resets before each test.
class GLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
};
