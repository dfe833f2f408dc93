// The BMP reader and the JPEG decoder on arbitrary bytes. A picture either
// accepts must be consistent: its size within bounds and its buffers filled;
// an accepted BMP must survive a round trip through the 24-bit writer.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  G_SharedPicture bmp;
  if (G_DecodeBmp(bytes, bmp)) {
    const size_t count = size_t(bmp.width) * size_t(bmp.height);
    if (bmp.width < 1 || bmp.height < 1 || bmp.pixels.size() != count * 3) std::abort();
    if (bmp.bits_per_pixel == 8 && bmp.indices.size() != count) std::abort();
    if (count <= 4096) {
      G_SharedPicture back;
      if (!G_DecodeBmp(G_EncodeBmp24(bmp, false), back) || back.pixels != bmp.pixels) std::abort();
    }
  }
  G_SharedPicture jpeg;
  if (G_DecodeJpeg(bytes, jpeg, G_IMAGE_MAX_WIDTH, G_IMAGE_MAX_HEIGHT)) {
    if (jpeg.width < 1 || jpeg.height < 1 || jpeg.width > G_IMAGE_MAX_WIDTH || jpeg.height > G_IMAGE_MAX_HEIGHT ||
        jpeg.pixels.size() != size_t(jpeg.width) * size_t(jpeg.height) * 3)
      std::abort();
  }
  return 0;
}
