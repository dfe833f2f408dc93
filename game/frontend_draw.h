// The drawing and sound calls the front-end makes, in one place: the screen
// clear, backgrounds, text in a style, the logo layers and the menu sounds.
#pragma once

#include <cstdint>

struct FE_Colour {
  uint8_t r, g, b, a;
};

// A text style; starts as the default text style.
struct FE_TextStyle {
  FE_Colour colour{255, 255, 255, 255};
  FE_Colour reset{255, 255, 255, 255};
  FE_Colour shadow{0, 0, 0, 0};
  int shadow_x = 0, shadow_y = 0;
  float slant = 0.0f;
  float scale_x = 1.0f, scale_y = 1.0f;
  float advance = 1.2f;
};

FE_TextStyle FE_DefaultStyle();

// Clears the colour and depth buffers, enables texturing, culls back faces.
void FE_BeginFrame();
// Draws the screen's background picture centred, when the scripts set one.
void FE_DrawBackground(int screen);
// Draws a text (1251, at most 256 characters) centred on x = centre_x at y.
void FE_DrawAt(const char* text, int centre_x, int y, const FE_TextStyle& style);
inline void FE_DrawCentred(const char* text, int y, const FE_TextStyle& style) {
  FE_DrawAt(text, 512, y, style);
}
// The eight layers of the logo model, when the scripts set the logo.
void FE_DrawLogoLayers(int x, int y, float phase);
void FE_PlayMove();
void FE_PlaySelect();
