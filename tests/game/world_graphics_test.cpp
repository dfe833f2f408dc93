// World graphics: transforms through parent chains and attachment points on
// a synthetic model with known attachment matrices, and drawing sprites,
// models and their shadows into a recording sink.
// Packed fields go into a comparison as copies (a unary +), never bound to a reference.
#include "game/world_graphics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/recording_sink.h"
#include "common/world_fixture.h"
#include "engine/maths.h"
#include "engine/trace.h"
#include "game/world.h"

namespace {

Matrix translation(float x, float y, float z) {
  Matrix m;
  MatTranslation(Vector{x, y, z}, m);
  return m;
}

void expect_point(const Vector& v, float x, float y, float z, float tol = 0) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

Vector apply(const Matrix& m, Vector p) {
  Vector out;
  MatTransformPoint(m, p, out);
  return out;
}

class WorldGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_test::BuildWorld();
    const float tri[9] = {-4, -6, 0, 8, -6, 0, 8, 10, 0};
    model = world_test::MakeModel(2, tri);
    // Frame 0: point 1 a shift along x, point 2 a shift with a doubling, point 7 a shift down.
    model->frame(0).matrices[1] = translation(10, 0, 0);
    Matrix twice;
    MatSetDiagonal(twice, 2.0f);
    MatMul(twice, translation(3, 4, 5), model->frame(0).matrices[2]);
    model->frame(0).matrices[7] = translation(0, 0, -20);
    // Frame 1 moves point 2 elsewhere.
    model->frame(1).matrices[2] = translation(-1, -1, -1);
    texture = world_test::MakeTexture();
  }
  G1_Graphic* graphic(int8_t kind) {
    G1_Graphic* g = G1_GraphicPool.payload(G1_GraphicPool.handle_of(G1_GraphicPool.Get()));
    G1_Graphic blank{};
    blank.self = g->self;
    *g = blank;
    g->kind = kind;
    g->pivot = -1;
    g->parent_point = -1;
    g->group_mask = 0xFFFFFFFF;
    g->alpha = 255;
    if (kind == G1_KIND_MODEL) g->model = model->handle;
    if (kind == G1_KIND_SPRITE) g->texture = texture->handle;
    return g;
  }
  static uint32_t h(const G1_Graphic* g) { return script::ScriptSpace::get().addr_of(g); }

  std::unique_ptr<world_test::TestModel> model;
  std::unique_ptr<world_test::TestTexture> texture;
};

TEST_F(WorldGraphicsTest, ConversionThroughParentsAndPivots) {
  G1_Graphic* root = graphic(G1_KIND_MODEL);
  G1_Graphic* child = graphic(G1_KIND_MODEL);
  G1_Graphic* grandchild = graphic(G1_KIND_SPRITE);
  child->parent.addr = h(root);
  child->parent_point = 2;
  grandchild->parent.addr = h(child);
  grandchild->parent_point = 7;
  Matrix m;

  // The child's origin lands on the root's point 2: (3, 4, 5) after the doubling.
  expect_point(apply(G1_GetConv(child, m), {0, 0, 0}), 3, 4, 5);
  expect_point(apply(G1_GetConv(child, m), {1, 0, 0}), 5, 4, 5);
  // The grandchild goes through the child's point 7 first.
  expect_point(apply(G1_GetConv(grandchild, m), {0, 0, 0}), 3, 4, -35);

  // A pivot places the model so that its own point lies at the origin.
  child->pivot = 1;
  expect_point(apply(G1_GetConv(child, m), {10, 0, 0}), 3, 4, 5);
  child->pivot = -1;

  // The parent's current frame counts; a frame outside the model gives no attachment.
  root->model_frame = 1;
  expect_point(apply(G1_GetConv(child, m), {0, 0, 0}), -1, -1, -1);
  root->model_frame = 2;
  expect_point(apply(G1_GetConv(child, m), {0, 0, 0}), 0, 0, 0);
  root->model_frame = 0;

  // Attachment points outside 0..7, and a sprite parent, give identity.
  for (int8_t point : {int8_t(8), int8_t(100), int8_t(-2), int8_t(-1)}) {
    child->parent_point = point;
    expect_point(apply(G1_GetConv(child, m), {1, 2, 3}), 1, 2, 3);
  }
  child->parent_point = 2;
  root->kind = G1_KIND_SPRITE;
  expect_point(apply(G1_GetConv(child, m), {1, 2, 3}), 1, 2, 3);
  root->kind = G1_KIND_MODEL;
  child->pivot = 9;  // no such point: no pivot
  expect_point(apply(G1_GetConv(child, m), {0, 0, 0}), 3, 4, 5);

  // Position and angle are the root's.
  root->x = 100;
  root->y = 200;
  root->z = -3;
  root->angle = 45;
  child->x = 999;
  child->angle = 10;
  Vector p;
  expect_point(G1_GetPosition(grandchild, p), 100, 200, -3);
  EXPECT_EQ(G1_GetAngle(grandchild), 45.0f);
  root->kind = G1_KIND_SPRITE;
  EXPECT_EQ(G1_GetAngle(child), 0.0f);
}

TEST_F(WorldGraphicsTest, OffsetMatricesInTheWorld) {
  G1_Graphic* root = graphic(G1_KIND_MODEL);
  root->x = 100;
  root->y = 200;
  root->z = 0;
  root->angle = -90;  // no turn left: -(-90 degrees) - a quarter turn
  Matrix m;
  // Point 2 of the root, mirrored in x, at the root's position.
  expect_point(apply(G1_GetOffsetMatrix(root, m, 2), {0, 0, 0}), 97, 204, 5);
  Vector out;
  expect_point(G1_TransformByOffset(root, 2, out, Vector{1, 0, 0}), 95, 204, 5);
  // Node -1, or a node outside 0..7: the graphic itself.
  expect_point(G1_TransformByOffset(root, -1, out, Vector{1, 0, 0}), 99, 200, 0);
  expect_point(G1_TransformByOffset(root, 12, out, Vector{1, 0, 0}), 99, 200, 0);
  // A sprite has no attachment points.
  G1_Graphic* sprite = graphic(G1_KIND_SPRITE);
  sprite->x = 5;
  expect_point(G1_TransformByOffset(sprite, 2, out, Vector{0, 1, 0}), 5 + 1, 0, 0, 1e-5f);
  // Angle 0: the quarter turn alone, (1, 0, 0) -> mirrored (-1, 0, 0) -> turned to (0, 1, 0).
  root->angle = 0;
  expect_point(G1_TransformByOffset(root, -1, out, Vector{1, 0, 0}), 100, 201, 0, 1e-5f);
}

TEST_F(WorldGraphicsTest, ChainsAScriptLoopedStillEnd) {
  G1_Graphic* a = graphic(G1_KIND_MODEL);
  G1_Graphic* b = graphic(G1_KIND_MODEL);
  a->parent.addr = h(b);
  b->parent.addr = h(a);
  a->parent_point = b->parent_point = 7;
  a->x = 1;
  b->x = 2;
  const int32_t depth = CT_TraceDepth;
  Matrix m;
  Vector p;
  G1_GetConv(a, m);
  // Each link went through point 7 (z - 20), as far as the walk went.
  EXPECT_EQ(apply(m, {0, 0, 0}).z, -20.0f * G1_MAX_CHAIN);
  G1_GetPosition(a, p);
  EXPECT_TRUE(p.x == 1 || p.x == 2);
  G1_GetOffsetMatrix(b, m, 2);
  RecordingSink sink;
  G1_DrawGraphic(a, sink);
  EXPECT_EQ(sink.of(RecordedOp::Model).size(), 1u);
  EXPECT_EQ(CT_TraceDepth, depth);
}

TEST_F(WorldGraphicsTest, SpritesAsScreenRectangles) {
  G1_SetViewCenter(100, 100);
  G1_Graphic* s = graphic(G1_KIND_SPRITE);
  s->x = 150;
  s->y = 140;
  s->z = -10;
  s->sprite_w = 5;
  s->sprite_h = 4;
  s->sprite_dx = 2;
  s->sprite_dy = -1;
  s->sprite_dz = 3;
  s->frame_row = 1;
  s->frame_col = 3;
  s->alpha = 77;
  RecordingSink sink;
  G1_DrawGraphic(s, sink);
  auto sprites = sink.of(RecordedOp::Sprite);
  ASSERT_EQ(sprites.size(), 1u);
  const DS_Sprite& d = sprites[0].sprite;
  const float sy = 20.0f + -10.0f * G1_World.view.tilt_sin + 384.0f;
  EXPECT_EQ(+d.texture, +&texture->texture);
  EXPECT_EQ(+d.x, 562);  // 50 + 512 + (2 - 2)
  EXPECT_EQ(+d.y, int32_t(sy - 3));
  EXPECT_EQ(+d.width, 5);
  EXPECT_EQ(+d.height, 4);
  EXPECT_EQ(+d.depth, 141);  // 140 + 3 * 0.5
  EXPECT_EQ(+d.row, 1);
  EXPECT_EQ(+d.col, 3);
  EXPECT_EQ(+d.alpha, 77);

  // A width of -5 halves to -3; scale 2 doubles sizes and offsets.
  s->sprite_w = -5;
  G1_SetViewScale(2.0f);
  sink.clear();
  G1_DrawGraphic(s, sink);
  sprites = sink.of(RecordedOp::Sprite);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(+sprites[0].sprite.x, 100 + 512 + (2 + 3) * 2);
  EXPECT_EQ(+sprites[0].sprite.width, -10);

  // No texture, or group mask 0: nothing.
  sink.clear();
  s->group_mask = 0;
  G1_DrawGraphic(s, sink);
  s->group_mask = 1;
  s->texture = 0;
  G1_DrawGraphic(s, sink);
  s->kind = G1_KIND_LINE;
  G1_DrawGraphic(s, sink);
  s->kind = 5;
  G1_DrawGraphic(s, sink);
  EXPECT_TRUE(sink.ops.empty());
}

TEST_F(WorldGraphicsTest, ChildSpriteFollowsItsParentsPoint) {
  G1_SetViewCenter(0, 0);
  G1_Graphic* parent = graphic(G1_KIND_MODEL);
  parent->x = 200;
  parent->y = 300;
  parent->angle = 90;  // a turn of 90 degrees less the quarter turn: none
  G1_Graphic* child = graphic(G1_KIND_SPRITE);
  child->parent.addr = h(parent);
  child->parent_point = 2;
  child->x = -5000;  // ignored
  RecordingSink sink;
  G1_DrawGraphic(child, sink);
  auto sprites = sink.of(RecordedOp::Sprite);
  ASSERT_EQ(sprites.size(), 1u);
  // o = (3, 4, 5): x adds, y subtracts, z adds.
  const float sy = ((300 - 4) * 0.5f + 5 * G1_World.view.tilt_sin) + 384.0f;
  EXPECT_EQ(+sprites[0].sprite.x, 203 + 512);
  EXPECT_EQ(+sprites[0].sprite.y, M_TruncToInt(sy));
  EXPECT_EQ(+sprites[0].sprite.depth, M_TruncToInt(300 - 4 * 0.5f - 5 * G1_World.view.tilt_sin));
}

TEST_F(WorldGraphicsTest, ModelsAndTheirShadows) {
  G1_SetViewCenter(100, 100);
  G1_Graphic* m = graphic(G1_KIND_MODEL);
  m->x = 300;
  m->y = 250;
  m->z = -40;
  m->angle = 90;
  m->frame_row = 1;
  m->frame_col = 0;
  m->full_bright = 7;
  m->texture = texture->handle;
  RecordingSink sink;
  G1_World.shadows.clear();
  G1_DrawGraphic(m, sink);
  auto models = sink.of(RecordedOp::Model);
  ASSERT_EQ(models.size(), 1u);
  const DS_Model& d = models[0].model;
  EXPECT_EQ(+d.model, model->model.get());
  EXPECT_EQ(+d.frame, 0);
  EXPECT_EQ(+d.pivot, -1);
  EXPECT_EQ(+d.texture, +&texture->texture);
  EXPECT_EQ(+d.skin_row, 1.0f);
  EXPECT_TRUE(d.full_bright);
  EXPECT_EQ(+d.alpha, 1.0f);
  const float spx = 200 + 512.0f;
  const float spy = (150 * 0.5f + -40 * G1_World.view.tilt_sin) + 384.0f;
  // The model's origin is drawn at its screen point with the world y as depth.
  expect_point(apply(d.placement, {0, 0, 0}), spx, spy, 250, 1e-3f);
  // Model y points up the screen (the half turn about x with the tilt).
  EXPECT_LT(+apply(d.placement, {0, 10, 0}).y, spy);

  // The shadow: the drawn box (x -4..8, y -6..10) flattened onto the ground below.
  ASSERT_EQ(G1_World.shadows.size(), 1u);
  const float ground = 150 * 0.5f + 384.0f;
  const float c = -0.5f, s = -std::sin(60.0f * 0.017453292519943295f);
  const float xs[4] = {-4, 8, 8, -4}, ys[4] = {-6, -6, 10, 10};
  for (int i = 0; i < 4; ++i)
    expect_point(G1_World.shadows[0].corners[i], spx + xs[i], ground + c * ys[i], 250 + s * ys[i],
                 1e-3f);

  // No shadow for a translucent model, a child, or a model whose faces are all hidden.
  G1_World.shadows.clear();
  m->alpha = 254;
  G1_DrawGraphic(m, sink);
  m->alpha = 255;
  m->group_mask = 0xFFFFFFFE;
  G1_DrawGraphic(m, sink);
  m->group_mask = 1;
  G1_Graphic* parent = graphic(G1_KIND_SPRITE);
  m->parent.addr = h(parent);
  G1_DrawGraphic(m, sink);
  EXPECT_TRUE(G1_World.shadows.empty());
  EXPECT_EQ(sink.of(RecordedOp::Model).size(), 4u);

  // A frame outside the model, or no model: not drawn at all.
  sink.clear();
  m->model_frame = 2;
  G1_DrawGraphic(m, sink);
  m->model_frame = -1;
  G1_DrawGraphic(m, sink);
  m->model_frame = 0;
  m->model = 0x13FFFFFF;  // no live model handle
  G1_DrawGraphic(m, sink);
  EXPECT_TRUE(sink.ops.empty());
}

}  // namespace
