/*
 * Keeps blood spots as pool records that wait, grow and then fade. G1_SpawnBlood copies a
 * description into a record, G1_ProcessBlood steps the spots and gives back those whose life has
 * reached 0, and G1_RedrawBlood draws the rest. A spot's life is also its alpha, so fading and
 * dying are one countdown.
 */
#include "game/effects_blood.h"

#include "engine/trace.h"
#include "game/draw_sink.h"
#include "game/effects_passes.h"
#include "game/resource_load.h"
#include "game/world.h"

uint32_t G1_BloodStepCounter = 0;

uint32_t G1_SpawnBlood(const G1_BloodSpot& description) {
  uint32_t rec = G1_GetBloodSpot();
  if (!rec) return 0;
  // The whole payload is replaced, so nothing of the record's former use remains.
  G1_BloodPool.at(G1_BloodPool.index_of(rec))->payload = description;
  return arrList<G1_BloodSpot>::handle_of(rec);
}

G1_BloodSpot G1_BloodFromScript(float x, float y, uint8_t b1, uint8_t b2, uint8_t b3,
                                uint8_t b4) {
  // In float, as the ratio reads: the byte -4 makes the denominator 0, and
  // then the spot gets no extent instead of a division fault.
  const float denominator = float(int8_t(b2)) + 4.0f;
  // The multiplier starts at 4 and gains 1 per growth step, so dividing by b2 + 4 makes the
  // half-diagonal end at b1 for a b2 of 0 to 127: b1 24 and b2 8 give 2, drawn as 8 at first and
  // 24 after eight steps.
  const float size = denominator != 0.0f ? float(int8_t(b1)) / denominator : 0.0f;
  G1_BloodSpot b;
  b.life = b4;
  b.x = x;
  b.y = y;
  b.diag1_x = size;
  b.diag1_y = 0.0f;
  b.diag2_x = 0.0f;
  b.diag2_y = size;
  b.size_x = 4;
  b.size_y = 4;
  b.grow_steps = b2;
  b.delay_steps = b3;
  return b;
}

void G1_UpdateBloodSpot(G1_BloodSpot& b) {
  if (b.life == 0) return;
  if (b.delay_steps != 0) {
    b.delay_steps = uint8_t(b.delay_steps - 1);
  } else if (b.grow_steps != 0) {
    b.grow_steps = uint8_t(b.grow_steps - 1);
    b.size_x = uint8_t(b.size_x + 1);
    b.size_y = uint8_t(b.size_y + 1);
  } else if ((G1_BloodStepCounter & 3u) == 0) {
    // One pass in four fades, so a life of 128 lasts about 512 passes.
    b.life = uint8_t(b.life - 1);
  }
}

void G1_ProcessBlood() {
  CT_Stub trace("G1_ProcessBlood");
  G1_UpdateEffects(G1_BloodPool, [](G1_BloodSpot& b) {
    G1_UpdateBloodSpot(b);
    return b.life != 0;
  });
  // Counted after the walk, so all spots of one pass see the same value.
  ++G1_BloodStepCounter;
}

void G1_DrawBloodSpot(G1_DrawSink& sink, const G1_BloodSpot& b) {
  if (b.delay_steps != 0) return;
  const G1_View& v = G1_World.view;
  const float mx = float(b.size_x), my = float(b.size_y);
  const float hx0 = mx * b.diag1_x * v.scale;
  const float hy0 = my * b.diag1_y * v.tilt_cos * v.scale;
  const float hx1 = mx * b.diag2_x * v.scale;
  const float hy1 = my * b.diag2_y * v.tilt_cos * v.scale;
  const G1_ScreenPoint c = G1_Project(b.x, b.y, 0.0f);
  const float sx = c.x, sy = c.y;
  if (sx - hx0 > 1024.0f || sx + hx0 < 0.0f || sy - hy0 > 768.0f || sy + hy0 < 0.0f ||
      sx - hx1 > 1024.0f || sx + hx1 < 0.0f || sy - hy1 > 768.0f || sy + hy1 < 0.0f)
    return;
  const uint8_t a = b.life;
  // The ends of the two diagonals alternate, so the corners run round the outline and do not
  // cross.
  const DS_Vertex q[4] = {{sx - hx0, sy - hy0, 0, 0, 0, 255, 0, 0, a},
                          {sx + hx1, sy + hy1, 0, 1, 0, 255, 0, 0, a},
                          {sx + hx0, sy + hy0, 0, 1, 1, 255, 0, 0, a},
                          {sx - hx1, sy - hy1, 0, 0, 1, 255, 0, 0, a}};
  sink.Quad(q);
}

void G1_RedrawBlood(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawBlood");
  // Without a shadow texture the spots are drawn as plain colour.
  sink.SetState(G1_EffectPassState(G_TextureHandles.find(G1_World.shadow_texture), false));
  G1_ForEachEffect(G1_BloodPool, [&](const G1_BloodSpot& b) { G1_DrawBloodSpot(sink, b); });
  sink.Flush();
}
