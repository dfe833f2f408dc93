/*
 * Follows picture data from palette and texture files to pixels in memory. G_LoadPalette fills 256
 * entries, G_Texture::ReadPaletted turns the index bytes of a file into pixels through such a
 * palette and the GL format, and G_Texture::Load needs a GL context on top of that. CG_Texture is
 * the tree node that owns a finished texture. The tests write small files into a temporary
 * directory and need no window.
 */
#include "engine/texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/display.h"
#include "common/media_files.h"

using media_test::palette_file;
using media_test::TempDir;
using media_test::texture_file;
using media_test::write_file;

namespace {

// Entry components run from 0 to 63, the wanted texel from 0 to 255.
struct ConvertCase {
  G_RGB entry;
  std::uint32_t format;
  G_TexelRGBA want;
};

// In RGBA mode the colour is scaled until its largest component is 255, and alpha carries the
// brightness. For (10, 20, 40) that gives 10 x 255 / 40 = 63, 127 and 255, with alpha 40 x 255 /
// 63 = 161. The intensity form has the opposite alpha, worked out from 63 minus the largest: for 1
// it is 62 x 255 / 63 = 250, whereas 255 minus the rounded-down 4 would give 251.
TEST(PaletteEntry, ConvertsForEachMode) {
  const ConvertCase cases[] = {
      {{63, 0, 0}, GL_RGBA, {255, 0, 0, 255}},  {{21, 0, 0}, GL_RGBA, {255, 0, 0, 85}},
      {{0, 0, 0}, GL_RGBA, {0, 0, 0, 0}},       {{63, 0, 0}, GL_ALPHA, {255, 0, 0, 0}},
      {{21, 0, 0}, GL_ALPHA, {255, 0, 0, 170}}, {{0, 0, 0}, GL_ALPHA, {0, 0, 0, 255}},
      {{1, 0, 0}, GL_ALPHA, {255, 0, 0, 250}},  {{63, 32, 0}, GL_RGB, {255, 129, 0, 255}},
      {{10, 20, 40}, GL_RGBA, {63, 127, 255, 161}},
      // Any format other than RGB and RGBA is the intensity form.
      {{21, 0, 0}, 0x1234, {255, 0, 0, 170}},
  };
  for (const ConvertCase& c : cases) {
    G_TexelRGBA got = G_ConvertPaletteEntry(c.entry, G_TextureModeOf(c.format));
    EXPECT_EQ(got.r, c.want.r) << int(c.entry.r) << "," << int(c.entry.g) << "," << int(c.entry.b);
    EXPECT_EQ(got.g, c.want.g);
    EXPECT_EQ(got.b, c.want.b);
    EXPECT_EQ(got.a, c.want.a) << int(c.entry.r) << "," << int(c.entry.g) << " format " << c.format;
  }
}

TEST(Palette, BaseFileReplacesAndOverlayKeepsBlack) {
  TempDir dir;
  write_file(dir.file("main.pal"), palette_file({{5, {10, 20, 30}}, {6, {1, 2, 3}}, {255, {63, 63, 63}}}));
  write_file(dir.file("over.pal"), palette_file({{6, {0, 0, 1}}, {7, {40, 41, 42}}}));
  G_RGB pal[256];
  // The 9s mark entries the loader has not written.
  for (G_RGB& e : pal) e = {9, 9, 9};
  ASSERT_TRUE(G_LoadPalette(dir.file("main.pal").c_str(), pal, false));
  EXPECT_EQ(pal[5].g, 20);
  EXPECT_EQ(pal[0].r, 0);  // black of a base file is stored
  EXPECT_EQ(pal[255].b, 63);
  ASSERT_TRUE(G_LoadPalette(dir.file("over.pal").c_str(), pal, true));
  EXPECT_EQ(pal[5].r, 10) << "black overlay entry keeps the base entry";
  // An entry counts as black only when all three components are 0, so this one replaces (1, 2, 3)
  // completely, its red included.
  EXPECT_EQ(pal[6].b, 1) << "(0, 0, 1) is not black";
  EXPECT_EQ(pal[6].r, 0);
  EXPECT_EQ(pal[7].g, 41);
  EXPECT_FALSE(G_LoadPalette(dir.file("none.pal").c_str(), pal, false));
}

TEST(Palette, ShortFileKeepsTheEntriesItDoesNotReach) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};  // two entries and a stray byte
  write_file(dir.file("short.pal"), bytes);
  G_RGB pal[256];
  for (G_RGB& e : pal) e = {9, 9, 9};
  ASSERT_TRUE(G_LoadPalette(dir.file("short.pal").c_str(), pal, false));
  EXPECT_EQ(pal[1].b, 6);
  // The stray seventh byte must not become the red of entry 2.
  EXPECT_EQ(pal[2].r, 9);
  EXPECT_EQ(pal[255].r, 9);
}

// The four indices can be told apart after conversion: 0 is black, 1 red, 2 green, and 3 a dim red
// that shows in RGBA as alpha 85.
class TextureFile : public ::testing::Test {
 protected:
  TempDir dir;
  G_RGB pal[256] = {};
  void SetUp() override {
    pal[1] = {63, 0, 0};
    pal[2] = {0, 63, 0};
    pal[3] = {21, 0, 0};
  }
};

TEST_F(TextureFile, OneByOneIsOneFrameCoveringTheTexture) {
  write_file(dir.file("one.tx"), texture_file(1, 1, {2}));
  G_Texture t;
  ASSERT_TRUE(G_Texture::ReadPaletted(&t, dir.file("one.tx").c_str(), 1, 1, GL_RGB, pal));
  EXPECT_EQ(t.width, 1);
  EXPECT_EQ(t.height, 1);
  EXPECT_EQ(t.frame_width, 1.0f);
  EXPECT_EQ(t.frame_height, 1.0f);
  EXPECT_EQ(t.u_step, 1.0f);
  EXPECT_EQ(t.gl_format, unsigned(GL_RGB));
  ASSERT_NE(t.pixels, nullptr);
  // RGB pixels take three bytes, and index 2 is pure green.
  EXPECT_EQ(t.pixels[0], 0);
  EXPECT_EQ(t.pixels[1], 255);
  EXPECT_EQ(t.pixels[2], 0);
}

TEST_F(TextureFile, ThreeByThreeKeepsRowOrderAndFrameGrid) {
  // Rows top first: 1 2 3 / 0 0 0 / 3 2 1.
  write_file(dir.file("three.tx"), texture_file(3, 3, {1, 2, 3, 0, 0, 0, 3, 2, 1}));
  G_Texture t;
  // The grid is given as rows, then columns: three rows and one column make a frame the full width
  // and a third of the height. The steps are one pixel of a frame, so u_step is 1 / 3 and v_step
  // is 1/3 / 3 = 1/9.
  ASSERT_TRUE(G_Texture::ReadPaletted(&t, dir.file("three.tx").c_str(), 3, 1, GL_RGBA, pal));
  EXPECT_EQ(t.gl_format, unsigned(GL_RGBA));
  EXPECT_FLOAT_EQ(t.frame_width, 1.0f);
  EXPECT_FLOAT_EQ(t.frame_height, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.u_step, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.v_step, 1.0f / 9.0f);
  const std::uint8_t* p = t.pixels;
  // Pixel (0, 0): red, opaque; pixel (2, 0): index 3, alpha 85; row 1 transparent black.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[3], 255);
  // Pixel n starts at byte n x 4 and its alpha is the fourth byte; with three pixels a row, pixel
  // 3 begins row 1 and pixel 6 row 2.
  EXPECT_EQ(p[2 * 4 + 3], 85);
  EXPECT_EQ(p[3 * 4 + 3], 0);
  EXPECT_EQ(p[6 * 4 + 3], 85);   // row 2 starts with index 3
  EXPECT_EQ(p[8 * 4 + 0], 255);  // and ends with index 1
}

TEST_F(TextureFile, RejectsShortFilesBadGridsAndMissingFiles) {
  // Eight indices where 3 x 3 needs nine.
  write_file(dir.file("short.tx"), texture_file(3, 3, {1, 2, 3, 0, 0, 0, 3, 2}));
  // Ends inside the four bytes that hold the two sizes.
  write_file(dir.file("head.tx"), {0, 0, 0});
  write_file(dir.file("neg.tx"), {0xFF, 0xFF, 0, 0, 1});  // width 65536 as signed 16-bit: 0
  write_file(dir.file("ok.tx"), texture_file(2, 1, {1, 2}));
  G_Texture t;
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("short.tx").c_str(), 1, 1, GL_RGB, pal));
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("head.tx").c_str(), 1, 1, GL_RGB, pal));
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("neg.tx").c_str(), 1, 1, GL_RGB, pal));
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("missing.tx").c_str(), 1, 1, GL_RGB, pal));
  // A good file with a grid of 0 or below is refused. The last call reads the same file with a
  // valid grid, which shows that the grid was the reason and that t is still usable after the
  // failures.
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("ok.tx").c_str(), 0, 1, GL_RGB, pal));
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, dir.file("ok.tx").c_str(), 1, -2, GL_RGB, pal));
  EXPECT_TRUE(G_Texture::ReadPaletted(&t, dir.file("ok.tx").c_str(), 1, 2, GL_RGB, pal));
}

TEST_F(TextureFile, WithoutContextLoadKeepsThePixelCopyButFails) {
  // The test depends on this: with a context, Load could succeed.
  ASSERT_FALSE(G_IsContextValid());
  write_file(dir.file("ok.tx"), texture_file(2, 2, {1, 2, 3, 0}));
  G_Texture t;
  EXPECT_FALSE(G_Texture::Load(&t, dir.file("ok.tx").c_str(), 1, 1, GL_RGB, pal));
  // The file is read before the upload is tried, so a failed Load can leave pixels behind that the
  // caller still has to free.
  EXPECT_NE(t.pixels, nullptr);
  EXPECT_EQ(t.gl_name, 0u);
  G_Texture::Free(&t);
  EXPECT_EQ(t.pixels, nullptr);
}

TEST_F(TextureFile, PathsAreResolvedWithoutRegardToCase) {
  std::filesystem::create_directories(dir.path() / "Graf");
  write_file((dir.path() / "Graf" / "Tile.TX").string(), texture_file(1, 1, {1}));
  // Backslashes and lower case, unlike the names on disk, so on a case-sensitive file system each
  // part has to be matched by search.
  const std::string game_path = dir.path().string() + "\\graf\\tile.tx";
  G_Texture t;
  EXPECT_TRUE(G_Texture::ReadPaletted(&t, game_path.c_str(), 1, 1, GL_RGB, pal));
}

TEST(TextureHolder, ReleasesItsTextureAndIsInvalidAroundNull) {
  CG_Texture empty(nullptr);
  EXPECT_EQ(empty.valid, 0);
  // The holder takes over the texture and its pixel array, so neither is deleted here.
  auto* t = new G_Texture;
  t->pixels = new std::uint8_t[12];
  auto* h = new CG_Texture(t);
  EXPECT_EQ(h->valid, 1);
  h->Destroy(false);
  EXPECT_EQ(h->texture, nullptr);
  delete h;  // a second release does nothing
}

}  // namespace
