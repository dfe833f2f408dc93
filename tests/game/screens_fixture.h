// A fixture for the page screens' tests: the natives, the resource sets and
// the screens' state at their program-start values, small Qel programs run on
// MainScript, and a sink that records the screens' glyphs and pictures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script/qel_helpers.h"
#include "engine/font.h"
#include "game/cut_screens.h"
#include "game/frontend.h"
#include "game/help_pages.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/natives.h"
#include "game/records_screen.h"
#include "game/resource_sets.h"
#include "game/screen_text.h"
#include "platform/cp1251.h"
#include "script/space.h"

namespace screens_test {

using namespace script;

// Glyphs (without their shadows) and pictures as the screens lay them out.
class Recorder : public ST_Sink {
 public:
  struct Glyph {
    int x, y;
    unsigned char code;
    uint8_t r, g, b;
  };
  struct Pic {
    const G_2DImage* image;
    int x, y;
  };
  std::vector<Glyph> glyphs;
  std::vector<Pic> pictures;

  void Quad(const G_GlyphQuad& q) override {
    if (!q.shadow) glyphs.push_back({int(q.x), int(q.y), q.glyph, q.colour[0], q.colour[1], q.colour[2]});
  }
  void Picture(const G_2DImage* image, int x, int y) override { pictures.push_back({image, x, y}); }
  void clear() {
    glyphs.clear();
    pictures.clear();
  }
  // The glyphs drawn on the line at y, as text.
  std::string line_at(int y) const {
    std::string s;
    for (const Glyph& g : glyphs)
      if (g.y == y) s.push_back(char(g.code));
    return s;
  }
  // The first glyph of a text's first character at or after index `from`.
  const Glyph* find(const std::string& text, size_t from = 0) const {
    for (size_t i = from; i + text.size() <= glyphs.size(); ++i) {
      bool all = true;
      for (size_t k = 0; k < text.size() && all; ++k)
        all = glyphs[i + k].code == static_cast<unsigned char>(text[k]) && glyphs[i + k].y == glyphs[i].y;
      if (all) return &glyphs[i];
    }
    return nullptr;
  }
};

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativesUnit_InitStatics();
    RS_ResetState();
    RS_Install();
    M_FreeMenus();
    M_FreeCutScreens();
    HS_InitStatics();
    M_ClearKeys();
    M_HelpPageIndex = 0;
    M_NominationIndex = 0;
    M_IdleTimer = M_IDLE_FRAMES;
    N_PrintClear();
    // Every glyph 10 pixels wide and 16 high; the space too.
    for (float& w : font_.width) w = 10;
    font_.line_height = 16;
    G_MainFont = &font_;
  }
  void TearDown() override {
    ST_TestSink = nullptr;
    G_MainFont = nullptr;
    M_FreeMenus();
    M_FreeCutScreens();
    M_ResetHelpPages();
    QC_SetNativeTable(nullptr);
    QC_Reset();
    NativesUnit_FreeStatics();
  }
  // Compiles a Qel program (UTF-8, turned into 1251 as the sample's are).
  void compile(const std::string& utf8) {
    qeltest::Compiled c = qeltest::compile_text(cp1251::from_utf8(utf8));
    ASSERT_TRUE(c.ok) << c.error;
    MainScript.min_code = qeltest::code_base();
    MainScript.max_code = qeltest::code_base() + uint32_t(code_size) + 4;
  }
  int32_t run(const char* func) { return MainScript.execute(QC_FindFunction(func)); }
  // What a run throws; "" when it throws nothing.
  std::string run_error(const char* func) {
    try {
      run(func);
    } catch (const char* t) {
      return t;
    }
    return "";
  }
  // The script address and the value of a module-level variable.
  uint32_t var(const char* name) {
    int i = QC_FindId("", name);
    EXPECT_GE(i, 0) << name;
    return i < 0 ? 0 : uint32_t(id_table[i].value);
  }
  int16_t int_var(const char* name) { return ScriptSpace::get().load<int16_t>(var(name)); }
  static std::string w1251(const char* utf8) { return cp1251::from_utf8(utf8); }

  G_Font font_;
  Recorder rec_;
};

}  // namespace screens_test
