// Record pools: the fixed-capacity pools of world records.
//
// Every world object (entities, AI locations, world graphics, trails, blood
// spots, particles, decorations) is a record of one of seven pools carved out
// of the Pools region of the script address space once, when the game logic
// loads. A record is a 12-byte link header followed by its payload; scripts
// and all host code outside the pools hold the payload's address (the handle,
// record + 12). Get, Release and Reset never allocate.
//
// Each pool also keeps a host-side in-use mark per record, so that a record
// released twice is not handed out twice, and Release checks that a handle
// names a record of its own pool.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound.h"
#include "engine/sound.h"
#include "script/space.h"

struct E_EntityClass;
struct E_State;

#pragma pack(push, 1)

// ------------------------------------------------------------ link header

struct arrLink {
  uint32_t next_used;  // record address of the next record of the used list, 0 at the tail
  uint32_t prev_used;  // the previous record of the used list, 0 at the head
  uint32_t next_free;  // the next record of the free list, 0 at its end
};
static_assert(sizeof(arrLink) == 12);

inline constexpr uint32_t ARR_LINK_SIZE = sizeof(arrLink);

// A pool record: the link header, then the payload that scripts see.
template <class P>
struct arrRecord {
  arrLink link;
  P payload;
};

// ------------------------------------------------------------ payloads

// A sound slot of an entity is an S_Channel (engine/sound.h).

// A position or motion inside a packed record.
struct Vector3f {
  float x, y, z;
};
static_assert(sizeof(Vector3f) == 12);

struct AI_Location;
struct G1_Graphic;
struct G1_Trail;

// A live world object; the payload of an E_BaseEntity record.
struct E_Entity {
  uint8_t alive;
  uint32_t age;
  uint32_t self;                 // address of the entity's own pool record
  script::SPtr<E_Entity> cell_prev;
  script::SPtr<E_Entity> cell_next;
  script::SPtr<E_EntityClass> eclass;
  script::SPtr<G1_Graphic> graphic;
  script::SPtr<G1_Trail> trail;
  S_Channel sounds[6];
  script::SPtr<E_State> state;
  script::SPtr<E_State> next_state;
  script::SPtr<E_Entity> parent;
  script::SPtr<E_Entity> ref;
  int16_t steps_left;
  Vector3f pos;
  Vector3f step_motion;
  Vector3f drift;
  float damping;
  uint16_t flags;
  uint16_t controls;
  uint16_t extra_controls;
  uint16_t flags2;
  int16_t mouse_raw[2];
  int16_t mouse_scaled[2];
  uint16_t neighbour1[2];
  uint16_t neighbour2[2];
  Vector3f crosshair;
  script::SPtr<AI_Location> locations[12];
  script::SPtr<AI_Location> locked;
  uint8_t script_bytes[128];
};
static_assert(sizeof(E_Entity) == 351);
static_assert(offsetof(E_Entity, age) == 1 && offsetof(E_Entity, self) == 5);
static_assert(offsetof(E_Entity, cell_prev) == 9 && offsetof(E_Entity, cell_next) == 13);
static_assert(offsetof(E_Entity, eclass) == 17 && offsetof(E_Entity, graphic) == 21);
static_assert(offsetof(E_Entity, trail) == 25 && offsetof(E_Entity, sounds) == 29);
static_assert(offsetof(E_Entity, state) == 77 && offsetof(E_Entity, next_state) == 81);
static_assert(offsetof(E_Entity, parent) == 85 && offsetof(E_Entity, ref) == 89);
static_assert(offsetof(E_Entity, steps_left) == 93 && offsetof(E_Entity, pos) == 95);
static_assert(offsetof(E_Entity, step_motion) == 107 && offsetof(E_Entity, drift) == 119);
static_assert(offsetof(E_Entity, damping) == 131 && offsetof(E_Entity, flags) == 135);
static_assert(offsetof(E_Entity, controls) == 137 && offsetof(E_Entity, extra_controls) == 139);
static_assert(offsetof(E_Entity, flags2) == 141 && offsetof(E_Entity, mouse_raw) == 143);
static_assert(offsetof(E_Entity, mouse_scaled) == 147 && offsetof(E_Entity, neighbour1) == 151);
static_assert(offsetof(E_Entity, neighbour2) == 155 && offsetof(E_Entity, crosshair) == 159);
static_assert(offsetof(E_Entity, locations) == 171 && offsetof(E_Entity, locked) == 219);
static_assert(offsetof(E_Entity, script_bytes) == 223);

// A world graphic; the payload of a G1_GameGraphic record.
struct G1_Graphic {
  uint32_t self;  // address of its own pool record
  float x, y, z;
  int8_t kind;
  uint32_t age;
  uint32_t texture;
  int8_t frame_row;
  int8_t frame_col;
  script::SPtr<G1_Graphic> parent;
  int8_t parent_point;
  uint32_t model;
  int16_t model_frame;
  float angle;
  int8_t pivot;
  uint8_t full_bright;
  uint32_t group_mask;
  int16_t sprite_h;
  int16_t sprite_w;
  int16_t sprite_dx;
  int16_t sprite_dy;
  int16_t sprite_dz;
  uint8_t alpha;
  uint8_t red, green, blue;
};
static_assert(sizeof(G1_Graphic) == 62);
static_assert(offsetof(G1_Graphic, kind) == 16 && offsetof(G1_Graphic, age) == 17);
static_assert(offsetof(G1_Graphic, texture) == 21 && offsetof(G1_Graphic, frame_row) == 25);
static_assert(offsetof(G1_Graphic, parent) == 27 && offsetof(G1_Graphic, parent_point) == 31);
static_assert(offsetof(G1_Graphic, model) == 32 && offsetof(G1_Graphic, model_frame) == 36);
static_assert(offsetof(G1_Graphic, angle) == 38 && offsetof(G1_Graphic, pivot) == 42);
static_assert(offsetof(G1_Graphic, group_mask) == 44 && offsetof(G1_Graphic, sprite_h) == 48);
static_assert(offsetof(G1_Graphic, sprite_dz) == 56 && offsetof(G1_Graphic, alpha) == 58);
static_assert(offsetof(G1_Graphic, blue) == 61);

// One segment of a trail's ring (script-visible).
struct G1_TrailSeg {
  Vector3f centre;
  Vector3f half_width;
  uint8_t red, green, blue, alpha;
  float width_factor;
  float alpha_factor;
  float width_decay;
  float alpha_decay;
  uint8_t life;
  uint8_t thin;
};
static_assert(sizeof(G1_TrailSeg) == 46);
static_assert(offsetof(G1_TrailSeg, red) == 24 && offsetof(G1_TrailSeg, width_factor) == 28);
static_assert(offsetof(G1_TrailSeg, life) == 44 && offsetof(G1_TrailSeg, thin) == 45);

inline constexpr int G1_TRAIL_SEGS = 32;

// A trail: the payload of a trail-pool record.
struct G1_Trail {
  G1_TrailSeg segs[G1_TRAIL_SEGS];
  uint32_t owner;  // the G1_Graphic handle it belongs to, 0 for none
  int32_t head;    // index of the newest segment
};
static_assert(sizeof(G1_Trail) == 1480);
static_assert(offsetof(G1_Trail, owner) == 1472 && offsetof(G1_Trail, head) == 1476);

// A blood spot on the ground: the payload of a blood-pool record.
struct G1_BloodSpot {
  uint8_t life;
  float x, y;
  float diag1_x, diag1_y;
  float diag2_x, diag2_y;
  uint8_t size_x, size_y;
  uint8_t grow_steps;
  uint8_t delay_steps;
};
static_assert(sizeof(G1_BloodSpot) == 29);
static_assert(offsetof(G1_BloodSpot, x) == 1 && offsetof(G1_BloodSpot, size_x) == 25);
static_assert(offsetof(G1_BloodSpot, delay_steps) == 28);

// A particle: the payload of a particle-pool record.
struct G1_Particle {
  uint8_t life;
  uint8_t delay;
  uint8_t size;
  uint8_t gravity;
  uint8_t blood_stretch;
  Vector3f pos;
  Vector3f vel;
  uint8_t red, green, blue;
  uint8_t alpha;
  int8_t tail;
  uint8_t alpha_decay;
  uint8_t tail_decay;
  uint8_t size_decay;
  uint8_t blood_distance;
  Vector3f start;
};
static_assert(sizeof(G1_Particle) == 50);
static_assert(offsetof(G1_Particle, pos) == 5 && offsetof(G1_Particle, vel) == 17);
static_assert(offsetof(G1_Particle, red) == 29 && offsetof(G1_Particle, alpha) == 32);
static_assert(offsetof(G1_Particle, blood_distance) == 37 && offsetof(G1_Particle, start) == 38);

// A floor decoration: the payload of a decoration-pool record.
struct G1_Decoration {
  uint32_t texture;
  float corners[8];  // four corners, each x then y
  uint8_t red, green, blue;
};
static_assert(sizeof(G1_Decoration) == 39);
static_assert(offsetof(G1_Decoration, corners) == 4 && offsetof(G1_Decoration, red) == 36);

// A scored place on the map: the payload of an E_AILocation record.
struct AI_Location {
  uint32_t self;  // address of its own pool record
  script::SPtr<E_Entity> owner;
  script::SPtr<E_Entity> holder;
  script::SPtr<AI_Location> partner;
  uint8_t kind;
  float x, y;
  float off_x, off_y;
  float half_y, half_x;
  float a, b, c, d, e;
  float dir_x, dir_y;
  uint16_t code;
  uint16_t spare;
  uint32_t filter_a;
  uint32_t filter_b;
  float lock_priority;
};
static_assert(sizeof(AI_Location) == 85);
static_assert(offsetof(AI_Location, kind) == 16 && offsetof(AI_Location, x) == 17);
static_assert(offsetof(AI_Location, half_y) == 33 && offsetof(AI_Location, a) == 41);
static_assert(offsetof(AI_Location, e) == 57 && offsetof(AI_Location, dir_x) == 61);
static_assert(offsetof(AI_Location, code) == 69 && offsetof(AI_Location, filter_a) == 73);
static_assert(offsetof(AI_Location, lock_priority) == 81);

#pragma pack(pop)

// The pool records by their own names.
using G1_GameGraphic = arrRecord<G1_Graphic>;
using E_BaseEntity = arrRecord<E_Entity>;
using E_AILocation = arrRecord<AI_Location>;
static_assert(sizeof(G1_GameGraphic) == 74 && sizeof(E_BaseEntity) == 363);
static_assert(sizeof(E_AILocation) == 97);
static_assert(sizeof(arrRecord<G1_Trail>) == 1492 && sizeof(arrRecord<G1_BloodSpot>) == 41);
static_assert(sizeof(arrRecord<G1_Particle>) == 62 && sizeof(arrRecord<G1_Decoration>) == 51);

// Element constructors, run once on every record at allocation (the link
// header is zeroed by the pool itself).
inline void arrConstruct(G1_Graphic&) {}
inline void arrConstruct(G1_Decoration&) {}
inline void arrConstruct(AI_Location&) {}
inline void arrConstruct(G1_BloodSpot& b) { b.life = 0; }
inline void arrConstruct(G1_Particle& p) { p.size = 0; }
inline void arrConstruct(G1_Trail& t) {
  for (G1_TrailSeg& s : t.segs) s.life = 0;
  t.head = 0;
}
inline void arrConstruct(E_Entity& e) {
  e.alive = 0;
  for (S_Channel& s : e.sounds) s.channel = -1;
}

// ------------------------------------------------------------ the pool

// A fixed-capacity pool of records of payload P in the Pools region. All
// addresses are script addresses; 0 is null.
template <class P>
struct arrList {
  static constexpr uint32_t RECORD_SIZE = sizeof(arrRecord<P>);

  int32_t capacity = 0;
  int32_t high_water = 0;  // largest index the free head reached after a Get; 0 after Reset
  uint32_t records = 0;    // the record array
  uint32_t free_head = 0;
  uint32_t used_head = 0;  // oldest record in use
  uint32_t used_tail = 0;  // newest record in use
  uint8_t* mem = nullptr;  // host view of the record array
  std::vector<uint8_t> in_use;
  uint32_t resets = 0;  // counts Allocate and Reset, for lists that hold handles of the pool

  // Carves `count` records out of the Pools region, constructs and threads
  // them. Returns the record array's address, or 0 (header unchanged) when
  // the region has no room.
  uint32_t Allocate(int32_t count);
  // Takes the free head onto the tail of the used list; 0 when exhausted.
  uint32_t Get();
  // Returns the record of a handle to the free list. A handle that names no
  // record of this pool, or a record that is already free, is ignored
  // (reported in debug builds); the result says whether it was released.
  bool Release(uint32_t handle);
  // Makes every record free at once, handed out again in address order.
  void Reset();

  // The record of index i; the index of a record address (-1 when the
  // address is not one of this pool's records).
  uint32_t record(int32_t i) const { return records + uint32_t(i) * RECORD_SIZE; }
  int32_t index_of(uint32_t rec) const;
  static uint32_t handle_of(uint32_t rec) { return rec ? rec + ARR_LINK_SIZE : 0; }
  static uint32_t record_of(uint32_t handle) { return handle - ARR_LINK_SIZE; }
  bool is_used(int32_t i) const { return i >= 0 && i < capacity && in_use[size_t(i)]; }

  // Walking the used list, oldest first: the next record after rec (0 at the end).
  uint32_t next_used(uint32_t rec) const;
  // Host views (rec must be one of this pool's records).
  arrRecord<P>* at(int32_t i) const {
    return reinterpret_cast<arrRecord<P>*>(mem + size_t(i) * RECORD_SIZE);
  }
  P* payload(uint32_t handle) const {
    int32_t i = index_of(record_of(handle));
    return i < 0 ? nullptr : &at(i)->payload;
  }

 private:
  arrRecord<P>* link_rec(uint32_t rec) const {
    int32_t i = index_of(rec);
    return i < 0 ? nullptr : at(i);
  }
  void thread_all();
};

// The seven pools, in the order the start-up allocates them.
extern arrList<G1_Graphic> G1_GraphicPool;
extern arrList<G1_Trail> G1_TrailPool;
extern arrList<G1_BloodSpot> G1_BloodPool;
extern arrList<G1_Particle> G1_ParticlePool;
extern arrList<G1_Decoration> G1_DecorationPool;
extern arrList<E_Entity> E_EntityPool;
extern arrList<AI_Location> E_LocationPool;

inline constexpr int32_t G1_GRAPHIC_CAPACITY = 4096;
inline constexpr int32_t G1_TRAIL_CAPACITY = 256;
inline constexpr int32_t G1_BLOOD_CAPACITY = 2048;
inline constexpr int32_t G1_PARTICLE_CAPACITY = 4096;
inline constexpr int32_t G1_DECORATION_CAPACITY = 256;
inline constexpr int32_t E_ENTITY_CAPACITY = 2048;
inline constexpr int32_t E_LOCATION_CAPACITY = 4096;

// Writes the own-record field of every entity, graphic and AI-location record
// (right after the pools are allocated).
void Pools_WriteSelfPointers();

// ------------------------------------------------------------ implementation

void arrList_ReportIgnoredRelease(uint32_t handle, const char* why);

template <class P>
int32_t arrList<P>::index_of(uint32_t rec) const {
  if (capacity <= 0 || rec < records) return -1;
  uint32_t off = rec - records;
  if (off % RECORD_SIZE != 0) return -1;
  uint32_t i = off / RECORD_SIZE;
  return i < uint32_t(capacity) ? int32_t(i) : -1;
}

template <class P>
void arrList<P>::thread_all() {
  for (int32_t i = 0; i < capacity; ++i) {
    arrRecord<P>* r = at(i);
    r->link = arrLink{0, 0, i + 1 < capacity ? record(i + 1) : 0};
  }
  std::fill(in_use.begin(), in_use.end(), uint8_t(0));
  free_head = capacity > 0 ? records : 0;
  used_head = used_tail = 0;
  ++resets;
}

template <class P>
uint32_t arrList<P>::Allocate(int32_t count) {
  if (count <= 0 || uint64_t(count) * RECORD_SIZE > 0xFFFFFFFFu) return 0;
  script::ScriptSpace& space = script::ScriptSpace::get();
  uint32_t addr = space.allocate(script::Region::Pools, uint32_t(count) * RECORD_SIZE);
  if (!addr) return 0;
  records = addr;
  mem = space.host(addr, uint32_t(count) * RECORD_SIZE);
  capacity = count;
  in_use.assign(size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) arrConstruct(at(i)->payload);
  thread_all();
  return records;
}

template <class P>
uint32_t arrList<P>::Get() {
  uint32_t rec = free_head;
  int32_t i = index_of(rec);
  if (i < 0 || in_use[size_t(i)]) return 0;  // exhausted (or a free list a script broke)
  arrRecord<P>* r = at(i);
  uint32_t next_free = r->link.next_free;
  if (arrRecord<P>* tail = link_rec(used_tail)) {
    tail->link.next_used = rec;
    r->link.prev_used = used_tail;
    r->link.next_used = 0;
    used_tail = rec;
  } else {
    used_head = used_tail = rec;
    r->link.prev_used = r->link.next_used = 0;
  }
  in_use[size_t(i)] = 1;
  free_head = next_free;
  if (free_head) {
    int64_t hw = (int64_t(free_head) - int64_t(records)) / int64_t(RECORD_SIZE);
    if (hw > high_water) high_water = int32_t(hw);
  }
  return rec;
}

template <class P>
bool arrList<P>::Release(uint32_t handle) {
  uint32_t rec = record_of(handle);
  int32_t i = index_of(rec);
  if (i < 0) {
    arrList_ReportIgnoredRelease(handle, "not a record of this pool");
    return false;
  }
  if (!in_use[size_t(i)]) {
    arrList_ReportIgnoredRelease(handle, "record is already free");
    return false;
  }
  arrRecord<P>* r = at(i);
  r->link.next_free = free_head;
  free_head = rec;
  uint32_t prev = r->link.prev_used, next = r->link.next_used;
  if (arrRecord<P>* p = link_rec(prev))
    p->link.next_used = next;
  else
    used_head = next;
  if (arrRecord<P>* n = link_rec(next))
    n->link.prev_used = prev;
  else
    used_tail = prev;
  in_use[size_t(i)] = 0;
  return true;
}

template <class P>
void arrList<P>::Reset() {
  high_water = 0;
  thread_all();
}

template <class P>
uint32_t arrList<P>::next_used(uint32_t rec) const {
  arrRecord<P>* r = link_rec(rec);
  return r ? r->link.next_used : 0;
}
