// The effect natives: trails of entities and their segments, particle
// bursts, blood spots and floor decorations.

#include "game/decorations.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/entities.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/trails.h"

namespace {

// The entity's trail while it still belongs to the entity's graphic; else a
// new one for the graphic (0 when none is free) becomes the entity's trail.
uint32_t entity_trail(E_Entity& ent) {
  const uint32_t graphic = ent.graphic.addr;
  const G1_Trail* t = G1_LiveTrail(ent.trail.addr);
  if (t && t->owner == graphic) return ent.trail.addr;
  const uint32_t trail = G1_GetAndInitTrail(graphic);
  ent.trail = script::SPtr<G1_Trail>{trail};
  return trail;
}

}  // namespace

int32_t N_MI_AddDecoration(nw::D texture, nw::L x, nw::L y, nw::I angle, nw::I c1, nw::I c2,
                           nw::I c3, nw::F half_x, nw::F half_y) {
  G1_AddDecorationI(texture, angle, x, y, uint8_t(c1), uint8_t(c2), uint8_t(c3), half_x, half_y);
  return N_TRUE;
}

int32_t N_GPE_GetTrail(nw::R<E_Entity> e, nw::D variable) {
  const uint32_t trail = entity_trail(*E_CheckEntity(e.addr));
  script::ScriptSpace::get().store<uint32_t>(variable, trail);
  return N_TRUE;
}

int32_t N_GPE_GetAndInitTrail(nw::R<E_Entity> e, nw::D variable) {
  uint32_t trail = 0;
  if (e.addr != 0) {
    E_Entity& ent = *E_CheckEntity(e.addr);
    trail = entity_trail(ent);
    if (G1_Trail* t = G1_LiveTrail(trail)) G1_InitTrail(*t, ent.graphic.addr);
  }
  script::ScriptSpace::get().store<uint32_t>(variable, trail);
  return N_TRUE;
}

int32_t N_GPE_ReleaseTrail(nw::R<E_Entity> e) {
  E_CheckEntity(e.addr)->trail = script::SPtr<G1_Trail>{0};
  return N_TRUE;
}

int32_t N_GPT_AddTrailSeg(nw::R<G1_Trail> trail, nw::R<G1_TrailSeg> seg) {
  if (trail.addr == 0) return N_TRUE;
  G1_Trail* t = G1_LiveTrail(trail.addr);
  if (!t) E_ThrowBadHandle();
  G1_AddTrailSeg(*t, seg.load());
  return N_TRUE;
}

int32_t N_GPP_SpawnParticles(nw::R<G1_SpawnParticleInfo> info, nw::I min, nw::I max) {
  G1_SpawnParticles(info.load(), min, max);
  return N_TRUE;
}

int32_t N_GPB_SpawnBlood(nw::F x, nw::F y, nw::B b1, nw::B b2, nw::B b3, nw::B b4) {
  G1_SpawnBlood(G1_BloodFromScript(x, y, b1, b2, b3, b4));
  return N_TRUE;
}
