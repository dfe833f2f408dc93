// Textures, pictures, screenshots and text on a real GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "common/gl_fixture.h"
#include "engine/console.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/screenshot.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "common/media_files.h"

using media_test::TempDir;
using media_test::write_file;
using media_test::write_jpeg;

namespace {

// Gives each test a fresh directory and a 256-entry palette with red at index 1 and green at 2.
// The palette holds 6-bit values, so 63 loads as full intensity and shows up as 255 in the pixel
// checks.
class MediaGL : public GLTest {
 protected:
  TempDir dir;
  G_RGB pal[256] = {};
  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();  // the fixture binds behind the cache's back
    media_test::ensure_engine();
    pal[1] = {63, 0, 0};
    pal[2] = {0, 63, 0};
  }
  // 16 x 8 pixels, two 8 x 8 frames side by side: red, then green.
  std::string two_frames() {
    std::vector<std::uint8_t> idx(16 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) idx[y * 16 + x] = x < 8 ? 1 : 2;
    write_file(dir.file("frames.tx"), media_test::texture_file(16, 8, idx));
    return dir.file("frames.tx");
  }
  // Asks GL itself which texture is bound, so a test can set the answer against what the bind
  // cache believes.
  GLint bound() {
    GLint b = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b);
    return b;
  }
};

// The file is cut into one row of two frames, and frame column 1 is the green one. The 64 x 64
// draw at (100, 100) is probed well inside, just past its right and lower edges, and to the left
// of it.
TEST_F(MediaGL, DrawSubDrawsOneFrameAndLeavesItsLastColumnBare) {
  G_Texture t;
  ASSERT_TRUE(G_Texture::Load(&t, two_frames().c_str(), 1, 2, GL_RGB, pal));
  G_Texture::DrawSub(&t, 100, 100, 64, 64, 0, 1, 0, 255);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "opaque texture at alpha 255";
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(130, 130), {0, 255, 0}, 8)) << gl_read_virtual(130, 130);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(110, 155), {0, 255, 0}, 8)) << gl_read_virtual(110, 155);
  EXPECT_EQ(gl_read_virtual(164.2f, 130), (GL_Pixel{0, 0, 0})) << "column x + width - 1 is bare";
  EXPECT_EQ(gl_read_virtual(130, 164.2f), (GL_Pixel{0, 0, 0})) << "row y + height - 1 is bare";
  EXPECT_EQ(gl_read_virtual(98, 130), (GL_Pixel{0, 0, 0}));

  // Alpha 254 is the value nearest to opaque and must still blend: full red over black gives 255 x
  // 254 / 255 = 254.
  G_Texture::DrawSub(&t, 300, 100, 64, 64, 0, 0, 0, 254);
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "alpha 254 blends";
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(330, 130), {254, 0, 0}, 8)) << gl_read_virtual(330, 130);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Entry 21 of 63 scales to 85 of 255. A reading of 85 over black fits full red weighted by 85 /
// 255; a red of 85 weighted by the same alpha would give only about 28.
TEST_F(MediaGL, TranslucentTextureBlendsByItsAlpha) {
  pal[3] = {21, 0, 0};  // alpha 85 in mode RGBA
  std::vector<std::uint8_t> idx(8 * 8, 3);
  write_file(dir.file("dim.tx"), media_test::texture_file(8, 8, idx));
  G_Texture t;
  ASSERT_TRUE(G_Texture::Load(&t, dir.file("dim.tx").c_str(), 1, 1, GL_RGBA, pal));
  G_Texture::DrawSub(&t, 100, 100, 64, 64, 0, 0, 0, 255);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(130, 130), {85, 0, 0}, 6)) << gl_read_virtual(130, 130);
}

TEST_F(MediaGL, BindCacheForgetsDeletedTextures) {
  G_Texture a;
  ASSERT_TRUE(G_Texture::Load(&a, two_frames().c_str(), 1, 2, GL_RGB, pal));
  const std::uint32_t name = a.gl_name;
  EXPECT_EQ(G_BoundTexture(), name);
  EXPECT_EQ(bound(), GLint(name));
  G_Texture::Free(&a);
  // A cache still holding the freed name would take a reused name as bound already and skip the
  // real bind.
  EXPECT_NE(G_BoundTexture(), name);
  // GL hands the deleted name out again; the new texture must really be bound.
  G_Texture b;
  ASSERT_TRUE(G_Texture::Load(&b, two_frames().c_str(), 1, 2, GL_RGB, pal));
  EXPECT_EQ(bound(), GLint(b.gl_name));
  G_Texture::DrawSub(&b, 100, 100, 64, 64, 0, 0, 0, 255);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(130, 130), {255, 0, 0}, 8)) << gl_read_virtual(130, 130);
}

// A 256 x 256 picture at (100, 50) covers x 100 to 356 and y 50 to 306. The probes lie 3 or 4
// pixels inside and outside these edges, so scaling or a larger shift fails.
TEST_F(MediaGL, ImageIsDrawnUnscaledAtItsPlace) {
  G_SharedPicture p;
  p.width = p.height = 256;
  p.pixels.assign(256 * 256 * 3, 0);
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i + 2] = 230;
  ASSERT_TRUE(write_jpeg(dir.file("blue.jpg"), p));
  G_2DImage img;
  ASSERT_TRUE(G_2DImage::Load(&img, dir.file("blue.jpg").c_str()));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  G_2DImage::Draw(&img, 100, 50);
  for (auto [x, y] : {std::pair{103.f, 53.f}, {352.f, 302.f}, {228.f, 178.f}})
    EXPECT_TRUE(gl_pixel_near(gl_read_virtual(x, y), {0, 0, 230}, 8)) << x << "," << y;
  for (auto [x, y] : {std::pair{97.f, 53.f}, {359.f, 302.f}, {228.f, 46.f}, {228.f, 309.f}})
    EXPECT_EQ(gl_read_virtual(x, y), (GL_Pixel{0, 0, 0})) << x << "," << y;
}

TEST_F(MediaGL, RowsOfAnyLengthUploadTightlyPacked) {
  // GL's default unpack alignment pads rows to four bytes; ours are not.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A 2 x 2 RGB texture (rows of 6 bytes): red above green.
  write_file(dir.file("rows.tx"), media_test::texture_file(2, 2, {1, 1, 2, 2}));
  G_Texture t;
  ASSERT_TRUE(G_Texture::Load(&t, dir.file("rows.tx").c_str(), 1, 1, GL_RGB, pal));
  // Size 201 leaves 200 pixels of picture, as the last column and row stay bare, so each texel
  // covers 100 x 100 and the probes hit the centres of the lower left and upper right ones. With
  // padding to four bytes the second row would be read from byte 8 instead of 6.
  G_Texture::DrawSub(&t, 100, 100, 201, 201, 0, 0, 0, 255);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(150, 250), {0, 255, 0}, 40)) << gl_read_virtual(150, 250);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(250, 150), {255, 0, 0}, 40)) << gl_read_virtual(250, 150);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A solid red picture 33 pixels wide (rows of 99 bytes).
  G_SharedPicture p;
  p.width = 33;
  p.height = 48;
  p.pixels.assign(std::size_t(33 * 48 * 3), 0);
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i] = 250;
  ASSERT_TRUE(write_jpeg(dir.file("odd.jpg"), p));
  G_2DImage img;
  ASSERT_TRUE(G_2DImage::Load(&img, dir.file("odd.jpg").c_str()));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  G_2DImage::Draw(&img, 500, 100);
  // If rows of 99 bytes were read as padded to 100, picture row 2 would start two bytes late and
  // its red would come out green. Starting at row 2 and stepping by 3 keeps such a shift visible
  // at each probe.
  for (float y = 102; y < 146; y += 3)
    EXPECT_TRUE(gl_pixel_near(gl_read_virtual(516, y), {250, 0, 0}, 12)) << "row " << y << gl_read_virtual(516, y);
}

// GL counts window rows from the bottom while a JPEG starts with its top row, so a red strip at
// the top and a blue one at the bottom tell whether the rows were turned over.
TEST_F(MediaGL, ScreenshotHasTheWindowsSizeWithTheTopRowOnTop) {
  gl_fill_rect(0, 0, 1024, 100, 255, 0, 0);
  gl_fill_rect(0, 668, 1024, 768, 0, 0, 255);
  ASSERT_TRUE(G_SaveScreenshot(dir.file("screen00.jpg").c_str()));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(G_ReadFileBytes(dir.file("screen00.jpg").c_str(), bytes, G_PICTURE_FILE_MAX));
  G_SharedPicture shot;
  ASSERT_TRUE(G_DecodeJpeg(bytes, shot));
  EXPECT_EQ(shot.width, G_ScreenWidth);
  EXPECT_EQ(shot.height, G_ScreenHeight);
  // Row 2, column 10, at three bytes a pixel: for a width of 1024 this is (2048 + 10) x 3 = 6174.
  // The bounds below are loose because JPEG is lossy.
  const std::uint8_t* top = &shot.pixels[(2 * std::size_t(shot.width) + 10) * 3];
  const std::uint8_t* bottom = &shot.pixels[((shot.height - 3) * std::size_t(shot.width) + 10) * 3];
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 60);
  EXPECT_GT(bottom[2], 200);
  EXPECT_LT(bottom[0], 60);
  // A path that cannot be opened is reported by the return value, not by a throw.
  EXPECT_FALSE(G_SaveScreenshot(dir.file("no/such/dir/screen01.jpg").c_str()));
}

// Adds a font made in memory: a 256 x 256 bitmap of 16 x 16 cells, one for each character code, in
// which only A and B have ink.
class FontGL : public MediaGL {
 protected:
  G_Texture texture;
  // Points at the member above, which is declared first and so is built earlier and destroyed
  // later than the font.
  G_Font font{&texture};
  void SetUp() override {
    MediaGL::SetUp();
    // A font bitmap whose 'A' is a solid 10 x 12 block and 'B' a 4 x 12 one.
    std::vector<std::uint8_t> idx(256 * 256, 0);
    auto block = [&](int code, int x0, int x1) {
      // The code gives the cell: 'A' is 65, so row 4 and column 1, with its corner at (16, 64).
      // Rows 2 to 13 and columns x0 to x1 are filled, both ends included.
      for (int y = 2; y <= 13; ++y)
        for (int x = x0; x <= x1; ++x) idx[((code / 16) * 16 + y) * 256 + (code % 16) * 16 + x] = 255;
    };
    block('A', 1, 11);
    block('B', 3, 7);
    G_RGB grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    write_file(dir.file("font.bmp"), G_EncodeBmp8(256, 256, idx, grey, false));
    ASSERT_TRUE(G_Texture::LoadAlphaBitmap(&texture, dir.file("font.bmp").c_str()));
    G_Font::ComputeMetrics(&font);
  }
};

TEST_F(FontGL, InkStaysInsideTheMeasuredWidth) {
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  style.scale_x = style.scale_y = 4;
  style.colour[1] = style.colour[2] = 0;  // red ink
  const int width = G_Font::GetStringWidth(&font, "AB", &style, 256);
  const int pen = G_Font::DrawString(&font, 200, 300, "AB", &style, 256);
  EXPECT_EQ(pen, 200 + width);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(220, 320), {255, 0, 0}, 30)) << gl_read_virtual(220, 320);
  // Offset 56 is 14 bitmap pixels at scale 4. The A's ink ends within its first 12, so this probe
  // has to hit the B.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(200 + 48 + 8, 320), {255, 0, 0}, 30));
  for (float x = float(200 + width) + 2; x < 200 + width + 40; x += 3)
    EXPECT_EQ(gl_read_virtual(x, 320), (GL_Pixel{0, 0, 0})) << "no ink at " << x;
  EXPECT_EQ(gl_read_virtual(198, 320), (GL_Pixel{0, 0, 0}));
}

TEST_F(FontGL, AFailureInsideTheBatchLeavesGLUsable) {
  CT_ResetTrace();
  for (int i = 0; i < CT_TRACE_SIZE - 1; ++i) CT_Enter("filler");
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  // DrawText's own scope fills the trace; the glyphs' scope then overflows.
  EXPECT_ANY_THROW(G_Font::DrawText(&font, 0, 0, 500, "AB", &style, 0));
  CT_ResetTrace();
  GLint unused = 0;
  // Inside a glBegin batch this query would raise GL_INVALID_OPERATION. glGetError may return 0
  // there as well, so the rectangle drawn afterwards is a second proof that the batch was closed.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unused);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "not inside glBegin any more";
  gl_fill_rect(500, 500, 600, 600, 0, 255, 0);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(550, 550), {0, 255, 0}));
}

}  // namespace

namespace {

TEST_F(FontGL, ConsoleDrawsTheLoadingPictureCentredAndItsLines) {
  G_SharedPicture p;
  p.width = 200;
  p.height = 100;
  p.pixels.assign(200 * 100 * 3, 0);
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i + 1] = 200;
  ASSERT_TRUE(write_jpeg(dir.file("loading.jpg"), p));
  auto* image = new G_2DImage;
  ASSERT_TRUE(G_2DImage::Load(image, dir.file("loading.jpg").c_str()));
  CG_Image holder(image);
  IC_LoadingImage = &holder;
  IC_ConsoleClass console(&font, G_DEFAULT_TEXT_STYLE);
  console.AddLine("A");  // each line shows at once (swapped); draw the last picture again to probe it
  console.AddLine("AAAA");
  gl_fill_rect(0, 0, 1024, 768, 90, 90, 90);  // the console clears what was there
  console.Draw();
  // Centred: (412, 334) to (612, 434).
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), {0, 200, 0}, 10)) << gl_read_virtual(512, 384);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(415, 337), {0, 200, 0}, 10));
  EXPECT_EQ(gl_read_virtual(408, 384), (GL_Pixel{0, 0, 0}));
  EXPECT_EQ(gl_read_virtual(616, 384), (GL_Pixel{0, 0, 0}));
  // Line 1 at y = 16: its 'A' glyphs are ink from the cell's row 2 on.
  EXPECT_GT(gl_read_virtual(5, 16 + 6).r, 128) << gl_read_virtual(5, 16 + 6);
  EXPECT_EQ(gl_read_virtual(5, 32 + 6), (GL_Pixel{0, 0, 0})) << "no third line";
  // The global points at a local holder, so it is cleared before the holder goes. Once it is set
  // the test uses only EXPECT checks, which do not return early and so cannot skip this line.
  IC_LoadingImage = nullptr;
}

}  // namespace
