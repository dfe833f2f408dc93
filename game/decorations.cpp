#include "game/decorations.h"

#include "engine/maths.h"
#include "engine/texture.h"
#include "engine/trace.h"
#include "game/resource_load.h"

void G1_BuildDecoration(G1_Decoration& d, int32_t x, int32_t y, uint32_t texture, float angle,
                        uint8_t red, uint8_t green, uint8_t blue, float half_width,
                        float half_height) {
  const G_Texture* tex = G_TextureHandles.find(texture);
  if (!(half_width > 0.0f)) half_width = tex && tex->u_step != 0.0f ? 1.0f / tex->u_step : 0.0f;
  if (!(half_height > 0.0f)) half_height = tex && tex->v_step != 0.0f ? 1.0f / tex->v_step : 0.0f;
  const float r = float(double(angle) * 0.017453292519943295);
  Matrix rot, move, m;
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
