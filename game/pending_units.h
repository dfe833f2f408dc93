// TEMPORARY (branch i16 only): declarations of the units the game step calls
// that land with other branches; removed at the merge.
#pragma once
#include <cstdint>
struct E_Entity;
struct E_State;
void CT_ResetStamps();
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz);
void E_PushOutOfWalls(E_Entity* e);
