// The help pages, the records screen, the cut-screens and their natives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/picture.h"
#include "engine/sound.h"
#include "game/resource_load.h"
#include "screens_fixture.h"

namespace {

using namespace screens_test;

class Pages : public ScreensTest {
 protected:
  void TearDown() override {
    for (uint32_t h : images_) G_ImageHandles.remove(h);
    ScreensTest::TearDown();
  }
  // A picture of the given size under a "jpg" handle.
  uint32_t picture(G_2DImage& image, int w, int h) {
    image.width = w;
    image.height = h;
    images_.push_back(G_ImageHandles.add(&image));
    return images_.back();
  }
  std::vector<uint32_t> images_;
};

// ------------------------------------------------------------ help pages

TEST_F(Pages, PageZeroIsBuiltIn) {
  ASSERT_EQ(M_HelpPages.size(), 1u);
  const std::vector<std::string>& lines = M_HelpPages[0].lines;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], w1251("!Игра основана на исторических фактах"));
  EXPECT_EQ(lines[1][0], '#');
  EXPECT_GT(lines[1].size(), 3000u);
  EXPECT_NE(lines[1].find('\n'), std::string::npos);
  EXPECT_EQ(lines[2], w1251(">МАЛОЛЕТНИХ ДЕТЕЙ, ПСИХИЧЕСКИ НЕУСТОЙЧИВЫХ ГРАЖДАН И !ОСОБЕННО! "
                            "ДРАКОНОФИЛОВ - ПРОСЬБА НЕ БЕСПОКОИТЬСЯ!"));
  EXPECT_EQ(lines[3], w1251(">Это игра про КРОВЬ, СМЕРТЬ и НАСИЛИЕ НЕГУМАНОИДНЫХ СУЩЕСТВ ДРУГ НАД "
                            "ДРУГОМ!\n"));
  EXPECT_EQ(M_HelpPages[0].background, 0u);
  // Page 0 starts at y = 200, its heading centred in green.
  ST_TestSink = &rec_;
  M_DrawHelpPage(0);
  ASSERT_FALSE(rec_.glyphs.empty());
  EXPECT_EQ(rec_.glyphs[0].y, 200);
  EXPECT_EQ(rec_.glyphs[0].g, 255);
  EXPECT_EQ(rec_.glyphs[0].r, 0);
}

TEST_F(Pages, LinesAreDrawnByTheirFormatCode) {
  G_2DImage back;
  ASSERT_TRUE(M_AddHelpPage());
  std::string line = w1251("!Заголовок");
  ASSERT_TRUE(M_AddHelpLine(line.c_str()));
  line = "changed";  // the page keeps its own copy
  for (const char* l : {"#Абзац", "<Строка", ">Внимание", "*Прочее", ""})
    ASSERT_TRUE(M_AddHelpLine(w1251(l).c_str()));
  M_SetHelpBackground(picture(back, 400, 300));
  ASSERT_EQ(M_HelpPages.size(), 2u);
  EXPECT_EQ(M_HelpPages[1].lines[0], w1251("!Заголовок"));

  ST_TestSink = &rec_;
  M_DrawHelpPage(1);
  // The background centred.
  ASSERT_EQ(rec_.pictures.size(), 1u);
  EXPECT_EQ(rec_.pictures[0].image, &back);
  EXPECT_EQ(rec_.pictures[0].x, 312);
  EXPECT_EQ(rec_.pictures[0].y, 234);
  // Each glyph is 10 pixels wide plus the extra advance 1.2, both scaled;
  // lines are 16 high.
  struct Want {
    const char* text;  // without its code
    int x, y;
    uint8_t r, g, b;
  } want[] = {
      // heading: scale 1.5, 9 glyphs of 16.8 = 151; then 16 + 24
      {"Заголовок", 512 - (151 >> 1), 16, 0, 255, 0},
      // paragraph: at 16, first line indented by 16; then 16 + 8
      {"Абзац", 32, 56, 255, 255, 255},
      // plain: at 16, no indent
      {"Строка", 16, 80, 255, 255, 255},
      // warning: scale 1.2, 8 glyphs of 13.44 = 107, centred; then 16 + 2
      {"Внимание", 512 - (107 >> 1), 104, 255, 0, 0},
      // any other code: the whole line, indented by 32
      {"*Прочее", 48, 122, 255, 255, 255},
  };
  size_t at = 0;
  for (const Want& w : want) {
    const std::string text = w1251(w.text);
    EXPECT_EQ(rec_.line_at(w.y), text) << w.text;
    const Recorder::Glyph* g = rec_.find(text, at);
    ASSERT_NE(g, nullptr) << w.text;
    EXPECT_EQ(g->x, w.x) << w.text;
    EXPECT_EQ(g->r, w.r) << w.text;
    EXPECT_EQ(g->g, w.g) << w.text;
    EXPECT_EQ(g->b, w.b) << w.text;
    at = size_t(g - rec_.glyphs.data()) + text.size();
  }
  EXPECT_EQ(at, rec_.glyphs.size());  // the empty line draws nothing
}

TEST_F(Pages, HelpKeysAndPageLimits) {
  M_AddHelpPage();
  M_AddHelpPage();
  M_FrontEndScreen = FE_HELP;
  M_HelpPageIndex = 0;
  struct Step {
    int key;
    int32_t page;
    int32_t screen;
  } steps[] = {
      {27, 0, FE_HELP},        // back on page 0 does nothing
      {88, 0, FE_HELP},
      {65, 0, FE_HELP},        // other keys neither
      {13, 1, FE_HELP},
      {90, 2, FE_HELP},
      {-1, 2, FE_HELP},
      {27, 1, FE_HELP},
      {13, 2, FE_HELP},
      {13, 2, FE_MAIN_MENU},   // forward on the last page leaves the help
  };
  for (const Step& s : steps) {
    if (s.key >= 0) M_PushKey(s.key);
    EXPECT_EQ(M_DoFrontEnd(), MR_NOTHING);
    EXPECT_EQ(M_HelpPageIndex, s.page) << s.key;
    EXPECT_EQ(M_FrontEndScreen, s.screen) << s.key;
  }
  struct Key {
    int key;
    int32_t result;
  } keys[] = {{13, 2}, {90, 2}, {27, 1}, {88, 1}, {32, 0}, {-1, 0}};
  for (const Key& k : keys) {
    if (k.key >= 0) M_PushKey(k.key);
    EXPECT_EQ(M_DoHelp(1), k.result) << k.key;
  }
  // A page outside the list draws nothing.
  ST_TestSink = &rec_;
  M_DrawHelpPage(3);
  M_DrawHelpPage(-1);
  EXPECT_TRUE(rec_.glyphs.empty());
}

// ------------------------------------------------------------ records

const char* const kRecords = R"(
vars {
  byte score_text[64];
  long entry;
}
func names() {
  HS_SetNominationName(0, <string>"Мясник", <string>"Лучшие мясники");
  HS_SetNominationName(1, <string>"Выживший", <string>"Дольше всех");
  HS_SetNominationName(2, <string>"Полководец", <string>"Кампания");
  HS_SetNominationName(8, <string>"x", <string>"y");
  return HS_SetNominationName(-1, <string>"x", <string>"y");
}
func long_names() {
  return HS_SetNominationName(7, <string>"0123456789012345678901234567890123456789012345678901234567890123456789",
                              <string>"");
}
func get_names() {
  cr;
  HS_GetNominationNameS(9);
  HS_GetNominationNameS(9);
  prs(<string>"|");
  HS_GetNominationNameP(-4);
  return HS_GetNominationNameS(1);
}
func insert() {
  cr;
  prs(<string>"120 фрагов");
  strcpy_cr(&score_text);
  prs(<string>"Горыныч Великий");
  return HS_Insert(0, 0, 120, score_text);
}
func get_entry(long n; long e) { return HS_GetEntry(n, e); }
func bad_name() { HS_SetNominationName(0, $40, <string>"y"); }
func ignored_name() { return HS_SetNominationName(8, $40, $40); }
func ignored_insert() {
  HS_Insert(8, 0, 1, byte&($40));
  return HS_Insert(0, 10, 1, byte&($40));
}
)";

TEST_F(Pages, HighScoreNatives) {
  compile(kRecords);
  EXPECT_EQ(run("names"), -1);
  EXPECT_STREQ(HS_NominationNames[0][0], w1251("Мясник").c_str());
  EXPECT_STREQ(HS_NominationNames[2][1], w1251("Кампания").c_str());
  EXPECT_STREQ(HS_NominationNames[3][0], "");
  ASSERT_EQ(run("long_names"), -1);
  EXPECT_EQ(std::strlen(HS_NominationNames[7][0]), 63u);
  EXPECT_EQ(std::string(HS_NominationNames[7][0]).substr(60), "012");
  // Out-of-range indexes act as the nearest nomination; each call appends.
  EXPECT_EQ(run("get_names"), -1);
  EXPECT_EQ(std::string(N_PrintBuffer),
            std::string(HS_NominationNames[7][0]).substr(0, 63) + HS_NominationNames[7][0] + "|" +
                w1251("Лучшие мясникиВыживший"));
  // The print buffer is the name and stays as it was.
  EXPECT_EQ(run("insert"), -1);
  EXPECT_EQ(std::string(N_PrintBuffer), w1251("Горыныч Великий"));
  EXPECT_STREQ(HS_GetEntry(0, 0)->name, w1251("Горыныч Великий").c_str());
  EXPECT_STREQ(HS_GetEntry(0, 0)->sscore, w1251("120 фрагов").c_str());
  EXPECT_EQ(int32_t(HS_GetEntry(0, 0)->score), 120);
  // HS_GetEntry clamps both indexes.
  EXPECT_EQ(uint32_t(MainScript.execute(QC_FindFunction("get_entry"), 3, 4)), HS_EntryAddress(3, 4));
  EXPECT_EQ(uint32_t(MainScript.execute(QC_FindFunction("get_entry"), 12, -2)), HS_EntryAddress(7, 0));
  EXPECT_EQ(uint32_t(MainScript.execute(QC_FindFunction("get_entry"), -1, 30)), HS_EntryAddress(0, 9));
  // A name outside the script space is the machine's error.
  EXPECT_TRUE(run_error("bad_name").starts_with("Generic exception thrown error"));
  // A nomination outside 0..7 is ignored, its names unread.
  EXPECT_EQ(run_error("ignored_name"), "");
  // So is an insertion outside the table, its score text unread.
  EXPECT_EQ(run_error("ignored_insert"), "");
  EXPECT_STREQ(HS_GetEntry(0, 0)->name, w1251("Горыныч Великий").c_str());
}

TEST_F(Pages, RecordsScreenShowsTheNomination) {
  compile(kRecords);
  run("names");
  run("insert");
  ST_TestSink = &rec_;
  M_NominationIndex = 0;
  M_DrawRecords();
  // The title: scale 1.5, 14 glyphs of 16.8 = 235, centred at 240, red.
  const Recorder::Glyph* title = rec_.find(w1251("Лучшие мясники"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->y, 240);
  EXPECT_EQ(title->x, 512 - (235 >> 1));
  EXPECT_EQ(title->r, 255);
  EXPECT_EQ(title->g, 0);
  // The widest ranked name, "1. Горыныч Великий" (18 glyphs, 302), ends at 500;
  // every name starts in its column.
  for (int k = 1; k <= 10; ++k) {
    const std::string ranked =
        std::to_string(k) + ". " + (k == 1 ? w1251("Горыныч Великий") : w1251("(вакантно)"));
    const int y = 280 + 20 * (k - 1);
    const Recorder::Glyph* g = rec_.find(ranked);
    ASSERT_NE(g, nullptr) << k;
    EXPECT_EQ(g->y, y);
    EXPECT_EQ(g->x, 500 - 302) << k;
    EXPECT_EQ(g->r, 255);
  }
  const Recorder::Glyph* score = rec_.find(w1251("120 фрагов"));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->x, 524);
  EXPECT_EQ(score->y, 280);
  EXPECT_EQ(score->r, 200);
  EXPECT_EQ(rec_.find("120", 0), score);  // the numeric score is not shown apart from its text

  // A name written through the entry's address without its zero ends at its field.
  std::memset(HS_GetEntry(0, 1)->name, 'N', 64);
  std::memset(HS_GetEntry(0, 1)->sscore, 'S', 64);
  rec_.clear();
  M_DrawRecords();
  EXPECT_NE(rec_.find("2. " + std::string(63, 'N')), nullptr);
  EXPECT_EQ(rec_.find(std::string(64, 'N')), nullptr);
  EXPECT_NE(rec_.find(std::string(63, 'S')), nullptr);
  EXPECT_EQ(rec_.find(std::string(64, 'S')), nullptr);
}

TEST_F(Pages, RecordsKeysAndNominations) {
  // With all second names empty, forward keeps nomination 0.
  M_NextNomination();
  EXPECT_EQ(M_NominationIndex, 0);
  compile(kRecords);
  run("names");
  M_FrontEndScreen = FE_RECORDS;
  M_IdleTimer = 10;
  for (int want : {1, 2, 0, 1}) {
    M_PushKey(13);
    EXPECT_EQ(M_DoFrontEnd(), MR_NOTHING);
    EXPECT_EQ(M_NominationIndex, want);
    EXPECT_EQ(M_IdleTimer, M_IDLE_FRAMES);  // Enter starts the idle time again
  }
  // The last nomination wraps to 0 even when its second name is set.
  std::strcpy(HS_NominationNames[7][1], "seven");
  M_NominationIndex = 7;
  M_NextNomination();
  EXPECT_EQ(M_NominationIndex, 0);
  struct Key {
    int key;
    int32_t result;
  } keys[] = {{90, 2}, {27, 1}, {88, 1}, {37, 0}, {-1, 0}};
  for (const Key& k : keys) {
    if (k.key >= 0) M_PushKey(k.key);
    EXPECT_EQ(M_DoRecords(), k.result) << k.key;
  }
}

// ------------------------------------------------------------ cut-screens

const char* const kCuts = R"(
func add(dword text; long slide) { return GI_AddCutScreen(text, 11, 12, 13, 14, slide, 15); }
func first() { return add(<string>"Глава\nпервая", 300); }
func second() { return add(<string>"Вторая", 0); }
func choose(long i; long alt) { return CS_SetCutScreen(i, alt); }
func bad() { return add($FFFFFF00, 0); }
)";

TEST_F(Pages, CutScreenNatives) {
  compile(kCuts);
  EXPECT_EQ(run("first"), 0);
  EXPECT_EQ(run("second"), 1);
  ASSERT_EQ(M_CutScreens.size(), 2u);
  const M_CutScreen& c = M_CutScreens[0];
  EXPECT_EQ(ST_ScriptText(c.text), w1251("Глава") + "\r" + w1251("первая"));
  EXPECT_EQ(c.picture1, 11u);
  EXPECT_EQ(c.picture1_alt, 12u);
  EXPECT_EQ(c.picture2, 13u);
  EXPECT_EQ(c.picture2_alt, 14u);
  EXPECT_EQ(c.slide, 300);
  EXPECT_EQ(c.music, 15u);

  const int32_t choose = QC_FindFunction("choose");
  EXPECT_EQ(MainScript.execute(choose, 0, 5), -1);
  EXPECT_EQ(M_CutScreenIndex, 0);
  EXPECT_TRUE(M_CutScreenAlternative);
  EXPECT_EQ(M_SlideOffset, -300);
  MainScript.execute(choose, 1, 0);
  EXPECT_EQ(M_CutScreenIndex, 1);
  EXPECT_FALSE(M_CutScreenAlternative);
  EXPECT_EQ(M_SlideOffset, 0);
  // An index outside the list chooses none and leaves no slide.
  for (int bad : {-1, 2, 300}) {
    MainScript.execute(choose, 0, 0);
    MainScript.execute(choose, bad, 1);
    EXPECT_EQ(M_CutScreenIndex, -1) << bad;
    EXPECT_EQ(M_SlideOffset, 0) << bad;
  }
  EXPECT_TRUE(run_error("bad").starts_with("Generic exception thrown error"));
  EXPECT_EQ(M_CutScreens.size(), 2u);
}

TEST_F(Pages, TypewriterAddsOneCharacterAFrame) {
  const uint32_t text = ScriptSpace::get().allocate(Region::Scratch, 5001);
  std::memcpy(ScriptSpace::get().host(text, 4), "Abc", 4);
  M_CutScreen cut;
  cut.text = text;
  CS_AddCutScreen(cut);
  CS_SetCutScreen(0, false);
  const char* want[] = {"A\x01", "Ab\x01", "Abc\x01", "Abc", "Abc"};
  for (const char* w : want) {
    EXPECT_EQ(M_DoCutScreen(), 0);
    EXPECT_STREQ(CS_Typewriter, w);
  }
  // The typed text at (16, 64), white, scale 1.5.
  ST_TestSink = &rec_;
  M_DrawCutScreen();
  ST_TestSink = nullptr;
  ASSERT_EQ(rec_.glyphs.size(), 3u);
  EXPECT_EQ(rec_.glyphs[0].x, 16);
  EXPECT_EQ(rec_.glyphs[0].y, 64);
  EXPECT_EQ(rec_.glyphs[1].x, 16 + 16);
  EXPECT_EQ(rec_.glyphs[2].r, 255);
  // Ending it forgets the last cut-screen, so the same one starts again.
  M_PushKey(27);
  EXPECT_EQ(M_DoCutScreen(), 2);
  EXPECT_EQ(M_CutScreenIndex, -1);
  EXPECT_EQ(M_LastCutScreen, -1);
  EXPECT_EQ(M_DoCutScreen(), 2);  // none chosen: at once
  CS_SetCutScreen(0, false);
  M_DoCutScreen();
  EXPECT_STREQ(CS_Typewriter, "A\x01");

  // A text longer than the buffer shows its first 4094 characters.
  std::memset(ScriptSpace::get().host(text, 5000), 'x', 5000);
  ScriptSpace::get().store<uint8_t>(text + 5000, 0);
  M_LastCutScreen = -1;
  for (int i = 0; i < 4094; ++i) M_DrawCutScreen();
  EXPECT_EQ(std::strlen(CS_Typewriter), 4095u);  // with the byte 1 after the last one
  M_DrawCutScreen();
  EXPECT_EQ(std::strlen(CS_Typewriter), 4094u);
  M_DrawCutScreen();
  EXPECT_EQ(std::strlen(CS_Typewriter), 4094u);
  EXPECT_EQ(CS_TypewriterPos, 4094);

  struct Key {
    int key;
    int32_t result;
  } keys[] = {{32, 0}, {13, 2}, {88, 2}, {90, 2}, {27, 2}};
  for (const Key& k : keys) {
    CS_SetCutScreen(0, false);
    M_PushKey(k.key);
    EXPECT_EQ(M_DoCutScreen(), k.result) << k.key;
  }
}

TEST_F(Pages, SlideOffsetByFrame) {
  G_2DImage one, two, alt1, alt2;
  M_CutScreen cut;
  cut.picture1 = picture(one, 1024, 768);
  cut.picture2 = picture(two, 800, 600);
  cut.picture1_alt = picture(alt1, 200, 100);
  cut.picture2_alt = picture(alt2, 300, 200);
  cut.slide = 1100;
  CS_AddCutScreen(cut);
  CS_SetCutScreen(0, false);
  ST_TestSink = &rec_;
  auto frame = [&] {
    rec_.clear();
    M_DrawCutScreen();
  };
  // Picture 2 alone while the offset is below -1024 (76 frames) ...
  for (int f = 0; f < 76; ++f) {
    frame();
    ASSERT_EQ(rec_.pictures.size(), 1u) << f;
    EXPECT_EQ(rec_.pictures[0].image, &two);
    EXPECT_EQ(rec_.pictures[0].x, 112);
    EXPECT_EQ(rec_.pictures[0].y, 84);
  }
  EXPECT_EQ(M_SlideOffset, -1024);
  // ... then both move right by a pixel a frame for 1024 frames ...
  for (int offset = -1024; offset < 0; ++offset) {
    frame();
    ASSERT_EQ(rec_.pictures.size(), 2u) << offset;
    EXPECT_EQ(rec_.pictures[0].image, &one);
    EXPECT_EQ(rec_.pictures[0].x, offset);
    EXPECT_EQ(rec_.pictures[0].y, 0);
    EXPECT_EQ(rec_.pictures[1].image, &two);
    EXPECT_EQ(rec_.pictures[1].x, 112 + offset + 1024);
    EXPECT_EQ(rec_.pictures[1].y, 84);
  }
  // ... and picture 1 stays centred.
  for (int f = 0; f < 3; ++f) {
    frame();
    ASSERT_EQ(rec_.pictures.size(), 1u);
    EXPECT_EQ(rec_.pictures[0].image, &one);
    EXPECT_EQ(rec_.pictures[0].x, 0);
  }
  EXPECT_EQ(M_SlideOffset, 0);

  // The alternative pictures; a missing picture 2 shows picture 1 centred at
  // once, the offset still running out.
  CS_SetCutScreen(0, true);
  frame();
  EXPECT_EQ(rec_.pictures[0].image, &alt2);
  M_CutScreens[0].picture2_alt = 0;
  frame();
  ASSERT_EQ(rec_.pictures.size(), 1u);
  EXPECT_EQ(rec_.pictures[0].image, &alt1);
  EXPECT_EQ(rec_.pictures[0].x, 412);
  EXPECT_EQ(rec_.pictures[0].y, 334);
  EXPECT_EQ(M_SlideOffset, -1098);
}

TEST_F(Pages, CutScreenOutsideTheListEndsAtTheNextFrame) {
  M_CutScreen cut;
  CS_AddCutScreen(cut);
  M_CutScreenIndex = 4;
  ST_TestSink = &rec_;
  EXPECT_EQ(M_DoCutScreen(), 0);
  EXPECT_TRUE(rec_.pictures.empty());
  EXPECT_TRUE(rec_.glyphs.empty());
  EXPECT_EQ(M_CutScreenIndex, -1);
  EXPECT_EQ(M_DoCutScreen(), 2);
  // Through the front-end: screen 7 ends with result 4 and the main menu.
  M_FrontEndScreen = FE_CUTSCREEN;
  EXPECT_EQ(M_DoFrontEnd(), MR_EXIT);
  EXPECT_EQ(M_FrontEndScreen, FE_MAIN_MENU);
}

TEST_F(Pages, CutScreenRequestsItsMusicEveryFrame) {
  int dummy = 0;
  S_MP3* fake = reinterpret_cast<S_MP3*>(&dummy);  // only compared, never used
  M_CutScreen cut;
  cut.music = S_StreamHandles.add(fake);
  CS_AddCutScreen(cut);
  CS_AddCutScreen(M_CutScreen{});
  CS_SetCutScreen(0, false);
  S_RequestedMP3 = nullptr;
  M_DrawCutScreen();
  EXPECT_EQ(S_RequestedMP3, fake);
  S_RequestedMP3 = nullptr;
  M_DrawCutScreen();
  EXPECT_EQ(S_RequestedMP3, fake);
  CS_SetCutScreen(1, false);
  M_DrawCutScreen();
  EXPECT_EQ(S_RequestedMP3, nullptr);  // a cut-screen without music silences it
  S_StreamHandles.remove(cut.music);
}

}  // namespace
