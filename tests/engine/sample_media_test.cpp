// The generated sample data's fixed pictures and font load as the start-up
// needs them (skipped until the sample_data target has been built).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/font.h"
#include "engine/model.h"
#include "platform/cp1251.h"
#include "engine/picture.h"
#include "engine/sound.h"
#include "common/media_files.h"

namespace {

// The result is a temporary. Calling c_str() on it inside a loader call is fine, as it lives until
// the full expression ends, but the pointer must not be kept.
std::string data(const char* rel) { return std::string(OSTRUN_SAMPLE_DIR) + "/" + rel; }

class SampleMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. The font bitmap stands for the whole
    // generated set, so a partly generated set makes tests fail instead of skipping them.
    if (!std::filesystem::exists(data("graf/font.bmp"))) GTEST_SKIP() << "sample data not generated";
    media_test::ensure_engine();
  }
};

TEST_F(SampleMedia, FontBitmapGivesProportionalGlyphs) {
  G_Texture t;
  // The backslash and the capitals are deliberate: the file was found as graf/font.bmp above, so
  // the loader has to match separator and case by itself on a case-sensitive system.
  ASSERT_TRUE(G_Texture::ReadAlphaBitmap(&t, data("graf\\FONT.bmp").c_str()));
  ASSERT_EQ(t.width, 256);
  ASSERT_EQ(t.height, 256);
  G_Font f(&t);
  // Fills in the widths and the line height from the bitmap, so it must run before any of them is
  // read.
  G_Font::ComputeMetrics(&f);
  EXPECT_EQ(f.width[' '], 6.0f);
  EXPECT_GT(f.width['W'], f.width['i']);
  EXPECT_GT(f.line_height, 8.0f);
  EXPECT_LT(f.line_height, 16.0f);
  // Cyrillic letters lie above 127 in CP1251. This one is 0xC6, which as a signed char would be
  // -58 and index before the array; the cast makes it 198.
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
  // 256 colours of three bytes are 768, so the file holds nothing but the entries.
  EXPECT_EQ(std::filesystem::file_size(data("pals/main.pal")), 768u);
  // Overwrites pal, so the textures below are read with the dusk colours.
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

TEST_F(SampleMedia, ModelsConvertedByPelvaneMatchTheirPlainFiles) {
  // drake: 8 frames, groups 0 to 4, the mouth at attachment 0; logo: one frame of group 0.
  struct Case {
    const char* plain;
    const char* bcm;
    int width, height, frames;
    // One bit for each group: 0x1F sets bits 0 to 4, 0x1 only bit 0.
    uint32_t groups;
  } cases[] = {{"models/drake.x", "models/drake.bcm", 128, 128, 8, 0x1Fu},
               {"models/logo.x", "models/logo.bcm", 256, 64, 1, 0x1u}};
  for (const Case& c : cases) {
    G_Model plain, bcm;
    // Both forms are loaded with the same size and scale, which is what lets the comparisons below
    // demand equal values with no tolerance.
    ASSERT_TRUE(G_Model::LoadPlain(&plain, data(c.plain).c_str(), c.width, c.height, 1.0f)) << c.plain;
    ASSERT_TRUE(G_Model::LoadBcm(&bcm, data(c.bcm).c_str(), c.width, c.height, 1.0f)) << c.bcm;
    // EXPECT_EQ takes its arguments by reference, so the fields are copied into plain locals
    // first.
    const int16_t vertices = plain.vertex_count, faces = plain.face_count, frames = plain.frame_count;
    const int16_t bcm_vertices = bcm.vertex_count, bcm_faces = bcm.face_count, bcm_frames = bcm.frame_count;
    EXPECT_EQ(frames, c.frames) << c.plain;
    EXPECT_EQ(bcm_vertices, vertices) << c.bcm;
    EXPECT_EQ(bcm_faces, faces) << c.bcm;
    EXPECT_EQ(bcm_frames, frames) << c.bcm;
    EXPECT_GT(faces, 0) << c.plain;
    const int32_t size = plain.size, bcm_size = bcm.size;
    EXPECT_EQ(bcm_size, size) << c.bcm;
    uint32_t groups = 0;
    for (int i = 0; i < vertices; ++i) {
      // Collects the groups used by any vertex. Comparing the result with the expected mask finds
      // a missing group as well as an extra one.
      groups |= plain.group_masks[i];
      EXPECT_EQ(bcm.group_masks[i], plain.group_masks[i]) << c.bcm << " vertex " << i;
    }
    EXPECT_EQ(groups, c.groups) << c.plain;
    for (int i = 0; i < faces; ++i) {
      const GM_Face a = plain.faces[i], b = bcm.faces[i];
      // Comparing bytes covers the whole face without naming its fields; the vertices below are
      // compared by their coordinates alone.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << c.bcm << " face " << i;
    }
    for (int k = 0; k < frames; ++k) {
      for (int i = 0; i < vertices; ++i) {
        const GM_Vertex a = plain.frames[k].vertices[i], b = bcm.frames[k].vertices[i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << c.bcm << " frame " << k << " vertex " << i;
      }
      for (int m = 0; m < 4; ++m)
        EXPECT_EQ(std::memcmp(&plain.frames[k].matrices[m], &bcm.frames[k].matrices[m], sizeof(Matrix)), 0)
            << c.bcm << " frame " << k << " attachment " << m;
    }
  }
  // The drake's mouth (attachment 0) sits at the front of its head.
  G_Model drake;
  ASSERT_TRUE(G_Model::LoadPlain(&drake, data("models/drake.x").c_str(), 128, 128, 1.0f));
  for (int k = 0; k < 8; ++k) {
    const Matrix mouth = drake.frames[k].matrices[0];
    // Starts far below any coordinate of the model, so the first vertex replaces it.
    float front = -1e9f;
    for (int i = 0; i < drake.vertex_count; ++i) {
      const GM_Vertex v = drake.frames[k].vertices[i];
      front = std::max(front, float(v.y));
    }
    // Element 13 is the y part of the translation in OpenGL's column order. The front is the
    // largest y of the frame, so the mouth has to move with the head in all 8 frames; exact
    // equality means that it sits level with the foremost vertex.
    EXPECT_EQ(mouth.m[13], front) << "frame " << k;
  }
}

TEST_F(SampleMedia, SoundFilesOpenInTheMixer) {
  // The final 0 keeps a driver that is already set in the environment. It has to come before the
  // engine opens the audio device.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  S_UseBackend(nullptr);
  S_SoundOn = true;
  {
    // The inner scope makes the music and then the engine go away before SDL_Quit shuts down the
    // library they use. Each sample is already gone at the end of its loop pass.
    S_Engine engine(nullptr, 16);
    // Sound was switched on just before the engine was built, so finding it off here means that
    // start-up failed and the files below could not be judged.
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
