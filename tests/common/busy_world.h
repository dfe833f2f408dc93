// A busy world for the game-step benchmark and its determinism test, built
// without the test helpers (header-only, like world_pools.h): a 48 x 32 map
// of 84-unit cells with walls round it and about a quarter of its cells
// blocked, 40 creatures under the AI flag walking between random goals
// through a cycle of states (one of them the local player's avatar, which
// the view follows), 150 fast shots flying by their drift (a fifth of them
// leaving trails) that spark on walls and items and bleed creatures, about
// 100 children attached to the creatures, 300 static items and 100 floor
// decorations; the hits fill the particle and blood pools, and dead shots
// and creatures are replaced every step.
//
// The scripts are C++ functions behind the script seam (BW_Runner) that do
// what the sample game's scripts do through the natives. Every decision
// draws from the one random generator, seeded by BW_Build, so the world
// after N steps from a seed is the same on every run and build type;
// BW_Hash digests it (the pools' records and lists, the map cells, the cell
// lists, the view and the player's avatar; no host pointer).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/maths.h"
#include "game/collision.h"
#include "game/decorations.h"
#include "game/effects_blood.h"
#include "game/effects_particles.h"
#include "game/effects_random.h"
#include "game/entities.h"
#include "game/entity_states.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/game_play.h"
#include "game/natives.h"
#include "game/pools.h"
#include "game/script_call.h"
#include "game/trails.h"
#include "game/world.h"
#include "game/world_graphics.h"
#include "script/space.h"

// Engine handles the world's graphics name (0: none, for a world that is
// stepped and never drawn).
struct BW_Visuals {
  uint32_t model = 0;          // creatures and children
  uint32_t texture = 0;        // an opaque skin: creatures
  uint32_t alpha_texture = 0;  // a skin with alpha: children, drawn with the transparents
  uint32_t sprite = 0;         // items and shots
  uint32_t floor = 0;          // the floor, the shadows and the decorations
};

inline constexpr int32_t BW_CREATURES = 40;
inline constexpr int32_t BW_SHOTS = 150;
inline constexpr int32_t BW_ITEMS = 300;
inline constexpr int32_t BW_DECORATIONS = 100;

namespace bw_detail {

// The script functions of the world, by index.
enum Fn : int32_t {
  kAi = 1,
  kGlobal,
  kLoop,
  kCreatureExist,
  kShotExist,
  kCreatureRemove,
  kShotRemove,
  kChildRemove,
  kWalkStay,
  kTurnEnter,
  kFireEnter,
  kChildStay,
};

// The creatures' and shots' own bytes.
constexpr size_t kGoal = 0;     // creature: float x, y of its goal
constexpr size_t kLast = 8;     // creature: float x, y where it stood a step ago
constexpr size_t kHealth = 16;  // creature: hits it still takes
constexpr size_t kSerial = 17;  // creature: how many came before it, low byte

constexpr float kShotSpeed = 42.0f;  // half a cell per step
constexpr float kWalkSpeed = 4.0f;
constexpr uint16_t kHitMode = CT_MODE_CELLS | CT_MODE_SKIP_REF | 0x0100;

struct Context {
  BW_Visuals visuals;
  uint32_t creature = 0, shot = 0, child = 0, item = 0;  // class addresses
  E_State *walk = nullptr, *turn = nullptr, *aim = nullptr, *fire = nullptr;
  E_State *fly = nullptr, *spin = nullptr, *still = nullptr;
  int32_t creatures = 0, shots = 0, children = 0;  // alive now
  uint32_t creature_list[BW_CREATURES];             // the live creatures' handles
  uint32_t serial = 0;
};
inline Context ctx;

inline int32_t rnd(int32_t n) { return N_Random() % n; }
inline float rndf(float lo, float hi) { return lo + (hi - lo) * float(N_Random()) / 32767.0f; }

inline float get_f(const E_Entity* e, size_t off) {
  float v;
  std::memcpy(&v, e->script_bytes + off, 4);
  return v;
}
inline void set_f(E_Entity* e, size_t off, float v) { std::memcpy(e->script_bytes + off, &v, 4); }

inline uint32_t addr_of(const void* p) { return script::ScriptSpace::get().addr_of(p); }
inline G1_Graphic* graphic_of(const E_Entity* e) { return G1_GraphicPool.payload(e->graphic.addr); }
inline bool is(const E_Entity* e, uint32_t klass) { return e && e->eclass.addr == klass; }

inline bool blocked(int32_t col, int32_t row) { return (G1_GetMapCell(col, row)->flags & 1) != 0; }

// The centre of a random open cell.
inline Vector3f open_spot() {
  for (;;) {
    int32_t col = 1 + rnd(MAPDIM_X - 2), row = 1 + rnd(MAPDIM_Y - 2);
    if (!blocked(col, row)) {
      const float cs = float(MAPCELL_SIZE);
      return Vector3f{(float(col) + 0.5f) * cs, (float(row) + 0.5f) * cs, 0};
    }
  }
}

// An entity of a class, placed and filed in its cell, in its first state.
inline E_Entity* spawn(uint32_t klass, Vector3f at, uint16_t flags, E_State* state) {
  E_Entity* e = E_AddEntity();
  if (!e) return nullptr;
  e->eclass.addr = klass;
  e->flags = flags;
  E_RelocateEntity(e, at.x, at.y, at.z);
  E_DetachEntity(e);
  G1_Graphic* g = graphic_of(e);
  g->group_mask = 0xFFFFFFFFu;
  g->full_bright = 0;
  g->angle = 0;
  g->parent.addr = 0;
  g->parent_point = -1;
  E_SetState(e, state);
  return e;
}

inline void add_child(E_Entity* parent) {
  E_Entity* c = E_AddEntity();
  if (!c) return;
  c->eclass.addr = ctx.child;
  E_AttachEntity(c, parent);
  G1_Graphic* g = graphic_of(c);
  g->group_mask = 0xFFFFFFFFu;
  g->full_bright = 0;
  g->parent.addr = parent->graphic.addr;
  g->parent_point = int8_t(rnd(8));
  const Vector3f pos = parent->pos;
  g->x = pos.x;
  g->y = pos.y;
  g->z = pos.z;
  E_SetState(c, ctx.spin);
  ++ctx.children;
}

inline E_Entity* add_creature() {
  if (ctx.creatures == BW_CREATURES) return nullptr;
  E_Entity* e = spawn(ctx.creature, open_spot(), E_FLAG_AI | E_FLAG_BLOCKED_BIT0 | E_FLAG_CLAMP_TO_MAP,
                      ctx.walk);
  if (!e) return nullptr;
  const Vector3f pos = e->pos;
  set_f(e, kGoal, pos.x);
  set_f(e, kGoal + 4, pos.y);
  set_f(e, kLast, pos.x);
  set_f(e, kLast + 4, pos.y);
  e->script_bytes[kHealth] = uint8_t(3 + rnd(4));
  e->script_bytes[kSerial] = uint8_t(ctx.serial);
  e->steps_left = int16_t(1 + rnd(10));  // out of step with the others
  ctx.creature_list[ctx.creatures++] = E_HandleOf(e);
  const int children = 2 + int(ctx.serial++ % 2);
  for (int i = 0; i < children; ++i) add_child(e);
  return e;
}

// The shot's next trail segment where it stands, across its flight.
inline void add_trail_seg(E_Entity* s) {
  G1_Trail* t = G1_LiveTrail(s->trail.addr);
  if (!t) return;
  const Vector3f pos = s->pos, drift = s->drift;
  G1_TrailSeg seg{};
  seg.centre = pos;
  seg.half_width = Vector3f{-drift.y * 0.1f, drift.x * 0.1f, 0};
  seg.red = 255;
  seg.green = 200;
  seg.blue = 80;
  seg.alpha = 200;
  seg.width_factor = 0.9f;
  seg.alpha_factor = 0.85f;
  seg.width_decay = 0.95f;
  seg.alpha_decay = 0.9f;
  seg.life = 10;
  G1_AddTrailSeg(*t, seg);
}

// A shot from the shooter in a random direction.
inline void fire_from(E_Entity* shooter) {
  const Vector3f from = shooter->pos;
  const float a = rndf(0.0f, 6.2831853f);
  const float dx = std::cos(a), dy = std::sin(a);
  E_Entity* s = spawn(ctx.shot, Vector3f{from.x + dx * 24.0f, from.y + dy * 24.0f, -30.0f},
                      E_FLAG_CLAMP_TO_MAP, ctx.fly);
  if (!s) return;
  s->ref.addr = E_HandleOf(shooter);
  s->drift = Vector3f{dx * kShotSpeed, dy * kShotSpeed, 0};
  s->damping = rnd(4) == 0 ? 0.97f : 1.0f;
  if (rnd(5) == 0) {
    s->trail.addr = G1_GetAndInitTrail(s->graphic.addr);
    add_trail_seg(s);
  }
  ++ctx.shots;
}

// A random live creature, or null.
inline E_Entity* some_creature() {
  return ctx.creatures > 0 ? E_FindEntity(ctx.creature_list[rnd(ctx.creatures)]) : nullptr;
}

inline void forget_creature(uint32_t handle) {
  for (int32_t i = 0; i < ctx.creatures; ++i)
    if (ctx.creature_list[i] == handle) {
      ctx.creature_list[i] = ctx.creature_list[--ctx.creatures];
      return;
    }
}

inline void burst(const Vector& at, const Vector& velocity, bool blood, int32_t min, int32_t max) {
  G1_SpawnParticleInfo p{};
  p.life = 16;
  p.life_spread = 6;
  p.size = 6;
  p.size_spread = 2;
  p.gravity = 12;
  p.gravity_spread = 4;
  p.blood_stretch = blood ? 1 : 0;
  p.blood_distance = 12;
  p.start = Vector{0, 0, 0};
  p.velocity = velocity;
  p.start_spread[0] = p.start_spread[1] = 4;
  p.start_spread[2] = 2;
  p.velocity_spread[0] = p.velocity_spread[1] = 5;
  p.velocity_spread[2] = 2;
  p.red = blood ? 200 : 255;
  p.red_spread = 20;
  p.green = blood ? 10 : 220;
  p.blue = blood ? 10 : 120;
  p.alpha = blood ? 100 : 160;
  p.alpha_spread = 20;
  p.tail = 16;
  p.tail_spread = 8;
  p.alpha_decay = 2;
  p.tail_decay = 1;
  p.size_decay = 0;
  MatTranslation(at, p.placement);
  G1_SpawnParticles(p, min, max);
}

// ---------------------------------------------------------------- the script functions

inline int32_t ai(uint32_t self) {
  E_Entity* e = E_FindEntity(self);
  // Now and then a look round, and a dodge when something is near.
  if ((e->age + e->script_bytes[kSerial]) % 8 == 0) {
    const int32_t n = CT_RadiusTest(e, 0x0100, 0, 250.0f, 0);
    if (n > 2 && rnd(4) == 0) {
      const float a = rndf(0.0f, 6.2831853f);
      e->drift = Vector3f{std::cos(a) * 6.0f, std::sin(a) * 6.0f, 0};
      e->damping = 0.8f;
    }
  }
  return 0;
}

inline int32_t creature_exist(uint32_t self) {
  E_Entity* e = E_FindEntity(self);
  const Vector3f pos = e->pos;
  float gx = get_f(e, kGoal), gy = get_f(e, kGoal + 4);
  const float moved = std::fabs(pos.x - get_f(e, kLast)) + std::fabs(pos.y - get_f(e, kLast + 4));
  float dx = gx - pos.x, dy = gy - pos.y;
  float d = std::sqrt(dx * dx + dy * dy);
  if (d < 8.0f || (moved < 0.5f && e->age > 1)) {  // there, or stuck
    const Vector3f goal = open_spot();
    gx = goal.x;
    gy = goal.y;
    set_f(e, kGoal, gx);
    set_f(e, kGoal + 4, gy);
    dx = gx - pos.x;
    dy = gy - pos.y;
    d = std::sqrt(dx * dx + dy * dy);
  }
  set_f(e, kLast, pos.x);
  set_f(e, kLast + 4, pos.y);
  if (d > 0) e->step_motion = Vector3f{dx / d * kWalkSpeed, dy / d * kWalkSpeed, 0};
  e->crosshair = Vector3f{dx, dy, -30.0f};
  return 0;
}

inline int32_t shot_exist(uint32_t self) {
  E_Entity* s = E_FindEntity(self);
  const Vector3f drift = s->drift;
  const Vector motion{drift.x, drift.y, drift.z};
  if (CT_SweptBoxTest(s, kHitMode, 0, motion, 0, -1, -1, -1, 0, 0, 0) == 0) {
    add_trail_seg(s);
    return 0;
  }
  const CT_Entry hit = CT_Entries()[0];
  const Vector at = hit.point, back{-motion.x * 0.05f, -motion.y * 0.05f, -3.0f};
  E_Entity* victim = hit.kind == CT_KIND_ENTITY ? E_FindEntity(hit.entity.addr) : nullptr;
  if (is(victim, ctx.creature) && victim->alive) {
    burst(at, Vector{motion.x * 0.08f, motion.y * 0.08f, -4.0f}, true, 4, 8);
    G1_SpawnBlood(G1_BloodFromScript(at.x, at.y, 12, 4, 0, 120));
    if (--victim->script_bytes[kHealth] == 0) {
      burst(at, Vector{0, 0, -5.0f}, true, 10, 16);
      E_RemoveEntity(victim, true);
    }
  } else {
    burst(at, back, false, 2, 5);
  }
  E_RemoveEntity(s, true);
  return 0;
}

inline int32_t walk_stay(uint32_t self) {
  E_Entity* e = E_FindEntity(self);
  if (G1_Graphic* g = graphic_of(e)) {
    const Vector3f m = e->step_motion;
    if (m.x != 0 || m.y != 0) g->angle = std::atan2(m.y, m.x) * 57.29578f;
    g->model_frame = int16_t((e->age / 4) % 2);
  }
  return 0;
}

inline int32_t fire_enter(uint32_t self) {
  if (ctx.shots < BW_SHOTS) fire_from(E_FindEntity(self));
  return 0;
}

inline int32_t child_stay(uint32_t self) {
  E_Entity* e = E_FindEntity(self);
  if (G1_Graphic* g = graphic_of(e)) g->angle = float((e->age * 7) % 360);
  return 0;
}

// The world keeps its numbers: creatures that died come back, shots that
// hit are fired again.
inline int32_t global() {
  while (ctx.creatures < BW_CREATURES && add_creature()) {
  }
  while (ctx.shots < BW_SHOTS) {
    E_Entity* shooter = some_creature();
    if (!shooter) break;
    const int32_t before = ctx.shots;
    fire_from(shooter);
    if (ctx.shots == before) break;
  }
  return 0;
}

// The player follows a creature; when it dies, the next one.
inline int32_t loop(uint32_t player_addr) {
  L_Player* p = L_GetPlayer(0);
  if (p->avatar == 0) {
    if (E_Entity* e = some_creature()) p->avatar = E_HandleOf(e);
  }
  return 0;
}

}  // namespace bw_detail

// The scripts of the busy world; allocates nothing.
class BW_Runner final : public SC_ScriptRunner {
 public:
  BW_Runner() { SC_SetScriptRunner(this); }
  ~BW_Runner() override { SC_SetScriptRunner(nullptr); }
  BW_Runner(const BW_Runner&) = delete;
  BW_Runner& operator=(const BW_Runner&) = delete;

  int32_t Run(int32_t f, std::span<const uint32_t> w) override {
    using namespace bw_detail;
    switch (f) {
      case kAi: return ai(w[0]);
      case kGlobal: return global();
      case kLoop: return loop(w[0]);
      case kCreatureExist: return creature_exist(w[0]);
      case kShotExist: return shot_exist(w[0]);
      case kCreatureRemove: {
        forget_creature(w[0]);
        L_Player* p = L_GetPlayer(0);
        if (p->avatar == w[0]) p->avatar = 0;
        return 0;
      }
      case kShotRemove: --ctx.shots; return 0;
      case kChildRemove: --ctx.children; return 0;
      case kWalkStay: return walk_stay(w[0]);
      case kTurnEnter: return 0;
      case kFireEnter: return fire_enter(w[0]);
      case kChildStay: return child_stay(w[0]);
    }
    return 0;
  }
};

// Builds the world from nothing with the generator seeded by `seed` (a
// BW_Runner must be in place: the states' enter functions run). False when
// a pool does not fit.
inline bool BW_Build(uint32_t seed, const BW_Visuals& visuals = {}) {
  using namespace bw_detail;
  script::ScriptSpace& space = script::ScriptSpace::get();
  space.clear(script::Region::Pools);
  space.clear(script::Region::MapGrid);
  G1_GraphicPool = {};
  G1_TrailPool = {};
  G1_BloodPool = {};
  G1_ParticlePool = {};
  G1_DecorationPool = {};
  E_EntityPool = {};
  E_LocationPool = {};
  if (!G1_GraphicPool.Allocate(G1_GRAPHIC_CAPACITY) || !G1_TrailPool.Allocate(G1_TRAIL_CAPACITY) ||
      !G1_BloodPool.Allocate(G1_BLOOD_CAPACITY) || !G1_ParticlePool.Allocate(G1_PARTICLE_CAPACITY) ||
      !G1_DecorationPool.Allocate(G1_DECORATION_CAPACITY) ||
      !E_EntityPool.Allocate(E_ENTITY_CAPACITY) || !E_LocationPool.Allocate(E_LOCATION_CAPACITY))
    return false;
  Pools_WriteSelfPointers();
  G1_ResetWorld();
  E_ResetTables();
  E_ClearWorld();
  GP_ResetBindings();
  G1_SetDrawSequence({});
  N_ResetRandom();
  N_SeedRandom(seed);
  // Counters that run for the whole program start over, so that two builds
  // step alike.
  GP_StepCounter = 0;
  G1_BloodStepCounter = 0;
  GP_EndDelay = 0;
  GP_LocalPlayer = 0;
  G1_World.end_mode = 0;
  L_GetPlayer(0)->avatar = 0;

  ctx = Context{};
  ctx.visuals = visuals;
  MAPDIM_X = 48;
  MAPDIM_Y = 32;
  MAPCELL_SIZE = 84;
  G1_World.floor_texture = G1_World.outer_floor_texture = G1_World.shadow_texture = visuals.floor;
  G1_ResetMapArea();
  for (int32_t row = 0; row < MAPDIM_Y; ++row)
    for (int32_t col = 0; col < MAPDIM_X; ++col) {
      const bool edge = row == 0 || col == 0 || row == MAPDIM_Y - 1 || col == MAPDIM_X - 1;
      G1_MapCell* c = G1_GetMapCell(col, row);
      c->flags = edge || rnd(5) == 0 ? 1 : 0;
      c->green = uint8_t(200 + rnd(56));
    }
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(float(MAPDIM_X * MAPCELL_SIZE) / 2, float(MAPDIM_Y * MAPCELL_SIZE) / 2);

  auto klass = [](const char* name, int16_t half, int16_t height, int32_t exist, int32_t remove) {
    E_EntityClass* c = E_GetClassByName(name);
    c->half_x = c->half_y = half;
    c->height = height;
    c->ExistFunc = exist;
    c->RemoveFunc = remove;
    return addr_of(c);
  };
  ctx.creature = klass("creature", 20, 50, kCreatureExist, kCreatureRemove);
  ctx.shot = klass("shot", 3, 6, kShotExist, kShotRemove);
  ctx.child = klass("child", 6, 10, -1, kChildRemove);
  ctx.item = klass("item", 12, 20, -1, -1);

  auto state = [](const char* name, int8_t kind, int16_t duration, int32_t enter, int32_t stay,
                  uint32_t model, uint32_t texture, uint16_t alpha) {
    E_State* s = E_GetStateByName(name);
    s->kind = uint8_t(kind);
    s->duration = duration;
    s->EnterFunc = enter;
    s->StayFunc = stay;
    s->LeaveFunc = -1;
    s->model = model;
    s->texture = texture;
    s->model_frame = 0;
    s->alpha = alpha;
    s->sprite_w = s->sprite_h = 24;
    s->sprite_dx = s->sprite_dy = 0;
    s->sprite_dz = 12;
    return s;
  };
  const BW_Visuals& v = visuals;
  // walk (10 steps) -> turn -> aim -> fire (3 steps) -> walk: turn and aim
  // last no step and are passed through in the step that ends walk.
  ctx.walk = state("walk", G1_KIND_MODEL, 10, -1, kWalkStay, v.model, v.texture, 255);
  ctx.turn = state("turn", G1_KIND_MODEL, 0, kTurnEnter, -1, v.model, v.texture, 255);
  ctx.aim = state("aim", G1_KIND_MODEL, 0, -1, -1, v.model, v.texture, 255);
  ctx.fire = state("fire", G1_KIND_MODEL, 3, kFireEnter, -1, v.model, v.texture, 255);
  ctx.walk->next.addr = addr_of(ctx.turn);
  ctx.turn->next.addr = addr_of(ctx.aim);
  ctx.aim->next.addr = addr_of(ctx.fire);
  ctx.fire->next.addr = addr_of(ctx.walk);
  // A shot flies 30 steps at most; then its state runs out to none and the
  // step removes it.
  ctx.fly = state("fly", G1_KIND_SPRITE, 30, -1, -1, 0, v.sprite, 255);
  ctx.spin = state("spin", G1_KIND_MODEL, -1, -1, kChildStay, v.model, v.alpha_texture, 255);
  ctx.still = state("still", G1_KIND_SPRITE, -1, -1, -1, 0, v.sprite, 230);

  GAME_AI_HANDLER = kAi;
  GAME_GLOBAL_LOOP_HANDLER = kGlobal;
  GAME_LOOP_HANDLER = kLoop;

  for (int32_t i = 0; i < BW_DECORATIONS; ++i) {
    const Vector3f at = open_spot();
    G1_AddDecorationI(v.floor, rnd(360), int32_t(at.x), int32_t(at.y), 120, 120, 120, 30, 20);
  }
  for (int32_t i = 0; i < BW_ITEMS; ++i) {
    Vector3f at = open_spot();
    at.x += rndf(-30, 30);
    at.y += rndf(-30, 30);
    spawn(ctx.item, at, 0, ctx.still);
  }
  for (int32_t i = 0; i < BW_CREATURES; ++i) add_creature();
  global();
  loop(0);
  return true;
}

// How many of each the world holds now.
struct BW_Census {
  int32_t entities, graphics, particles, blood, trails, creatures, shots, children;
};
inline BW_Census BW_Count() {
  auto used = [](const auto& pool) {
    int32_t n = 0;
    for (uint32_t rec = pool.used_head; rec; rec = pool.next_used(rec)) ++n;
    return n;
  };
  return BW_Census{used(E_EntityPool),  used(G1_GraphicPool), used(G1_ParticlePool),
                   used(G1_BloodPool),  used(G1_TrailPool),   bw_detail::ctx.creatures,
                   bw_detail::ctx.shots, bw_detail::ctx.children};
}

// A digest of the world's state (FNV-1a, 64 bits).
inline uint64_t BW_Hash() {
  uint64_t h = 14695981039346656037ull;
  auto bytes = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  auto word = [&bytes](auto v) { bytes(&v, sizeof v); };
  auto pool = [&](const auto& p) {
    word(p.capacity);
    word(p.high_water);
    word(p.records);
    word(p.free_head);
    word(p.used_head);
    word(p.used_tail);
    bytes(p.mem, size_t(p.capacity) * p.RECORD_SIZE);
    bytes(p.in_use.data(), p.in_use.size());
  };
  pool(G1_GraphicPool);
  pool(G1_TrailPool);
  pool(G1_BloodPool);
  pool(G1_ParticlePool);
  pool(G1_DecorationPool);
  pool(E_EntityPool);
  pool(E_LocationPool);
  for (int32_t row = 0; row < G1_GRID_DIM; ++row)
    for (int32_t col = 0; col < G1_GRID_DIM; ++col) {
      bytes(G1_GetMapCell(col, row), sizeof(G1_MapCell));
      const E_CellEntities& c = E_GetCellEntities(col, row);
      word(c.first);
      word(c.last);
    }
  const G1_View& v = G1_World.view;
  for (float f : {v.centre_x, v.centre_y, v.scale, v.left, v.right, v.top, v.bottom}) word(f);
  word(v.shake);
  word(G1_World.entity_count);
  word(G1_World.end_mode);
  word(L_GetPlayer(0)->avatar);
  return h;
}
