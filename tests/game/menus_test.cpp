// The switch menus: building them from a script, selection and cases, the
// 16-bit writes through script addresses, the saved state texts, the reset
// of the menu on screen, and the screen's layout.
#include <gtest/gtest.h>

#include <cstring>

#include "screens_fixture.h"

namespace {

using namespace screens_test;

const char* const kDeathmatch = R"(
vars {
  int mode, frags, opp, guard, odd;
  int &none;
}
func build() {
  mode := -1;
  frags := -1;
  opp := 3;
  guard := $7777;
  odd := 42;
  M_AddCase(<string>"ничей", 1);
  M_EnableOn(mode, 1);
  M_InitMenu(9);
  M_ResetMenu(1);
  M_AddSwitch(<string>"Мясо", none);
  M_AddSwitch(<string>"Игра", mode);
  M_AddCaseDefault(<string>"до фрагов", 0);
  M_AddCase(<string>"на время", 1);
  M_AddSwitch(<string>"Фрагов", frags);
  M_AddCase(<string>"5", 5);
  M_AddCaseDefault(<string>"10", 10);
  M_EnableOn(mode, 0);
  M_AddBlankLine;
  M_AddSwitch(<string>"Противники", opp);
  M_AddCase(<string>"1", 1);
  M_AddCaseDefault(<string>"2", 2);
  M_AddCase(<string>"3", 3);
  M_AddSwitch(<string>"Чудо", odd);
  M_AddCase(<string>"a", 1);
  M_AddCaseDefault(<string>"b", 2);
  return M_MakeEnabledOn(mode, 1);
}
func practice() {
  M_InitMenu(0);
  M_AddSwitch(<string>"Бесы", odd);
  return M_AddCase(<string>"нет", 0);
}
func reset_shown() { return M_ResetMenu(1); }
func bad_text() { M_AddSwitch($10, none); }
func bad_case() { M_AddCase($FFFFFFF0, 1); }
func bad_variable() { M_EnableOn(int&($20), 1); }
)";

class Menus : public ScreensTest {
 protected:
  void build() {
    compile(kDeathmatch);
    ASSERT_EQ(run("build"), -1);
  }
  const M_MenuEntry& entry(int i) { return M_Menus[M_MENU_DEATHMATCH][size_t(i)]; }
  int32_t key(int code) {
    M_PushKey(code);
    return M_DoMenu(M_MENU_DEATHMATCH);
  }
};

TEST_F(Menus, BuiltFromAScript) {
  build();
  // The natives built the deathmatch menu: M_InitMenu(9) kept it, the case and
  // the condition before the first entry changed nothing.
  const M_Menu& m = M_Menus[M_MENU_DEATHMATCH];
  ASSERT_EQ(m.size(), 6u);
  EXPECT_TRUE(M_Menus[M_MENU_TRAIN].empty());
  EXPECT_EQ(entry(0).variable, 0u);  // a header: the reference refers to nothing
  EXPECT_EQ(ST_ScriptText(entry(0).text), w1251("Мясо"));
  EXPECT_FALSE(M_IsSwitch(entry(0)));
  EXPECT_EQ(entry(1).variable, var("mode"));
  ASSERT_EQ(entry(1).cases.size(), 2u);
  EXPECT_EQ(ST_ScriptText(entry(1).cases[1].text), w1251("на время"));
  EXPECT_EQ(entry(1).cases[1].value, 1);
  EXPECT_EQ(entry(3).variable, 0u);
  EXPECT_EQ(entry(3).text, 0u);

  // Defaults: a variable still at -1 takes the default case's value; one that
  // holds a case's value selects that case; one that matches none keeps its value.
  EXPECT_EQ(int_var("mode"), 0);
  EXPECT_EQ(entry(1).selected, 0);
  EXPECT_EQ(int_var("frags"), 10);
  EXPECT_EQ(entry(2).selected, 1);
  EXPECT_EQ(int_var("opp"), 3);
  EXPECT_EQ(entry(4).selected, 2);
  EXPECT_EQ(int_var("odd"), 42);
  EXPECT_EQ(entry(5).selected, 0);

  // Enable-on conditions.
  EXPECT_EQ(entry(2).enable_var, var("mode"));
  EXPECT_EQ(entry(2).enable_value, 0);
  EXPECT_EQ(entry(5).enable_value, 1);
  EXPECT_TRUE(M_IsEnabled(entry(2)));
  EXPECT_FALSE(M_IsEnabled(entry(5)));
  EXPECT_EQ(entry(1).enable_var, 0u);

  // Texts and variables handed by address must lie in the script space.
  for (const char* f : {"bad_text", "bad_case", "bad_variable"})
    EXPECT_TRUE(run_error(f).starts_with("Generic exception thrown error")) << f;
  EXPECT_EQ(M_Menus[M_MENU_DEATHMATCH].size(), 6u);
  EXPECT_EQ(entry(5).cases.size(), 2u);

  // M_InitMenu switches the menu the natives build.
  ASSERT_EQ(run("practice"), -1);
  ASSERT_EQ(M_Menus[M_MENU_TRAIN].size(), 1u);
  EXPECT_EQ(M_Menus[M_MENU_DEATHMATCH].size(), 6u);
}

TEST_F(Menus, KeysSelectSwitchesAndCycleCases) {
  build();
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(0, 1);
  EXPECT_EQ(M_CurrentEntry, 1);  // the header is skipped
  EXPECT_EQ(key(40), 0);
  EXPECT_EQ(M_CurrentEntry, 2);
  key(40);
  EXPECT_EQ(M_CurrentEntry, 4);  // the blank line is skipped
  key(40);
  EXPECT_EQ(M_CurrentEntry, 4);  // entry 5 is not enabled: the last selectable stays
  // Right on the last case wraps to the first, Left on the first to the last;
  // each writes its value at once, as 16 bits.
  key(39);
  EXPECT_EQ(int_var("opp"), 1);
  key(37);
  EXPECT_EQ(int_var("opp"), 3);
  key(37);
  EXPECT_EQ(int_var("opp"), 2);
  EXPECT_EQ(int_var("guard"), 0x7777);
  key(38);
  key(38);
  EXPECT_EQ(M_CurrentEntry, 1);
  key(38);
  EXPECT_EQ(M_CurrentEntry, 1);
  // Changing the mode hides the frag switch and shows the other one.
  key(39);
  EXPECT_EQ(int_var("mode"), 1);
  key(40);
  EXPECT_EQ(M_CurrentEntry, 4);
  key(40);
  EXPECT_EQ(M_CurrentEntry, 5);
  key(39);
  EXPECT_EQ(int_var("odd"), 2);
  // A current entry whose condition stops holding stays current and still cycles.
  M_CurrentEntry = 2;
  EXPECT_FALSE(M_IsEnabled(entry(2)));
  key(39);
  EXPECT_EQ(int_var("frags"), 5);

  struct Case {
    int code;
    int32_t result;
  } cases[] = {{27, 1}, {88, 1}, {13, 2}, {90, 2}, {65, 0}, {-1, 0}};
  for (const Case& c : cases) {
    if (c.code >= 0) M_PushKey(c.code);
    EXPECT_EQ(M_DoMenu(M_MENU_DEATHMATCH), c.result) << c.code;
  }
}

TEST_F(Menus, UpFromAnIndexPastTheShownMenuFindsItsLastSwitch) {
  build();
  // The current entry is entry 4 of the deathmatch menu; the practice menu has
  // one switch, hidden while the player opens it, so the current entry stays.
  ASSERT_EQ(run("practice"), -1);
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(4, 1);
  M_Menus[M_MENU_TRAIN][0].enable_var = var("guard");
  M_Menus[M_MENU_TRAIN][0].enable_value = 1;
  M_SetShownMenu(M_MENU_TRAIN);
  M_SelectEntry(0, 1);
  EXPECT_EQ(M_CurrentMenu, M_MENU_DEATHMATCH);
  EXPECT_EQ(M_CurrentEntry, 4);
  // Once shown, Up finds it: entries at or before index 3 include the practice menu's 0.
  ScriptSpace::get().store<int16_t>(var("guard"), 1);
  M_PushKey(38);
  M_DoMenu(M_MENU_TRAIN);
  EXPECT_EQ(M_CurrentMenu, M_MENU_TRAIN);
  EXPECT_EQ(M_CurrentEntry, 0);
  // Upwards from far past the end of a menu.
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(100, -1);
  EXPECT_EQ(M_CurrentMenu, M_MENU_DEATHMATCH);
  EXPECT_EQ(M_CurrentEntry, 4);  // entry 5 is hidden
}

TEST_F(Menus, ResettingTheShownMenuForgetsItsCurrentEntry) {
  build();
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(4, 1);
  // Clearing another menu keeps the current entry.
  M_ClearMenu(M_MENU_CAMPAIGN);
  M_ClearMenu(7);
  EXPECT_EQ(M_CurrentEntry, 4);
  ASSERT_EQ(run("reset_shown"), -1);
  EXPECT_TRUE(M_Menus[M_MENU_DEATHMATCH].empty());
  EXPECT_EQ(M_CurrentEntry, -1);
  EXPECT_EQ(M_CurrentMenu, -1);
  // Left and Right find no entry; Down finds nothing to select.
  EXPECT_FALSE(M_CycleCase(1));
  EXPECT_EQ(key(39), 0);
  EXPECT_EQ(key(37), 0);
  EXPECT_EQ(key(40), 0);
  EXPECT_EQ(M_CurrentEntry, -1);
  // Built again, the menu works as before.
  ASSERT_EQ(run("build"), -1);
  M_SelectEntry(0, 1);
  EXPECT_EQ(M_CurrentEntry, 1);
}

TEST_F(Menus, SavedStateIsReadBackIntoFreshMenus) {
  build();
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(4, 1);
  M_CycleCase(-1);  // opp: case 1
  char text[M_STATE_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  M_SaveMenuState(M_MENU_DEATHMATCH, text);
  // One pair per entry with a variable: '0' + index, '0' + case.
  EXPECT_STREQ(text, "10214150");

  // The scripts build the menus anew at the next start: defaults first, then the state.
  ASSERT_EQ(run("build"), -1);
  EXPECT_EQ(int_var("opp"), 3);
  M_LoadMenuState(M_MENU_DEATHMATCH, text);
  EXPECT_EQ(entry(4).selected, 1);
  EXPECT_EQ(int_var("opp"), 2);
  EXPECT_EQ(entry(2).selected, 1);
  EXPECT_EQ(int_var("frags"), 10);

  // Pairs naming entries that no longer exist, entries without a variable,
  // cases beyond the list or below '0', and an unpaired last character change nothing.
  ASSERT_EQ(run("build"), -1);
  M_LoadMenuState(M_MENU_DEATHMATCH, "9130144:\xC0" "1" "11" "5");
  EXPECT_EQ(entry(4).selected, 2);
  EXPECT_EQ(int_var("opp"), 3);
  EXPECT_EQ(entry(1).selected, 1);  // "11" is the one pair that applies
  EXPECT_EQ(int_var("mode"), 1);
  EXPECT_EQ(entry(3).selected, 0);
  M_LoadMenuState(M_MENU_DEATHMATCH, "4");
  EXPECT_EQ(entry(4).selected, 2);
}

TEST_F(Menus, StateTextsHoldOnlyNumbersThatReadBack) {
  // 100 switches of 100 cases each, bound to variables in scratch memory.
  const uint32_t vars = ScriptSpace::get().allocate(Region::Scratch, 200, 2);
  const uint32_t label = ScriptSpace::get().allocate(Region::Scratch, 2);
  ScriptSpace::get().store<uint16_t>(label, 'L');
  M_SetCurrentMenu(M_MENU_CAMPAIGN);
  for (int i = 0; i < 100; ++i) {
    ScriptSpace::get().store<int16_t>(vars + 2 * uint32_t(i), -1);
    M_AddEntry(label, vars + 2 * uint32_t(i));
    for (int c = 0; c < 100; ++c) M_AddEntryCase(label, uint16_t(1000 + c));
  }
  M_Menu& m = M_Menus[M_MENU_CAMPAIGN];
  m[3].selected = 79;
  m[4].selected = 80;    // '0' + 80 reads back as a negative byte
  m[5].selected = 99;
  m[79].selected = 7;
  m[80].selected = 7;    // entry numbers from 80 on do not survive either
  m[99].selected = 7;    // '0' + 208 would be a zero byte
  char text[M_STATE_TEXT_SIZE];
  M_SaveMenuState(M_MENU_CAMPAIGN, text);
  // Entries 0..79 but 4 and 5: 78 pairs, no zero byte among them.
  EXPECT_EQ(std::strlen(text), 156u);
  for (auto& e : m) e.selected = 0;
  M_LoadMenuState(M_MENU_CAMPAIGN, text);
  EXPECT_EQ(m[3].selected, 79);
  EXPECT_EQ(ScriptSpace::get().load<uint16_t>(vars + 6), 1079);
  EXPECT_EQ(m[79].selected, 7);
  EXPECT_EQ(m[4].selected, 0);
  EXPECT_EQ(m[80].selected, 0);
  EXPECT_EQ(m[99].selected, 0);
}

TEST_F(Menus, ScreenLayout) {
  build();
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(0, 1);
  ST_TestSink = &rec_;
  M_MenuPulse = 55;
  M_DrawMenu(M_MENU_DEATHMATCH);
  EXPECT_EQ(M_MenuPulse, 70);
  // The header: 12 pixels down, centred, orange (scale 1.2: 4 glyphs of 13.44).
  const Recorder::Glyph* head = rec_.find(w1251("Мясо"));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->y, 268);
  EXPECT_EQ(head->x, 512 - (53 >> 1));
  EXPECT_EQ(head->r, 255);
  EXPECT_EQ(head->g, 128);
  // The current switch 32 pixels lower, its label ending at 512 in the pulse colour.
  const Recorder::Glyph* mode = rec_.find(w1251("Игра"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->y, 288);
  EXPECT_EQ(mode->x, 512 - 44);
  EXPECT_EQ(mode->r, 55);
  const Recorder::Glyph* value = rec_.find(w1251("до фрагов"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->x, 524);
  EXPECT_EQ(value->y, 288);
  EXPECT_EQ(value->r, 180);
  // The frag switch, white; the blank line takes 16 pixels; the hidden switch none.
  const Recorder::Glyph* frags = rec_.find(w1251("Фрагов"));
  ASSERT_NE(frags, nullptr);
  EXPECT_EQ(frags->y, 304);
  EXPECT_EQ(frags->r, 255);
  const Recorder::Glyph* opp = rec_.find(w1251("Противники"));
  ASSERT_NE(opp, nullptr);
  EXPECT_EQ(opp->y, 336);
  EXPECT_EQ(rec_.find(w1251("Чудо")), nullptr);

  // In the other mode the frag switch takes no room and the last one shows; a
  // switch whose chosen case has no text keeps its room and draws nothing.
  ScriptSpace::get().store<int16_t>(var("mode"), 1);
  M_Menus[M_MENU_DEATHMATCH][4].cases[2].text = 0;
  rec_.clear();
  M_DrawMenu(M_MENU_DEATHMATCH);
  EXPECT_EQ(rec_.find(w1251("Фрагов")), nullptr);
  EXPECT_EQ(rec_.find(w1251("Противники")), nullptr);
  const Recorder::Glyph* odd = rec_.find(w1251("Чудо"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->y, 336);
}

}  // namespace
