// The effect passes on a real GL context through the GL sink: a particle
// over the floor, a decoration at half alpha, a trail solid on its centre
// line and clear at its edges.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "common/gl_fixture.h"
#include "common/media_files.h"
#include "engine/texture.h"
#include "game/decorations.h"
#include "game/draw_sink.h"
#include "game/effects_particles.h"
#include "game/resource_load.h"
#include "game/trails.h"
#include "game/world.h"
#include "script/space.h"

namespace {

// Each test clears the framebuffer to a known colour, queues effects, draws them through the GL
// sink and reads pixels back. With the view centred on the origin at scale 1, world (0, 0, 0)
// lands on virtual pixel (512, 384), so expected positions are offsets from there.
class EffectsGL : public GLTest {
 protected:
  media_test::TempDir dir;
  G_Texture white;
  uint32_t white_handle = 0;

  void SetUp() override {
    GLTest::SetUp();
    G_ResetBindCache();
    // Clearing the region must come before the allocations, which place the three pools these
    // tests use.
    script::ScriptSpace::get().clear(script::Region::Pools);
    ASSERT_NE(G1_TrailPool.Allocate(G1_TRAIL_CAPACITY), 0u);
    ASSERT_NE(G1_ParticlePool.Allocate(G1_PARTICLE_CAPACITY), 0u);
    ASSERT_NE(G1_DecorationPool.Allocate(G1_DECORATION_CAPACITY), 0u);
    G1_ResetWorld();
    G1_SetViewScale(1.0f);
    G1_SetViewCenter(0.0f, 0.0f);
    G_RGB pal[256] = {};
    // Every texel of the 8 by 8 image holds index 1, so this entry alone colours the texture.
    pal[1] = {63, 63, 63};
    media_test::write_file(dir.file("white.tx"),
                           media_test::texture_file(8, 8, std::vector<uint8_t>(64, 1)));
    ASSERT_TRUE(G_Texture::Load(&white, dir.file("white.tx").c_str(), 1, 1, GL_RGB, pal));
    white_handle = G_TextureHandles.add(&white);
    G1_World.shadow_texture = white_handle;
  }
  void TearDown() override {
    // The handle table was given the address of a fixture member, so the entry goes before that
    // member is destroyed.
    G_TextureHandles.remove(white_handle);
    G1_ResetWorld();
  }
};

TEST_F(EffectsGL, ParticleOverTheFloor) {
  gl_fill_rect(0, 0, 1024, 768, 60, 60, 60);
  G1_Particle p{};
  p.life = 5;
  p.size = 160;  // 10 pixels either side of the head
  p.red = 255;
  p.green = 200;
  p.alpha = 255;
  p.tail = 16;
  p.pos = {0, 0, 0};
  p.vel = {-30, 0, 0};  // flying left: the tail reaches 30 pixels to the right
  G1_AddParticle(p);
  G1_Particle waiting = p;
  waiting.delay = 3;
  waiting.pos = {-200, 0, 0};
  G1_AddParticle(waiting);
  G1_RedrawParticles(G1_GLSink());
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), {255, 200, 0}, 6));
  // 18 pixels right of the head, beyond its 10 pixel half size, so only the tail can colour it.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(530, 384), {255, 200, 0}, 6));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 370), {60, 60, 60}, 6));
  // The delayed particle would be centred here: 512 - 200 = 312.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(312, 384), {60, 60, 60}, 6));  // still waiting
}

TEST_F(EffectsGL, DecorationAtHalfAlpha) {
  gl_fill_rect(0, 0, 1024, 768, 0, 0, 200);
  G1_AddDecorationI(white_handle, 0, 0, 0, 255, 0, 0, 40, 40);
  G1_AddDecorationI(white_handle, 0, -700, 0, 0, 255, 0, 40, 40);  // wholly left: culled
  G1_RedrawDecorations(G1_GLSink());
  // Half of each colour: red 255 / 2 is about 128, and the blue floor keeps 200 / 2 = 100.
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 384), {128, 0, 100}, 6));
  EXPECT_TRUE(gl_pixel_near(gl_read_virtual(512, 420), {0, 0, 200}, 6));
}

TEST_F(EffectsGL, TrailSolidOnItsCentreLine) {
  gl_fill_rect(0, 0, 1024, 768, 0, 0, 0);
  G1_Trail& t = *G1_LiveTrail(G1_GetAndInitTrail(1));
  // The two segments span columns 412 to 612, so column 512 lies midway.
  for (float x : {-100.0f, 100.0f}) {
    G1_TrailSeg s{};
    s.centre = {x, 0, 0};
    s.half_width = {0, 60, 0};  // 30 pixels up and down the screen
    s.green = 255;
    s.alpha = 255;
    s.life = 2;
    G1_AddTrailSeg(t, s);
  }
  G1_RedrawTrails(G1_GLSink());
  const GL_Pixel centre = gl_read_virtual(512, 384);
  // 27 of 30 pixels out leaves about a tenth of the green, near 25, hence the bounds 0 and 60.
  const GL_Pixel near_edge = gl_read_virtual(512, 384 + 27);
  EXPECT_TRUE(gl_pixel_near(centre, {0, 255, 0}, 8)) << centre;
  EXPECT_LT(near_edge.g, 60) << near_edge;
  EXPECT_GT(near_edge.g, 0) << near_edge;
}

}  // namespace
