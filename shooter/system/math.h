// Fixed-point maths shared by the world, the renderer and the network code.
//
// Positions are 16.16 fixed point, angles are unsigned 32-bit fractions of a
// turn (0x40000000 a quarter turn), sines, cosines and rotation matrices are
// 2.22 fixed point (1.0 = 0x400000). A product of two 2.22 values, or of a
// 2.22 and a 16.16 value, is the 64-bit product shifted right by 22 and kept
// to 32 bits; sums of products add the separately shifted terms.
#pragma once

#include <array>
#include <cstdint>

namespace ks2 {

constexpr int32_t kFixedOne = 0x400000;  // 1.0 in 2.22

// 2048 steps of a full turn, plus 512 so the cosine view (entry i + 512)
// and the interpolation's next entry stay inside.
constexpr int kSineSteps = 2048;
constexpr int kSineTableSize = 2561;
// Read directly by some move handlers at index angle >> 21.
extern std::array<int32_t, kSineTableSize> SineTable;

// The 2.22 product of the programs' fixed-point maths.
inline int32_t fx_Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 22);
}

void math_InitSineTable();
// Interpolated between table steps.
void math_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine);
// Plain table lookup at angle >> 21.
void math_SinCosFast(uint32_t angle, int32_t* sine, int32_t* cosine);
// The binary angle of the vector (x, y); x comes first.
uint32_t math_Atan2(int32_t x, int32_t y);
// Integer square root, rounded up when value - r*r >= r - 1. Values of 1 or
// less (compared as signed) come back unchanged.
int32_t math_Sqrt(int32_t value);
// Length estimate from three non-negative coordinate differences: the
// largest + 11/32 of the middle + 1/4 of the smallest.
int32_t math_Distance3(int32_t a, int32_t b, int32_t c);

// One step of the program's generator state; the definition-file scrambling
// runs the same sequence from its own key.
inline uint32_t math_NextState(uint32_t state) {
  state = ((state << 11) | (state >> 21)) + state;
  return ((state << 4) | (state >> 28)) ^ 1u;
}
void math_SetSeed(uint32_t seed);
void math_SetSeed2(uint32_t seed);  // kept; nothing reads it
int32_t math_Random();              // 0..65535

// The runtime library's generator (srand/rand) as the program used it: one
// state for the whole program, 1 at start; each number is bits 16..30 of
// state x 214013 + 2531011. The text jitter and the local player's recoil
// draw from it.
void math_SRand(uint32_t seed);
int32_t math_Rand();  // 0..32767

// 3x4 row-major: [m0 m1 m2 | m3], [m4 m5 m6 | m7], [m8 m9 m10 | m11]; the 3x3
// part in 2.22, the translation column in the units of the points it moves.
using Mat34 = std::array<int32_t, 12>;
using Mat44 = std::array<int32_t, 16>;

struct Vec3 {
  int32_t x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// The position and orientation of a world object: a1 turns about z, a2 about
// y, a3 about x.
struct Placement {
  int32_t x = 0, y = 0, z = 0;
  uint32_t a1 = 0, a2 = 0, a3 = 0;
};

Mat34& mat_Identity(Mat34& m);
// axis 0 = x, 1 = y, 2 = z.
Mat34& mat_Rotation(Mat34& m, int axis, int32_t cosine, int32_t sine);
// 16.16 scales.
Mat34& mat_Scale(Mat34& m, int32_t sx, int32_t sy, int32_t sz);
Mat34& mat_Translation(Mat34& m, int32_t x, int32_t y, int32_t z);
// out = a x b (b applied first); out may be a or b.
void mat_Multiply(const Mat34& a, const Mat34& b, Mat34& out);
void mat_TransformPoint(const Mat34& m, const Vec3& p, Vec3* out);
// Adds the stored translation first, then rotates (applies a view matrix).
void mat_TransformPointView(const Mat34& m, const Vec3& p, Vec3* out);
void mat_RotateVector(const Mat34& m, const Vec3& v, Vec3* out);
int32_t mat_Determinant(const Mat34& m);
// The inverse of a rigid matrix: transposed rotation, negated translation.
void mat_MakeView(const Mat34& source, Mat34& destination);
// The transposed rotation divided by the determinant, negated translation;
// d[12..14] are left as they were.
void mat_MakeView4x4(const Mat34& source, Mat44& destination);
// T * Rz(a1) * Ry(a2) * Rx(a3).
void mat_FromPlacement(Mat34& out, const Placement& p);
// T * Rz * Ry * Rx * S with a uniform 16.16 scale.
void mat_FromPlacementScaled(Mat34& out, const Placement& p, int32_t scale);
// T(-p) * Rz * Ry * Rx * T(p).
void mat_FromPlacementPivot(Mat34& out, const Placement& p);

}  // namespace ks2
