// The paletted texture reader on arbitrary bytes in every mode. An accepted
// texture holds exactly its width x height pixels in its mode's pixel size.
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  G_RGB palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
  std::span<const uint8_t> file(data, size);
  for (uint32_t format : {uint32_t(GL_RGB), uint32_t(GL_RGBA), uint32_t(GL_ALPHA)}) {
    G_Texture t;
    if (!G_Texture::ReadPalettedBytes(&t, file, 2, 3, format, palette)) continue;
    if (t.width < 1 || t.height < 1 || t.width > G_TEXTURE_MAX_SIDE || t.height > G_TEXTURE_MAX_SIDE ||
        size < 4 + size_t(t.width) * size_t(t.height) || !t.pixels)
      std::abort();
    const size_t bpp = t.gl_format == GL_RGB ? 3 : 4;
    volatile uint8_t last = t.pixels[size_t(t.width) * size_t(t.height) * bpp - 1];
    (void)last;
  }
  return 0;
}
