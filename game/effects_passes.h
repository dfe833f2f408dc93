// What the effect passes share: walking a pool's records in use, oldest
// first, and the drawing state of an effect pass.
#pragma once

#include "game/draw_sink.h"
#include "game/pools.h"

// The used list's links lie in script memory, where a script may overwrite
// them: a walk stops at a link to no record in use, and after as many steps
// as the pool has records (a loop written into the links).

// Calls fn(payload) for every record in use, in used-list order.
template <class P, class F>
void G1_ForEachEffect(const arrList<P>& pool, F fn) {
  int32_t steps = 0;
  for (uint32_t rec = pool.used_head; rec && steps < pool.capacity;
       rec = pool.next_used(rec), ++steps) {
    const int32_t i = pool.index_of(rec);
    if (!pool.is_used(i)) break;
    fn(pool.at(i)->payload);
  }
}

// Calls alive(payload) for every record in use, in used-list order, and
// returns to the pool those for which it says false.
template <class P, class F>
void G1_UpdateEffects(arrList<P>& pool, F alive) {
  int32_t steps = 0;
  for (uint32_t rec = pool.used_head; rec && steps < pool.capacity; ++steps) {
    const int32_t i = pool.index_of(rec);
    if (!pool.is_used(i)) break;
    const uint32_t next = pool.next_used(rec);
    if (!alive(pool.at(i)->payload)) pool.Release(arrList<P>::handle_of(rec));
    rec = next;
  }
}

// Alpha-blended, both faces, with the texture (null: untextured). With the
// depth test on, depth writes are off, as the frame has them there.
inline DS_State G1_EffectPassState(G_Texture* texture, bool depth_test) {
  DS_State state;
  state.texture = texture;
  state.blend = DS_Blend::Alpha;
  state.depth_test = depth_test;
  state.depth_write = !depth_test;
  state.cull = DS_Cull::Off;
  return state;
}
