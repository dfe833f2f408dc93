// Vectors and 4x4 matrices shared by the engine, the world renderer, the
// scripts (through the vector natives) and the model files.
//
// Both records are packed and script-visible, so their layouts are fixed byte
// for byte. Points are row vectors multiplied from the left:
//   (x, y, z, 1) x M,  x' = x M0 + y M4 + z M8 + M12, and so on;
// the translation lies in elements 12, 13, 14, element (r, c) is 4 r + c, and
// A x B applies A first, then B (the order glLoadMatrixf expects).
//
// Every operation computes into a temporary first, so an output may be the
// same record as an input. Sums and products are formed in extended precision
// and stored as 32-bit floats. Angles are radians.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Vector {
  float x, y, z;
};

struct Matrix {
  float m[16];
};
#pragma pack(pop)

static_assert(sizeof(Vector) == 12 && alignof(Vector) == 1);
static_assert(offsetof(Vector, x) == 0 && offsetof(Vector, y) == 4 && offsetof(Vector, z) == 8);
static_assert(sizeof(Matrix) == 64 && alignof(Matrix) == 1);

// Float to int32 by truncation towards zero, as the x86 truncating convert
// gives it: NaN and values outside the int32 range become INT32_MIN.
inline int32_t M_TruncToInt(float f) {
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}
inline int32_t M_TruncToInt(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

void VecCross(const Vector& a, const Vector& b, Vector& out);

void MatSetDiagonal(Matrix& m, float value);
void MatMul(const Matrix& a, const Matrix& b, Matrix& c);
void MatMulInPlace(Matrix& a, const Matrix& b);
void MatAdd(const Matrix& a, const Matrix& b, Matrix& c);
void MatSub(const Matrix& a, const Matrix& b, Matrix& c);
void MatAddInPlace(Matrix& a, const Matrix& b);
void MatSubInPlace(Matrix& a, const Matrix& b);
void MatScale(const Matrix& a, Matrix& out, float factor);
void MatTransformPoint(const Matrix& m, const Vector& point, Vector& out);
void MatTranslation(const Vector& v, Matrix& out);
void MatScaling(const Vector& v, Matrix& out);
void MatRotationX(Matrix& out, float angle);
void MatRotationZ(Matrix& out, float angle);
void MatMirrorX(Matrix& out);
void MatFlattenZ(Matrix& out);

// Gauss-Jordan elimination without row exchanges. A zero pivot is not
// caught: the result then holds infinities or not-a-number values.
void MatInvert(Matrix& m);
