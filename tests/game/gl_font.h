// A GL fixture with a generated main font, for the shell's display tests.
#pragma once

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/gl_fixture.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/texture.h"
#include "game/natives.h"

namespace shell_test {

// SetUp generates a font sheet, loads it as an alpha texture and installs it as G_MainFont. Tests
// can then draw text and look for it with brightest().
class FontGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(gl_open(1024, 768));
    gl_reset_state();
    NativesUnit_InitStatics();
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    path_ = (std::filesystem::temp_directory_path() /
             ("ostrun_font_" + std::to_string(::getpid()) + ".bmp"))
                .string();
    write_font(path_);
    ASSERT_TRUE(G_Texture::LoadAlphaBitmap(&texture_, path_.c_str()));
    // The texture must be loaded and linked before the metrics are computed from the font.
    font_.texture = &texture_;
    G_Font::ComputeMetrics(&font_);
    G_MainFont = &font_;
  }
  void TearDown() override {
    // The global points at a member of this fixture and would dangle once the fixture is
    // destroyed.
    G_MainFont = nullptr;
    std::filesystem::remove(path_);
  }
  // Solid white glyph blocks on black, one per cell.
  static void write_font(const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    for (int cy = 0; cy < 16; ++cy)
      for (int cx = 0; cx < 16; ++cx) {
        // Cell (2, 3) gets a block over x 33 to 40 and y 49 to 60.
        SDL_Rect r{cx * 16 + 1, cy * 16 + 1, 8, 12};
        SDL_FillRect(s, &r, SDL_MapRGB(s->format, 255, 255, 255));
      }
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
  }
  // The brightest component in a band of the virtual screen.
  static int brightest(float x0, float y0, float x1, float y1) {
    // An empty band gives 0; samples lie two units apart.
    int best = 0;
    for (float y = y0; y < y1; y += 2)
      for (float x = x0; x < x1; x += 2) {
        GL_Pixel p = gl_read_virtual(x, y);
        best = std::max({best, int(p.r), int(p.g), int(p.b)});
      }
    return best;
  }
  std::string path_;
  G_Texture texture_;
  G_Font font_;
};

}  // namespace shell_test
