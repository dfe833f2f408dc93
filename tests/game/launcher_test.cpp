// The launcher form's controls and handlers, without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/input.h"
#include "shell_fixture.h"

namespace {

// Drives the launcher form with the clicks, keys and typed text a player would give, then reads
// back the controls and the global settings that their handlers change. Each test builds its own
// TForm1, while flags such as S_SoundOn are globals outside the form. Earlier tests call the form
// directly; the last one posts events to the queue and lets GU_ProcessMessages deliver them, with
// the global Form1 pointing to the form.
class LauncherTest : public shell_test::ShellTest {};

TEST_F(LauncherTest, EveryControlAtItsPlace) {
  TForm1 f;
  EXPECT_EQ(f.form.caption, "Gromvale War 1.00");
  EXPECT_EQ(f.form.width, 318);
  EXPECT_EQ(f.form.height, 274);
  using K = PF_ControlKind;
  // Captions are std::string so that the Windows-1251 bytes are copied out of the converted
  // literals. A tab of -1 marks the labels, which take no part in tabbing.
  struct Row {
    const char* name;
    K kind;
    std::string caption;
    int left, top, width, height, tab;
  } rows[] = {
      {"RG_ResSel", K::RadioGroup, "Resolution", 16, 8, 89, 73, 0},
      {"RG_BPPSel", K::RadioGroup, "Color depth", 112, 8, 89, 73, 1},
      {"CB_FullScreen", K::CheckBox, "Full screen", 16, 88, 89, 17, 2},
      {"B_Start", K::Button, "Start!", 216, 208, 89, 17, 3},
      {"RG_NCSel", K::RadioGroup, "SFX", 208, 8, 89, 73, 4},
      {"CB_ReverseStereo", K::CheckBox, "Rev. Stereo", 208, 88, 89, 17, 5},
      {"CB_SoundOn", K::CheckBox, "Enable sound", 208, 104, 89, 17, 6},
      {"CB_GLInitOrder", K::CheckBox, "Resize after change resolution", 16, 104, 185, 17, 7},
      {"E_NameIm", K::Edit, "", 176, 160, 129, 21, 8},
      {"E_NameDat", K::Edit, "", 176, 184, 129, 21, 9},
      {"L_EnterName", K::Label, "Введите ваше имя"_cp1251.c_str(), 80, 136, 145, 17, -1},
      {"L_NameIm", K::Label, "в именительном падеже:"_cp1251.c_str(), 8, 162, 161, 17, -1},
      {"L_NameDat", K::Label, "в дательном падеже:"_cp1251.c_str(), 8, 186, 161, 17, -1},
  };
  for (const Row& r : rows) {
    int i = pf_form_find(f.form, r.name);
    ASSERT_GE(i, 0) << r.name;
    const PF_Control& c = f.ctl(i);
    EXPECT_EQ(c.kind, r.kind) << r.name;
    EXPECT_EQ(c.caption, r.caption) << r.name;
    EXPECT_EQ(c.left, r.left) << r.name;
    EXPECT_EQ(c.top, r.top) << r.name;
    EXPECT_EQ(c.width, r.width) << r.name;
    EXPECT_EQ(c.height, r.height) << r.name;
    EXPECT_EQ(c.tab_order, r.tab) << r.name;
    EXPECT_TRUE(c.visible) << r.name;
  }
  // L_FMOD cannot sit in the table, whose loop expects visible controls: this label must be
  // hidden.
  EXPECT_FALSE(f.ctl(f.L_FMOD).visible);
  EXPECT_TRUE(f.ctl(f.L_EnterName).bold);
  EXPECT_EQ(f.ctl(f.L_NameIm).align, PF_Align::Right);
  EXPECT_EQ(f.ctl(f.L_EnterName).align, PF_Align::Center);
  EXPECT_EQ(f.ctl(f.RG_ResSel).items,
            (std::vector<std::string>{"640x480", "800x600", "1024x768", "1280x1024"}));
  EXPECT_EQ(f.ctl(f.RG_BPPSel).items, (std::vector<std::string>{"16 bpp", "32 bpp"}));
  EXPECT_EQ(f.ctl(f.RG_NCSel).items, (std::vector<std::string>{"16 channels", "32 channels",
                                                               "48 channels", "64 channels"}));
}

TEST_F(LauncherTest, TabOrderFollowsTheTable) {
  TForm1 f;
  EXPECT_EQ(f.form.focus, f.RG_ResSel);
  // Nine presses walk tab orders 1 to 9 of the table above, and the tenth wraps from E_NameDat
  // back to RG_ResSel at 0.
  int order[] = {f.RG_BPPSel,       f.CB_FullScreen, f.B_Start,        f.RG_NCSel,
                 f.CB_ReverseStereo, f.CB_SoundOn,   f.CB_GLInitOrder, f.E_NameIm,
                 f.E_NameDat,       f.RG_ResSel};
  for (int want : order) {
    pf_form_key_down(f.form, PF_VK_TAB, false);
    EXPECT_EQ(f.form.focus, want) << f.ctl(want).name;
  }
  // With sound off the reversed-stereo box is skipped.
  pf_check_set(f.form, f.CB_SoundOn, false);
  pf_form_set_focus(f.form, f.RG_NCSel);
  pf_form_key_down(f.form, PF_VK_TAB, false);
  EXPECT_EQ(f.form.focus, f.CB_SoundOn);
}

TEST_F(LauncherTest, NamesTakeAtMost31TypedCharactersAndTheDativeFollows) {
  TForm1 f;
  pf_form_set_focus(f.form, f.E_NameIm);
  for (int i = 0; i < 40; ++i) pf_form_key_down(f.form, PF_VK_BACK, false);
  EXPECT_EQ(f.ctl(f.E_NameIm).text, "");
  EXPECT_EQ(f.ctl(f.E_NameDat).text, "");  // OnChange copies every change
  pf_form_text_input(f.form, "Змей");
  EXPECT_EQ(f.ctl(f.E_NameDat).text, "Змей"_cp1251.c_str());
  for (int i = 0; i < 40; ++i) pf_form_text_input(f.form, "ы");
  // The four characters of "Змей" leave room for 27 of the 40 typed; the other 13 are dropped. The
  // text is Windows-1251, one byte a character, so size() counts characters, where UTF-8 would
  // give 62.
  EXPECT_EQ(f.ctl(f.E_NameIm).text.size(), 31u);
  EXPECT_EQ(f.ctl(f.E_NameDat).text, f.ctl(f.E_NameIm).text);
  // The player corrects the dative: the nominative stays.
  pf_form_key_down(f.form, PF_VK_TAB, false);
  pf_form_key_down(f.form, PF_VK_BACK, false);
  pf_form_text_input(f.form, "у");
  EXPECT_EQ(f.ctl(f.E_NameIm).text.back(), "ы"_cp1251.c_str()[0]);
  EXPECT_EQ(f.ctl(f.E_NameDat).text.back(), "у"_cp1251.c_str()[0]);
}

TEST_F(LauncherTest, CheckBoxesDriveTheirFlagsAndCaption) {
  TForm1 f;
  pf_form_set_focus(f.form, f.CB_GLInitOrder);
  pf_form_key_down(f.form, PF_VK_SPACE, false);
  EXPECT_EQ(f.ctl(f.CB_GLInitOrder).caption, "Resize before change resolution");
  pf_form_key_down(f.form, PF_VK_SPACE, false);
  EXPECT_EQ(f.ctl(f.CB_GLInitOrder).caption, "Resize after change resolution");

  // Clicks are in form coordinates: y = 92 falls in the box at top 88 with height 17, and y = 108
  // in the one at top 104.
  pf_form_mouse_down(f.form, 210, 92);  // Rev. Stereo
  EXPECT_TRUE(S_ReverseStereo);
  pf_form_mouse_down(f.form, 210, 108);  // Enable sound
  EXPECT_FALSE(S_SoundOn);
  EXPECT_FALSE(f.ctl(f.CB_ReverseStereo).enabled);
  pf_form_mouse_down(f.form, 210, 92);  // disabled: no change
  EXPECT_TRUE(S_ReverseStereo);
  EXPECT_TRUE(f.ctl(f.CB_ReverseStereo).checked);

  // A settings file that ticks the box gives the other caption at once.
  shell_test::write_file("gromvale.ini", "[Display]\r\nGL Init Order=5\r\n");
  // Settings are read while a form is built, so a second form is needed to see the file. The value
  // 5 shows that a number other than 1 ticks the box.
  TForm1 g;
  EXPECT_TRUE(g.ctl(g.CB_GLInitOrder).checked);
  EXPECT_EQ(g.ctl(g.CB_GLInitOrder).caption, "Resize before change resolution");
}

TEST_F(LauncherTest, RadioGroupsTakeClicksAndArrows) {
  TForm1 f;
  // "1280x1024" is the fourth item of the resolution group (top 8, height 73).
  pf_form_mouse_down(f.form, 30, 8 + 15 + 3 * 13 + 6);
  // Item indexes count from 0. The click at y = 8 + 15 + 39 + 6 = 68 passes three rows of 13
  // pixels, so it selects index 3; it also takes the focus, which the Up key below depends on.
  EXPECT_EQ(f.ctl(f.RG_ResSel).item_index, 3);
  EXPECT_EQ(f.form.focus, f.RG_ResSel);
  pf_form_key_down(f.form, PF_VK_UP, false);
  EXPECT_EQ(f.ctl(f.RG_ResSel).item_index, 2);
  pf_form_mouse_down(f.form, 125, 8 + 14 + 6);  // "16 bpp"
  EXPECT_EQ(f.ctl(f.RG_BPPSel).item_index, 0);
}

TEST_F(LauncherTest, AFailureOutOfAMessageHandlerIsShownAndTheMessagesGoOn) {
  ::setenv("OSTRUN_DIALOGS", "stderr", 1);
  TForm1 f;
  // The message pump works on this global form. It must be cleared again before f goes out of
  // scope, or it would point to a destroyed object.
  Form1 = &f;
  f.ctl(f.B_Start).on_click = [] { throw std::runtime_error("the game could not start"); };
  pf_form_set_focus(f.form, f.B_Start);
  pf_clear_events();
  PF_Event enter;
  enter.kind = PF_EventKind::KeyDown;
  enter.vk = PF_VK_RETURN;
  PF_Event close;
  close.kind = PF_EventKind::Close;
  pf_post_event(enter);
  pf_post_event(close);
  ::testing::internal::CaptureStderr();
  // One call drains both events in posting order: Enter runs the throwing handler, and the close
  // is handled after the exception has been caught and shown.
  GU_ProcessMessages();
  std::string err = ::testing::internal::GetCapturedStderr();
  Form1 = nullptr;
  EXPECT_NE(err.find("] the game could not start"), std::string::npos) << err;
  // The close behind it still reached the form.
  EXPECT_TRUE(GU_FormClosed);
  EXPECT_TRUE(GU_Quit);
  EXPECT_TRUE(std::filesystem::exists("fc_log.txt"));
}

}  // namespace
