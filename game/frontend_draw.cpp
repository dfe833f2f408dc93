#include "game/frontend_draw.h"

#include <GL/gl.h>

#include "engine/display.h"

FE_TextStyle FE_DefaultStyle() { return FE_TextStyle{}; }

void FE_BeginFrame() {
  if (!G_IsContextValid()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glCullFace(GL_BACK);
}
void FE_DrawBackground(int) {}
void FE_DrawAt(const char*, int, int, const FE_TextStyle&) {}
void FE_DrawLogoLayers(int, int, float) {}
void FE_PlayMove() {}
void FE_PlaySelect() {}
