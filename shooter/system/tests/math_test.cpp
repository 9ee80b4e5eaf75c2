// Fixed-point maths against long-double references and the worked numbers.
#include "shooter/system/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ks2 {
namespace {

class MathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { math_InitSineTable(); }
};

TEST_F(MathTest, SineTableTruncatesTheExtendedPrecisionSine) {
  // Reference: the angle as i * step in long double (not summed), sine in
  // long double. The two differ by far less than one unit of the table, so
  // only values within a hair of an integer may truncate differently.
  const long double step = 31415927.0L / 10240000000.0L;
  for (int i = 0; i < kSineTableSize; ++i) {
    long double exact = std::sin(i * step) * 4194304.0L;
    long double truncated = std::trunc(exact);
    if (std::fabs(exact - std::nearbyint(exact)) < 1e-6L) {
      EXPECT_LE(std::fabs(SineTable[i] - exact), 1.0L) << "entry " << i;
    } else {
      EXPECT_EQ(SineTable[i], static_cast<int32_t>(truncated)) << "entry " << i;
    }
  }
  EXPECT_EQ(SineTable[0], 0);
  EXPECT_EQ(SineTable[512], 4194303);  // the cosine of 0: just below 1.0
}

TEST_F(MathTest, SinCosAtTheAxesAndBetweenSteps) {
  int32_t s, c;
  math_SinCos(0, &s, &c);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 4194303);
  math_SinCos(0x40000000, &s, &c);
  EXPECT_EQ(s, SineTable[512]);
  EXPECT_NEAR(s, 4194304, 1);
  EXPECT_NEAR(c, 0, 1);
  math_SinCosFast(0x80000000u, &s, &c);
  EXPECT_EQ(s, SineTable[1024]);
  EXPECT_EQ(c, SineTable[1536]);
  // Interpolation stays within a few units of the true sine everywhere.
  for (uint32_t angle = 0x00012345; angle < 0xFFF00000u; angle += 0x00F3A7B1) {
    math_SinCos(angle, &s, &c);
    long double radians = angle * (2.0L * 3.14159265358979323846L / 4294967296.0L);
    EXPECT_NEAR(s, std::sin(radians) * 4194304.0L, 8.0L) << angle;
    EXPECT_NEAR(c, std::cos(radians) * 4194304.0L, 8.0L) << angle;
  }
}

TEST_F(MathTest, Atan2WorkedCases) {
  struct Case {
    int32_t x, y;
    uint32_t angle;
  } cases[] = {
      {1000, 0, 0},          {-1000, 0, 0x80000000u}, {0, 5000, 0x40000000u},
      {0, -5000, 0xC0000000u}, {0, 5, 0x3FFFFFFFu},   {0, -5, 0xC0000001u},
      {1, 1, 0x1FFFFFFFu},   {0, 0, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(math_Atan2(k.x, k.y), k.angle) << k.x << "," << k.y;
}

TEST_F(MathTest, Atan2FollowsTheTrueAngleInEveryQuadrant) {
  // The program's constant is a hair small and the result truncates, so the
  // angle sits at most two units below the exact binary angle (mod 2^32).
  const long double toAngle = 4294967296.0L / (2.0L * 3.14159265358979323846L);
  for (int32_t x = -90000; x <= 90000; x += 7919) {
    for (int32_t y = -90000; y <= 90000; y += 6037) {
      if (std::abs(x) >> 10 > std::abs(y) || std::abs(y) >> 10 > std::abs(x)) continue;
      long double exact = std::atan2(static_cast<long double>(y), static_cast<long double>(x));
      if (exact < 0) exact += 2.0L * 3.14159265358979323846L;
      auto want = static_cast<int64_t>(std::llround(exact * toAngle)) & 0xFFFFFFFF;
      int64_t diff = static_cast<int32_t>(static_cast<uint32_t>(want - math_Atan2(x, y)));
      EXPECT_GE(diff, -1) << x << "," << y;
      EXPECT_LE(diff, 2) << x << "," << y;
    }
  }
}

TEST_F(MathTest, SqrtRoundsUpFromRootMinusOne) {
  struct Case {
    int32_t value, root;
  } cases[] = {{0, 0},   {1, 1},   {2, 2},   {3, 2},         {4, 2},         {10, 3},
               {11, 4},  {18, 4},  {19, 5},  {2147483647, 46341}, {-5, -5},
               {INT32_MIN, INT32_MIN}};
  for (const auto& k : cases) EXPECT_EQ(math_Sqrt(k.value), k.root) << k.value;
  // Around every perfect square and every rounding threshold, by the rule
  // from an exact root.
  for (int64_t r = 2; r < 46341; ++r) {
    const int64_t around[] = {r * r - 1, r * r, r * r + 1, r * r + r - 3, r * r + r - 2, r * r + r - 1, r * r + r};
    for (int64_t v : around) {
      if (v > INT32_MAX) continue;
      int64_t root = static_cast<int64_t>(std::sqrt(static_cast<long double>(v)));
      while (root * root > v) --root;
      while ((root + 1) * (root + 1) <= v) ++root;
      const int64_t want = (v - root * root >= root - 1) ? root + 1 : root;
      ASSERT_EQ(math_Sqrt(static_cast<int32_t>(v)), want) << v;
    }
  }
}

TEST_F(MathTest, Distance3IsTheSameInEveryOrder) {
  const int32_t orders[][3] = {{3, 4, 12}, {3, 12, 4}, {4, 3, 12},
                               {4, 12, 3}, {12, 3, 4}, {12, 4, 3}};
  for (const auto& o : orders) EXPECT_EQ(math_Distance3(o[0], o[1], o[2]), 13);
  EXPECT_EQ(math_Distance3(0, 0, 0), 0);
  // Large 16.16 differences keep their magnitude.
  EXPECT_EQ(math_Distance3(0x40000000, 0x20000000, 0), 0x40000000 + 0x0B000000);
}

TEST_F(MathTest, RandomSequenceFromASeed) {
  // From seed 0 by the equivalent form seed = (seed >> 21) + seed * 2049,
  // rotated left by 4, XOR 1.
  math_SetSeed(0);
  const int32_t expected[] = {1, 32785, 33041, 45341, 45725};
  for (int32_t e : expected) EXPECT_EQ(math_Random(), e);
  math_SetSeed(0x10101010);
  std::vector<int32_t> first;
  for (int i = 0; i < 100; ++i) first.push_back(math_Random());
  EXPECT_EQ(first[0], 2312);
  math_SetSeed2(7);  // a second seed nothing reads
  math_SetSeed(0x10101010);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(math_Random(), first[i]);
}

// ---- matrices ----

Vec3 Apply(const Mat34& m, Vec3 p) {
  Vec3 out;
  mat_TransformPoint(m, p, &out);
  return out;
}

void ExpectNear(const Vec3& got, const Vec3& want, int32_t tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(MathTest, ZeroAnglePlacementIsATranslation) {
  Mat34 m;
  mat_FromPlacement(m, Placement{0x10000, -0x20000, 0x30000, 0, 0, 0});
  Mat34 t;
  mat_Translation(t, 0x10000, -0x20000, 0x30000);
  EXPECT_EQ(m, t);
}

TEST_F(MathTest, QuarterTurnsComposeAsTranslationRzRyRx) {
  // Exact integer quarter-turn matrices, composed T * Rz * Ry * Rx by hand.
  struct Exact {
    int v[3][3];
  };
  auto rot = [](int axis) {
    Exact e{};
    if (axis == 0) e = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    if (axis == 1) e = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    if (axis == 2) e = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    return e;
  };
  auto mul = [](const Exact& a, const Exact& b) {
    Exact r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r.v[i][j] += a.v[i][k] * b.v[k][j];
    return r;
  };
  struct Turns {
    bool z, y, x;
  } sets[] = {{true, true, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  const Vec3 position{0x50000, 0x60000, -0x70000};
  const Vec3 points[] = {{0x100000, 0, 0}, {0, 0x100000, 0}, {0, 0, 0x100000}, {0x30000, -0x50000, 0x70000}};
  for (const auto& s : sets) {
    Exact e = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (s.x) e = mul(rot(0), e);
    if (s.y) e = mul(rot(1), e);
    if (s.z) e = mul(rot(2), e);
    Placement p{position.x, position.y, position.z, s.z ? 0x40000000u : 0, s.y ? 0x40000000u : 0,
                s.x ? 0x40000000u : 0};
    Mat34 m;
    mat_FromPlacement(m, p);
    for (const Vec3& q : points) {
      Vec3 want{position.x + e.v[0][0] * q.x + e.v[0][1] * q.y + e.v[0][2] * q.z,
                position.y + e.v[1][0] * q.x + e.v[1][1] * q.y + e.v[1][2] * q.z,
                position.z + e.v[2][0] * q.x + e.v[2][1] * q.y + e.v[2][2] * q.z};
      ExpectNear(Apply(m, q), want, 4);
    }
  }
}

TEST_F(MathTest, ViewMatrixUndoesARigidPlacement) {
  // Each coordinate passes two rows of three truncated products, so the way
  // back lands within a few units of the last place, whatever the position.
  math_SetSeed(12345);
  for (int i = 0; i < 200; ++i) {
    Placement p{(math_Random() - 32768) << 8, (math_Random() - 32768) << 8, (math_Random() - 32768) << 6,
                static_cast<uint32_t>(math_Random()) << 16, static_cast<uint32_t>(math_Random()) << 16,
                static_cast<uint32_t>(math_Random()) << 16};
    Mat34 m, view;
    mat_FromPlacement(m, p);
    mat_MakeView(m, view);
    Vec3 q{(math_Random() - 32768) << 2, (math_Random() - 32768) << 2, (math_Random() - 32768) << 2};
    Vec3 world = Apply(m, q), back;
    mat_TransformPointView(view, world, &back);
    ExpectNear(back, q, 6);
  }
}

TEST_F(MathTest, PlacementsMatchTheirProductsToTheBit) {
  // The placements skip products by 1.0: they must give what the full
  // products T x Rz x Ry x Rx x (scale or 1) give, origin wrap included.
  const auto product = [](const Placement& p, const Mat34& start, const Vec3& move) {
    Mat34 m = start, step;
    const uint32_t angles[3] = {p.a3, p.a2, p.a1};
    for (int axis = 0; axis < 3; ++axis) {
      if (angles[axis] == 0) continue;
      int32_t sine, cosine;
      math_SinCos(angles[axis], &sine, &cosine);
      mat_Multiply(mat_Rotation(step, axis, cosine, sine), m, m);
    }
    mat_Multiply(mat_Translation(step, move.x, move.y, move.z), m, m);
    return m;
  };
  math_SetSeed(777);
  const auto angle = [](int i) { return i % 3 == 0 ? 0u : static_cast<uint32_t>(math_Random()) << 16; };
  for (int i = 0; i < 300; ++i) {
    Placement p{(math_Random() - 32768) << 15, (math_Random() - 32768) << 9, INT32_MAX - math_Random(),
                angle(i), angle(i / 3), angle(i / 9)};
    Mat34 identity, got;
    mat_Identity(identity);
    mat_FromPlacement(got, p);
    EXPECT_EQ(got, product(p, identity, {p.x, p.y, p.z})) << i;
    Mat34 scale;
    mat_Scale(scale, 0x18000, 0x18000, 0x18000);
    mat_FromPlacementScaled(got, p, 0x18000);
    EXPECT_EQ(got, product(p, scale, {p.x, p.y, p.z})) << i;
    Mat34 pivot;
    mat_Translation(pivot, p.x, p.y, p.z);
    mat_FromPlacementPivot(got, p);
    const auto negate = [](int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); };
    EXPECT_EQ(got, product(p, pivot, {negate(p.x), negate(p.y), negate(p.z)})) << i;
  }
}

TEST_F(MathTest, MultiplyMayWriteOverEitherInput) {
  Mat34 a, b, expected;
  mat_FromPlacement(a, Placement{0x10000, 0x20000, 0x30000, 0x12345678, 0x23456789, 0x3456789A});
  mat_FromPlacementScaled(b, Placement{-0x40000, 0x50000, 0, 0x0ABCDEF0, 0, 0x70000000}, 0x18000);
  mat_Multiply(a, b, expected);
  Mat34 intoA = a;
  mat_Multiply(intoA, b, intoA);
  EXPECT_EQ(intoA, expected);
  Mat34 intoB = b;
  mat_Multiply(a, intoB, intoB);
  EXPECT_EQ(intoB, expected);
  // b first, then a.
  const Vec3 q{0x12000, -0x3400, 0x5600};
  Vec3 viaB = Apply(b, q);
  ExpectNear(Apply(expected, q), Apply(a, viaB), 4);
}

TEST_F(MathTest, ScaledAndPivotPlacements) {
  Placement p{0x100000, 0x200000, 0x300000, 0x40000000, 0, 0};
  Mat34 scaled;
  mat_FromPlacementScaled(scaled, p, 0x20000);  // twice the size
  // Rz(quarter) of (x, 0, 0) is (0, x, 0), doubled, then moved.
  ExpectNear(Apply(scaled, Vec3{0x10000, 0, 0}), Vec3{0x100000, 0x200000 + 0x20000, 0x300000}, 2);
  // Built with the negated pivot as position, the pivot stays put.
  Placement around{-0x100000, -0x200000, -0x300000, 0x2468ACE0, 0x13579BDF, 0x0F0F0F0F};
  Mat34 pivot;
  mat_FromPlacementPivot(pivot, around);
  ExpectNear(Apply(pivot, Vec3{0x100000, 0x200000, 0x300000}), Vec3{0x100000, 0x200000, 0x300000}, 4);
}

TEST_F(MathTest, RotateScaleAndDeterminant) {
  Mat34 r;
  mat_Rotation(r, 2, 0, kFixedOne);
  Vec3 v;
  mat_RotateVector(r, Vec3{0x10000, 0, 0}, &v);
  EXPECT_EQ(v, (Vec3{0, 0x10000, 0}));
  Mat34 s;
  mat_Scale(s, 0x20000, 0x10000, 0x8000);
  EXPECT_EQ(mat_Determinant(s), kFixedOne);  // 2 * 1 * 0.5
  Mat34 m;
  mat_FromPlacement(m, Placement{0, 0, 0, 0x11111111, 0x22222222, 0x33333333});
  EXPECT_NEAR(mat_Determinant(m), kFixedOne, 48);  // truncation of the products
}

TEST_F(MathTest, View4x4IsTheScaledTransposeWithNegatedTranslation) {
  Mat34 m;
  mat_FromPlacement(m, Placement{0x10000, 0x20000, 0x30000, 0x30000000, 0, 0});
  Mat44 d;
  d.fill(77);
  mat_MakeView4x4(m, d);
  EXPECT_NEAR(d[1], m[4], 8);
  EXPECT_NEAR(d[4], m[1], 8);
  EXPECT_EQ(d[3], -0x10000);
  EXPECT_EQ(d[11], -0x30000);
  EXPECT_EQ(d[12], 77);
  EXPECT_EQ(d[15], 0x10000);
  // Half the size: the transpose divided by the determinant, 0.5 / (1/8).
  Mat34 s;
  mat_Scale(s, 0x8000, 0x8000, 0x8000);
  mat_MakeView4x4(s, d);
  EXPECT_EQ(d[0], 0x400000 * 4);
  // A degenerate matrix has no inverse; it must not trap.
  Mat34 zero{};
  mat_MakeView4x4(zero, d);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[15], 0x10000);
}

}  // namespace
}  // namespace ks2
