/*
 * Checks the vector and matrix routines against hand-written results and slow reference products.
 * Matrices are stored row by row and points are row vectors, so a translation sits in elements 12
 * to 14 and the left factor of a product acts first. Many tests repeat a call with its output on
 * top of an input, since callers may do so. Exact comparisons are used where the arithmetic must
 * agree to the last bit, tolerances where sines, cosines or inverses bring rounding.
 */
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kPi = 3.14159265358979f;

// Takes at most 16 values, row by row; a shorter list leaves the remaining elements at 0, and a
// longer one would write past the array.
Matrix make(std::initializer_list<float> e) {
  Matrix m{};
  int k = 0;
  for (float v : e) m.m[k++] = v;
  return m;
}

Matrix identity() {
  Matrix m;
  // No initialiser is needed because the call writes all 16 elements, as the "diagonal 1" case in
  // BuiltMatrices confirms.
  MatSetDiagonal(m, 1.0f);
  return m;
}

// A general matrix with no special structure, element 15 = 1.
Matrix general() {
  // The last row, (10, -20, 30), is the translation.
  return make({2, -1, 0.5f, 0, 0.25f, 3, 1, 0, -2, 0.75f, 1.5f, 0, 10, -20, 30, 1});
}

// Does not commute with general(), so swapped operands show: element 0 of general x other is 2 + 0
// + 2.5 = 4.5, the other way round 2 + 0.5 - 6 = -3.5.
Matrix other() { return make({1, 2, 3, 0, 0, 1, 4, 0, 5, 6, 0, 0, -1, -2, -3, 1}); }

void expect_matrix(const Matrix& got, const Matrix& want, float tol, const char* what) {
  for (int k = 0; k < 16; ++k) {
    float g = got.m[k], w = want.m[k];
    // A tolerance of 0 asks for equal values, but +0 and -0 still count as equal; tests that care
    // about the sign of zero compare bytes instead.
    EXPECT_NEAR(g, w, tol) << what << " element " << k;
  }
}

void expect_vector(const Vector& got, float x, float y, float z, float tol, const char* what) {
  float gx = got.x, gy = got.y, gz = got.z;
  EXPECT_NEAR(gx, x, tol) << what;
  EXPECT_NEAR(gy, y, tol) << what;
  EXPECT_NEAR(gz, z, tol) << what;
}

// The product as the row-vector convention defines it, in double.
Matrix reference_product(const Matrix& a, const Matrix& b) {
  // Writes to a fresh matrix, so it is free of the aliasing the tests look for. The entries of
  // general() and other() are short binary fractions, so the sums are exact and can be compared
  // with tolerance 0.
  Matrix c;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += double(a.m[4 * r + j]) * double(b.m[4 * j + k]);
      c.m[4 * r + k] = float(s);
    }
  return c;
}

TEST(Maths, Layouts) {
  // Each element holds its own index, so reading the raw bytes four at a time shows both the order
  // of the elements and that there is no padding between them.
  Matrix m = make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&m);
  for (int k = 0; k < 16; ++k) {
    float f;
    std::memcpy(&f, raw + 4 * k, 4);
    EXPECT_EQ(f, float(k));
  }
}

TEST(Maths, CrossProducts) {
  struct Case {
    Vector a, b, want;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{2, 3, 4}, {5, 6, 7}, {-3, 6, -3}},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
  };
  // The fifth case by hand: (3 x 7 - 4 x 6, 4 x 5 - 2 x 7, 2 x 6 - 3 x 5) = (-3, 6, -3). The last
  // has parallel vectors, whose product is zero.
  for (const Case& c : cases) {
    Vector out;
    VecCross(c.a, c.b, out);
    expect_vector(out, c.want.x, c.want.y, c.want.z, 0, "separate");
    Vector a = c.a, b = c.b;
    // The output is also an operand, so all three components must be worked out before the first
    // is stored.
    VecCross(a, b, a);
    expect_vector(a, c.want.x, c.want.y, c.want.z, 0, "into a");
    // Only a was overwritten above; b still holds its original value for the next call.
    a = c.a;
    VecCross(a, b, b);
    expect_vector(b, c.want.x, c.want.y, c.want.z, 0, "into b");
  }
}

TEST(Maths, BuiltMatrices) {
  // Under the row-vector convention +s stands above the diagonal and -s below it: a rotation about
  // z takes (1, 0, 0) to (c, s, 0).
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  struct Case {
    const char* what;
    Matrix got, want;
  } cases[] = {
      {"diagonal 1", [] { Matrix m = general(); MatSetDiagonal(m, 1); return m; }(),
       make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"diagonal 0 keeps 15", [] { Matrix m = general(); MatSetDiagonal(m, 0); return m; }(),
       make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"diagonal 2.5", [] { Matrix m; MatSetDiagonal(m, 2.5f); return m; }(),
       make({2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 1})},
      {"translation", [] { Matrix m = general(); MatTranslation({1, -2, 3}, m); return m; }(),
       make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, 3, 1})},
      {"scaling", [] { Matrix m = general(); MatScaling({2, 3, -4}, m); return m; }(),
       make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1})},
      {"rotation x", [] { Matrix m = general(); MatRotationX(m, 0.3f); return m; }(),
       make({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1})},
      {"rotation z", [] { Matrix m = general(); MatRotationZ(m, 0.3f); return m; }(),
       make({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"mirror x", [] { Matrix m = general(); MatMirrorX(m); return m; }(),
       make({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"flatten z", [] { Matrix m = general(); MatFlattenZ(m); return m; }(),
       make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  // Most cases start from general(), so an element the builder forgot to write would show up. The
  // tolerance of 1e-7 allows for one float step just below 1, about 6e-8.
  for (const Case& k : cases) expect_matrix(k.got, k.want, 1e-7f, k.what);
}

TEST(Maths, ElementwiseOperations) {
  const Matrix a = general(), b = other();
  Matrix sum, diff, scaled;
  for (int k = 0; k < 16; ++k) {
    sum.m[k] = a.m[k] + b.m[k];
    diff.m[k] = a.m[k] - b.m[k];
    scaled.m[k] = a.m[k] * -1.5f;
  }
  Matrix out;
  MatAdd(a, b, out);
  expect_matrix(out, sum, 0, "add");
  MatSub(a, b, out);
  expect_matrix(out, diff, 0, "sub");
  // The output is the second argument here and the factor comes last, unlike in MatAdd and MatSub.
  MatScale(a, out, -1.5f);
  expect_matrix(out, scaled, 0, "scale");

  Matrix x = a;
  MatAddInPlace(x, b);
  expect_matrix(x, sum, 0, "add in place");
  x = a;
  MatSubInPlace(x, b);
  expect_matrix(x, diff, 0, "sub in place");
  x = a;
  MatAdd(x, b, x);
  expect_matrix(x, sum, 0, "add into a");
  // Subtraction is tested with the output on its second operand, where a wrong order of operands
  // would also flip the sign.
  x = b;
  MatSub(a, x, x);
  expect_matrix(x, diff, 0, "sub into b");
  x = a;
  MatScale(x, x, -1.5f);
  expect_matrix(x, scaled, 0, "scale into a");
}

TEST(Maths, ProductsAndAliasing) {
  const Matrix a = general(), b = other();
  const Matrix want = reference_product(a, b);
  Matrix c;
  MatMul(a, b, c);
  expect_matrix(c, want, 0, "separate");
  Matrix x = a;
  MatMul(x, b, x);
  expect_matrix(x, want, 0, "into a");
  x = b;
  MatMul(a, x, x);
  expect_matrix(x, want, 0, "into b");
  x = a;
  MatMulInPlace(x, b);
  expect_matrix(x, want, 0, "in place");
  Matrix sq = a;
  // All three arguments are the same matrix, so no element may be stored before every sum that
  // reads it is done.
  MatMul(sq, sq, sq);
  expect_matrix(sq, reference_product(a, a), 0, "square in place");
  MatMul(a, identity(), c);
  expect_matrix(c, a, 0, "identity right");
  MatMul(identity(), a, c);
  expect_matrix(c, a, 0, "identity left");
}

// The product as the extended-precision rule reads: every entry summed from
// +0, left to right, in long double.
Matrix extended_product(const Matrix& a, const Matrix& b) {
  Matrix c;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      // Starting from +0 matters for signs: +0 plus -0 is +0, so an entry whose terms are all -0
      // still comes out as +0.
      long double s = 0;
      for (int j = 0; j < 4; ++j) s += (long double)a.m[4 * r + j] * b.m[4 * j + k];
      c.m[4 * r + k] = float(s);
    }
  return c;
}

TEST(Maths, PlacementProductsAreBitForBitTheGeneralRule) {
  // Placements (last column 0, 0, 0, 1) take a shorter path: it must give
  // the very bits of the general rule, signed zeros included, and matrices
  // with an infinite or NaN entry must not take it.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Infinity and NaN need the full sum because 0 x infinity is NaN: a path that skips terms with a
  // zero factor would lose it. The other rows mix signed zeros and very large with very small
  // values, to bring out any change in the order of adding.
  const Matrix cases[] = {
      general(),
      other(),
      identity(),
      make({-0.0f, 0, 0, -0.0f, 0, -0.0f, 0, 0, 0, 0, -0.0f, -0.0f, 0, -0.0f, 0, 1}),
      make({1e30f, -1e-30f, 3, 0, 1, 1e8f, -1, 0, 7, 1e-45f, 1, 0, -1e8f, 1, 2.5f, 1}),
      make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1}),
      make({1, nan, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
      make({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 2}),  // not a placement
  };
  // All 64 ordered pairs are tried, so each matrix stands on both sides and a placement also meets
  // a matrix that is not one.
  for (const Matrix& a : cases)
    for (const Matrix& b : cases) {
      Matrix got;
      MatMul(a, b, got);
      const Matrix want = extended_product(a, b);
      // Comparing bytes tells -0 from +0 and lets NaN match NaN, which a comparison of floats
      // would not.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << "a[0]=" << a.m[0] << " b[0]=" << b.m[0];
    }
}

TEST(Maths, RotationsRepeatedOrAlternatingGiveTheSameMatrices) {
  // The last angle's cosine and sine are kept: asking again, or for another
  // angle in between, changes nothing.
  Matrix first_x, first_z, again_x, again_z, other_z;
  MatRotationX(first_x, 1.25f);
  MatRotationZ(first_z, -2.5f);
  // Asking for another angle in between replaces the kept one, so the second request for -2.5
  // cannot simply reuse it.
  MatRotationZ(other_z, 0.75f);
  MatRotationX(again_x, 1.25f);
  MatRotationZ(again_z, -2.5f);
  EXPECT_EQ(std::memcmp(&first_x, &again_x, sizeof first_x), 0);
  EXPECT_EQ(std::memcmp(&first_z, &again_z, sizeof first_z), 0);
  EXPECT_NE(std::memcmp(&first_z, &other_z, sizeof first_z), 0);
  // Sine and cosine are taken in long double and rounded to float once, and the results must match
  // exactly.
  const float c = float(std::cos((long double)0.75f)), s = float(std::sin((long double)0.75f));
  EXPECT_EQ(other_z.m[0], c);
  EXPECT_EQ(other_z.m[1], s);
  EXPECT_EQ(other_z.m[4], -s);
}

TEST(Maths, ProductAppliesLeftFirst) {
  // Translate by (10, 0, 0) and then rotate a quarter turn about z:
  // the point (1, 0, 0) goes to (11, 0, 0) and then to (0, 11, 0).
  Matrix t, r, tr, rt;
  MatTranslation({10, 0, 0}, t);
  MatRotationZ(r, kPi / 2);
  MatMul(t, r, tr);
  MatMul(r, t, rt);
  Vector p{1, 0, 0}, out;
  MatTransformPoint(tr, p, out);
  expect_vector(out, 0, 11, 0, 1e-5f, "t then r");
  MatTransformPoint(rt, p, out);
  // In this order (1, 0, 0) first turns to (0, 1, 0) and is then moved to (10, 1, 0). The
  // tolerance covers kPi / 2 not being an exact quarter turn in float.
  expect_vector(out, 10, 1, 0, 1e-5f, "r then t");
}

TEST(Maths, SumsInExtendedPrecision) {
  // 1e8 + 1 - 1e8 is 0 when each step is rounded to float, 1 when it is not.
  Matrix a = make({1e8f, 1, -1e8f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Column 0 holds three ones, so element 0 of the product is exactly 1e8 + 1 - 1e8. Floats near
  // 1e8 are 8 apart, so a sum kept in float would lose the 1.
  Matrix b = make({1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1});
  Matrix c;
  MatMul(a, b, c);
  float e0 = c.m[0];
  EXPECT_EQ(e0, 1.0f);
  Vector out;
  // The same sum for a point: x is 1 x 1e8 + 1 x 1 + 1 x -1e8.
  MatTransformPoint(make({1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 0, 0, 0, 1}), {1, 1, 1}, out);
  float x = out.x;
  EXPECT_EQ(x, 1.0f);
}

TEST(Maths, TransformPoints) {
  const Matrix m = general();
  struct Case {
    Vector p;
  } cases[] = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{-3, 2.5f, 7}}};
  for (const Case& c : cases) {
    float x = c.p.x, y = c.p.y, z = c.p.z;
    Vector out;
    MatTransformPoint(m, c.p, out);
    // Each coordinate uses one column of the matrix and adds elements 12, 13 and 14 as for a point
    // with w = 1.
    expect_vector(out, x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12],
                  x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                  x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14], 1e-5f, "point");
  }
  Vector origin{0, 0, 0};
  MatTransformPoint(m, origin, origin);
  expect_vector(origin, 10, -20, 30, 0, "origin gives the translation, in place");
}

TEST(Maths, Inverses) {
  struct Case {
    const char* what;
    Matrix m;
  } cases[] = {
      {"rotation x then translation",
       [] {
         Matrix r, t, m;
         MatRotationX(r, 0.7f);
         MatTranslation({5, -3, 12}, t);
         MatMul(r, t, m);
         return m;
       }()},
      {"scaling, rotation z, translation",
       [] {
         Matrix s, r, t, m;
         MatScaling({2, 4, 0.5f}, s);
         MatRotationZ(r, -1.2f);
         MatTranslation({100, 200, -50}, t);
         MatMul(s, r, m);
         MatMulInPlace(m, t);
         return m;
       }()},
      {"mirror", [] { Matrix m; MatMirrorX(m); return m; }()},
      {"general", general()},
  };
  for (const Case& c : cases) {
    Matrix inv = c.m;
    MatInvert(inv);
    Matrix p;
    // The original is multiplied by its inverse, as MatInvert overwrites its argument and c.m was
    // kept apart.
    MatMul(c.m, inv, p);
    expect_matrix(p, identity(), 1e-4f, c.what);
    Vector q{3, -7, 11}, there, back;
    MatTransformPoint(c.m, q, there);
    MatTransformPoint(inv, there, back);
    // Looser than the matrix check, because errors in the inverse are multiplied by the point's
    // coordinates.
    expect_vector(back, 3, -7, 11, 1e-3f, c.what);
  }
  Matrix d;
  MatSetDiagonal(d, 2.0f);
  MatInvert(d);
  float e0 = d.m[0], e5 = d.m[5], e10 = d.m[10], e15 = d.m[15];
  EXPECT_EQ(e0, 0.5f);
  EXPECT_EQ(e5, 0.5f);
  EXPECT_EQ(e10, 0.5f);
  // MatSetDiagonal leaves element 15 at 1, so its inverse is 1 and not 0.5.
  EXPECT_EQ(e15, 1.0f);
}

TEST(Maths, InverseWithoutRowExchangesFailsOnZeroPivot) {
  // Swapping x and y is its own inverse, but the first pivot is 0 and no row
  // exchange is made: the result is not finite.
  Matrix swap = make({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  MatInvert(swap);
  bool finite = true;
  // One element that is infinite or NaN is enough; which ones turn out so is not fixed here.
  for (int k = 0; k < 16; ++k) finite = finite && std::isfinite(float(swap.m[k]));
  EXPECT_FALSE(finite);
}

// Fractions are cut towards zero, and NaN or a value outside the 32-bit range gives INT32_MIN. The
// case 2147483520 is the largest float below 2^31, as floats there are 128 apart.
TEST(Maths, TruncatingConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float f;
    int32_t want;
  } cases[] = {
      {0.0f, 0},           {1.9f, 1},           {-1.9f, -1},
      {-0.5f, 0},          {32000.7f, 32000},   {2147483520.0f, 2147483520},
      {-2147483648.0f, INT32_MIN},              {2147483648.0f, INT32_MIN},
      {-3e9f, INT32_MIN},  {nan, INT32_MIN},    {std::numeric_limits<float>::infinity(), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(M_TruncToInt(c.f), c.want) << c.f;
  EXPECT_EQ(M_TruncToInt(-2147483648.9), INT32_MIN);
  // The value must stay a double on its way in: as a float it would round up to 2147483648 and
  // give INT32_MIN.
  EXPECT_EQ(M_TruncToInt(2147483647.9), INT32_MAX);
  EXPECT_EQ(M_TruncToInt(std::nan("")), INT32_MIN);
}

}  // namespace
