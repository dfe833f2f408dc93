/*
 * Defines the seven record pools, the debug report for ignored releases and the pass that stores
 * each record's own address. That pass reads the capacity and records Allocate sets, so it must
 * run after allocation.
 */
#include "game/pools.h"

#include <cstdio>

arrList<G1_Graphic> G1_GraphicPool;
arrList<G1_Trail> G1_TrailPool;
arrList<G1_BloodSpot> G1_BloodPool;
arrList<G1_Particle> G1_ParticlePool;
arrList<G1_Decoration> G1_DecorationPool;
arrList<E_Entity> E_EntityPool;
arrList<AI_Location> E_LocationPool;

void arrList_ReportIgnoredRelease(uint32_t handle, const char* why) {
#ifndef NDEBUG
  std::fprintf(stderr, "arrList::Release(%08X) ignored: %s\n", handle, why);
#else
  (void)handle;
  (void)why;
#endif
}

namespace {

template <class P>
void write_self_pointers(arrList<P>& pool) {
  // Stores the record address, 12 below the payload handle scripts hold.
  for (int32_t i = 0; i < pool.capacity; ++i) pool.at(i)->payload.self = pool.record(i);
}

}  // namespace

void Pools_WriteSelfPointers() {
  write_self_pointers(E_EntityPool);
  write_self_pointers(G1_GraphicPool);
  write_self_pointers(E_LocationPool);
}
