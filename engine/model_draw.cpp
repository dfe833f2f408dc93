/*
 * Draws one frame of a model in immediate mode and records how far the drawn vertices reach in x
 * and y. Draw builds the placement, stops early when the model lies off the screen, turns the
 * screen's depth axis into model space for shading, then sets the GL state and emits the faces
 * that the group mask lets through. G_DrawnBox is global and each valid call resets it, so its
 * reader must take it before the next Draw.
 */
#include "engine/model_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "engine/display.h"
#include "engine/texture.h"
#include "engine/trace.h"

GM_DrawnBox G_DrawnBox = {32000, 32000, -32000, -32000};
float G1_ViewScale = 1.0f;

namespace {

// The skin as drawing needs it: the frame size in texture coordinates, the
// GL name and whether it has alpha. A missing texture draws untextured.
struct Skin {
  float frame_width = 1, frame_height = 1;
  uint32_t name = 0;
  bool rgba = false;
  bool present = false;
};

Skin skin_of(const G_Texture* texture) {
  Skin s;
  if (!texture) return s;
  s.frame_width = texture->frame_width;
  s.frame_height = texture->frame_height;
  s.name = texture->gl_name;
  s.rgba = texture->gl_format == GL_RGBA;
  s.present = true;
  return s;
}

float length(const Vector& v) {
  float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

Vector transformed(const Matrix& m, float x, float y, float z) {
  Vector out;
  MatTransformPoint(m, Vector{x, y, z}, out);
  return out;
}

// True when a circle of the model's size around the placement's origin
// touches the virtual screen.
bool on_screen(const G_Model* model, const Matrix& m) {
  // Only the x axis is measured, so s holds for the other axes only under uniform scaling. With
  // size 100, zoom 1 and s = 2, r is 200, and an origin at x = -150 still passes since -150 + 200
  // >= 0.
  Vector o = transformed(m, 0, 0, 0), e = transformed(m, 1, 0, 0);
  float s = length(Vector{e.x - o.x, e.y - o.y, e.z - o.z});
  float r = float(model->size) * G1_ViewScale * s;
  return o.x + r >= 0 && o.y + r >= 0 && o.x - r <= float(G_VIRTUAL_WIDTH - 1) &&
         o.y - r <= float(G_VIRTUAL_HEIGHT - 1);
}

// The screen's depth axis in model coordinates, of unit length (or zero).
Vector light_direction(const Matrix& m) {
  Matrix inv = m;
  MatInvert(inv);
  Vector a = transformed(inv, 0, 0, 1), o = transformed(inv, 0, 0, 0);
  Vector l{a.x - o.x, a.y - o.y, a.z - o.z};
  float len = length(l);
  // An axis too short to normalise yields the zero vector, which leaves shaded vertices at the
  // floor of 0.15.
  if (len > 0.001f) return Vector{l.x / len, l.y / len, l.z / len};
  return Vector{0, 0, 0};
}

void set_state(const Skin& skin, uint32_t group_mask, float alpha) {
  // Alpha 0.7 on a skin without alpha blends but still writes depth; at 0.5 depth writes stop and
  // culling is on whatever the mask.
  if (group_mask == 0xFFFFFFFFu || alpha < 0.625f)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  if (skin.rgba || alpha < 1.0f)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  glDepthMask(skin.rgba || alpha < 0.625f ? GL_FALSE : GL_TRUE);
}

void extend_box(float x, float y) {
  // Separate tests, not else branches, let the first vertex replace both starting limits.
  if (x < float(G_DrawnBox.min_x)) G_DrawnBox.min_x = M_TruncToInt(x);
  if (x > float(G_DrawnBox.max_x)) G_DrawnBox.max_x = M_TruncToInt(x);
  if (y < float(G_DrawnBox.min_y)) G_DrawnBox.min_y = M_TruncToInt(y);
  if (y > float(G_DrawnBox.max_y)) G_DrawnBox.max_y = M_TruncToInt(y);
}

}  // namespace

void G_Model::Draw(G_Model* model, int32_t frame, const Matrix* matrix, int32_t pivot, G_Texture* texture,
                   float row, float col, uint32_t group_mask, bool full_bright, float alpha) {
  CT_Stub trace("G_Model::Draw");
  if (frame < 0 || frame >= model->frame_count) throw "Bad model frame to draw!";
  const GM_Frame& fr = model->frames[frame];

  Matrix m = *matrix;
  G_DrawnBox = {32000, 32000, -32000, -32000};
  // Only attachment points 0 to 7 exist; any other pivot is taken as none.
  if (pivot >= 0 && pivot < GM_ATTACHMENTS) {
    // Moving the attachment's origin to zero ahead of the placement puts that point where the
    // model's origin would have landed.
    Vector p = transformed(fr.matrices[pivot], 0, 0, 0);
    Matrix t;
    MatTranslation(Vector{-p.x, -p.y, -p.z}, t);
    MatMul(t, m, m);
  }
  if (!on_screen(model, m)) return;
  const Vector light = light_direction(m);

  const Skin skin = skin_of(texture);
  set_state(skin, group_mask, alpha);
  // With frame_width 0.25 and col 2, du is 0.5, so a face's u of 0.5 becomes 0.625.
  const float du = col * skin.frame_width, dv = row * skin.frame_height;
  const bool texturing = glIsEnabled(GL_TEXTURE_2D);
  if (skin.present)
    G_BindTexture(skin.name);
  else
    glDisable(GL_TEXTURE_2D);

  float gl_matrix[16];
  std::memcpy(gl_matrix, &m, sizeof gl_matrix);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(gl_matrix);
  glBegin(GL_TRIANGLES);
  const uint32_t* masks = model->group_masks;
  for (int i = 0; i < model->face_count; ++i) {
    const GM_Face& f = model->faces[i];
    // Visibility is tested per corner and the face's own group is not read: a group 2 face whose
    // corners are all shared with group 0 faces is drawn with mask 1.
    if (!(masks[f.a] & group_mask) || !(masks[f.b] & group_mask) || !(masks[f.c] & group_mask)) continue;
    const GM_Vertex* corner[3] = {&fr.vertices[f.a], &fr.vertices[f.b], &fr.vertices[f.c]};
    for (const GM_Vertex* v : corner) extend_box(v->x, v->y);
    const float uv[3][2] = {{f.ua, f.va}, {f.ub, f.vb}, {f.uc, f.vc}};
    for (int k = 0; k < 3; ++k) {
      const GM_Vertex& v = *corner[k];
      float shade = 1.0f;
      if (!full_bright) {
        float d = light.x * v.nx + light.y * v.ny + light.z * v.nz;
        // Squaring makes the normal's sign irrelevant: d = 0.5 and d = -0.5 both give 0.3625, and
        // d = 1 gives 1.
        shade = d * d * 0.85f + 0.15f;
      }
      glColor4f(shade, shade, shade, alpha);
      glTexCoord2f(uv[k][0] * skin.frame_width + du, uv[k][1] * skin.frame_height + dv);
      glVertex3f(v.x, v.y, v.z);
    }
  }
  glEnd();
  glPopMatrix();
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  if (!skin.present && texturing) glEnable(GL_TEXTURE_2D);
}
