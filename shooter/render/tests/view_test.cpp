// The projection, the frustum tests, the segment clipper, the chase camera
// and the colour correction.
#include "shooter/render/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "shooter/render/terrain.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace {

constexpr int32_t kOne = 0x10000;

CameraDescription Camera(int width, int height, int fov) {
  CameraDescription c{};
  c.surfaceWidth = width;
  c.surfaceHeight = height;
  c.pitchBytes = width * 4;
  c.x2 = width - 1;
  c.y2 = height - 1;
  c.fov = fov;
  return c;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { math_InitSineTable(); }
  std::unique_ptr<ViewRecord> view_ = std::make_unique<ViewRecord>();
};

TEST_F(ViewTest, FocalLengthFollowsTheFieldOfView) {
  ASSERT_EQ(view_Setup(view_.get(), Camera(640, 480, 90)), 1);
  EXPECT_EQ(view_->focal, 320);
  EXPECT_EQ(view_->centreX, 320);
  EXPECT_EQ(view_->centreY16, 240 << 16);
  ASSERT_EQ(view_Setup(view_.get(), Camera(640, 480, 22)), 1);
  EXPECT_EQ(view_->focal, 1646);
  EXPECT_EQ(view_->planes[0].nx, kFixedOne);
  EXPECT_EQ(view_->planes[0].distance, 0x1000);
}

TEST_F(ViewTest, RowTablesCoverEverySurfaceRowUpToTheTallestDisplay) {
  std::vector<uint8_t> pixels(1280 * 960 * 4), depth(1280 * 960 * 4);
  CameraDescription c = Camera(1280, 960, 90);
  c.colourPlane = pixels.data();
  c.depthPlane = depth.data();
  ASSERT_EQ(view_Setup(view_.get(), c), 1);
  EXPECT_EQ(view_->colourRows[959], pixels.data() + 959 * 1280 * 4);
  EXPECT_EQ(view_->depthRows[959], depth.data() + 959 * 1280 * 4);
  EXPECT_EQ(view_->pitchPixels, 1280);
  // A surface taller than the tables is refused and the record kept.
  CameraDescription tall = Camera(640, kViewMaxRows + 1, 90);
  EXPECT_EQ(view_Setup(view_.get(), tall), 0);
  EXPECT_EQ(view_->surfaceHeight, 960);
}

TEST_F(ViewTest, ViewMatrixPutsTheCameraAtTheOriginLookingAlongX) {
  CameraDescription c = Camera(640, 480, 90);
  c.x = 10 * kOne;
  c.y = 20 * kOne;
  c.z = 3 * kOne;
  c.heading = 0x40000000;  // facing +y
  ASSERT_EQ(view_Setup(view_.get(), c), 1);
  Vec3 out;
  mat_TransformPoint(view_->matrix, Vec3{10 * kOne, 30 * kOne, 3 * kOne}, &out);
  EXPECT_NEAR(out.x, 10 * kOne, 16);
  EXPECT_NEAR(out.y, 0, 16);
  EXPECT_NEAR(out.z, 0, 16);
}

TEST_F(ViewTest, SphereTests) {
  ASSERT_EQ(view_Setup(view_.get(), Camera(640, 480, 90)), 1);
  // Around the camera: all flags, the largest radius, the point unchanged.
  Vec3 p{kOne / 2, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipInside);
  EXPECT_EQ(view_->projectedRadius, 0x4000000);
  EXPECT_EQ(p, (Vec3{kOne / 2, 0, 0}));
  // Straight ahead: projected to the centre.
  p = Vec3{10 * kOne, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), 0);
  EXPECT_EQ(p, (Vec3{320 << 16, 240 << 16, 10 * kOne}));
  EXPECT_EQ(view_->projectedRadius, 32 << 16);
  // Left of centre on screen for positive y (y points left).
  p = Vec3{10 * kOne, 2 * kOne, -kOne};
  view_TestSphere(view_.get(), &p, kOne / 4);
  EXPECT_EQ(p.x, (320 - 64) << 16);
  EXPECT_EQ(p.y, (240 + 32) << 16);
  // Far limit: depth + radius past 4080 units (plus the near sixteenth).
  p = Vec3{4080 * kOne - 2 * kOne, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, 2 * kOne), 0);
  p = Vec3{4080 * kOne - 2 * kOne + 0x1001, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, 2 * kOne), kClipCulled);
  // Behind the camera, and beside each plane.
  p = Vec3{-3 * kOne, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipCulled);
  p = Vec3{10 * kOne, 11 * kOne, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne / 2), kClipCulled);
  p = Vec3{10 * kOne, 10 * kOne, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipLeft);
  p = Vec3{10 * kOne, -10 * kOne, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipRight);
  const int32_t top = int32_t(10.0 * 240 / 320 * kOne);
  p = Vec3{10 * kOne, 0, top};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipTop);
  p = Vec3{10 * kOne, 0, -top};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne), kClipBottom);
  // Crossing every plane yet not around the eye: projected all the same.
  p = Vec3{kOne / 4 + 0x800, 0, 0};
  EXPECT_EQ(view_TestSphere(view_.get(), &p, kOne / 4), kClipNear | kClipLeft | kClipRight | kClipTop | kClipBottom);
  EXPECT_EQ(p.x, 320 << 16);
}

// The sphere test as first written: each side plane's whole distance, and
// three divisions by the depth.
int32_t ReferenceTestSphere(ViewRecord* view, Vec3* point, int32_t r) {
  constexpr int32_t kNear = 0x1000, kFar = 0xFF00000;
  const int64_t e = int64_t{point->x} - kNear;
  if (e < -int64_t{r}) return kClipCulled;
  int32_t flags = e <= r ? kClipNear : 0;
  if (e + r > kFar) return kClipCulled;
  for (int p = 1; p < 5; ++p) {
    const ViewPlane& plane = view->planes[p];
    const int64_t d = ((int64_t{plane.nx} * point->x) >> 22) + ((int64_t{plane.ny} * point->y) >> 22) +
                      ((int64_t{plane.nz} * point->z) >> 22) - plane.distance;
    if (d < -int64_t{r}) return kClipCulled;
    if (d <= r) flags |= kClipNear << p;
  }
  if (point->x < r) {
    view->clipFlags = kClipInside;
    view->projectedRadius = 0x4000000;
    return kClipInside;
  }
  const int64_t depth = point->x, focal16 = int64_t{view->focal} * 65536;
  view->projectedRadius = static_cast<int32_t>(r * focal16 / depth);
  const int32_t sx = static_cast<int32_t>(view->centreX16 - point->y * focal16 / depth);
  const int32_t sy = static_cast<int32_t>(view->centreY16 - point->z * focal16 / depth);
  *point = Vec3{sx, sy, point->x};
  view->clipFlags = flags;
  return flags;
}

TEST_F(ViewTest, SphereTestGivesWhatTheWholePlaneDistancesGave) {
  std::mt19937_64 random(0x5EED2026);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  auto clamp32 = [](double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); };
  // Depths: around the near plane, tiny, behind the eye, anywhere up to and
  // past the far limit, and the extremes of the coordinate.
  auto depth = [&]() -> int32_t {
    switch (random() % 6) {
      case 0: return 0x800 + static_cast<int32_t>(random() % 0x3000);
      case 1: return static_cast<int32_t>(random() % 0x800);
      case 2: return -static_cast<int32_t>(random() % 0x1000000);
      case 3: return static_cast<int32_t>(random() % 0x10000000);
      case 4: return random() % 2 ? INT32_MAX : INT32_MIN;
      default: return static_cast<int32_t>(std::exp2(uniform(11, 28.2)));
    }
  };
  auto radius = [&]() -> int32_t {
    switch (random() % 5) {
      case 0: return 0;
      case 1: return static_cast<int32_t>(random() % 0x2000);
      case 2: return -static_cast<int32_t>(random() % 0x4000);
      case 3: return static_cast<int32_t>(std::exp2(uniform(0, 27.5)));
      default: return kOne;
    }
  };
  const CameraDescription cameras[] = {Camera(640, 480, 90), Camera(1280, 960, 22), Camera(320, 200, 120),
                                       Camera(1280, 960, 1), Camera(2048, 1024, 60)};
  for (const CameraDescription& camera : cameras) {
    SCOPED_TRACE(camera.fov);
    ASSERT_EQ(view_Setup(view_.get(), camera), 1);
    const double spread = camera.surfaceWidth / 2.0 / view_->focal;
    int projected = 0;
    for (int i = 0; i < 300000; ++i) {
      const int32_t x = depth(), r = radius();
      // Across the field of view and a little past it, or anywhere at all.
      const bool inView = random() % 8 != 0;
      const int32_t y = inView ? clamp32(x * spread * uniform(-1.3, 1.3)) : static_cast<int32_t>(random());
      const int32_t z = inView ? clamp32(x * spread * uniform(-1.3, 1.3)) : static_cast<int32_t>(random());
      Vec3 want{x, y, z}, got{x, y, z};
      view_->clipFlags = view_->projectedRadius = -7;
      const int32_t wantResult = ReferenceTestSphere(view_.get(), &want, r);
      const int32_t wantFlags = view_->clipFlags, wantRadius = view_->projectedRadius;
      view_->clipFlags = view_->projectedRadius = -7;
      const int32_t gotResult = view_TestSphere(view_.get(), &got, r);
      ASSERT_EQ(gotResult, wantResult) << x << " " << y << " " << z << " r " << r;
      ASSERT_EQ(got, want) << x << " " << y << " " << z << " r " << r;
      ASSERT_EQ(view_->clipFlags, wantFlags) << x << " " << y << " " << z << " r " << r;
      ASSERT_EQ(view_->projectedRadius, wantRadius) << x << " " << y << " " << z << " r " << r;
      projected += wantResult != kClipCulled && wantResult != kClipInside;
    }
    // A good share passes every plane and reaches the projection.
    EXPECT_GT(projected, 30000);
  }
}

TEST_F(ViewTest, SegmentsAreClippedAtEachPlane) {
  ASSERT_EQ(view_Setup(view_.get(), Camera(640, 480, 90)), 1);
  struct Case {
    const char* what;
    Vec3 a, b;
    int visible;
    Vec3 clippedA;
  };
  const Case cases[] = {
      {"inside", {4 * kOne, 0, 0}, {8 * kOne, kOne, 0}, 1, {4 * kOne, 0, 0}},
      {"near", {-4 * kOne, 0, 0}, {4 * kOne, 0, 0}, 1, {0x1000, 0, 0}},
      {"left", {4 * kOne, 8 * kOne, 0}, {4 * kOne, 0, 0}, 1, {4 * kOne, 4 * kOne, 0}},
      {"right", {4 * kOne, -8 * kOne, 0}, {4 * kOne, 0, 0}, 1, {4 * kOne, -4 * kOne, 0}},
      {"top", {4 * kOne, 0, 8 * kOne}, {4 * kOne, 0, 0}, 1, {4 * kOne, 0, 3 * kOne}},
      {"bottom", {4 * kOne, 0, -8 * kOne}, {4 * kOne, 0, 0}, 1, {4 * kOne, 0, -3 * kOne}},
      {"behind", {-4 * kOne, 0, 0}, {-kOne, 0, 0}, 0, {}},
      {"beside", {4 * kOne, 8 * kOne, 0}, {4 * kOne, 9 * kOne, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 a = c.a, b = c.b;
    ASSERT_EQ(view_ClipSegment(*view_, &a, &b), c.visible);
    if (!c.visible) continue;
    EXPECT_NEAR(a.x, c.clippedA.x, 0x400);
    EXPECT_NEAR(a.y, c.clippedA.y, 0x400);
    EXPECT_NEAR(a.z, c.clippedA.z, 0x400);
    EXPECT_EQ(b, c.b);
  }
  // The cut never passes the other end.
  Vec3 a{0, 0, 0};
  view_CutSegment(&a, Vec3{kOne, 2 * kOne, 3 * kOne}, -5, 0);
  EXPECT_EQ(a, (Vec3{kOne, 2 * kOne, 3 * kOne}));
}

TEST(Colour, NeutralCorrectionRoundsDownToEven) {
  color_SetCorrection(128, 128, 128, 128, 128);
  for (int i = 0; i < 256; ++i)
    for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(color_Correction.tables[ch][i], i & ~1) << i;
  uint32_t palette[2] = {0xFF123456, 0x00FFFFFF};
  color_CorrectPalette(palette, 2);
  EXPECT_EQ(palette[0], uint32_t((0x12 + 2 * 0x34 + 0x56) >> 2) << 24 | 0x123456);
  EXPECT_EQ(palette[1], 0xFEFEFEFEu);
  uint32_t particle = 0xAB030405;
  terrain_CorrectColor(&particle);
  EXPECT_EQ(particle, 0xAB020404u);
  // A brighter gamma lifts the middle and keeps the ends; saturation 0 greys.
  color_SetCorrection(255, 0, 128, 128, 128);
  EXPECT_EQ(color_Correction.tables[0][0], 0);
  EXPECT_EQ(color_Correction.tables[0][64], ((128 * (64 + ((64 * 2 * 127) >> 8))) >> 8) * 2);
  uint8_t r = 200, g = 100, b = 0;
  color_CorrectRgb(&r, &g, &b);
  EXPECT_EQ(r, g);
  EXPECT_EQ(g, b);
  // A darker gamma stops at 0; bright gains stop at 255.
  color_BuildTables(0, 128, 128, 255);
  EXPECT_EQ(color_Correction.tables[0][40], 0);  // 40 - (255 x 61 >> 8) is below 0
  EXPECT_EQ(color_Correction.tables[0][200], ((128 * (200 - ((255 * 26) >> 8))) >> 8) * 2);
  EXPECT_EQ(color_Correction.tables[2][200], 255);
}

// The chase camera over no terrain (ground 0).
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    terrain_Free();
    def_.type = 3;
    target_.itemDef = &def_;
    target_.x = 100 * kOne;
    target_.y = 50 * kOne;
    target_.z = 2 * kOne;
    camera_State = CameraState{};
  }
  // The camera follows none of this fixture's objects into a later check.
  void TearDown() override { camera_State = CameraState{}; }
  ItemDef def_{};
  DCB target_{};
};

TEST_F(CameraTest, FirstPersonStandsAtTheEyes) {
  camera_Update();
  EXPECT_EQ(camera_State.placement.z, 0);
  camera_Set(&target_, 0);
  target_.heading = 0x1234;
  camera_Update();
  EXPECT_EQ(camera_State.placement.x, target_.x);
  EXPECT_EQ(camera_State.placement.z, target_.z + 0xB333);
  EXPECT_EQ(camera_State.placement.a1, 0x1234u);
  def_.type = 1;
  camera_Update();
  EXPECT_EQ(camera_State.placement.z, target_.z + kOne);
}

TEST_F(CameraTest, ChaseCameraKeepsAboveTheGroundAndLooksLowerWhenStill) {
  target_.z = -10 * kOne;  // the target under the ground plane the camera keeps to
  camera_Set(&target_, 1);
  EXPECT_EQ(camera_State.orbitPitch, 0x4000000u);
  EXPECT_EQ(camera_State.distance, 3 * kOne);
  camera_Follow();
  camera_Update();
  const Placement& p = camera_State.placement;
  EXPECT_EQ(p.z, kOne / 2);  // ground 0 + 0.5 for a still target
  EXPECT_NEAR(p.x, 97 * kOne, kOne / 4);  // behind the target
  // Aimed at the target's eased point, 0.25 lower, plus the 0.5 of the aim.
  const uint32_t expected = math_Atan2(100 * kOne - p.x, -10 * kOne - kOne / 4 - p.z + kOne / 2);
  EXPECT_NEAR(double(int32_t(p.a2)), double(int32_t(expected)), 0x100000);
  EXPECT_NEAR(double(p.a1), 0.0, 0x100000);
  // Mode 2 keeps a whole unit above the ground.
  camera_Set(&target_, 2);
  camera_Update();
  EXPECT_EQ(camera_State.placement.z, kOne);
}

TEST_F(CameraTest, EasingFollowsTheTargetBySixteenths) {
  camera_Set(&target_, 1);
  target_.x += 16 * kOne;
  camera_Follow();
  EXPECT_EQ(camera_State.lagX, 16 * kOne);
  EXPECT_EQ(camera_State.easedX, 100 * kOne + kOne);
  target_.heading = 0x20000000;
  camera_Follow();
  EXPECT_EQ(camera_State.easedHeading, 0x20000000u >> 5);
}

TEST_F(CameraTest, FixedSpotMovesAfterThirtyUnits) {
  camera_Set(&target_, 3);
  const int32_t spotX = camera_State.spot[0], spotY = camera_State.spot[1];
  // Four units from the target, 67.5 degrees round from its heading, 1.5 above the ground.
  EXPECT_NEAR(std::hypot(spotX - target_.x, spotY - target_.y), 4.0 * kOne, 64);
  EXPECT_EQ(camera_State.spot[2], 0x18000);
  for (int i = 0; i < 200; ++i) {
    target_.x += kOne / 16;
    camera_Follow();
    camera_Update();
    if (camera_State.spot[0] != spotX) break;
  }
  EXPECT_EQ(camera_State.spot[0], spotX);  // 12.5 units on: the same spot
  for (int i = 0; i < 2000 && camera_State.spot[0] == spotX; ++i) {
    target_.x += kOne / 4;
    camera_Follow();
    camera_Update();
  }
  ASSERT_NE(camera_State.spot[0], spotX);
  EXPECT_GT(std::abs(camera_State.easedX - spotX) + std::abs(camera_State.easedY - spotY) +
                std::abs(camera_State.easedZ - 0x18000),
            0x1E0000);
}

}  // namespace
}  // namespace ks2
