// Game-logic start-up: allocates the record pools, compiles "base.qel" in
// "scripts", runs the scripts' constructor, binds the constants through which
// the scripts configure the host and checks every function the host will call.
#pragma once

#include <array>
#include <cstdint>

// Runs the whole start-up; true when the game logic is ready. Every step
// reports on the start-up console; the first failure ends it with a console
// line and the result false. The working directory is the program's
// directory again on every return.
bool GP_LoadGameLogic();

// Handler functions bound from the GAME_*_HANDLER constants (-1: none).
extern int32_t GAME_PRE_INIT_HANDLER;
extern int32_t GAME_INIT_HANDLER;
extern int32_t GAME_OVER_HANDLER;
extern int32_t GAME_LOOP_HANDLER;
extern int32_t GAME_GLOBAL_LOOP_HANDLER;
extern int32_t GAME_LOCAL_LOOP_HANDLER;
extern int32_t GAME_AI_HANDLER;

// Map size in cells (1..128) and the side of a cell in world units (>= 1);
// they live in the world record (game/world.h).
extern int32_t& MAPDIM_X;
extern int32_t& MAPDIM_Y;
extern int32_t& MAPCELL_SIZE;

// The control-key table: Windows virtual-key codes, -1 for no key.
enum GP_ControlSlot : int {
  CTRL_SLOT_UP,
  CTRL_SLOT_DOWN,
  CTRL_SLOT_LEFT,
  CTRL_SLOT_RIGHT,
  CTRL_SLOT_FIRE,
  CTRL_SLOT_BLOCK,
  CTRL_SLOT_STRAFE,
  CTRL_SLOT_ESCAPE,  // no constant sets it; the end-of-game keys read it
  CTRL_SLOT_CUSTOM,
  CTRL_SLOT_CUSTOM1,  // to CTRL_SLOT_CUSTOM1 + 7
  CTRL_SLOT_COUNT = 17
};
extern std::array<int32_t, CTRL_SLOT_COUNT> GP_ControlKeys;

// The floor textures of the map cells and of the area outside the map, and
// the shadow texture; set by the scripts (GI_InitTextures), 0 while unset;
// they live in the world record (game/world.h).
extern uint32_t& G1_FloorTexture;
extern uint32_t& G1_OuterFloorTexture;
extern uint32_t& G1_ShadowTexture;
void GI_InitTextures(uint32_t floor, uint32_t outer_floor, uint32_t shadow);

// The bound values back at their defaults (program start; tests).
void GP_ResetBindings();
