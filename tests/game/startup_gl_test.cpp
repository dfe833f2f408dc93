// The start-up sequence's ways of giving up, on a real window under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/display.h"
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

}  // namespace
