// Particles: small coloured streaks that fly under gravity and may leave a
// blood spot where they land. They live in the particle pool
// (G1_ParticlePool); the scripts spawn them in bursts through
// GPP_SpawnParticles with a G1_SpawnParticleInfo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/maths.h"
#include "game/pools.h"

class G1_DrawSink;

#pragma pack(push, 1)
// What a burst of particles looks like (script-visible). Each base and
// spread pair gives a byte value base + r - spread with r in 0..2 spread.
struct G1_SpawnParticleInfo {
  uint8_t life, life_spread;
  uint8_t delay, delay_spread;
  uint8_t size, size_spread;
  uint8_t gravity, gravity_spread;
  uint8_t blood_stretch, blood_stretch_spread;
  uint8_t blood_distance;      // copied unchanged
  Vector start;                // in the placement's space
  Vector velocity;             // in the placement's space
  uint8_t start_spread[3];     // x, y, z, world units
  uint8_t velocity_spread[3];  // x, y, z
  uint8_t red, red_spread;
  uint8_t green, green_spread;
  uint8_t blue, blue_spread;
  uint8_t alpha, alpha_spread;
  int8_t tail, tail_spread;
  uint8_t alpha_decay, alpha_decay_spread;
  uint8_t tail_decay, tail_decay_spread;
  uint8_t size_decay, size_decay_spread;
  Matrix placement;  // the start as a point, the velocity as a direction
};
#pragma pack(pop)
static_assert(sizeof(G1_SpawnParticleInfo) == 121);
static_assert(offsetof(G1_SpawnParticleInfo, blood_distance) == 10);
static_assert(offsetof(G1_SpawnParticleInfo, start) == 11);
static_assert(offsetof(G1_SpawnParticleInfo, velocity) == 23);
static_assert(offsetof(G1_SpawnParticleInfo, start_spread) == 35);
static_assert(offsetof(G1_SpawnParticleInfo, velocity_spread) == 38);
static_assert(offsetof(G1_SpawnParticleInfo, red) == 41);
static_assert(offsetof(G1_SpawnParticleInfo, green) == 43);
static_assert(offsetof(G1_SpawnParticleInfo, blue) == 45);
static_assert(offsetof(G1_SpawnParticleInfo, alpha) == 47);
static_assert(offsetof(G1_SpawnParticleInfo, tail) == 49);
static_assert(offsetof(G1_SpawnParticleInfo, alpha_decay) == 51);
static_assert(offsetof(G1_SpawnParticleInfo, tail_decay) == 53);
static_assert(offsetof(G1_SpawnParticleInfo, size_decay) == 55);
static_assert(offsetof(G1_SpawnParticleInfo, placement) == 57);

// A record of the particle pool: its script address, 0 when the pool is empty.
inline uint32_t G1_GetParticle() { return G1_ParticlePool.Get(); }
inline void G1_ReleaseParticle(uint32_t handle) { G1_ParticlePool.Release(handle); }

// Takes a record and copies the particle into it; the payload's handle, or 0
// (the particle is lost) when the pool is empty.
uint32_t G1_AddParticle(const G1_Particle& particle);

// One particle of a burst, with its random draws (velocity spreads, start
// spreads, then the byte fields in the order life, size, gravity, blood
// stretch, red, green, blue, alpha, tail, alpha decay, size decay, tail
// decay, delay).
G1_Particle G1_MakeParticle(const G1_SpawnParticleInfo& info);
// min + (draw mod (max - min + 1)) particles (no draw when that is 0 apart);
// a negative count spawns none. Particles that find the pool full are lost.
void G1_SpawnParticles(const G1_SpawnParticleInfo& info, int32_t min, int32_t max);

// One step of one particle: its delay, then its flight; on landing it may
// leave a blood spot and its life becomes 0.
void G1_UpdateParticle(G1_Particle& p);
// Updates every particle in used-list order and releases the dead ones.
void G1_ProcessParticles();

// One particle into the caller's quad list (nothing while it waits).
void G1_DrawParticle(G1_DrawSink& sink, const G1_Particle& p);
// All particles, in one quad list over the shadow texture.
void G1_RedrawParticles(G1_DrawSink& sink);
