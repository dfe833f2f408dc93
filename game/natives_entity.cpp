// Entity and world set-up natives: class and state definition, world
// clearing, entities, state changes and control words. Every entity, class
// and state handle is checked before use ("<native>: bad handle").

#include "game/controls.h"
#include "game/decorations.h"
#include "game/entities.h"
#include "game/entity_states.h"
#include "game/entity_tables.h"
#include "game/native_wrappers.h"
#include "game/natives.h"
#include "game/script_call.h"
#include "game/players.h"
#include "game/world.h"

using nw::R;

// ---------------------------------------------------------------- classes and states

namespace {
// What the three state definitions share: successor, kind, duration, functions.
E_State* define_state(uint32_t state, uint32_t next, uint8_t kind, int16_t ticks, uint32_t enter,
                      uint32_t stay, uint32_t leave) {
  E_State* s = E_CheckState(state);
  s->next.addr = next;
  s->kind = kind;
  s->duration = ticks;
  s->EnterFunc = int32_t(enter);
  s->StayFunc = int32_t(stay);
  s->LeaveFunc = int32_t(leave);
  return s;
}
}  // namespace

int32_t N_DefState_m(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::I frame) {
  E_State* s = define_state(state, next, 2, ticks, enter, stay, leave);
  s->model = 0;
  s->texture = 0;
  s->model_frame = uint16_t(frame);
  s->frame_row = s->frame_col = 0xFF;
  return N_TRUE;
}

int32_t N_DefStateEx_m(nw::D state, nw::D model, nw::D texture, nw::B row, nw::B column) {
  E_State* s = E_CheckState(state);
  s->model = model;
  s->texture = texture;
  s->frame_row = row;
  s->frame_col = column;
  return N_TRUE;
}

int32_t N_DefState_s(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::B row, nw::B column, nw::I alpha, nw::I s5) {
  E_State* s = define_state(state, next, 1, ticks, enter, stay, leave);
  s->texture = 0;
  s->frame_row = row;
  s->frame_col = column;
  s->alpha = uint16_t(alpha);
  s->sprite_dz = uint16_t(s5);
  s->sprite_w = s->sprite_h = s->sprite_dx = s->sprite_dy = 0xFFFF;
  return N_TRUE;
}

int32_t N_DefStateEx_s(nw::D state, nw::D texture, nw::I s1, nw::I s2, nw::I s3, nw::I s4,
                       nw::I s5) {
  E_State* s = E_CheckState(state);
  s->texture = texture;
  s->sprite_w = uint16_t(s1);
  s->sprite_h = uint16_t(s2);
  s->sprite_dx = uint16_t(s3);
  s->sprite_dy = uint16_t(s4);
  s->sprite_dz = uint16_t(s5);
  return N_TRUE;
}

int32_t N_DefState_b(nw::D state, nw::D next, nw::I ticks, nw::D enter, nw::D stay, nw::D leave,
                     nw::B red, nw::B green, nw::B blue) {
  E_State* s = define_state(state, next, 3, ticks, enter, stay, leave);
  s->red = red;
  s->green = green;
  s->blue = blue;
  return N_TRUE;
}

int32_t N_SetStateExtras(nw::D state, nw::W w, nw::L l) {
  E_State* s = E_CheckState(state);
  s->extra_word = w;
  s->extra_long = uint32_t(l);
  return N_TRUE;
}

// The parameters after the class address, in the record's own order and widths.
int32_t N_DefClass(nw::D cls, nw::W flags, nw::I half_x, nw::I half_y, nw::I height,
                   nw::D initial_state, nw::D init_func, nw::D exist_func, nw::D remove_func) {
  E_EntityClass* c = E_CheckClass(cls);
  c->flags = flags;
  c->half_x = half_x;
  c->half_y = half_y;
  c->height = height;
  c->initial_state.addr = initial_state;
  c->InitFunc = int32_t(init_func);
  c->ExistFunc = int32_t(exist_func);
  c->RemoveFunc = int32_t(remove_func);
  return N_TRUE;
}

// ---------------------------------------------------------------- world set-up

int32_t N_MI_InitWorld(R<uint32_t> textures, nw::I count, nw::I texture_count) {
  G1_ClearMap(textures.addr, count, texture_count);
  E_ClearWorld();
  G1_GraphicPool.Reset();
  E_LocationPool.Reset();
  L_GetPlayerRecord()->avatar = 0;
  G1_SetViewCenter(0, 0);
  G1_World.view.shake = 0;
  GPS_ForgetLastSound();
  return N_TRUE;
}

int32_t N_MI_InitWorldSimple() { return N_MI_InitWorld(R<uint32_t>{0}, 0, 0); }

// ---------------------------------------------------------------- entities

namespace {

const char* const kNoFreeEntities = "E_AddEntity: no more free entities";

// Creates an entity into the variable at `variable`: 0 and the thrown text
// when none is free.
E_Entity* create_into(uint32_t variable) {
  const script::ScriptSpace& space = script::ScriptSpace::get();
  space.host(variable, 4);  // a bad variable fails before anything is made
  E_Entity* e = E_AddEntity();
  space.store<uint32_t>(variable, E_HandleOf(e));
  if (!e) throw kNoFreeEntities;
  return e;
}

L_Player* check_player(uint32_t handle) {
  L_Player* p = L_GetPlayerRecord();
  if (handle != script::ScriptSpace::get().addr_of(p)) E_ThrowBadHandle();
  return p;
}

}  // namespace

int32_t N_GPE_CreateEntity(nw::D variable) {
  create_into(variable);
  return N_TRUE;
}

int32_t N_GPE_CreateAvatarEntity(nw::D variable, R<L_Player> player) {
  L_Player* p = check_player(player.addr);
  E_Entity* e = create_into(variable);
  p->avatar = E_HandleOf(e);
  return N_TRUE;
}

int32_t N_GPE_RemoveEntity(R<E_Entity> e) {
  // Removing an entity that is already gone does no harm: its record (free,
  // or reused by a newer entity) is a record of the pool. Anything else is a
  // bad handle.
  const int32_t i = E_EntityPool.index_of(E_EntityPool.record_of(e.addr));
  if (i < 0) E_ThrowBadHandle();
  if (E_Entity* ent = E_FindEntity(e.addr)) E_RemoveEntity(ent, true);
  L_Player* p = L_GetPlayerRecord();
  if (p->avatar == e.addr) p->avatar = 0;
  return N_TRUE;
}

int32_t N_GPE_LocateEntity(R<E_Entity> e, nw::F x, nw::F y, nw::F z) {
  E_Entity* ent = E_CheckEntity(e.addr);
  E_RelocateEntity(ent, x, y, z);
  E_DetachEntity(ent);
  if (G1_Graphic* g = G1_GraphicPool.payload(ent->graphic.addr)) g->parent.addr = 0;
  return N_TRUE;
}

int32_t N_GPE_AttachEntityTo(R<E_Entity> child, R<E_Entity> parent, nw::I node) {
  E_Entity* c = E_CheckEntity(child.addr);
  E_Entity* p = E_CheckEntity(parent.addr);
  if (E_IsSelfOrAncestor(p, c)) throw "GPE_AttachEntityTo: attachment loop";
  E_AttachEntity(c, p);
  G1_Graphic* cg = G1_GraphicPool.payload(c->graphic.addr);
  if (!cg) return N_TRUE;
  cg->parent.addr = p->graphic.addr;
  // Attachment points are 0..7; anything else is none.
  cg->parent_point = node >= -1 && node <= 7 ? int8_t(node) : int8_t(-1);
  const Vector3f pos = p->pos;
  cg->x = pos.x;
  cg->y = pos.y;
  cg->z = pos.z;
  return N_TRUE;
}

int32_t N_GPE_InitEntityClass(R<E_Entity> e, R<E_EntityClass> cls) {
  E_Entity* ent = E_CheckEntity(e.addr);
  E_EntityClass* c = E_CheckClass(cls.addr);
  E_CheckStateOrNull(c->initial_state.addr);  // a bad one leaves the entity untouched
  constexpr uint16_t kKept = E_FLAG_IN_CELL | E_FLAG_AI;
  ent->eclass.addr = cls.addr;
  ent->flags = uint16_t((c->flags & ~kKept) | (ent->flags & kKept));
  if (c->InitFunc != -1) SC_Execute(c->InitFunc, e.addr);
  // The initial state as the class holds it after its init function.
  E_SetState(ent, E_CheckStateOrNull(c->initial_state.addr));
  return N_TRUE;
}

int32_t N_GPE_SetNextState(R<E_Entity> e, R<E_State> s) {
  E_Entity* ent = E_CheckEntity(e.addr);
  E_CheckStateOrNull(s.addr);
  ent->next_state.addr = s.addr;
  return N_TRUE;
}

// The same, and the switch comes at the next state pass.
int32_t N_GPE_SetNextStateI(R<E_Entity> e, R<E_State> s) {
  N_GPE_SetNextState(e, s);
  E_FindEntity(e.addr)->steps_left = 0;
  return N_TRUE;
}

int32_t N_GPE_ChangeState(R<E_Entity> e, R<E_State> s) {
  E_Entity* ent = E_CheckEntity(e.addr);
  E_SetState(ent, E_CheckStateOrNull(s.addr));
  return N_TRUE;
}

// ---------------------------------------------------------------- controls

int32_t N_GPE_CheckControls(R<E_Entity> e, nw::W mask) {
  E_Entity* ent = E_CheckEntity(e.addr);
  uint16_t w = ent->controls;
  int32_t r = GP_ConsumeControls(w, mask);
  ent->controls = w;
  return r;
}

int32_t N_GPE_CheckXControls(R<E_Entity> e, nw::W mask) {
  E_Entity* ent = E_CheckEntity(e.addr);
  uint16_t w = ent->extra_controls;
  int32_t r = GP_ConsumeControls(w, mask);
  ent->extra_controls = w;
  return r;
}
