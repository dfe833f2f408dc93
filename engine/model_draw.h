// Drawing a model frame with a placement matrix, a skin frame of a sprite
// sheet, a mask of visible face groups, a transparency and a directional
// shading that needs no GL lighting: G_Model::Draw (declared with G_Model).
//
// The placement maps model coordinates to the virtual screen and is loaded
// as the model-view matrix. Models wholly off the virtual screen are skipped.
// "Bad model frame to draw!" is thrown (as a const char*) for a frame outside
// the model, before anything else is done.
#pragma once

#include <cstdint>

#include "engine/model.h"

// The model-space x-y extent of every vertex of every face drawn by the last
// G_Model::Draw; each call starts it at min 32000, max -32000, so a call that
// drew nothing leaves min > max. The world renderer builds shadows from it.
struct GM_DrawnBox {
  int32_t min_x, min_y, max_x, max_y;
};
extern GM_DrawnBox G_DrawnBox;

// The world view's zoom factor (screen pixels per world unit, start 1.0). The
// world view owns its value and writes it here; the off-screen test of
// G_Model::Draw scales the model's size by it.
extern float G1_ViewScale;
