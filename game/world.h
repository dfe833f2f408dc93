// The world: the one record of the game world's shared state (view, map
// constants, stamps, lists, counters, the end mode), the map grid of
// G1_MapCell records in the script address space, the cell of a position and
// the projection every world drawing pass uses.
//
// The record has one static instance, G1_World; G1_ResetWorld rebuilds it
// from nothing (program start, tests). Units of the world add their own
// sections to it; each section is plain data with public fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/maths.h"
#include "game/collision_state.h"

struct G_Texture;

// ------------------------------------------------------------ map cells

#pragma pack(push, 1)
// One square of the map, script-visible (GM_GetMapCell hands out its address).
struct G1_MapCell {
  uint32_t reserved0;  // zero at construction; the host never reads it
  uint16_t flags;      // bit 0 first wall kind, bit 1 second wall kind
  uint8_t reserved6;   // zero at construction
  uint8_t red, green, blue;  // floor tint
  uint8_t script_bytes[21];  // the scripts' own
};
#pragma pack(pop)
static_assert(sizeof(G1_MapCell) == 31);
static_assert(offsetof(G1_MapCell, flags) == 4 && offsetof(G1_MapCell, reserved6) == 6);
static_assert(offsetof(G1_MapCell, red) == 7 && offsetof(G1_MapCell, green) == 8);
static_assert(offsetof(G1_MapCell, blue) == 9 && offsetof(G1_MapCell, script_bytes) == 10);

// The grid is 128 x 128 cells, row-major with a stride of 128 whatever the
// map's dimensions; only col < MAPDIM_X and row < MAPDIM_Y belong to the map.
inline constexpr int32_t G1_GRID_DIM = 128;
inline constexpr int32_t G1_GRID_CELLS = G1_GRID_DIM * G1_GRID_DIM;

// A cell position in the grid.
struct G1_CellPos {
  int32_t col, row;
};

// ------------------------------------------------------------ the world

// A shadow quad collected by the model drawing: four corners in screen
// coordinates, z being the depth value.
struct G_Shadow {
  Vector corners[4];
};

struct G1_View {
  float tilt_degrees = 60.0f;
  float tilt_radians = 0;  // computed once by G1_ResetWorld
  float tilt_cos = 0;      // squeeze of the ground's y axis on screen
  float tilt_sin = 0;      // screen offset per unit of z
  float centre_x = 0, centre_y = 0;  // world point shown at screen (512, 384)
  float scale = 1.0f;                // screen pixels per world unit
  float left = 0, right = 0, top = 0, bottom = 0;  // visible ground, from G1_SetViewCenter
  int32_t shake = 0;                 // screen shake still to run, in redraws
};

struct World {
  // ---- view
  G1_View view;
  // The three world textures: engine texture handles (G_TextureHandles), 0 while unset.
  uint32_t floor_texture = 0;        // every map cell
  uint32_t outer_floor_texture = 0;  // the screen area outside the map
  uint32_t shadow_texture = 0;       // shadow quads, blood spots, particles

  // ---- map constants (bound from the scripts' constants at start-up)
  int32_t map_dim_x = 80;      // MAPDIM_X, columns 1..128
  int32_t map_dim_y = 20;      // MAPDIM_Y, rows 1..128
  int32_t map_cell_size = 84;  // MAPCELL_SIZE, at least 1

  // ---- stamps
  uint32_t visit_stamp = 0;  // the collision tests' visit stamp of the cell lists

  // ---- lists
  std::vector<G_Shadow> shadows;  // filled by model drawing, emptied each graphics pass

  // ---- counters
  int32_t entity_count = 0;  // live entities (E_AddEntity .. removal)

  // ---- the collision list (game/collision.h)
  CT_ListState collision;

  // ---- the end mode
  int32_t end_mode = 0;
};

extern World G1_World;

// Back to the program-start state: the tilt's cosine and sine computed, view
// centre (0, 0), scale 1.0, no shake, no textures, default map constants, the
// lists empty, and all 16384 map cells constructed.
void G1_ResetWorld();

// ------------------------------------------------------------ the view

// Sets the view centre and recomputes the view rectangle.
void G1_SetViewCenter(float x, float y);
// Sets the view scale, then G1_SetViewCenter with the current centre.
void G1_SetViewScale(float s);
// Stores the scale without recomputing the rectangle (the scripts' own
// setting; the rectangle follows at the next G1_SetViewCenter).
void G1_StoreViewScale(float s);

// A world point on the 1024 x 768 virtual screen; depth is the world y
// (larger is nearer the viewer).
struct G1_ScreenPoint {
  float x, y, depth;
};
G1_ScreenPoint G1_Project(float x, float y, float z);
inline float G1_ProjectX(float x) {
  const G1_View& v = G1_World.view;
  return (x - v.centre_x) * v.scale + 512.0f;
}
inline float G1_ProjectY(float y, float z) {
  const G1_View& v = G1_World.view;
  return ((y - v.centre_y) * v.tilt_cos + z * v.tilt_sin) * v.scale + 384.0f;
}

// ------------------------------------------------------------ the grid

// Script address of the first cell (the start of the MapGrid region).
uint32_t G1_MapGridAddr();
// Script address and host view of cell (col, row); col and row must lie in
// 0..127 (checked: outside is null / 0).
uint32_t G1_MapCellAddr(int32_t col, int32_t row);
G1_MapCell* G1_GetMapCell(int32_t col, int32_t row);
// The grid position of a cell's script address; false when the address is
// not the first byte of a cell.
bool G1_MapCellPosOf(uint32_t addr, G1_CellPos& out);
// The cell of a position: trunc(x) / MAPCELL_SIZE and trunc(y) / MAPCELL_SIZE
// (truncation and division toward zero), then clamped into the map.
G1_CellPos G1_CellOfPosition(float x, float y);
// Constructs cell (col, row): bytes 0..6 zero, tint white; the rest kept.
void G1_ConstructMapCell(int32_t col, int32_t row);
// Constructs every cell of the map area (col < MAPDIM_X, row < MAPDIM_Y).
void G1_ResetMapArea();

// ------------------------------------------------------------ the floor

class G1_DrawSink;
// The floor pass: the map cells with the floor texture modulated by their
// tint, then the screen area outside the map with the outer floor texture,
// each walk capped at 64 cells from the centre cell in every direction.
void G1_DrawFloor(G1_DrawSink& sink);
