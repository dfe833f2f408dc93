#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/gl_fixture.h"
#include "common/gl_sheet.h"
#include "common/model_bytes.h"
#include "engine/model_draw.h"
#include "engine/texture.h"
#include "engine/trace.h"

using namespace model_bytes;

namespace {

// One square face pair of side 2 centred at (cx, 0, 0) in the x-y plane, in
// group `group`, with a stored normal; wound counter-clockwise on the
// virtual screen (front-facing) unless `back`.
struct Square {
  int cx;
  int group;
  int nx, ny, nz;
  bool back = false;
};

// Skin frames of kSkin x kSkin pixels: each square's texture coordinates
// span one whole frame, (0, 0) at its top left corner.
constexpr int kSkin = 16;

// A model of squares; attachment 0 of its one frame is moved by (ax, 0, 0).
G_Model* squares_model(const std::vector<Square>& squares, float ax = 0) {
  std::vector<PlainFace> faces;
  PlainFrame frame;
  frame.tx = ax;  // attachment k moves by (k + 1) x ax
  for (const Square& s : squares) {
    int base = int(frame.vertices.size());
    for (auto [x, y] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})
      frame.vertices.push_back({s.cx + x, y, 0, s.nx, s.ny, s.nz});
    const int k = kSkin;
    if (s.back) {
      faces.push_back({base, base + 2, base + 1, {0, 0, k, k, 0, k}, s.group});
      faces.push_back({base, base + 3, base + 2, {0, 0, k, 0, k, k}, s.group});
    } else {
      faces.push_back({base, base + 1, base + 2, {0, 0, 0, k, k, k}, s.group});
      faces.push_back({base, base + 2, base + 3, {0, 0, k, k, k, 0}, s.group});
    }
  }
  auto* m = new G_Model;
  EXPECT_TRUE(G_Model::LoadPlainBytes(m, plain_file(int(frame.vertices.size()), faces, {frame}), kSkin, kSkin, 1.0f));
  return m;
}

// Model units of 50 pixels, origin at (x, y) on the virtual screen.
Matrix placement(float x, float y, float scale = 50) {
  Matrix s, t, m;
  MatScaling(Vector{scale, scale, scale}, s);
  MatTranslation(Vector{x, y, 0}, t);
  MatMul(s, t, m);
  return m;
}

uint8_t grey(float vx, float vy) { return gl_read_virtual(vx, vy).r; }

bool box_empty() { return G_DrawnBox.min_x == 32000 && G_DrawnBox.max_x == -32000 && G_DrawnBox.min_y == 32000 && G_DrawnBox.max_y == -32000; }

// Sprite sheets of 8 x 8-pixel frames.
using Sheet = GL_Sheet;

class ModelDraw : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();  // the fixture binds behind the cache's back
  }
  void reset() {
    gl_reset_state();
    G_ResetBindCache();
  }
  void TearDown() override {
    delete model;
    G1_ViewScale = 1.0f;
  }
  void draw(const Matrix& m, uint32_t mask = 0xFFFFFFFFu, bool full_bright = false, float alpha = 1.0f,
            int pivot = -1, int frame = 0) {
    G_Model::Draw(model, frame, &m, pivot, nullptr, 0, 0, mask, full_bright, alpha);
  }
  void draw_skin(const Matrix& m, G_Texture* tex, float row, float col, bool full_bright = true, float alpha = 1.0f) {
    G_Model::Draw(model, 0, &m, -1, tex, row, col, 0xFFFFFFFFu, full_bright, alpha);
  }
  G_Model* model = nullptr;
};

TEST_F(ModelDraw, LitAndUnlitFaces) {
  // Left square faces the screen; the right one's normal lies across it.
  model = squares_model({{-2, 0, 0, 0, 127}, {2, 0, 127, 0, 0}});
  draw(placement(512, 384));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(412, 384), {255, 255, 255}));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(612, 384), {38, 38, 38}, 3)) << gl_read_virtual(612, 384);
  EXPECT_EQ(grey(512, 384), 0) << "nothing between the squares";
  EXPECT_EQ(grey(412, 300), 0) << "nothing above them";

  reset();
  draw(placement(512, 384), 0xFFFFFFFFu, true);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(412, 384), {255, 255, 255}));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(612, 384), {255, 255, 255})) << "full bright: no shading";
}

TEST_F(ModelDraw, ShadingFollowsTheScreensDepthAxis) {
  // Tilted by 60 degrees about x, a face-on normal meets the depth axis at
  // cos 60: 0.5 squared x 0.85 + 0.15 = 0.3625.
  model = squares_model({{0, 0, 0, 0, 127}});
  Matrix r, m;
  MatRotationX(r, 1.04719755f);
  MatMul(r, placement(512, 384), m);
  draw(m);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), {92, 92, 92}, 3)) << gl_read_virtual(512, 384);
}

TEST_F(ModelDraw, MaskedGroupNotDrawn) {
  model = squares_model({{-2, 0, 0, 0, 127}, {2, 5, 0, 0, 127}});
  draw(placement(512, 384), 1u);
  EXPECT_EQ(grey(412, 384), 255);
  EXPECT_EQ(grey(612, 384), 0);
  EXPECT_EQ(G_DrawnBox.min_x, -3);
  EXPECT_EQ(G_DrawnBox.max_x, -1);
  EXPECT_EQ(G_DrawnBox.min_y, -1);
  EXPECT_EQ(G_DrawnBox.max_y, 1);

  reset();
  draw(placement(512, 384), 1u << 5);
  EXPECT_EQ(grey(412, 384), 0);
  EXPECT_EQ(grey(612, 384), 255);
  EXPECT_EQ(G_DrawnBox.min_x, 1);

  reset();
  draw(placement(512, 384), 0u);
  EXPECT_EQ(grey(412, 384), 0);
  EXPECT_EQ(grey(612, 384), 0);
  EXPECT_TRUE(box_empty());
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "the state is set even when no face passes";
}

TEST_F(ModelDraw, ModelOffScreenNotDrawn) {
  model = squares_model({{0, 0, 0, 0, 127}});
  // The box is (-1, -1, 0) to (1, 1, 0): size 2, radius 100 pixels here.
  int32_t size = model->size;
  ASSERT_EQ(size, 2);
  struct Case {
    float x, y;
    bool drawn;
  } cases[] = {
      {-101, 384, false}, {-99, 384, true},   {512, -101, false}, {512, -99, true},
      {1124, 384, false}, {1122, 384, true},  {512, 868, false},  {512, 866, true},
  };
  for (const Case& c : cases) {
    G_DrawnBox = {1, 2, 3, 4};
    draw(placement(c.x, c.y));
    EXPECT_EQ(box_empty(), !c.drawn) << c.x << "," << c.y;
  }
  // The view scale widens the radius.
  G1_ViewScale = 2.0f;
  draw(placement(-101, 384));
  EXPECT_FALSE(box_empty());
}

TEST_F(ModelDraw, BadFrameThrowsBeforeAnything) {
  model = squares_model({{0, 0, 0, 0, 127}});
  G_DrawnBox = {1, 2, 3, 4};
  try {
    draw(placement(512, 384), 0xFFFFFFFFu, false, 1.0f, -1, 1);
    FAIL() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Bad model frame to draw!");
  }
  EXPECT_EQ(G_DrawnBox.min_x, 1);
  EXPECT_EQ(G_DrawnBox.max_y, 4);
  EXPECT_THROW(draw(placement(512, 384), 0xFFFFFFFFu, false, 1.0f, -1, -1), const char*);
  EXPECT_EQ(CT_TraceDepth, 0) << "the trace scope is left on the way out";
  EXPECT_STREQ(CT_TraceStack[0].name, "G_Model::Draw") << "the scope keeps its name for the dump";
  draw(placement(512, 384), 0xFFFFFFFFu, false, 1.0f, -1, 0);
  EXPECT_EQ(grey(512, 384), 255);
}

TEST_F(ModelDraw, CullingAndDepthWrites) {
  // A square wound clockwise on screen is culled whenever culling is on:
  // with every group visible or with alpha below 0.625.
  model = squares_model({{0, 0, 0, 0, 127, true}});
  struct Case {
    uint32_t mask;
    float alpha;
    bool drawn;
  } cases[] = {{0xFFFFFFFFu, 1.0f, false}, {1u, 1.0f, true}, {1u, 0.7f, true}, {1u, 0.5f, false}};
  for (const Case& c : cases) {
    reset();
    draw(placement(512, 384), c.mask, true, c.alpha);
    EXPECT_EQ(grey(512, 384) > 0, c.drawn) << c.mask << " " << c.alpha;
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes) << "depth writes are back on after the call";
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.alpha < 1.0f);
  }
  // With alpha 0.5 depth writes are off while drawing: a square drawn later
  // behind the first still shows. With 0.7 they are on and it is hidden.
  delete model;
  model = squares_model({{0, 0, 0, 0, 127}});
  for (float alpha : {0.5f, 0.7f}) {
    reset();
    draw(placement(512, 384), 1u, true, alpha);
    Matrix behind = placement(512, 384);
    behind.m[14] = -100;  // farther from the viewer
    draw(behind, 1u, true, 1.0f);
    // 0.7 over black is 178.
    EXPECT_NEAR(grey(512, 384), alpha < 0.625f ? 255 : 178, 2) << alpha;
  }
}

TEST_F(ModelDraw, PivotMovesTheAttachmentToTheOrigin) {
  // Attachment 0 sits at (2, 0, 0); with it as the pivot the square at
  // x = -2 lands 4 units left of the placement's origin.
  model = squares_model({{-2, 0, 0, 0, 127}}, 2);
  draw(placement(512, 384));
  EXPECT_EQ(grey(412, 384), 255);
  reset();
  draw(placement(512, 384), 0xFFFFFFFFu, false, 1.0f, 0);
  EXPECT_EQ(grey(412, 384), 0);
  EXPECT_EQ(grey(312, 384), 255);
  EXPECT_EQ(G_DrawnBox.min_x, -3) << "the box stays in model coordinates";
}

TEST_F(ModelDraw, SkinFramesOfTheSheet) {
  // A sheet of 2 rows and 2 columns: red, green / blue, yellow.
  const GL_Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
  Sheet sheet(2, 2, {red, green, blue, yellow});
  model = squares_model({{0, 0, 0, 0, 127}});
  const Matrix at = placement(512, 384);  // the square covers 462..562 x 334..434
  struct Case {
    float row, col;
    GL_Pixel want;
  } cases[] = {{0, 0, red}, {0, 1, green}, {1, 0, blue}, {1, 1, yellow}};
  for (const Case& c : cases) {
    reset();
    draw_skin(at, &sheet.tex, c.row, c.col);
    EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), c.want)) << c.row << "," << c.col << " "
                                                                  << gl_read_virtual(512, 384);
    EXPECT_EQ(G_BoundTexture(), sheet.name);
  }
  // Row 0.5 samples from the middle of row 0 to the middle of row 1: the
  // upper half of the square shows row 0, the lower half row 1.
  reset();
  draw_skin(at, &sheet.tex, 0.5f, 1.0f);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 350), green)) << gl_read_virtual(512, 350);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 420), yellow)) << gl_read_virtual(512, 420);
}

TEST_F(ModelDraw, ShadingModulatesTheSkin) {
  Sheet sheet(1, 1, {{200, 100, 40}});
  model = squares_model({{-2, 0, 0, 0, 127}, {2, 0, 127, 0, 0}});
  draw_skin(placement(512, 384), &sheet.tex, 0, 0, false);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(412, 384), {200, 100, 40}, 3)) << gl_read_virtual(412, 384);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(612, 384), {30, 15, 6}, 3)) << gl_read_virtual(612, 384);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ModelDraw, SkinWithAlphaBlendsWithoutDepthWrites) {
  // An RGBA skin turns blending on and depth writes off even at alpha 1: a
  // square drawn behind it afterwards still shows through.
  Sheet sheet(1, 1, {{255, 255, 255}}, true, 128);
  model = squares_model({{0, 0, 0, 0, 127}});
  gl_fill_rect(0, 0, 1024, 768, 0, 0, 0);
  draw_skin(placement(512, 384), &sheet.tex, 0, 0, true, 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_NEAR(grey(512, 384), 128, 3);
  Matrix behind = placement(512, 384);
  behind.m[14] = -100;
  draw(behind, 1u, true, 1.0f);
  EXPECT_EQ(grey(512, 384), 255);
}

}  // namespace
