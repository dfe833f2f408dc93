// The swept and radius tests and movement on maps, boxes and motions made of
// the input bytes (not-a-number, infinities and huge values included): every
// test ends, the list never holds more than 128 entries, its entries are
// sorted and name map cells and live entities, and the tester's own record
// is left as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/collision.h"
#include "game/entities.h"
#include "game/entity_move.h"
#include "game/entity_tables.h"
#include "game/game_logic.h"
#include "game/pools.h"
#include "game/world.h"
#include "script/space.h"
#include "../tests/common/world_pools.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Hands out the input bytes one after another. Past the end it yields zeros, so a short input
// still builds a full scene.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t u8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
  uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
  // Mostly ordinary coordinates, sometimes any bit pattern at all.
  float coord(float span) {
    uint8_t how = u8();
    // 24 of 256 selector values take raw bits, which can be not-a-number or infinite. The rest map
    // to -0.25 to 0.75 of the span: a span of 400 gives -100 to 300. Exhausted input gives 0.
    if (how < 24) {
      float f;
      uint32_t bits = u32();
      std::memcpy(&f, &bits, 4);
      return f;
    }
    return (float(u16()) / 65535.0f - 0.25f) * span;
  }
};

bool world_ready = false;

void make_world() {
  check(TW_FreshWorld());
  world_ready = true;
}

void check_list(int32_t n) {
  check(n >= 0 && n <= CT_MAX_ENTRIES && n == CT_Count());
  const CT_Entry* e = CT_Entries();
  for (int32_t i = 0; i < n; ++i) {
    CT_Entry x = e[i];
    check(x.kind == CT_KIND_CELL || x.kind == CT_KIND_ENTITY);
    check(x.col < MAPDIM_X && x.row < MAPDIM_Y);
    if (x.kind == CT_KIND_ENTITY) check(E_FindEntity(x.entity.addr) != nullptr);
    if (i > 0) {
      float a = e[i - 1].key, b = x.key;
      // Not-a-number keys must come last: 1, 2, NaN passes, while NaN, 1 aborts. Equal keys may
      // stand in either order.
      check(std::isnan(b) || (!std::isnan(a) && a <= b));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!world_ready) make_world();
  Input in{data, size};
  E_ClearWorld();
  G1_GraphicPool.Reset();
  MAPDIM_X = 1 + in.u8() % 24;
  MAPDIM_Y = 1 + in.u8() % 24;
  MAPCELL_SIZE = 1 + in.u8() % 120;
  // With coord's range this reaches past both map edges: 10 cells of 100 give a span of 1500 and
  // positions from -375 to 1125.
  float span = float(MAPDIM_X > MAPDIM_Y ? MAPDIM_X : MAPDIM_Y) * float(MAPCELL_SIZE) * 1.5f;
  for (int32_t r = 0; r < MAPDIM_Y; ++r)
    for (int32_t c = 0; c < MAPDIM_X; ++c) {
      uint8_t b = in.u8();
      G1_GetMapCell(c, r)->flags = uint16_t(b < 160 ? 0 : b % 4);
    }
  uint32_t classes[4];
  const char* names[4] = {"f0", "f1", "f2", "f3"};
  for (int i = 0; i < 4; ++i) {
    E_EntityClass* c = E_GetClassByName(names[i]);
    c->half_x = int16_t(in.u16() % 300);
    c->half_y = int16_t(in.u16() % 300);
    c->height = int16_t(in.u16());
    classes[i] = script::ScriptSpace::get().addr_of(c);
  }
  // At most 60, which fits the 64 slots of ents.
  int count = 1 + in.u8() % 60;
  E_Entity* ents[64];
  for (int i = 0; i < count; ++i) {
    E_Entity* e = E_AddEntity();
    ents[i] = e;
    uint8_t k = in.u8();
    // Values from 230 up leave the entity without a class.
    e->eclass.addr = k < 230 ? classes[k % 4] : 0;
    e->pos = Vector3f{in.coord(span), in.coord(span), in.coord(200)};
    e->flags = uint16_t(in.u16() & ~E_FLAG_IN_CELL);
    e->flags2 = in.u16();
    E_DetachEntity(e);
  }
  // Links wait until all entities exist, so one may name a later entity or itself, and cycles can
  // occur. With 10 entities, 23 makes entity 3 the parent.
  for (int i = 0; i < count; ++i) {
    uint8_t r = in.u8();
    if (r < 40) ents[i]->parent.addr = E_HandleOf(ents[r % count]);
    if (r > 200) ents[i]->ref.addr = E_HandleOf(ents[r % count]);
  }

  // A round that begins with few bytes left finishes on zeros.
  for (int round = 0; round < 8 && in.n > 0; ++round) {
    E_Entity* t = ents[in.u8() % count];
    uint16_t mode = in.u16(), filter = in.u16(), value = in.u16();
    Vector3f before = t->pos;
    if (in.u8() & 1) {
      Vector motion{in.coord(span), in.coord(span), in.coord(200)};
      int32_t hx = int16_t(in.u16()), hy = int16_t(in.u16()), h = int16_t(in.u16());
      int32_t mx = int16_t(in.u16()), my = int16_t(in.u16()), mz = int16_t(in.u16());
      check_list(CT_SweptBoxTest(t, mode, filter, motion, value, hx, hy, h, mx, my, mz));
    } else {
      check_list(CT_RadiusTest(t, mode, filter, in.coord(span), value));
    }
    Vector3f after = t->pos;
    // Comparing bytes lets an unchanged not-a-number position pass, which comparing floats would
    // reject.
    check(std::memcmp(&before, &after, sizeof before) == 0);
    // Movement may change the position, so it comes after the comparison; later rounds then test
    // from the new place.
    if (in.u8() < 64) {
      E_MoveEntity(t, in.coord(span), in.coord(span), in.coord(50));
      E_PushOutOfWalls(t);
    }
    if (in.u8() < 16) CT_ResetStamps();
  }
  return 0;
}
