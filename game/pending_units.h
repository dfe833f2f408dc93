// TEMPORARY (branch i16 only): declarations of the units the game step calls
// that land with other branches; removed at the merge.
#pragma once
#include <cstdint>
struct E_Entity;
struct E_State;
void CT_ResetStamps();
void E_MoveEntity(E_Entity* e, float dx, float dy, float dz);
void E_PushOutOfWalls(E_Entity* e);
void G1_ProcessParticles();
void G1_ProcessBlood();
void G1_ProcessTrails();
class G1_DrawSink;
void G1_RedrawDecorations(G1_DrawSink& sink);
void G1_RedrawBlood(G1_DrawSink& sink);
void G1_RedrawParticles(G1_DrawSink& sink);
void G1_RedrawTrails(G1_DrawSink& sink);
