// The switch menu, help, records and cut-screen screens on a real GL context,
// with Cyrillic texts in the main font.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "engine/picture.h"
#include "game/cut_screens.h"
#include "game/frontend.h"
#include "game/help_pages.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/records_screen.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"
#include "gl_font.h"
#include "platform/cp1251.h"
#include "script/space.h"

namespace {

using script::Region;
using script::ScriptSpace;

// A 1251 text in script memory.
uint32_t script_text(const char* utf8) {
  const std::string s = cp1251::from_utf8(utf8);
  const uint32_t at = ScriptSpace::get().allocate(Region::Scratch, uint32_t(s.size() + 1));
  std::memcpy(ScriptSpace::get().host(at, uint32_t(s.size() + 1)), s.c_str(), s.size() + 1);
  return at;
}

class ScreensGL : public shell_test::FontGL {
 protected:
  void SetUp() override {
    FontGL::SetUp();
    RS_ResetState();  // no screen pictures
    M_FreeMenus();
    M_FreeCutScreens();
    M_ResetHelpPages();
    HS_InitStatics();
    M_ClearKeys();
  }
  void TearDown() override {
    M_FreeMenus();
    M_FreeCutScreens();
    M_ResetHelpPages();
    FontGL::TearDown();
  }
  // The strongest pixel of a band and whether it has the colour's shape.
  static GL_Pixel strongest(float x0, float y0, float x1, float y1) {
    GL_Pixel best{};
    for (float y = y0; y < y1; y += 1)
      for (float x = x0; x < x1; x += 1) {
        GL_Pixel p = gl_read_virtual(x, y);
        if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
      }
    return best;
  }
};

TEST_F(ScreensGL, SwitchMenuDrawsHeaderLabelAndCase) {
  const uint32_t mode = ScriptSpace::get().allocate(Region::Scratch, 2, 2);
  ScriptSpace::get().store<int16_t>(mode, -1);
  M_SetCurrentMenu(M_MENU_DEATHMATCH);
  M_AddEntry(script_text("Мясо"), 0);
  M_AddEntry(script_text("Игра"), mode);
  M_AddEntryCaseDefault(script_text("до фрагов"), 0);
  M_AddEntry(script_text("Скрыто"), mode);
  M_AddEntryCase(script_text("да"), 0);
  M_SetEntryEnableOn(mode, 7);
  M_SetShownMenu(M_MENU_DEATHMATCH);
  M_SelectEntry(0, 1);
  M_MenuPulse = 250;  // the current label is drawn at 250 this frame
  M_FrontEndScreen = FE_DEATHMATCH_MENU;
  ASSERT_EQ(M_DoFrontEnd(), MR_NOTHING);

  // Header: orange, centred, 12 pixels below 256.
  GL_Pixel head = strongest(480, 268, 544, 284);
  EXPECT_GT(head.r, 200);
  EXPECT_NEAR(head.g, 128, 20);
  EXPECT_LT(head.b, 30);
  EXPECT_EQ(brightest(0, 268, 470, 284), 0);
  // The label ends at 512; the case text starts at 524 in grey.
  GL_Pixel label = strongest(460, 290, 512, 302);
  EXPECT_GT(label.r, 230);
  EXPECT_GT(label.b, 230);
  EXPECT_EQ(brightest(380, 290, 450, 302), 0);
  GL_Pixel value = strongest(524, 290, 620, 302);
  EXPECT_NEAR(value.r, 180, 12);
  EXPECT_NEAR(value.b, 180, 12);
  // The hidden switch takes no room: the hints follow at 304 + 20.
  EXPECT_EQ(brightest(300, 306, 724, 320), 0);
  EXPECT_GT(strongest(580, 326, 740, 336).r, 100);
}

TEST_F(ScreensGL, HelpPageHeadingParagraphAndWarning) {
  M_AddHelpPage();
  M_AddHelpLine(cp1251::from_utf8("!Управление").c_str());
  M_AddHelpLine(cp1251::from_utf8("#Стрелки ведут дракона").c_str());
  M_AddHelpLine(cp1251::from_utf8(">Камни не горят!").c_str());
  M_DrawHelpPage(1);
  // Lines follow at the line height plus each kind's space.
  const int h = int(font_.line_height);
  const float para_y = 16.0f + float(h) + 24, warn_y = para_y + float(h) + 8;
  GL_Pixel heading = strongest(420, 16, 604, 34);
  EXPECT_GT(heading.g, 200);
  EXPECT_LT(heading.r, 30);
  // The paragraph's first line is indented: it starts at x = 32.
  EXPECT_EQ(brightest(0, para_y, 31, para_y + float(h)), 0);
  GL_Pixel para = strongest(32, para_y, 200, para_y + float(h));
  EXPECT_GT(para.r, 200);
  EXPECT_GT(para.g, 200);
  GL_Pixel warn = strongest(400, warn_y, 624, warn_y + float(h));
  EXPECT_GT(warn.r, 200);
  EXPECT_LT(warn.g, 30);
  // The back hint shows from page 1 on.
  EXPECT_GT(strongest(60, 752, 200, 766).r, 100);
}

TEST_F(ScreensGL, RecordsTitleNamesAndScores) {
  std::strcpy(HS_NominationNames[0][1], cp1251::from_utf8("Лучшие мясники").c_str());
  HS_InsertEntry(0, 0, cp1251::from_utf8("Горыныч").c_str(), cp1251::from_utf8("120 фрагов").c_str(),
                 120);
  M_NominationIndex = 0;
  M_DrawRecords();
  GL_Pixel title = strongest(400, 240, 624, 262);
  EXPECT_GT(title.r, 200);
  EXPECT_LT(title.g, 30);
  GL_Pixel name = strongest(250, 282, 500, 296);
  EXPECT_GT(name.g, 230);
  EXPECT_EQ(brightest(504, 280, 523, 470), 0);  // the column between names and scores
  GL_Pixel score = strongest(524, 282, 700, 296);
  EXPECT_NEAR(score.r, 200, 12);
  EXPECT_NEAR(score.g, 200, 12);
  EXPECT_EQ(brightest(524, 302, 700, 470), 0);  // the vacant places have no score text
}

TEST_F(ScreensGL, SlidingCutScreenWithTypedText) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ostrun_cut_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  G_2DImage red, blue;
  for (auto [image, name, r, b] : {std::tuple{&red, "red.jpg", 220, 0}, std::tuple{&blue, "blue.jpg", 0, 220}}) {
    G_SharedPicture pic;
    pic.width = 1024;
    pic.height = 768;
    pic.pixels.assign(size_t(1024) * 768 * 3, 0);
    for (size_t i = 0; i < pic.pixels.size(); i += 3) {
      pic.pixels[i] = uint8_t(r);
      pic.pixels[i + 2] = uint8_t(b);
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(G_EncodeJpeg(pic, 90, jpeg));
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                      std::streamsize(jpeg.size()));
    ASSERT_TRUE(G_2DImage::Load(image, (dir / name).string().c_str()));
  }
  fs::remove_all(dir);
  M_CutScreen cut;
  cut.text = script_text("Глава первая");
  cut.picture1 = G_ImageHandles.add(&red);
  cut.picture2 = G_ImageHandles.add(&blue);
  cut.slide = 512;
  CS_AddCutScreen(cut);
  CS_SetCutScreen(0, false);
  for (int i = 0; i < 5; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    M_DrawCutScreen();
  }
  // Offset -508 in the last frame: picture 1 covers x < 516, picture 2 the rest.
  GL_Pixel left = gl_read_virtual(300, 500), right = gl_read_virtual(700, 500);
  EXPECT_GT(left.r, 180);
  EXPECT_LT(left.b, 40);
  EXPECT_GT(right.b, 180);
  EXPECT_LT(right.r, 40);
  // Five characters typed at (16, 64), white over the red picture.
  GL_Pixel typed = strongest(16, 64, 100, 84);
  EXPECT_GT(typed.g, 200);
  EXPECT_GT(typed.b, 200);
  EXPECT_EQ(std::strlen(CS_Typewriter), 6u);
  G_ImageHandles.remove(cut.picture1);
  G_ImageHandles.remove(cut.picture2);
}

}  // namespace
