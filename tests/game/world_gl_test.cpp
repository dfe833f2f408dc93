// The world's drawing through the GL sink, probed on the screen: the floor
// with its tinted cells and the outer floor, a sprite frame, a model.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "common/gl_fixture.h"
#include "common/gl_sheet.h"
#include "common/world_fixture.h"
#include "engine/texture.h"
#include "game/resource_load.h"
#include "game/draw_sink.h"
#include "game/world.h"
#include "game/world_graphics.h"

namespace {

// A sheet of 4 x 4-pixel frames under an engine texture handle.
struct SolidSheet {
  GL_Sheet sheet;
  uint32_t handle;
  SolidSheet(int rows, int cols, const std::vector<GL_Pixel>& colours)
      : sheet(rows, cols, colours, false, 255, 4), handle(G_TextureHandles.add(&sheet.tex)) {}
  ~SolidSheet() {
    G_TextureHandles.remove(handle);
    G_ResetBindCache();
  }
};

class WorldGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();
    world_test::BuildWorld({}, 16, 12, 84);
  }
};

TEST_F(WorldGL, FloorCellsTintedAndTheOuterFloor) {
  SolidSheet floor(1, 1, {{255, 255, 255}});
  SolidSheet outer(1, 1, {{0, 0, 255}});
  G1_World.floor_texture = floor.handle;
  G1_World.outer_floor_texture = outer.handle;
  G1_MapCell* c = G1_GetMapCell(1, 0);
  c->red = 255;
  c->green = 0;
  c->blue = 0;
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(0, 0);  // cell (0, 0) from screen (512, 384), 84 x 42 pixels
  G1_DrawFloor(G1_GLSink());
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512 + 42, 384 + 21), {255, 255, 255}))
      << gl_read_virtual(554, 405);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512 + 84 + 42, 384 + 21), {255, 0, 0}))
      << gl_read_virtual(638, 405);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(400, 500), {0, 0, 255})) << gl_read_virtual(400, 500);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(700, 300), {0, 0, 255})) << gl_read_virtual(700, 300);
}

TEST_F(WorldGL, SpriteFrameAndModel) {
  SolidSheet sheet(1, 2, {{0, 255, 0}, {255, 255, 0}});
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(0, 0);
  E_Entity* e = E_AddEntity();
  E_RelocateEntity(e, -200, 0, 0);
  G1_Graphic* g = world_test::GraphicOf(e);
  g->kind = G1_KIND_SPRITE;
  g->texture = sheet.handle;
  g->frame_row = 0;
  g->frame_col = 1;
  g->sprite_w = 40;
  g->sprite_h = 40;
  g->sprite_dx = g->sprite_dy = g->sprite_dz = 0;
  g->group_mask = 1;
  g->alpha = 255;
  g->parent.addr = 0;
  G1_DrawGraphic(g, G1_GLSink());
  // Centred on (312, 384): yellow frame; outside it the cleared black.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(312, 384), {255, 255, 0})) << gl_read_virtual(312, 384);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(312, 420), {0, 0, 0})) << gl_read_virtual(312, 420);

  // A full-bright model triangle at (200, 0): drawn, and its shadow listed.
  const float tri[9] = {-40, -40, 0, 40, -40, 0, 40, 40, 0};
  auto model = world_test::MakeModel(1, tri, 60);
  E_Entity* m = E_AddEntity();
  E_RelocateEntity(m, 200, 0, 0);
  G1_Graphic* mg = world_test::GraphicOf(m);
  mg->kind = G1_KIND_MODEL;
  mg->model = model->handle;
  mg->model_frame = 0;
  mg->angle = 90;
  mg->group_mask = 0xFFFFFFFF;
  mg->full_bright = 1;
  mg->alpha = 255;
  mg->parent.addr = 0;
  G1_World.shadows.clear();
  G1_DrawGraphic(mg, G1_GLSink());
  // The triangle's inside lies right of its diagonal (model x > y; y turned up the screen).
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(712 + 25, 384), {255, 255, 255}, 8))
      << gl_read_virtual(737, 384);
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(712 - 30, 384 - 15), {0, 0, 0}))
      << gl_read_virtual(682, 369);
  EXPECT_EQ(G1_World.shadows.size(), 1u);
}

}  // namespace
