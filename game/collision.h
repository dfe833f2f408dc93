// Collision tests: the swept box test along a motion, the radius test, the
// one shared collision list they fill, the visit stamps that keep each cell's
// wall test and entity scan to once per test, and the box, segment and face
// helpers both tests are built from.
//
// The list lives at the start of the CollisionList region of the script
// address space: scripts receive the addresses of its entries and read them
// by offset. Its count, the stamp counter and the natives' pick cursor are
// host state in the world record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/maths.h"
#include "game/pools.h"

#pragma pack(push, 1)

// One contact of a collision test.
struct CT_Entry {
  uint8_t kind;                      // CT_KIND_ENTITY or CT_KIND_CELL
  Vector point;                      // contact point
  Vector normal;                     // unit axis pointing away from the obstacle
  script::SPtr<E_Entity> entity;     // the entity met (kind 1; left as it was for kind 2)
  uint16_t col, row;                 // the blocked cell, or the cell whose list held the entity
  float key;                         // squared distance from the tester to the contact
};
static_assert(sizeof(CT_Entry) == 37);
static_assert(offsetof(CT_Entry, point) == 1 && offsetof(CT_Entry, normal) == 13);
static_assert(offsetof(CT_Entry, entity) == 25 && offsetof(CT_Entry, col) == 29);
static_assert(offsetof(CT_Entry, row) == 31 && offsetof(CT_Entry, key) == 33);

#pragma pack(pop)

inline constexpr uint8_t CT_KIND_ENTITY = 1;
inline constexpr uint8_t CT_KIND_CELL = 2;
inline constexpr int32_t CT_MAX_ENTRIES = 128;

// Mode word bits.
inline constexpr uint16_t CT_MODE_CELLS = 0x0001;        // cells with flag bit 0
inline constexpr uint16_t CT_MODE_SKIP_PARENT = 0x0002;
inline constexpr uint16_t CT_MODE_SKIP_REF = 0x0004;
inline constexpr uint16_t CT_MODE_ANY_MARK = 0x0008;     // lifts the bit-4 restriction
inline constexpr uint16_t CT_MODE_MARKED = 0x0010;       // only entities with flag bit 3; lowers the tester
inline constexpr uint16_t CT_MODE_KIND_FILTER = 0x0020;  // skip (flags2 & filter) == value
inline constexpr uint16_t CT_MODE_CELLS2 = 0x0040;       // cells with flag bit 1
inline constexpr uint16_t CT_MODE_ENTITY_BITS = 0xFFBE;  // any of these tests entities

// ---------------------------------------------------------------- the list

// Script address of entry i of the list (0 <= i < 128).
uint32_t CT_EntryAddr(int32_t i);
// Host view of the 128 entries.
CT_Entry* CT_Entries();
int32_t CT_Count();

// Empties the list (the entries keep their bytes).
void CT_ClearCollisionList();
// Once per game step before anything moves: every used cell's stamp and the
// stamp counter to 0, and the list emptied.
void CT_ResetStamps();

// ---------------------------------------------------------------- the tests

// An entity's class half sizes and height, read as unsigned 16-bit numbers;
// an entity without a class has a box of size 0.
struct CT_ClassBox {
  uint16_t hx, hy, height;
};
CT_ClassBox CT_ClassBoxOf(const E_Entity* e);

// An entity's position as a Vector (copied out of the packed record).
inline Vector CT_PositionOf(const E_Entity* e) {
  Vector3f p = e->pos;
  return {p.x, p.y, p.z};
}

// What the tester's box meets when it moves by `motion`: blocked cells (mode
// bits 0 and 6) and the entities of the cell lists (any other mode bit),
// nearest first. Sizes of -1 take the tester's class values; the margins
// widen the box in every test. Returns the count of entries.
int32_t CT_SweptBoxTest(E_Entity* tester, uint16_t mode, uint16_t filter, const Vector& motion,
                        uint16_t value, int32_t hx, int32_t hy, int32_t height, int32_t margin_x,
                        int32_t margin_y, int32_t margin_z);

// What lies within `radius` of the tester: blocked cells and entities under
// the same mode word and filter, nearest first. Returns the count of entries.
int32_t CT_RadiusTest(E_Entity* tester, uint16_t mode, uint16_t filter, float radius,
                      uint16_t value);

// ---------------------------------------------------------------- helpers

// A contact found by a box test: the point, the unit normal and the index of
// the side (cells: 0 left, 1 top, 2 right, 3 bottom) or face (entities: 0 -x,
// 1 +x, 2 -y, 3 +y, 4 -z, 5 +z) it lies on.
struct CT_Contact {
  Vector point;
  Vector normal;
  int side;
};

// 2D: a box of half sizes (hx, hy) moving from `start` by `motion` against the
// cell rectangle [x0, x1] x [y0, y1]. A start inside the widened rectangle is
// a contact on the nearest side; otherwise the first edge the motion crosses.
bool CT_BoxVsCell(float x0, float y0, float x1, float y1, float hx, float hy, const Vector& start,
                  const Vector& motion, CT_Contact& out);

// 3D: the same against an entity box given by its minimum corner and size.
bool CT_BoxVsEntity(const Vector& box_min, const Vector& box_size, float hx, float hy, float hz,
                    const Vector& start, const Vector& motion, CT_Contact& out);

// The ray p + t d against the segment q + u e in the map plane: t in 0..1
// when both t and u lie in 0..1, else -1.
float CT_SegmentHit2D(const Vector& p, const Vector& d, const Vector& q, const Vector& e);

// The first face of the box [min, min + size] that the motion from s by d
// meets: the smallest t >= 0 (on ties the later face) and its face index, or a
// negative t when none.
float CT_FaceHit3D(const Vector& box_min, const Vector& box_size, const Vector& s, const Vector& d,
                   int& face);

// Sorts the first `count` entries by key, ascending; equal keys keep their
// order and keys that are not numbers go last.
void CT_SortByKey(CT_Entry* entries, int32_t count);

// The cell walk from (c0, r0) to (c1, r1) in four-adjacent steps, major axis
// first on every non-positive error term, each cell clamped into the
// dim_x x dim_y map. Consecutive cells that clamp to the same map cell are
// visited once, and so are the long stretches outside the map, so the cost
// grows with the map cells crossed, not with the distance. `visit` returns
// false to end the walk.
template <class Visit>
void CT_WalkCells(int64_t c0, int64_t r0, int64_t c1, int64_t r1, int32_t dim_x, int32_t dim_y,
                  Visit&& visit);

// ---------------------------------------------------------------- one test's probe

// The working state of one test: the tester, the filter, the box and motion
// of the box tests, the stamp of this test. A probe visits cells with
// CT_VisitCell; both tests are walks of cells over one probe.
struct CT_Probe {
  E_Entity* tester;
  uint32_t tester_addr;
  uint16_t mode, filter, value;
  Vector pos;          // the tester's position for this test
  Vector motion;
  float cell_hx, cell_hy;                // half sizes against cells
  float ent_hx, ent_hy, ent_hz;          // half sizes against entity boxes
  bool limited;                          // contacts count only up to max_key
  float max_key;
  uint32_t stamp;                        // S of this test
};

// The probe of a radius test (no motion in the map plane, the radius as the
// half sizes, contacts up to the radius).
CT_Probe CT_RadiusProbe(E_Entity* tester, uint16_t mode, uint16_t filter, float radius,
                        uint16_t value);

// Visits the 3 x 3 block around the map cell (col, row): its blocked cells,
// then its entity lists, each at most once per test. False once the list is
// full.
bool CT_VisitCell(CT_Probe& probe, int32_t col, int32_t row);
// Starts a test: empties the list and takes the next stamp.
void CT_BeginTest(CT_Probe& probe);

// ---------------------------------------------------------------- implementation

namespace ct_detail {

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// ceil(b * m / a) for 0 <= m <= a, 0 <= b <= a (a > 0), exact in 128 bits.
inline int64_t minor_at(int64_t a, int64_t b, int64_t m) {
  if (m <= 0 || a == 0) return 0;
  unsigned __int128 num = (unsigned __int128)uint64_t(b) * uint64_t(m);
  return int64_t((num + uint64_t(a) - 1) / uint64_t(a));
}

// The range of step counts k in [0, n] whose coordinate v0 + s k clamps to
// `c` in 0..dim-1; false when there is none.
inline bool steps_clamping_to(int64_t v0, int s, int64_t n, int64_t c, int32_t dim, int64_t& lo,
                              int64_t& hi) {
  constexpr int64_t kFar = int64_t(1) << 40;
  int64_t vlo = c == 0 ? -kFar : c, vhi = c == dim - 1 ? kFar : c;
  if (s > 0) {
    lo = vlo - v0;
    hi = vhi - v0;
  } else {
    lo = v0 - vhi;
    hi = v0 - vlo;
  }
  if (lo < 0) lo = 0;
  if (hi > n) hi = n;
  return lo <= hi;
}

}  // namespace ct_detail

template <class Visit>
void CT_WalkCells(int64_t c0, int64_t r0, int64_t c1, int64_t r1, int32_t dim_x, int32_t dim_y,
                  Visit&& visit) {
  using namespace ct_detail;
  if (dim_x < 1 || dim_y < 1) return;
  int64_t dc = c1 - c0, dr = r1 - r0;
  bool major_y = (dr < 0 ? -dr : dr) > (dc < 0 ? -dc : dc);
  int64_t maj0 = major_y ? r0 : c0, min0 = major_y ? c0 : r0;
  int64_t dmaj = major_y ? dr : dc, dmin = major_y ? dc : dr;
  int smaj = dmaj < 0 ? -1 : 1, smin = dmin < 0 ? -1 : 1;
  int64_t a = dmaj < 0 ? -dmaj : dmaj, b = dmin < 0 ? -dmin : dmin;
  int32_t dim_maj = major_y ? dim_y : dim_x, dim_min = major_y ? dim_x : dim_y;

  // After m major steps the walk has made minor_at(a, b, m) minor steps by the
  // time of the next major step: the cells of major count m are the minor
  // counts minor_at(m - 1) .. minor_at(m). Every map column (row) of the
  // major axis is one run of major counts; within it every map cell of the
  // minor axis between the run's first and last minor count is met in order.
  int64_t kmaj0 = clamp64(maj0, 0, dim_maj - 1), kmaj1 = clamp64(maj0 + smaj * a, 0, dim_maj - 1);
  int kstep = kmaj1 < kmaj0 ? -1 : 1;
  for (int64_t k = kmaj0;; k += kstep) {
    int64_t mlo, mhi;
    if (steps_clamping_to(maj0, smaj, a, k, dim_maj, mlo, mhi)) {
      int64_t nlo = minor_at(a, b, mlo - 1), nhi = minor_at(a, b, mhi);
      if (mhi == a) nhi = b;
      int64_t j0 = clamp64(min0 + smin * nlo, 0, dim_min - 1);
      int64_t j1 = clamp64(min0 + smin * nhi, 0, dim_min - 1);
      int jstep = j1 < j0 ? -1 : 1;
      for (int64_t j = j0;; j += jstep) {
        int32_t col = int32_t(major_y ? j : k), row = int32_t(major_y ? k : j);
        if (!visit(col, row)) return;
        if (j == j1) break;
      }
    }
    if (k == kmaj1) break;
  }
}
