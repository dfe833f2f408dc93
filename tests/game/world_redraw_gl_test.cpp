// One world frame through the GL sink, probed on the screen: a tinted cell of
// the floor, a shadow hidden where a nearer opaque model wrote depth and shown
// on the floor beside it, and a particle behind an opaque model.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "common/gl_fixture.h"
#include "common/gl_sheet.h"
#include "common/world_fixture.h"
#include "engine/texture.h"
#include "game/draw_sink.h"
#include "game/effects_particles.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/resource_load.h"
#include "game/world.h"
#include "game/world_graphics.h"
#include "game/world_redraw.h"

namespace {

// One colour under an engine texture handle.
struct Solid {
  GL_Sheet sheet;
  uint32_t handle;
  explicit Solid(GL_Pixel colour)
      : sheet(1, 1, {colour}, false, 255, 4), handle(G_TextureHandles.add(&sheet.tex)) {}
  ~Solid() {
    G_TextureHandles.remove(handle);
    G_ResetBindCache();
  }
};

class WorldRedrawGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();
    world_test::BuildWorld({}, 16, 12, 84);
    G1_World.floor_texture = white.handle;
    G1_World.outer_floor_texture = white.handle;
    G1_World.shadow_texture = white.handle;
    G1_SetViewScale(1.0f);
    G1_SetViewCenter(600, 400);  // world (600, 400) on screen (512, 384)
    L_GetPlayer(0)->avatar = 0;
    GAME_LOCAL_LOOP_HANDLER = -1;
  }
  void TearDown() override { G1_ResetWorld(); }

  // An opaque, full-bright model triangle whose box is 80 x 40 pixels on screen.
  G1_Graphic* model(float x, float y, float z, uint32_t texture) {
    E_Entity* e = E_AddEntity();
    EXPECT_NE(e, nullptr);
    E_RelocateEntity(e, x, y, z);
    G1_Graphic* g = world_test::GraphicOf(e);
    g->kind = G1_KIND_MODEL;
    g->model = tri_->handle;
    g->model_frame = 0;
    g->texture = texture;
    g->angle = 90;
    g->group_mask = 0xFFFFFFFF;
    g->full_bright = 1;
    g->alpha = 255;
    g->parent.addr = 0;
    return g;
  }
  static void particle(float x, float y, float z) {
    G1_Particle p{};
    p.life = 5;
    p.size = 160;  // 10 pixels either side of the head
    p.red = 255;
    p.green = 200;
    p.alpha = 255;
    p.tail = 16;
    p.pos = {x, y, z};
    p.vel = {-10, 0, 0};
    G1_AddParticle(p);
  }

  Solid white{{255, 255, 255}};
  Solid green{{0, 255, 0}};
  Solid red{{255, 0, 0}};
  const float tri_points_[9] = {-40, -40, 0, 40, 40, 0, 40, -40, 0};
  std::unique_ptr<world_test::TestModel> tri_ = world_test::MakeModel(1, tri_points_, 60);
};

TEST_F(WorldRedrawGL, TintedCellShadowsAndAParticleBehindAModel) {
  G1_MapCell* cell = G1_GetMapCell(2, 2);  // screen 80..164 x 268..310
  cell->red = 255;
  cell->green = cell->blue = 0;

  // Far model B (red) at (600, 400); near model A (green) 40 units nearer,
  // raised so that it covers B on the screen exactly. B's shadow box (the triangle's box,
  // screen 472..552 x 364..404) falls partly on A's triangle, partly on the
  // floor beside it.
  const float tilt_cos = G1_World.view.tilt_cos, tilt_sin = G1_World.view.tilt_sin;
  model(600, 400, 0, red.handle);
  model(600, 440, -40 * tilt_cos / tilt_sin, green.handle);
  // A particle behind A's triangle (depth 380 < A's), one in the open.
  particle(630, 380, 20 * tilt_cos / tilt_sin);
  particle(300, 400, 0);

  EXPECT_EQ(GP_RedrawWorld(G1_GLSink()), 0);
  EXPECT_EQ(G1_World.shadows.size(), 2u);

  // The tinted cell; an untinted one.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(122, 289), {255, 0, 0})) << gl_read_virtual(122, 289);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(300, 289), {255, 255, 255}))
      << gl_read_virtual(300, 289);
  // B's shadow on the floor beside the triangles: white under black at 80 of 255.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(482, 369), {175, 175, 175}, 6))
      << gl_read_virtual(482, 369);
  // On A's triangle (textured, and in front of B) the shadow is hidden, and
  // so is the particle behind it.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(542, 374), {0, 255, 0}, 6))
      << gl_read_virtual(542, 374);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(540, 382), {0, 255, 0}, 6))
      << gl_read_virtual(540, 382);
  // The particle in the open shows.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(212, 384), {255, 200, 0}, 6))
      << gl_read_virtual(212, 384);
}

}  // namespace
