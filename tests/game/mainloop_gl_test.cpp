// The loop's own screens on a real GL context: the exit question over the
// frozen world, the error screen and the overlay message.
#include <cstring>

#include "game/frontend.h"
#include "game/game_u.h"
#include "gl_font.h"

namespace {

class MainLoopGL : public shell_test::FontGL {
 protected:
  void SetUp() override {
    FontGL::SetUp();
    saved_ = GU_Sys;
    // The real drawing; no waiting, no messages, no swap (the back buffer
    // keeps the frame for reading), and a world that is one white square.
    GU_Sys.elapsed_ms = [] { return 1000.0; };
    GU_Sys.process_messages = [] {};
    GU_Sys.swap = [] {};
    GU_Sys.app_active = [] { return false; };
    GU_Sys.redraw_world = [] {
      gl_fill_rect(0, 0, 1024, 768, 255, 255, 255);
      glEnable(GL_TEXTURE_2D);
      return int32_t(0);
    };
    GU_Sys.game_loop = [] {
      GU_SetError("RUNTIME ERROR! a failing step");
      return int32_t(2);
    };
    GU_OverlayAlpha = 0;
    GU_ScreenshotRequest = -1;
    GU_ConfirmExit = false;
    GU_Quit = false;
  }
  void TearDown() override {
    GU_Sys = saved_;
    FontGL::TearDown();
  }
  GU_Services saved_;
};

TEST_F(MainLoopGL, TheExitQuestionDarkensTheFrozenWorld) {
  GU_PrgState = PRG_STATE_ESC;
  GU_FrameCounter = 9;  // the pass counts 10: red = 10 x 16 mod 200 + 55 = 215
  ASSERT_TRUE(GU_MainLoopPass());
  // The world at half brightness away from the question.
  GL_Pixel world = gl_read_virtual(100, 100);
  EXPECT_TRUE(gl_pixel_near(world, {128, 128, 128}, 8)) << world;
  // The question in red, centred at y = 384.
  GL_Pixel reddest{};
  for (float x = 300; x < 724; x += 1)
    for (float y = 386; y < 400; y += 1) {
      GL_Pixel p = gl_read_virtual(x, y);
      if (p.r > reddest.r && p.g < 100) reddest = p;
    }
  EXPECT_GT(reddest.r, 180) << reddest;
  EXPECT_EQ(GU_PrgState, PRG_STATE_ESC);
}

TEST_F(MainLoopGL, TheErrorScreenShowsTheTextAtTheTopLeft) {
  GU_PrgState = PRG_STATE_GAME;
  EXPECT_FALSE(GU_MainLoopPass());
  EXPECT_STREQ(GU_ErrorText, "RUNTIME ERROR! a failing step");
  EXPECT_GT(brightest(0, 0, 200, 16), 200);    // the text
  EXPECT_EQ(brightest(0, 40, 1024, 768), 0);   // the rest cleared
}

TEST_F(MainLoopGL, TheOverlayFadesFromTheTopLeft) {
  GU_SetOverlay("overlay");
  glClear(GL_COLOR_BUFFER_BIT);
  DoSwapBuffers();
  EXPECT_EQ(GU_OverlayAlpha, 252);
  EXPECT_GT(brightest(0, 0, 120, 16), 200);
  GU_OverlayAlpha = 60;
  glClear(GL_COLOR_BUFFER_BIT);
  DoSwapBuffers();  // alpha 57 of 255: a faint text
  int faint = brightest(0, 0, 120, 16);
  EXPECT_GT(faint, 20);
  EXPECT_LT(faint, 90);
}

}  // namespace
