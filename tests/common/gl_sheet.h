// A sprite sheet for display tests: rows x cols frames of side x side pixels,
// each frame one colour, sampled without filtering and modulated by the
// vertex colour. Needs the GL context of gl_fixture.h.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/gl_fixture.h"
#include "engine/texture.h"

struct GL_Sheet {
  G_Texture tex;  // deletes its GL texture when it goes
  GLuint name = 0;

  GL_Sheet(int rows, int cols, const std::vector<GL_Pixel>& colours, bool rgba = false,
           uint8_t alpha = 255, int side = 8) {
    const int w = cols * side, h = rows * side, bpp = rgba ? 4 : 3;
    std::vector<uint8_t> px(std::size_t(w * h * bpp));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        GL_Pixel c = colours[std::size_t((y / side) * cols + x / side)];
        uint8_t* p = &px[std::size_t((y * w + x) * bpp)];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        if (rgba) p[3] = alpha;
      }
    glGenTextures(1, &name);
    G_BindTexture(name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, rgba ? GL_RGBA : GL_RGB, w, h, 0, rgba ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, px.data());
    tex.gl_name = name;
    tex.gl_format = rgba ? GL_RGBA : GL_RGB;
    tex.frame_width = 1.0f / float(cols);
    tex.frame_height = 1.0f / float(rows);
  }
};
