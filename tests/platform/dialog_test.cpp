/*
 * Runs pf_show_message with OSTRUN_DIALOGS set to stderr and compares the captured output with one
 * expected line per case.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cp1251.h"

namespace {

TEST(Dialog, StderrModePrintsOneUtf8Line) {
  ::setenv("OSTRUN_DIALOGS", "stderr", 1);
  pf_set_app_title("Gromvale War 1.00");
  struct Case {
    std::string text, caption, line;
  };
  // An empty caption falls back to the title set above. The last text goes in as CP1251 bytes and
  // must come out as UTF-8.
  const Case cases[] = {
      {"Failed to set screen mode", "", "[Gromvale War 1.00] Failed to set screen mode\n"},
      {"Hardware perfomance counter not supported", "Fatal error",
       "[Fatal error] Hardware perfomance counter not supported\n"},
      {std::string("Выйти в меню? (Y/N)"_cp1251), "", "[Gromvale War 1.00] Выйти в меню? (Y/N)\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    pf_show_message(c.text, c.caption,
                    c.caption.empty() ? PF_MessageKind::Info : PF_MessageKind::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

}  // namespace
