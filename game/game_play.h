// One game: its start, its step per frame and its end, the player record and
// the globals with which the scripts end a game.
#pragma once

#include <cstdint>

#include "engine/sound.h"
#include "game/pools.h"
#include "game/players.h"

// The player table holds one record, player 0; any other index gives null.
L_Player* L_GetPlayer(int32_t index);
inline constexpr int32_t L_PLAYER_COUNT = 1;

// The index of the player whose controls are read and whose avatar the view follows.
extern int32_t GP_LocalPlayer;
// Set by L_SetGameState: 0 the game runs, -1 it ends at the next step, 2 and 3
// wait for fire or Esc with a follow-up game, other values wait for either
// key and go back to the menu.
extern int32_t GP_EndModeValue;
// Steps to wait after the end mode was set before the end keys are read.
extern int32_t GP_EndDelay;
// Game steps since program start; never reset.
extern uint32_t GP_StepCounter;
// The scripts' ambient sound.
extern S_Channel GP_AmbientChannel;

// The entities of the running step, taken from the used list at its start.
extern uint32_t GP_StepEntities[E_ENTITY_CAPACITY];
extern int32_t GP_StepEntityCount;

void GP_InitStatics();
bool GP_InitGame(int32_t player, int32_t mode);
int32_t GP_DoGameLoop();
void GP_EndGame(int32_t argument);
int32_t GP_EndMode();
