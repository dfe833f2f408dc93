#include "game/game_play.h"

int32_t GP_LocalPlayer = 0;
int32_t GP_EndModeValue = 0;
int32_t GP_EndDelay = 0;
uint32_t GP_StepCounter = 0;
S_Channel GP_AmbientChannel = {-1, 0};
uint32_t GP_StepEntities[E_ENTITY_CAPACITY];
int32_t GP_StepEntityCount = 0;

L_Player* L_GetPlayer(int32_t index) { return index == 0 ? L_GetPlayerRecord() : nullptr; }

void GP_InitStatics() { GP_AmbientChannel.channel = -1; }
