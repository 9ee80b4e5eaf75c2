// Rain, snow and wind: the wind's drift from a heading and speed, the drop
// table's fill rate, fall and splash, and the streaks the view draws.
#include "shooter/render/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shooter/render/compose.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/rast.h"
#include "shooter/render/tests/rast_fixture.h"
#include "shooter/render/view.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace weather_checks {
namespace {

constexpr int32_t kUnit = 0x10000;

struct Splash {
  int32_t x, y, z;
};
std::vector<Splash>& Splashes() {
  static std::vector<Splash> splashes;
  return splashes;
}
int32_t& Water() {
  static int32_t level = 0;
  return level;
}

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    math_SetSeed(1234);
    weather_Clear();
    Splashes().clear();
    Water() = 0;
    services_.waterLevel = [] { return Water(); };
    services_.splash = [](int32_t x, int32_t y, int32_t z) { Splashes().push_back({x, y, z}); };
    weather_SetServices(&services_);
    person_.x = 100 * kUnit;
    person_.y = -40 * kUnit;
    person_.z = 60 * kUnit;
  }
  void TearDown() override {
    weather_SetServices(nullptr);
    weather_Clear();
    ModeTable.currentDriver = 0;
    rast_SetHardwarePass(0);
    rast_Library = nullptr;
  }
  static int Active() {
    int n = 0;
    for (const WeatherDrop& d : weather_State.drops) n += d.active != 0;
    return n;
  }
  WeatherServices services_{};
  DCB person_{};
};

TEST_F(WeatherTest, WindDriftsAwayFromTheHeadingItBlowsFrom) {
  struct Case {
    int32_t speed, heading;
    int32_t perTick;
    int sx, sy;  // signs of the drift's x (east) and y (north)
  } const cases[] = {
      {0, 90, 0, 0, 0},         // calm: no drift
      {100, 0, 28006, 0, -1},   // from the north: drifts south
      {10, 270, 2800, 1, 0},    // from the west: drifts east
      {36, 90, 10082, -1, 0},   // from the east: drifts west
      {20, 180, 5601, 0, 1},    // from the south: drifts north
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    weather_SetWind(c.speed, c.heading);
    EXPECT_EQ(weather_State.speedPerTick, c.perTick);
    const Vec3 wind = weather_GetWind();
    EXPECT_EQ(wind.z, 0);
    // The drift is the speed along the direction (to within the sine's
    // rounding), its sign as the case says.
    EXPECT_NEAR(std::hypot(double(wind.x), double(wind.y)), c.perTick, 2.0);
    EXPECT_EQ((wind.x > 1) - (wind.x < -1), c.sx);
    EXPECT_EQ((wind.y > 1) - (wind.y < -1), c.sy);
    EXPECT_EQ(weather_State.streak.x, wind.x / 2);
    EXPECT_EQ(weather_State.streak.y, wind.y / 2);
    int32_t heading = -1, speed = -1;
    weather_GetWindInfo(&heading, &speed);
    EXPECT_EQ(heading, c.heading);
    EXPECT_EQ(speed, c.speed);
  }
  weather_Clear();
  EXPECT_EQ(weather_GetWind(), Vec3{});
}

TEST_F(WeatherTest, RandomWindsStayInRangeAndDriftAlongTheirHeading) {
  bool sawFast = false, sawNorth = false, sawSouth = false;
  for (int i = 0; i < 500; ++i) {
    weather_SetRandomWind();
    int32_t heading = -1, speed = -1;
    weather_GetWindInfo(&heading, &speed);
    ASSERT_GE(heading, 0);
    ASSERT_LE(heading, 359);
    ASSERT_GE(speed, 0);
    ASSERT_LE(speed, 31);
    sawFast |= speed > 25;
    sawNorth |= heading < 20;
    sawSouth |= heading > 170 && heading < 190;
    // Compass heading to east, north components.
    const double rad = heading * M_PI / 180.0;
    const Vec3 wind = weather_GetWind();
    const double along = wind.x * std::sin(rad) + wind.y * std::cos(rad);
    EXPECT_NEAR(along, weather_State.speedPerTick, 3.0) << heading << " " << speed;
  }
  EXPECT_TRUE(sawFast && sawNorth && sawSouth) << "the random wind covers its range";
}

TEST_F(WeatherTest, ShowersFillTheTableAtTheirRate) {
  // Kinds 7 and -1, which no mission file should hold, fall as none.
  struct Case {
    int32_t kind;
    int perTick;
  } const cases[] = {{kWeatherRain, 5}, {kWeatherSnow, 1}, {kWeatherNone, 0}, {7, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    weather_Clear();
    weather_SetKind(c.kind);
    for (int tick = 1; tick <= 6; ++tick) {
      weather_Update(&person_);
      EXPECT_EQ(Active(), tick * c.perTick);
    }
  }
  // New drops start 16 units over the person, within 64 units of it.
  weather_Clear();
  weather_SetKind(kWeatherRain);
  weather_Update(&person_);
  for (const WeatherDrop& d : weather_State.drops) {
    if (!d.active) continue;
    EXPECT_EQ(d.z, person_.z + 16 * kUnit);
    EXPECT_LE(std::hypot(double(d.x - person_.x), double(d.y - person_.y)), 64.0 * kUnit + 2);
  }
  // Without a person the drops in flight go on falling and none is added.
  const int before = Active();
  const int32_t z = weather_State.drops[0].z;
  weather_Update(nullptr);
  EXPECT_EQ(Active(), before);
  EXPECT_EQ(weather_State.drops[0].z, z + kRainFall);
}

TEST_F(WeatherTest, ADropReachingTheWaterSplashesOnce) {
  Water() = 50 * kUnit;
  weather_SetKind(kWeatherRain);
  weather_SetWind(36, 90);
  const int32_t level = Water() + 1024;
  WeatherDrop& d = weather_State.drops[7];
  d = WeatherDrop{10 * kUnit, 20 * kUnit, level - kRainFall + 1, 0, 1};
  weather_Update(nullptr);  // falls with the wind to just over the level
  EXPECT_EQ(d.z, level + 1);
  EXPECT_EQ(d.x, 10 * kUnit + weather_State.drift.x);
  EXPECT_TRUE(Splashes().empty());
  weather_Update(nullptr);  // falls below it
  EXPECT_TRUE(Splashes().empty());
  for (int i = 0; i < 5; ++i) weather_Update(nullptr);
  ASSERT_EQ(Splashes().size(), 1u);
  EXPECT_EQ(Splashes()[0].z, level);
  EXPECT_EQ(Splashes()[0].x, 10 * kUnit + 2 * weather_State.drift.x);
  EXPECT_EQ(d.active, 0);
  // Without water a drop ends at the ground's level with no splash.
  Water() = 0;
  d = WeatherDrop{0, 0, 1024, 0, 1};
  weather_Update(nullptr);
  EXPECT_EQ(d.active, 0);
  EXPECT_EQ(Splashes().size(), 1u);
}

TEST_F(WeatherTest, RainStreaksSlantUpwindInFrontOfTheCamera) {
  rasttest::Frame frame;
  frame.Make(64, 48, 0, 0, 63, 47);
  CameraDescription c = view_CameraOverSurface(Placement{}, reinterpret_cast<uint8_t*>(frame.colour.data()),
                                               reinterpret_cast<uint8_t*>(frame.depth.data()), 64, 48, 64 * 4, 90);
  ASSERT_EQ(view_Setup(&view_Main, c), 1);
  rast_BeginFrame(&view_Main, 0x10000, 0, 0, 0);
  weather_SetKind(kWeatherRain);
  // A drop 10 units ahead, one behind the camera, one far to the side.
  weather_State.drops[3] = WeatherDrop{2 * kUnit, 0, 0, 0, 1};
  weather_State.drops[4] = WeatherDrop{-10 * kUnit, 0, 0, 0, 1};
  weather_State.drops[5] = WeatherDrop{kUnit, 40 * kUnit, 0, 0, 1};
  // The topmost and lowest pixels drawn.
  const auto ends = [&frame] {
    int top = -1, topX = -1, bottom = -1, bottomX = -1;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (frame.Pixel(x, y)) {
          if (top < 0) top = y, topX = x;
          bottom = y, bottomX = x;
        }
    return std::array<int, 4>{top, topX, bottom, bottomX};
  };
  weather_Draw();
  // Calm: the streak rises straight from the drop (8 pixels at 2 units),
  // blended over black.
  const std::array<int, 4> calm = ends();
  EXPECT_NEAR(calm[2] - calm[0], 8, 1);
  EXPECT_LE(calm[2], 24);
  EXPECT_EQ(calm[1], calm[3]);
  const uint32_t streak = frame.Pixel(calm[1], calm[0]);
  EXPECT_GT(streak & 0xFF, (streak >> 16) & 0xFF) << "bluish grey";
  EXPECT_LE(frame.Drawn(), 10) << "the drops out of sight draw nothing";
  // A wind to the right (view -y) slants the streak's top to the left, upwind.
  std::fill(frame.colour.begin(), frame.colour.end(), 0u);
  weather_State.streak = Vec3{0, -kUnit / 2, 0};
  weather_Draw();
  const std::array<int, 4> windy = ends();
  EXPECT_LT(windy[1] + 4, windy[3]);
  // The hardware display gets one line a visible drop.
  RastmillDescriptor d = rasttest::RecordingDescriptor();
  rast_Library = &d;
  ModeTable.currentDriver = 2;
  rasttest::HardwareCalls().clear();
  rast_SetHardwarePass(1);
  weather_Draw();
  rast_SetHardwarePass(0);
  ASSERT_EQ(rasttest::HardwareCalls().size(), 1u);
  EXPECT_EQ(rasttest::HardwareCalls()[0].kind, 'l');
  // No weather, nothing drawn.
  rasttest::HardwareCalls().clear();
  weather_SetKind(kWeatherNone);
  rast_SetHardwarePass(1);
  weather_Draw();
  rast_SetHardwarePass(0);
  EXPECT_TRUE(rasttest::HardwareCalls().empty());
}

TEST_F(WeatherTest, SnowFlakesAreTheSnowModelTurnedToTheCamera) {
  Mesh mesh;
  mesh.parts.resize(1);
  Model model;
  model.levels[0] = &mesh;
  ItemDef items[2]{};
  items[1].id = kSnowItemId;
  items[1].model = &model;
  itemdef_SetTable(items, 2);
  mesh_Record() = MeshPipelineRecord{};
  mesh_SetRecording(true);
  struct Restore {
    ~Restore() {
      itemdef_SetTable(nullptr, 0);
      mesh_SetRecording(false);
    }
  } restore;
  Placement eye{};
  eye.a1 = 0x10000000u;
  eye.a2 = 0x04000000u;
  CameraDescription c = view_CameraOverSurface(eye, nullptr, nullptr, 64, 48, 64 * 4, 90);
  ASSERT_EQ(view_Setup(&view_Main, c), 1);
  weather_SetKind(kWeatherSnow);
  int32_t sine = 0, cosine = 0;
  math_SinCos(eye.a1, &sine, &cosine);
  // One flake ahead along the heading, one behind the camera.
  const Vec3 ahead{fx_Mul(cosine, 10 * kUnit), fx_Mul(sine, 10 * kUnit), 0};
  weather_State.drops[2] = WeatherDrop{ahead.x, ahead.y, ahead.z, 0, 1};
  weather_State.drops[9] = WeatherDrop{-ahead.x, -ahead.y, 0, 0, 1};
  const auto expected = [&](int32_t scale) {
    Mat34 placed, m;
    mat_FromPlacementScaled(placed, Placement{ahead.x, ahead.y, ahead.z, eye.a1 + 0x7FFFFFFFu,
                                              0u - eye.a2 - 0x80000000u, 0}, scale);
    mat_Multiply(view_Main.matrix, placed, m);
    return m;
  };
  weather_Draw();
  ASSERT_EQ(mesh_Record().draws.size(), 1u);
  EXPECT_EQ(mesh_Record().draws[0].mesh, &mesh);
  EXPECT_EQ(mesh_Record().draws[0].part, 0);
  EXPECT_EQ(mesh_Record().draws[0].matrix, expected(0x20000)) << "2.0 in software";
  ModeTable.currentDriver = 2;
  mesh_Record() = MeshPipelineRecord{};
  weather_Draw();
  ASSERT_EQ(mesh_Record().draws.size(), 1u);
  EXPECT_EQ(mesh_Record().draws[0].matrix, expected(0x100000)) << "16.0 in the hardware display";
  // Without the snow item the flakes fall unseen.
  itemdef_SetTable(nullptr, 0);
  weather_Clear();
  weather_SetKind(kWeatherSnow);
  weather_State.drops[2] = WeatherDrop{ahead.x, ahead.y, ahead.z, 0, 1};
  mesh_Record() = MeshPipelineRecord{};
  weather_Draw();
  EXPECT_TRUE(mesh_Record().draws.empty());
}

}  // namespace
}  // namespace weather_checks
}  // namespace ks2
