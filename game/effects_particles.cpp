/*
 * Spawns, moves and draws short-lived streaks that can leave blood where they land.
 * G1_SpawnParticles picks a count and has G1_MakeParticle turn the description into that many
 * randomly varied particles, which G1_AddParticle copies into the pool. G1_ProcessParticles steps
 * them and releases those whose life is 0, whether it ran out in the air or ended on the floor.
 * The floor is z 0 and the air above it has negative z.
 */
#include "game/effects_particles.h"

#include <algorithm>
#include <cmath>

#include "engine/trace.h"
#include "game/draw_sink.h"
#include "game/effects_passes.h"
#include "game/resource_load.h"
#include "game/world.h"
#include "game/effects_blood.h"
#include "game/effects_random.h"

namespace {

// A spread of s world units: (draw mod 1000) x 0.001 x 2s - s.
float spread(uint8_t s) {
  // The draw gives 0 to 999, so a spread of 5 yields -5 up to 4.99.
  return float(G1_DrawMod(1000)) * 0.001f * float(2 * int32_t(s)) - float(s);
}

// base + (draw mod (2s + 1)) - s, clamped to lo..hi.
int32_t spread_value(int32_t base, int32_t s, int32_t lo, int32_t hi) {
  // A base of 10 with s 3 gives 7 to 13. Results past a limit land on the limit.
  return std::clamp(base + G1_DrawMod(2 * s + 1) - s, lo, hi);
}

uint8_t spread_byte(uint8_t base, uint8_t s) {
  return uint8_t(spread_value(base, s, 0, 255));
}

Vector add(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector scaled(Vector a, float k) { return {a.x * k, a.y * k, a.z * k}; }

Vector transform_point(const Matrix& m, Vector p) {
  Vector out;
  MatTransformPoint(m, p, out);
  return out;
}

// The direction v through m: the images of the three basis points less the
// image of the origin, weighted by v's components.
Vector transform_direction(const Matrix& m, Vector v) {
  // Taking the origin's image away removes the matrix's translation, so a velocity is turned and
  // scaled but not moved.
  const Vector o = transform_point(m, {0, 0, 0});
  const Vector bx = sub(transform_point(m, {1, 0, 0}), o);
  const Vector by = sub(transform_point(m, {0, 1, 0}), o);
  const Vector bz = sub(transform_point(m, {0, 0, 1}), o);
  return add(add(scaled(bx, v.x), scaled(by, v.y)), scaled(bz, v.z));
}

Vector from3(Vector3f v) { return {v.x, v.y, v.z}; }
Vector3f to3(Vector v) { return {v.x, v.y, v.z}; }

}  // namespace

uint32_t G1_AddParticle(const G1_Particle& particle) {
  uint32_t rec = G1_GetParticle();
  if (!rec) return 0;
  G1_ParticlePool.at(G1_ParticlePool.index_of(rec))->payload = particle;
  return arrList<G1_Particle>::handle_of(rec);
}

G1_Particle G1_MakeParticle(const G1_SpawnParticleInfo& info) {
  const Matrix m = info.placement;
  Vector v = transform_direction(m, info.velocity);
  Vector p = transform_point(m, info.start);
  // The spreads are added after the transform, so they run along the world axes however the
  // placement is turned.
  v.x += spread(info.velocity_spread[0]);
  v.y += spread(info.velocity_spread[1]);
  v.z += spread(info.velocity_spread[2]);
  p.x += spread(info.start_spread[0]);
  p.y += spread(info.start_spread[1]);
  p.z += spread(info.start_spread[2]);

  G1_Particle q;
  q.life = spread_byte(info.life, info.life_spread);
  q.size = spread_byte(info.size, info.size_spread);
  q.gravity = spread_byte(info.gravity, info.gravity_spread);
  q.blood_stretch = spread_byte(info.blood_stretch, info.blood_stretch_spread);
  q.red = spread_byte(info.red, info.red_spread);
  q.green = spread_byte(info.green, info.green_spread);
  q.blue = spread_byte(info.blue, info.blue_spread);
  q.alpha = spread_byte(info.alpha, info.alpha_spread);
  q.tail = int8_t(spread_value(info.tail, info.tail_spread, -127, 127));
  q.alpha_decay = spread_byte(info.alpha_decay, info.alpha_decay_spread);
  q.size_decay = spread_byte(info.size_decay, info.size_decay_spread);
  q.tail_decay = spread_byte(info.tail_decay, info.tail_decay_spread);
  q.delay = spread_byte(info.delay, info.delay_spread);

  // The head starts ahead of P by the tail's length, so the streak's tail
  // begins at P.
  const Vector pos = add(p, scaled(v, float(q.tail) * 0.0625f));
  q.pos = to3(pos);
  q.vel = to3(v);
  q.start = to3(pos);
  q.blood_distance = info.blood_distance;
  return q;
}

void G1_SpawnParticles(const G1_SpawnParticleInfo& info, int32_t min, int32_t max) {
  // In 64 bits: min and max come from scripts and the span may not fit 32.
  const int64_t k = int64_t(max) - int64_t(min) + 1;
  int64_t count = min;
  // With min 3 and max 6, k is 4 and count 3 to 6. A max of min - 1 makes k 0, which cannot be
  // divided by, so count stays min. A count below 1 spawns nothing.
  if (k != 0) count += int64_t(G1_Draw()) % k;
  for (int64_t i = 0; i < count; ++i) G1_AddParticle(G1_MakeParticle(info));
}

void G1_UpdateParticle(G1_Particle& p) {
  if (p.life == 0) return;
  if (p.delay != 0) {
    p.delay = uint8_t(p.delay - 1);
    return;
  }
  const Vector vel = from3(p.vel);
  // Moves by the old velocity; gravity is added below and takes effect in the next step.
  Vector pos = add(from3(p.pos), vel);
  p.pos = to3(pos);

  if (pos.z <= 0.0f) {  // still in the air
    // Stops at 0, as the unsigned byte would otherwise wrap round to a high value.
    p.size = p.size >= p.size_decay ? uint8_t(p.size - p.size_decay) : 0;
    p.alpha = p.alpha >= p.alpha_decay ? uint8_t(p.alpha - p.alpha_decay) : 0;
    // Signed against the decay: a negative tail becomes 0, whatever the decay.
    const int32_t tail = p.tail, decay = p.tail_decay;
    p.tail = tail >= decay ? int8_t(tail - decay) : int8_t(0);
    Vector3f v = p.vel;
    // Positive z points down, so gravity adds to it: 16 is one unit per step.
    v.z += float(p.gravity) * 0.0625f;
    p.vel = v;
    p.life = uint8_t(p.life - 1);
    return;
  }

  // Landed.
  if (p.blood_stretch != 0) {
    // Goes back to where the particle was before this step, since pos already lies below the
    // floor.
    const Vector pre = sub(pos, vel);
    const Vector d = sub(pre, from3(p.start));
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const float bd = float(p.blood_distance);
    // Squares are compared to save the root. Blood needs a distance from the start above
    // blood_distance and below 500 units. The pool is asked after that, so a rejected landing
    // takes no record.
    if (d2 > bd * bd && d2 < 250000.0f) {
      if (uint32_t rec = G1_GetBloodSpot()) {
        p.pos = to3(pre);
        const float s = float(p.gravity) * 0.0625f;
        G1_BloodSpot b;
        b.life = p.alpha;
        b.x = pre.x;
        b.y = pre.y;
        // The sign follows the flight, so the stretch added below lengthens the half-diagonal
        // instead of cancelling it.
        b.diag1_x = vel.x < 0.0f ? -s : s;
        b.diag1_y = 0.0f;
        b.diag2_x = 0.0f;
        b.diag2_y = vel.y < 0.0f ? -s : s;
        b.size_x = 4;
        b.size_y = 4;
        b.grow_steps = 0;
        b.delay_steps = 0;
        // Stretched along the flight.
        const float c = float(p.blood_stretch) * 0.01625f;
        // The half-diagonal on the flight's main axis takes the stretch. A blood_stretch of 100
        // gives c 1.625, so a vel.y of 2 adds 3.25 to diag2_y.
        if (std::fabs(vel.y) >= std::fabs(vel.x)) {
          b.diag2_x += vel.x * c;
          b.diag2_y += vel.y * c;
        } else {
          b.diag1_x += vel.x * c;
          b.diag1_y += vel.y * c;
        }
        G1_BloodPool.at(G1_BloodPool.index_of(rec))->payload = b;
      }
    }
  }
  // A landed particle dies with or without a blood spot, and G1_ProcessParticles releases it in
  // the same pass.
  p.life = 0;
}

void G1_ProcessParticles() {
  CT_Stub trace("G1_ProcessParticles");
  G1_UpdateEffects(G1_ParticlePool, [](G1_Particle& p) {
    G1_UpdateParticle(p);
    return p.life != 0;
  });
}

void G1_DrawParticle(G1_DrawSink& sink, const G1_Particle& p) {
  if (p.delay != 0) return;
  const Vector pos = from3(p.pos);
  // A tail of 16 reaches back one full step of velocity, 8 half a step.
  const Vector end = sub(pos, scaled(from3(p.vel), float(p.tail) * 0.0625f));
  const G1_ScreenPoint head = G1_Project(pos.x, pos.y, pos.z);
  const G1_ScreenPoint tail = G1_Project(end.x, end.y, end.z);
  const float sx = head.x, sy = head.y, tx = tail.x, ty = tail.y;
  // The shift drops the low four bits: a size of 64 gives a half width of 4 units, and one below
  // 16 gives 0.
  const float w = float(p.size >> 4) * G1_World.view.scale;
  const float z = pos.y;
  const uint8_t r = p.red, g = p.green, b = p.blue, a = p.alpha;
  // The first corner lies one pixel farther out than the third.
  if (std::fabs(ty - sy) < std::fabs(tx - sx)) {  // mostly horizontal
    // Two corners widen the streak across its main screen axis at the head; the other two are tips
    // pushed w beyond head and tail, away from each other.
    const DS_Vertex q[4] = {{sx, sy - w - 1.0f, z, 0, 0, r, g, b, a},
                            {tx > sx ? sx - w : sx + w, sy, z, 1, 0, r, g, b, a},
                            {sx, sy + w, z, 1, 1, r, g, b, a},
                            {tx > sx ? tx + w : tx - w, ty, z, 0, 1, r, g, b, a}};
    sink.Quad(q);
  } else {
    const DS_Vertex q[4] = {{sx - w - 1.0f, sy, z, 0, 0, r, g, b, a},
                            {sx, ty > sy ? sy - w : sy + w, z, 1, 0, r, g, b, a},
                            {sx + w, sy, z, 1, 1, r, g, b, a},
                            {tx, ty > sy ? ty + w : ty - w, z, 0, 1, r, g, b, a}};
    sink.Quad(q);
  }
}

void G1_RedrawParticles(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawParticles");
  // Without a shadow texture the streaks are drawn as plain colour.
  sink.SetState(G1_EffectPassState(G_TextureHandles.find(G1_World.shadow_texture), true));
  G1_ForEachEffect(G1_ParticlePool, [&](const G1_Particle& p) { G1_DrawParticle(sink, p); });
  sink.Flush();
}
