#include "engine/maths.h"

#include <cmath>
#include <cstdint>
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

// The cosine and sine of an angle, formed in the extended precision and
// rounded to float, with the last angle's pair kept: the world's drawing
// asks for the same tilt rotation for every model of a frame, and the
// reduction of the angle is the dearest part of the pair.
struct CosSin {
  uint32_t bits = 0;
  bool valid = false;
  float c = 1, s = 0;

  void get(float angle, float& cos_out, float& sin_out) {
    uint32_t b;
    std::memcpy(&b, &angle, sizeof b);
    if (!valid || b != bits) {
      c = float(std::cos(ext(angle)));
      s = float(std::sin(ext(angle)));
      bits = b;
      valid = true;
    }
    cos_out = c;
    sin_out = s;
  }
};

Mat identity() {
  Mat r{};
  r.e[0] = r.e[5] = r.e[10] = r.e[15] = 1.0f;
  return r;
}

// Each entry is the sum 0 + a[r][0] b[0][k] + ... + a[r][3] b[3][k], formed
// left to right. The four entries of a row are summed side by side, so that
// their additions overlap instead of waiting on one another.
Mat general_product(const Mat& a, const Mat& b) {
  Mat c;
  for (int r = 0; r < 4; ++r) {
    ext s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int j = 0; j < 4; ++j) {
      const ext x = a.e[4 * r + j];
      s0 += x * ext(b.e[4 * j + 0]);
      s1 += x * ext(b.e[4 * j + 1]);
      s2 += x * ext(b.e[4 * j + 2]);
      s3 += x * ext(b.e[4 * j + 3]);
    }
    c.e[4 * r + 0] = float(s0);
    c.e[4 * r + 1] = float(s1);
    c.e[4 * r + 2] = float(s2);
    c.e[4 * r + 3] = float(s3);
  }
  return c;
}

// A matrix of finite entries whose last column is (0, 0, 0, 1): a rotation,
// scaling or mirror with a translation, as nearly every placement is.
bool affine(const Mat& m) {
  uint32_t w[16];
  std::memcpy(w, m.e, sizeof w);
  uint32_t infinite = 0;  // an all-ones exponent: infinity or NaN
  for (uint32_t b : w) infinite |= uint32_t((b & 0x7F800000u) == 0x7F800000u);
  return infinite == 0 && m.e[3] == 0 && m.e[7] == 0 && m.e[11] == 0 && m.e[15] == 1;
}

// The product of two affine matrices, equal bit for bit to the general one:
// a term with an exact zero factor and a finite other factor is a zero, and
// adding a zero leaves the sum as it was (a sum that starts at +0 is never
// -0 in round-to-nearest), so those terms are left out.
Mat affine_product(const Mat& a, const Mat& b) {
  Mat c;
  for (int r = 0; r < 3; ++r) {
    ext s0 = 0, s1 = 0, s2 = 0;
    for (int j = 0; j < 3; ++j) {
      const ext x = a.e[4 * r + j];
      s0 += x * ext(b.e[4 * j + 0]);
      s1 += x * ext(b.e[4 * j + 1]);
      s2 += x * ext(b.e[4 * j + 2]);
    }
    c.e[4 * r + 0] = float(s0);
    c.e[4 * r + 1] = float(s1);
    c.e[4 * r + 2] = float(s2);
    c.e[4 * r + 3] = 0;
  }
  ext s0 = 0, s1 = 0, s2 = 0;
  for (int j = 0; j < 4; ++j) {
    const ext x = a.e[12 + j];
    s0 += x * ext(b.e[4 * j + 0]);
    s1 += x * ext(b.e[4 * j + 1]);
    s2 += x * ext(b.e[4 * j + 2]);
  }
  c.e[12] = float(s0);
  c.e[13] = float(s1);
  c.e[14] = float(s2);
  c.e[15] = 1;
  return c;
}

Mat product(const Mat& a, const Mat& b) {
  return affine(a) && affine(b) ? affine_product(a, b) : general_product(a, b);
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
  static thread_local CosSin last;
  float c, s;
  last.get(angle, c, s);
  r.e[5] = c;
  r.e[6] = s;
  r.e[9] = -s;
  r.e[10] = c;
  store(r, out);
}

void MatRotationZ(Matrix& out, float angle) {
  Mat r = identity();
  static thread_local CosSin last;
  float c, s;
  last.get(angle, c, s);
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
