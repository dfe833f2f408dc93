/*
 * Checks the picture code mostly by building images in memory, encoding them as BMP or JPEG,
 * decoding the bytes and comparing pixels: exactly for BMP, within a tolerance for JPEG. The Bmp
 * and Jpeg tests work mainly on byte vectors, while the ImageFile fixture writes into a temporary
 * directory and goes through the loaders that take a path. Those path tests need shared engine
 * state such as G_SharedJpeg, so media_test::ensure_engine runs before them. A test that changes
 * the working directory or G_SharedJpeg puts the old value back before it ends.
 */
#include "engine/picture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <jpeglib.h>

#include "engine/display.h"
#include "common/media_files.h"

using media_test::TempDir;
using media_test::write_file;

namespace {

// A picture whose pixel (x, y) is (x, y, x + y) in the low bytes.
G_SharedPicture gradient(int w, int h) {
  G_SharedPicture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are packed without padding, three bytes a pixel. In a 5 by 3 picture pixel (2, 1)
      // starts at byte (1 * 5 + 2) * 3 = 21 and holds 2, 1, 3. The cast comes before the
      // multiplication so that large sizes are not computed in int.
      std::uint8_t* c = &p.pixels[(std::size_t(y) * w + x) * 3];
      c[0] = std::uint8_t(x);
      c[1] = std::uint8_t(y);
      c[2] = std::uint8_t(x + y);
    }
  return p;
}

// Uses libjpeg directly to get a file with a single grey component, since a G_SharedPicture built
// here carries three bytes a pixel. The decoder then has to widen grey to RGB itself.
std::vector<std::uint8_t> grey_jpeg(int w, int h, std::uint8_t level) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one ends the process on a fatal error, so there is no failure result
  // to check below.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the output itself and may replace it as it
  // grows. buf and size are therefore final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // Derives its settings from in_color_space, so the input description must be filled in first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t(w), level);
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row buffer serves
  // for the whole height.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Destroying the compressor does not release the memory buffer. Its bytes are copied out first,
  // then it goes back through free, because libjpeg got it from malloc.
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

void expect_near(const std::uint8_t* got, int r, int g, int b, int tol, const char* what) {
  EXPECT_NEAR(got[0], r, tol) << what;
  EXPECT_NEAR(got[1], g, tol) << what;
  EXPECT_NEAR(got[2], b, tol) << what;
}

TEST(Bmp, BothRowOrdersOfBothDepthsDecodeTopRowFirst) {
  G_SharedPicture src = gradient(5, 3);  // 5 pixels: rows of 15 bytes padded to 16
  G_RGB pal[256];
  // Red rises, green falls and blue stays at 7, so swapped channels show up: index 10 must become
  // 10, 245, 7.
  for (int i = 0; i < 256; ++i) pal[i] = {std::uint8_t(i), std::uint8_t(255 - i), 7};
  // The tens give the row and the units the column, so rows read in the wrong order would start
  // with 20 instead of 0.
  std::vector<std::uint8_t> idx = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24};
  for (bool top_down : {false, true}) {
    G_SharedPicture got;
    ASSERT_TRUE(G_DecodeBmp(G_EncodeBmp24(src, top_down), got)) << top_down;
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 3);
    EXPECT_EQ(got.pixels, src.pixels) << "24-bit, top_down " << top_down;
    EXPECT_TRUE(got.indices.empty());

    ASSERT_TRUE(G_DecodeBmp(G_EncodeBmp8(5, 3, idx, pal, top_down), got));
    EXPECT_EQ(got.indices, idx) << "8-bit, top_down " << top_down;
    EXPECT_EQ(got.pixels[3 * 5 + 0], 10);  // row 1 starts with index 10
    EXPECT_EQ(got.pixels[3 * 5 + 1], 245);
    EXPECT_EQ(got.pixels[3 * 5 + 2], 7);
  }
}

TEST(Bmp, RefusesOtherDepthsCompressionAndTruncation) {
  G_SharedPicture src = gradient(4, 4);
  std::vector<std::uint8_t> good = G_EncodeBmp24(src, false);
  G_SharedPicture out;
  ASSERT_TRUE(G_DecodeBmp(good, out));

  // Returns a copy of the good file with one 16-bit field replaced, low byte first as BMP stores
  // it. Each refusal below then comes from that field alone, since the unchanged file has just
  // decoded.
  auto with16 = [&](std::size_t at, std::uint16_t v) {
    std::vector<std::uint8_t> b = good;
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
    return b;
  };
  for (std::uint16_t bits : {1, 4, 16, 32})
    EXPECT_FALSE(G_DecodeBmp(with16(28, bits), out)) << bits << " bits";
  // The compression field is 32 bits wide; only its low half is written, as the high half is
  // already zero in an uncompressed file.
  EXPECT_FALSE(G_DecodeBmp(with16(30, 1), out)) << "RLE8";
  // The shift binds tighter than the or, so the file begins with the bytes B, A instead of B, M.
  EXPECT_FALSE(G_DecodeBmp(with16(0, 'B' | 'A' << 8), out)) << "signature";
  EXPECT_FALSE(G_DecodeBmp(with16(14, 12), out)) << "OS/2 header";
  // A row is 4 * 3 = 12 bytes, already a multiple of 4, so there is no padding at the end and the
  // byte cut off belongs to a pixel.
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(G_DecodeBmp(cut, out)) << "one byte short";
  // 20 bytes end inside the info header, which starts at byte 14, so the decoder must check the
  // length before it reads the fields.
  EXPECT_FALSE(G_DecodeBmp(std::vector<std::uint8_t>(good.begin(), good.begin() + 20), out));
}

TEST(Bmp, AlphaBitmapTakesTheEightBitValue) {
  media_test::ensure_engine();
  TempDir dir;
  G_RGB pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = {0, 0, 0};  // the index counts, not the colour
  write_file(dir.file("font.bmp"), G_EncodeBmp8(2, 2, std::vector<std::uint8_t>{0, 7, 200, 255}, pal, false));
  G_Texture t;
  ASSERT_TRUE(G_Texture::ReadAlphaBitmap(&t, dir.file("font.bmp").c_str()));
  EXPECT_EQ(t.width, 2);
  EXPECT_FLOAT_EQ(t.u_step, 0.5f);
  EXPECT_EQ(t.frame_width, 0.0f);
  // Each texel is white with the palette index as its alpha: index 7 gives 255, 255, 255, 7.
  const std::uint8_t want[] = {255, 255, 255, 0, 255, 255, 255, 7, 255, 255, 255, 200, 255, 255, 255, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(t.pixels, t.pixels + 16), std::vector<std::uint8_t>(want, want + 16));
  EXPECT_FALSE(G_Texture::ReadAlphaBitmap(&t, dir.file("none.bmp").c_str()));
}

TEST(Jpeg, EncodesAndDecodesColour) {
  G_SharedPicture src;
  src.width = 64;
  src.height = 32;
  src.pixels.resize(64 * 32 * 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      // The colours change at x 32 and y 16, which are JPEG block borders, and the pixels checked
      // lie well inside their areas. That keeps the compression error within the tolerance of 6.
      std::uint8_t* c = &src.pixels[(y * 64 + x) * 3];
      c[0] = x < 32 ? 250 : 10;
      c[1] = y < 16 ? 200 : 30;
      c[2] = 90;
    }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(G_EncodeJpeg(src, G_JPEG_QUALITY, bytes));
  G_SharedPicture got;
  ASSERT_TRUE(G_DecodeJpeg(bytes, got));
  ASSERT_EQ(got.width, 64);
  ASSERT_EQ(got.height, 32);
  expect_near(&got.pixels[(4 * 64 + 4) * 3], 250, 200, 90, 6, "top left");
  expect_near(&got.pixels[(28 * 64 + 60) * 3], 10, 30, 90, 6, "bottom right");
}

TEST(Jpeg, GreyScaleBecomesRgbAndGarbageFails) {
  G_SharedPicture got;
  ASSERT_TRUE(G_DecodeJpeg(grey_jpeg(16, 8, 120), got));
  ASSERT_EQ(got.pixels.size(), 16u * 8 * 3);
  expect_near(&got.pixels[(3 * 16 + 5) * 3], 120, 120, 120, 2, "grey");
  std::vector<std::uint8_t> junk = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  EXPECT_FALSE(G_DecodeJpeg(junk, got));
  EXPECT_FALSE(G_DecodeJpeg(std::vector<std::uint8_t>{}, got));
}

class ImageFile : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { media_test::ensure_engine(); }
  void write_jpeg(const std::string& name, const G_SharedPicture& p) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // its own read then fails.
    ASSERT_TRUE(media_test::write_jpeg(dir.file(name), p));
  }
};

TEST_F(ImageFile, LargePictureKeepsItsTopLeft1280By1024) {
  G_SharedPicture big;
  big.width = 2000;
  big.height = 1500;
  big.pixels.assign(std::size_t(2000) * 1500 * 3, 0);
  for (int y = 0; y < 1500; ++y)
    for (int x = 0; x < 2000; ++x) {
      std::uint8_t* c = &big.pixels[(std::size_t(y) * 2000 + x) * 3];
      c[0] = x < 1280 ? 220 : 20;  // red inside the kept part
      c[2] = y < 1024 ? 200 : 10;  // blue inside the kept part
    }
  write_jpeg("big.jpg", big);
  G_2DImage img;
  ASSERT_TRUE(G_2DImage::ReadPicture(&img, dir.file("big.jpg").c_str()));
  EXPECT_EQ(img.width, 1280);
  EXPECT_EQ(img.height, 1024);
  // Pixel (1270, 1016) lies just inside the kept corner, in rows of 1280 and no longer 2000. It
  // also tells cropping from shrinking: a scaled picture would show source pixel (1984, 1488)
  // here, with red 20 and blue 10.
  const G_RGB corner = img.pixels[std::size_t(1016) * 1280 + 1270];
  EXPECT_NEAR(corner.r, 220, 8);
  EXPECT_NEAR(corner.b, 200, 8);
}

TEST_F(ImageFile, MissingFileFailsAndNoCopyIsMade) {
  const auto cwd = std::filesystem::current_path();
  // The names below are relative, so the checks for leftover copies look in an empty directory.
  // They are all EXPECTs, which do not return early, so the old directory is restored even when
  // one fails.
  std::filesystem::current_path(dir.path());
  G_2DImage img;
  EXPECT_FALSE(G_2DImage::ReadPicture(&img, "nothing.jpg"));
  EXPECT_FALSE(G_LoadBitmapFile("nothing.bmp"));
  EXPECT_FALSE(std::filesystem::exists("~test.jpg"));
  EXPECT_FALSE(std::filesystem::exists("~test.bmp"));
  std::filesystem::current_path(cwd);
}

TEST_F(ImageFile, ADirectoryIsNotAPictureTextureOrPalette) {
  // Opening a directory for reading works on Linux and its size reads as
  // the largest file offset: every loader must still just fail.
  std::filesystem::create_directory(dir.file("sub"));
  const std::string sub = dir.file("sub");
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(G_ReadFileBytes(sub.c_str(), bytes, G_PICTURE_FILE_MAX));
  G_2DImage img;
  EXPECT_FALSE(G_2DImage::ReadPicture(&img, sub.c_str()));
  EXPECT_FALSE(G_LoadBitmapFile(sub.c_str()));
  G_Texture t;
  G_RGB pal[256] = {};
  EXPECT_FALSE(G_Texture::ReadPaletted(&t, sub.c_str(), 1, 1, GL_RGB, pal));
  EXPECT_FALSE(G_Texture::ReadAlphaBitmap(&t, sub.c_str()));
  EXPECT_FALSE(G_LoadPalette(sub.c_str(), pal, false));
}

TEST_F(ImageFile, LoadsFromAReadOnlyDirectory) {
  write_jpeg("pic.jpg", gradient(40, 20));
  // The picture has to be written before write permission goes. Execute permission stays because
  // opening a file by name needs it on the directory.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  G_2DImage img;
  EXPECT_TRUE(G_2DImage::ReadPicture(&img, "pic.jpg"));
  EXPECT_EQ(img.width, 40);
  EXPECT_EQ(img.height, 20);
  std::filesystem::current_path(cwd);
}

TEST_F(ImageFile, WithoutSharedBuffersLoadingFails) {
  write_jpeg("pic.jpg", gradient(8, 8));
  G_SharedPicture* saved = G_SharedJpeg;
  G_SharedJpeg = nullptr;
  G_2DImage img;
  EXPECT_FALSE(G_2DImage::ReadPicture(&img, dir.file("pic.jpg").c_str()));
  G_SharedJpeg = saved;
  // The same file loads once the pointer is back, which shows that the failure above came from the
  // missing buffers and not from the picture.
  EXPECT_TRUE(G_2DImage::ReadPicture(&img, dir.file("pic.jpg").c_str()));
}

TEST(ImageHolder, ReleasesItsImage) {
  auto* img = new G_2DImage;
  img->pixels = new G_RGB[4];
  // The test never deletes img or its pixels; it leaves that to the holder.
  CG_Image holder(img);
  EXPECT_EQ(holder.valid, 1);
  holder.Destroy(false);
  EXPECT_EQ(holder.image, nullptr);
  EXPECT_EQ(CG_Image(nullptr).valid, 0);
}

}  // namespace
