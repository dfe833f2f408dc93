// A draw sink that records what the world's drawing passes emit, for tests
// without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "game/draw_sink.h"

struct RecordedOp {
  enum Kind { State, Quad, Line, Sprite, Model, Flush, ClearDepth, DepthWindow, Begin2D } kind;
  DS_State state{};       // State: the state; others: the state they were drawn in
  DS_Vertex v[4]{};       // Quad: 4 corners; Line: 2 ends
  DS_Sprite sprite{};     // Sprite
  DS_Model model{};       // Model
  float depth_centre = 0, depth_half = 0;  // DepthWindow
};

class RecordingSink final : public G1_DrawSink {
 public:
  std::vector<RecordedOp> ops;
  // What Model returns; by default the box of the faces the group mask
  // shows, over the frame's vertices (as the model drawing computes it).
  bool use_fixed_box = false;
  GM_DrawnBox fixed_box{32000, 32000, -32000, -32000};

  void SetState(const DS_State& s) override;
  void Quad(const DS_Vertex (&c)[4]) override;
  void Line(const DS_Vertex& a, const DS_Vertex& b) override;
  void Sprite(const DS_Sprite& s) override;
  GM_DrawnBox Model(const DS_Model& m) override;
  void Flush() override;
  void ClearDepth() override;
  void DepthWindow(float centre, float half_range) override;
  void Begin2D() override;

  // The recorded ops of one kind, in order.
  std::vector<RecordedOp> of(RecordedOp::Kind k) const;
  void clear() { ops.clear(); }

 private:
  DS_State current_{};
};
