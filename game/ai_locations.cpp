#include "game/ai_locations.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "game/ai_locations_map.h"
#include "game/entities.h"

AIL_ListState AIL_List;

// ------------------------------------------------------------ statics

void AIL_InitStatics() {
  AIL_List.count = 0;
  AIL_List.asker = 0;
  AIL_List.asker_flags = 0;
  AIL_List.pool_resets = E_LocationPool.resets;
}

void AIL_FreeStatics() { AIL_InitStatics(); }

// ------------------------------------------------------------ records

uint32_t AIL_NewLocation() {
  uint32_t rec = E_LocationPool.Get();
  if (!rec) return 0;
  uint32_t handle = arrList<AI_Location>::handle_of(rec);
  AI_Location* loc = E_LocationPool.payload(handle);
  loc->owner.addr = 0;
  loc->holder.addr = 0;
  return handle;
}

AI_Location* AIL_Location(uint32_t handle) {
  if (handle < ARR_LINK_SIZE) return nullptr;
  int32_t i = E_LocationPool.index_of(arrList<AI_Location>::record_of(handle));
  return E_LocationPool.is_used(i) ? &E_LocationPool.at(i)->payload : nullptr;
}

// ------------------------------------------------------------ areas

namespace {

// Whether the area of `kind` around (x, y) with half-sizes (hx, hy) holds (X, Y).
bool area_holds(uint8_t kind, float x, float y, float hx, float hy, float X, float Y) {
  bool rows = y - hy <= Y && Y <= y + hy;
  switch (kind) {
    case 1: case 2: case 3: case 4: case 7: case 8:
      return x - hx <= X && X <= x + hx && rows;
    case 5:
      return x <= X && X <= x + hx && rows;
    case 6:
      return x - hx <= X && X <= x && rows;
    default:
      return false;
  }
}

}  // namespace

float AIL_LocationDistSq(const AI_Location& loc, float x, float y) {
  float X = x - loc.off_x, Y = y - loc.off_y;
  if (!area_holds(loc.kind, loc.x, loc.y, loc.half_x, loc.half_y, X, Y)) return -1.0f;
  float dx = loc.x - X, dy = loc.y - Y;
  return dx * dx + dy * dy;
}

// ------------------------------------------------------------ the list

namespace {

// Visits the location pool's used list from its head while `visit` returns true.
template <class F>
void walk_locations(F&& visit) {
  for (uint32_t rec = E_LocationPool.used_head; rec; rec = E_LocationPool.next_used(rec)) {
    int32_t i = E_LocationPool.index_of(rec);
    if (i < 0 || !visit(arrList<AI_Location>::handle_of(rec), E_LocationPool.at(i)->payload))
      return;
  }
}

void begin_collect() {
  AIL_List.count = 0;
  AIL_List.pool_resets = E_LocationPool.resets;
}

}  // namespace

int32_t AIL_CollectLocationsAt(uint32_t asker, uint16_t flags, float x, float y) {
  AIL_List.asker = asker;
  AIL_List.asker_flags = flags;
  begin_collect();
  walk_locations([&](uint32_t handle, const AI_Location& loc) {
    if (AIL_LocationDistSq(loc, x, y) >= 0.0f) AIL_List.entries[AIL_List.count++] = handle;
    return AIL_List.count < AIL_LIST_SIZE;
  });
  return AIL_List.count;
}

int32_t AIL_CollectLocationsByCode(int32_t code) {
  begin_collect();
  // The 16 bits of the code against the 16 bits of the field, as the filter compares them.
  uint16_t want = uint16_t(code);
  walk_locations([&](uint32_t handle, const AI_Location& loc) {
    if (loc.code == want) AIL_List.entries[AIL_List.count++] = handle;
    return AIL_List.count < AIL_LIST_SIZE;
  });
  return AIL_List.count;
}

int32_t AIL_ListCount() {
  return AIL_List.pool_resets == E_LocationPool.resets ? AIL_List.count : 0;
}

uint32_t AIL_ListEntry(int32_t i) {
  return i >= 0 && i < AIL_ListCount() ? AIL_List.entries[i] : 0;
}

// ------------------------------------------------------------ probes

namespace {

// A map cell blocks a probe when its flags have a bit of the asker's mask.
uint16_t asker_mask() {
  return uint16_t(((AIL_List.asker_flags & 0x0002) ? 1 : 0) |
                  ((AIL_List.asker_flags & 0x0200) ? 2 : 0));
}

bool probe_blocks(int32_t col, int32_t row, uint16_t mask) {
  return (AIM_CellFlags(col, row) & mask) != 0;
}

int32_t clamp_col(int32_t c) { return c < 0 ? 0 : (c >= AIM_Columns() ? AIM_Columns() - 1 : c); }
int32_t clamp_row(int32_t r) { return r < 0 ? 0 : (r >= AIM_Rows() ? AIM_Rows() - 1 : r); }

// The middle of cell line `i` in world units (the cell size halved as an integer).
float line_middle(int32_t i) {
  int32_t cs = AIM_CellSize();
  return float(i * cs + cs / 2);
}

// The shared rule of both probes over the lines lo and hi of the crossing
// axis (rows for the x probe, columns for the y probe), `last` being that
// axis's last line.
template <class Blocks>
float probe_result(int32_t lo, int32_t hi, int32_t last, float reference, Blocks&& blocks) {
  if (blocks(lo)) {
    if (lo == 0) return 0.5f;
    if (hi == last && blocks(hi)) return -0.5f;
    if (hi == 0 && blocks(hi)) return 0.5f;
    return reference > line_middle(lo) ? 0.5f : -0.5f;
  }
  if (blocks(hi)) {
    if (hi == last) return -0.5f;
    return reference > line_middle(hi) ? 0.5f : -0.5f;
  }
  return 0.0f;
}

}  // namespace

float AIL_ProbeCellsX(int32_t dir, float x, float y, float w, float reference) {
  float cs = float(AIM_CellSize());
  int32_t c = M_TruncToInt(x / cs + float(dir));
  if (c < 0 || c >= AIM_Columns()) return 0.0f;
  int32_t lo = clamp_row(M_TruncToInt((y - w) / cs));
  int32_t hi = clamp_row(M_TruncToInt((y + w) / cs));
  uint16_t mask = asker_mask();
  return probe_result(lo, hi, AIM_Rows() - 1, reference, [&](int32_t r) {
    return probe_blocks(c, r, mask) || probe_blocks(c - dir, r, mask);
  });
}

float AIL_ProbeCellsY(int32_t dir, float x, float y, float w, float reference) {
  float cs = float(AIM_CellSize());
  int32_t r = M_TruncToInt(y / cs + float(dir));
  if (r < 0 || r >= AIM_Rows()) return 0.0f;
  int32_t lo = clamp_col(M_TruncToInt((x - w) / cs));
  int32_t hi = clamp_col(M_TruncToInt((x + w) / cs));
  uint16_t mask = asker_mask();
  return probe_result(lo, hi, AIM_Columns() - 1, reference, [&](int32_t k) {
    return probe_blocks(k, r, mask) || probe_blocks(k, r - dir, mask);
  });
}

// ------------------------------------------------------------ evaluation

namespace {

// The location's shape with the centre shifted by the offset.
struct Shape {
  uint8_t kind;
  float x, y, hx, hy, a, b, c, d, e;
};

struct Point {
  Vector d;
  float v;
};

// Kinds 2 to 4: the side of the inner rectangle the point lies on, the
// direction towards it and the first value; v = -1 when a kind-2 inner
// rectangle touches a blocking cell or leaves the map.
Point compute_location_point(const Shape& s, float X, float Y, float C, float D) {
  Point p{{0.0f, 0.0f, 0.0f}, s.kind == 3 ? 1.0f : 0.0f};
  const float x = s.x, y = s.y, A = s.a, B = s.b, hx = s.hx, hy = s.hy;
  bool in_cols = x - A <= X && X <= x + A;
  bool in_rows = y - B <= Y && Y <= y + B;
  if (in_cols && in_rows) {
    p.v = s.kind == 3 ? 0.0f : 1.0f;
  } else if (Y > y + B && in_cols) {
    p.d.y = -1.0f;
    p.d.x = AIL_ProbeCellsY(-1, X, Y, D, x);
  } else if (Y < y - B && in_cols) {
    p.d.y = 1.0f;
    p.d.x = AIL_ProbeCellsY(1, X, Y, D, x);
  } else if (X < x - A && in_rows) {
    p.d.x = 1.0f;
    p.d.y = AIL_ProbeCellsX(1, X, Y, C, y);
  } else if (X > x + A && in_rows) {
    p.d.x = -1.0f;
    p.d.y = AIL_ProbeCellsX(-1, X, Y, C, y);
  } else {
    float s1 = (y - hy) + (X - x + hx) * hy / hx;
    float s2 = (y + hy) - (X - x + hx) * hy / hx;
    if (Y > s1 && Y > s2) {
      p.d.y = -1.0f;
      p.d.x = AIL_ProbeCellsY(-1, X, Y, D, x);
    } else if (Y <= s1 && Y <= s2) {
      p.d.y = 1.0f;
      p.d.x = AIL_ProbeCellsY(1, X, Y, D, x);
    } else if (Y > s1 && Y <= s2) {
      p.d.x = 1.0f;
      p.d.y = AIL_ProbeCellsX(1, X, Y, C, y);
    } else if (Y <= s1 && Y > s2) {  // none fits when a diagonal is not a number
      p.d.x = -1.0f;
      p.d.y = AIL_ProbeCellsX(-1, X, Y, C, y);
    }
  }
  if (s.kind == 2) {
    float cs = float(AIM_CellSize());
    int32_t c1 = M_TruncToInt((x - A) / cs), c2 = M_TruncToInt((x + A) / cs);
    int32_t r1 = M_TruncToInt((y - B) / cs), r2 = M_TruncToInt((y + B) / cs);
    int32_t cols = AIM_Columns(), rows = AIM_Rows();
    bool fails = c1 < 0 || c1 >= cols || c2 < 0 || c2 >= cols || (r1 < 0 && r2 < 0) ||
                 (r1 >= rows && r2 >= rows);
    const int32_t corners[4][2] = {{c1, r1}, {c2, r1}, {c1, r2}, {c2, r2}};
    for (int k = 0; k < 4 && !fails; ++k) fails = (AIM_CellFlags(corners[k][0], corners[k][1]) & 1) != 0;
    if (fails) return {{0.0f, 0.0f, 0.0f}, -1.0f};
  }
  return p;
}

// Kind 1: the turns of one direction component by a threshold t = |P|; for
// P < 0 the turn away from -1 is at X <= t and away from +1 at X > t (at
// Y >= t for the y component), for P > 0 away from +1 at X >= t and from -1
// at X <= t.
float turn(float dir, float P, float X, bool y_axis) {
  if (P < 0.0f) {
    float t = -P;
    if (dir == -1.0f && X <= t) return 1.0f;
    if (dir == 1.0f && (y_axis ? X >= t : X > t)) return -1.0f;
  } else if (P > 0.0f) {
    float t = P;
    if (dir == 1.0f && X >= t) return -1.0f;
    if (dir == -1.0f && X <= t) return 1.0f;
  }
  return dir;
}

// 1 - (distance from the centre line) / (its distance to the edge), or 1
// when the edge lies less than 0.001 away.
float fall_off(float dist, float span) { return span >= 0.001f ? 1.0f - dist / span : 1.0f; }

enum class Outcome { Outside, Inside, Failed };

// The value and direction for the shifted shape. Outside leaves v and d as
// they are; Failed is a kind-2 inner rectangle that cannot be used.
Outcome evaluate_kind(const Shape& s, float X, float Y, Point& p) {
  const float x = s.x, y = s.y, hx = s.hx, hy = s.hy;
  bool rect = area_holds(1, x, y, hx, hy, X, Y);
  switch (s.kind) {
    case 1: {
      if (!rect) return Outcome::Outside;
      if (s.c > 0.0f && X < x - s.c) return Outcome::Outside;
      if (s.d > 0.0f && X > x + s.d) return Outcome::Outside;
      p.d.x = X < x ? -1.0f : 1.0f;
      p.d.y = Y < y ? -1.0f : 1.0f;
      float ay = std::fabs(Y - y), ax = std::fabs(X - x);
      p.v = ay >= ax ? ay / hy : ax / hx;
      p.d.x = turn(p.d.x, s.a, X, false);
      p.d.y = turn(p.d.y, s.b, Y, true);
      return Outcome::Inside;
    }
    case 2: case 3: case 4: {
      if (!rect) return Outcome::Outside;
      Point q = compute_location_point(s, X, Y, s.c, s.d);
      if (q.v == -1.0f) return Outcome::Failed;
      p.d = q.d;
      p.v = q.v;
      bool x_axis = std::fabs(q.d.y) < std::fabs(q.d.x);
      float u = x_axis ? std::fabs(hx - s.a) : std::fabs(hy - s.b);
      float P = x_axis ? X : Y, c = x_axis ? x : y, in = x_axis ? s.a : s.b;
      float edge_dist = P < c ? std::fabs(P - (c - in)) : std::fabs(P - (c + in));
      if (s.kind == 3) {
        if (p.v != 0.0f) p.v = edge_dist / u;
      } else {
        p.v = p.v != 0.0f ? 1.0f : (u - edge_dist) / u;
      }
      if (std::fabs(p.d.x) < 1.0f) p.d.x = p.d.x * 2.0f;
      if (std::fabs(p.d.y) < 1.0f) p.d.y = p.d.y * 2.0f;
      return Outcome::Inside;
    }
    case 5: case 6: {
      bool right = s.kind == 5;
      if (!area_holds(s.kind, x, y, hx, hy, X, Y)) return Outcome::Outside;
      if (s.d > 0.0f && (right ? X < x + s.d : X > x - s.d)) return Outcome::Outside;
      float top = y + (X - x) * s.a + s.e;
      float bottom = y - (X - x) * s.a - s.e;
      if (right ? !(top <= Y && Y <= bottom) : !(bottom <= Y && Y <= top)) return Outcome::Outside;
      float m = (X - x) * s.c + y;
      if (Y >= m) {
        p.d.y = 1.0f;
        p.v = fall_off(Y - m, (right ? y - hy : y + hy) - m);
      } else {
        p.d.y = -1.0f;
        p.v = fall_off(m - Y, m - (right ? y + hy : y - hy));
      }
      p.d.x = X > x ? -1.0f : 1.0f;
      p.v = p.v * (1.0f - (right ? X - x : x - X) * s.b / hx);
      return Outcome::Inside;
    }
    case 7: case 8: {
      if (!rect) return Outcome::Outside;
      if (s.d > 0.0f && std::fabs(x - X) < s.d) return Outcome::Outside;
      float m = (X - x) * s.c + y;
      if (Y >= m) {
        p.d.y = -1.0f;
        p.v = fall_off(Y - m, (y + hy) - m);
      } else {
        p.d.y = 1.0f;
        float span = m - (y - hy);
        p.v = span >= 0.001f ? (m - Y) / span : 1.0f;
      }
      return Outcome::Inside;
    }
    default:
      return Outcome::Outside;
  }
}

}  // namespace

AIL_Evaluation AIL_EvaluateLocation(AI_Location& loc, float X, float Y) {
  if (loc.half_y < 1.0f) loc.half_y = 1.0f;
  if (loc.half_x < 1.0f) loc.half_x = 1.0f;
  Shape s{loc.kind, loc.x + loc.off_x, loc.y + loc.off_y, loc.half_x, loc.half_y,
          loc.a,    loc.b,             loc.c,             loc.d,      loc.e};
  Point p{{0.0f, 0.0f, 0.0f}, 0.0f};
  if (evaluate_kind(s, X, Y, p) == Outcome::Failed) return {0.0f, {0.0f, 0.0f, 0.0f}};
  float rest = 1.0f - p.v;
  return {1.0f - rest * rest, {loc.dir_x + p.d.x, loc.dir_y + p.d.y, p.d.z}};
}

// ------------------------------------------------------------ weighted sum

void AIL_SumFromLocations(float x, float y, float weight, const AIL_Filter& f, Vector& position,
                          float& value, uint32_t location_variable) {
  float best = value;
  Vector best_pos = position;
  const bool invert = f.invert != 0;
  const int32_t count = AIL_ListCount();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t handle = AIL_List.entries[i];
    AI_Location* loc = E_LocationPool.payload(handle);
    if (!loc || loc->code != f.code) continue;
    bool mismatch = (loc->filter_a & f.mask_a) != f.value_a || (loc->filter_b & f.mask_b) != f.value_b;
    if (mismatch != invert) continue;
    AIL_Evaluation ev = AIL_EvaluateLocation(*loc, x, y);
    float v = ev.value * weight;
    if (!(v > best)) continue;
    if (loc->holder.addr && loc->holder.addr != AIL_List.asker && loc->lock_priority >= v) continue;
    best = v;
    best_pos = ev.direction;
    if (location_variable) script::ScriptSpace::get().store<uint32_t>(location_variable, handle);
  }
  position = best_pos;
  value = best;
}

// ------------------------------------------------------------ closest search

int32_t AIL_FindClosestLocation(const uint8_t* list, int16_t count, float x, float y) {
  int32_t best = -1;
  float best_d = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t handle;
    std::memcpy(&handle, list + 4 * i, sizeof handle);
    AI_Location* loc = E_LocationPool.payload(handle);
    if (!loc) continue;
    float d = AIL_LocationDistSq(*loc, x, y);
    if (d < 0.0f) continue;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// ------------------------------------------------------------ shot line

namespace {

int32_t clamp_line(int64_t v, int32_t lines) { return v < 0 ? 0 : (v >= lines ? lines - 1 : int32_t(v)); }

// The walk of a shot line from its start cell: `maj` single steps along its
// major axis and `min` along the other (min <= maj), a major step whenever
// (major steps so far) x min <= (minor steps so far) x maj, the order its
// error term gives. Closed forms of that order let a test of the cells after
// steps s .. e visit each cell line once, and merge the stretches where the
// minor coordinate is off the map (every cell there clamps to the same border
// line), so lines of any length cost at most a few map sizes.
struct ShotWalk {
  int64_t maj0, min0;          // the start cell's major and minor coordinates
  int64_t maj_dir, min_dir;    // +1 or -1
  uint64_t maj, min;           // both below 2^32, so the products fit
  int32_t maj_lines, min_lines;  // the map's lines along each axis
  bool major_is_col;

  // Major steps taken when minor step j (1 <= j <= min) is made.
  uint64_t majors_at_minor(uint64_t j) const { return (j - 1) * maj / min + 1; }
  // Minor steps among the first i steps.
  uint64_t minors_after(uint64_t i) const {
    uint64_t lo = 0, hi = min;
    while (lo < hi) {
      uint64_t mid = lo + (hi - lo + 1) / 2;
      if (majors_at_minor(mid) + mid <= i) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
  uint64_t first_major(uint64_t b) const { return b == 0 ? 0 : majors_at_minor(b); }
  uint64_t last_major(uint64_t b) const { return b == min ? maj : majors_at_minor(b + 1); }

  // Whether a cell after one of the steps s .. e (s <= e, step 0 being the
  // start cell) is blocked.
  template <class Blocked>
  bool any_blocked(uint64_t s, uint64_t e, Blocked&& blocked) const {
    const int64_t bs = int64_t(minors_after(s)), be = int64_t(minors_after(e));
    const uint64_t as = s - uint64_t(bs), ae = e - uint64_t(be);
    // The cells whose minor step count lies in b1 .. b2, all on one clamped line.
    auto group = [&](int64_t b1, int64_t b2) {
      uint64_t lo = first_major(uint64_t(b1)), hi = last_major(uint64_t(b2));
      if (lo < as) lo = as;
      if (hi > ae) hi = ae;
      const int32_t m = clamp_line(min0 + b1 * min_dir, min_lines);
      int64_t m1 = maj0 + int64_t(lo) * maj_dir, m2 = maj0 + int64_t(hi) * maj_dir;
      if (m2 < m1) std::swap(m1, m2);
      for (int32_t k = clamp_line(m1, maj_lines), last = clamp_line(m2, maj_lines); k <= last; ++k)
        if (major_is_col ? blocked(k, m) : blocked(m, k)) return true;
      return false;
    };
    // The minor step counts that put the minor coordinate inside the map.
    int64_t in_lo = min_dir > 0 ? -min0 : min0 - (min_lines - 1);
    int64_t in_hi = min_dir > 0 ? (min_lines - 1) - min0 : min0;
    if (in_lo < bs) in_lo = bs;
    if (in_hi > be) in_hi = be;
    if (in_lo > in_hi) return group(bs, be);  // the whole stretch clamps to one line
    if (bs < in_lo && group(bs, in_lo - 1)) return true;
    for (int64_t b = in_lo; b <= in_hi; ++b)
      if (group(b, b)) return true;
    return in_hi < be && group(in_hi + 1, be);
  }
};

}  // namespace

bool AIL_TraceShotLine(const ETSL_Params& p) {
  const int64_t cs = AIM_CellSize();
  const int64_t c1 = M_TruncToInt(p.x1) / cs, r1 = M_TruncToInt(p.y1) / cs;
  const int64_t c2 = M_TruncToInt(p.x2) / cs, r2 = M_TruncToInt(p.y2) / cs;
  const int64_t sx = p.x2 < p.x1 ? -1 : 1, sy = p.y2 < p.y1 ? -1 : 1;
  const uint64_t dx = uint64_t(c2 > c1 ? c2 - c1 : c1 - c2), dy = uint64_t(r2 > r1 ? r2 - r1 : r1 - r2);
  const uint64_t total = dx + dy, half = total / 2;
  const bool first = (p.flags & 1) != 0, second = (p.flags & 2) != 0;
  // The cells after steps s .. e are tested: the start cell (step 0) and the
  // first half with bit 0, the second half with bit 1.
  if (!first && !second) return true;
  const uint64_t s = first ? 0 : half + 1, e = second ? total : half;
  if (s > e) return true;
  auto blocked = [&](int32_t col, int32_t row) {
    for (const auto& ex : p.exempt)
      if (ex[0] == col && ex[1] == row) return false;
    return (AIM_CellFlags(col, row) & 1) != 0;
  };
  const bool cols_major = dy <= dx;
  const ShotWalk walk{cols_major ? c1 : r1,
                      cols_major ? r1 : c1,
                      cols_major ? sx : sy,
                      cols_major ? sy : sx,
                      cols_major ? dx : dy,
                      cols_major ? dy : dx,
                      cols_major ? AIM_Columns() : AIM_Rows(),
                      cols_major ? AIM_Rows() : AIM_Columns(),
                      cols_major};
  return !walk.any_blocked(s, e, blocked);
}

// ------------------------------------------------------------ locks

namespace {

void clear_holder(uint32_t location, uint32_t releasing) {
  if (AI_Location* q = AIL_Location(location))
    if (q->holder.addr == releasing) q->holder.addr = 0;
}

void take(AI_Location& loc, E_Entity& e, float priority) {
  uint32_t eh = script::ScriptSpace::get().addr_of(&e);
  loc.holder.addr = eh;
  loc.lock_priority = priority;
  if (AI_Location* partner = AIL_Location(loc.partner.addr)) {
    partner->holder.addr = eh;
    partner->lock_priority = priority;
  }
  e.locked.addr = script::ScriptSpace::get().addr_of(&loc);
}

// A takeover: an entity other than `e` whose lock is one of the two
// locations being taken loses that lock.
void evict_other_holder(uint32_t location, uint32_t e_handle) {
  AI_Location* q = AIL_Location(location);
  if (!q || !q->holder.addr || q->holder.addr == e_handle) return;
  E_Entity* old = E_FindEntity(q->holder.addr);
  if (old && old->locked.addr == location) AIL_ReleaseLock(*old);
}

}  // namespace

void AIL_ReleaseLock(E_Entity& e) {
  uint32_t eh = script::ScriptSpace::get().addr_of(&e);
  if (AI_Location* loc = AIL_Location(e.locked.addr)) {
    uint32_t partner = loc->partner.addr;
    clear_holder(e.locked.addr, eh);
    clear_holder(partner, eh);
  }
  e.locked.addr = 0;
}

void AIL_Lock(AI_Location& loc, E_Entity& e) {
  if (loc.holder.addr) return;
  evict_other_holder(loc.partner.addr, script::ScriptSpace::get().addr_of(&e));
  AIL_ReleaseLock(e);
  take(loc, e, 0.0f);
}

void AIL_LockWithPriority(AI_Location& loc, E_Entity& e, float priority) {
  uint32_t eh = script::ScriptSpace::get().addr_of(&e);
  if (loc.holder.addr == eh) {
    loc.lock_priority = priority;
    if (AI_Location* partner = AIL_Location(loc.partner.addr)) partner->lock_priority = priority;
    return;
  }
  if (loc.holder.addr && !(loc.lock_priority < priority)) return;
  uint32_t lh = script::ScriptSpace::get().addr_of(&loc);
  evict_other_holder(lh, eh);
  evict_other_holder(loc.partner.addr, eh);
  AIL_ReleaseLock(e);
  take(loc, e, priority);
}

// ------------------------------------------------------------ slots

uint32_t AIL_GetSlotLocation(E_Entity& e, int32_t slot) {
  if (slot < 0 || slot >= AIL_SLOTS) return 0;
  uint32_t have = e.locations[slot].addr;
  if (have) return have;
  uint32_t handle = AIL_NewLocation();
  if (!handle) return 0;
  AI_Location* loc = E_LocationPool.payload(handle);
  loc->owner.addr = script::ScriptSpace::get().addr_of(&e);
  loc->holder.addr = 0;
  loc->partner.addr = 0;
  loc->x = e.pos.x;
  loc->y = e.pos.y;
  loc->off_x = loc->off_y = 0.0f;
  loc->half_y = loc->half_x = 1.0f;
  loc->a = loc->b = loc->c = loc->d = 1.0f;
  loc->e = 0.0f;
  loc->dir_x = loc->dir_y = 0.0f;
  loc->code = loc->spare = 0;
  loc->filter_a = loc->filter_b = 0;
  loc->kind = 1;
  e.locations[slot].addr = handle;
  return handle;
}

void AIL_RemoveSlotLocation(E_Entity& e, int32_t slot) {
  if (slot < 0 || slot >= AIL_SLOTS || !e.locations[slot].addr) return;
  uint32_t handle = e.locations[slot].addr;
  if (AI_Location* loc = AIL_Location(handle)) {
    if (E_Entity* holder = E_FindEntity(loc->holder.addr)) AIL_ReleaseLock(*holder);
    loc->holder.addr = 0;
    // No location keeps the freed record as its partner.
    walk_locations([&](uint32_t, AI_Location& other) {
      if (other.partner.addr == handle) other.partner.addr = 0;
      return true;
    });
    E_LocationPool.Release(handle);
  }
  e.locations[slot].addr = 0;
}
