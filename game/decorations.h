// Floor decorations: textured, tinted, half-transparent quads lying flat on
// the floor at any angle, in the decoration pool (G1_DecorationPool); and the
// map reset that empties the effect pools, scatters random decorations and
// rebuilds the map cells.
#pragma once

#include <cstdint>

#include "game/pools.h"

class G1_DrawSink;

// A record of the decoration pool: its script address, 0 when the pool is empty.
inline uint32_t G1_GetDecoration() { return G1_DecorationPool.Get(); }

// Fills a decoration: the corners of the rectangle of half-sizes (hw, hh)
// turned by the angle (degrees) about (x, y) on the ground. A half-size not
// above 0 takes the texture's own size (1 / its u or v step); without a
// loaded texture it stays 0.
void G1_BuildDecoration(G1_Decoration& d, int32_t x, int32_t y, uint32_t texture, float angle,
                        uint8_t red, uint8_t green, uint8_t blue, float half_width,
                        float half_height);
// Takes a record and builds it; the payload's handle, or 0 (dropped) when
// the pool is full.
uint32_t G1_AddDecoration(int32_t x, int32_t y, uint32_t texture, float angle, uint8_t red,
                          uint8_t green, uint8_t blue, float half_width, float half_height);
// The same with the angle in whole degrees and the texture first.
uint32_t G1_AddDecorationI(uint32_t texture, int32_t angle, int32_t x, int32_t y, uint8_t red,
                           uint8_t green, uint8_t blue, float half_width, float half_height);

// Empties the decoration, particle, blood and trail pools, in this order
// (the trails lose their owners).
void G1_ResetEffectPools();
// The map reset: G1_ResetEffectPools, `count` random decorations with
// textures drawn from the first `texture_count` handles of the script array
// at `textures` (a null array gives no texture), then every cell of the map
// area constructed again.
void G1_ClearMap(uint32_t textures, int32_t count, int32_t texture_count);

// One decoration, unless it lies wholly left or wholly right of the view.
void G1_DrawDecoration(G1_DrawSink& sink, const G1_Decoration& d);
// Every decoration in used-list order.
void G1_RedrawDecorations(G1_DrawSink& sink);
