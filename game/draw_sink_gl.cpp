// The GL sink: replays the draw sink's stream into the current GL context.
// Consecutive quads (or lines) go into one glBegin/glEnd batch, which a
// state change, a sprite, a model or Flush closes.

#include <GL/gl.h>

#include "engine/display.h"
#include "engine/model.h"
#include "engine/texture.h"
#include "game/draw_sink.h"

namespace {

class GLSink final : public G1_DrawSink {
 public:
  void SetState(const DS_State& s) override {
    Flush();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    if (s.texture) {
      glEnable(GL_TEXTURE_2D);
      G_BindTexture(s.texture->gl_name);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    switch (s.blend) {
      case DS_Blend::Off: glDisable(GL_BLEND); break;
      case DS_Blend::Alpha:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case DS_Blend::Additive:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    }
    if (s.depth_test)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
    switch (s.cull) {
      case DS_Cull::Off: glDisable(GL_CULL_FACE); break;
      case DS_Cull::Back:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
      case DS_Cull::Front:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(s.line_width);
    textured_ = s.texture != nullptr;
  }

  void Quad(const DS_Vertex (&c)[4]) override {
    open(GL_QUADS);
    for (const DS_Vertex& v : c) vertex(v);
  }

  void Line(const DS_Vertex& a, const DS_Vertex& b) override {
    open(GL_LINES);
    vertex(a);
    vertex(b);
  }

  void Sprite(const DS_Sprite& s) override {
    Flush();
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    G_Texture::DrawSub(s.texture, s.x, s.y, s.width, s.height, s.row, s.col, s.depth, s.alpha);
    glDepthMask(GL_TRUE);
  }

  GM_DrawnBox Model(const DS_Model& m) override {
    Flush();
    // The model drawing binds its skin into the texturing it finds on (and
    // turns it off itself for a model without one): the passes' own states
    // leave texturing off, so it is switched on here.
    glEnable(GL_TEXTURE_2D);
    G_Model::Draw(m.model, m.frame, &m.placement, m.pivot, m.texture, m.skin_row, m.skin_col,
                  m.group_mask, m.full_bright, m.alpha);
    return G_DrawnBox;
  }

  void Flush() override {
    if (mode_ == kNone) return;
    mode_ = kNone;
    glEnd();
  }

  void ClearDepth() override {
    Flush();
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  void DepthWindow(float centre, float half_range) override {
    Flush();
    // Eye z equals the depth value (identity model-view); the ortho volume
    // keeps eye z from -far to -near.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, G_VIRTUAL_WIDTH, G_VIRTUAL_HEIGHT, 0, -(double(centre) + half_range),
            double(half_range) - centre);
    glMatrixMode(GL_MODELVIEW);
  }

  void Begin2D() override {
    DepthWindow(0.0f, DS_SCREEN_DEPTH);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
  }

 private:
  static constexpr GLenum kNone = 0xFFFF;

  void open(GLenum mode) {
    if (mode_ == mode) return;
    Flush();
    glBegin(mode);
    mode_ = mode;
  }
  void vertex(const DS_Vertex& v) {
    glColor4ub(v.r, v.g, v.b, v.a);
    if (textured_) glTexCoord2f(v.u, v.v);
    glVertex3f(v.x, v.y, v.z);
  }

  GLenum mode_ = kNone;
  bool textured_ = false;
};

}  // namespace

G1_DrawSink& G1_GLSink() {
  static GLSink sink;
  return sink;
}
