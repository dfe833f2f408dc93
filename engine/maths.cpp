#include "engine/maths.h"

#include <cmath>
#include <cstring>

namespace {

using ext = long double;  // the precision sums and products are formed in

struct Mat {
  float e[16];
};

Mat load(const Matrix& m) {
  Mat r;
  std::memcpy(r.e, &m, sizeof r.e);
  return r;
}

void store(const Mat& r, Matrix& m) { std::memcpy(&m, r.e, sizeof r.e); }

Mat identity() {
  Mat r{};
  r.e[0] = r.e[5] = r.e[10] = r.e[15] = 1.0f;
  return r;
}

Mat product(const Mat& a, const Mat& b) {
  Mat c;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      ext s = 0;
      for (int j = 0; j < 4; ++j) s += ext(a.e[4 * r + j]) * ext(b.e[4 * j + k]);
      c.e[4 * r + k] = float(s);
    }
  return c;
}

}  // namespace

void VecCross(const Vector& a, const Vector& b, Vector& out) {
  Vector r;
  r.x = float(ext(a.y) * b.z - ext(a.z) * b.y);
  r.y = float(ext(a.z) * b.x - ext(a.x) * b.z);
  r.z = float(ext(a.x) * b.y - ext(a.y) * b.x);
  out = r;
}

void MatSetDiagonal(Matrix& m, float value) {
  Mat r{};
  r.e[0] = r.e[5] = r.e[10] = value;
  r.e[15] = 1.0f;
  store(r, m);
}

void MatMul(const Matrix& a, const Matrix& b, Matrix& c) { store(product(load(a), load(b)), c); }

void MatMulInPlace(Matrix& a, const Matrix& b) { MatMul(a, b, a); }

void MatAdd(const Matrix& a, const Matrix& b, Matrix& c) {
  Mat x = load(a), y = load(b);
  for (int k = 0; k < 16; ++k) x.e[k] = float(ext(x.e[k]) + y.e[k]);
  store(x, c);
}

void MatSub(const Matrix& a, const Matrix& b, Matrix& c) {
  Mat x = load(a), y = load(b);
  for (int k = 0; k < 16; ++k) x.e[k] = float(ext(x.e[k]) - y.e[k]);
  store(x, c);
}

void MatAddInPlace(Matrix& a, const Matrix& b) { MatAdd(a, b, a); }

void MatSubInPlace(Matrix& a, const Matrix& b) { MatSub(a, b, a); }

void MatScale(const Matrix& a, Matrix& out, float factor) {
  Mat x = load(a);
  for (float& e : x.e) e = float(ext(e) * factor);
  store(x, out);
}

void MatTransformPoint(const Matrix& m, const Vector& point, Vector& out) {
  Mat a = load(m);
  ext x = point.x, y = point.y, z = point.z;
  Vector r;
  r.x = float(x * a.e[0] + y * a.e[4] + z * a.e[8] + a.e[12]);
  r.y = float(x * a.e[1] + y * a.e[5] + z * a.e[9] + a.e[13]);
  r.z = float(x * a.e[2] + y * a.e[6] + z * a.e[10] + a.e[14]);
  out = r;
}

void MatTranslation(const Vector& v, Matrix& out) {
  Mat r = identity();
  r.e[12] = v.x;
  r.e[13] = v.y;
  r.e[14] = v.z;
  store(r, out);
}

void MatScaling(const Vector& v, Matrix& out) {
  Mat r = identity();
  r.e[0] = v.x;
  r.e[5] = v.y;
  r.e[10] = v.z;
  store(r, out);
}

void MatRotationX(Matrix& out, float angle) {
  Mat r = identity();
  float c = float(std::cos(ext(angle))), s = float(std::sin(ext(angle)));
  r.e[5] = c;
  r.e[6] = s;
  r.e[9] = -s;
  r.e[10] = c;
  store(r, out);
}

void MatRotationZ(Matrix& out, float angle) {
  Mat r = identity();
  float c = float(std::cos(ext(angle))), s = float(std::sin(ext(angle)));
  r.e[0] = c;
  r.e[1] = s;
  r.e[4] = -s;
  r.e[5] = c;
  store(r, out);
}

void MatMirrorX(Matrix& out) {
  Mat r = identity();
  r.e[0] = -1.0f;
  store(r, out);
}

void MatFlattenZ(Matrix& out) {
  Mat r = identity();
  r.e[10] = 0.0f;
  store(r, out);
}

void MatInvert(Matrix& m) {
  Mat a = load(m), inv = identity();
  for (int i = 0; i < 4; ++i) {
    float p = a.e[4 * i + i];
    if (p != 1.0f) {
      for (int k = 0; k < 4; ++k) {
        a.e[4 * i + k] = float(ext(a.e[4 * i + k]) / p);
        inv.e[4 * i + k] = float(ext(inv.e[4 * i + k]) / p);
      }
    }
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      float f = a.e[4 * j + i];
      if (f == 0.0f) continue;
      for (int k = 0; k < 4; ++k) {
        a.e[4 * j + k] = float(ext(a.e[4 * j + k]) - ext(f) * a.e[4 * i + k]);
        inv.e[4 * j + k] = float(ext(inv.e[4 * j + k]) - ext(f) * inv.e[4 * i + k]);
      }
    }
  }
  store(inv, m);
}
