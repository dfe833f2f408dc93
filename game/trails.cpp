#include "game/trails.h"

#include "engine/maths.h"
#include "engine/trace.h"
#include "game/draw_sink.h"
#include "game/effects_passes.h"
#include "game/world.h"

G1_Trail* G1_LiveTrail(uint32_t handle) {
  const int32_t i = G1_TrailPool.index_of(arrList<G1_Trail>::record_of(handle));
  return G1_TrailPool.is_used(i) ? &G1_TrailPool.at(i)->payload : nullptr;
}

uint32_t G1_GetAndInitTrail(uint32_t owner) {
  const uint32_t rec = G1_GetTrail();
  if (!rec) return 0;
  const uint32_t handle = arrList<G1_Trail>::handle_of(rec);
  G1_InitTrail(*G1_LiveTrail(handle), owner);
  return handle;
}

void G1_InitTrail(G1_Trail& trail, uint32_t owner) {
  trail.head = 0;
  for (G1_TrailSeg& s : trail.segs) s.life = 0;
  trail.owner = owner;
}

void G1_AddTrailSeg(G1_Trail& trail, const G1_TrailSeg& segment) {
  // The head is script-visible: keep it inside the ring whatever was written there.
  const int32_t head = int32_t((uint32_t(trail.head) + 1u) % uint32_t(G1_TRAIL_SEGS));
  trail.head = head;
  trail.segs[head] = segment;
}

int32_t G1_FadeTrail(G1_Trail& trail) {
  int32_t alive = 0;
  for (G1_TrailSeg& s : trail.segs) {
    if (s.life == 0) continue;
    // A factor above 1 brightens up to opaque, never past it (however large
    // the product); below 0 or not a number gives 0.
    const float a = float(s.alpha) * s.alpha_factor;
    s.alpha = a >= 255.0f ? uint8_t(255) : a > 0.0f ? uint8_t(M_TruncToInt(a)) : uint8_t(0);
    s.alpha_factor = s.alpha_factor * s.alpha_decay;
    Vector3f hw = s.half_width;
    const float wf = s.width_factor;
    hw.x *= wf;
    hw.y *= wf;
    hw.z *= wf;
    s.half_width = hw;
    s.width_factor = wf * s.width_decay;
    s.life = uint8_t(s.life - 1);
    ++alive;
  }
  return alive;
}

void G1_ProcessTrails() {
  CT_Stub trace("G1_ProcessTrails");
  G1_UpdateEffects(G1_TrailPool, [](G1_Trail& t) {
    if (G1_FadeTrail(t) != 0) return true;
    t.owner = 0;
    return false;
  });
}

namespace {

DS_Vertex at_point(float x, float y, float z, const G1_TrailSeg& s, uint8_t alpha) {
  const G1_ScreenPoint p = G1_Project(x, y, z);
  return {p.x, p.y, p.depth, 0, 0, s.red, s.green, s.blue, alpha};
}

// The centre moved by sign x the half-width, with alpha 0: the ribbon's edge.
DS_Vertex edge(const G1_TrailSeg& s, float sign) {
  const Vector3f c = s.centre, h = s.half_width;
  return at_point(c.x + sign * h.x, c.y + sign * h.y, c.z + sign * h.z, s, 0);
}

DS_Vertex centre(const G1_TrailSeg& s) {
  const Vector3f c = s.centre;
  return at_point(c.x, c.y, c.z, s, s.alpha);
}

}  // namespace

void G1_DrawTrail(G1_DrawSink& sink, const G1_Trail& trail) {
  // The head is script-visible: taken into the ring as G1_AddTrailSeg takes it.
  const uint32_t head = uint32_t(trail.head) % uint32_t(G1_TRAIL_SEGS);
  for (uint32_t i = head + 1; i < head + uint32_t(G1_TRAIL_SEGS); ++i) {
    const G1_TrailSeg& cur = trail.segs[i % G1_TRAIL_SEGS];
    const G1_TrailSeg& next = trail.segs[(i + 1) % G1_TRAIL_SEGS];
    if (cur.life == 0 || next.life == 0) continue;
    const DS_Vertex c = centre(cur), n = centre(next);
    if (cur.thin != 0) {  // a band two pixels high along the centre line
      DS_Vertex c2 = c, n2 = n;
      c2.y += 2.0f;
      c2.z += 1.0f;
      n2.y += 2.0f;
      n2.z += 1.0f;
      const DS_Vertex q[4] = {c, c2, n2, n};
      sink.Quad(q);
      continue;
    }
    // Solid along the centre, fading out to both edges.
    const DS_Vertex plus[4] = {c, edge(cur, 1.0f), edge(next, 1.0f), n};
    const DS_Vertex minus[4] = {c, edge(cur, -1.0f), edge(next, -1.0f), n};
    sink.Quad(plus);
    sink.Quad(minus);
  }
  sink.Flush();
}

void G1_RedrawTrails(G1_DrawSink& sink) {
  CT_Stub trace("G1_RedrawTrails");
  sink.SetState(G1_EffectPassState(nullptr, true));
  G1_ForEachEffect(G1_TrailPool, [&](const G1_Trail& t) { G1_DrawTrail(sink, t); });
}
