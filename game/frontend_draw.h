// The drawing and sound calls the front-end makes, in one place: the frame
// set-up, backgrounds, text in a style, the logo layers and the menu sounds.
#pragma once

#include <cstdint>

#include "engine/font.h"

// Sets a style's colour.
void FE_SetColour(G_FontStyle& style, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Clears the colour and depth buffers, enables texturing, culls back faces.
void FE_BeginFrame();
// Draws the screen's background picture centred, when the scripts set one.
void FE_DrawBackground(int screen);
// Draws a text (1251, at most 256 characters) centred on x = centre_x at y.
void FE_DrawAt(const char* text, int centre_x, int y, const G_FontStyle& style);
inline void FE_DrawCentred(const char* text, int y, const G_FontStyle& style) {
  FE_DrawAt(text, 512, y, style);
}
// The eight layers of the logo model, when the scripts set the logo.
void FE_DrawLogoLayers(int x, int y, float phase);
void FE_PlayMove();
void FE_PlaySelect();
// G_MainFont's text and width (at most 256 characters); nothing without the font.
void FE_DrawText(int x, int y, const char* text, const G_FontStyle& style);
int FE_TextWidth(const char* text, const G_FontStyle& style);
