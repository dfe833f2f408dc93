// World graphics: the transforms of a graphic through its parent chain and
// attachment points, and drawing one graphic by kind (sprite, model with its
// shadow, line) into a draw sink.
//
// Parent chains are kept free of cycles by GPE_AttachEntityTo; the walks
// still stop after G1_MAX_CHAIN links, so a chain a script wrote by hand
// cannot hang the game. An attachment point outside 0..7 counts as none.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "game/pools.h"

class G1_DrawSink;
struct G_Model;
struct G_Texture;

inline constexpr int32_t G1_MAX_CHAIN = 64;

// Graphic kinds.
inline constexpr int8_t G1_KIND_SPRITE = 1;
inline constexpr int8_t G1_KIND_MODEL = 2;
inline constexpr int8_t G1_KIND_LINE = 3;

// The engine objects a graphic names (null when unset or not a live handle).
G_Model* G1_ModelOf(const G1_Graphic& g);
G_Texture* G1_TextureOf(const G1_Graphic& g);

// The root of the chain (the graphic itself when it has no parent).
const G1_Graphic* G1_RootOf(const G1_Graphic* g);

// The matrix that takes a point of g's model space into its root's model space.
Matrix& G1_GetConv(const G1_Graphic* g, Matrix& out);
// The root's angle in degrees when the root is a model, else 0.
float G1_GetAngle(const G1_Graphic* g);
// The root's position.
Vector& G1_GetPosition(const G1_Graphic* g, Vector& out);
// The world matrix of attachment point node of g (-1: of g itself).
Matrix& G1_GetOffsetMatrix(const G1_Graphic* g, Matrix& out, int32_t node);
// out = point transformed by G1_GetOffsetMatrix(g, node).
Vector& G1_TransformByOffset(const G1_Graphic* g, int32_t node, Vector& out, Vector point);
// Draws g by kind into the sink; a model appends its shadow to G1_World.shadows.
void G1_DrawGraphic(const G1_Graphic* g, G1_DrawSink& sink);
