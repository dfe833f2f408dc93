/*
 * Checks font metrics and text layout without drawing anything. make_texture paints blocks of ink
 * into a 16 x 16 grid of glyph cells, ComputeMetrics measures them, and the layout functions send
 * their quads to a Recorder, where position, size and colour can be compared. Layout takes the
 * style by pointer and changes its colour as it meets colour codes, so a style used twice in a
 * test carries its colour over.
 */
#include "engine/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/trace.h"

namespace {

// A font texture of side x side pixels whose glyph c has ink in the columns
// first..last and rows top..bottom of its cell.
struct Ink {
  // Bounds are inclusive and count from the top left of the glyph's own cell, not of the texture.
  int code, first, last, top, bottom;
};

void make_texture(G_Texture& t, int side, const std::vector<Ink>& inks) {
  t.width = t.height = side;
  // The trailing parentheses zero the pixels, so whatever is not painted below counts as empty.
  t.pixels = new std::uint8_t[std::size_t(side) * side * 4]();
  const int cell = side / 16;
  for (const Ink& k : inks)
    for (int y = k.top; y <= k.bottom; ++y)
      for (int x = k.first; x <= k.last; ++x) {
        // The character code picks the cell, 16 to a row: 'A' is 65, so column 1 and row 4, which
        // starts at pixel (16, 64) in a texture 256 wide.
        const int px = (k.code % 16) * cell + x, py = (k.code / 16) * cell + y;
        // Only the fourth byte of a pixel, its alpha, is set; the metrics must find ink from that
        // alone.
        t.pixels[(std::size_t(py) * side + px) * 4 + 3] = 255;
      }
}

// Records the quads of a layout.
class Recorder : public G_GlyphSink {
 public:
  std::vector<G_GlyphQuad> quads;
  void Quad(const G_GlyphQuad& q) override { quads.push_back(q); }
  // Leaves out shadow quads, so each drawn character appears once, in drawing order.
  std::string glyphs() const {
    std::string s;
    for (const G_GlyphQuad& q : quads)
      if (!q.shadow) s += char(q.glyph);
    return s;
  }
};

class FontTest : public ::testing::Test {
 protected:
  G_Texture texture;
  G_Font font{&texture};
  G_FontStyle style = G_DEFAULT_TEXT_STYLE;
  void SetUp() override {
    // 'A' 8 wide, 'B' 4 wide, 'i' 1 wide; ink from row 2 to row 12 over all glyphs.
    make_texture(texture, 256, {{'A', 2, 10, 2, 12}, {'B', 0, 4, 3, 12}, {'i', 5, 6, 4, 10}});
    // Must follow make_texture, since the widths and the line height are read from its pixels.
    G_Font::ComputeMetrics(&font);
  }
};

TEST_F(FontTest, MetricsComeFromTheInk) {
  // Width is last column minus first, 10 - 2 = 8, and not the nine columns that hold ink.
  EXPECT_EQ(font.width['A'], 8.0f);
  EXPECT_EQ(font.width['B'], 4.0f);
  EXPECT_EQ(font.width['i'], 1.0f);
  EXPECT_EQ(font.width[' '], 6.0f) << "an empty cell is 6 wide";
  EXPECT_EQ(font.width[0xC0], 6.0f);
  // One height serves all glyphs, from the topmost ink (row 2, in 'A') to the lowest (row 12): 12
  // - 2 = 10.
  EXPECT_EQ(font.line_height, 10.0f);
  const int ax = ('A' % 16) * 16, ay = ('A' / 16) * 16;
  // The half pixel aims at the centre of a texel: 'A' starts at 16 + 2 + 0.5 = 18.5, divided by
  // 256.
  EXPECT_FLOAT_EQ(font.left_u['A'], (ax + 2 + 0.5f) / 256);
  EXPECT_FLOAT_EQ(font.right_u['A'], (ax + 10 + 0.5f) / 256);
  EXPECT_FLOAT_EQ(font.top_v['A'], (ay + 2 + 0.5f) / 256);
  EXPECT_FLOAT_EQ(font.bottom_v['A'], (ay + 12 + 0.5f) / 256);
  EXPECT_FLOAT_EQ(font.top_v[' '], (32 / 16 * 16 + 2 + 0.5f) / 256) << "all glyphs share one extent";
}

TEST(FontMetrics, AnyTextureSizeHasSixteenCellsEachWay) {
  G_Texture t;
  // Cells are 512 / 16 = 32 pixels here, giving a width of 20 - 4 = 16 and a height of 25 - 6 =
  // 19.
  make_texture(t, 512, {{'A', 4, 20, 6, 25}});
  G_Font f(&t);
  G_Font::ComputeMetrics(&f);
  EXPECT_EQ(f.width['A'], 16.0f);
  EXPECT_EQ(f.line_height, 19.0f);
  EXPECT_FLOAT_EQ(f.left_u['A'], (('A' % 16) * 32 + 4 + 0.5f) / 512);

  G_Font none;  // no texture at all: every glyph empty
  G_Font::ComputeMetrics(&none);
  EXPECT_EQ(none.width['A'], 6.0f);
  EXPECT_EQ(none.line_height, 6.0f);
}

TEST_F(FontTest, ColourCodesChangeTheColourInPlace) {
  Recorder r;
  style.colour[0] = 10;  // a style colour of its own
  // Byte 2 switches to red and draws nothing, so 'A' keeps the style's own 10 and 'B' gets 255, 0.
  const char text[] = {'A', 2, 'B', 0};
  G_Font::LayoutString(&font, 0, 0, text, &style, 256, r);
  ASSERT_EQ(r.quads.size(), 2u);
  EXPECT_EQ(r.quads[0].colour[0], 10);
  EXPECT_EQ(r.quads[1].colour[0], 255);
  EXPECT_EQ(r.quads[1].colour[1], 0);
  EXPECT_EQ(style.colour[0], 255);
  EXPECT_EQ(style.colour[2], 0) << "the style is red afterwards";
  const char reset[] = {6, 'A', 8, 'A', 0};
  Recorder r2;
  G_Font::LayoutString(&font, 0, 0, reset, &style, 256, r2);
  EXPECT_EQ(r2.quads[0].colour[2], 0);  // yellow
  EXPECT_EQ(r2.quads[1].colour[2], 255);  // back to the reset colour, white
}

TEST_F(FontTest, MaxCharsCountsControlCodes) {
  Recorder r;
  const char text[] = {'A', 4, 'B', 'A', 'B', 'A', 'B', 'A', 'B', 'A', 0};
  // The limit of 3 is used up by 'A', the code and 'B'. The pen moves 8 + 1.2 + 4 + 1.2 = 14.4,
  // which truncates to 14.
  const int pen = G_Font::LayoutString(&font, 100, 20, text, &style, 3, r);
  EXPECT_EQ(r.glyphs(), "AB");
  EXPECT_EQ(pen, 100 + int(8 + 1.2f + 4 + 1.2f));
}

TEST_F(FontTest, QuadShapeShadowSlantAndScale) {
  Recorder r;
  style.shadow_dx = 2;
  style.shadow_dy = 3;
  style.shadow_colour[3] = 128;
  style.slant = 2;
  style.scale_x = 2.0f;
  style.scale_y = 0.5f;
  G_Font::LayoutString(&font, 10, 20, "AB", &style, 256, r);
  // Each character sends its shadow first and then itself, so the glyph is drawn on top; quads 2
  // and 3 belong to 'B'.
  ASSERT_EQ(r.quads.size(), 4u);
  const G_GlyphQuad& s = r.quads[0];
  const G_GlyphQuad& a = r.quads[1];
  EXPECT_TRUE(s.shadow);
  EXPECT_EQ(s.colour[3], 128);
  // Shadow offsets are not scaled: 10 + 2 and 20 + 3, although the scales are 2 and 0.5.
  EXPECT_EQ(s.x, 12.0f);
  EXPECT_EQ(s.y, 23.0f);
  EXPECT_EQ(a.x, 10.0f);
  EXPECT_EQ(a.w, 16.0f);
  EXPECT_EQ(a.h, 5.0f);
  // The slant does follow the horizontal scale, 2 x 2 = 4.
  EXPECT_EQ(a.slant, 4.0f);
  EXPECT_FLOAT_EQ(r.quads[3].x, 10.0f + 16.0f + 1.2f * 2.0f);
}

TEST_F(FontTest, WidthIgnoresColourCodes) {
  const char coloured[] = {2, 'A', 'B', 8, ' ', 'i', 0};
  EXPECT_EQ(G_Font::GetStringWidth(&font, coloured, &style, 256),
            G_Font::GetStringWidth(&font, "AB i", &style, 256));
  // Every character adds the spacing of 1.2, the last one included: 19 + 4.8 = 23.8, which
  // truncates to 23.
  EXPECT_EQ(G_Font::GetStringWidth(&font, "AB i", &style, 256), int(8 + 4 + 6 + 1 + 4 * 1.2f));
  EXPECT_EQ(G_Font::GetStringWidth(&font, "AB i", &style, 2), int(8 + 4 + 2 * 1.2f));
  const char tab[] = {'A', 9, 'A', 0};  // bytes 9 to 31 add nothing to the width
  EXPECT_EQ(G_Font::GetStringWidth(&font, tab, &style, 256), int(2 * (8 + 1.2f)));
  style.scale_x = 2;
  // Scaling covers the spacing and comes before truncation: 2 x 9.2 = 18.4 gives 18, the same as
  // for two unscaled letters.
  EXPECT_EQ(G_Font::GetStringWidth(&font, "A", &style, 256), int(2 * (8 + 1.2f)));
}

TEST_F(FontTest, DrawTextSingleLineAndLineBreaks) {
  Recorder r;
  // The return value is the y just below the last line, here 100 + 10, so a caller can stack
  // blocks of text.
  EXPECT_EQ(G_Font::LayoutText(&font, 50, 100, 500, "AB", &style, 0, r), 110);
  Recorder r2;
  const int bottom = G_Font::LayoutText(&font, 50, 100, 500, "A\nB", &style, 7, r2);
  ASSERT_EQ(r2.quads.size(), 2u);
  EXPECT_EQ(r2.quads[0].x, 57.0f);
  EXPECT_EQ(r2.quads[1].x, 57.0f) << "the next line starts at x + indent";
  EXPECT_EQ(r2.quads[1].y, 110.0f);
  EXPECT_EQ(bottom, 120);
  Recorder r3;
  style.scale_y = 3;  // line breaks move by the unscaled line height
  // Carriage return and line feed each break the line, so this text takes three lines of 10.
  EXPECT_EQ(G_Font::LayoutText(&font, 0, 0, 500, "A\r\nB", &style, 0, r3), 30);
  Recorder r4;
  // Null text returns y unchanged and sends no quads.
  EXPECT_EQ(G_Font::LayoutText(&font, 0, 9, 500, nullptr, &style, 0, r4), 9);
  EXPECT_TRUE(r4.quads.empty());
}

TEST_F(FontTest, DrawTextWrapsBetweenWordsAndCutsLongWords) {
  // "AB" measures 8 + 1.2 + 4 + 1.2 = 14.4; the gap is 6 x 1.25 = 7.5.
  Recorder r;
  G_Font::LayoutText(&font, 0, 0, 40, "AB AB AB", &style, 0, r);
  ASSERT_EQ(r.glyphs(), "ABABAB");
  EXPECT_EQ(r.quads[2].x, 21.0f);  // 14.4 + 7.5, truncated
  EXPECT_EQ(r.quads[2].y, 0.0f);
  // The second word ends near 36; with another gap of 7.5 the third would start beyond the
  // column's 40.
  EXPECT_EQ(r.quads[4].x, 0.0f) << "third word wraps";
  EXPECT_EQ(r.quads[4].y, 10.0f);

  Recorder cut;  // a word wider than the column: cut where a glyph no longer fits
  // Each 'A' advances 9.2, so two take 18.4 of the 20 and a third would need 27.6.
  G_Font::LayoutText(&font, 0, 0, 20, "AAAA", &style, 0, cut);
  ASSERT_EQ(cut.quads.size(), 4u);
  EXPECT_EQ(cut.quads[1].y, 0.0f);
  EXPECT_EQ(cut.quads[2].y, 10.0f);
  EXPECT_EQ(cut.quads[2].x, 0.0f);
  EXPECT_EQ(style.colour[0], 255);
}

TEST_F(FontTest, DrawTextInAColumnNarrowerThanAGlyphStillAdvances) {
  Recorder r;
  // A line takes at least one glyph even if it does not fit; without that rule the layout would
  // never get past the first 'A'.
  const int bottom = G_Font::LayoutText(&font, 0, 0, 3, "AAA", &style, 0, r);
  ASSERT_EQ(r.glyphs(), "AAA");
  EXPECT_EQ(r.quads[2].y, 20.0f);
  EXPECT_EQ(bottom, 30);
  Recorder zero;
  G_Font::LayoutText(&font, 0, 0, 0, "A B", &style, 0, zero);
  EXPECT_EQ(zero.glyphs(), "AB");
}

TEST_F(FontTest, DrawTextKeepsCodesInsideWordsAndResetsTheColour) {
  Recorder r;
  // The value 77 differs from both red and white, so the final check can only pass if the reset
  // colour was copied back.
  style.reset_colour[1] = 77;
  const char text[] = {2, 'A', 'B', 0};
  G_Font::LayoutText(&font, 0, 0, 100, text, &style, 0, r);
  ASSERT_EQ(r.quads.size(), 2u);
  EXPECT_EQ(r.quads[0].colour[1], 0);  // red
  EXPECT_EQ(style.colour[1], 77) << "the colour is the reset colour at the end";
}

TEST_F(FontTest, LayoutTracesItsScopes) {
  // Starts the depth at 0, so the check below shows that every scope opened by the layout was
  // closed again.
  CT_ResetTrace();
  Recorder r;
  G_Font::LayoutText(&font, 0, 0, 100, "A", &style, 0, r);
  EXPECT_EQ(CT_TraceDepth, 0);
}

}  // namespace
