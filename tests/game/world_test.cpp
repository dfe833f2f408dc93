// The world record, the map grid and its cells, the cell of a position, the
// view and its projection, and the floor pass through a recording sink.
// Packed fields go into a comparison as copies (a unary +), never bound to a reference.
#include "game/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/recording_sink.h"
#include "common/world_fixture.h"
#include "game/game_logic.h"
#include "game/pools.h"
#include "script/space.h"

using namespace script;

namespace {

struct FieldRow {
  const char* field;
  uint32_t offset;
  uint32_t width;
};

// Writes a distinct pattern at each row's offset in a zeroed record and has
// `read` give the field's bytes back through the record's own members.
template <class R, class Read>
void check_layout(const std::vector<FieldRow>& rows, uint32_t size, Read read) {
  static_assert(alignof(R) == 1);
  ASSERT_EQ(sizeof(R), size);
  for (const FieldRow& row : rows) {
    alignas(8) uint8_t bytes[sizeof(R)] = {};
    for (uint32_t i = 0; i < row.width; ++i) bytes[row.offset + i] = uint8_t(0xA1 + i * 7);
    R rec;
    std::memcpy(&rec, bytes, sizeof(R));
    std::vector<uint8_t> got = read(rec, row.field);
    ASSERT_EQ(got.size(), +row.width) << row.field;
    for (uint32_t i = 0; i < row.width; ++i)
      EXPECT_EQ(got[i], uint8_t(0xA1 + i * 7)) << row.field << " byte " << i;
  }
}

// By value: a packed field is copied out, never bound to a reference.
template <class T>
std::vector<uint8_t> bytes_of(T v) {
  std::vector<uint8_t> b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}
// The bytes of several fields one after the other (the elements of an array field).
template <class... T>
std::vector<uint8_t> bytes_of(T... v) {
  std::vector<uint8_t> b;
  for (const std::vector<uint8_t>& x : {bytes_of(v)...}) b.insert(b.end(), x.begin(), x.end());
  return b;
}

TEST(WorldLayout, MapCellEntityAndGraphicRecords) {
  check_layout<G1_MapCell>(
      {{"reserved0", 0, 4}, {"flags", 4, 2}, {"reserved6", 6, 1}, {"red", 7, 1}, {"green", 8, 1},
       {"blue", 9, 1}, {"script", 10, 21}},
      31, [](const G1_MapCell& c, std::string f) -> std::vector<uint8_t> {
        if (f == "reserved0") return bytes_of(c.reserved0);
        if (f == "flags") return bytes_of(c.flags);
        if (f == "reserved6") return bytes_of(c.reserved6);
        if (f == "red") return bytes_of(c.red);
        if (f == "green") return bytes_of(c.green);
        if (f == "blue") return bytes_of(c.blue);
        return std::vector<uint8_t>(c.script_bytes, c.script_bytes + 21);
      });

  check_layout<E_Entity>(
      {{"alive", 0, 1},      {"age", 1, 4},          {"self", 5, 4},         {"prev", 9, 4},
       {"next", 13, 4},      {"class", 17, 4},       {"graphic", 21, 4},     {"trail", 25, 4},
       {"sounds", 29, 48},   {"state", 77, 4},       {"next_state", 81, 4},  {"parent", 85, 4},
       {"ref", 89, 4},       {"steps", 93, 2},       {"pos", 95, 12},        {"motion", 107, 12},
       {"drift", 119, 12},   {"damping", 131, 4},    {"flags", 135, 2},      {"controls", 137, 2},
       {"xcontrols", 139, 2}, {"flags2", 141, 2},    {"mouse", 143, 4},      {"mouse_s", 147, 4},
       {"near1", 151, 4},    {"near2", 155, 4},      {"cross", 159, 12},     {"locs", 171, 48},
       {"locked", 219, 4},   {"user", 223, 128}},
      351, [](const E_Entity& e, std::string f) -> std::vector<uint8_t> {
        if (f == "alive") return bytes_of(e.alive);
        if (f == "age") return bytes_of(e.age);
        if (f == "self") return bytes_of(e.self);
        if (f == "prev") return bytes_of(e.cell_prev.addr);
        if (f == "next") return bytes_of(e.cell_next.addr);
        if (f == "class") return bytes_of(e.eclass.addr);
        if (f == "graphic") return bytes_of(e.graphic.addr);
        if (f == "trail") return bytes_of(e.trail.addr);
        if (f == "sounds") {
          std::vector<uint8_t> b;
          for (int i = 0; i < 6; ++i) {
            S_Channel ch = e.sounds[i];
            auto x = bytes_of(ch);
            b.insert(b.end(), x.begin(), x.end());
          }
          return b;
        }
        if (f == "state") return bytes_of(e.state.addr);
        if (f == "next_state") return bytes_of(e.next_state.addr);
        if (f == "parent") return bytes_of(e.parent.addr);
        if (f == "ref") return bytes_of(e.ref.addr);
        if (f == "steps") return bytes_of(e.steps_left);
        if (f == "pos") return bytes_of(e.pos);
        if (f == "motion") return bytes_of(e.step_motion);
        if (f == "drift") return bytes_of(e.drift);
        if (f == "damping") return bytes_of(e.damping);
        if (f == "flags") return bytes_of(e.flags);
        if (f == "controls") return bytes_of(e.controls);
        if (f == "xcontrols") return bytes_of(e.extra_controls);
        if (f == "flags2") return bytes_of(e.flags2);
        if (f == "mouse") return bytes_of(e.mouse_raw[0], e.mouse_raw[1]);
        if (f == "mouse_s") return bytes_of(e.mouse_scaled[0], e.mouse_scaled[1]);
        if (f == "near1") return bytes_of(e.neighbour1[0], e.neighbour1[1]);
        if (f == "near2") return bytes_of(e.neighbour2[0], e.neighbour2[1]);
        if (f == "cross") return bytes_of(e.crosshair);
        if (f == "locs") {
          std::vector<uint8_t> b;
          for (int i = 0; i < 12; ++i) {
            auto x = bytes_of(e.locations[i].addr);
            b.insert(b.end(), x.begin(), x.end());
          }
          return b;
        }
        if (f == "locked") return bytes_of(e.locked.addr);
        return std::vector<uint8_t>(e.script_bytes, e.script_bytes + 128);
      });

  check_layout<G1_Graphic>(
      {{"self", 0, 4},      {"x", 4, 4},          {"y", 8, 4},         {"z", 12, 4},
       {"kind", 16, 1},     {"age", 17, 4},       {"texture", 21, 4},  {"row", 25, 1},
       {"col", 26, 1},      {"parent", 27, 4},    {"point", 31, 1},    {"model", 32, 4},
       {"frame", 36, 2},    {"angle", 38, 4},     {"pivot", 42, 1},    {"bright", 43, 1},
       {"mask", 44, 4},     {"h", 48, 2},         {"w", 50, 2},        {"dx", 52, 2},
       {"dy", 54, 2},       {"dz", 56, 2},        {"alpha", 58, 1},    {"red", 59, 1},
       {"green", 60, 1},    {"blue", 61, 1}},
      62, [](const G1_Graphic& g, std::string f) -> std::vector<uint8_t> {
        if (f == "self") return bytes_of(g.self);
        if (f == "x") return bytes_of(g.x);
        if (f == "y") return bytes_of(g.y);
        if (f == "z") return bytes_of(g.z);
        if (f == "kind") return bytes_of(g.kind);
        if (f == "age") return bytes_of(g.age);
        if (f == "texture") return bytes_of(g.texture);
        if (f == "row") return bytes_of(g.frame_row);
        if (f == "col") return bytes_of(g.frame_col);
        if (f == "parent") return bytes_of(g.parent.addr);
        if (f == "point") return bytes_of(g.parent_point);
        if (f == "model") return bytes_of(g.model);
        if (f == "frame") return bytes_of(g.model_frame);
        if (f == "angle") return bytes_of(g.angle);
        if (f == "pivot") return bytes_of(g.pivot);
        if (f == "bright") return bytes_of(g.full_bright);
        if (f == "mask") return bytes_of(g.group_mask);
        if (f == "h") return bytes_of(g.sprite_h);
        if (f == "w") return bytes_of(g.sprite_w);
        if (f == "dx") return bytes_of(g.sprite_dx);
        if (f == "dy") return bytes_of(g.sprite_dy);
        if (f == "dz") return bytes_of(g.sprite_dz);
        if (f == "alpha") return bytes_of(g.alpha);
        if (f == "red") return bytes_of(g.red);
        if (f == "green") return bytes_of(g.green);
        return bytes_of(g.blue);
      });
}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { world_test::BuildWorld({}, 80, 20, 84); }
};

TEST_F(WorldTest, ResetBuildsTheViewAndEveryCell) {
  const G1_View& v = G1_World.view;
  EXPECT_FLOAT_EQ(+v.tilt_cos, 0.5f);
  EXPECT_FLOAT_EQ(+v.tilt_sin, std::sin(60.0f * 0.017453292519943295f));
  EXPECT_EQ(+v.centre_x, 0.0f);
  EXPECT_EQ(+v.scale, 1.0f);
  EXPECT_EQ(+v.shake, 0);

  // The grid sits at the start of the MapGrid region; cell (col, row) is element row * 128 + col.
  const ScriptSpace& s = ScriptSpace::get();
  EXPECT_EQ(G1_MapGridAddr(), s.base(Region::MapGrid));
  EXPECT_EQ(G1_MapCellAddr(3, 2), G1_MapGridAddr() + (2 * 128 + 3) * 31);
  EXPECT_EQ(G1_MapCellAddr(127, 127), G1_MapGridAddr() + 16383 * 31);
  EXPECT_EQ(G1_MapCellAddr(128, 0), 0u);
  EXPECT_EQ(G1_GetMapCell(-1, 0), nullptr);
  G1_CellPos p;
  ASSERT_TRUE(G1_MapCellPosOf(G1_MapCellAddr(5, 9), p));
  EXPECT_EQ(+p.col, 5);
  EXPECT_EQ(+p.row, 9);
  EXPECT_FALSE(G1_MapCellPosOf(G1_MapCellAddr(5, 9) + 1, p));
  EXPECT_FALSE(G1_MapCellPosOf(G1_MapGridAddr() + 16384 * 31, p));

  // Construction: bytes 0..6 zero, tint white, the scripts' bytes kept.
  G1_MapCell* c = G1_GetMapCell(100, 100);  // outside any map: constructed all the same
  c->flags = 3;
  c->red = 1;
  c->script_bytes[4] = 77;
  G1_MapCell* in = G1_GetMapCell(2, 2);
  in->flags = 1;
  in->blue = 9;
  G1_ResetMapArea();
  EXPECT_EQ(+c->flags, 3);  // outside the map area: kept
  EXPECT_EQ(+in->flags, 0);
  EXPECT_EQ(+in->blue, 255);
  G1_ResetWorld();
  EXPECT_EQ(+c->flags, 0);
  EXPECT_EQ(+c->red, 255);
  EXPECT_EQ(+c->script_bytes[4], 77);
  // The map constants of the start-up are the world's.
  EXPECT_EQ(&MAPDIM_X, +&G1_World.map_dim_x);
  EXPECT_EQ(&G1_FloorTexture, +&G1_World.floor_texture);
}

TEST_F(WorldTest, CellOfAPositionTruncatesDividesAndClamps) {
  struct Case {
    float x, y;
    int32_t col, row;
  } cases[] = {
      {0, 0, 0, 0},          {83.99f, 84, 0, 1},     {84, 167.9f, 1, 1},
      {-0.5f, -83, 0, 0},    {-200, 10, 0, 0},       {6719.9f, 1679, 79, 19},
      {6720, 1680, 79, 19},  {1e9f, 1e9f, 79, 19},
      // Beyond int32 and NaN convert as the truncating convert does (INT32_MIN): cell 0.
      {-1e30f, 1e30f, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 90, 0, 1},
  };
  for (const Case& c : cases) {
    G1_CellPos p = G1_CellOfPosition(c.x, c.y);
    EXPECT_EQ(+p.col, +c.col) << c.x << "," << c.y;
    EXPECT_EQ(+p.row, +c.row) << c.x << "," << c.y;
  }
}

TEST_F(WorldTest, ProjectionAndViewRectangle) {
  G1_SetViewScale(2.0f);
  G1_SetViewCenter(100, 50);
  const G1_View& v = G1_World.view;
  EXPECT_FLOAT_EQ(+v.left, 100 - 256.0f);
  EXPECT_FLOAT_EQ(+v.right, 100 + 256.0f);
  EXPECT_FLOAT_EQ(+v.top, 50 - 384.0f);  // 384 / (2 * 0.5)
  EXPECT_FLOAT_EQ(+v.bottom, 50 + 384.0f);
  G1_ScreenPoint p = G1_Project(110, 70, -8);
  EXPECT_FLOAT_EQ(+p.x, 10 * 2 + 512.0f);
  EXPECT_FLOAT_EQ(+p.y, +(20 * 0.5f + -8 * v.tilt_sin) * 2 + 384.0f);
  EXPECT_EQ(+p.depth, 70.0f);

  // The scripts' own setting changes the projection at once, the rectangle later.
  G1_StoreViewScale(1.0f);
  EXPECT_FLOAT_EQ(G1_Project(110, 50, 0).x, 522.0f);
  EXPECT_FLOAT_EQ(+v.left, 100 - 256.0f);
  G1_SetViewCenter(100, 50);
  EXPECT_FLOAT_EQ(+v.left, 100 - 512.0f);
  EXPECT_EQ(G1_ViewScale, 1.0f);  // the model drawing's copy follows
}

// The floor quads of a pass: inside ones (tinted, floor texture) then outside ones.
struct FloorQuads {
  std::vector<RecordedOp> inside, outside;
  std::vector<RecordedOp> states;
};

FloorQuads draw_floor(G_Texture* floor, G_Texture* outer) {
  RecordingSink sink;
  G1_DrawFloor(sink);
  FloorQuads f;
  int list = -1;
  for (const RecordedOp& op : sink.ops) {
    if (op.kind == RecordedOp::State) {
      ++list;
      f.states.push_back(op);
    } else if (op.kind == RecordedOp::Quad) {
      (list == 0 ? f.inside : f.outside).push_back(op);
      EXPECT_EQ(+op.state.texture, list == 0 ? floor : outer);
    }
  }
  return f;
}

TEST_F(WorldTest, FloorPassWalksFromTheCentreCell) {
  auto floor = world_test::MakeTexture(), outer = world_test::MakeTexture();
  G1_World.floor_texture = floor->handle;
  G1_World.outer_floor_texture = outer->handle;
  G1_GetMapCell(0, 0)->red = 10;
  G1_GetMapCell(0, 0)->green = 0;
  G1_GetMapCell(0, 0)->blue = 0;
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(-10, -10);

  FloorQuads f = draw_floor(&floor->texture, &outer->texture);
  ASSERT_EQ(f.states.size(), 2u);
  for (const RecordedOp& s : f.states) {
    EXPECT_EQ(s.state.blend, DS_Blend::Off);
    EXPECT_FALSE(s.state.depth_test);
    EXPECT_EQ(s.state.cull, DS_Cull::Off);
  }
  // The start cell is (0, 0), its top-left corner at (522, 389), tinted.
  ASSERT_FALSE(f.inside.empty());
  const RecordedOp& first = f.inside.front();
  EXPECT_FLOAT_EQ(+first.v[0].x, 522.0f);
  EXPECT_FLOAT_EQ(+first.v[0].y, 389.0f);
  EXPECT_FLOAT_EQ(+first.v[2].x, 522.0f + 84);
  EXPECT_FLOAT_EQ(+first.v[2].y, 389.0f + 42);
  EXPECT_EQ(+first.v[0].r, 10);
  EXPECT_EQ(+first.v[0].g, 0);
  EXPECT_EQ(+first.v[1].u, 1.0f);
  EXPECT_EQ(+first.v[2].v, 1.0f);
  EXPECT_EQ(+first.v[0].z, 0.0f);
  // Right of (522) 6 columns fit (522 + 84 k < 1024), down 9 rows (389 + 42 k < 768).
  EXPECT_EQ(f.inside.size(), 6u * 10u);
  for (const RecordedOp& q : f.inside) EXPECT_GE(+q.v[0].x, 522.0f);
  // The outside walk covers the positions of negative index left and above.
  ASSERT_FALSE(f.outside.empty());
  bool left = false, above = false;
  for (const RecordedOp& q : f.outside) {
    EXPECT_EQ(+q.v[0].r, 255);
    left = left || q.v[0].x < 522.0f;
    above = above || q.v[0].y < 389.0f;
    EXPECT_TRUE(q.v[0].x < 522.0f || q.v[0].y < 389.0f);
  }
  EXPECT_TRUE(left && above);
}

TEST_F(WorldTest, FloorPassOutsideTheMapAndAtSmallScales) {
  G1_SetViewCenter(84 * 200.0f, 500);  // far right of the last column
  FloorQuads f = draw_floor(nullptr, nullptr);
  EXPECT_TRUE(f.inside.empty());
  EXPECT_FALSE(f.outside.empty());

  // 4.2-pixel cells: both walks stop after 64 steps each way.
  G1_SetViewScale(0.05f);
  G1_SetViewCenter(3360, 840);
  f = draw_floor(nullptr, nullptr);
  EXPECT_EQ(f.inside.size() + f.outside.size(), 128u * 128u);
  float min_x = 1e9f, max_x = -1e9f;
  for (const auto* list : {&f.inside, &f.outside})
    for (const RecordedOp& q : *list) {
      min_x = std::min(min_x, q.v[0].x);
      max_x = std::max(max_x, q.v[1].x);
    }
  EXPECT_GT(min_x, 0.0f);  // the screen's edges stay uncovered
  EXPECT_LT(max_x, 1024.0f);
  EXPECT_EQ(f.inside.size(), 80u * 20u);  // the whole map lies inside the walk

  // A centre so far off that its cell lies at the end of the integer range
  // (cell size 1): the walks step on past it, 64 rows of 64 columns, all
  // outside the map.
  G1_World.map_cell_size = 1;
  G1_SetViewScale(1.0f);
  G1_SetViewCenter(-1e10f, -1e10f);
  f = draw_floor(nullptr, nullptr);
  EXPECT_TRUE(f.inside.empty());
  EXPECT_EQ(f.outside.size(), 64u * 64u);
}

}  // namespace
