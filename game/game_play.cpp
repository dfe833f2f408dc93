/*
 * Runs one game step by step: GP_InitGame resets the end mode and calls the scripts' start
 * handler, GP_DoGameLoop makes one step per call, and GP_EndGame empties the world. A step first
 * copies the handles of the live entities into a list, then runs AI, states, controls, exist
 * functions and movement, and last the global and player handlers. A script call may remove
 * entities, so the passes keep handles and look each record up again before using it. Failures
 * inside a step are caught in GP_DoGameLoop and become result 2 with a text for the error screen.
 */
#include "game/game_play.h"

#include <cmath>
#include <cstdio>

#include "engine/profiler.h"
#include "engine/trace.h"
#include "game/collision.h"
#include "game/controls.h"
#include "game/entities.h"
#include "game/effects_step.h"
#include "game/entity_move.h"
#include "game/entity_states.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/game_u.h"
#include "game/script_call.h"
#include "game/world.h"
#include "script/space.h"

int32_t GP_LocalPlayer = 0;
int32_t GP_EndDelay = 0;
uint32_t GP_StepCounter = 0;
S_Channel GP_AmbientChannel = {-1, 0};
uint32_t GP_StepEntities[E_ENTITY_CAPACITY];
int32_t GP_StepEntityCount = 0;

namespace {

// A state switch chains through at most this many further states of zero
// duration in one step.
constexpr int kSwitchBudget = 8;

// A null text prints as an empty string, and snprintf cuts the result to the buffer.
void set_error(const char* format, const char* text) {
  char buffer[GU_ERROR_TEXT_SIZE];
  std::snprintf(buffer, sizeof buffer, format, text ? text : "");
  GU_SetError(buffer);
}

// The entity of a step-list handle while its record is alive.
E_Entity* alive(uint32_t handle) {
  E_Entity* e = E_FindEntity(handle);
  return e && e->alive ? e : nullptr;
}

uint32_t player_addr(int32_t index) {
  return script::ScriptSpace::get().addr_of(L_GetPlayer(index));
}

void build_entity_list() {
  GP_StepEntityCount = 0;
  // The links lie in script memory: more steps than the pool has records is
  // a loop written into them, and the walk ends there.
  int32_t steps = 0;
  for (uint32_t rec = E_EntityPool.used_head;
       rec && steps < E_EntityPool.capacity && GP_StepEntityCount < E_ENTITY_CAPACITY;
       rec = E_EntityPool.next_used(rec), ++steps) {
    uint32_t handle = E_EntityPool.handle_of(rec);
    if (alive(handle)) GP_StepEntities[GP_StepEntityCount++] = handle;
  }
}

// Ends the game by the end mode once the delay has run out and an end key is
// down; the step's result, or -1 to go on.
int32_t end_handling() {
  if (G1_World.end_mode == 0) return -1;
  // With a delay of 2, the next two steps only count down and the keys are first read in the
  // third.
  if (GP_EndDelay != 0) {
    --GP_EndDelay;
    return -1;
  }
  int32_t keys = GP_ReadEndKeys();
  if (keys == 0) return -1;
  // Esc declines the follow-up game: modes 2 and 3 then leave the switch and end like the other
  // modes, with argument 0 and result 1.
  bool esc = (keys & 2) != 0;
  switch (G1_World.end_mode) {
    case 3:
      if (esc) break;
      GP_EndGame(1);
      return 3;
    case 2:
      if (esc) break;
      GP_EndGame(2);
      return 4;
  }
  GP_EndGame(0);
  return 1;
}

void run_ai() {
  PRF_BLOCK("GP_DoGameLoop (AI process)");
  if (GAME_AI_HANDLER == -1) return;
  for (int32_t i = 0; i < GP_StepEntityCount; ++i) {
    E_Entity* e = alive(GP_StepEntities[i]);
    if (e && (e->flags & E_FLAG_AI)) SC_Execute(GAME_AI_HANDLER, GP_StepEntities[i]);
  }
}

void run_stay(E_Entity* e, uint32_t handle) {
  E_State* state = E_FindState(e->state.addr);
  if (state && state->StayFunc != -1) SC_Execute(state->StayFunc, handle, e->state.addr);
}

void run_states() {
  PRF_BLOCK("GP_DoGameLoop (ent states process)");
  for (int32_t i = 0; i < GP_StepEntityCount; ++i) {
    uint32_t handle = GP_StepEntities[i];
    E_Entity* e = alive(handle);
    if (!e) continue;
    e->age = e->age + 1;
    if (G1_Graphic* g = G1_GraphicPool.payload(e->graphic.addr)) g->age = e->age;
    if (e->state.addr == 0) {
      E_RemoveEntity(e, true);
      continue;
    }
    // A positive steps_left counts down, a negative one holds the state without end, and zero
    // switches to next_state. With 1 left, StayFunc runs once more and the switch follows in the
    // same step. The budget allows nine E_SetState calls at most, the first and eight further
    // ones, so a ring of zero-length states cannot hang the step.
    for (int budget = kSwitchBudget;;) {
      if (e->steps_left > 0) {
        e->steps_left = int16_t(e->steps_left - 1);
        if (e->alive) run_stay(e, handle);
      } else if (e->steps_left < 0) {
        if (e->alive) run_stay(e, handle);
      }
      if (e->steps_left != 0 || !e->alive) break;
      E_SetState(e, E_FindState(e->next_state.addr));
      if (e->steps_left != 0 || budget == 0) break;
      --budget;
    }
  }
}

void run_exist_and_sounds() {
  for (int32_t i = 0; i < GP_StepEntityCount; ++i) {
    uint32_t handle = GP_StepEntities[i];
    E_Entity* e = alive(handle);
    if (!e) continue;
    if (E_EntityClass* c = E_FindClass(e->eclass.addr); c && c->ExistFunc != -1)
      SC_Execute(c->ExistFunc, handle);
    // ExistFunc may have removed the entity, so the handle is looked up again before its sounds
    // are touched.
    if ((e = alive(handle))) E_UpdateEntitySounds(e);
  }
}

void move_entities() {
  for (int32_t i = 0; i < GP_StepEntityCount; ++i) {
    E_Entity* e = alive(GP_StepEntities[i]);
    if (!e || !(e->flags & E_FLAG_IN_CELL)) continue;
    Vector3f motion = e->step_motion, drift = e->drift;
    E_MoveEntity(e, motion.x + drift.x, motion.y + drift.y, motion.z + drift.z);
    float damping = e->damping;
    drift = {drift.x * damping, drift.y * damping, drift.z * damping};
    // The cut-off stops a damped drift from creeping on in ever smaller steps: 0.0015 along x with
    // damping 0.5 gives 0.00075, which becomes 0.
    if (std::fabs(double(drift.x)) + std::fabs(double(drift.y)) + std::fabs(double(drift.z)) <
        0.001)
      drift = {0, 0, 0};
    e->drift = drift;
    if (!(e->flags & E_FLAG_KEEP_MOTION)) e->step_motion = Vector3f{0, 0, 0};
    E_PushOutOfWalls(e);
  }
}

void run_player_handlers() {
  for (int32_t i = 0; i < L_PLAYER_COUNT; ++i) {
    // The handler runs before the avatar is read, so an avatar it sets is followed by the view in
    // this same step.
    if (GAME_LOOP_HANDLER != -1) SC_Execute(GAME_LOOP_HANDLER, player_addr(i));
    L_Player* p = L_GetPlayer(i);
    uint32_t avatar = p->avatar;
    if (!avatar) continue;
    E_Entity* e = E_FindEntity(avatar);
    if (!e || e->graphic.addr == 0) {
      p->avatar = 0;
    } else if (i == GP_LocalPlayer) {
      Vector3f pos = e->pos;
      G1_SetViewCenter(pos.x, pos.y);
    }
  }
}

// Steps 2 to 12 of the step, inside its failure capture.
int32_t step_body() {
  {
    PRF_BLOCK("GP_DoGameLoop (build ent list)");
    build_entity_list();
    G1_ProcessEffects();
    ++GP_StepCounter;
    CT_ResetStamps();
  }
  // On any result but -1 GP_EndGame has already emptied the world, so the passes below must not
  // run.
  if (int32_t result = end_handling(); result >= 0) return result;
  run_ai();
  run_states();
  for (int32_t i = 0; i < L_PLAYER_COUNT; ++i) GP_CheckControls(i);
  run_exist_and_sounds();
  S_RefreshChannel(&GP_AmbientChannel);
  move_entities();
  if (GAME_GLOBAL_LOOP_HANDLER != -1) SC_Execute(GAME_GLOBAL_LOOP_HANDLER);
  run_player_handlers();
  return 0;
}

}  // namespace

L_Player* L_GetPlayer(int32_t index) { return index == 0 ? L_GetPlayerRecord() : nullptr; }

void GP_InitStatics() { GP_AmbientChannel.channel = -1; }

// The mode reaches the script cut to 16 bits. A text thrown by the handler gives false and leaves
// GP_LocalPlayer as it was; any other exception goes on to the caller.
bool GP_InitGame(int32_t player, int32_t mode) {
  CT_Stub trace("GP_InitGame");
  G1_World.end_mode = 0;
  GP_EndDelay = 0;
  G1_SetViewCenter(0, 0);
  G1_SetViewScale(1.0f);
  if (GAME_INIT_HANDLER != -1) {
    try {
      SC_Execute(GAME_INIT_HANDLER, int32_t(int16_t(mode)));
    } catch (const char* text) {
      set_error("RUNTIME ERROR! %s", text);
      return false;
    }
  }
  GP_LocalPlayer = player;
  return true;
}

// The scripts' handler comes first, while the entities still exist. If it throws, nothing below is
// cleared and the failure goes on to the caller.
void GP_EndGame(int32_t argument) {
  if (GAME_OVER_HANDLER != -1) SC_Execute(GAME_OVER_HANDLER, int32_t(int16_t(argument)));
  E_ClearWorld();
  G1_GraphicPool.Reset();
  E_LocationPool.Reset();
  S_StopChannel(&GP_AmbientChannel);
  // The avatar's record is free now; a later game must not drive or follow it.
  for (int32_t i = 0; i < L_PLAYER_COUNT; ++i) L_GetPlayer(i)->avatar = 0;
}

// Results: 0 the game goes on, 1 it is over, 2 a failure whose text is set, 3 and 4 it is over and
// a follow-up game is wanted.
int32_t GP_DoGameLoop() {
  CT_Stub trace("GP_DoGameLoop");
  PRF_BLOCK("GP_DoGameLoop");
  // This end needs neither delay nor key. It lies outside the try, so a failure in the handler
  // reaches the caller instead of becoming result 2.
  if (G1_World.end_mode == -1) {
    GP_EndGame(0);
    return 1;
  }
  try {
    return step_body();
  } catch (const char* text) {
    set_error("RUNTIME ERROR! %s", text);
  } catch (const script::ScriptAddressError&) {
    GU_SetError("ACCESS VIOLATION! (GP_DoGameLoop)");
  } catch (...) {
    GU_SetError("GENERIC EXCEPTION! (GP_DoGameLoop)");
  }
  return 2;
}

int32_t GP_EndMode() { return G1_World.end_mode; }
