// Whole frames of the mission view: the program runs a test mission on the
// "demo" terrain (written with the mission writer: two crates, a radio mast
// and the farm house), and at step 100 the objects are set out round the
// highest hill near the centre and the lake, and fixed cameras draw golden
// frames at 640 x 480 in the software display: a crate before the hill, a
// crate behind it (culled, not drawn), the farm house farther behind it
// poking above it;
// then a crate on the water with the house under it, seen from above and
// from below the water level; then, from the hill, the scope of the assault
// rifle (zoom 4) and of the heavy sniper rifle (zoom 10) on the mast, and
// the hill in the rain under a west wind. Where the hardware rasteriser
// library runs (driver 2), the first cameras are drawn through it too and
// must show what the software display shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/pixels.h"
#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/render/compose.h"
#include "shooter/render/hud.h"
#include "shooter/render/vscreen.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/render/weather.h"
#include "shooter/system/math.h"
#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/timer.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"
#include "tools/lib/bms_writer.h"

namespace ks2::testing {
namespace view_frames_checks {
namespace {

constexpr int32_t kUnit = 0x10000;

demo::BmsObject At(int32_t id, int32_t x, int32_t y) {
  demo::BmsObject o;
  o.itemId = id;
  o.x = x * kUnit;
  o.y = y * kUnit;
  return o;
}

bool WriteTestMission(const std::string& path) {
  demo::BmsMission m;
  m.title = "View test";
  m.terrain = "demo";
  m.dialogue = "D01M01";
  m.stringTable = "D01M01";
  m.tables[0] = {At(4000, 10, 10), At(4000, 12, 12)};
  m.tables[1] = {At(1042, 14, 14), At(3001, 30, 30)};
  const std::vector<uint8_t> bytes = demo::BuildBms(m);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

int32_t Ground(int32_t x, int32_t y) { return terrain_GetHeight(x * kUnit, y * kUnit); }

struct Frame {
  std::string name;
  std::vector<uint32_t> pixels;
};
std::vector<Frame> g_frames, g_hardwareFrames;
bool g_behindListed = true, g_behindGathered = false, g_houseListed = false;

void Capture(const std::string& name) {
  Frame f{name, {}};
  const uint8_t* frame = disp_GetFrameBuffer();
  for (int32_t y = 0; frame && y < disp_State.pictureHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(frame + size_t(y) * size_t(disp_State.modeWidth) * 4);
    f.pixels.insert(f.pixels.end(), row, row + disp_State.pictureWidth);
  }
  g_frames.push_back(f);
}

bool Listed(const DCB* d) {
  for (const DrawList* l : {&view_NearList, &view_FarList, &view_PeopleList})
    for (int32_t i = 0; i < l->count; ++i)
      if (l->entries[size_t(i)].dcb == d) return true;
  return false;
}

// Draws the view from an eye at (x, y, z) looking at (lx, ly, lz), all
// 16.16: the camera is first person on an eye object of its own.
void DrawFrom(int32_t x, int32_t y, int32_t z, int32_t lx, int32_t ly, int32_t lz) {
  static DCB eye;
  eye = DCB{};
  eye.x = x, eye.y = y, eye.z = z - kUnit;  // the first-person camera sits 1.0 above an object
  const int32_t dx = lx - x, dy = ly - y;
  eye.heading = math_Atan2(dx, dy);
  int32_t sine, cosine;
  math_SinCos(eye.heading, &sine, &cosine);
  eye.pitch = math_Atan2(fx_Mul(dx, cosine) + fx_Mul(dy, sine), lz - z);
  camera_Set(&eye, 0);
  game_DrawView();
}

// The same camera drawn again in the hardware display, when it is offered.
void CaptureHardware(const std::string& name, int32_t x, int32_t y, int32_t z, int32_t lx, int32_t ly, int32_t lz) {
  if (!ModeTable.available[2] || !ModeTable.sizes[2][4]) return;
  const int32_t driver = ModeTable.currentDriver, size = ModeTable.currentSize;
  ASSERT_EQ(app_SetDisplayMode(2, 4, 0), 1);
  game_AttachScreen();
  DrawFrom(x, y, z, lx, ly, lz);
  Capture(name);
  g_hardwareFrames.push_back(std::move(g_frames.back()));
  g_frames.pop_back();
  ASSERT_EQ(app_SetDisplayMode(driver, size, 1), 1);
  game_AttachScreen();
}

void DrawTheFrames() {
  DCB* crates[2] = {nullptr, nullptr};
  DCB *mast = nullptr, *house = nullptr;
  for (DCB& d : world_Used(kItems))
    if (d.itemIndex && d.itemDef && d.itemDef->id == 4000) (crates[0] ? crates[1] : crates[0]) = &d;
  for (DCB& d : world_Used(kDecorations)) {
    if (d.itemIndex && d.itemDef && d.itemDef->id == 1042) mast = &d;
    if (d.itemIndex && d.itemDef && d.itemDef->id == 3001) house = &d;
  }
  ASSERT_TRUE(crates[0] && crates[1] && mast && house);
  const CameraState saved = camera_State;
  const int32_t fog = terrain_Def.fogLevel;
  terrain_SetFogLevel(0);
  // The highest ground within 300 units of the centre, and the direction
  // down which it falls most over 60 units.
  int32_t hx = 0, hy = 0;
  for (int32_t y = -300; y <= 300; y += 4)
    for (int32_t x = -300; x <= 300; x += 4)
      if (Ground(x, y) > Ground(hx, hy)) hx = x, hy = y;
  const int32_t dirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  int best = 0;
  for (int k = 1; k < 8; ++k)
    if (Ground(hx + 45 * dirs[k][0], hy + 45 * dirs[k][1]) < Ground(hx + 45 * dirs[best][0], hy + 45 * dirs[best][1]))
      best = k;
  const int32_t dx = dirs[best][0], dy = dirs[best][1];
  const auto place = [](DCB* d, int32_t x, int32_t y, int32_t z) {
    d->x = x * kUnit, d->y = y * kUnit, d->z = z;
  };
  place(crates[0], hx + 7 * dx, hy + 7 * dy, Ground(hx + 7 * dx, hy + 7 * dy));
  place(crates[1], hx - 12 * dx, hy - 12 * dy, Ground(hx - 12 * dx, hy - 12 * dy));
  place(house, hx - 9 * dx + dy * 8, hy - 9 * dy - dx * 8, Ground(hx - 9 * dx + dy * 8, hy - 9 * dy - dx * 8));
  place(mast, hx + 200, hy + 200, Ground(hx + 200, hy + 200));
  const int32_t cx = hx + 15 * dx, cy = hy + 15 * dy;
  DrawFrom(cx * kUnit, cy * kUnit, Ground(cx, cy) + kUnit, hx * kUnit, hy * kUnit, Ground(hx, hy));
  Capture("ks2_view_hill_640");
  g_behindListed = Listed(crates[1]);
  g_houseListed = Listed(house);
  view_GatherObjects();
  g_behindGathered = Listed(crates[1]);
  CaptureHardware("ks2_view_hill_640", cx * kUnit, cy * kUnit, Ground(cx, cy) + kUnit, hx * kUnit, hy * kUnit,
                  Ground(hx, hy));

  // The lowest ground near the centre lies under the lake.
  const int32_t water = terrain_Def.waterHeight;
  int32_t lx = 0, ly = 0;
  for (int32_t y = -300; y <= 300; y += 4)
    for (int32_t x = -300; x <= 300; x += 4)
      if (Ground(x, y) < Ground(lx, ly)) lx = x, ly = y;
  place(crates[0], lx, ly, water);
  place(house, lx + 8, ly + 4, water - 3 * kUnit);
  place(crates[1], lx + 300, ly + 300, Ground(lx + 300, ly + 300));
  place(mast, lx + 300, ly + 310, Ground(lx + 300, ly + 310));
  DrawFrom((lx - 20) * kUnit, (ly - 6) * kUnit, water + 3 * kUnit, lx * kUnit, ly * kUnit, water);
  Capture("ks2_view_water_640");
  CaptureHardware("ks2_view_water_640", (lx - 20) * kUnit, (ly - 6) * kUnit, water + 3 * kUnit, lx * kUnit, ly * kUnit,
                  water);
  // Exactly at the water level: under water.
  DrawFrom((lx - 20) * kUnit, (ly - 6) * kUnit, water, lx * kUnit, ly * kUnit, water);
  Capture("ks2_view_underwater_640");
  CaptureHardware("ks2_view_underwater_640", (lx - 20) * kUnit, (ly - 6) * kUnit, water, lx * kUnit, ly * kUnit, water);

  // Through the scope from behind the hill's crest, at the mast beyond.
  place(mast, hx + 25 * dx, hy + 25 * dy, Ground(hx + 25 * dx, hy + 25 * dy));
  static DCB eye;
  eye = DCB{};
  eye.itemIndex = 1;
  eye.x = (hx - 3 * dx) * kUnit, eye.y = (hy - 3 * dy) * kUnit, eye.z = Ground(hx - 3 * dx, hy - 3 * dy);
  eye.heading = math_Atan2(dx * kUnit, dy * kUnit);
  eye.pitch = uint32_t(-0x01000000);
  player_Local.person = &eye;
  player_Local.sightRaised = 1;
  player_Local.currentSlot = 3;
  camera_Set(&eye, 0);
  for (const auto& [weapon, name] : {std::pair{6, "ks2_view_scope4_640"}, {15, "ks2_view_scope10_640"}}) {
    eye.weapon = weapon;
    player_Local.kit[3] = weapon;
    game_DrawView();
    Capture(name);
  }
  player_Local = LocalPlayer{};
  // Rain under a west wind, the drops falling round the eye for a while.
  weather_SetKind(kWeatherRain);
  weather_SetWind(30, 270);
  math_SetSeed(77);
  for (int tick = 0; tick < 120; ++tick) weather_Update(&eye);
  DrawFrom((hx + 15 * dx) * kUnit, (hy + 15 * dy) * kUnit, Ground(hx + 15 * dx, hy + 15 * dy) + kUnit, hx * kUnit,
           hy * kUnit, Ground(hx, hy));
  Capture("ks2_view_rain_640");
  weather_Clear();

  terrain_SetFogLevel(fog);
  camera_State = saved;
}

TEST_F(ShellTest, ViewFramesOfATestMissionAreGolden) {
  auto script = plat::headless::ParseScript("4000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  ASSERT_TRUE(WriteTestMission("VIEWTEST.BMS"));
  ASSERT_TRUE(sys_RegisterWindowClass());
  ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
  ASSERT_TRUE(sys_CreateMainWindow(1));
  sys_InitRecord();
  InitGame();
  game_Services = game_DefaultServices();
  g_frames.clear();
  game_Services.drawView = [] {
    if (game_StepCount >= 100 && g_frames.empty()) DrawTheFrames();
    game_DrawView();
  };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "VIEWTEST.BMS");
  game_Setup.missionFromDisk = 1;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  state_Run(&GameLoopState);
  ASSERT_EQ(g_frames.size(), 6u);
  EXPECT_GE(disp_State.pictureWidth, 640);
  for (Frame& f : g_frames) {
    ASSERT_EQ(f.pixels.size(), size_t(disp_State.pictureWidth) * size_t(disp_State.pictureHeight)) << f.name;
    ExpectGolden(plat::PixelView{reinterpret_cast<uint8_t*>(f.pixels.data()), disp_State.pictureWidth * 4,
                                 disp_State.pictureWidth, disp_State.pictureHeight, plat::PixelFormat::XRGB8888},
                 f.name);
  }
  // The hardware display: the same pictures, apart from at most 1% of
  // pixels differing by more than 8 in a channel. The water is the
  // exception: the hardware water is a texture without the software
  // water's waves, so where water shows, the means of 8 x 8 blocks are
  // compared instead. The rows compared are the view's between the HUD's
  // bars: until the view is set between them, the hardware passes (water,
  // tints) also cover the bars drawn before.
  if (ModeTable.available[2]) {
    // The first three cameras (hill, water, under water) are drawn in both.
    ASSERT_EQ(g_hardwareFrames.size(), 3u);
    const int32_t width = disp_State.pictureWidth;
    const int32_t height = disp_State.pictureHeight;
    const int32_t top = std::max(hud_View.top * height / kVirtualHeight, 0);
    const int32_t bottom = std::min(hud_View.bottom * height / kVirtualHeight, height);
    ASSERT_LT(top + 100, bottom);
    for (size_t k = 0; k < g_hardwareFrames.size(); ++k) {
      const std::vector<uint32_t>&soft = g_frames[k].pixels, &hard = g_hardwareFrames[k].pixels;
      ASSERT_EQ(hard.size(), soft.size()) << g_frames[k].name;
      const bool water = g_frames[k].name != "ks2_view_hill_640";
      const int32_t block = water ? 16 : 1;
      size_t differing = 0, compared = 0;
      for (int32_t y = top; y + block <= bottom; y += block)
        for (int32_t x = 0; x + block <= width; x += block) {
          ++compared;
          for (int shift = 0; shift < 24; shift += 8) {
            int sum = 0;
            for (int32_t j = 0; j < block; ++j)
              for (int32_t i = 0; i < block; ++i) {
                const size_t at = size_t(y + j) * size_t(width) + size_t(x + i);
                sum += int((soft[at] >> shift) & 0xFF) - int((hard[at] >> shift) & 0xFF);
              }
            if (std::abs(sum) > 8 * block * block) {
              ++differing;
              break;
            }
          }
        }
      EXPECT_LE(differing, compared / 100) << g_frames[k].name << " in the hardware display";
    }
  }
  EXPECT_TRUE(g_behindGathered) << "the crate behind the hill is within reach";
  EXPECT_FALSE(g_behindListed) << "and culled: its top row lies on the hill";
  EXPECT_TRUE(g_houseListed) << "the house behind the hill pokes above it";
}

}  // namespace
}  // namespace view_frames_checks
}  // namespace ks2::testing
