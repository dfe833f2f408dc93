/*
 * Steps particles before blood, so spots from fresh landings already exist.
 */
#include "game/effects_step.h"

#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/trails.h"

void G1_ProcessEffects() {
  G1_ProcessParticles();
  G1_ProcessBlood();
  G1_ProcessTrails();
}
