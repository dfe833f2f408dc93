// What the page screens (switch menus, help, records, authors, cut-screens)
// share: texts that scripts hand over by address, read under a bound and
// checked to lie in the script address space, and the drawing of strings,
// text columns and pictures, which a test can catch in a recording sink
// instead of GL.
#pragma once

#include <cstdint>
#include <string>

#include "engine/font.h"

struct G_2DImage;

// The text at a script address, at most `max` characters; empty for 0. The
// text ends where a zero byte or the end of the address space comes.
std::string ST_ScriptText(uint32_t addr, uint32_t max = 256);
// Throws the address error when a text handed by address does not start in
// the script address space (0 is allowed: no text).
void ST_CheckScriptText(uint32_t addr);

// Takes the screens' text and pictures in place of GL (tests).
class ST_Sink : public G_GlyphSink {
 public:
  virtual void Picture(const G_2DImage* image, int x, int y) = 0;
};
extern ST_Sink* ST_TestSink;

// G_MainFont's DrawString (at most 256 characters); returns the pen x.
int32_t ST_DrawString(int x, int y, const char* text, const G_FontStyle& style);
// G_MainFont's DrawText in the column x .. x + width; returns the y below the text.
int32_t ST_DrawText(int x, int y, int width, const char* text, const G_FontStyle& style,
                    int indent);
// The width of at most 256 characters in the style; 0 without a font.
int32_t ST_Width(const char* text, const G_FontStyle& style);
// A text centred on x = 512 (DrawString).
void ST_DrawCentred(const char* text, int y, const G_FontStyle& style);
// A picture at (x, y), and centred on the screen; nothing for null.
void ST_DrawPicture(G_2DImage* image, int x, int y);
void ST_DrawPictureCentred(G_2DImage* image);
// The picture of a "jpg"/"jpeg" handle; null for 0 or a dead handle.
G_2DImage* ST_Picture(uint32_t handle);

// One key of a page screen from the key queue: Enter or 'Z' forward (2), Esc
// or 'X' back (1), each with the select sound; any other key, or none, 0.
int32_t ST_PageKeys();

// A style from the default text style with the shadow the screens use.
G_FontStyle ST_Style(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
void ST_SetShadow(G_FontStyle& style, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int dx, int dy);
