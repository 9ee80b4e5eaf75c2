/*
 * Checks the sight tests between two points: ai_LineOfSight, los_Clear and the point-in-triangle
 * test los_PointInFace. The answer is 1 for a clear view, one more for each see-through face and
 * for water in between, 0 beyond the range, and below zero when something opaque blocks. Walls are
 * put into the shared world tables, so a case has to empty them before it places its own. The
 * triangle test is compared with an independent calculation in floating point.
 */
#include "shooter/world/los.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "shooter/world/tests/round_world.h"

namespace ks2::los_checks {
namespace {

using namespace round_world;

using LosTest = RoundWorld;

constexpr uint32_t kFence = kMaterialTwoSided | 0x4;  // a see-through material

TEST_F(LosTest, DistanceAndFog) {
  DCB looker{}, target{};
  const Vec3 from{Units(10), Units(10), Units(2)};
  // Looker and target at the same point, a line of no length, count as clear.
  EXPECT_EQ(ai_LineOfSight(&looker, from, &target, from), 1);
  // The range limit is 800 units: from x = 10, 809 is 799 away and 811 is 801 away.
  EXPECT_EQ(ai_LineOfSight(&looker, from, &target, {Units(809), Units(10), Units(2)}), 1);
  EXPECT_EQ(ai_LineOfSight(&looker, from, &target, {Units(811), Units(10), Units(2)}), 0);
  EXPECT_EQ(los_Clear(&looker, from, &target, {Units(811), Units(10), Units(2)}), 0);
  // Fog level 4: nothing past 2^20, 16 units.
  W().fog = 4;
  EXPECT_EQ(ai_LineOfSight(&looker, from, &target, {Units(25.9), Units(10), Units(2)}), 1);
  EXPECT_EQ(ai_LineOfSight(&looker, from, &target, {Units(26.1), Units(10), Units(2)}), 0);
  // Fog shortens only ai_LineOfSight; los_Clear still sees the 16.1 units.
  EXPECT_EQ(los_Clear(&looker, from, &target, {Units(26.1), Units(10), Units(2)}), 1);
  // The ground between: its answer as it is.
  W().fog = 0;
  W().ground = Units(1);
  EXPECT_LT(ai_LineOfSight(&looker, from, &target, {Units(30), Units(10), Units(0.5)}), 0);
}

TEST_F(LosTest, SeeThroughFacesWaterAndOpaqueFaces) {
  auto fence = Wall(kFence);
  auto solid = Wall(0);
  DCB looker{}, target{};
  struct Case {
    const char* what;
    int fences;
    bool solidWall;
    int32_t water;
    int want;  // below 0: minus the wall's distance
  };
  const Case cases[] = {
      {"clear", 0, false, 0, 1},
      {"one fence", 1, false, 0, 2},
      {"two fences", 2, false, 0, 3},
      {"both ends above the water", 0, false, Units(0.5), 1},
      {"one end under water", 0, false, Units(1.5), 2},
      {"a fence and the water", 1, false, Units(1.5), 3},
      {"an opaque face", 1, true, 0, -1},
  };
  for (const Case& c : cases) {
    // Place fills single slots, so a fence left from the case before would still be counted.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    W().water = c.water;
    // Fences stand at x = 3 and x = 5, in front of the opaque wall at 8, so the blocked case
    // passes through a see-through face first.
    for (int i = 0; i < c.fences; ++i) Place(kDecorations, i, kFenceDef, {Units(3 + 2 * i), 0, 0}, fence.get());
    if (c.solidWall) Place(kItems, 0, kWallDef, {Units(8), 0, 0}, solid.get());
    const int got = ai_LineOfSight(&looker, {0, 0, Units(1)}, &target, {Units(12), 0, Units(2)});
    if (c.want < 0) {
      // The wall at x = 8 along a line rising 1 in 12.
      EXPECT_NEAR(got, -Units(8 * std::sqrt(1.0 + 1.0 / 144)), 1024) << c.what;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
      EXPECT_EQ(los_Clear(&looker, {0, 0, Units(1)}, &target, {Units(12), 0, Units(2)}), c.want) << c.what;
    }
  }
  // The looker and the target are passed by.
  std::memset(&world_Tables, 0, sizeof world_Tables);
  DCB* wall = Place(kItems, 0, kWallDef, {Units(6), 0, 0}, solid.get());
  EXPECT_LT(ai_LineOfSight(&looker, {0, 0, Units(1)}, &target, {Units(12), 0, Units(1)}), 0);
  // The wall that just blocked the view is now the target itself, and its own faces must not hide
  // it.
  EXPECT_EQ(ai_LineOfSight(&looker, {0, 0, Units(1)}, wall, {Units(12), 0, Units(1)}), 1);
  // A one-sided wall seen from behind does not block.
  EXPECT_EQ(ai_LineOfSight(&looker, {Units(12), 0, Units(1)}, &target, {0, 0, Units(1)}), 1);
}

// The inside test against barycentric coordinates on random triangles in
// each of the three projection planes; points within a little of an edge
// are left out, where rounding may go either way.
TEST_F(LosTest, PointInFaceAgreesWithBarycentricCoordinates) {
  // The fixed seed makes a failing triangle come up again with the same library; the
  // distribution's output may differ between standard libraries.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-8000, 8000);
  int inside = 0, compared = 0;
  for (int axes : {kFaceAxesXY, kFaceAxesXZ, kFaceAxesYZ}) {
    for (int n = 0; n < 2000; ++n) {
      MeshVertex v[3];
      for (MeshVertex& c : v)
        c = {static_cast<int16_t>(coordinate(random)), static_cast<int16_t>(coordinate(random)),
             static_cast<int16_t>(coordinate(random)), 0};
      MeshFace face;
      face.axes = axes;
      face.vertex[0] = 0, face.vertex[1] = 1, face.vertex[2] = 2;
      const int first = axes == kFaceAxesYZ ? 1 : 0, second = axes == kFaceAxesXY ? 1 : 2;
      const auto pick = [](const MeshVertex& c, int axis) { return axis == 0 ? c.x : axis == 1 ? c.y : c.z; };
      const double ax = pick(v[0], first), ay = pick(v[0], second), bx = pick(v[1], first), by = pick(v[1], second),
                   cx = pick(v[2], first), cy = pick(v[2], second);
      // Twice the signed area. Its sign cancels in the divisions below, so both windings give
      // positive coordinates for an inside point.
      const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
      // Slivers are skipped, because dividing by a tiny area makes the coordinates unreliable.
      if (std::abs(area) < 1e5) continue;
      // A point (1/256 units) in the bounding box.
      const double px = std::min({ax, bx, cx}) + (std::max({ax, bx, cx}) - std::min({ax, bx, cx})) * (random() % 1000) / 1000.0;
      const double py = std::min({ay, by, cy}) + (std::max({ay, by, cy}) - std::min({ay, by, cy})) * (random() % 1000) / 1000.0;
      const double l0 = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / area;
      const double l1 = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / area;
      const double l2 = 1 - l0 - l1;
      // Distances from the edges in 1/256 units: skip the near ones.
      const double margin = 4.0 / std::sqrt(std::abs(area));
      if (std::abs(l0) < margin || std::abs(l1) < margin || std::abs(l2) < margin) continue;
      double p[3] = {0, 0, 0};
      p[first] = px;
      p[second] = py;
      // The three axes sum to 3, so this is the one projected away: 2 for XY, 1 for XZ, 0 for YZ.
      // Its value must not affect the answer.
      p[3 - first - second] = 12345;
      // Vertices count 1/256 units and points 1/65536, hence the factor 256; 12345 * 256 is well
      // inside 32 bits.
      const Vec3 point{static_cast<int32_t>(p[0] * 256), static_cast<int32_t>(p[1] * 256),
                       static_cast<int32_t>(p[2] * 256)};
      const bool want = l0 > 0 && l1 > 0 && l2 > 0;
      EXPECT_EQ(los_PointInFace(point, face, v) == 1, want) << axes << " " << n;
      inside += want;
      ++compared;
    }
  }
  // Guards against a test that skips nearly everything: over half of the 6000 triangles must be
  // compared, and enough points must fall inside.
  EXPECT_GT(compared, 3000);
  EXPECT_GT(inside, 300);
}

}  // namespace
}  // namespace ks2::los_checks
