// One frame of the game world: the passes in their fixed order with the
// state between them, the pass over the world graphics with its per-frame
// lists, the depth-sorted transparent graphics, the collected model shadows
// and the screen shake; then the world redraw of a game frame, which adds the
// avatar's markers and aim cross and hands the screen to the scripts'
// heads-up display.
#pragma once

#include <cstdint>

#include "game/pools.h"

class G1_DrawSink;
struct G1_Graphic;

// The per-frame lists of the graphics pass, sized to the graphics pool.
extern G1_Graphic* G1_TransparentList[G1_GRAPHIC_CAPACITY];
extern int32_t G1_TransparentCount;
extern G1_Graphic* G1_BulletList[G1_GRAPHIC_CAPACITY];
extern int32_t G1_BulletCount;

// The depth window the world passes draw in: centred on the view, wide
// enough for everything the view shows.
float G1_WorldDepthHalfRange();

void G1_RedrawMap(G1_DrawSink& sink);
void G1_RedrawGraphics(G1_DrawSink& sink);
void G1_RedrawTransparents(G1_DrawSink& sink);
void G1_RedrawShadows(G1_DrawSink& sink);

// 0 when the frame was drawn, 2 on a failure with the error text set.
int32_t GP_RedrawWorld(G1_DrawSink& sink);
int32_t GP_RedrawWorld();
