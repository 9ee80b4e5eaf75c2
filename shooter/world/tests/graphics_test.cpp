// The hand grips against rotations worked out in floating point.
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "shooter/system/math.h"
#include "shooter/world/graphics.h"

namespace ks2 {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

Mat3 Product(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
  return out;
}

// Rz(heading) x Ry(pitch) x Rx(roll), with this program's axis conventions
// (a pitch turns x toward -z).
Mat3 Expected(double headingDeg, double pitchDeg, double rollDeg) {
  const double pi = std::acos(-1.0);
  const double h = headingDeg * pi / 180, t = pitchDeg * pi / 180, r = rollDeg * pi / 180;
  const Mat3 rz{{{std::cos(h), -std::sin(h), 0}, {std::sin(h), std::cos(h), 0}, {0, 0, 1}}};
  const Mat3 ry{{{std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}}};
  const Mat3 rx{{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}};
  return Product(rz, Product(ry, rx));
}

void ExpectGrip(const Mat34& grip, const Mat3& expected) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(grip[r * 4 + c] / double(kFixedOne), expected[r][c], 2e-3) << "row " << r << " column " << c;
    EXPECT_EQ(grip[r * 4 + 3], 0) << "translation of row " << r;
  }
}

TEST(HandGrips, AreTheFixedRotationsWithoutTranslation) {
  math_InitSineTable();
  HandWeaponMatrix = {};
  HandFlagMatrix = {};
  draw_InitWeaponGrip();
  draw_InitFlagGrip();
  // The stored angles are a few millionths of a turn off the round degrees.
  ExpectGrip(HandWeaponMatrix, Expected(-30, -65, -30));
  ExpectGrip(HandFlagMatrix, Expected(180, -25, -15));
}

}  // namespace
}  // namespace ks2
