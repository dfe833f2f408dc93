/*
 * Turns the front-end's requests into OpenGL, font and sound calls. Missing resources are normal
 * here: without a picture, font, logo, sample or valid context the matching call does nothing, so
 * the menu code needs no checks of its own. Positions are laid out around the point (512, 384),
 * and centred text is measured first and then drawn through the same style.
 */
#include "game/frontend_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/display.h"
#include "engine/maths.h"
#include "engine/model.h"
#include "engine/picture.h"
#include "engine/sound.h"
#include "game/frontend.h"
#include "game/resource_load.h"
#include "game/resource_sets.h"

namespace {

// The background of a front-end screen: the pictures the resource sets chose.
G_2DImage* background(int screen) {
  // Screens without a slot, such as help or records, keep -1 and get no picture, as does a slot
  // whose handle is 0.
  int slot = -1;
  switch (screen) {
    case FE_MAIN_MENU: slot = M_SCREEN_MAIN; break;
    case FE_TRAIN_MENU: slot = M_SCREEN_TRAIN; break;
    case FE_DEATHMATCH_MENU: slot = M_SCREEN_DEATHMATCH; break;
    case FE_CAMPAIGN_MENU: slot = M_SCREEN_CAMPAIGN; break;
  }
  if (slot < 0 || M_ScreenPictures[slot] == 0) return nullptr;
  return G_ImageHandles.find(M_ScreenPictures[slot]);
}

void play(S_Sample* sample) {
  if (!sample) return;
  // Each play starts from a new channel value, and whatever the call stores in it is dropped, so a
  // menu sound cannot be adjusted later.
  S_Channel fresh{-1, 255};
  S_Sample::Play(sample, &fresh);
}

}  // namespace

void FE_SetColour(G_FontStyle& style, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  style.colour[0] = r;
  style.colour[1] = g;
  style.colour[2] = b;
  style.colour[3] = a;
}

void FE_BeginFrame() {
  if (!G_IsContextValid()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glCullFace(GL_BACK);
}

void FE_DrawBackground(int screen) {
  G_2DImage* image = background(screen);
  if (!image || !G_IsContextValid()) return;
  // Half the size is taken off the centre: a 640 by 480 picture starts at (192, 144).
  G_2DImage::Draw(image, 512 - (image->width >> 1), 384 - (image->height >> 1));
}

void FE_DrawText(int x, int y, const char* text, const G_FontStyle& style) {
  if (!G_MainFont || !G_IsContextValid()) return;
  // DrawString takes a non-const style, so it gets a copy and the caller's style stays as it was.
  G_FontStyle s = style;
  G_Font::DrawString(G_MainFont, x, y, text, &s, 256);
}

int FE_TextWidth(const char* text, const G_FontStyle& style) {
  if (!G_MainFont) return 0;
  return G_Font::GetStringWidth(G_MainFont, text, &style, 256);
}

void FE_DrawAt(const char* text, int centre_x, int y, const G_FontStyle& style) {
  // Without a font the width is 0, and FE_DrawText then draws nothing.
  FE_DrawText(centre_x - (FE_TextWidth(text, style) >> 1), y, text, style);
}

void FE_DrawLogoLayers(int x, int y, float phase) {
  if (!M_LogoModel || !M_LogoTexture || !G_IsContextValid()) return;
  // Layers grow and fade with k: the first has scale 0.5 and alpha 1, the last scale 0.63125 and
  // alpha about 0.05. The depth, 10 * s, grows along with them from 5 to about 6.3, so no two
  // layers share a plane.
  for (int k = 0; k < 8; ++k) {
    float s = 0.5f + 0.01875f * float(k);
    float a = std::pow(0.65f, float(k));
    Matrix rot, scale, move, rs, m;
    MatRotationX(rot, -float(M_PI) / 2.0f);
    MatScaling(Vector{s, s, 1.0f}, scale);
    MatTranslation(Vector{float(x), float(y), 10.0f * s}, move);
    MatMul(rot, scale, rs);
    MatMul(rs, move, m);
    G_Model::Draw(M_LogoModel, 0, &m, -1, M_LogoTexture, phase, 0.0f, 0xFFFFFFFFu, true, a);
  }
}

void FE_PlayMove() { play(M_MoveSample); }
void FE_PlaySelect() { play(M_SelectSample); }
