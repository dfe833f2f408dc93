/*
 * Places graphics in the world and hands them to the draw sink. Position and angle come from the
 * root of the parent chain, while a matrix built along the chain carries a point from the
 * graphic's own space into the root's. Drawing combines the three with the view's scale, tilt and
 * centre. A model that qualifies also leaves a shadow quad in the world record, sized by the box
 * the sink returns.
 */
#include "game/world_graphics.h"

#include "engine/model.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "game/draw_sink.h"
#include "game/resource_load.h"
#include "game/world.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kHalfTurn = 3.141592653589793;

Matrix identity() {
  Matrix m;
  MatSetDiagonal(m, 1.0f);
  return m;
}

const G1_Graphic* parent_of(const G1_Graphic* g) {
  uint32_t p = g->parent.addr;
  return p ? G1_GraphicPool.payload(p) : nullptr;
}

// Attachment point n of the current frame of g's model; identity when g is
// no model, n lies outside 0..7, or the model or its frame is missing.
Matrix attachment(const G1_Graphic& g, int32_t n) {
  if (g.kind != G1_KIND_MODEL || n < 0 || n >= GM_ATTACHMENTS) return identity();
  const G_Model* model = G1_ModelOf(g);
  int32_t frame = g.model_frame;
  if (!model || !model->frames || frame < 0 || frame >= model->frame_count) return identity();
  return model->frames[frame].matrices[n];
}

// Applies a first and b second, so nested calls list the steps in the order a point goes through
// them. Swapping arguments changes the result.
Matrix then(const Matrix& a, const Matrix& b) {
  Matrix c;
  MatMul(a, b, c);
  return c;
}

Matrix translation(float x, float y, float z) {
  Matrix m;
  MatTranslation(Vector{x, y, z}, m);
  return m;
}

Matrix rot_z(double r) {
  Matrix m;
  MatRotationZ(m, float(r));
  return m;
}

Matrix rot_x(double r) {
  Matrix m;
  MatRotationX(m, float(r));
  return m;
}

Matrix diagonal(float s) {
  Matrix m;
  MatSetDiagonal(m, s);
  return m;
}

Vector transform(const Matrix& m, const Vector& p) {
  Vector out;
  MatTransformPoint(m, p, out);
  return out;
}

// Recursion climbs to the root, and the result leads back from g: own pivot shift, the parent's
// attachment point, then the parent's own conversion. The depth limit stops after as many links as
// G1_RootOf, so both settle on the same root.
Matrix conv(const G1_Graphic* g, int32_t depth) {
  CT_Stub trace("G1_GameGraphic::GetConv");
  Matrix m = identity();
  const G1_Graphic* parent = depth < G1_MAX_CHAIN ? parent_of(g) : nullptr;
  if (parent) {
    Matrix p = conv(parent, depth + 1);
    m = then(attachment(*parent, g->parent_point), p);
  }
  int32_t pivot = g->pivot;
  if (g->kind == G1_KIND_MODEL && pivot >= 0 && pivot < GM_ATTACHMENTS) {
    // The origin sent through the attachment gives the pivot's location. Shifting by its negative
    // first puts the pivot, not the model's origin, on the parent's attachment point.
    Vector t = transform(attachment(*g, pivot), Vector{0, 0, 0});
    m = then(translation(-t.x, -t.y, -t.z), m);
  }
  return m;
}

}  // namespace

G_Model* G1_ModelOf(const G1_Graphic& g) { return g.model ? G_ModelHandles.find(g.model) : nullptr; }
G_Texture* G1_TextureOf(const G1_Graphic& g) {
  return g.texture ? G_TextureHandles.find(g.texture) : nullptr;
}

const G1_Graphic* G1_RootOf(const G1_Graphic* g) {
  for (int32_t n = 0; n < G1_MAX_CHAIN; ++n) {
    const G1_Graphic* p = parent_of(g);
    if (!p) break;
    g = p;
  }
  return g;
}

Matrix& G1_GetConv(const G1_Graphic* g, Matrix& out) {
  out = conv(g, 0);
  return out;
}

// Anything hanging from a root that is not a model gets angle 0, whatever its own angle field
// holds.
float G1_GetAngle(const G1_Graphic* g) {
  const G1_Graphic* root = G1_RootOf(g);
  return root->kind == G1_KIND_MODEL ? root->angle : 0.0f;
}

Vector& G1_GetPosition(const G1_Graphic* g, Vector& out) {
  const G1_Graphic* root = G1_RootOf(g);
  out = Vector{root->x, root->y, root->z};
  return out;
}

Matrix& G1_GetOffsetMatrix(const G1_Graphic* g, Matrix& out, int32_t node) {
  Vector pos;
  G1_GetPosition(g, pos);
  const double a = G1_GetAngle(g);
  Matrix m = then(attachment(*g, node), conv(g, 0));
  // A reflection reverses the sense of a turn, so the mirror has to stay ahead of the rotation.
  // That is why the angle is negated here but not in the drawing functions.
  Matrix mirror;
  MatMirrorX(mirror);
  m = then(m, mirror);
  m = then(m, rot_z(-(a * kDegToRad) - kQuarterTurn));
  out = then(m, translation(pos.x, pos.y, pos.z));
  return out;
}

Vector& G1_TransformByOffset(const G1_Graphic* g, int32_t node, Vector& out, Vector point) {
  Matrix m;
  G1_GetOffsetMatrix(g, m, node);
  out = transform(m, point);
  return out;
}

namespace {

// Only the anchor point follows the chain and the angle; the picture itself stays upright. For a
// sprite without a parent the offset o is zero.
void draw_sprite(const G1_Graphic* g, G1_DrawSink& sink, const Vector& pos, const Matrix& c,
                 double a) {
  G_Texture* texture = G1_TextureOf(*g);
  if (!texture || g->group_mask == 0) return;
  const G1_View& v = G1_World.view;
  const Vector o = transform(then(c, rot_z(a * kDegToRad - kQuarterTurn)), Vector{0, 0, 0});
  const float sx = (pos.x + o.x - v.centre_x) * v.scale + 512.0f;
  // Model y runs against screen y, hence the minus on o.y.
  const float sy = ((pos.y - o.y - v.centre_y) * v.tilt_cos + (pos.z + o.z) * v.tilt_sin) * v.scale + 384.0f;
  // sprite_dz changes the depth only, not the place on screen: 10 at a cosine of 0.5 adds 5, which
  // brings the sprite nearer the viewer.
  const float depth = pos.y - (o.y - float(g->sprite_dz)) * v.tilt_cos - o.z * v.tilt_sin;
  const int32_t w = g->sprite_w, h = g->sprite_h;
  const float sw = float(w) * v.scale, sh = float(h) * v.scale;
  // Centres the picture on the anchor: a width of 64 with no sprite_dx at scale 1 and sx = 512
  // starts at 480.
  const float left = sx + float(g->sprite_dx - (w >> 1)) * v.scale;
  const float top = sy + float(g->sprite_dy - (h >> 1)) * v.scale;
  sink.Sprite(DS_Sprite{texture, M_TruncToInt(left), M_TruncToInt(top), M_TruncToInt(sw),
                        M_TruncToInt(sh), g->frame_row, g->frame_col, M_TruncToInt(depth),
                        g->alpha});
}

void draw_model(const G1_Graphic* g, G1_DrawSink& sink, const Vector& pos, const Matrix& c,
                double a) {
  G_Model* model = G1_ModelOf(*g);
  const int32_t frame = g->model_frame;
  if (!model || frame < 0 || frame >= model->frame_count) return;
  const G1_View& v = G1_World.view;
  const float spx = (pos.x - v.centre_x) * v.scale + 512.0f;
  const float spy = ((pos.y - v.centre_y) * v.tilt_cos + pos.z * v.tilt_sin) * v.scale + 384.0f;
  const Matrix turn = rot_z(a * kDegToRad - kQuarterTurn);
  // The half turn about x flips y to the screen's downward direction, as the minus on o.y does for
  // sprites.
  const Matrix tilt = rot_x(kHalfTurn + double(v.tilt_radians));
  // Stops short of the tilt because the shadow below needs the same matrix before tilting.
  const Matrix scaled = then(then(c, diagonal(v.scale)), turn);

  DS_Model m;
  m.model = model;
  m.frame = frame;
  m.placement = then(then(scaled, tilt), translation(spx, spy, pos.y));
  // The graphic's pivot shift is already contained in c.
  m.pivot = -1;
  m.texture = G1_TextureOf(*g);
  m.skin_row = float(g->frame_row);
  m.skin_col = float(g->frame_col);
  m.group_mask = g->group_mask;
  m.full_bright = g->full_bright != 0;
  m.alpha = float(g->alpha) / 255.0f;
  const GM_DrawnBox box = sink.Model(m);

  // Attached parts, translucent models and empty boxes leave no shadow.
  if (G1_RootOf(g) != g || g->alpha != 255 || box.min_x > box.max_x) return;
  Matrix flatten;
  MatFlattenZ(flatten);
  // Omits pos.z, so the shadow of a raised model stays on the ground beneath it.
  const float ground_y = (pos.y - v.centre_y) * v.tilt_cos * v.scale + 384.0f;
  // Flattening must come before the tilt; afterwards z would no longer be height above the ground.
  const Matrix s = then(then(then(scaled, flatten), tilt), translation(spx, ground_y, pos.y));
  const float x0 = float(box.min_x), y0 = float(box.min_y);
  const float x1 = float(box.max_x), y1 = float(box.max_y);
  G_Shadow shadow;
  // The corners go round the box in order, so the quad does not cross itself.
  shadow.corners[0] = transform(s, Vector{x0, y0, 0});
  shadow.corners[1] = transform(s, Vector{x1, y0, 0});
  shadow.corners[2] = transform(s, Vector{x1, y1, 0});
  shadow.corners[3] = transform(s, Vector{x0, y1, 0});
  G1_World.shadows.push_back(shadow);
}

}  // namespace

void G1_DrawGraphic(const G1_Graphic* g, G1_DrawSink& sink) {
  CT_Stub trace("G1_GameGraphic::Draw");
  if (g->kind != G1_KIND_SPRITE && g->kind != G1_KIND_MODEL) return;
  Vector pos;
  // Taken from the root, so an attached graphic's own x, y and z play no part in drawing.
  G1_GetPosition(g, pos);
  const Matrix c = conv(g, 0);
  const double a = G1_GetAngle(g);
  if (g->kind == G1_KIND_SPRITE)
    draw_sprite(g, sink, pos, c, a);
  else
    draw_model(g, sink, pos, c, a);
}
