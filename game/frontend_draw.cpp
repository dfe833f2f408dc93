#include "game/frontend_draw.h"

FE_TextStyle FE_DefaultStyle() { return FE_TextStyle{}; }

void FE_BeginFrame() {}
void FE_DrawBackground(int) {}
void FE_DrawAt(const char*, int, int, const FE_TextStyle&) {}
void FE_DrawLogoLayers(int, int, float) {}
void FE_PlayMove() {}
void FE_PlaySelect() {}
