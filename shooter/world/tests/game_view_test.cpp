// The mission frame's order, the crosshair, the binocular texts, the
// display changes and map screen, the wait picture's scaling and the fog
// blend of hardware frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/compose.h"
#include "shooter/render/image.h"
#include "shooter/render/inset.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/display.h"
#include "platform/video/png.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/game.h"
#include "shooter/world/game_view.h"
#include "shooter/world/player.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace game_view_checks {
namespace {

constexpr int32_t kUnit = 0x10000;

// --- The crosshair over clock values and paces.

TEST(MissionCrosshair, SpreadAndRecoilFollowTheGameClock) {
  WeaponEntry weapon{};
  weapon.crosshair[0] = 1024;  // 10 pixels at 640
  weapon.crosshair[1] = 512;   // 5
  weapon.crosshair[2] = 2048;  // walking: at most 20
  weapon.crosshair[3] = 4096;  // running: 40
  weapon.crosshair[4] = 8192;  // moving prone: 80
  weapon.recoilMax = 0x2000;   // 80 pixels
  struct Draw {
    int32_t clock, pace;
    int32_t setRecoil;  // -1 keeps it
    int32_t length, gap, spread, recoil;
  };
  const Draw draws[] = {
      {100, 0, -1, 10, 5, 0, 0},        // both clocks start here
      {180, 1, -1, 10, 5, 0, 0},        // starting to walk restarts the spread clock
      {220, 1, -1, 10, 15, 10, 0},      // 40 / 4 more
      {400, 1, -1, 10, 25, 20, 0},      // up to the walking limit
      {400, 3, -1, 10, 64, 59, 0},      // its clock moved by k only: 158 / 4 more
      {600, 0, -1, 10, 64, 59, 0},      // stopping restarts the clock
      {760, 0, -1, 10, 54, 49, 0},      // 160 / 16 less
      {760, 0, 0x1000, 10, 85, 40, 0x1000},  // the same clock decays more; a shot: 40 pixels
      {1080, 0, -1, 10, 47, 12, 0xC00},      // 10 x 65536 / 640 less recoil per 320
      {1080, 0, 0x3000, 10, 85, 0, 0x2000},  // recoil held to its limit
      {100000, 0, -1, 10, 5, 0, 0},          // both decay to nothing, never below
  };
  game_Crosshair = {};
  for (const Draw& d : draws) {
    if (d.setRecoil >= 0) game_Crosshair.recoil = d.setRecoil, game_Crosshair.recoilClock = d.clock;
    const CrosshairMarks m = game_UpdateCrosshair(&weapon, 640, d.pace, d.clock, true);
    EXPECT_EQ(m.length, d.length) << d.clock << " " << d.pace;
    EXPECT_EQ(m.gap, d.gap) << d.clock << " " << d.pace;
    EXPECT_EQ(game_Crosshair.spread, d.spread) << d.clock << " " << d.pace;
    EXPECT_EQ(game_Crosshair.recoil, d.recoil) << d.clock << " " << d.pace;
  }
  // Without the option: fixed marks of the width, nothing kept.
  game_Crosshair = {};
  for (const int32_t width : {640, 320, 1024}) {
    const CrosshairMarks m = game_UpdateCrosshair(&weapon, width, 2, 5000, false);
    EXPECT_EQ(m.length, width * 640 / 65536);
    EXPECT_EQ(m.gap, width * 320 / 65536);
  }
  EXPECT_EQ(game_Crosshair.spread, 0);
}

// --- Scaling the wait picture; the fog blend.

TEST(MissionWaitPicture, ScalesThroughThePaletteInSixteenSixteenSteps) {
  uint8_t pixels[3 * 2] = {0, 1, 2, 3, 4, 5};
  uint32_t palette[256] = {};
  for (int i = 0; i < 6; ++i) palette[i] = 0x100000u * uint32_t(i + 1) + uint32_t(i);
  Image image{};
  image.width = 3, image.height = 2;
  image.pixels = pixels;
  image.palette = palette;
  std::vector<uint32_t> same(6, 0xDEAD);
  game_ScaleImage(&image, 3, 2, same.data());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(same[size_t(i)], palette[i]);
  // 3 -> 7 columns: x step 3 x 65536 / 7; 2 -> 5 rows: y step 2 x 65536 / 5.
  std::vector<uint32_t> wide(7 * 5, 0xDEAD);
  game_ScaleImage(&image, 7, 5, wide.data());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const int sx = int((int64_t(x) * (3 * 65536 / 7)) >> 16), sy = int((int64_t(y) * (2 * 65536 / 5)) >> 16);
      EXPECT_EQ(wide[size_t(y * 7 + x)], palette[pixels[sy * 3 + sx]]) << x << "," << y;
    }
  // Nothing is written for an empty picture or destination.
  Image empty{};
  game_ScaleImage(&empty, 7, 5, wide.data());
  game_ScaleImage(&image, 0, 5, wide.data());
}

TEST(MissionFogBlend, ViewRowsTakeTheSoftwareFogAndTheBarsStayAsTheyAre) {
  constexpr int32_t kW = 11, kH = 6;  // eight pixels at a time and three alone
  std::vector<uint32_t> colour(kW * kH), depth(kW * kH), expected;
  for (int i = 0; i < kW * kH; ++i) {
    colour[size_t(i)] = 0xAA000000u | uint32_t(i * 37 % 256) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 5);
    depth[size_t(i)] = uint32_t(i) << 20;  // near to well past the fog
  }
  depth[size_t(2 * kW)] = 0xFFFFFFFFu;  // the farthest depth of all
  VScreenFrame frame{kW, kH, 0, colour.data(), depth.data()};
  ASSERT_NE(vscreen_Attach(&game_Screen, &frame), nullptr);
  game_SetViewRows(1, 2);  // view rows 1..3
  terrain_SetFogLevel(4);
  terrain_SetFogColour(0x10F080);
  // The software fog pass over the same rows is the reference.
  ViewRecord view{};
  CameraDescription c =
      view_CameraOverSurface({}, reinterpret_cast<uint8_t*>(expected.data()), nullptr, kW, kH, kW * 4, 90);
  expected = colour;
  c.colourPlane = reinterpret_cast<uint8_t*>(expected.data());
  c.depthPlane = reinterpret_cast<uint8_t*>(depth.data());
  c.y1 = 1, c.y2 = 3;
  ASSERT_EQ(view_Setup(&view, c), 1);
  view_ApplyFog(view);
  constexpr int kPitch = kW * 4 + 12;
  std::vector<uint8_t> out(size_t(kPitch) * kH, 0xEE);
  game_BlendFogRows(reinterpret_cast<const uint8_t*>(colour.data()), out.data(), kPitch);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t p;
      std::memcpy(&p, &out[size_t(y) * kPitch + size_t(x) * 4], 4);
      const uint32_t want = y >= 1 && y < 4 ? expected[size_t(y * kW + x)] : colour[size_t(y * kW + x)];
      EXPECT_EQ(p, want) << x << "," << y;
    }
  // The farthest pixel lies in the fog and does not pass beyond its colour.
  uint32_t far;
  std::memcpy(&far, &out[size_t(2) * kPitch], 4);
  for (int shift : {0, 8, 16}) {
    const int want = (0x10F080 >> shift) & 0xFF, was = (colour[size_t(2 * kW)] >> shift) & 0xFF;
    const int got = (far >> shift) & 0xFF;
    EXPECT_LE(std::abs(got - want), std::abs(was - want) / 64 + 1) << shift;
  }
  EXPECT_EQ(out[size_t(kW) * 4], 0xEE) << "nothing past the row";
  terrain_SetFogLevel(0);
  game_Screen = VirtualScreen{};
}

// --- With the program: strings, display, frame.

class MissionViewTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(StartProgram(""));
    game_ViewServices = game_DefaultViewServices();
    game_Setup = GameSetup{};
    game_MapScreen = 0;
    game_ViewState = {};
    player_Local = LocalPlayer{};
    camera_State = CameraState{};
    hud_SystemList = HudMessageList{};
  }
  void TearDown() override {
    game_ViewServices = game_DefaultViewServices();
    player_Local = LocalPlayer{};
    camera_State = CameraState{};
    game_MapScreen = 0;
    game_Screen = VirtualScreen{};
    ShellTest::TearDown();
  }
  static std::string LastSystemLine() {
    return hud_SystemList.historyCount ? hud_SystemList.history[0].text : std::string();
  }
};

TEST_F(MissionViewTest, BinocularTextsGiveTheRangeWithinAThousandUnitsAndTheCompassHeading) {
  char range[96], compass[96];
  struct Case {
    uint32_t depth, heading;
    const char* range;
    const char* compass;
  } cases[] = {
      {0, 0x40000000u, "Distance   0m", "Heading   0"},
      {250u * kUnit + 0x8000, 0x80000000u, "Distance 250m", "Heading  90"},
      {999u * kUnit + 0xFFFF, 0xC0000000u, "Distance 999m", "Heading 180"},
      {1000u * kUnit, 0x00000000u, "Far away", "Heading 270"},
      {0xFFFFFFFFu, 0x3FFFFFFFu, "Far away", "Heading 359"},
  };
  for (const Case& c : cases) {
    game_BinocularTexts(c.depth, c.heading, range, compass, sizeof range);
    EXPECT_STREQ(range, c.range);
    EXPECT_STREQ(compass, c.compass);
  }
}

TEST_F(MissionViewTest, SetDisplayModeAddsTheModeLineInTheFirstHudColour) {
  ModeTable.available[0] = 1;
  game_SetDisplayMode(0, 4, 1);
  EXPECT_EQ(ModeTable.currentSize, 4);
  EXPECT_EQ(LastSystemLine(), "Windowed, 640x480");
  EXPECT_EQ(uint32_t(hud_SystemList.history[0].colour), hud_TextColours[0]);
  int32_t bytes = 0;
  EXPECT_NE(game_DepthPlane(&bytes), nullptr);
  EXPECT_EQ(bytes, 1228800);
  EXPECT_EQ(game_Screen.width, 640);
  EXPECT_EQ(game_Screen.depth, game_DepthPlane(nullptr));
}

// A screen that takes only the full-screen modes it offers.
class NarrowScreen : public DisplayDevice {
 public:
  bool Create() override { return true; }
  std::vector<DisplayModeInfo> Modes() override { return {{512, 384, 32}, {640, 480, 32}}; }
  bool SetExclusiveMode(int w, int h, int) override { return (w == 512 && h == 384) || (w == 640 && h == 480); }
  bool CreatePrimary(uint32_t masks[4]) override {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
    primary_.assign(size_t(640) * 480, 0);
    return true;
  }
  void ReleasePrimary() override {}
  bool LockPrimary(uint8_t** pixels, int* pitch) override {
    *pixels = reinterpret_cast<uint8_t*>(primary_.data());
    *pitch = 640 * 4;
    return true;
  }
  void UnlockPrimary() override {}
  void LeaveExclusive() override {}
  void PresentWindowed(const uint8_t*, int, int, int) override {}
  void Restore() override {}

 private:
  std::vector<uint32_t> primary_;
};

TEST_F(MissionViewTest, AModeShownOnALargerSurfaceIsReportedAsEmulated) {
  disp_Shutdown();
  disp_SetDevice(std::make_unique<NarrowScreen>());
  disp_Init();
  disp_SetDepth(32);
  ModeTable.available[1] = 1;
  ModeTable.currentDriver = 1;
  ModeTable.currentSize = 4;
  game_SetDisplayMode(1, 2, 1);  // 400 x 300 inside 512 x 384
  EXPECT_EQ(disp_State.modeWidth, 512);
  EXPECT_EQ(LastSystemLine(), "DirectX, emulating 400x300");
  game_SetDisplayMode(1, 4, 1);
  EXPECT_EQ(LastSystemLine(), "DirectX, 640x480");
  disp_Shutdown();
  disp_SetDevice(nullptr);
}

TEST_F(MissionViewTest, TheMapScreenTakesASmallDisplayTo640x480AndBack) {
  ModeTable.available[0] = 1;
  game_SetDisplayMode(0, 1, 1);
  ASSERT_EQ(disp_State.pictureWidth, 320);
  EXPECT_EQ(game_ToggleMapScreen(), 1);
  EXPECT_EQ(ModeTable.currentSize, 4);
  EXPECT_EQ(disp_State.pictureWidth, 640);
  EXPECT_EQ(disp_State.pictureHeight, 480);
  EXPECT_EQ(game_ToggleMapScreen(), 0);
  EXPECT_EQ(ModeTable.currentSize, 1);
  EXPECT_EQ(disp_State.pictureWidth, 320);
  // A display of 640 x 480 or more stays as it is.
  game_SetDisplayMode(0, 5, 1);
  EXPECT_EQ(game_ToggleMapScreen(), 1);
  EXPECT_EQ(ModeTable.currentSize, 5);
  EXPECT_EQ(game_ToggleMapScreen(), 0);
  EXPECT_EQ(ModeTable.currentSize, 5);
  // In a network game only a machine with a player of its own opens it.
  game_Setup.networkGame = 1;
  EXPECT_EQ(game_ToggleMapScreen(), 0);
  game_Setup.localPlayer = 1;
  EXPECT_EQ(game_ToggleMapScreen(), 1);
  game_ToggleMapScreen();
}

TEST_F(MissionViewTest, TheWaitPictureFillsTheFrame) {
  ModeTable.available[0] = 1;
  game_SetDisplayMode(0, 4, 1);
  game_FreeFonts();
  game_ShowWaitScreen();
  const uint8_t* frame = disp_GetFrameBuffer();
  ASSERT_NE(frame, nullptr);
  const auto pixel = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, frame + (size_t(y) * 640 + size_t(x)) * 4, 4);
    return p & 0xFFFFFF;
  };
  // The demo picture is 320 x 240: each of its pixels fills 2 x 2. Its top
  // row is the sky's first colour, the ring crosses the centre column 34
  // pixels above the ring's centre (160, 100), the bottom is the hills'.
  EXPECT_EQ(pixel(0, 0), 0x141E78u);
  EXPECT_EQ(pixel(639, 1), 0x141E78u);
  EXPECT_EQ(pixel(320, 2 * (100 - 35)), 0xF0E6C8u);
  EXPECT_EQ((pixel(320, 479) >> 8) & 0xFF, 30u + 63u * (239 - 170) / (240 - 170 + 1)) << std::hex << pixel(320, 479);
  EXPECT_NE(game_SmallFont, nullptr) << "the fonts come with the picture";
}

// The frame's order as the fakes see it.
std::vector<std::string> g_log;
void Log(const std::string& line) { g_log.push_back(line); }

void UseRecordingFakes() {
  g_log.clear();
  ViewServices& s = game_ViewServices;
  s.cmapDraw = [] { Log("map"); };
  s.renderInset = [](VirtualScreen*) {
    Log("render inset");
    return kInsetOwnView;
  };
  s.drawInset = [](VirtualScreen*, int kind) { Log("draw inset " + std::to_string(kind)); };
  s.resetClip = [](VirtualScreen*) { Log("reset clip"); };
  s.setClip = [](VirtualScreen*, int32_t, int32_t y1, int32_t, int32_t y2) {
    Log("clip " + std::to_string(y1) + ".." + std::to_string(y2));
  };
  s.cameraSet = [](DCB*, int mode) {
    Log("camera " + std::to_string(mode));
    camera_State.mode = mode;
  };
  s.cameraUpdate = [] { Log("camera update"); };
  s.viewSetup = [](ViewRecord*, const CameraDescription& c) {
    Log("setup fov " + std::to_string(c.fov) + " heading " + std::to_string(c.heading) + " rows " +
        std::to_string(c.y1) + ".." + std::to_string(c.y2));
    return 1;
  };
  s.viewRender = [](int32_t, float f1, float, float, ViewRecord*, int32_t own) {
    Log("render " + std::to_string(int(f1 * 10)) + " own " + std::to_string(own));
  };
  s.viewRenderHardware = [](int32_t, float f1, float, float, ViewRecord*, int32_t) {
    Log("render hardware " + std::to_string(int(f1 * 10)));
  };
  s.hardwareDisplay = [] { return 0; };
  s.drawNameTags = [] { Log("name tags"); };
  s.drawWaypointMarkers = [] { Log("waypoints"); };
  s.nightVision = [] { Log("night vision"); };
  s.nightVisionHardware = [] { Log("night vision hardware"); };
  s.hudDraw = [](VirtualScreen*) { Log("hud"); };
  s.composeHardwareFrame = [] { Log("compose"); };
  s.damageFlash = [](const VirtualScreen*) { Log("flash"); };
  s.presentFrame = [] { Log("present"); };
  s.targetAlongAim = [](DCB*, int32_t, int32_t) -> DCB* { return nullptr; };
  s.startDelay = [] { return int32_t{0}; };
  s.pickAimOffset = [] {
    Log("aim offset");
    view_AimOffset[0] = 0x100;
  };
}

TEST_F(MissionViewTest, TheFrameIsComposedInItsFixedOrder) {
  ModeTable.available[0] = 1;
  game_SetDisplayMode(0, 4, 1);
  game_SetViewRows(40, 72);  // view rows 40..407
  static DCB me;
  me = DCB{};
  me.heading = 1000;
  player_Local.person = &me;
  UseRecordingFakes();
  camera_State.target = &me;
  input_State.nameTags = 1;
  view_DamageFlash = 0;
  player_Local.nightVision = 1;

  game_DrawView();
  const std::vector<std::string> plain = {"render inset",   "camera update",
                                          "setup fov 90 heading 0 rows 40..407",
                                          "render 20 own 1", "clip 40..407", "name tags", "waypoints",
                                          "draw inset 0",   "night vision", "reset clip", "hud", "compose",
                                          "render hardware 20", "present"};
  EXPECT_EQ(g_log, plain);

  // Down: the camera orbits the person, and comes back once it is up again.
  me.flags |= kDcbDestroyed;
  UseRecordingFakes();
  game_DrawView();
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log[1], "camera 1");
  EXPECT_EQ(game_ViewState.waitMarker, 1);
  UseRecordingFakes();
  game_DrawView();
  EXPECT_EQ(g_log[1], "camera update") << "already orbiting";
  me.flags &= ~kDcbDestroyed;
  UseRecordingFakes();
  game_DrawView();
  EXPECT_EQ(g_log[1], "camera 0");
  EXPECT_EQ(game_ViewState.waitMarker, 0);

  // Binoculars: field of view 22 with the aim offset, picked once a pose.
  me.animation = 104;
  UseRecordingFakes();
  game_DrawView();
  game_DrawView();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "aim offset"), 1);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "setup fov 22 heading 256 rows 40..407"), g_log.end());
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "render 32 own 1"), g_log.end());
  me.animation = 0;

  // The damage flash comes after the hardware pass, before the present.
  view_DamageFlash = 100;
  UseRecordingFakes();
  game_DrawView();
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[g_log.size() - 2], "flash");
  view_DamageFlash = 0;

  // A network game with flag 0x40 keeps the camera on the person.
  game_Setup.networkGame = 1;
  game_Setup.gameFlags = 0x40;
  camera_State.mode = 2;
  UseRecordingFakes();
  game_DrawView();
  EXPECT_EQ(g_log[1], "camera 0");

  // The full-screen map takes the frame; a person down closes it.
  game_Setup = GameSetup{};
  game_MapScreen = 1;
  UseRecordingFakes();
  game_DrawView();
  EXPECT_EQ(g_log, (std::vector<std::string>{"map", "compose", "present"}));
  me.flags |= kDcbDestroyed;
  UseRecordingFakes();
  game_DrawView();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(game_MapScreen, 0);
  input_State.nameTags = 0;
}

TEST_F(MissionViewTest, TheCrosshairSitsOrangeAtTheViewCentreAndTheRangefinderBlinks) {
  ModeTable.available[0] = 1;
  game_SetDisplayMode(0, 4, 1);
  game_SetViewRows(40, 72);
  static DCB me;
  me = DCB{};
  player_Local.person = &me;
  camera_State.target = &me;
  const auto clear = [] {
    for (int y = 0; y < game_Screen.height; ++y)
      std::fill(game_Screen.colourRows[y], game_Screen.colourRows[y] + game_Screen.width, 0u);
  };
  const auto count = [](uint32_t colour, int y1, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = 0; x < game_Screen.width; ++x) n += (game_Screen.colourRows[y][x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  clear();
  vscreen_ResetClip(&game_Screen);
  game_Options.crosshairs = 1;
  game_DrawTargetMarks(&game_Screen);
  // Centre (320, 224): four marks of 6 pixels (640 x 640 / 65536) outside a
  // gap of 3.
  EXPECT_EQ(game_Screen.colourRows[224][320 - 3 - 2] & 0xFFFFFF, kCrosshairOrange);
  EXPECT_EQ(game_Screen.colourRows[224][320 + 3 + 2] & 0xFFFFFF, kCrosshairOrange);
  EXPECT_EQ(game_Screen.colourRows[224 - 5][320] & 0xFFFFFF, kCrosshairOrange);
  EXPECT_EQ(game_Screen.colourRows[224 + 5][320] & 0xFFFFFF, kCrosshairOrange);
  EXPECT_EQ(game_Screen.colourRows[224][320] & 0xFFFFFF, 0u);
  EXPECT_EQ(count(kCrosshairOrange, 0, 224 - 12) + count(kCrosshairOrange, 224 + 12, 480), 0);
  // The setting off: nothing.
  clear();
  game_Options.crosshairs = 0;
  game_DrawTargetMarks(&game_Screen);
  EXPECT_EQ(count(kCrosshairOrange, 0, 480), 0);
  game_Options.crosshairs = 1;
  // The rangefinder: "No Target" below the centre while bit 4 of the step
  // clock is set, the marks in the HUD colour with the sight raised.
  me.weapon = 27;
  hud_TextColour = hud_TextColours[4];
  for (const int32_t step : {0x10, 0x20}) {
    clear();
    game_StepCount = step;
    game_DrawTargetMarks(&game_Screen);
    EXPECT_EQ(count(kCrosshairOrange, 0, 480), 0);
    EXPECT_EQ(count(hud_TextColour, 224, 280) > 0, step == 0x10) << step;
    EXPECT_EQ(count(hud_TextColour, 0, 224), 0);
  }
  clear();
  player_Local.sightRaised = 1;
  game_DrawTargetMarks(&game_Screen);
  EXPECT_EQ(game_Screen.colourRows[224][320 + 5] & 0xFFFFFF, hud_TextColour & 0xFFFFFF);
  game_StepCount = 0;
  hud_TextColour = hud_TextColours[0];
}

// The whole program: Quick Mission and a frame in it, the orange crosshair
// at the centre of the view between the HUD's bars.
TEST_F(ShellTest, TheMissionFrameShowsTheOrangeCrosshairAtTheViewCentre) {
  const std::string mission = plat::CurrentFolder() + "/mission.png";
  const std::string lines = ScriptToQuickMission() + "8500 frame " + mission + "\n" + ScriptKey(9000, 27, 27) +
                            ScriptKey(9080, 'Y', 'y') + ScriptKey(11500, 27, 27) + ScriptKey(13000, 27, 27) +
                            "25000 close\n";
  auto script = plat::headless::ParseScript(lines);
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  std::string error;
  const auto shown = plat::LoadPng(mission, &error);
  ASSERT_TRUE(shown) << error;
  ASSERT_EQ(shown->width, 640);
  const auto at = [&](int x, int y) { return shown->pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; };
  // The view lies between the 40-row and 72-row bars: its centre is (320,
  // 224); marks of 6 pixels outside a gap of 3 (the demo game has no
  // dynamic crosshair).
  for (const auto& [dx, dy] : {std::pair{-5, 0}, {5, 0}, {0, -5}, {0, 5}})
    EXPECT_EQ(at(320 + dx, 224 + dy), kCrosshairOrange) << dx << "," << dy;
  EXPECT_NE(at(320, 224), kCrosshairOrange);
  EXPECT_NE(at(320, 240 + 5), kCrosshairOrange) << "not at the frame's centre";
}

}  // namespace
}  // namespace game_view_checks
}  // namespace ks2::testing
