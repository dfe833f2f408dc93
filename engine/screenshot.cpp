/*
 * Copies the back buffer row by row into the shared 24-bit picture, then has a copy of that
 * picture encoded and written as a JPEG file.
 */
#include "engine/screenshot.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "engine/display.h"
#include "engine/picture.h"

bool G_ReadFramePixels() {
  if (!G_IsContextValid() || !G_SharedBitmap) return false;
  const int width = G_ScreenWidth, height = G_ScreenHeight;
  if (width < 1 || height < 1) return false;
  G_SharedPicture& bmp = *G_SharedBitmap;
  bmp.bits_per_pixel = 24;
  bmp.width = width;
  bmp.height = height;
  bmp.indices.clear();
  bmp.pixels.resize(std::size_t(width) * std::size_t(height) * 3);
  // One row of the window's width; GL rows run from the bottom of the window.
  const std::size_t row_bytes = std::size_t(width) * 3;
  std::vector<std::uint8_t> row(row_bytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int r = 0; r < height; ++r) {
    glReadPixels(0, r, width, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
    // The lowest GL row goes to the last picture row: at a height of 600, r = 0 fills row 599 and
    // r = 599 fills row 0.
    std::memcpy(&bmp.pixels[std::size_t(height - 1 - r) * row_bytes], row.data(), row_bytes);
  }
  glFinish();
  return true;
}

bool G_SaveScreenshot(const char* path) {
  // The read comes first, so G_SharedBitmap is overwritten even when G_SharedJpeg is null.
  if (!G_ReadFramePixels() || !G_SharedJpeg) return false;
  *G_SharedJpeg = *G_SharedBitmap;
  std::vector<std::uint8_t> jpeg;
  if (!G_EncodeJpeg(*G_SharedJpeg, G_JPEG_QUALITY, jpeg)) return false;
  return G_WriteFileBytes(path, jpeg);
}
