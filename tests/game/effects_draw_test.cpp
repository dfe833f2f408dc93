// The effect passes through the recording sink: the state each pass draws
// in, and the corners, colours and depths of blood spots, particles, trails
// and decorations.
#include <gtest/gtest.h>

#include "effects_fixture.h"
#include "engine/trace.h"
#include "game/decorations.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/trails.h"

namespace {

struct Corner {
  float x, y;
};

void expect_corners(const RecordedOp& q, std::initializer_list<Corner> want, const char* what) {
  int i = 0;
  for (const Corner& c : want) {
    EXPECT_FLOAT_EQ(q.v[i].x, c.x) << what << " corner " << i;
    EXPECT_FLOAT_EQ(q.v[i].y, c.y) << what << " corner " << i;
    ++i;
  }
}

TEST_F(EffectsDrawTest, BloodSpotsInOneListOverTheShadowTexture) {
  // At (100, 50): screen (612, 409); half-diagonals (2, 0) and (0, 2) times 4.
  G1_BloodSpot b = G1_BloodFromScript(100, 50, 8, 0, 0, 150);
  G1_SpawnBlood(b);
  G1_BloodSpot waiting = b;
  waiting.delay_steps = 1;
  G1_SpawnBlood(waiting);
  G1_BloodSpot off = b;
  off.x = 700;  // 512 + 700 - 8 is past the right edge
  G1_SpawnBlood(off);
  G1_BloodSpot edge = b;
  edge.x = 512;  // centred on the right edge: still drawn
  G1_SpawnBlood(edge);
  G1_RedrawBlood(sink);

  ASSERT_EQ(sink.ops.front().kind, RecordedOp::State);
  const DS_State& s = sink.ops.front().state;
  EXPECT_EQ(s.texture, &texture);
  EXPECT_EQ(s.blend, DS_Blend::Alpha);
  EXPECT_FALSE(s.depth_test);
  EXPECT_EQ(s.cull, DS_Cull::Off);
  EXPECT_EQ(sink.ops.back().kind, RecordedOp::Flush);
  EXPECT_EQ(sink.of(RecordedOp::State).size(), 1u);
  ASSERT_EQ(quads().size(), 2u);
  const RecordedOp q = quads()[0];
  expect_corners(q, {{604, 409}, {612, 413}, {620, 409}, {612, 405}}, "blood");
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.v[i].r, 255);
    EXPECT_EQ(q.v[i].g, 0);
    EXPECT_EQ(q.v[i].b, 0);
    EXPECT_EQ(q.v[i].a, 150);
    EXPECT_EQ(q.v[i].u, u[i]);
    EXPECT_EQ(q.v[i].v, v[i]);
  }
  EXPECT_FLOAT_EQ(quads()[1].v[0].x, 1024 - 8);

  // No shadow texture: the same spots, untextured.
  G1_World.shadow_texture = 0;
  sink.clear();
  G1_RedrawBlood(sink);
  EXPECT_EQ(sink.ops.front().state.texture, nullptr);
  EXPECT_EQ(quads().size(), 2u);
}

TEST_F(EffectsDrawTest, ParticleStreaksPointAlongTheirFlight) {
  G1_Particle p{};
  p.life = 5;
  p.size = 40;  // w = 40 >> 4 = 2 pixels
  p.red = 10;
  p.green = 20;
  p.blue = 30;
  p.alpha = 40;
  p.tail = 16;  // the tail end lies one step's velocity back
  // Flying right: head (612, 409) at world (100, 50, 0), tail end (592, 409).
  p.pos = {100, 50, 0};
  p.vel = {20, 0, 0};
  G1_AddParticle(p);
  // Flying up the screen: z falls; head (612, 409), tail end (612, 409 + 16 x 0.875).
  G1_Particle up = p;
  up.vel = {0, 0, -16};
  G1_AddParticle(up);
  // A size below 16 draws a sliver one pixel wide; a waiting one draws nothing.
  G1_Particle thin = p;
  thin.size = 15;
  thin.vel = {-20, 0, 0};
  G1_AddParticle(thin);
  G1_Particle waiting = p;
  waiting.delay = 2;
  G1_AddParticle(waiting);
  G1_RedrawParticles(sink);

  const DS_State& s = sink.ops.front().state;
  EXPECT_EQ(s.texture, &texture);
  EXPECT_EQ(s.blend, DS_Blend::Alpha);
  EXPECT_TRUE(s.depth_test);
  EXPECT_FALSE(s.depth_write);
  ASSERT_EQ(quads().size(), 3u);
  // The first corner lies w + 1 from the head, the third w.
  expect_corners(quads()[0], {{612, 406}, {614, 409}, {612, 411}, {590, 409}}, "right");
  expect_corners(quads()[1], {{609, 409}, {612, 407}, {614, 409}, {612, 425}}, "up");
  expect_corners(quads()[2], {{612, 408}, {612, 409}, {612, 409}, {632, 409}}, "sliver");
  for (const RecordedOp& q : quads())
    for (const DS_Vertex& v : q.v) {
      EXPECT_EQ(+v.z, 50.0f);  // the depth is the world y
      EXPECT_EQ(v.r, 10);
      EXPECT_EQ(v.g, 20);
      EXPECT_EQ(v.b, 30);
      EXPECT_EQ(v.a, 40);
    }
}

G1_TrailSeg seg(float x, uint8_t alpha, uint8_t thin = 0) {
  G1_TrailSeg s{};
  s.centre = {x, 40, 0};
  s.half_width = {0, 8, 0};
  s.red = uint8_t(x);
  s.green = 2;
  s.blue = 3;
  s.alpha = alpha;
  s.width_factor = s.alpha_factor = s.width_decay = s.alpha_decay = 1.0f;
  s.life = 5;
  s.thin = thin;
  return s;
}

TEST_F(EffectsDrawTest, TrailRibbonsFadeToBothEdges) {
  G1_Trail& t = *G1_LiveTrail(G1_GetAndInitTrail(1));
  G1_AddTrailSeg(t, seg(10, 200));
  G1_AddTrailSeg(t, seg(20, 100));
  G1_RedrawTrails(sink);
  const DS_State& s = sink.ops.front().state;
  EXPECT_EQ(s.texture, nullptr);
  EXPECT_EQ(s.blend, DS_Blend::Alpha);
  EXPECT_TRUE(s.depth_test);
  EXPECT_FALSE(s.depth_write);
  ASSERT_EQ(quads().size(), 2u);
  // Centre at y 40 is screen 404; the half-width of 8 moves it 4 pixels.
  expect_corners(quads()[0], {{522, 404}, {522, 408}, {532, 408}, {532, 404}}, "plus");
  expect_corners(quads()[1], {{522, 404}, {522, 400}, {532, 400}, {532, 404}}, "minus");
  for (const RecordedOp& q : quads()) {
    EXPECT_EQ(q.v[0].a, 200);  // solid on the centre line
    EXPECT_EQ(q.v[1].a, 0);    // clear at the edges
    EXPECT_EQ(q.v[2].a, 0);
    EXPECT_EQ(q.v[3].a, 100);
    EXPECT_EQ(q.v[0].r, 10);  // each end in its own segment's colour
    EXPECT_EQ(q.v[2].r, 20);
    EXPECT_EQ(q.v[0].z, 40.0f);
  }
  EXPECT_EQ(quads()[0].v[1].z, 48.0f);  // each vertex's depth is its own world y
  EXPECT_EQ(quads()[1].v[1].z, 32.0f);

  // A thin link: a band 2 pixels down, one deeper.
  sink.clear();
  t.segs[t.head].thin = 0;
  t.segs[(t.head + 31) % 32].thin = 1;
  G1_DrawTrail(sink, t);
  ASSERT_EQ(quads().size(), 1u);
  expect_corners(quads()[0], {{522, 404}, {522, 406}, {532, 406}, {532, 404}}, "thin");
  EXPECT_EQ(quads()[0].v[1].z, 41.0f);
  EXPECT_EQ(quads()[0].v[2].a, 100);

  // A single live segment draws nothing; 32 live ones draw 31 links, the
  // newest not joined back to the oldest.
  G1_InitTrail(t, 1);
  G1_AddTrailSeg(t, seg(10, 200));
  sink.clear();
  G1_DrawTrail(sink, t);
  EXPECT_TRUE(quads().empty());
  for (int i = 1; i < 40; ++i) G1_AddTrailSeg(t, seg(float(i), 200));
  sink.clear();
  G1_DrawTrail(sink, t);
  ASSERT_EQ(quads().size(), 62u);
  EXPECT_EQ(quads().front().v[0].r, 8);   // the oldest of the ring
  EXPECT_EQ(quads().back().v[3].r, 39);   // the newest
  // A dead segment in the middle breaks the ribbon into two runs.
  t.segs[(t.head + 16) % 32].life = 0;
  sink.clear();
  G1_DrawTrail(sink, t);
  EXPECT_EQ(quads().size(), 58u);
  // A head a script wrote outside the ring draws as the ring position it
  // names (a negative head counts back from 32).
  const std::vector<RecordedOp> before = quads();
  t.head -= 32;
  sink.clear();
  G1_DrawTrail(sink, t);
  ASSERT_EQ(quads().size(), before.size());
  EXPECT_EQ(quads().front().v[0].r, before.front().v[0].r);
  EXPECT_EQ(quads().back().v[3].r, before.back().v[3].r);
}

TEST_F(EffectsDrawTest, TrailOutlivesItsOwnersGraphic) {
  // The owner is only compared, never read: with the graphic back in its
  // pool (and its payload scribbled over) the trail fades and draws its own
  // segments, then goes.
  const uint32_t rec = G1_GraphicPool.Get();
  const uint32_t graphic = arrList<G1_Graphic>::handle_of(rec);
  G1_Trail& t = *G1_LiveTrail(G1_GetAndInitTrail(graphic));
  G1_AddTrailSeg(t, seg(10, 200));
  G1_AddTrailSeg(t, seg(20, 200));
  t.segs[1].life = t.segs[2].life = 2;
  G1_GraphicPool.Release(graphic);
  std::memset(G1_GraphicPool.payload(graphic), 0xEE, sizeof(G1_Graphic));
  G1_ProcessTrails();
  G1_RedrawTrails(sink);
  EXPECT_EQ(quads().size(), 2u);
  G1_ProcessTrails();
  G1_ProcessTrails();
  EXPECT_TRUE(used(G1_TrailPool).empty());
  EXPECT_EQ(+G1_TrailPool.payload(arrList<G1_Trail>::handle_of(G1_TrailPool.record(0)))->owner, 0u);
}

TEST_F(EffectsDrawTest, DecorationsCulledOnXOnly) {
  // The view spans x from -512 to 512.
  struct Case {
    int32_t x, y;
    bool drawn;
  } cases[] = {
      {0, 0, true},
      {-540, 0, true},     // straddles the left edge (-604 .. -476)
      {-580, 0, false},    // wholly left (-644 .. -516)
      {580, 0, false},     // wholly right
      {540, 0, true},
      {0, 5000, true},     // far below the screen: drawn and clipped
  };
  for (const Case& c : cases) {
    G1_DecorationPool.Reset();
    sink.clear();
    ASSERT_NE(G1_AddDecorationI(texture_handle, 0, c.x, c.y, 10, 20, 30, 0, 0), 0u);
    G1_RedrawDecorations(sink);
    EXPECT_EQ(quads().size(), c.drawn ? 1u : 0u) << c.x << ", " << c.y;
  }
  // The corners in order at depth 0, tinted, at alpha 128.
  G1_DecorationPool.Reset();
  sink.clear();
  G1_AddDecorationI(texture_handle, 0, 100, 40, 10, 20, 30, 16, 8);
  G1_RedrawDecorations(sink);
  const DS_State& s = sink.ops.front().state;
  EXPECT_EQ(s.texture, &texture);
  EXPECT_EQ(s.blend, DS_Blend::Alpha);
  EXPECT_FALSE(s.depth_test);
  ASSERT_EQ(quads().size(), 1u);
  expect_corners(quads()[0], {{596, 400}, {628, 400}, {628, 408}, {596, 408}}, "decoration");
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    const DS_Vertex x = quads()[0].v[i];
    EXPECT_EQ(+x.z, 0.0f);
    EXPECT_EQ(x.u, u[i]);
    EXPECT_EQ(x.v, v[i]);
    EXPECT_EQ(x.r, 10);
    EXPECT_EQ(x.g, 20);
    EXPECT_EQ(x.b, 30);
    EXPECT_EQ(x.a, 128);
  }
  // A decoration whose texture is not loaded shows nothing.
  sink.clear();
  G_Texture gone;
  const uint32_t dead = G_TextureHandles.add(&gone);
  G_TextureHandles.remove(dead);
  G1_AddDecorationI(dead, 0, 0, 0, 1, 1, 1, 10, 10);
  G1_RedrawDecorations(sink);
  EXPECT_EQ(quads().size(), 1u);
}

}  // namespace

namespace {

// Every traced pass pushes its name: with the trace full it throws the
// overflow before it changes anything.
TEST_F(EffectsDrawTest, TracedPassesStopOnAFullTrace) {
  G1_SpawnBlood(G1_BloodFromScript(0, 0, 8, 0, 0, 1));
  G1_AddDecorationI(texture_handle, 0, 0, 0, 1, 1, 1, 4, 4);
  struct Pass {
    const char* name;
    void (*run)(RecordingSink&);
  } passes[] = {
      {"G1_ProcessParticles", [](RecordingSink&) { G1_ProcessParticles(); }},
      {"G1_ProcessBlood", [](RecordingSink&) { G1_ProcessBlood(); }},
      {"G1_ProcessTrails", [](RecordingSink&) { G1_ProcessTrails(); }},
      {"G1_ClearMap", [](RecordingSink&) { G1_ClearMap(0, 0, 0); }},
      {"G1_RedrawBlood", [](RecordingSink& s) { G1_RedrawBlood(s); }},
      {"G1_RedrawParticles", [](RecordingSink& s) { G1_RedrawParticles(s); }},
      {"G1_RedrawTrails", [](RecordingSink& s) { G1_RedrawTrails(s); }},
      {"G1_RedrawDecorations", [](RecordingSink& s) { G1_RedrawDecorations(s); }},
  };
  for (const Pass& p : passes) {
    CT_ResetTrace();
    p.run(sink);
    EXPECT_EQ(CT_TraceDepth, 0);
    EXPECT_STREQ(CT_TraceStack[0].name, p.name);
    for (int i = 0; i < CT_TRACE_SIZE; ++i) CT_Enter("filler");
    sink.clear();
    EXPECT_THROW(p.run(sink), CT_Error*) << p.name;
    EXPECT_TRUE(sink.ops.empty()) << p.name;
  }
  CT_ResetTrace();
  EXPECT_EQ(used(G1_DecorationPool).size(), 0u);  // emptied by the map reset that ran
  EXPECT_EQ(G1_BloodStepCounter, 1u);             // the blocked pass did not count
}

}  // namespace

namespace {

// The used lists' links lie in script memory. A link a script pointed at no
// record ends the walk there, with nothing outside the pool read or written;
// a loop written into the links ends too.
TEST_F(EffectsDrawTest, WalksEndWhereAScriptBrokeTheLinks) {
  auto set_next = [](auto& pool, uint32_t handle, uint32_t next) {
    auto* rec = pool.at(pool.index_of(pool.record_of(handle)));
    arrLink link = rec->link;
    link.next_used = next;
    rec->link = link;
  };
  G1_Particle p{};
  p.life = 10;
  p.size = 40;
  p.alpha = 99;
  p.pos = {0, 0, -100};
  const uint32_t a = G1_AddParticle(p), b = G1_AddParticle(p), c = G1_AddParticle(p);
  set_next(G1_ParticlePool, a, G1_ParticlePool.record(1) + 5);  // inside b, not a record
  // The bytes just before the particle array (the end of the blood pool's).
  script::ScriptSpace& space = script::ScriptSpace::get();
  uint8_t* before = space.host(G1_ParticlePool.records - 62, 62);
  std::vector<uint8_t> kept(before, before + 62);
  G1_ProcessParticles();
  G1_RedrawParticles(sink);
  EXPECT_EQ(std::vector<uint8_t>(before, before + 62), kept);
  EXPECT_EQ(at(G1_ParticlePool, a).life, 9);
  EXPECT_EQ(at(G1_ParticlePool, b).life, 10);
  EXPECT_EQ(at(G1_ParticlePool, c).life, 10);
  EXPECT_EQ(quads().size(), 1u);

  // Two trails whose links a script turned into a ring: the passes and the
  // map reset end.
  G1_TrailSeg s{};
  s.centre = {0, 40, 0};
  s.half_width = {0, 8, 0};
  s.alpha = 200;
  s.width_factor = s.alpha_factor = s.width_decay = s.alpha_decay = 1.0f;
  s.life = 50;
  const uint32_t t1 = G1_GetAndInitTrail(1), t2 = G1_GetAndInitTrail(2);
  for (uint32_t t : {t1, t2}) {
    G1_AddTrailSeg(*G1_LiveTrail(t), s);
    G1_AddTrailSeg(*G1_LiveTrail(t), s);
  }
  set_next(G1_TrailPool, t2, G1_TrailPool.record_of(t1));
  G1_ProcessTrails();
  sink.clear();
  G1_RedrawTrails(sink);
  EXPECT_LE(quads().size(), size_t(2 * G1_TRAIL_CAPACITY));
  G1_ResetEffectPools();
  EXPECT_EQ(+G1_TrailPool.payload(t1)->owner, 0u);
  EXPECT_EQ(+G1_TrailPool.payload(t2)->owner, 0u);
  EXPECT_TRUE(used(G1_TrailPool).empty());
}

}  // namespace
