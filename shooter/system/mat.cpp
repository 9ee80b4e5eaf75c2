// 3x4 fixed-point matrices: construction, products and transforms.
#include "shooter/system/math.h"

namespace ks2 {

namespace {
// Sums wrap at 32 bits like the rest of the fixed-point arithmetic.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t Row(const Mat34& m, int row, const Vec3& p) {
  const int r = row * 4;
  return Wrap(int64_t{fx_Mul(m[r], p.x)} + fx_Mul(m[r + 1], p.y) + fx_Mul(m[r + 2], p.z));
}

bool IsIdentity(const Mat34& m) {
  return m[0] == kFixedOne && m[5] == kFixedOne && m[10] == kFixedOne && !m[1] && !m[2] && !m[3] && !m[4] &&
         !m[6] && !m[7] && !m[8] && !m[9] && !m[11];
}

// out = R x out for the rotation about `axis` by `angle`; zero angles are skipped.
void RotateBy(Mat34& out, int axis, uint32_t angle) {
  if (angle == 0) return;
  int32_t s, c;
  math_SinCos(angle, &s, &c);
  // R x 1 is R to the bit: each entry is R's times 1.0, the rest times 0.
  if (IsIdentity(out)) {
    mat_Rotation(out, axis, c, s);
    return;
  }
  Mat34 r;
  mat_Rotation(r, axis, c, s);
  mat_Multiply(r, out, out);
}

void RotateByPlacement(Mat34& out, const Placement& p) {
  RotateBy(out, 0, p.a3);
  RotateBy(out, 1, p.a2);
  RotateBy(out, 2, p.a1);
}

// out = T x out: T's rotation is 1.0 on the diagonal, which leaves each
// entry as it is to the bit, so the product only moves the origin.
void Translate(Mat34& out, int32_t x, int32_t y, int32_t z) {
  out[3] = Wrap(int64_t{out[3]} + x);
  out[7] = Wrap(int64_t{out[7]} + y);
  out[11] = Wrap(int64_t{out[11]} + z);
}
}  // namespace

Mat34& mat_Identity(Mat34& m) {
  m = {kFixedOne, 0, 0, 0, 0, kFixedOne, 0, 0, 0, 0, kFixedOne, 0};
  return m;
}

Mat34& mat_Rotation(Mat34& m, int axis, int32_t c, int32_t s) {
  const int32_t ns = Wrap(-int64_t{s});
  switch (axis) {
    case 0: m = {kFixedOne, 0, 0, 0, 0, c, ns, 0, 0, s, c, 0}; break;
    case 1: m = {c, 0, ns, 0, 0, kFixedOne, 0, 0, s, 0, c, 0}; break;
    default: m = {c, ns, 0, 0, s, c, 0, 0, 0, 0, kFixedOne, 0}; break;
  }
  return m;
}

Mat34& mat_Scale(Mat34& m, int32_t sx, int32_t sy, int32_t sz) {
  // 16.16 scales become 2.22 diagonal entries.
  m = {Wrap(int64_t{sx} * 64), 0, 0, 0, 0, Wrap(int64_t{sy} * 64), 0, 0,
       0, 0, Wrap(int64_t{sz} * 64), 0};
  return m;
}

Mat34& mat_Translation(Mat34& m, int32_t x, int32_t y, int32_t z) {
  mat_Identity(m);
  m[3] = x;
  m[7] = y;
  m[11] = z;
  return m;
}

void mat_Multiply(const Mat34& a, const Mat34& b, Mat34& out) {
  Mat34 r;
  for (int row = 0; row < 3; ++row) {
    const int ar = row * 4;
    for (int col = 0; col < 3; ++col) {
      r[ar + col] = Wrap(int64_t{fx_Mul(a[ar], b[col])} + fx_Mul(a[ar + 1], b[4 + col]) +
                         fx_Mul(a[ar + 2], b[8 + col]));
    }
    r[ar + 3] = Wrap(int64_t{fx_Mul(a[ar], b[3])} + fx_Mul(a[ar + 1], b[7]) +
                     fx_Mul(a[ar + 2], b[11]) + a[ar + 3]);
  }
  out = r;
}

void mat_TransformPoint(const Mat34& m, const Vec3& p, Vec3* out) {
  Vec3 r{Wrap(int64_t{m[3]} + Row(m, 0, p)), Wrap(int64_t{m[7]} + Row(m, 1, p)),
         Wrap(int64_t{m[11]} + Row(m, 2, p))};
  *out = r;
}

void mat_TransformPointView(const Mat34& m, const Vec3& p, Vec3* out) {
  Vec3 q{Wrap(int64_t{p.x} + m[3]), Wrap(int64_t{p.y} + m[7]), Wrap(int64_t{p.z} + m[11])};
  *out = Vec3{Row(m, 0, q), Row(m, 1, q), Row(m, 2, q)};
}

void mat_RotateVector(const Mat34& m, const Vec3& v, Vec3* out) {
  *out = Vec3{Row(m, 0, v), Row(m, 1, v), Row(m, 2, v)};
}

int32_t mat_Determinant(const Mat34& m) {
  auto triple = [](int32_t a, int32_t b, int32_t c) { return int64_t{fx_Mul(fx_Mul(a, b), c)}; };
  return Wrap(triple(m[0], m[5], m[10]) + triple(m[1], m[6], m[8]) + triple(m[2], m[4], m[9]) -
              triple(m[2], m[5], m[8]) - triple(m[1], m[4], m[10]) - triple(m[0], m[6], m[9]));
}

void mat_MakeView(const Mat34& s, Mat34& d) {
  Mat34 r = {s[0], s[4], s[8], Wrap(-int64_t{s[3]}),
             s[1], s[5], s[9], Wrap(-int64_t{s[7]}),
             s[2], s[6], s[10], Wrap(-int64_t{s[11]})};
  d = r;
}

void mat_MakeView4x4(const Mat34& s, Mat44& d) {
  // 2^44 / determinant as an unsigned 64-by-32 division. A determinant of 0
  // or one so small that the quotient leaves 32 bits saturates instead of
  // trapping: the matrix has no usable inverse then.
  const uint32_t det = static_cast<uint32_t>(mat_Determinant(s));
  const uint64_t dividend = uint64_t{1} << 44;
  uint64_t k = det == 0 ? 0xFFFFFFFFull : dividend / det;
  if (k > 0xFFFFFFFFull) k = 0xFFFFFFFFull;
  auto scaled = [k](int32_t v) { return Wrap((int64_t{v} * static_cast<int64_t>(k)) >> 22); };
  d[0] = scaled(s[0]);
  d[1] = scaled(s[4]);
  d[2] = scaled(s[8]);
  d[4] = scaled(s[1]);
  d[5] = scaled(s[5]);
  d[6] = scaled(s[9]);
  d[8] = scaled(s[2]);
  d[9] = scaled(s[6]);
  d[10] = scaled(s[10]);
  d[3] = Wrap(-int64_t{s[3]});
  d[7] = Wrap(-int64_t{s[7]});
  d[11] = Wrap(-int64_t{s[11]});
  d[15] = 0x10000;
}

void mat_FromPlacement(Mat34& out, const Placement& p) {
  mat_Identity(out);
  RotateByPlacement(out, p);
  Translate(out, p.x, p.y, p.z);
}

void mat_FromPlacementScaled(Mat34& out, const Placement& p, int32_t scale) {
  mat_Scale(out, scale, scale, scale);
  RotateByPlacement(out, p);
  Translate(out, p.x, p.y, p.z);
}

void mat_FromPlacementPivot(Mat34& out, const Placement& p) {
  mat_Translation(out, p.x, p.y, p.z);
  RotateByPlacement(out, p);
  Translate(out, Wrap(-int64_t{p.x}), Wrap(-int64_t{p.y}), Wrap(-int64_t{p.z}));
}

}  // namespace ks2
