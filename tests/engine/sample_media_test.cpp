// The generated sample data's fixed pictures and font load as the start-up
// needs them (skipped until the sample_data target has been built).
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/font.h"
#include "platform/cp1251.h"
#include "engine/picture.h"
#include "engine/sound.h"
#include "tests/engine/media_files.h"

namespace {

std::string data(const char* rel) { return std::string(OSTRUN_BINARY_DIR) + "/sample-data/" + rel; }

class SampleMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(data("graf/font.bmp"))) GTEST_SKIP() << "sample data not generated";
    media_test::ensure_engine();
  }
};

TEST_F(SampleMedia, FontBitmapGivesProportionalGlyphs) {
  G_Texture t;
  ASSERT_TRUE(G_Texture::ReadAlphaBitmap(&t, data("graf\\FONT.bmp").c_str()));
  ASSERT_EQ(t.width, 256);
  ASSERT_EQ(t.height, 256);
  G_Font f(&t);
  G_Font::ComputeMetrics(&f);
  EXPECT_EQ(f.width[' '], 6.0f);
  EXPECT_GT(f.width['W'], f.width['i']);
  EXPECT_GT(f.line_height, 8.0f);
  EXPECT_LT(f.line_height, 16.0f);
  const auto zhe = static_cast<unsigned char>("Ж"_cp1251.data[0]);
  const auto ya = static_cast<unsigned char>("я"_cp1251.data[0]);
  EXPECT_GT(f.width[zhe], f.width[ya]);
  EXPECT_EQ(f.width[1], 6.0f) << "control codes have no glyph";
}

TEST_F(SampleMedia, FixedPicturesLoad) {
  G_2DImage loading;
  ASSERT_TRUE(G_2DImage::ReadPicture(&loading, data("graf/loading.jpg").c_str()));
  EXPECT_EQ(loading.width, 1024);
  EXPECT_EQ(loading.height, 768);
  for (const char* name : {"graf/vosk.jpg", "graf/brell.jpg", "graf/pruna.jpg", "graf/siveh.jpg"}) {
    G_2DImage img;
    EXPECT_TRUE(G_2DImage::ReadPicture(&img, data(name).c_str())) << name;
    EXPECT_LE(img.width, 78) << name;  // beside the names at x 94 and 606
    EXPECT_LE(img.height, 120) << name;  // rows 120 units apart
  }
}

TEST_F(SampleMedia, PalettesAndTexturesLoad) {
  G_RGB pal[256];
  ASSERT_TRUE(G_LoadPalette(data("pals/main.pal").c_str(), pal, false));
  EXPECT_EQ(std::filesystem::file_size(data("pals/main.pal")), 768u);
  ASSERT_TRUE(G_LoadPalette(data("pals/dusk.pal").c_str(), pal, true));
  struct Tex {
    const char* name;
    int rows, cols, width, height;
  };
  for (const Tex& t : {Tex{"graf/floor.tx", 1, 1, 64, 64}, Tex{"graf/fire.tx", 1, 4, 128, 32},
                       Tex{"graf/creature.tx", 2, 4, 128, 64}, Tex{"graf/skin.tx", 1, 1, 128, 256},
                       Tex{"graf/wall.tx", 1, 1, 64, 64}, Tex{"graf/blood.tx", 1, 4, 64, 16}}) {
    G_Texture tex;
    ASSERT_TRUE(G_Texture::ReadPaletted(&tex, data(t.name).c_str(), t.rows, t.cols, 0x1908, pal)) << t.name;
    EXPECT_EQ(tex.width, t.width) << t.name;
    EXPECT_EQ(tex.height, t.height) << t.name;
  }
}

TEST_F(SampleMedia, SoundFilesOpenInTheMixer) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  S_UseBackend(nullptr);
  S_SoundOn = true;
  {
    S_Engine engine(nullptr, 16);
    ASSERT_TRUE(S_SoundOn);
    for (const char* name : {"sfx/select.wav", "sfx/shot.wav", "sfx/hit.wav", "sfx/wings.wav", "sfx/wind.wav"}) {
      S_Sample s(data(name).c_str(), 64, 2);
      EXPECT_EQ(s.valid, 1) << name;
    }
    S_MP3 music(data("mp3/menu.mp3").c_str(), true);
    EXPECT_EQ(music.valid, 1);
  }
  SDL_Quit();
}

}  // namespace
