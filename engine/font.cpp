/*
 * Measures a font's glyphs from its texture and turns text into textured quads. ComputeMetrics
 * fills the tables of sizes and texture coordinates that the layout methods read. LayoutText
 * splits text into words and passes each to LayoutString, which sends quads to a sink; the Draw
 * methods supply a sink that issues GL vertices. Colour codes in the text write to the caller's
 * style, so a colour outlives a call to LayoutString.
 */
#include "engine/font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "engine/gl_batch.h"
#include "engine/maths.h"
#include "engine/trace.h"

G_Font* G_MainFont = nullptr;

namespace {

// Colour codes count as part of a word, so a colour change never splits one; 0 and 10 to 32 end
// it.
bool is_word_byte(unsigned char b) { return b > 32 || (b >= 1 && b <= 9); }

void set_colour(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 4); }

// Draws every quad with GL into the open batch.
class GLGlyphSink : public G_GlyphSink {
 public:
  void Quad(const G_GlyphQuad& q) override {
    glColor4ubv(q.colour);
    glTexCoord2f(q.u0, q.v0);
    glVertex2f(q.x + q.slant, q.y);
    glTexCoord2f(q.u1, q.v0);
    glVertex2f(q.x + q.w + q.slant, q.y);
    glTexCoord2f(q.u1, q.v1);
    glVertex2f(q.x + q.w, q.y + q.h);
    glTexCoord2f(q.u0, q.v1);
    glVertex2f(q.x, q.y + q.h);
  }
};

// The GL state of text drawing, with the font bound.
void begin_text(const G_Font* font) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  G_BindTexture(font->texture ? font->texture->gl_name : 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
}

}  // namespace

// ---------------------------------------------------------------- metrics

void G_Font::ComputeMetrics(G_Font* font) {
  // Without usable pixels a 256 x 256 texture is assumed and each cell counts as empty, so the
  // tables are still filled.
  const G_Texture* t = font->texture;
  const bool has_pixels = t && t->pixels && t->width > 0 && t->height > 0;
  const int tw = has_pixels ? t->width : 256, th = has_pixels ? t->height : 256;
  const int cw = std::max(1, tw / G_FONT_CELLS), ch = std::max(1, th / G_FONT_CELLS);
  auto set = [&](int px, int py) {
    return has_pixels && px < tw && py < th && t->pixels[(std::size_t(py) * tw + px) * 4 + 3] >= 1;
  };

  // Top and bottom are shared by the whole font, so glyphs keep a common baseline; left and right
  // belong to each cell.
  int top = ch, bottom = -1;
  for (int c = 0; c < 256; ++c) {
    const int cx = (c % G_FONT_CELLS) * cw, cy = (c / G_FONT_CELLS) * ch;
    int first = cw, last = -1;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (set(cx + x, cy + y)) {
          first = std::min(first, x);
          last = std::max(last, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (last < 0) {
      first = 0;
      last = 6;
    }
    // Edges run between texel centres: lit columns 2 to 9 give width 7, with u from cx + 2.5 to cx
    // + 9.5 over tw. An empty cell counts as columns 0 to 6 and gets width 6.
    font->width[c] = float(last - first);
    font->left_u[c] = (float(cx + first) + 0.5f) / float(tw);
    font->right_u[c] = (float(cx + last) + 0.5f) / float(tw);
  }
  if (bottom < 0) {
    top = 0;
    bottom = 6;
  }
  font->line_height = float(bottom - top);
  for (int c = 0; c < 256; ++c) {
    const int cy = (c / G_FONT_CELLS) * ch;
    font->top_v[c] = (float(cy + top) + 0.5f) / float(th);
    font->bottom_v[c] = (float(cy + bottom) + 0.5f) / float(th);
  }
}

// ---------------------------------------------------------------- layout

std::int32_t G_Font::LayoutString(const G_Font* font, std::int32_t x, std::int32_t y, const char* text,
                                  G_FontStyle* style, std::int32_t maxChars, G_GlyphSink& sink) {
  CT_Stub trace("G_Font::DrawString");
  float pen_x = float(x);
  const float pen_y = float(y);
  if (!text) return x;
  const float sx = style->scale_x;
  const float slant = float(style->slant) * sx;
  const float h = font->line_height * style->scale_y;
  const float extra = style->extra * sx;
  const std::int32_t dx = style->shadow_dx, dy = style->shadow_dy;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && maxChars != 0;
       ++p, --maxChars) {
    const unsigned char b = *p;
    // A code uses up one of maxChars but draws nothing and leaves the pen where it is.
    if (b >= 1 && b <= 7) {
      set_colour(style->colour, G_TEXT_COLOURS[b]);
      continue;
    }
    if (b == G_TEXT_RESET_CODE) {
      set_colour(style->colour, style->reset_colour);
      continue;
    }
    G_GlyphQuad q{pen_x, pen_y, font->width[b] * sx, h, slant, font->left_u[b], font->top_v[b],
                  font->right_u[b], font->bottom_v[b], {}, b, false};
    // The shadow goes to the sink before its glyph, so the glyph is painted over it.
    if (dx != 0 || dy != 0) {
      G_GlyphQuad s = q;
      s.x += float(dx);
      s.y += float(dy);
      set_colour(s.colour, style->shadow_colour);
      s.shadow = true;
      sink.Quad(s);
    }
    set_colour(q.colour, style->colour);
    sink.Quad(q);
    pen_x += q.w + extra;
  }
  return M_TruncToInt(pen_x);
}

// Bytes up to 31 add no width but still use up maxChars. A glyph of width 10 with extra 1 at scale
// 2 adds 22, and the sum is truncated only at the end.
std::int32_t G_Font::GetStringWidth(const G_Font* font, const char* text, const G_FontStyle* style,
                                    std::int32_t maxChars) {
  if (!text) return 0;
  const float sx = style->scale_x, extra = style->extra;
  float w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && maxChars != 0;
       ++p, --maxChars)
    if (*p > 31) w += font->width[*p] * sx + extra * sx;
  return M_TruncToInt(w);
}

std::int32_t G_Font::LayoutText(const G_Font* font, std::int32_t x, std::int32_t y, std::int32_t width,
                                const char* text, G_FontStyle* style, std::int32_t indent,
                                G_GlyphSink& sink) {
  CT_Stub trace("G_Font::DrawText");
  if (!text) return y;
  const float sx = style->scale_x, extra = style->extra;
  const float space = font->width[32] * sx * 1.25f;
  const float left = float(x), first_x = float(x + indent), right = float(x) + float(width);
  const float column = float(width);
  float pen_x = first_x, pen_y = float(y);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (*p == 13 || *p == 10) {
      ++p;
      pen_y += font->line_height;
      pen_x = first_x;
      continue;
    }
    if (*p == 9) {
      pen_x = left;
      ++p;
    }
    // One separator is skipped per pass. A second space then yields an empty word, which still
    // advances the pen by one gap, so repeated spaces keep their width.
    if (*p >= 10 && *p <= 32) ++p;

    int n = 0;
    float w = 0;
    // A word is cut where it would outgrow the whole column: with glyphs of 30 in a column of 100,
    // three fit (90) and the rest follows in the next pass, on a new line.
    for (; n < 255 && is_word_byte(p[n]); ++n) {
      if (p[n] <= 32) continue;
      const float a = (font->width[p[n]] + extra) * sx;
      if (column < w + a) break;
      w += a;
    }
    // A column narrower than one glyph still takes one glyph per word, on a
    // line of its own.
    const bool forced = n == 0 && is_word_byte(p[0]);
    // Taking one byte guarantees progress; with n at 0 the loop would stay on this byte.
    if (forced) {
      if (p[0] > 32) w = (font->width[p[0]] + extra) * sx;
      n = 1;
    }
    // A forced glyph already at the left edge stays there, since wrapping would only add an empty
    // line.
    if (pen_x + w > right && !(forced && pen_x <= left)) {
      pen_x = left;
      pen_y += font->line_height;
    }
    LayoutString(font, M_TruncToInt(pen_x), M_TruncToInt(pen_y), reinterpret_cast<const char*>(p), style, n,
                 sink);
    p += n;
    pen_x += w + space;
  }
  set_colour(style->colour, style->reset_colour);
  return M_TruncToInt(pen_y + font->line_height);
}

// ---------------------------------------------------------------- drawing

std::int32_t G_Font::DrawString(G_Font* font, std::int32_t x, std::int32_t y, const char* text,
                                G_FontStyle* style, std::int32_t maxChars) {
  GLGlyphSink gl;
  // 256 means a complete draw with its own state and batch. Any other count only emits vertices,
  // so the caller must have the font bound and a quad batch open.
  if (maxChars != 256) return LayoutString(font, x, y, text, style, maxChars, gl);
  begin_text(font);
  glDisable(GL_CULL_FACE);
  G_GLBatch batch(GL_QUADS);
  return LayoutString(font, x, y, text, style, maxChars, gl);
}

std::int32_t G_Font::DrawText(G_Font* font, std::int32_t x, std::int32_t y, std::int32_t width,
                              const char* text, G_FontStyle* style, std::int32_t indent) {
  if (!text) return y;
  GLGlyphSink gl;
  begin_text(font);
  G_GLBatch batch(GL_QUADS);
  return LayoutText(font, x, y, width, text, style, indent, gl);
}

void CG_Font::Destroy(bool all) {
  CSICTL_Base::Destroy(all);
  if (!font) return;
  delete font;
  // Cleared so that a repeated Destroy does not delete it twice.
  font = nullptr;
}
