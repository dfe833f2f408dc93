// The start-up sequence's ways of giving up, on a real window under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/gl_fixture.h"
#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "platform/window.h"
#include "shell_fixture.h"

namespace {

class StartupTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ::setenv("OSTRUN_DIALOGS", "stderr", 1);
    NativesUnit_InitStatics();
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    ASSERT_NE(pf_window_open(form_->form.caption, 318, 274), nullptr);
  }
  void TearDown() override {
    // What a start-up published points into the tree; later tests start without it.
    G_MainFont = nullptr;
    IC_LoadingImage = nullptr;
    for (G_2DImage*& image : GU_CreditsImages) image = nullptr;
    G_ReleaseContext();
    pf_window_close();
    Form1 = nullptr;
    form_.reset();
    ShellTest::TearDown();
  }
  std::string start() {
    ::testing::internal::CaptureStderr();
    form_->B_StartClick();
    return ::testing::internal::GetCapturedStderr();
  }
  std::unique_ptr<TForm1> form_;
};

// The start-up's fixed pictures, generated: a font of white blocks and small
// grey JPEGs.
void write_start_files(const std::vector<std::string>& skip) {
  std::filesystem::create_directories("graf");
  auto skipped = [&](const std::string& name) {
    return std::find(skip.begin(), skip.end(), name) != skip.end();
  };
  if (!skipped("font.bmp")) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_SaveBMP(s, "graf/font.bmp");
    SDL_FreeSurface(s);
  }
  G_SharedPicture picture;
  picture.width = picture.height = 8;
  picture.pixels.assign(8 * 8 * 3, 128);
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(G_EncodeJpeg(picture, 90, jpeg));
  for (const char* name : {"loading.jpg", "vosk.jpg", "brell.jpg", "pruna.jpg", "siveh.jpg"})
    if (!skipped(name))
      shell_test::write_file(std::string("graf/") + name,
                             std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

TEST_F(StartupTest, AModeThatCannotBeSetLeavesAnEmptyBorderlessWindow) {
  shell_test::write_file("gromvale.ini", "[Display]\r\nFull Screen=1\r\nResolution Index=0\r\n");
  form_ = std::make_unique<TForm1>();
  Form1 = form_.get();
  ASSERT_TRUE(form_->ctl(form_->CB_FullScreen).checked);
  std::string err = start();
  EXPECT_NE(err.find("Failed to set screen mode"), std::string::npos) << err;
  EXPECT_FALSE(GU_FormClosed);
  EXPECT_TRUE(form_->form.borderless);
  for (const PF_Control& c : form_->form.controls) EXPECT_FALSE(c.visible) << c.name;
  EXPECT_FALSE(G_IsContextValid());
  EXPECT_FALSE(GU_InitOk);
}

TEST_F(StartupTest, AMissingFontClosesTheFormWithItsMessage) {
  std::string err = start();
  EXPECT_NE(err.find("Failed to load main font image (graf/font.bmp)"), std::string::npos) << err;
  EXPECT_TRUE(GU_FormClosed);
  EXPECT_TRUE(GU_Quit);  // FormClose ran
  EXPECT_FALSE(GU_InitOk);
  EXPECT_FALSE(G_IsContextValid());
  // The window took the mode's size before the failure.
  int w = 0, h = 0;
  pf_window_get_size(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  // The names went into the player record.
  EXPECT_STREQ(L_GetPlayerRecord()->name_im, form_->ctl(form_->E_NameIm).text.c_str());
}

TEST_F(StartupTest, EachMissingPictureStopsWithItsOwnMessage) {
  struct Case {
    const char* missing;
    const char* message;
  } cases[] = {
      {"loading.jpg", "Failed to load initialization console image (graf/loading.jpg)"},
      {"vosk.jpg", "Failed to load credits screen image (graf/vosk.jpg)"},
      {"brell.jpg", "Failed to load credits screen image (graf/brell.jpg)"},
      {"pruna.jpg", "Failed to load credits screen image (graf/pruna.jpg)"},
      {"siveh.jpg", "Failed to load credits screen image (graf/siveh.jpg)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("graf");
    write_start_files({c.missing});
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    GU_Quit = false;
    std::string err = start();
    EXPECT_NE(err.find(std::string("] ") + c.message + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed", err.find("Failed") + 1), std::string::npos) << err;  // one message
    EXPECT_TRUE(GU_FormClosed) << c.missing;
    EXPECT_FALSE(GU_InitOk) << c.missing;
    EXPECT_FALSE(G_IsContextValid()) << c.missing;
  }
}

TEST_F(StartupTest, WithEveryPictureTheConsolePrintsItsLinesInColour) {
  write_start_files({});
  IC_Console = nullptr;
  std::string err = start();
  EXPECT_EQ(err.find("Failed"), std::string::npos) << err;
  ASSERT_NE(IC_Console, nullptr);
  ASSERT_GE(IC_Console->count, 4);
  EXPECT_STREQ(IC_Console->lines[0], "\x04** Gromvale War v1.00\x08");
  EXPECT_STREQ(IC_Console->lines[1], "\x04** Primary initialization completed\x08");
  // No game logic here: the start-up gives up with the window left open.
  EXPECT_STREQ(IC_Console->lines[IC_Console->count - 2], "\x02** Initialization failed.\x08");
  EXPECT_STREQ(IC_Console->lines[IC_Console->count - 1], "\x02** Alt+F4 to close the program\x08");
  EXPECT_FALSE(GU_FormClosed);
  EXPECT_FALSE(GU_InitOk);
  for (G_2DImage* image : GU_CreditsImages) EXPECT_NE(image, nullptr);
  EXPECT_NE(IC_LoadingImage, nullptr);  // released only after a finished start-up
  delete IC_Console;
  IC_Console = nullptr;
}

// When the window gets another size from outside after the start (a window
// manager, a mode change), the form, the view and the mouse centre follow the
// size the window really has.
TEST_F(StartupTest, TheViewFollowsTheWindowsRealSize) {
  write_start_files({});
  IC_Console = nullptr;
  start();
  ASSERT_TRUE(G_IsContextValid());
  gl_expect_view_size(1024, 768);
  pf_window_set_size(800, 600);
  for (int i = 0; i < 20 && G_ScreenWidth != 800; ++i) {
    GU_ProcessMessages();
    SDL_Delay(5);
  }
  EXPECT_EQ(form_->form.width, 800);
  EXPECT_EQ(form_->form.height, 600);
  gl_expect_view_size(800, 600);
  delete IC_Console;
  IC_Console = nullptr;
}

}  // namespace
