// The main menu and the loop's own screens as they look on a real GL context.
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
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/game_u.h"
#include "game/natives.h"

namespace {

class FrontEndGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(gl_open(1024, 768));
    gl_reset_state();
    NativesUnit_InitStatics();
    path_ = (std::filesystem::temp_directory_path() /
             ("ostrun_font_" + std::to_string(::getpid()) + ".bmp"))
                .string();
    write_font(path_);
    ASSERT_TRUE(G_Texture::LoadAlphaBitmap(&texture_, path_.c_str()));
    font_.texture = &texture_;
    G_Font::ComputeMetrics(&font_);
    G_MainFont = &font_;
    M_FrontEndScreen = FE_MAIN_MENU;
    M_MainMenuSelection = 0;
    M_MainMenuPulse = 55;
    M_ClearKeys();
  }
  void TearDown() override {
    G_MainFont = nullptr;
    std::filesystem::remove(path_);
  }
  // Solid white glyph blocks on black, one per cell.
  static void write_font(const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    for (int cy = 0; cy < 16; ++cy)
      for (int cx = 0; cx < 16; ++cx) {
        SDL_Rect r{cx * 16 + 1, cy * 16 + 1, 8, 12};
        SDL_FillRect(s, &r, SDL_MapRGB(s->format, 255, 255, 255));
      }
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
  }
  // The brightest component in a band of the virtual screen.
  static int brightest(float x0, float y0, float x1, float y1) {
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

TEST_F(FrontEndGL, MainMenuShowsSevenCentredItemsWithTheSelectionPulsing) {
  ASSERT_EQ(M_DoFrontEnd(), MR_NOTHING);
  // Item 0 is drawn in the pulse colour (55), the others white.
  int selected = brightest(380, 256, 644, 272);
  EXPECT_GT(selected, 30);
  EXPECT_LT(selected, 90);
  for (int i = 1; i < 7; ++i) EXPECT_GT(brightest(380, 256 + 20 * i, 644, 272 + 20 * i), 200) << i;
  // Centred: nothing at the far left or right, nothing above or below.
  EXPECT_EQ(brightest(0, 240, 250, 400), 0);
  EXPECT_EQ(brightest(774, 240, 1024, 400), 0);
  EXPECT_EQ(brightest(0, 0, 1024, 240), 0);
  EXPECT_EQ(brightest(0, 420, 1024, 768), 0);

  // Down moves the highlight to item 1, from the frame after the one that
  // handled the key (each frame draws first, then takes its key).
  M_PushKey(40);
  M_DoFrontEnd();
  EXPECT_LT(brightest(380, 256, 644, 272), 200);
  M_DoFrontEnd();
  EXPECT_GT(brightest(380, 256, 644, 272), 200);
  EXPECT_LT(brightest(380, 276, 644, 292), 200);
}

TEST_F(FrontEndGL, NavigationHintsBlinkRed) {
  glClear(GL_COLOR_BUFFER_BIT);
  M_NavBlink = 0;
  M_DrawNavHints(700, true, 300);
  GL_Pixel back{}, fwd{};
  for (float x = 150; x < 280; x += 1) {
    GL_Pixel p = gl_read_virtual(x, 706);
    if (p.r > back.r) back = p;
  }
  for (float x = 750; x < 880; x += 1) {
    GL_Pixel p = gl_read_virtual(x, 706);
    if (p.r > fwd.r) fwd = p;
  }
  EXPECT_GT(back.r, 200);
  EXPECT_LT(back.g, 30);
  EXPECT_GT(fwd.r, 200);
  // Bit 4 of the counter dims them to 128.
  glClear(GL_COLOR_BUFFER_BIT);
  M_NavBlink = 16;
  M_DrawNavHints(700, false, 300);
  int dim = 0;
  for (float x = 750; x < 880; x += 1) dim = std::max(dim, int(gl_read_virtual(x, 706).r));
  EXPECT_GT(dim, 90);
  EXPECT_LT(dim, 160);
  EXPECT_EQ(brightest(150, 690, 280, 720), 0);  // no back hint
}

}  // namespace
