/*
 * Builds, scatters and draws flat quads on the floor. G1_BuildDecoration works the corners out
 * once and stores them in world coordinates, so drawing needs no angle or size, just a projection
 * of four points. G1_ClearMap empties the effect pools first and then fills the decoration pool
 * through G1_AddDecoration. G1_RedrawDecorations walks that pool and looks the texture handles up
 * again on each pass.
 */
#include "game/decorations.h"

#include "engine/maths.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "game/draw_sink.h"
#include "game/effects_passes.h"
#include "game/effects_random.h"
#include "game/resource_load.h"
#include "game/world.h"
#include "script/space.h"

void G1_BuildDecoration(G1_Decoration& d, int32_t x, int32_t y, uint32_t texture, float angle,
                        uint8_t red, uint8_t green, uint8_t blue, float half_width,
                        float half_height) {
  const G_Texture* tex = G_TextureHandles.find(texture);
  // Written as not above 0 so that a NaN also takes the texture's size. A u_step of 0.015625 gives
  // a half width of 64.
  if (!(half_width > 0.0f)) half_width = tex && tex->u_step != 0.0f ? 1.0f / tex->u_step : 0.0f;
  if (!(half_height > 0.0f)) half_height = tex && tex->v_step != 0.0f ? 1.0f / tex->v_step : 0.0f;
  const float r = float(double(angle) * 0.017453292519943295);
  Matrix rot, move, m;
  // The turn comes before the move, so the quad turns about its own centre and not about the map's
  // origin.
  MatRotationZ(rot, r);
  MatTranslation(Vector{float(x), float(y), 0.0f}, move);
  MatMul(rot, move, m);
  const Vector corners[4] = {{-half_width, -half_height, 0.0f},
                             {half_width, -half_height, 0.0f},
                             {half_width, half_height, 0.0f},
                             {-half_width, half_height, 0.0f}};
  float out[8];
  for (int i = 0; i < 4; ++i) {
    Vector c;
    MatTransformPoint(m, corners[i], c);
    out[2 * i] = c.x;
    out[2 * i + 1] = c.y;
  }
  d.texture = texture;
  for (int i = 0; i < 8; ++i) d.corners[i] = out[i];
  d.red = red;
  d.green = green;
  d.blue = blue;
}

uint32_t G1_AddDecoration(int32_t x, int32_t y, uint32_t texture, float angle, uint8_t red,
                          uint8_t green, uint8_t blue, float half_width, float half_height) {
  const uint32_t rec = G1_GetDecoration();
  if (!rec) return 0;
  G1_BuildDecoration(G1_DecorationPool.at(G1_DecorationPool.index_of(rec))->payload, x, y,
                     texture, angle, red, green, blue, half_width, half_height);
  return arrList<G1_Decoration>::handle_of(rec);
}

uint32_t G1_AddDecorationI(uint32_t texture, int32_t angle, int32_t x, int32_t y, uint8_t red,
                           uint8_t green, uint8_t blue, float half_width, float half_height) {
  return G1_AddDecoration(x, y, texture, float(angle), red, green, blue, half_width, half_height);
}

void G1_ResetEffectPools() {
  G1_DecorationPool.Reset();
  G1_ParticlePool.Reset();
  G1_BloodPool.Reset();
  // A trail an entity still points at must not look like the entity's own.
  G1_ForEachEffect(G1_TrailPool, [](G1_Trail& t) { t.owner = 0; });
  // Must follow the walk above, which would find no trails in an emptied pool.
  G1_TrailPool.Reset();
}

void G1_ClearMap(uint32_t textures, int32_t count, int32_t texture_count) {
  CT_Stub trace("G1_ClearMap");
  G1_ResetEffectPools();
  const int32_t cs = G1_World.map_cell_size;
  // In 64 bits: the span of the map in world units, for any constants.
  const int64_t span_y = int64_t(cs) * G1_World.map_dim_y;
  const int64_t span_x = int64_t(cs) * G1_World.map_dim_x;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t angle = G1_DrawMod(360);
    // Each channel is either 0 or 255, which gives eight tints, black among them.
    const uint8_t red = uint8_t(G1_DrawMod(2) * 255);
    const uint8_t green = uint8_t(G1_DrawMod(2) * 255);
    const uint8_t blue = uint8_t(G1_DrawMod(2) * 255);
    // The index is a draw's remainder, never negative (a negative count
    // picks among as many handles as a positive one). A null array gives
    // no texture; the entries are read through the checked script memory.
    const int32_t index = texture_count != 0 ? G1_DrawMod(texture_count) : 0;
    const uint32_t texture =
        textures ? script::ScriptSpace::get().load<uint32_t>(textures + 4u * uint32_t(index)) : 0;
    // The remainder keeps the position inside the map: 100 rows of 64 units give 0 to 6399. A map
    // without extent gives 0.
    const int32_t y = span_y != 0 ? int32_t(int64_t(G1_Draw()) % span_y) : 0;
    const int32_t x = span_x != 0 ? int32_t(int64_t(G1_Draw()) % span_x) : 0;
    // Half-sizes of 0 make the quad take its texture's own size. With the pool full the decoration
    // is dropped and the loop goes on.
    G1_AddDecoration(x, y, texture, float(angle), red, green, blue, 0.0f, 0.0f);
  }
  G1_ResetMapArea();
}

void G1_DrawDecoration(G1_DrawSink& sink, const G1_Decoration& d) {
  const G1_View& v = G1_World.view;
  float c[8];
  for (int i = 0; i < 8; ++i) c[i] = d.corners[i];
  bool all_left = true, all_right = true;
  // All four corners must lie beyond the same edge, so a quad wider than the view is still drawn.
  // Top and bottom are not tested here.
  for (int i = 0; i < 4; ++i) {
    all_left = all_left && c[2 * i] < v.left;
    all_right = all_right && c[2 * i] > v.right;
  }
  if (all_left || all_right) return;
  const uint8_t r = d.red, g = d.green, b = d.blue;
  static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
  DS_Vertex q[4];
  for (int i = 0; i < 4; ++i) {
    const G1_ScreenPoint p = G1_Project(c[2 * i], c[2 * i + 1], 0.0f);
    q[i] = {p.x, p.y, 0.0f, kU[i], kV[i], r, g, b, 128};
  }
  sink.Quad(q);
}

void G1_RedrawDecorations(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawDecorations");
  // One state per run of decorations with the same texture.
  G_Texture* bound = nullptr;
  G1_ForEachEffect(G1_DecorationPool, [&](const G1_Decoration& d) {
    // A decoration whose texture is not loaded has nothing to show.
    G_Texture* texture = G_TextureHandles.find(d.texture);
    if (!texture) return;
    // bound starts null and texture is not null here, so the first quad drawn gets its state set.
    if (texture != bound) sink.SetState(G1_EffectPassState(texture, false));
    bound = texture;
    G1_DrawDecoration(sink, d);
  });
  sink.Flush();
}
