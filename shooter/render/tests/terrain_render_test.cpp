// The voxel terrain renderer: the band tables, the sky, the bands over flat
// and random ground (the coarse skip against a march of every step), the
// near-tile cache, the water in software and through a recording hardware
// descriptor, golden frames of the demo terrains, and the program showing
// the terrain of the Quick Mission.
#include "shooter/render/terrain_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/png.h"
#include "shooter/render/commands.h"
#include "shooter/render/terrain.h"
#include "shooter/render/tests/rast_fixture.h"
#include "shooter/render/view.h"
#include "shooter/system/app.h"
#include "shooter/system/file.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/rastmill.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace ks2 {
namespace terrain_render_checks {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kUntouched = 0xFFFFFFFF;

uint32_t Angle(double degrees) {
  return static_cast<uint32_t>(static_cast<int64_t>(std::llround(degrees / 360.0 * 4294967296.0)));
}
int32_t Units(double units) { return static_cast<int32_t>(std::lround(units * 65536.0)); }

// A frame with its own colour and depth planes and a view over the whole of it.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> colour, depth;
  std::unique_ptr<ViewRecord> view = std::make_unique<ViewRecord>();

  Shot(int w, int h) : width(w), height(h) { Clear(); }
  void Clear() {
    colour.assign(size_t(width) * size_t(height), kUntouched);
    depth.assign(colour.size(), kUntouched);
  }
  void Place(double x, double y, double z, double heading, double pitch, int fov = 90) {
    const Placement p{Units(x), Units(y), Units(z), Angle(heading), Angle(pitch), 0};
    const CameraDescription c = view_CameraOverSurface(p, reinterpret_cast<uint8_t*>(colour.data()),
                                                       reinterpret_cast<uint8_t*>(depth.data()), width, height,
                                                       width * 4, fov);
    ASSERT_EQ(view_Setup(view.get(), c), 1);
  }
  void Begin(int32_t flags = 0, int nearBands = 6, int32_t time = 0, float factor = 2.0f) {
    terrain_BeginView(flags, factor, factor, 1.0f, view.get(), time, nearBands);
  }
  // Sky, bands and both water passes, as the program's view draws them.
  void Draw(int32_t flags = 0, int nearBands = 6, int32_t time = 0) {
    Clear();
    Begin(flags, nearBands, time);
    terrain_DrawSky();
    terrain_DrawBands();
    terrain_DrawWater(0);
    terrain_DrawWater(1);
  }
  uint32_t& Pixel(int x, int y) { return colour[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t& Depth(int x, int y) { return depth[size_t(y) * size_t(width) + size_t(x)]; }
  plat::PixelView Picture() {
    return {reinterpret_cast<uint8_t*>(colour.data()), width * 4, width, height, plat::PixelFormat::XRGB8888};
  }
};

// The stored height at a cell of level 0.
uint16_t& Stored(int x, int y) { return terrain_State.height[0][size_t(y & 1023) * 1024 + size_t(x & 1023)]; }

// The level chains again from level 0 after a test changed it.
void RebuildLevels() {
  TerrainState& s = terrain_State;
  for (int j = 0; j + 1 < kTerrainLevels; ++j)
    terrain_HalveLevel(s.colour[j], s.colour[j + 1], s.height[j], s.height[j + 1], 10 - j);
  terrain_FlushCaches();
}

// The demo terrains in scratch archives; one is loaded at a time.
class TerrainRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    math_InitSineTable();
    SysMgr.mainPoolSize = 0x3400000;
    SysMgr.tempPoolSize = 0x200000;
    SysMgr.sysPoolSize = 0x100000;
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    ASSERT_EQ(mem_InitTempPool(), 0);
    folder_ = new plat::testing::TempFolder;
    const std::string main = folder_->path() + "/main.pff", terrains = folder_->path() + "/terrains.pff";
    std::string error;
    ASSERT_TRUE(demo::WritePff(main, {}, &error)) << error;
    ASSERT_TRUE(demo::WritePff(terrains, demo::Ks2DemoTerrains(), &error)) << error;
    file_Init();
    ASSERT_EQ(file_OpenArchives(main.c_str(), terrains.c_str(), nullptr), 0);
    ASSERT_EQ(terrain_AllocCaches(9, 0), 1);
  }
  static void TearDownTestSuite() {
    terrain_Free();
    terrain_FreeCaches();
    file_CloseArchives();
    file_Init();
    mem_ReleaseAll();
    delete folder_;
    folder_ = nullptr;
    loaded_.clear();
  }
  void SetUp() override {
    rast_Library = nullptr;
    terrain_CoarseSkip = 1;
  }
  void TearDown() override {
    rast_Library = nullptr;
    terrain_CoarseSkip = 1;
    if (changed_) loaded_.clear();  // a test that changed the terrain leaves it to be loaded again
    if (terrain_IsLoaded()) terrain_SetFogLevel(fog_);
  }
  // Loads a demo terrain as the Game Loop does (waterOverride as there),
  // unless it is loaded already.
  void Use(const std::string& name, int32_t waterOverride = 0) {
    const std::string key = name + "/" + std::to_string(waterOverride);
    if (loaded_ != key || !terrain_IsLoaded()) {
      ASSERT_EQ(terrain_Load(name.c_str(), waterOverride, 0, nullptr), 1);
      terrain_ApplyColorCorrection();
      terrain_ReadyRenderer();
      loaded_ = key;
    }
    fog_ = terrain_Def.fogLevel;
    terrain_FlushCaches();
  }
  // The changes a test makes to the loaded terrain end with it.
  void Change() { changed_ = true; }

  static plat::testing::TempFolder* folder_;
  static std::string loaded_;
  bool changed_ = false;
  int32_t fog_ = 0;
};
plat::testing::TempFolder* TerrainRenderTest::folder_ = nullptr;
std::string TerrainRenderTest::loaded_;

// ---- Tables --------------------------------------------------------------------

TEST_F(TerrainRenderTest, BandsStepFromTheFinestNearLevelOutToNineFarBands) {
  Use("demo");
  const struct {
    int nearBands;
    float factor;
  } cases[] = {{6, 2.0f}, {4, 2.0f}, {6, 3.2f}, {4, 3.2f}};
  Shot shot(640, 480);
  shot.Place(100, 100, 60, 0, 0);
  ASSERT_EQ(shot.view->focal, 320);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nearBands << " near bands, factor " << c.factor);
    shot.Begin(0, c.nearBands, 0, c.factor);
    const TerrainRenderState& r = terrain_Render;
    ASSERT_EQ(r.bandCount, c.nearBands + 9);
    // The first band: 1/64 cell with six near bands, 1/16 with four.
    EXPECT_EQ(r.bands[0].step16, 65536 >> c.nearBands);
    EXPECT_EQ(r.bands[0].step, std::ldexp(1.0, -c.nearBands));
    for (int i = 0; i < r.bandCount; ++i) {
      const TerrainBand& b = r.bands[i];
      const bool isNear = i < c.nearBands;
      const int level = isNear ? c.nearBands - i : i - c.nearBands;
      EXPECT_EQ(b.nearFlag, isNear ? 1 : 0) << i;
      EXPECT_EQ(b.level, level) << i;
      const double step = isNear ? std::ldexp(1.0, -level) : 0.8 * std::ldexp(1.0, level);
      EXPECT_DOUBLE_EQ(b.step, step) << i;
      EXPECT_EQ(b.step16, int32_t(step * 65536)) << i;
      const double end = 320.0 / c.factor * (isNear ? std::ldexp(1.0, -level) : std::ldexp(1.0, level));
      EXPECT_NEAR(b.endReal, end, 1e-3) << i;
      // The farthest ends stop short of the sky's depth.
      EXPECT_EQ(b.end, int32_t(std::min(end * 65536, double(0x7F000000)))) << i;
      const double ratio = i + 1 == r.bandCount ? 0.0
                           : i + 1 == c.nearBands ? 0.8 / 0.5
                                                  : 2.0;
      EXPECT_EQ(b.ratio, int32_t(ratio * 65536)) << i;
    }
    EXPECT_EQ(r.bands[0].end, int32_t(320.0 / c.factor * 65536) >> c.nearBands);
  }
  // The tables are made again only when what they hang on changes.
  const int32_t builds = terrain_Render.tableBuilds, sines = terrain_Render.sineBuilds;
  shot.Begin(0, 4, 0, 3.2f);
  shot.Begin(kTerrainPlainSky, 4, 777, 3.2f);
  shot.Place(300, 200, 40, 123, -20);
  shot.Begin(0, 4, 5, 3.2f);
  EXPECT_EQ(terrain_Render.tableBuilds, builds);
  shot.Begin(0, 6, 5, 3.2f);
  EXPECT_EQ(terrain_Render.tableBuilds, builds + 1);
  shot.Place(300, 200, 40, 123, -20, 60);
  shot.Begin(0, 6, 5, 3.2f);
  EXPECT_EQ(terrain_Render.tableBuilds, builds + 2);
  EXPECT_EQ(terrain_Render.sineBuilds, sines);
  const int32_t turbidity = terrain_Def.turbidity[2];
  terrain_Def.turbidity[2] = turbidity + 1;
  shot.Begin(0, 6, 5, 3.2f);
  terrain_Def.turbidity[2] = turbidity;
  EXPECT_EQ(terrain_Render.sineBuilds, sines + 1);
  EXPECT_EQ(terrain_Render.tableBuilds, builds + 2);
  // A taller view of the same width and field of view has rows of its own.
  Shot tall(640, 720);
  tall.Place(300, 200, 40, 123, -20, 60);
  tall.Begin(0, 6, 5, 3.2f);
  EXPECT_EQ(terrain_Render.tableBuilds, builds + 3);
  tall.Clear();
  terrain_SetFogLevel(0);
  terrain_DrawSky();
  EXPECT_NE(tall.Pixel(5, 5), kUntouched);
}

// ---- Sky -----------------------------------------------------------------------

TEST_F(TerrainRenderTest, SkyRowsFollowThePitchTheFlagsAndTheFog) {
  Use("dry");
  const TerrainState& s = terrain_State;
  Shot shot(640, 480);
  const int32_t step = int32_t((((90 * 65536 / 640) * 65536 / 13107) * 2 * int64_t{terrain_Def.horizon}) >> 16);
  const struct {
    double pitch;
    int32_t flags;
    int32_t fog;
    int skyRows;    // -1: from the horizon formula
    bool coloured;  // sky colours drawn
  } cases[] = {
      {0, kTerrainPlainSky, 0, -1, true},   {20, kTerrainPlainSky, 0, -1, true},
      {89, kTerrainPlainSky, 0, 480, true}, {95, kTerrainPlainSky, 0, 480, true},
      {-44, kTerrainPlainSky, 0, -1, true}, {-46, kTerrainPlainSky, 0, 0, false},
      {0, kTerrainPlainSky, 6, 480, false}, {89, 0, 0, 480, true},
      {0, 0, 0, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " flags " << c.flags << " fog " << c.fog);
    terrain_SetFogLevel(c.fog);
    shot.Clear();
    shot.Place(500, 500, 90, 30, c.pitch);
    shot.Begin(c.flags);
    terrain_DrawSky();
    const int horizon = terrain_Render.horizonRow;
    int rows = c.skyRows;
    if (rows < 0) {
      const int expected = std::max(int(320 * std::tan(c.pitch * kPi / 180) + 5) + 240, -1);
      EXPECT_EQ(horizon, expected);
      rows = std::clamp(expected + 1, 0, 480);
    }
    for (int y = 0; y < 480; ++y) {
      const bool sky = y < rows;
      // The sky index grows from 0 at the horizon row upward and stops at 255.
      if (sky && horizon < 2048 && y <= horizon) {
        const int64_t index = int64_t(horizon - y) * step;
        ASSERT_EQ(terrain_Render.skyIndex[y], index >= 256 << 16 ? 255 : index >> 16) << y;
      }
      for (int x : {0, 1, 317, 638, 639}) {
        ASSERT_EQ(shot.Depth(x, y), sky || c.fog ? uint32_t(kTerrainSkyDepth) : kUntouched) << x << "," << y;
        if (!sky || !c.coloured) {
          ASSERT_EQ(shot.Pixel(x, y), kUntouched) << x << "," << y;
        } else if (c.flags & kTerrainPlainSky) {
          ASSERT_EQ(shot.Pixel(x, y), s.skyGradient[terrain_Render.skyIndex[y]]) << x << "," << y;
        }
      }
    }
  }
  // Clouds: the rows above the horizon hold more than the gradient, and
  // they drift with time.
  terrain_SetFogLevel(0);
  shot.Place(500, 500, 90, 30, 30);
  shot.Clear();
  shot.Begin(0, 6, 0);
  terrain_DrawSky();
  const std::vector<uint32_t> still = shot.colour;
  int clouded = 0;
  const uint32_t plain = s.skyGradient[terrain_Render.skyIndex[10]] & 0xFFFFFF;
  for (int x = 0; x < 640; ++x) clouded += (shot.Pixel(x, 10) & 0xFFFFFF) != plain;
  EXPECT_GT(clouded, 100);
  shot.Clear();
  shot.Begin(0, 6, 200);
  terrain_DrawSky();
  EXPECT_NE(shot.colour, still);
  // A terrain whose sky map could not be read has no clouds to show: plain rows.
  terrain_Def.mapFlags &= ~kTerrainHasSky;
  shot.Clear();
  shot.Begin(0, 6, 200);
  terrain_DrawSky();
  terrain_Def.mapFlags |= kTerrainHasSky;
  for (int x = 0; x < 640; ++x) EXPECT_EQ(shot.Pixel(x, 10), s.skyGradient[terrain_Render.skyIndex[10]]) << x;
}

TEST_F(TerrainRenderTest, GroundFlagsFogAndTheRowBounds) {
  Use("demo");
  Shot shot(640, 480);
  shot.Place(300, 300, 110, 45, -5);
  // Flag 4: the ground rows are blue at the sky's depth, and no band is drawn.
  shot.Begin(kTerrainNoGround | kTerrainPlainSky);
  terrain_SetFogLevel(0);
  terrain_DrawSky();
  terrain_DrawBands();
  const int horizon = terrain_Render.horizonRow;
  ASSERT_GT(horizon, 0);
  ASSERT_LT(horizon, 479);
  EXPECT_EQ(terrain_Render.bandsDrawn, 0);
  for (int y = horizon; y < 480; ++y)
    for (int x : {0, 320, 639}) {
      ASSERT_EQ(shot.Pixel(x, y), 0x000000FFu) << y;
      ASSERT_EQ(shot.Depth(x, y), uint32_t(kTerrainSkyDepth)) << y;
    }
  // Without fog every band is drawn; the rows above the last band's top
  // row are open, those below take the ends of the bands that filled them.
  shot.Draw();
  const TerrainRenderState& r = terrain_Render;
  EXPECT_EQ(r.bandsDrawn, r.bandCount);
  EXPECT_EQ(r.rowBound[0], kTerrainOpenBound);
  EXPECT_LE(r.bands[r.bandsDrawn - 1].topRow, horizon + 1);
  for (int y = 0; y < 480; ++y) {
    int band = 0;
    while (band < r.bandsDrawn && y < r.bands[band].topRow) ++band;
    ASSERT_EQ(r.rowBound[y], band < r.bandsDrawn ? r.bands[band].end : kTerrainOpenBound) << y;
    // Nothing left unfilled below a band's top row, nothing drawn beyond the bound.
    for (int x = 0; x < 640; ++x) {
      if (y >= r.bands[r.bandsDrawn - 1].topRow) {
        ASSERT_NE(shot.Depth(x, y), kUntouched) << x << "," << y;
      }
      if (shot.Depth(x, y) != uint32_t(kTerrainSkyDepth)) {
        ASSERT_LE(shot.Depth(x, y), uint32_t(r.rowBound[y])) << x << "," << y;
      }
    }
  }
  // Fog level 6: the whole depth plane starts at the sky's depth, no sky
  // colour is drawn, and the pass stops after the first band that ends
  // beyond 2^22 (64 units).
  terrain_SetFogLevel(6);
  shot.Place(300, 300, terrain_GetReliefHeight(Units(300), Units(300)) / 65536.0 + 3, 45, -10);
  shot.Clear();
  shot.Begin();
  terrain_DrawSky();
  terrain_DrawBands();
  int stop = 0;
  while (r.bands[stop].end <= 1 << 22) ++stop;
  EXPECT_EQ(r.bandsDrawn, stop);
  uint32_t farthest = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      ASSERT_NE(shot.Depth(x, y), kUntouched);
      if (shot.Depth(x, y) != uint32_t(kTerrainSkyDepth)) farthest = std::max(farthest, shot.Depth(x, y));
      if (shot.Depth(x, y) == uint32_t(kTerrainSkyDepth)) {
        ASSERT_EQ(shot.Pixel(x, y), kUntouched);
      }
    }
  EXPECT_GT(farthest, uint32_t(r.bands[stop - 1].end) / 2);
  EXPECT_LE(farthest, uint32_t(r.bands[stop].end));
}

// ---- Bands over known ground -----------------------------------------------------

TEST_F(TerrainRenderTest, FlatGroundLiesAtItsDistanceAlongTheViewAxisInEveryColumn) {
  Use("demo");
  Change();
  TerrainState& s = terrain_State;
  // One class without relief: the near tiles are flat too.
  constexpr uint16_t kGround = 5000;  // 9.77 units; a multiple of 8 keeps the tiles' heights whole
  std::fill(s.height[0], s.height[0] + kTerrainCells, kGround);
  std::fill(s.charMap, s.charMap + kTerrainCells, 0);
  for (int k = 0; k < kDetailLevels; ++k) std::memset(s.detailElev[k], 0, size_t(s.classCount) << (2 * k));
  RebuildLevels();
  terrain_SetFogLevel(0);
  terrain_Def.waterHeight = 0;
  const double ground = kGround * 128 / 65536.0;
  const struct {
    int width, height, nearBands;
    double z, heading, pitch;
  } cases[] = {{640, 480, 6, ground + 1.7, 33, -12}, {640, 480, 4, ground + 0.7, 200, -3},
               {1024, 768, 6, ground + 3.1, 301, -30}, {320, 200, 6, ground + 1.2, 90, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " z " << c.z << " pitch " << c.pitch);
    Shot shot(c.width, c.height);
    shot.Place(512.3, 77.7, c.z, c.heading, c.pitch);
    shot.Draw(0, c.nearBands);
    const ViewRecord& v = *shot.view;
    const TerrainRenderState& r = terrain_Render;
    // The camera's own sine and cosine: near the horizon a ray's drop is
    // small enough for their last bits to matter.
    const double sp = v.sinPitch / double(kFixedOne), cp = v.cosPitch / double(kFixedOne);
    int checked = 0;
    for (int y = 0; y < c.height; ++y) {
      const double d = (v.centreY - y) / double(v.focal);
      const double drop = -(sp + d * cp);  // height lost per unit along the view axis
      if (drop <= 0) continue;
      const double t = (c.z - ground) / drop;  // the same in every column
      for (int x = 0; x < c.width; ++x) {
        const double factor = 1.0 / std::sqrt(1.0 + std::pow((v.centreX - (x & ~1)) / double(v.focal), 2));
        // The hit is at the first step at or beyond t: a step of the band
        // that holds t, or of the next one when t lies within a step of its end.
        int band = 0;
        while (band + 1 < r.bandCount && r.bands[band].end * factor < t * 65536) ++band;
        const int last = std::min(band + 1, r.bandCount - 1);
        if (r.bands[last].end * factor < (t + r.bands[last].step) * 65536) continue;  // beyond the last band
        const double got = shot.Depth(x, y) / 65536.0;
        // The 16.16 steps of the far bands are cut short by a part in 2^20,
        // and near the horizon the last bits of the pitch weigh.
        ASSERT_GE(got, t * (1 - 1e-4) - 1e-3) << x << "," << y << " band " << band;
        ASSERT_LE(got, t * (1 + 1e-4) + r.bands[last].step + 1e-3) << x << "," << y << " band " << band;
        ++checked;
      }
    }
    EXPECT_GT(checked, c.width * c.height / 4);
  }
}

// A random landscape of hills and several classes, at level 0 and up.
void RandomGround(std::mt19937& rng) {
  TerrainState& s = terrain_State;
  std::uniform_real_distribution<double> phase(0, 2 * kPi);
  double p[6];
  for (double& v : p) v = phase(rng);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      const double h = 60 + 45 * std::sin(2 * kPi * x / 256 + p[0]) * std::sin(2 * kPi * y / 128 + p[1]) +
                       25 * std::sin(2 * kPi * (x + y) / 64 + p[2]) + 12 * std::sin(2 * kPi * (x - 2 * y) / 32 + p[3]) +
                       double(rng() % 5);
      const size_t i = size_t(y) * 1024 + size_t(x);
      s.charMap[i] = uint8_t(((x >> 3) + (y >> 4) + (rng() % 7 == 0)) % s.classCount);
      s.height[0][i] = uint16_t(std::clamp(h, 0.0, 160.0) * 256 + 2 * s.detailElev[0][s.charMap[i]]);
    }
  RebuildLevels();
}

TEST_F(TerrainRenderTest, TheCoarseSkipLosesNoHillAgainstAMarchOfEveryStep) {
  Use("demo");
  Change();
  terrain_SetFogLevel(0);
  std::mt19937 rng(20261216);
  RandomGround(rng);
  std::uniform_real_distribution<double> where(0, 1024), turn(0, 360), tilt(-35, 15), above(0.5, 30);
  int differing = 0, pixels = 0, largest = 0;
  for (int camera = 0; camera < 12; ++camera) {
    const double x = where(rng), y = where(rng), heading = turn(rng), pitch = tilt(rng);
    const double z = terrain_GetReliefHeight(Units(x), Units(y)) / 65536.0 + above(rng);
    const int nearBands = camera % 2 ? 4 : 6;
    Shot skipped(320, 240), marched(320, 240);
    skipped.Place(x, y, z, heading, pitch);
    marched.Place(x, y, z, heading, pitch);
    terrain_CoarseSkip = 1;
    skipped.Draw(0, nearBands);
    terrain_CoarseSkip = 0;
    marched.Draw(0, nearBands);
    // Differing pixels in 8-connected groups: a hill the skip lost would
    // make a large group.
    std::vector<int> seen(skipped.depth.size(), 0);
    for (int py = 0; py < 240; ++py)
      for (int px = 0; px < 320; ++px) {
        const size_t i = size_t(py) * 320 + size_t(px);
        if (skipped.depth[i] == marched.depth[i] || seen[i]) continue;
        int group = 0;
        std::vector<std::pair<int, int>> stack{{px, py}};
        seen[i] = 1;
        while (!stack.empty()) {
          const auto [qx, qy] = stack.back();
          stack.pop_back();
          ++group;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = qx + dx, ny = qy + dy;
              if (nx < 0 || ny < 0 || nx >= 320 || ny >= 240) continue;
              const size_t j = size_t(ny) * 320 + size_t(nx);
              if (seen[j] || skipped.depth[j] == marched.depth[j]) continue;
              seen[j] = 1;
              stack.push_back({nx, ny});
            }
        }
        differing += group;
        largest = std::max(largest, group);
      }
    pixels += 320 * 240;
  }
  std::printf("coarse skip against the fine march: %d of %d pixels differ, largest group %d\n", differing, pixels,
              largest);
  RecordProperty("differing_pixels", differing);
  EXPECT_LT(differing, pixels / 500);
  EXPECT_LE(largest, 8);
}

// ---- The near-tile cache ---------------------------------------------------------

TEST_F(TerrainRenderTest, AFlushedCacheRebuildsEveryTileOnFirstUseAndAFrameAgainBuildsNone) {
  Use("demo");
  TerrainRenderState& r = terrain_Render;
  // Tiles at every level: each distinct one is built once, on its first sample.
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE(level);
    terrain_FlushCaches();
    const int32_t before = r.tilesBuilt[level];
    const uint32_t side = 1u << level;
    for (uint32_t cell = 0; cell < 40; ++cell) {
      const uint32_t cx = cell * 37 % 1024, cy = cell * 101 % 1024;
      EXPECT_EQ(r.tilesBuilt[level], before + int32_t(cell));
      terrain_NearSample(level, cx * side, cy * side);
      EXPECT_EQ(r.tilesBuilt[level], before + int32_t(cell) + 1);
      terrain_NearSample(level, cx * side + side - 1, cy * side + side / 2);
      EXPECT_EQ(r.tilesBuilt[level], before + int32_t(cell) + 1);
    }
  }
  // The last page of the finest level in a block of order 8 has the tag
  // 0xFFFF, which the flushed bytes also hold in their low half: it is
  // still built.
  ASSERT_EQ(terrain_AllocCaches(8, 0), 1);
  const int32_t before = r.tilesBuilt[6];
  const TerrainNearSample last = terrain_NearSample(6, 0xFFFF, 0xFFFF);
  EXPECT_EQ(r.tilesBuilt[6], before + 1);
  EXPECT_EQ(last.height & 0xFFFF, 0xFFFFu);
  EXPECT_LT(last.height, 0x80000000u);
  // Orders whose page tags would alias (or whose blocks outgrow an index) are refused.
  for (int order : {4, 7, 13}) EXPECT_EQ(terrain_AllocCaches(order, 0), 0) << order;
  EXPECT_EQ(terrain_NearSample(3, 100, 100).height, 0u);
  ASSERT_EQ(terrain_AllocCaches(9, 0), 1);
  // A frame after a flush builds what it meets; the same frame again, with
  // each band's region inside its block (order 9 at 640 x 480), builds none.
  Shot shot(640, 480);
  shot.Place(700.5, 300.25, 45, 10, -8);
  const auto total = [&] {
    int32_t n = 0;
    for (int32_t t : r.tilesBuilt) n += t;
    return n;
  };
  const int32_t first = total();
  shot.Draw();
  EXPECT_GT(total(), first + 100);
  const std::vector<uint32_t> picture = shot.colour;
  const int32_t second = total();
  shot.Draw();
  EXPECT_EQ(total(), second);
  EXPECT_EQ(shot.colour, picture);
  // A flush (a gamma change corrects the colours in place, the CRCs stay)
  // also makes the class colour table again.
  const int32_t classes = r.classBuilds;
  shot.Draw();
  EXPECT_EQ(r.classBuilds, classes);
  terrain_FlushCaches();
  shot.Draw();
  EXPECT_EQ(r.classBuilds, classes + 1);
}

TEST_F(TerrainRenderTest, NearTilesInterpolateTheCornersAndBlendTheDetailTiles) {
  Use("dry");
  const TerrainState& s = terrain_State;
  std::mt19937 rng(7);
  for (int n = 0; n < 300; ++n) {
    const int level = 1 + int(rng() % 6);
    const uint32_t side = 1u << level;
    const uint32_t cx = rng() % 1024, cy = rng() % 1024, i = rng() % side, j = rng() % side;
    SCOPED_TRACE(::testing::Message() << "level " << level << " cell " << cx << "," << cy << " sample " << j << ","
                                      << i);
    const TerrainNearSample got = terrain_NearSample(level, cx * side + j, cy * side + i);
    const auto cell = [](uint32_t x, uint32_t y) { return size_t(y & 1023) * 1024 + (x & 1023); };
    const size_t corners[4] = {cell(cx, cy), cell(cx + 1, cy), cell(cx, cy + 1), cell(cx + 1, cy + 1)};
    // The corners without their own class's relief, bilinear at the sample's centre.
    double h[4], c[4][4];
    for (int k = 0; k < 4; ++k) {
      h[k] = uint16_t(s.height[0][corners[k]] - 2 * s.detailElev[0][s.charMap[corners[k]]]) / 512.0;
      for (int b = 0; b < 4; ++b) c[k][b] = (s.colour[0][corners[k]] >> (8 * b)) & 0xFF;
    }
    const double fx = (j + 0.5) / side, fy = (i + 0.5) / side;
    const auto mix = [&](double a, double b, double cc, double d) {
      return (a * (1 - fy) + cc * fy) * (1 - fx) + (b * (1 - fy) + d * fy) * fx;
    };
    const int o = s.charMap[corners[0]];
    const size_t texel = (size_t(o) << (2 * level)) + i * side + j;
    const double height = mix(h[0], h[1], h[2], h[3]) + s.detailElev[level][texel] / 256.0;  // units
    EXPECT_EQ(got.height & 0xFFFF, ((cx * side) >> 9) + 256 * ((cy * side) >> 9));
    EXPECT_NEAR((got.height & 0xFFFF0000) / double(1 << 22), height, 1.0 / 64 + 1e-6);
    const uint32_t detail = s.detailColour[level][texel];
    const double weight = (255 - s.detailAlpha[level][texel]) / 255.0;
    for (int b = 0; b < 4; ++b) {
      const double plain = mix(c[0][b], c[1][b], c[2][b], c[3][b]);
      const double want = std::min(255.0, ((detail >> (8 * b)) & 0xFF) + plain * weight);
      EXPECT_NEAR(double((got.colour >> (8 * b)) & 0xFF), want, 2.0) << "byte " << b;
    }
  }
}

// ---- Water ---------------------------------------------------------------------

// A cell of the lake's shore: dry ground with water `reach` cells further
// along x, and a deep cell of the lake.
struct Lake {
  int shoreX = -1, shoreY = -1, deepX = -1, deepY = -1;
};
Lake FindLake() {
  const int32_t level = terrain_Def.waterHeight >> 7;
  Lake lake;
  for (int y = 0; y < 1024 && lake.shoreX < 0; y += 3)
    for (int x = 0; x < 1024; ++x)
      if (Stored(x, y) > level + 200 && Stored(x, y) < level + 1200 && Stored(x + 30, y) < level - 600) {
        lake.shoreX = x;
        lake.shoreY = y;
        break;
      }
  for (int y = 0; y < 1024 && lake.deepX < 0; y += 3)
    for (int x = 0; x < 1024; ++x)
      if (Stored(x, y) < level - 1000) {
        lake.deepX = x;
        lake.deepY = y;
        break;
      }
  return lake;
}

TEST_F(TerrainRenderTest, WaterHalvesThePixelsItIsNearerThanFromAboveAndFromBelow) {
  Use("demo");
  Change();
  terrain_SetFogLevel(0);
  ASSERT_EQ(terrain_Def.waterHeight, 40 << 15);
  const Lake lake = FindLake();
  ASSERT_GE(lake.shoreX, 0);
  ASSERT_GE(lake.deepX, 0);
  std::fill(std::begin(terrain_State.waterPalette), std::end(terrain_State.waterPalette), 0x00C08040u);
  const double water = 20.0;
  const double shore = terrain_GetReliefHeight(Units(lake.shoreX + 0.5), Units(lake.shoreY + 0.5)) / 65536.0;
  const struct {
    bool below;
    double x, y, z, heading, pitch;
  } cases[] = {{false, lake.shoreX + 0.5, lake.shoreY + 0.5, shore + 3, 0, -10},
               {false, lake.shoreX + 0.5, lake.shoreY + 0.5, shore + 1.5, 5, 2},
               {true, lake.deepX + 0.5, lake.deepY + 0.5, water - 1.0, 50, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.below ? "below" : "above") << " pitch " << c.pitch);
    Shot shot(640, 480);
    shot.Place(c.x, c.y, c.z, c.heading, c.pitch);
    shot.Clear();
    shot.Begin();
    terrain_DrawSky();
    terrain_DrawBands();
    const std::vector<uint32_t> colours = shot.colour, depths = shot.depth;
    terrain_DrawWater(c.below ? 0 : 1);  // the other side's pass draws nothing
    EXPECT_EQ(shot.colour, colours);
    terrain_DrawWater(c.below ? 1 : 0);
    const ViewRecord& v = *shot.view;
    const int horizon = terrain_Render.horizonRow;
    const double sp = std::sin(c.pitch * kPi / 180), cp = std::cos(c.pitch * kPi / 180);
    int drawnRows = 0, drawnAboveHorizon = 0;
    for (int y = 0; y < 480; ++y) {
      uint32_t depth = 0;
      for (int x = 0; x < 640; ++x) {
        const size_t i = size_t(y) * 640 + size_t(x);
        if (shot.colour[i] == colours[i] && shot.depth[i] == depths[i]) continue;
        if (!depth) {
          depth = shot.depth[i];
          // The row meets the water plane at one distance along the view axis.
          const double d = (v.centreY - y + 0.5) / double(v.focal);
          const double want = (water - c.z) / (sp + d * cp);
          EXPECT_NEAR(depth / 65536.0, want, want * 1e-4) << y;
          ++drawnRows;
          drawnAboveHorizon += y < horizon;
        }
        ASSERT_EQ(shot.depth[i], depth) << x << "," << y;
        ASSERT_LT(depth, depths[i]) << x << "," << y;
        ASSERT_EQ(shot.colour[i], ((0xC08040 >> 1) & 0x7F7F7F) + ((colours[i] >> 1) & 0x7F7F7F)) << x << "," << y;
      }
      if (!depth) continue;
      // Every pixel the water is nearer than was drawn.
      for (int x = 0; x < 640; ++x) ASSERT_LE(shot.depth[size_t(y) * 640 + size_t(x)], depth) << x << "," << y;
    }
    EXPECT_GT(drawnRows, 10);
    if (c.below) {
      EXPECT_GT(drawnAboveHorizon, 10);
    }
    else EXPECT_EQ(drawnAboveHorizon, 0);
  }
}

TEST_F(TerrainRenderTest, HardwareWaterGoesInStripsOfTenRowsWithItsPaletteAndAFogLayer) {
  Use("demo");
  const Lake lake = FindLake();
  ASSERT_GE(lake.shoreX, 0);
  RastmillDescriptor recorder = rasttest::RecordingDescriptor();
  std::vector<rasttest::HardwareCall>& g_calls = rasttest::HardwareCalls();
  rast_Library = &recorder;
  const WaterTexture& w = terrain_State.waterTexture;
  ASSERT_EQ(w.format, 521u);
  for (int fog : {6, 0}) {
    SCOPED_TRACE(::testing::Message() << "fog " << fog);
    terrain_SetFogLevel(fog);
    Shot shot(640, 480);
    shot.Place(lake.shoreX + 0.5, lake.shoreY + 0.5, 23, 0, -10);
    shot.Begin();
    g_calls.clear();
    rasttest::CurrentHardwarePalette() = nullptr;
    terrain_DrawWaterHardware(1);  // the camera is above the water
    EXPECT_TRUE(g_calls.empty());
    terrain_DrawWaterHardware(0);
    const size_t per = fog ? 4 : 2;
    ASSERT_GE(g_calls.size(), 3 * per);
    ASSERT_EQ(g_calls.size() % per, 0u);
    const ViewRecord& v = *shot.view;
    const double sp = std::sin(-10 * kPi / 180), cp = std::cos(-10 * kPi / 180);
    const double range = fog ? std::min(double(1 << (fog + 16)), double(0x7FF0000)) : double(0x7FF0000);
    int32_t previousFar = -1;
    for (size_t k = 0; k < g_calls.size(); k += per) {
      const rasttest::HardwareCall& t1 = g_calls[k];
      const rasttest::HardwareCall& t2 = g_calls[k + 1];
      for (const rasttest::HardwareCall* t : {&t1, &t2}) {
        ASSERT_EQ(t->kind, 't');
        EXPECT_EQ(t->palette, w.palette);
        EXPECT_EQ(t->texture->palette, w.palette);
        EXPECT_EQ(t->texture->pixels, terrain_State.water[0]);
        EXPECT_EQ(t->texture->log2Width, 8);
        EXPECT_EQ(t->flags, 521u);
        EXPECT_EQ(t->modulation, 0xFFFFFFu);
      }
      // The quad a, b, c, d as (a, b, c) and (a, c, d): near edge a-b, far edge c-d.
      const RastmillVertex &a = t1.a, &b = t1.b, &c = t1.c, &d = t2.c;
      EXPECT_EQ(t2.a.y, a.y);
      EXPECT_EQ(t2.b.y, c.y);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(c.y, d.y);
      EXPECT_EQ(a.x, 0);
      EXPECT_EQ(b.x, 640 * 128);
      const int nearRow = (a.y - 64) / 128, farRow = (c.y - 64) / 128;
      if (k + per < g_calls.size()) {
        EXPECT_EQ(nearRow - farRow, 10);
      }
      else EXPECT_LE(nearRow - farRow, 10);
      EXPECT_LE(farRow, 479);
      EXPECT_GE(farRow, terrain_Render.horizonRow);
      if (previousFar >= 0) {  // strips meet edge to edge
        EXPECT_EQ(nearRow, previousFar);
      }
      previousFar = farRow;
      const auto distance = [&](int row) {
        return (20.0 - 23.0) / (sp + (v.centreY - row + 0.5) / v.focal * cp) * 65536;
      };
      EXPECT_NEAR(a.depth, distance(nearRow) * 3276 / 65536, 1.0);
      EXPECT_LE(distance(farRow), range);
      for (const RastmillVertex* x : {&a, &b, &c, &d}) EXPECT_EQ(x->colour, 0xFFFF00u);
      if (!fog) continue;
      const uint32_t fogBgr = ((terrain_Def.fogColor & 0xFF) << 16) | (terrain_Def.fogColor & 0xFF00) |
                              ((terrain_Def.fogColor >> 16) & 0xFF);
      const auto alpha = [&](int row) {
        return std::clamp(int64_t(distance(row)) >> (fog + 8), int64_t{0}, int64_t{255});
      };
      for (size_t f = k + 2; f < k + 4; ++f) {
        const rasttest::HardwareCall& layer = g_calls[f];
        ASSERT_EQ(layer.kind, 'c');
        EXPECT_EQ(layer.colour, fogBgr & 0xFFFFFF);
        EXPECT_EQ(layer.flags, 0x20001u);
        EXPECT_EQ(layer.modulation, 0xFFFFFFu);
        for (const RastmillVertex& x : {layer.a, layer.b, layer.c}) {
          EXPECT_EQ(x.colour & 0xFFFFFF, 0xFFFFFFu);
          const int row = (x.y - 64) / 128;
          EXPECT_NEAR(double(x.colour >> 24), double(alpha(row)), 1.0) << row;
        }
      }
    }
  }
}

// ---- Golden frames -------------------------------------------------------------------

TEST_F(TerrainRenderTest, GoldenFramesOfTheDemoTerrains) {
  const struct {
    const char* terrain;
    int32_t water;  // the load's override: bit 31 set, no water
    int fog;        // -1 the terrain's own
    int width, height;
    double x, y, z, heading, pitch;
    int32_t time;
    const char* name;
  } cases[] = {
      {"demo", 0, -1, 640, 480, 412.5, 377.25, 38, 25, -6, 40, "terrain_demo_fog_640"},
      {"demo", 0, 0, 1024, 768, 412.5, 377.25, 38, 25, -6, 40, "terrain_demo_clear_1024"},
      {"demo", int32_t(0x80000000u), 0, 640, 480, 600.5, 200.5, 70, 200, -12, 0, "terrain_demo_dry_640"},
      {"dry", 0, -1, 640, 480, 300.5, 300.5, 90, 60, 8, 300, "terrain_dry_640"},
      {"dry", 0, -1, 1024, 768, 700.5, 120.5, 85, 250, 3, 900, "terrain_dry_1024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.terrain, c.water);
    if (c.fog >= 0) terrain_SetFogLevel(c.fog);
    Shot shot(c.width, c.height);
    // The frame is cleared as the program's view clears it.
    shot.Place(c.x, c.y, c.z, c.heading, c.pitch);
    shot.Draw(0, 6, c.time);
    for (uint32_t& p : shot.colour)
      if (p == kUntouched) p = terrain_Def.fogLevel ? terrain_Def.fogColor & 0xFFFFFF : 0;
    testing::ExpectGolden(shot.Picture(), c.name);
    terrain_SetFogLevel(fog_);
  }
  // A difference shows with ImageMagick too: the drawn frame against its
  // golden picture, and against the same picture with one pixel changed.
  Use("dry");
  Shot shot(640, 480);
  shot.Place(300.5, 300.5, 90, 60, 8);
  shot.Draw(0, 6, 300);
  plat::testing::TempFolder tmp;
  const std::string drawn = tmp.path() + "/drawn.png";
  const std::string golden = HFKS_SOURCE_DIR "/shooter/system/tests/golden/terrain_dry_640.png";
  ASSERT_TRUE(plat::SavePng(shot.Picture(), drawn));
  const auto metric = [&](const std::string& other) {
    const auto out = plat::testing::RunCommand("compare -metric AE '" + golden + "' '" + other + "' null: 2>&1; true");
    return out ? *out : std::string("<no compare>");
  };
  EXPECT_EQ(metric(drawn).substr(0, 1), "0") << metric(drawn);
  shot.Pixel(10, 10) ^= 0x808080;
  ASSERT_TRUE(plat::SavePng(shot.Picture(), drawn));
  EXPECT_EQ(metric(drawn).substr(0, 1), "1") << metric(drawn);
}

// ---- The program -------------------------------------------------------------------

class TerrainProgramTest : public testing::ShellTest {
 protected:
  // The program binds its keys into the command table; the suites after
  // this one expect the table as it was.
  void SetUp() override {
    testing::ShellTest::SetUp();
    std::copy(std::begin(CommandTable), std::end(CommandTable), commands_.begin());
  }
  void TearDown() override {
    std::copy(commands_.begin(), commands_.end(), std::begin(CommandTable));
    testing::ShellTest::TearDown();
  }
  std::unique_ptr<plat::testing::TempFolder> fresh_;
  std::array<CommandRow, kCommandRows> commands_;
};

// A profile named, Quick Mission, its first row's briefing and start, a
// frame taken in the mission, then out of it, back from the list and quit.
std::string QuickMissionScript(const std::string& shot) {
  using testing::ScriptKey;
  return testing::ScriptToQuickMission() + "8500 frame " + shot + "\n" + ScriptKey(9000, 27, 27) +
         ScriptKey(9080, 'Y', 'y') + ScriptKey(11500, 27, 27) + ScriptKey(13000, 27, 27) + "25000 close\n";
}

TEST_F(TerrainProgramTest, TheQuickMissionShowsItsTerrainTheSameInTwoRuns) {
  std::vector<uint8_t> pictures[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run) {
      plat::headless::Reset();
      ks2::testing::ResetShell();
      ASSERT_TRUE(plat::SetCurrentFolder(previous_));
      fresh_ = std::make_unique<plat::testing::TempFolder>();
      ASSERT_TRUE(demo::CopyKs2DataSet(fresh_->path()));
      ASSERT_TRUE(plat::SetCurrentFolder(*fresh_ / "Program"));
    }
    const std::string path = plat::CurrentFolder() + "/shot.png";
    auto script = plat::headless::ParseScript(QuickMissionScript(path));
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
    for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
    std::string error;
    const auto png = plat::LoadPng(path, &error);
    ASSERT_TRUE(png) << error;
    ASSERT_EQ(png->width, 640);
    ASSERT_EQ(png->height, 480);
    // The lower half holds the ground, not the cleared frame.
    int ground = 0, colours = 0;
    uint32_t last = 0;
    for (int y = 240; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint32_t p = png->pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF;
        ground += p != 0;
        colours += p != last;
        last = p;
      }
    EXPECT_GT(ground, 240 * 640 * 9 / 10);
    EXPECT_GT(colours, 1000);
    const auto bytes = plat::ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    pictures[run] = *bytes;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace terrain_render_checks
}  // namespace ks2
