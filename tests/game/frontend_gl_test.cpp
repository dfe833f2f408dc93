// The main menu as it looks on a real GL context.
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "gl_font.h"

namespace {

class FrontEndGL : public shell_test::FontGL {
 protected:
  void SetUp() override {
    FontGL::SetUp();
    M_FrontEndScreen = FE_MAIN_MENU;
    M_MainMenuSelection = 0;
    M_MainMenuPulse = 55;
    M_ClearKeys();
  }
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
