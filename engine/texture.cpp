/*
 * Turns palette-indexed images and the font bitmap into GL textures and draws single frames of
 * them. A load runs in two stages: the read functions build a converted pixel copy without needing
 * GL, and the load functions then create a texture name and upload that copy with mip-maps.
 * Creating, drawing and deleting all share one remembered binding, which must match what GL really
 * has bound. Each texture owns its GL name and its pixel array, and Free releases both.
 */
#include "engine/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <new>
#include <vector>

#include "engine/display.h"
#include "engine/gl_batch.h"
#include "engine/picture.h"
#include "engine/trace.h"

namespace {

// Starts at 0 because a fresh GL context has texture 0 bound. A glBindTexture call made elsewhere
// leaves this stale until G_ResetBindCache.
std::uint32_t g_bound_name = 0;

// Tight rows both ways: texture rows are not padded to four bytes.
void set_tight_rows() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// A new mipmapped texture name with the given wrap; 0 when GL gives none.
std::uint32_t new_texture_name(GLint wrap) {
  return G_NewTextureName(wrap, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
}

bool build_mipmaps(const G_Texture* t, GLenum format) {
  set_tight_rows();
  // Uploads into whichever texture is bound, so it has to follow new_texture_name, which leaves
  // the new name bound. The 4 asks GL for four colour components even when the source pixels have
  // three, and GLU returns 0 for success.
  return gluBuild2DMipmaps(GL_TEXTURE_2D, 4, t->width, t->height, format, GL_UNSIGNED_BYTE,
                           t->pixels) == 0;
}

}  // namespace

// ---------------------------------------------------------------- palettes

bool G_LoadPalette(const char* path, G_RGB* palette, bool overlay) {
  std::vector<std::uint8_t> bytes;
  if (!G_ReadFileBytes(path, bytes, G_PALETTE_FILE_MAX)) return false;
  const std::size_t got = std::min<std::size_t>(bytes.size(), G_PALETTE_FILE_SIZE);
  // Only whole triples are taken: a file of 100 bytes sets entries 0 to 32 and its last byte is
  // ignored.
  for (std::size_t i = 0; i + 3 <= got; i += 3) {
    G_RGB e{bytes[i], bytes[i + 1], bytes[i + 2]};
    if (overlay && e.r == 0 && e.g == 0 && e.b == 0) continue;
    palette[i / 3] = e;
  }
  return true;
}

// ---------------------------------------------------------------- bind cache

std::uint32_t G_NewTextureName(std::int32_t wrap, std::int32_t min_filter,
                               std::int32_t mag_filter) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  // The glTexParameteri calls below act on the bound texture, so the bind has to come first.
  G_BindTexture(name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  return name;
}

void G_BindTexture(std::uint32_t name) {
  if (name == g_bound_name) return;
  glBindTexture(GL_TEXTURE_2D, name);
  g_bound_name = name;
}

std::uint32_t G_BoundTexture() { return g_bound_name; }

// Zero would not do as the reset value, since a following bind of texture 0 would be skipped as
// already done.
void G_ResetBindCache() { g_bound_name = 0xFFFFFFFFu; }

void G_DeleteTexture(std::uint32_t& name) {
  if (name == 0) return;
  GLuint n = name;
  if (G_IsContextValid()) glDeleteTextures(1, &n);
  // GL falls back to texture 0 when the bound texture is deleted.
  if (g_bound_name == name) g_bound_name = 0;
  name = 0;
}

// ---------------------------------------------------------------- conversion

G_TextureMode G_TextureModeOf(std::uint32_t format) {
  if (format == GL_RGB) return G_TextureMode::RGB;
  if (format == GL_RGBA) return G_TextureMode::RGBA;
  return G_TextureMode::RGBI;
}

G_TexelRGBA G_ConvertPaletteEntry(G_RGB e, G_TextureMode mode) {
  const int r = e.r, g = e.g, b = e.b;
  // Stretches 0..63 to 0..255 in whole numbers: 63 gives 255 and 32 gives 129. A component above
  // 63 would wrap, as 64 gives 259, stored as 3.
  if (mode == G_TextureMode::RGB)
    return {std::uint8_t(r * 255 / 63), std::uint8_t(g * 255 / 63), std::uint8_t(b * 255 / 63), 255};
  // The colour is scaled so that its largest component becomes 255, and the brightness moves into
  // alpha. Entry (32, 16, 0) becomes (255, 127, 0) with alpha 129 in mode RGBA and 125 in RGBI.
  // For black, d = 1 avoids dividing by zero, and alpha is 0 in RGBA but 255 in RGBI.
  const int m = std::max({r, g, b});
  const int d = std::max(m, 1);
  const float level = float(m * 255) / 63.0f;
  const int alpha = mode == G_TextureMode::RGBA ? int(level) : int(255.0f - level);
  return {std::uint8_t(r * 255 / d), std::uint8_t(g * 255 / d), std::uint8_t(b * 255 / d),
          std::uint8_t(alpha)};
}

// ---------------------------------------------------------------- loading

bool G_Texture::ReadPaletted(G_Texture* t, const char* path, std::int32_t rows, std::int32_t cols,
                             std::uint32_t format, const G_RGB* palette) {
  if (rows < 1 || cols < 1) return false;
  std::vector<std::uint8_t> file;
  if (!G_ReadFileBytes(path, file, G_TEXTURE_FILE_MAX)) return false;
  return ReadPalettedBytes(t, file, rows, cols, format, palette);
}

bool G_Texture::ReadPalettedBytes(G_Texture* t, std::span<const std::uint8_t> file, std::int32_t rows,
                                  std::int32_t cols, std::uint32_t format, const G_RGB* palette) {
  // The data is a four-byte header, width then height with the low byte first, followed by one
  // palette index per pixel.
  if (rows < 1 || cols < 1 || file.size() < 4) return false;
  // The stored values plus one, as signed 16-bit sums.
  const int width = std::int16_t(std::uint16_t(file[0] | file[1] << 8) + 1);
  const int height = std::int16_t(std::uint16_t(file[2] | file[3] << 8) + 1);
  // A stored 255 means 256 pixels. A stored 0x7FFF turns into -32768 and 0xFFFF into 0, so both
  // are refused here and sides stay within 1..32767.
  if (width < 1 || height < 1) return false;

  // Up to here a failure leaves the old texture untouched; after this line a failed load leaves it
  // without pixels or GL name.
  Free(t);
  t->u_step = 1.0f / (float(width) * float(cols));
  t->v_step = 1.0f / (float(height) * float(rows));
  t->frame_width = 1.0f / float(cols);
  t->frame_height = 1.0f / float(rows);

  const G_TextureMode mode = G_TextureModeOf(format);
  const std::size_t count = std::size_t(width) * std::size_t(height);
  // A file too short for its pixels ends the load before anything is allocated.
  if (file.size() - 4 < count) return false;

  const int bpp = mode == G_TextureMode::RGB ? 3 : 4;
  t->pixels = new (std::nothrow) std::uint8_t[count * bpp];
  if (!t->pixels) return false;
  t->width = width;
  t->height = height;
  t->gl_format = mode == G_TextureMode::RGB ? GL_RGB : GL_RGBA;

  G_TexelRGBA table[G_PALETTE_ENTRIES];
  // Converting the palette once leaves a plain lookup per pixel. The index is a byte, so it cannot
  // leave the 256 entries, but the caller's palette must hold that many.
  for (int i = 0; i < G_PALETTE_ENTRIES; ++i) table[i] = G_ConvertPaletteEntry(palette[i], mode);
  const std::uint8_t* in = file.data() + 4;
  std::uint8_t* out = t->pixels;
  for (std::size_t i = 0; i < count; ++i, out += bpp) {
    const G_TexelRGBA& c = table[in[i]];
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    if (bpp == 4) out[3] = c.a;
  }
  return true;
}

bool G_Texture::Load(G_Texture* t, const char* path, std::int32_t rows, std::int32_t cols,
                     std::uint32_t format, const G_RGB* palette) {
  if (!ReadPaletted(t, path, rows, cols, format, palette)) return false;
  if (!G_IsContextValid()) return false;
  const bool rgb = t->gl_format == GL_RGB;
  // Opaque textures repeat at their edges, while those with alpha are clamped.
  t->gl_name = new_texture_name(rgb ? GL_REPEAT : GL_CLAMP);
  if (t->gl_name == 0) return false;
  // Passes the format stored by the read, not the caller's, because a request for GL_ALPHA has
  // produced four-byte RGBA pixels.
  return build_mipmaps(t, t->gl_format);
}

bool G_Texture::ReadAlphaBitmap(G_Texture* t, const char* path) {
  if (!G_LoadBitmapFile(path)) return false;
  Free(t);
  const G_SharedPicture& bmp = *G_SharedBitmap;
  // A side of 0 counts as 1, which keeps the divisions below defined.
  const int width = std::max(bmp.width, 1), height = std::max(bmp.height, 1);
  std::vector<std::uint8_t> values;
  G_PictureTo8Bit(bmp, values);
  t->u_step = 1.0f / float(width);
  t->v_step = 1.0f / float(height);
  t->frame_width = t->frame_height = 0;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  t->pixels = new (std::nothrow) std::uint8_t[count * 4];
  if (!t->pixels) return false;
  t->width = width;
  t->height = height;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = t->pixels + i * 4;
    p[0] = p[1] = p[2] = 255;
    // Pixels beyond the converted values become fully transparent.
    p[3] = i < values.size() ? values[i] : 0;
  }
  return true;
}

bool G_Texture::LoadAlphaBitmap(G_Texture* t, const char* path) {
  if (!ReadAlphaBitmap(t, path)) return false;
  if (!G_IsContextValid()) return false;
  t->gl_name = new_texture_name(GL_REPEAT);
  if (t->gl_name == 0) return false;
  return build_mipmaps(t, GL_RGBA);
}

// Can be called repeatedly, since a zero name and a null array are both skipped. The frame grid
// and gl_format keep their values.
void G_Texture::Free(G_Texture* t) {
  G_DeleteTexture(t->gl_name);
  delete[] t->pixels;
  t->pixels = nullptr;
  t->width = t->height = 0;
}

// ---------------------------------------------------------------- drawing

void G_Texture::DrawSub(G_Texture* t, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t row, std::int32_t col, std::int32_t z,
                        std::int32_t alpha) {
  CT_Stub trace("G_Texture::DrawSub");
  const std::uint8_t a = std::uint8_t(alpha & 0xFF);
  // An opaque RGB texture still needs blending once the caller's alpha is below 255. The blend,
  // lighting and matrix settings are not restored afterwards.
  if (t->gl_format == GL_RGBA || a < 255)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  G_BindTexture(t->gl_name);

  // With 4 columns, frame_width is 0.25 and column 1 spans 0.25 to 0.5.
  const float uL = float(col) * t->frame_width, vT = float(row) * t->frame_height;
  const float uR = uL + t->frame_width, vB = vT + t->frame_height;
  const int x1 = x + width - 1, y1 = y + height - 1;
  G_GLBatch batch(GL_QUADS);
  // White leaves the texture's colours unchanged under GL_MODULATE, so only the alpha has an
  // effect.
  glColor4ub(255, 255, 255, a);
  glTexCoord2f(uL, vT);
  glVertex3i(x, y, z);
  glTexCoord2f(uR, vT);
  glVertex3i(x1, y, z);
  glTexCoord2f(uR, vB);
  glVertex3i(x1, y1, z);
  glTexCoord2f(uL, vB);
  glVertex3i(x, y1, z);
}

// ---------------------------------------------------------------- holder

void CG_Texture::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!texture) return;
  delete texture;
  // The destructor runs Destroy again, and the null pointer makes that second pass skip the
  // delete.
  texture = nullptr;
}
