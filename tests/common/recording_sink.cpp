/*
 * Draws nothing: each sink call is appended to ops in call order. SetState also keeps the state in
 * current_, which is copied into later quads, lines, sprites and models, so a test can check one
 * op without searching back for its state. Emptying ops leaves current_ as it was.
 */
#include "recording_sink.h"

#include <algorithm>

#include "engine/model.h"
#include "engine/maths.h"

void RecordingSink::SetState(const DS_State& s) {
  current_ = s;
  RecordedOp op{RecordedOp::State};
  op.state = s;
  ops.push_back(op);
}

void RecordingSink::Quad(const DS_Vertex (&c)[4]) {
  RecordedOp op{RecordedOp::Quad};
  op.state = current_;
  std::copy(c, c + 4, op.v);
  ops.push_back(op);
}

void RecordingSink::Line(const DS_Vertex& a, const DS_Vertex& b) {
  RecordedOp op{RecordedOp::Line};
  op.state = current_;
  op.v[0] = a;
  op.v[1] = b;
  ops.push_back(op);
}

void RecordingSink::Sprite(const DS_Sprite& s) {
  RecordedOp op{RecordedOp::Sprite};
  op.state = current_;
  op.sprite = s;
  ops.push_back(op);
}

GM_DrawnBox RecordingSink::Model(const DS_Model& m) {
  RecordedOp op{RecordedOp::Model};
  op.state = current_;
  op.model = m;
  ops.push_back(op);
  if (use_fixed_box) return fixed_box;
  // Starts inside out so that the first vertex replaces the limits; if no face is shown, the box
  // comes back with min above max.
  GM_DrawnBox box{32000, 32000, -32000, -32000};
  const G_Model* model = m.model;
  // The op is already recorded by now, so a missing model or a frame out of range still appears in
  // ops.
  if (!model || m.frame < 0 || m.frame >= model->frame_count) return box;
  const GM_Vertex* verts = model->frames[m.frame].vertices;
  for (int f = 0; f < model->face_count; ++f) {
    const GM_Face& face = model->faces[f];
    // Masking with 31 keeps the shift within 32 bits, so group 33 tests bit 1.
    if (!(m.group_mask & (1u << (face.group & 31)))) continue;
    for (int16_t i : {face.a, face.b, face.c}) {
      int32_t x = M_TruncToInt(verts[i].x), y = M_TruncToInt(verts[i].y);
      box.min_x = std::min(box.min_x, x);
      box.min_y = std::min(box.min_y, y);
      box.max_x = std::max(box.max_x, x);
      box.max_y = std::max(box.max_y, y);
    }
  }
  return box;
}

// Like the other ops below, this carries a default state, not current_.
void RecordingSink::Flush() { ops.push_back(RecordedOp{RecordedOp::Flush}); }
void RecordingSink::ClearDepth() { ops.push_back(RecordedOp{RecordedOp::ClearDepth}); }
void RecordingSink::DepthWindow(float centre, float half_range) {
  RecordedOp op{RecordedOp::DepthWindow};
  op.depth_centre = centre;
  op.depth_half = half_range;
  ops.push_back(op);
}
void RecordingSink::Begin2D() { ops.push_back(RecordedOp{RecordedOp::Begin2D}); }

std::vector<RecordedOp> RecordingSink::of(RecordedOp::Kind k) const {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : ops)
    if (op.kind == k) out.push_back(op);
  return out;
}
