// The draw sink: what the world's drawing passes emit instead of calling GL.
//
// A pass first sets a state (texture, blending, depth test and writes, face
// culling), then emits primitives in that state: quads and lines with a
// colour and texture coordinates per vertex and the depth in z, sprites (one
// frame of a sprite sheet as a screen rectangle) and models (one frame of a
// model with its placement). The GL sink (draw_sink_gl.cpp) replays them in
// order; tests use a recording sink and look at the order, depth and colour
// without a display.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "engine/model_draw.h"

struct G_Model;
struct G_Texture;

// One corner of a quad or end of a line, on the virtual screen.
struct DS_Vertex {
  float x, y, z;  // screen x, y; z the depth value
  float u, v;     // texture coordinates
  uint8_t r, g, b, a;
};

enum class DS_Blend : uint8_t {
  Off,       // opaque
  Alpha,     // source alpha, one minus source alpha
  Additive,  // source alpha, one
};

enum class DS_Cull : uint8_t {
  Off,    // both faces drawn
  Back,   // back faces culled
  Front,  // front faces culled
};

// The state the following primitives are drawn in. The model-view matrix is
// the identity for quads and lines, and lighting is off throughout.
struct DS_State {
  G_Texture* texture = nullptr;  // null: texturing off
  DS_Blend blend = DS_Blend::Off;
  bool depth_test = false;
  bool depth_write = true;
  DS_Cull cull = DS_Cull::Off;
  float line_width = 1.0f;

  bool operator==(const DS_State&) const = default;
};

// One frame of a sprite sheet as a screen rectangle (G_Texture::DrawSub):
// drawn with face culling and depth writes off, in its own state.
struct DS_Sprite {
  G_Texture* texture;
  int32_t x, y, width, height;  // screen rectangle
  int32_t row, col;             // frame of the sheet
  int32_t depth;
  int32_t alpha;
};

// One frame of a model placed by a matrix into screen space (G_Model::Draw),
// which sets its own state.
struct DS_Model {
  G_Model* model;
  int32_t frame;
  Matrix placement;
  int32_t pivot;
  G_Texture* texture;
  float skin_row, skin_col;
  uint32_t group_mask;
  bool full_bright;
  float alpha;
};

class G1_DrawSink {
 public:
  virtual ~G1_DrawSink() = default;
  virtual void SetState(const DS_State& state) = 0;
  // Corners in drawing order.
  virtual void Quad(const DS_Vertex (&corners)[4]) = 0;
  virtual void Line(const DS_Vertex& a, const DS_Vertex& b) = 0;
  virtual void Sprite(const DS_Sprite& sprite) = 0;
  // Returns the model-space box of the faces it drew (min > max: none).
  virtual GM_DrawnBox Model(const DS_Model& model) = 0;
  // Ends the current run of quads or lines (a new quad list follows).
  virtual void Flush() = 0;
  // The three below change no primitive; a sink that only counts or records
  // primitives may leave them as they are.
  // Clears the depth buffer.
  virtual void ClearDepth() {}
  // The depth values that are kept: centre - half_range .. centre + half_range
  // (larger is nearer the viewer). The world passes centre it on the view, so
  // a map taller than the fixed range is not clipped.
  virtual void DepthWindow(float centre, float half_range) {}
  // Back to the 2D state the text and picture drawing expects: the screen's
  // own depth range, depth test off, blending on, texturing on.
  virtual void Begin2D() {}
};

// The screen's own depth range: depth values -4000 .. 4000.
inline constexpr float DS_SCREEN_DEPTH = 4000.0f;

// The sink that draws with GL in the current context.
G1_DrawSink& G1_GLSink();
