/*
 * Reads script texts into host strings and draws strings, text columns and pictures for the page
 * screens. Drawing goes to the test sink if one is set, otherwise to GL if a context exists.
 * Without either, text is still laid out so that callers get the same kind of position back, and
 * pictures are skipped. Coordinates are centred on the point (512, 384).
 */
#include "game/screen_text.h"

#include "engine/display.h"
#include "engine/picture.h"
#include "game/frontend.h"
#include "game/frontend_draw.h"
#include "game/resource_load.h"
#include "script/space.h"

ST_Sink* ST_TestSink = nullptr;

namespace {

// Lays a text out for nothing but its result, when there is no context.
class NoSink : public G_GlyphSink {
 public:
  void Quad(const G_GlyphQuad&) override {}
};

}  // namespace

std::string ST_ScriptText(uint32_t addr, uint32_t max) {
  std::string out;
  if (addr == 0) return out;
  const script::ScriptSpace& space = script::ScriptSpace::get();
  // Each byte is looked up separately with try_host, so a text that runs into the end of the
  // address space simply ends there instead of raising the address error.
  for (uint32_t i = 0; i < max; ++i) {
    const uint8_t* p = space.try_host(addr + i, 1);
    if (!p || *p == 0) break;
    out.push_back(char(*p));
  }
  return out;
}

void ST_CheckScriptText(uint32_t addr) {
  // The call is made only for the error it throws. It covers the first byte alone; ST_ScriptText
  // deals with a text that runs off the end later.
  if (addr != 0) script::ScriptSpace::get().host(addr, 1);
}

int32_t ST_DrawString(int x, int y, const char* text, const G_FontStyle& style) {
  if (!G_MainFont) return x;
  // The layout gets a local copy, so the caller's style stays as it was.
  G_FontStyle s = style;
  if (ST_TestSink) return G_Font::LayoutString(G_MainFont, x, y, text, &s, 256, *ST_TestSink);
  if (!G_IsContextValid()) {
    NoSink none;
    return G_Font::LayoutString(G_MainFont, x, y, text, &s, 256, none);
  }
  return G_Font::DrawString(G_MainFont, x, y, text, &s, 256);
}

int32_t ST_DrawText(int x, int y, int width, const char* text, const G_FontStyle& style,
                    int indent) {
  // Without a font the column takes no height, so text placed below it starts at the same y.
  if (!G_MainFont) return y;
  G_FontStyle s = style;
  if (ST_TestSink) return G_Font::LayoutText(G_MainFont, x, y, width, text, &s, indent, *ST_TestSink);
  if (!G_IsContextValid()) {
    NoSink none;
    return G_Font::LayoutText(G_MainFont, x, y, width, text, &s, indent, none);
  }
  return G_Font::DrawText(G_MainFont, x, y, width, text, &s, indent);
}

int32_t ST_Width(const char* text, const G_FontStyle& style) {
  if (!G_MainFont) return 0;
  return G_Font::GetStringWidth(G_MainFont, text, &style, 256);
}

void ST_DrawCentred(const char* text, int y, const G_FontStyle& style) {
  // A text 200 wide starts at 512 - 100 = 412.
  ST_DrawString(512 - (ST_Width(text, style) >> 1), y, text, style);
}

void ST_DrawPicture(G_2DImage* image, int x, int y) {
  if (!image) return;
  if (ST_TestSink) {
    ST_TestSink->Picture(image, x, y);
    return;
  }
  if (G_IsContextValid()) G_2DImage::Draw(image, x, y);
}

void ST_DrawPictureCentred(G_2DImage* image) {
  // A picture of 300 by 200 lands at (362, 284); one wider than 1024 gets a negative x and
  // overhangs both sides equally.
  if (image) ST_DrawPicture(image, 512 - (image->width >> 1), 384 - (image->height >> 1));
}

G_2DImage* ST_Picture(uint32_t handle) {
  return handle ? G_ImageHandles.find(handle) : nullptr;
}

// Replaces only the text colour; the shadow fields keep their defaults until ST_SetShadow is
// called.
G_FontStyle ST_Style(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  G_FontStyle s = G_DEFAULT_TEXT_STYLE;
  s.colour[0] = r;
  s.colour[1] = g;
  s.colour[2] = b;
  s.colour[3] = a;
  return s;
}

void ST_SetShadow(G_FontStyle& style, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int dx, int dy) {
  style.shadow_colour[0] = r;
  style.shadow_colour[1] = g;
  style.shadow_colour[2] = b;
  style.shadow_colour[3] = a;
  style.shadow_dx = dx;
  style.shadow_dy = dy;
}

// Takes one key from the queue per call. A key that means nothing here is used up as well.
int32_t ST_PageKeys() {
  switch (M_PopKey()) {
    case 13:
    case 90:
      FE_PlaySelect();
      return 2;
    case 27:
    case 88:
      FE_PlaySelect();
      return 1;
  }
  return 0;
}
