// Vector and matrix natives. Each reads its operands out of script memory,
// computes into a temporary and stores the result, so a destination may also
// be an operand; unless stated otherwise it returns its destination's address.
#include <cmath>

#include "engine/maths.h"
#include "game/native_wrappers.h"
#include "game/entities.h"
#include "game/natives.h"
#include "game/world_graphics.h"

using nw::R;

namespace {

// Addresses from 0x80000000 up come out as negative numbers with the same bits.
int32_t address(R<Vector> v) { return int32_t(v.addr); }
int32_t address(R<Matrix> m) { return int32_t(m.addr); }

// The squares are summed in double, so a component such as 1e20, whose square is beyond float's
// range, still gives a finite length.
float length(const Vector& v) {
  double s = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
  return s == 0.0 ? 0.0f : float(std::sqrt(s));
}

// Lengths of 0.001 or less give the zero vector.
Vector normalised(const Vector& v) {
  // The cut-off also keeps zero out of the divisions below. For (0, 3, 4) the length is 5 and the
  // result (0, 0.6, 0.8).
  float len = length(v);
  if (len <= 0.001f) return {0.0f, 0.0f, 0.0f};
  return {v.x / len, v.y / len, v.z / len};
}

Vector add(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector mul(const Vector& v, float k) { return {v.x * k, v.y * k, v.z * k}; }

Matrix translation(float x, float y, float z) {
  Matrix t;
  MatTranslation(Vector{x, y, z}, t);
  return t;
}

// The result goes into a matrix of its own, so a and b may be the same matrix. The operand order
// matters and is handed on unchanged.
Matrix product(const Matrix& a, const Matrix& b) {
  Matrix c;
  MatMul(a, b, c);
  return c;
}

}  // namespace

// ---------------------------------------------------------------- vectors

int32_t N_vSet3f(R<Vector> v, float x, float y, float z) {
  v.store({x, y, z});
  return address(v);
}

// The whole vector is read before the first store, so x, y or z may point into v itself. The
// result is N_TRUE, not an address.
int32_t N_vExtract(R<Vector> v, R<float> x, R<float> y, R<float> z) {
  Vector a = v.load();
  x.store(a.x);
  y.store(a.y);
  z.store(a.z);
  return N_TRUE;
}

int32_t N_vSetv(R<Vector> d, R<Vector> v) {
  d.store(v.load());
  return address(d);
}

int32_t N_vAdd(R<Vector> a, R<Vector> b) {
  a.store(add(a.load(), b.load()));
  return address(a);
}

int32_t N_vSub(R<Vector> a, R<Vector> b) {
  a.store(sub(a.load(), b.load()));
  return address(a);
}

int32_t N_vdAdd(R<Vector> d, R<Vector> a, R<Vector> b) {
  d.store(add(a.load(), b.load()));
  return address(d);
}

int32_t N_vdSub(R<Vector> d, R<Vector> a, R<Vector> b) {
  d.store(sub(a.load(), b.load()));
  return address(d);
}

int32_t N_vMulf(R<Vector> v, float k) {
  v.store(mul(v.load(), k));
  return address(v);
}

int32_t N_vdMulf(R<Vector> d, R<Vector> v, float k) {
  d.store(mul(v.load(), k));
  return address(d);
}

// The sum is formed in double and rounded to float once, at the end; (1, 2, 3) and (4, 5, 6) give
// 32. The number itself is the result, so nothing is stored.
int32_t N_vSProd(R<Vector> a, R<Vector> b) {
  Vector x = a.load(), y = b.load();
  return N_FloatResult(float(double(x.x) * y.x + double(x.y) * y.y + double(x.z) * y.z));
}

// a = a x b (both names take two vectors).
int32_t N_vDProd(R<Vector> a, R<Vector> b) {
  Vector out;
  VecCross(a.load(), b.load(), out);
  a.store(out);
  return address(a);
}

// A vector too short to normalise is overwritten with zeros and the address is returned as usual,
// so a caller can notice this case only by looking at v.
int32_t N_vNorm(R<Vector> v) {
  v.store(normalised(v.load()));
  return address(v);
}

int32_t N_vdNorm(R<Vector> d, R<Vector> v) {
  d.store(normalised(v.load()));
  return address(d);
}

// The 0.001 cut-off of normalised() does not apply here: a length of 0.0005 is reported as it is,
// though normalising that vector gives zero.
int32_t N_vLen(R<Vector> v) { return N_FloatResult(length(v.load())); }

// Only a length strictly above r changes v.
int32_t N_vRClamp(R<Vector> v, float r) {
  Vector a = v.load();
  // With r = 2, (0, 3, 4) becomes (0, 1.2, 1.6). When the length is within r nothing is written,
  // so v keeps its exact bits instead of being rescaled with rounding.
  if (length(a) > r) v.store(mul(normalised(a), r));
  return address(v);
}

int32_t N_vMulM(R<Vector> v, R<Matrix> m) {
  Vector out;
  MatTransformPoint(m.load(), v.load(), out);
  v.store(out);
  return address(v);
}

int32_t N_vdMulM(R<Vector> d, R<Vector> v, R<Matrix> m) {
  Vector out;
  MatTransformPoint(m.load(), v.load(), out);
  d.store(out);
  return address(d);
}

// The meeting point of p1 + t1 dir1 and p2 + t2 dir2, solved on x and z; a
// near-parallel pair or a solution beyond either ray's unit length falls back
// to t1 = t2 = 0.5.
int32_t N_vdRaysCrossing(R<Vector> d, R<Vector> p1r, R<Vector> dir1r, R<Vector> p2r,
                         R<Vector> dir2r) {
  Vector p1 = p1r.load(), dir1 = dir1r.load(), p2 = p2r.load(), dir2 = dir2r.load();
  float t1 = 0.5f, t2 = 0.5f;
  // The determinant of the x and z equations. It nears zero when the directions are parallel in
  // that plane, and also when either direction is very short there, so the divisions below are
  // skipped.
  float det = dir2.x * dir1.z - dir1.x * dir2.z;
  if (std::fabs(det) >= 0.001f) {
    // With p1 = (0, 0, 0), dir1 = (1, 0, 0), p2 = (0.25, 2, -0.75) and dir2 = (0, 0, 1), det is
    // -1, t1 is 0.25 and t2 is 0.75.
    t1 = ((p2.z - p1.z) * dir2.x - (p2.x - p1.x) * dir2.z) / det;
    t2 = ((p2.z - p1.z) * dir1.x - (p2.x - p1.x) * dir1.z) / det;
    // Both parameters are reset together, since one without the other no longer describes a
    // crossing; once reset, they pass the remaining tests. Values from -1 to 1 are kept, so a
    // crossing behind a start point counts too.
    if (t1 > 1) t1 = t2 = 0.5f;
    if (t2 > 1) t1 = t2 = 0.5f;
    if (t1 < -1) t1 = t2 = 0.5f;
    if (t2 < -1) t1 = t2 = 0.5f;
  }
  // Solving on x and z leaves the heights free to differ, so the midpoint of the two points is
  // stored. In the example above, (0.25, 0, 0) and (0.25, 2, 0) give (0.25, 1, 0).
  d.store(mul(add(add(p1, mul(dir1, t1)), add(p2, mul(dir2, t2))), 0.5f));
  return N_TRUE;
}

// ---------------------------------------------------------------- matrices

int32_t N_MSet16f(R<Matrix> m, float e0, float e1, float e2, float e3, float e4, float e5,
                  float e6, float e7, float e8, float e9, float e10, float e11, float e12,
                  float e13, float e14, float e15) {
  // The sixteen values fill the matrix in argument order, with no transposing.
  m.store(Matrix{{e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15}});
  return address(m);
}

int32_t N_MSetM(R<Matrix> d, R<Matrix> m) {
  d.store(m.load());
  return address(d);
}

// The same as N_MSetf with k = 1.
int32_t N_MSetI(R<Matrix> m) {
  Matrix r;
  MatSetDiagonal(r, 1.0f);
  m.store(r);
  return address(m);
}

int32_t N_MSetf(R<Matrix> m, float k) {
  Matrix r;
  MatSetDiagonal(r, k);
  m.store(r);
  return address(m);
}

// The in-place forms pass their first operand as the destination too. This works because the
// three-operand forms load both operands before they store.
int32_t N_MAdd(R<Matrix> a, R<Matrix> b) { return N_MdAdd(a, a, b); }

int32_t N_MdAdd(R<Matrix> d, R<Matrix> a, R<Matrix> b) {
  Matrix r;
  MatAdd(a.load(), b.load(), r);
  d.store(r);
  return address(d);
}

int32_t N_MSub(R<Matrix> a, R<Matrix> b) { return N_MdSub(a, a, b); }

int32_t N_MdSub(R<Matrix> d, R<Matrix> a, R<Matrix> b) {
  Matrix r;
  MatSub(a.load(), b.load(), r);
  d.store(r);
  return address(d);
}

int32_t N_MMul(R<Matrix> a, R<Matrix> b) { return N_MdMul(a, a, b); }

int32_t N_MdMul(R<Matrix> d, R<Matrix> a, R<Matrix> b) {
  d.store(product(a.load(), b.load()));
  return address(d);
}

// Unlike N_MMul, this puts b on the left; the two differ because matrix products do not commute.
int32_t N_MPreMul(R<Matrix> a, R<Matrix> b) { return N_MdPreMul(a, a, b); }

// d = b x a.
int32_t N_MdPreMul(R<Matrix> d, R<Matrix> a, R<Matrix> b) {
  d.store(product(b.load(), a.load()));
  return address(d);
}

int32_t N_MMulf(R<Matrix> m, float k) { return N_MdMulf(m, m, k); }

int32_t N_MdMulf(R<Matrix> d, R<Matrix> m, float k) {
  Matrix r;
  MatScale(m.load(), r, k);
  d.store(r);
  return address(d);
}

int32_t N_MMulTransv(R<Matrix> m, R<Vector> t) { return N_MdMulTransv(m, m, t); }

int32_t N_MdMulTransv(R<Matrix> d, R<Matrix> m, R<Vector> t) {
  Vector v = t.load();
  // The translation is the right-hand factor, as in N_MdMulTrans3f; swapping the factors would in
  // general give another matrix.
  d.store(product(m.load(), translation(v.x, v.y, v.z)));
  return address(d);
}

int32_t N_MMulTrans3f(R<Matrix> m, float x, float y, float z) {
  return N_MdMulTrans3f(m, m, x, y, z);
}

int32_t N_MdMulTrans3f(R<Matrix> d, R<Matrix> m, float x, float y, float z) {
  d.store(product(m.load(), translation(x, y, z)));
  return address(d);
}

// ---------------------------------------------------------------- attachment points

// A node outside 0..7 uses no attachment matrix, as -1 does.

int32_t N_MGetOffset(R<Matrix> m, R<G1_Graphic> g, int16_t node) {
  const G1_Graphic* graphic = E_CheckGraphic(g.addr);
  Matrix out;
  // The matrix stored is the one the call returns; out is only handed to it and is not read here.
  m.store(G1_GetOffsetMatrix(graphic, out, node));
  return address(m);
}

int32_t N_vdMulByOffset(R<Vector> d, R<Vector> v, R<G1_Graphic> g, int16_t node) {
  const G1_Graphic* graphic = E_CheckGraphic(g.addr);
  Vector out;
  d.store(G1_TransformByOffset(graphic, node, out, v.load()));
  return address(d);
}

int32_t N_vMulByOffset(R<Vector> v, R<G1_Graphic> g, int16_t node) {
  return N_vdMulByOffset(v, v, g, node);
}

// Directions: the transformed point less the transformed origin.
int32_t N_vduMulByOffset(R<Vector> d, R<Vector> v, R<G1_Graphic> g, int16_t node) {
  const G1_Graphic* graphic = E_CheckGraphic(g.addr);
  Vector p, o;
  // Both calls must use the same graphic and node, or the offset's translation would not cancel.
  // If the offset only moves points by (10, 0, 0), v = (0, 0, 1) gives p = (10, 0, 1) and o = (10,
  // 0, 0), so the direction stays (0, 0, 1).
  G1_TransformByOffset(graphic, node, p, v.load());
  G1_TransformByOffset(graphic, node, o, Vector{0, 0, 0});
  d.store(sub(p, o));
  return address(d);
}

// In-place use works because v is read for the first transform and written only after both are
// done.
int32_t N_vuMulByOffset(R<Vector> v, R<G1_Graphic> g, int16_t node) {
  return N_vduMulByOffset(v, v, g, node);
}
