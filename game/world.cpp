/*
 * Keeps the shared world record and does the arithmetic that links world units, the virtual
 * screen, map cells and script addresses. The map cells are not part of the record: they lie in
 * the script address space and are reached through an address computed from column and row, so a
 * reset has to construct them separately. View changes go through the stored scale and centre,
 * from which the visible rectangle is derived. The floor pass starts at the cell under the view
 * centre and walks outwards twice, once for the map and once for the area around it.
 */
#include "game/world.h"

#include <cmath>
#include <cstring>

#include "engine/model_draw.h"
#include "game/draw_sink.h"
#include "game/resource_load.h"
#include "script/space.h"

namespace {

// Sine and cosine are cached, so a later change of tilt_degrees alone has no effect on the
// projection. The default 60 degrees gives a cosine of 0.5: ground distances along y appear at
// half length.
void init_tilt(G1_View& v) {
  v.tilt_radians = float(double(v.tilt_degrees) * 0.017453292519943295);
  v.tilt_cos = std::cos(v.tilt_radians);
  v.tilt_sin = std::sin(v.tilt_radians);
}

World make_world() {
  World w;
  init_tilt(w.view);
  return w;
}

}  // namespace

// This fills only the record; constructing the cells and copying the scale to G1_ViewScale is left
// to G1_ResetWorld.
World G1_World = make_world();

void G1_ResetWorld() {
  G1_World = make_world();
  G1_ViewScale = G1_World.view.scale;
  for (int32_t row = 0; row < G1_GRID_DIM; ++row)
    for (int32_t col = 0; col < G1_GRID_DIM; ++col) G1_ConstructMapCell(col, row);
}

// ------------------------------------------------------------ the view

void G1_SetViewCenter(float x, float y) {
  G1_View& v = G1_World.view;
  v.centre_x = x;
  v.centre_y = y;
  // Half the screen converted back to world units: at scale 2 and x = 1000 the rectangle runs from
  // 744 to 1256.
  v.left = x - 512.0f / v.scale;
  v.right = x + 512.0f / v.scale;
  // The tilt squeezes y, so more ground fits vertically: at scale 1 and a cosine of 0.5 the view
  // reaches 768 units each way, not 384.
  v.top = y - 384.0f / (v.scale * v.tilt_cos);
  v.bottom = y + 384.0f / (v.scale * v.tilt_cos);
}

void G1_StoreViewScale(float s) {
  G1_World.view.scale = s;
  G1_ViewScale = s;  // the model drawing's off-screen test reads it
}

void G1_SetViewScale(float s) {
  // The scale must be stored first, because G1_SetViewCenter divides by it.
  G1_StoreViewScale(s);
  G1_SetViewCenter(G1_World.view.centre_x, G1_World.view.centre_y);
}

G1_ScreenPoint G1_Project(float x, float y, float z) {
  return G1_ScreenPoint{G1_ProjectX(x), G1_ProjectY(y, z), y};
}

// ------------------------------------------------------------ the grid

uint32_t G1_MapGridAddr() { return script::ScriptSpace::get().base(script::Region::MapGrid); }

uint32_t G1_MapCellAddr(int32_t col, int32_t row) {
  if (col < 0 || row < 0 || col >= G1_GRID_DIM || row >= G1_GRID_DIM) return 0;
  // Column 3, row 2 is cell 2 * 128 + 3 = 259, which starts 259 * 31 = 8029 bytes into the grid.
  return G1_MapGridAddr() + uint32_t(row * G1_GRID_DIM + col) * uint32_t(sizeof(G1_MapCell));
}

G1_MapCell* G1_GetMapCell(int32_t col, int32_t row) {
  uint32_t addr = G1_MapCellAddr(col, row);
  if (!addr) return nullptr;
  return reinterpret_cast<G1_MapCell*>(script::ScriptSpace::get().host(addr, sizeof(G1_MapCell)));
}

bool G1_MapCellPosOf(uint32_t addr, G1_CellPos& out) {
  uint32_t base = G1_MapGridAddr();
  // Tested before the subtraction, which is unsigned and would wrap for an address below the grid.
  if (addr < base) return false;
  uint32_t off = addr - base;
  if (off % sizeof(G1_MapCell) != 0) return false;
  uint32_t i = off / uint32_t(sizeof(G1_MapCell));
  if (i >= uint32_t(G1_GRID_CELLS)) return false;
  out = G1_CellPos{int32_t(i % G1_GRID_DIM), int32_t(i / G1_GRID_DIM)};
  return true;
}

G1_CellPos G1_CellOfPosition(float x, float y) {
  const World& w = G1_World;
  int32_t cs = w.map_cell_size > 0 ? w.map_cell_size : 1;
  // INT32_MIN / -1 cannot happen: cs is positive.
  int32_t col = M_TruncToInt(x) / cs;
  // With 84-unit cells, 200 gives 2, and -50 gives 0 even before the clamp.
  int32_t row = M_TruncToInt(y) / cs;
  if (col < 0) col = 0;
  if (row < 0) row = 0;
  if (col >= w.map_dim_x) col = w.map_dim_x - 1;
  if (row >= w.map_dim_y) row = w.map_dim_y - 1;
  if (col < 0) col = 0;  // a map dimension below 1 (never bound so)
  if (row < 0) row = 0;
  return G1_CellPos{col, row};
}

void G1_ConstructMapCell(int32_t col, int32_t row) {
  G1_MapCell* c = G1_GetMapCell(col, row);
  if (!c) return;
  c->reserved0 = 0;
  c->flags = 0;
  c->reserved6 = 0;
  c->red = c->green = c->blue = 255;
}

void G1_ResetMapArea() {
  for (int32_t row = 0; row < G1_World.map_dim_y && row < G1_GRID_DIM; ++row)
    for (int32_t col = 0; col < G1_World.map_dim_x && col < G1_GRID_DIM; ++col)
      G1_ConstructMapCell(col, row);
}

// ------------------------------------------------------------ the floor

namespace {

// Bounds each direction of a walk, and ends it even when cells have no size on screen and the
// position stops advancing.
constexpr int kWalkCap = 64;

// The start cell, the screen position of its top left corner, and the size of one cell on screen.
struct FloorWalk {
  int32_t col0, row0;
  float x0, y0, w, h;
};

void emit_cell(G1_DrawSink& sink, float x, float y, float w, float h, uint8_t r, uint8_t g,
               uint8_t b) {
  const DS_Vertex q[4] = {
      {x, y, 0, 0, 0, r, g, b, 255},
      {x + w, y, 0, 1, 0, r, g, b, 255},
      {x + w, y + h, 0, 1, 1, r, g, b, 255},
      {x, y + h, 0, 0, 1, r, g, b, 255},
  };
  sink.Quad(q);
}

// Walks the rows up and down from the start cell and in each the columns
// left and right, calling visit(col, row, x, y). With `inside` the walks also
// stop at the map's edges. Positions are counted in 64 bits: a start cell at
// the end of the 32-bit range (a far-off centre with a cell size of 1) steps
// past it without wrapping.
template <class Visit>
void walk(const FloorWalk& f, bool inside, Visit visit) {
  const int32_t dim_x = G1_World.map_dim_x, dim_y = G1_World.map_dim_y;
  // The leftward loop takes the start column and the rightward one begins beside it, so no column
  // is visited twice.
  auto walk_row = [&](int64_t row, float y) {
    float x = f.x0;
    for (int64_t col = f.col0, n = 0; (!inside || col >= 0) && n < kWalkCap && x >= -f.w;
         --col, ++n, x -= f.w)
      visit(col, row, x, y);
    x = f.x0 + f.w;
    for (int64_t col = int64_t(f.col0) + 1, n = 0; (!inside || col < dim_x) && n < kWalkCap && x < 1024.0f;
         ++col, ++n, x += f.w)
      visit(col, row, x, y);
  };
  float y = f.y0;
  for (int64_t row = f.row0, n = 0; (!inside || row >= 0) && n < kWalkCap && y >= -f.h;
       --row, ++n, y -= f.h)
    walk_row(row, y);
  y = f.y0 + f.h;
  for (int64_t row = int64_t(f.row0) + 1, n = 0; (!inside || row < dim_y) && n < kWalkCap && y < 768.0f;
       ++row, ++n, y += f.h)
    walk_row(row, y);
}

bool in_map(int64_t col, int64_t row) {
  return col >= 0 && row >= 0 && col < G1_World.map_dim_x && row < G1_World.map_dim_y;
}

}  // namespace

void G1_DrawFloor(G1_DrawSink& sink) {
  const G1_View& v = G1_World.view;
  const int32_t cs = G1_World.map_cell_size;
  FloorWalk f;
  f.w = float(cs) * v.scale;
  f.h = float(cs) * v.tilt_cos * v.scale;
  // For a centre of 200, 84-unit cells and scale 1, the start column is 2 and its left edge lies
  // at 168 - 200 + 512 = 480.
  f.col0 = M_TruncToInt(v.centre_x) / cs;
  f.row0 = M_TruncToInt(v.centre_y) / cs;
  f.x0 = (float(f.col0 * cs) - v.centre_x) * v.scale + 512.0f;
  f.y0 = (float(f.row0 * cs) - v.centre_y) * v.tilt_cos * v.scale + 384.0f;

  DS_State state;
  state.blend = DS_Blend::Off;
  state.depth_test = false;
  state.cull = DS_Cull::Off;
  state.texture = G_TextureHandles.find(G1_World.floor_texture);
  sink.SetState(state);
  walk(f, true, [&](int64_t col, int64_t row, float x, float y) {
    // Still needed with `inside` set: each loop tests only the edge it moves towards, so a start
    // cell off the map leads through outside cells first. It also makes the narrowing to 32 bits
    // below lossless.
    if (!in_map(col, row)) return;
    const G1_MapCell* c = G1_GetMapCell(int32_t(col), int32_t(row));
    emit_cell(sink, x, y, f.w, f.h, c->red, c->green, c->blue);
  });
  sink.Flush();

  state.texture = G_TextureHandles.find(G1_World.outer_floor_texture);
  sink.SetState(state);
  // This walk crosses the map rather than stopping at its edge, since outside cells may lie on the
  // far side.
  walk(f, false, [&](int64_t col, int64_t row, float x, float y) {
    if (in_map(col, row)) return;
    emit_cell(sink, x, y, f.w, f.h, 255, 255, 255);
  });
  sink.Flush();
}
