// The bitmap font and text drawing.
//
// One proportional font draws all text: an alpha texture of 16 x 16 glyph
// cells, one per byte of code page 1251. Glyph widths and texture
// coordinates are measured from the texture's pixels (ComputeMetrics). Text
// is drawn as quads on the virtual screen in a G_FontStyle, with inline
// colour codes (bytes 1 to 7 pick a colour, 8 restores the style's reset
// colour), an optional drop shadow, a slant, scaling and extra spacing;
// DrawText lays paragraphs out word-wrapped in a column.
//
// The layout is kept apart from GL: LayoutString and LayoutText hand every
// glyph quad to a G_GlyphSink; DrawString and DrawText are the same layouts
// with GL drawing as the sink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/texture.h"
#include "engine/tree.h"

// The text style record; scripts build it and pass its address.
#pragma pack(push, 1)
struct G_FontStyle {
  std::uint8_t colour[4];         // red, green, blue, alpha
  std::uint8_t reset_colour[4];   // what code 8 restores
  std::uint8_t shadow_colour[4];
  std::int32_t shadow_dx;         // both 0: no shadow
  std::int32_t shadow_dy;
  std::int32_t slant;             // x shift of each glyph's top edge, unscaled pixels
  float scale_x;
  float scale_y;
  float extra;                    // extra advance after every glyph, unscaled pixels
};
#pragma pack(pop)
static_assert(sizeof(G_FontStyle) == 36);
static_assert(offsetof(G_FontStyle, colour) == 0);
static_assert(offsetof(G_FontStyle, reset_colour) == 4);
static_assert(offsetof(G_FontStyle, shadow_colour) == 8);
static_assert(offsetof(G_FontStyle, shadow_dx) == 12);
static_assert(offsetof(G_FontStyle, shadow_dy) == 16);
static_assert(offsetof(G_FontStyle, slant) == 20);
static_assert(offsetof(G_FontStyle, scale_x) == 24);
static_assert(offsetof(G_FontStyle, scale_y) == 28);
static_assert(offsetof(G_FontStyle, extra) == 32);

// The default text style: opaque white, no shadow, no slant, scale 1, extra 1.2.
inline constexpr G_FontStyle G_DEFAULT_TEXT_STYLE = {
    {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, 0, 0, 0, 1.0f, 1.0f, 1.2f};

// The colours of the codes 1 to 7 (index 0 is unused).
inline constexpr std::uint8_t G_TEXT_COLOURS[8][4] = {
    {0, 0, 0, 0},         {0, 0, 255, 255},   {255, 0, 0, 255},   {255, 0, 255, 255},
    {0, 255, 0, 255},     {0, 255, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 255},
};
inline constexpr std::uint8_t G_TEXT_RESET_CODE = 8;

// One glyph quad: top edge from (x + slant, y) to (x + w + slant, y), bottom
// edge from (x, y + h) to (x + w, y + h).
struct G_GlyphQuad {
  float x, y, w, h, slant;
  float u0, v0, u1, v1;
  std::uint8_t colour[4];
  std::uint8_t glyph;
  bool shadow;
};

class G_GlyphSink {
 public:
  virtual ~G_GlyphSink() = default;
  virtual void Quad(const G_GlyphQuad& q) = 0;
};

// Glyphs per cell row and column; the cells are texture width / 16 by height / 16.
inline constexpr int G_FONT_CELLS = 16;

struct G_Font {
  G_Texture* texture = nullptr;  // the alpha texture with its 4-byte pixel copy
  float width[256] = {};         // glyph width in pixels
  float left_u[256] = {};
  float right_u[256] = {};
  float top_v[256] = {};
  float bottom_v[256] = {};
  float line_height = 0;         // height of every glyph quad (unscaled)

  explicit G_Font(G_Texture* t = nullptr) : texture(t) {}

  // Fills every field but texture from the texture's pixel copy, whatever its size.
  static void ComputeMetrics(G_Font* font);
  // Draws at most maxChars bytes of text from (x, y); returns the pen x after
  // the last glyph. maxChars 256 is the stand-alone call with its own GL state
  // and quad batch; any other value draws into a batch the caller opened.
  static std::int32_t DrawString(G_Font* font, std::int32_t x, std::int32_t y, const char* text,
                                 G_FontStyle* style, std::int32_t maxChars);
  // The advance of the text in pixels (colour codes add nothing).
  static std::int32_t GetStringWidth(const G_Font* font, const char* text, const G_FontStyle* style,
                                     std::int32_t maxChars);
  // Word-wrapped text in the column x .. x + width, the first line of each
  // paragraph indented; returns the y below the last line.
  static std::int32_t DrawText(G_Font* font, std::int32_t x, std::int32_t y, std::int32_t width,
                               const char* text, G_FontStyle* style, std::int32_t indent);

  // The layouts behind DrawString and DrawText, with any sink.
  static std::int32_t LayoutString(const G_Font* font, std::int32_t x, std::int32_t y, const char* text,
                                   G_FontStyle* style, std::int32_t maxChars, G_GlyphSink& sink);
  static std::int32_t LayoutText(const G_Font* font, std::int32_t x, std::int32_t y, std::int32_t width,
                                 const char* text, G_FontStyle* style, std::int32_t indent,
                                 G_GlyphSink& sink);
};

// The main font of all text, set at start-up.
extern G_Font* G_MainFont;

// Holder of one font in the ownership tree; the font's texture has its own holder.
class CG_Font : public CSICTL_Base {
 public:
  G_Font* font;
  explicit CG_Font(G_Font* f) : font(f) {
    if (!font) valid = 0;
  }
  ~CG_Font() override { CG_Font::Destroy(false); }
  void Destroy(bool all) override;
};
