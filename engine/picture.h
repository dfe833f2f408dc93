// Pictures: BMP and JPEG files, unscaled 2D images and the encoders that the
// screenshots and the sample generator use.
//
// BMP files are read by our own reader: uncompressed 8-bit paletted and
// 24-bit pictures with rows stored bottom-up or top-down. Anything else (other
// depths, compression, OS/2 headers) is refused. JPEG goes through libjpeg:
// colour and grey-scale pictures are decoded to RGB. Files are decoded from
// the named file itself; nothing is copied anywhere first.
//
// G_LoadBitmapFile and G_LoadJpegFile decode into the engine's shared picture
// buffers (G_SharedBitmap, G_SharedJpeg; engine/tree.h); both fail when the
// buffer does not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/texture.h"
#include "engine/tree.h"

// The largest part of a JPEG picture that a 2D image keeps.
inline constexpr int G_IMAGE_MAX_WIDTH = 1280;
inline constexpr int G_IMAGE_MAX_HEIGHT = 1024;

// The largest picture file (BMP or JPEG) the loaders read; a 2D image keeps
// at most 1280 x 1024 pixels of it.
inline constexpr std::size_t G_PICTURE_FILE_MAX = std::size_t(64) << 20;

// The whole file; false when it cannot be opened or read, is not a regular
// file, or holds more than max_bytes (checked before anything is allocated).
bool G_ReadFileBytes(const char* path, std::vector<std::uint8_t>& out, std::size_t max_bytes);
// Writes the whole file (created or overwritten); false on any failure.
bool G_WriteFileBytes(const char* path, std::span<const std::uint8_t> bytes);

// Decodes a BMP file's bytes. 8-bit pictures also fill `indices`.
bool G_DecodeBmp(std::span<const std::uint8_t> file, G_SharedPicture& out);
// An uncompressed 8-bit BMP of the given indices (top row first) and palette.
std::vector<std::uint8_t> G_EncodeBmp8(int width, int height, std::span<const std::uint8_t> indices,
                                       const G_RGB* palette, bool top_down);
// An uncompressed 24-bit BMP of an RGB picture.
std::vector<std::uint8_t> G_EncodeBmp24(const G_SharedPicture& picture, bool top_down);

// Decodes a JPEG file's bytes to RGB, keeping only its top-left
// max_width x max_height part (the rest is never stored).
bool G_DecodeJpeg(std::span<const std::uint8_t> file, G_SharedPicture& out,
                  int max_width = 65535, int max_height = 65535);
// Encodes an RGB picture as a baseline JPEG of the given quality (1..100).
bool G_EncodeJpeg(const G_SharedPicture& picture, int quality, std::vector<std::uint8_t>& out);
// The JPEG quality of screenshots and generated pictures.
inline constexpr int G_JPEG_QUALITY = 90;

// The picture at 8 bits a pixel: the palette index of an 8-bit picture, the
// luminance of a 24-bit one.
void G_PictureTo8Bit(const G_SharedPicture& picture, std::vector<std::uint8_t>& out);

// Decodes a BMP file into G_SharedBitmap.
bool G_LoadBitmapFile(const char* path);
// Decodes a JPEG file into G_SharedJpeg: its top-left 1280 x 1024 part at
// most, as that is all a 2D image keeps.
bool G_LoadJpegFile(const char* path);

// An unscaled RGB picture drawn as one textured rectangle.
struct G_2DImage {
  std::int32_t height = 0;
  std::int32_t width = 0;
  G_RGB* pixels = nullptr;     // height x width, top row first; null for none
  std::uint32_t gl_name = 0;   // 0 for none

  G_2DImage() = default;
  G_2DImage(const G_2DImage&) = delete;
  G_2DImage& operator=(const G_2DImage&) = delete;
  ~G_2DImage() { Free(this); }

  // A JPEG file becomes the image's pixels (ReadPicture) and texture.
  static bool Load(G_2DImage* image, const char* path);
  // The file part of Load: the picture cut to at most 1280 x 1024 pixels.
  static bool ReadPicture(G_2DImage* image, const char* path);
  // Draws the image with its top-left corner at (x, y), one unit a pixel.
  static void Draw(G_2DImage* image, std::int32_t x, std::int32_t y);
  // Frees the pixels and deletes the texture.
  static void Free(G_2DImage* image);
};

// Holder of one 2D image in the ownership tree.
class CG_Image : public CSICTL_Base {
 public:
  G_2DImage* image;
  explicit CG_Image(G_2DImage* i) : image(i) {
    if (!image) valid = 0;
  }
  ~CG_Image() override { CG_Image::Destroy(false); }
  void Destroy(bool all) override;
};
