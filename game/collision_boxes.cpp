// The box, segment and face helpers of the collision tests, and the sort of
// the list by key. Pure arithmetic in float32, in the order the tests rely on.

#include <algorithm>
#include <cmath>

#include "game/collision.h"

namespace {

// Finds where a moving box first touches a map cell or an entity box, and orders the contacts
// found. Both box tests widen the obstacle by the mover's half sizes, so the mover shrinks to a
// point: a start inside the widened box goes to the nearest side, any other is traced along the
// motion by the segment or face helper. The point is then pulled to at most one unit outside the
// real obstacle, which can change the side. The normal tables are indexed by that final side, so
// their order must match the side numbering.
const Vector kCellNormals[4] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
// Two entries per axis, low face then high, because the code takes f / 2 as the axis and f & 1 as
// the high side.
const Vector kFaceNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// a when a < b and a >= 0, else b when b >= 0, else a.
float pick(float a, float b, int ia, int ib, int& chosen) {
  // A miss is -1, so the smaller value wins only when it is not negative: (0.2, 0.5) gives 0.2,
  // (-1, 0.5) gives 0.5. Equal values go to b; two misses return a negative a for the caller to
  // reject.
  if (a < b && a >= 0) {
    chosen = ia;
    return a;
  }
  if (b >= 0) {
    chosen = ib;
    return b;
  }
  chosen = ia;
  return a;
}

}  // namespace

float CT_SegmentHit2D(const Vector& p, const Vector& d, const Vector& q, const Vector& e) {
  float den = e.x * d.y - d.x * e.y;
  // Parallel lines or a near-zero motion count as a miss and avoid the division. A radius probe
  // has no motion in the plane, so it meets cells only by overlap.
  if (std::fabs(den) < 0.001f) return -1.0f;
  float wx = q.x - p.x, wy = q.y - p.y;
  float t = (wy * e.x - wx * e.y) / den;
  float u = (wy * d.x - wx * d.y) / den;
  if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return t;
  return -1.0f;
}

bool CT_BoxVsCell(float x0, float y0, float x1, float y1, float hx, float hy, const Vector& start,
                  const Vector& motion, CT_Contact& out) {
  float X0 = x0 - hx, Y0 = y0 - hy, X1 = x1 + hx, Y1 = y1 + hy;
  float sx = start.x, sy = start.y;
  float px, py;
  int side;
  if (sx >= X0 && sx <= X1 && sy >= Y0 && sy <= Y1) {
    // Already overlapping: the nearest side, settled left, right, bottom, top.
    float dl = sx - x0, dr = x1 - sx, dt = sy - y0, db = y1 - sy;
    // Distances run to the real edges, so they are negative in the widened band: for a cell 0..63
    // with hx 8, a start at (-5, 30) has dl = -5 and lands at (-1, 30) on the left.
    if (dl <= dr && dl <= db && dl <= dt) {
      side = 0, px = x0 - 1, py = sy;
    } else if (dr <= dl && dr <= db && dr <= dt) {
      side = 2, px = x1 + 1, py = sy;
    } else if (db <= dl && db <= dt) {
      side = 3, px = sx, py = y1 + 1;
    } else {
      side = 1, px = sx, py = y0 - 1;
    }
  } else {
    const Vector corner00{X0, Y0, 0}, corner01{X0, Y1, 0}, corner10{X1, Y0, 0};
    const Vector vertical{0, Y1 - Y0, 0}, horizontal{X1 - X0, 0, 0};
    float t0 = CT_SegmentHit2D(start, motion, corner00, vertical);    // left
    float t1 = CT_SegmentHit2D(start, motion, corner00, horizontal);  // top
    float t2 = CT_SegmentHit2D(start, motion, corner10, vertical);    // right
    float t3 = CT_SegmentHit2D(start, motion, corner01, horizontal);  // bottom
    int ia, ib;
    float ta = pick(t0, t1, 0, 1, ia);
    float tb = pick(t2, t3, 2, 3, ib);
    float t = pick(ta, tb, ia, ib, side);
    if (!(t >= 0)) return false;
    px = sx + t * motion.x;
    py = sy + t * motion.y;
  }
  // Onto the cell's surface; near a corner the later rule wins.
  if (px < x0 - 1) px = x0 - 1, side = 0;
  if (py < y0 - 1) py = y0 - 1, side = 1;
  if (px > x1 + 1) px = x1 + 1, side = 2;
  // With a cell 0..63 and half sizes 8, a left-edge hit at (-8, 68) becomes (-1, 64) and ends as
  // side 3, bottom.
  if (py > y1 + 1) py = y1 + 1, side = 3;
  out.point = {px, py, start.z};
  out.normal = kCellNormals[side];
  out.side = side;
  return true;
}

float CT_FaceHit3D(const Vector& box_min, const Vector& box_size, const Vector& s, const Vector& d,
                   int& face) {
  const float lo[3] = {box_min.x, box_min.y, box_min.z};
  const float hi[3] = {box_min.x + box_size.x, box_min.y + box_size.y, box_min.z + box_size.z};
  const float sv[3] = {s.x, s.y, s.z}, dv[3] = {d.x, d.y, d.z};
  float best = -1.0f;
  face = -1;
  for (int f = 0; f < 6; ++f) {
    int axis = f / 2;
    if (std::fabs(dv[axis]) < 0.001f) continue;
    float plane = (f & 1) ? hi[axis] : lo[axis];
    float t = (plane - sv[axis]) / dv[axis];
    // Written negated so that a NaN t is rejected too.
    if (!(t <= 1)) continue;
    bool inside = true;
    for (int other = 0; other < 3 && inside; ++other) {
      if (other == axis) continue;
      float v = sv[other] + t * dv[other];
      inside = v >= lo[other] && v <= hi[other];
    }
    if (!inside || !(t >= 0)) continue;
    if (face < 0 || t <= best) best = t, face = f;
  }
  return face < 0 ? -1.0f : best;
}

bool CT_BoxVsEntity(const Vector& box_min, const Vector& box_size, float hx, float hy, float hz,
                    const Vector& start, const Vector& motion, CT_Contact& out) {
  const float mn[3] = {box_min.x, box_min.y, box_min.z};
  const float mx[3] = {box_min.x + box_size.x, box_min.y + box_size.y, box_min.z + box_size.z};
  const float h[3] = {hx, hy, hz};
  // Widened by the half sizes and one more unit below: from min - h - 1 to max + h.
  Vector wmin{mn[0] - (h[0] + 1), mn[1] - (h[1] + 1), mn[2] - (h[2] + 1)};
  // visit_entities passes a size of 2 * half + 1, so the extra unit below keeps the widened box
  // centred: centre 20, half 10 and h 4 give 5..35.
  Vector wsize{box_size.x + 2 * h[0] + 1, box_size.y + 2 * h[1] + 1, box_size.z + 2 * h[2] + 1};
  const float wlo[3] = {wmin.x, wmin.y, wmin.z};
  const float whi[3] = {wmin.x + wsize.x, wmin.y + wsize.y, wmin.z + wsize.z};
  float p[3] = {start.x, start.y, start.z};
  int face;
  bool overlap = true;
  for (int a = 0; a < 3; ++a) overlap = overlap && p[a] >= wlo[a] && p[a] <= whi[a];
  if (overlap) {
    // The face of the entity box itself nearest to the start; ties go to the
    // earlier face.
    const float dist[6] = {p[0] - mn[0], mx[0] - p[0], p[1] - mn[1],
                           mx[1] - p[1], p[2] - mn[2], mx[2] - p[2]};
    face = 0;
    for (int f = 1; f < 6; ++f)
      if (dist[f] < dist[face]) face = f;
    int axis = face / 2;
    p[axis] = (face & 1) ? mx[axis] + 1 : mn[axis] - 1;
  } else {
    float t = CT_FaceHit3D(wmin, wsize, start, motion, face);
    if (!(t >= 0)) return false;
    p[0] = start.x + t * motion.x;
    p[1] = start.y + t * motion.y;
    p[2] = start.z + t * motion.z;
  }
  // Later axes overwrite the face, so near an edge z wins over y, and y over x.
  for (int a = 0; a < 3; ++a) {
    if (p[a] < mn[a] - 1) p[a] = mn[a] - 1, face = 2 * a;
    if (p[a] > mx[a] + 1) p[a] = mx[a] + 1, face = 2 * a + 1;
  }
  out.point = {p[0], p[1], p[2]};
  out.normal = kFaceNormals[face];
  out.side = face;
  return true;
}

void CT_SortByKey(CT_Entry* entries, int32_t count) {
  if (count < 2) return;
  // Keeps the fixed arrays below from overrunning.
  if (count > CT_MAX_ENTRIES) count = CT_MAX_ENTRIES;
  // Sorted as (key, index) pairs, then moved once: stable, and no allocation.
  struct Slot {
    float key;
    int32_t index;
  };
  Slot order[CT_MAX_ENTRIES];
  for (int32_t i = 0; i < count; ++i) order[i] = {entries[i].key, i};
  std::sort(order, order + count, [](const Slot& a, const Slot& b) {
    bool na = std::isnan(a.key), nb = std::isnan(b.key);
    // NaN needs its own rule, since plain < would give std::sort an inconsistent order. Keys 4,
    // NaN, 1, 4 come out as indices 2, 0, 3, 1.
    if (na != nb) return nb;
    if (!na && a.key != b.key) return a.key < b.key;
    return a.index < b.index;
  });
  CT_Entry sorted[CT_MAX_ENTRIES];
  for (int32_t i = 0; i < count; ++i) sorted[i] = entries[order[i].index];
  std::copy(sorted, sorted + count, entries);
}
