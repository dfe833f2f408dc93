// The world's drawing order through the recording sink: the passes and their
// state, opaque models with shadows before the effects, the depth-sorted
// transparent pass, the shake of the view, and the world redraw of a game
// frame with the avatar's markers, its aim cross, the heads-up hand-over and
// the failure texts.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/recording_sink.h"
#include "../common/script_recorder.h"
#include "../common/world_fixture.h"
#include "engine/trace.h"
#include "game/entities.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/game_u.h"
#include "game/world.h"
#include "game/world_graphics.h"
#include "game/world_redraw.h"

namespace {

using Op = RecordedOp;

class WorldRedraw : public ::testing::Test {
 protected:
  void SetUp() override {
    world_test::BuildWorld();
    G1_SetViewCenter(400, 300);
    G1_SetViewScale(1.0f);
    skin_ = world_test::MakeTexture();
    alpha_skin_ = world_test::MakeTexture();
    alpha_skin_->texture.gl_format = GL_RGBA;
    const float tri[9] = {-10, -10, 0, 10, -10, 0, 0, 10, 0};
    model_ = world_test::MakeModel(1, tri);
    L_GetPlayer(0)->avatar = 0;
    GAME_LOCAL_LOOP_HANDLER = -1;
    GP_LocalPlayer = 0;
  }
  void TearDown() override { GAME_LOCAL_LOOP_HANDLER = -1; }

  // A root graphic of an entity at (x, y): a model or a sprite.
  G1_Graphic* graphic(int8_t kind, float x, float y, uint8_t alpha, bool alpha_texture = false) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    E_RelocateEntity(e, x, y, 0);
    G1_Graphic* g = world_test::GraphicOf(e);
    g->kind = kind;
    g->model = model_->handle;
    g->model_frame = 0;
    g->texture = alpha_texture ? alpha_skin_->handle : skin_->handle;
    g->alpha = alpha;
    g->group_mask = 0xFFFFFFFFu;
    g->sprite_w = g->sprite_h = 16;
    g->sprite_dz = 0;
    g->parent.addr = 0;
    entities_.push_back(e);
    return g;
  }
  // The order of what was drawn: M<y> for a model, S<y> for a sprite, and the
  // markers of the passes between them.
  std::string order() const {
    std::string s;
    for (const Op& op : sink_.ops) {
      char buf[32];
      if (op.kind == Op::Model) {
        std::snprintf(buf, sizeof buf, "M%g ", op.model.placement.m[14]);
        s += buf;
      } else if (op.kind == Op::Sprite) {
        std::snprintf(buf, sizeof buf, "S%d ", op.sprite.depth);
        s += buf;
      } else if (op.kind == Op::ClearDepth) {
        s += "| ";
      }
    }
    return s;
  }

  RecordingSink sink_;
  std::unique_ptr<world_test::TestTexture> skin_, alpha_skin_;
  std::unique_ptr<world_test::TestModel> model_;
  std::vector<E_Entity*> entities_;
};

TEST_F(WorldRedraw, OpaqueModelsFirstThenTheSortedTransparentsThenShadows) {
  graphic(G1_KIND_MODEL, 100, 500, 255);        // opaque: graphics pass, shadow
  graphic(G1_KIND_MODEL, 200, 320, 200);        // translucent: transparent pass, no shadow
  graphic(G1_KIND_MODEL, 300, 310, 255, true);  // alpha texture: transparent pass, shadow
  G1_Graphic* s = graphic(G1_KIND_SPRITE, 400, 300, 255);
  s->sprite_dz = 40;  // key 300 + 40 x cos 60 = 320: after the model at 310, with the one at 320
  graphic(G1_KIND_MODEL, 500, 290, 128);
  graphic(G1_KIND_LINE, 600, 280, 255);  // collected, not drawn

  G1_RedrawMap(sink_);
  const std::string o = order();
  EXPECT_EQ(o.substr(0, 7), "| M500 ") << o;
  // The transparent pass, farthest first: 290, 310, then the two of key 320.
  EXPECT_EQ(o.find("M290 "), 7u) << o;
  EXPECT_LT(o.find("M290 "), o.find("M310 ")) << o;
  EXPECT_LT(o.find("M310 "), o.find("M320 ")) << o;
  EXPECT_LT(o.find("M310 "), o.find("S")) << o;
  EXPECT_EQ(G1_BulletCount, 1);
  EXPECT_EQ(G1_TransparentCount, 4);
  // Two shadows (the opaque model and the one with an alpha texture), drawn
  // last with depth test on and depth writes off.
  EXPECT_EQ(G1_World.shadows.size(), 2u);
  std::vector<Op> quads = sink_.of(Op::Quad);
  ASSERT_GE(quads.size(), 2u);
  for (size_t i = quads.size() - 2; i < quads.size(); ++i) {
    EXPECT_TRUE(quads[i].state.depth_test);
    EXPECT_FALSE(quads[i].state.depth_write);
    EXPECT_EQ(quads[i].v[0].a, 80);
    EXPECT_EQ(quads[i].v[0].r, 0);
  }
  // The pass ends with depth writes back on.
  std::vector<Op> states = sink_.of(Op::State);
  EXPECT_TRUE(states.back().state.depth_write);
}

TEST_F(WorldRedraw, PositionsThatAreNotNumbersKeepTheSortSound) {
  // Sprites with a script-written NaN y among ordinary ones: the ordinary ones
  // still come farthest first and nothing is lost.
  for (int i = 0; i < 40; ++i) {
    G1_Graphic* g = graphic(G1_KIND_SPRITE, 100, float((i * 37) % 40) * 10.0f, 255);
    if (i % 3 == 0) g->y = std::nanf("");
  }
  G1_RedrawGraphics(sink_);
  ASSERT_EQ(G1_TransparentCount, 40);
  G1_RedrawTransparents(sink_);
  int nan_count = 0;
  float last = -1e30f;
  for (int32_t i = 0; i < G1_TransparentCount; ++i) {
    const float y = G1_TransparentList[i]->y;
    if (std::isnan(y)) {
      ++nan_count;
      continue;
    }
    EXPECT_GE(y, last) << i;
    last = y;
  }
  EXPECT_EQ(nan_count, 14);
  EXPECT_EQ(sink_.of(Op::Sprite).size(), 40u);
}

TEST_F(WorldRedraw, ALoopWrittenIntoTheGraphicLinksEndsTheWalk) {
  graphic(G1_KIND_SPRITE, 100, 300, 255);
  graphic(G1_KIND_LINE, 100, 310, 255);
  graphic(G1_KIND_SPRITE, 100, 320, 255);
  // The newest record's next link back to the oldest.
  G1_GraphicPool.at(G1_GraphicPool.index_of(G1_GraphicPool.used_tail))->link.next_used =
      G1_GraphicPool.used_head;
  G1_RedrawGraphics(sink_);
  EXPECT_LE(G1_TransparentCount + G1_BulletCount, G1_GraphicPool.capacity);
  EXPECT_GE(G1_TransparentCount, 2);
  EXPECT_GE(G1_BulletCount, 1);
}

TEST_F(WorldRedraw, TheDepthWindowFollowsTheView) {
  G1_SetViewCenter(400, 9000);  // far down a tall map
  G1_RedrawMap(sink_);
  std::vector<Op> w = sink_.of(Op::DepthWindow);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].depth_centre, 9000.0f);
  EXPECT_GE(w[0].depth_half, 4000.0f + 768.0f);
  // A view far out (small scale) widens it to what the screen shows.
  G1_SetViewScale(0.05f);
  EXPECT_GE(G1_WorldDepthHalfRange(), 384.0f / (0.05f * 0.5f));
}

TEST_F(WorldRedraw, ShakeMovesTheViewAndCountsDown) {
  struct Row {
    int32_t shake;
    float dy;
    int32_t after;
  } rows[] = {{1, -4, 0}, {3, -11, 2}, {2, 0, 1}, {-4, -9, -5}, {0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shake);
    G1_SetViewCenter(400, 300);
    G1_World.view.shake = r.shake;
    G1_RedrawMap(sink_);
    EXPECT_FLOAT_EQ(G1_World.view.centre_y, 300 + r.dy);
    EXPECT_EQ(G1_World.view.shake, r.after);
  }
}

TEST_F(WorldRedraw, AvatarMarkersAndAimCross) {
  G1_SetViewCenter(0, 0);
  E_Entity* avatar = E_AddEntity();
  E_RelocateEntity(avatar, 100, 100, 0);
  avatar->neighbour1[0] = 2;
  avatar->neighbour1[1] = 1;
  avatar->neighbour2[0] = 0xFFFF;
  avatar->crosshair = Vector3f{10, 20, -30};
  L_GetPlayer(0)->avatar = E_HandleOf(avatar);
  GP_StepCounter = 0;

  EXPECT_EQ(GP_RedrawWorld(sink_), 0);
  std::vector<Op> lines = sink_.of(Op::Line);
  ASSERT_EQ(lines.size(), 8u + 4u);
  // The inner outline of cell (2, 1): X 680, Y 426, W 84, H 42, at alpha 128.
  EXPECT_FLOAT_EQ(lines[0].v[0].x, 680);
  EXPECT_FLOAT_EQ(lines[0].v[0].y, 426);
  EXPECT_FLOAT_EQ(lines[1].v[1].x, 764);
  EXPECT_FLOAT_EQ(lines[1].v[1].y, 468);
  EXPECT_EQ(lines[0].v[0].a, 128);
  EXPECT_FLOAT_EQ(lines[4].v[0].x, 672);  // grown by 8
  // The two crosses differ only in screen y, by z x sin 60.
  const DS_Vertex& white = lines[8].v[0];
  const DS_Vertex& black = lines[10].v[0];
  EXPECT_EQ(white.a, 192);
  EXPECT_EQ(black.a, 80);
  EXPECT_EQ(black.r, 0);
  EXPECT_FLOAT_EQ(white.x, 110 + 512 - 8);
  EXPECT_NEAR(black.y - white.y, 30 * G1_World.view.tilt_sin, 1e-3);
  EXPECT_FLOAT_EQ(black.z, 120);
  EXPECT_TRUE(lines[10].state.depth_test);
  EXPECT_EQ(lines[10].state.line_width, 3.0f);
  // The 2D state comes back for the heads-up display.
  EXPECT_EQ(sink_.ops.back().kind, Op::Begin2D);

  // The markers blink: 0 at step 16; no cross-hair, no cross.
  sink_.clear();
  GP_StepCounter = 16;
  avatar->crosshair = Vector3f{0, 0, 0};
  GP_RedrawWorld(sink_);
  lines = sink_.of(Op::Line);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].v[0].a, 0);
}

TEST_F(WorldRedraw, TheShadeOfTheCrossLiesOnTheGround) {
  // At scale 2.2 the ground point's two products round differently taken in
  // the other order; the shade's y is (y - centre y) x scale x cos + 384.
  G1_SetViewCenter(0, 0);
  G1_SetViewScale(2.2f);
  E_Entity* avatar = E_AddEntity();
  E_RelocateEntity(avatar, 0, 29.3f, 0);
  avatar->neighbour1[0] = avatar->neighbour2[0] = 0xFFFF;
  avatar->crosshair = Vector3f{1, 0, 0};
  L_GetPlayer(0)->avatar = E_HandleOf(avatar);
  EXPECT_EQ(GP_RedrawWorld(sink_), 0);
  std::vector<Op> lines = sink_.of(Op::Line);
  ASSERT_EQ(lines.size(), 4u);
  const G1_View& v = G1_World.view;
  const Vector3f pos = avatar->pos;
  const float ground = (pos.y - v.centre_y) * v.scale * v.tilt_cos + 384.0f;
  EXPECT_EQ(lines[2].v[0].y, ground);
  EXPECT_EQ(lines[3].v[0].y, ground - 8);
  EXPECT_EQ(lines[2].v[0].z, pos.y);
}

TEST_F(WorldRedraw, HeadsUpHandOverAndFailures) {
  ScriptRecorder rec;
  GAME_LOCAL_LOOP_HANDLER = 7;
  EXPECT_EQ(GP_RedrawWorld(sink_), 0);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].func, 7);
  EXPECT_EQ(rec.calls[0].args[0], script::ScriptSpace::get().addr_of(L_GetPlayer(0)));

  std::remove("ct_log.txt");
  rec.bodies[7] = [](std::span<const uint32_t>) -> int32_t { throw "hud broke"; };
  EXPECT_EQ(GP_RedrawWorld(sink_), 2);
  EXPECT_STREQ(GU_ErrorText, "RUNTIME ERROR (GP_RedrawWorld)! hud broke");
  std::FILE* hud_log = std::fopen("ct_log.txt", "r");
  EXPECT_NE(hud_log, nullptr);
  if (hud_log) std::fclose(hud_log);
  std::remove("ct_log.txt");

  // A failure inside the world passes (here the call trace overflowing):
  // the 2D state still comes back, and the trace goes to the log.
  GAME_LOCAL_LOOP_HANDLER = -1;
  sink_.clear();
  CT_ResetTrace();
  CT_TraceDepth = CT_TRACE_SIZE - 1;
  EXPECT_EQ(GP_RedrawWorld(sink_), 2);
  EXPECT_STREQ(GU_ErrorText, "GENERIC EXCEPTION! (GP_RedrawWorld)");
  EXPECT_EQ(sink_.ops.back().kind, Op::Begin2D);
  EXPECT_EQ(CT_TraceDepth, CT_TRACE_SIZE - 1);
  CT_ResetTrace();
  std::FILE* log = std::fopen("ct_log.txt", "r");
  EXPECT_NE(log, nullptr);
  if (log) std::fclose(log);
  std::remove("ct_log.txt");
}

}  // namespace
