#include "game/trails.h"

#include "engine/maths.h"
#include "engine/trace.h"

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
    // A factor above 1 brightens up to opaque, never past it.
    const int32_t a = M_TruncToInt(float(s.alpha) * s.alpha_factor);
    s.alpha = uint8_t(a < 0 ? 0 : a > 255 ? 255 : a);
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
  arrList<G1_Trail>& pool = G1_TrailPool;
  for (uint32_t rec = pool.used_head; rec;) {
    const uint32_t next = pool.next_used(rec);
    G1_Trail& t = pool.at(pool.index_of(rec))->payload;
    if (G1_FadeTrail(t) == 0) {
      t.owner = 0;
      pool.Release(arrList<G1_Trail>::handle_of(rec));
    }
    rec = next;
  }
}
