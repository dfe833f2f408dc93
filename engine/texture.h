// Palettes and sprite-sheet textures.
//
// Sprites, map tiles, model skins and effects are drawn from textures that
// hold a grid of equally sized frames. The images are stored as palette
// indices in the game's paletted texture file and coloured at load time
// through a 256-entry palette of 6-bit components; the mode decides whether
// the texture is opaque (RGB), cut out by brightness (RGBA) or transparent by
// brightness (RGBI). The font bitmap has its own loader (LoadAlphaBitmap):
// a white texture whose alpha is the bitmap's 8-bit pixel value.
//
// Every drawing operation and every loader binds through the bind cache
// (G_BindTexture), which calls glBindTexture only for a name other than the
// last one bound. Deleting a texture through G_DeleteTexture makes the cache
// forget the name; a new GL context starts with an empty cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/tree.h"

// One colour of three 8-bit components. Palettes hold 6-bit values (0..63).
struct G_RGB {
  std::uint8_t r, g, b;
};
static_assert(sizeof(G_RGB) == 3 && alignof(G_RGB) == 1);

inline constexpr int G_PALETTE_ENTRIES = 256;
inline constexpr int G_PALETTE_FILE_SIZE = 768;
inline constexpr int G_TEXTURE_MAX_SIDE = 32767;
// The largest paletted texture file: the header and the pixels of the largest
// image. Larger files are refused before anything is read.
inline constexpr std::size_t G_TEXTURE_FILE_MAX =
    4 + std::size_t(G_TEXTURE_MAX_SIDE) * std::size_t(G_TEXTURE_MAX_SIDE);
// The largest palette file read; its first 768 bytes are the palette.
inline constexpr std::size_t G_PALETTE_FILE_MAX = 64 * 1024;

// Reads a palette file (256 entries of red, green, blue) into `palette`.
// With `overlay`, entries that are black in the file keep their old value.
// False when the file cannot be opened. A file shorter than 768 bytes leaves
// the entries it does not reach unchanged.
bool G_LoadPalette(const char* path, G_RGB* palette, bool overlay);

// ---- bind cache

// Binds `name` to GL_TEXTURE_2D unless it is the name bound last.
void G_BindTexture(std::uint32_t name);
// The name the cache believes bound (0 at start).
std::uint32_t G_BoundTexture();
// Forgets the bound name, so the next G_BindTexture binds whatever it gets.
// Called when a GL context is created, and by code that binds behind the
// cache's back.
void G_ResetBindCache();
// A new GL texture name, bound through the cache, with the engine's texture
// environment (modulate) and the given wrap and filters (GL enum values);
// 0 when GL gives none.
std::uint32_t G_NewTextureName(std::int32_t wrap, std::int32_t min_filter,
                               std::int32_t mag_filter);
// Deletes a GL texture (when `name` is non-zero), drops it from the cache
// and sets `name` to 0.
void G_DeleteTexture(std::uint32_t& name);

// ---- textures

// The three colour conversions; format GL_RGB gives RGB, GL_RGBA gives RGBA
// and any other value RGBI (the resource set passes GL_ALPHA).
enum class G_TextureMode { RGB, RGBA, RGBI };
G_TextureMode G_TextureModeOf(std::uint32_t format);

// One palette entry (components 0..63) converted for a mode: the colour and,
// for RGBA and RGBI, the alpha (255 in mode RGB).
struct G_TexelRGBA {
  std::uint8_t r, g, b, a;
};
G_TexelRGBA G_ConvertPaletteEntry(G_RGB entry, G_TextureMode mode);

struct G_Texture {
  float u_step = 0;        // 1 / (image width x columns)
  float v_step = 0;        // 1 / (image height x rows)
  float frame_width = 0;   // 1 / columns, in texture coordinates
  float frame_height = 0;  // 1 / rows
  std::uint32_t gl_name = 0;
  std::uint32_t gl_format = 0;     // GL_RGB (3-byte pixels) or GL_RGBA (4-byte pixels)
  std::uint8_t* pixels = nullptr;  // the converted pixels, top row first; null for none
  std::int32_t width = 0;          // size of the pixel copy in pixels
  std::int32_t height = 0;

  G_Texture() = default;
  G_Texture(const G_Texture&) = delete;
  G_Texture& operator=(const G_Texture&) = delete;
  ~G_Texture() { Free(this); }

  // Loads a paletted texture file of rows x cols frames (ReadPaletted) and
  // uploads it with mip-maps. False on any failure; without a GL context the
  // pixel copy is made but the result is false.
  static bool Load(G_Texture* texture, const char* path, std::int32_t rows, std::int32_t cols,
                   std::uint32_t format, const G_RGB* palette);
  // The file part of Load: frame grid, GL format and converted pixel copy.
  static bool ReadPaletted(G_Texture* texture, const char* path, std::int32_t rows, std::int32_t cols,
                           std::uint32_t format, const G_RGB* palette);
  // The same from the file's bytes.
  static bool ReadPalettedBytes(G_Texture* texture, std::span<const std::uint8_t> file, std::int32_t rows,
                                std::int32_t cols, std::uint32_t format, const G_RGB* palette);
  // The font texture from a BMP file: white, alpha = the pixel's 8-bit value.
  static bool LoadAlphaBitmap(G_Texture* texture, const char* path);
  // The file part of LoadAlphaBitmap.
  static bool ReadAlphaBitmap(G_Texture* texture, const char* path);
  // Deletes the GL texture and the pixel copy.
  static void Free(G_Texture* texture);
  // Draws frame (row, col) as a screen rectangle of width - 1 by height - 1
  // units at depth z; alpha is the low byte of its argument.
  static void DrawSub(G_Texture* texture, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, std::int32_t row, std::int32_t col, std::int32_t z,
                      std::int32_t alpha);
};

// Holder of one texture in the ownership tree.
class CG_Texture : public CSICTL_Base {
 public:
  G_Texture* texture;
  explicit CG_Texture(G_Texture* t) : texture(t) {
    if (!texture) valid = 0;
  }
  ~CG_Texture() override { CG_Texture::Destroy(false); }
  void Destroy(bool all) override;
};
