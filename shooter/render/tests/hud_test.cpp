// The HUD: "hud.def" sections by width, the picture stores, the element
// texts and colours as one table of cases, positions from the file clipped
// to the surface, the shading in both forms, and golden frames of the whole
// HUD over a fixed picture.
#include "shooter/render/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/video/pixels.h"
#include "shooter/menus/font.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/score.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/mapview.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/math.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/script.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_files.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_hud.h"
#include "tools/lib/image_writers.h"

namespace ks2 {
namespace hud_checks {
namespace {

constexpr uint32_t kGuard = 0xA5A5A5A5;

// A surface of w x h pixels with its depth plane, inside guard pixels.
struct GuardedFrame {
  int w, h, margin, stride;
  std::vector<uint32_t> colour, depth;
  VirtualScreen screen{};
  GuardedFrame(int width, int height, int guardMargin = 8)
      : w(width), h(height), margin(guardMargin), stride(width + 2 * guardMargin) {
    const size_t size = static_cast<size_t>(stride) * (h + 2 * margin);
    colour.assign(size, kGuard);
    depth.assign(size, kGuard);
    Fill([](int, int) { return 0x00204060u; });
    VScreenFrame frame{w, h, stride * 4, &Pixel(0, 0), &Depth(0, 0)};
    vscreen_Attach(&screen, &frame);
    vscreen_ResetClip(&screen);
  }
  uint32_t& Pixel(int x, int y) { return colour[static_cast<size_t>(y + margin) * stride + x + margin]; }
  uint32_t& Depth(int x, int y) { return depth[static_cast<size_t>(y + margin) * stride + x + margin]; }
  void Fill(const std::function<uint32_t(int, int)>& at) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Pixel(x, y) = at(x, y), Depth(x, y) = 0x7FFF;
  }
  // Every guard pixel around the surface is untouched.
  bool GuardsKept() const {
    for (int y = 0; y < h + 2 * margin; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = y >= margin && y < h + margin && x >= margin && x < w + margin;
        const size_t at = static_cast<size_t>(y) * stride + x;
        if (!inside && (colour[at] != kGuard || depth[at] != kGuard)) return false;
      }
    return true;
  }
  plat::PixelView View() {
    return {reinterpret_cast<uint8_t*>(&Pixel(0, 0)), stride * 4, w, h, plat::PixelFormat::XRGB8888};
  }
};

class HudTest : public ks2::testing::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    math_InitSineTable();
    services_ = com_Services;
    Reset();
    hud_Trace = &trace_;
  }
  // The state the HUD reads, fresh.
  void Reset() {
    com_Services = services_;
    weather_Clear();
    game_Setup = {};
    game_Stats = {};
    game_MissionOver = 0;
    game_TimeLeft = -1;
    com_State = {};
    player_Local = {};
    input_State = {};
    chat_Questions = {};
    hud_Colours = kHudDefaultColours;
    hud_ClearMessageLists();
  }
  void TearDown() override {
    hud_Trace = nullptr;
    com_Services = services_;
    hud_Layout = {};
    hud_Pictures = {};
    player_Local = {};
    game_Setup = {};
    game_Stats = {};
    weather_Clear();
    FilesTest::TearDown();
  }
  // The texts one element routine draws.
  std::vector<HudText> Drawn(const std::function<void(VirtualScreen*)>& draw) {
    trace_.clear();
    GuardedFrame frame(640, 480);
    draw(&frame.screen);
    return trace_;
  }
  static bool Has(const std::vector<HudText>& texts, const std::string& text, uint32_t colour = 0, bool anyColour = true) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const HudText& t) { return t.text == text && (anyColour || t.colour == colour); });
  }
  void WriteHudDef(const std::string& text) { WriteLoose("hud.def", text); }

  std::vector<HudText> trace_;
  ClientServices services_{};
};

TEST_F(HudTest, OnlyTheSectionOfTheDisplayWidthApplies) {
  WriteHudDef("begin 640\r\ndraw 1\r\nMAP 10 400 90 470\r\nmap_radius 31\r\nextra2 450 -20\r\n"
              "extra3 99999999999 -99999999999\r\nend\r\n"
              "begin 800\r\ndraw 1\r\nmap 1 2 3 4\r\nmap_radius 77\r\nunknown 5 5\r\nend\r\n");
  EXPECT_EQ(hud_Load(640), 0);
  EXPECT_EQ(hud_Layout.x[0], 1);
  EXPECT_EQ(hud_Layout.x[1], 640);
  EXPECT_EQ(hud_Layout.x[7], 10);
  EXPECT_EQ(hud_Layout.y[7], 400);
  EXPECT_EQ(hud_Layout.x[8], 90);
  EXPECT_EQ(hud_Layout.y[8], 470);
  EXPECT_EQ(hud_Layout.x[9], 31);
  EXPECT_EQ(hud_Layout.y[26], -20);
  EXPECT_EQ(hud_Layout.x[27], 32767);  // held where no sum can overflow
  EXPECT_EQ(hud_Layout.y[27], -32767);
  EXPECT_EQ(hud_Load(800), 0);
  EXPECT_EQ(hud_Layout.x[7], 1);
  EXPECT_EQ(hud_Layout.x[9], 77);
  EXPECT_EQ(hud_Layout.y[26], 0);
  // A width without a section, and no file at all: nothing to draw.
  EXPECT_EQ(hud_Load(1024), 0);
  EXPECT_EQ(hud_Layout.x[0], 0);
  ASSERT_TRUE(std::filesystem::remove("hud.def"));
  EXPECT_EQ(hud_Load(640), 1);
  EXPECT_EQ(hud_Layout.x[0], 0);
}

TEST_F(HudTest, WithoutALayoutTheNoticesStillDraw) {
  ASSERT_EQ(hud_Load(640), 1);
  chat_Questions.quitOpen = 1;
  com_State.clocks.paused = 1;
  hud_AddChatLine("hello", -1);
  GuardedFrame frame(640, 480);
  const uint32_t before = frame.Pixel(5, 5);
  trace_.clear();
  hud_Draw(&frame.screen);
  // The escape and pause boxes with their texts; no bars, no chat line.
  ASSERT_EQ(trace_.size(), 2u);
  EXPECT_EQ(trace_[0].x, 512);
  EXPECT_EQ(trace_[0].y, 380);
  EXPECT_EQ(trace_[0].colour, 0x00FF00u);
  EXPECT_EQ(frame.Pixel(5, 5), before);
  EXPECT_NE(frame.Pixel(320, 240), before);  // shaded
}

// Pictures: the bars become palette words with grey on top; one larger than
// its store is refused and stays empty.
TEST_F(HudTest, BarsArePaletteWordsAndAnOversizedPictureIsRefused) {
  std::vector<uint8_t> palette(768, 0);
  palette[3 * 7] = 0x40, palette[3 * 7 + 1] = 0x80, palette[3 * 7 + 2] = 0xC0;
  const std::vector<uint8_t> small(640 * 40, 7);
  WriteLoose("DHT640G.pcx", "");
  ASSERT_TRUE(plat::WriteFileAtomic("DHT640G.pcx", demo::PcxFile8(640, 40, 640, small, palette)));
  const std::vector<uint8_t> large(640 * 300, 7);  // 768000 bytes as words: past the store
  ASSERT_TRUE(plat::WriteFileAtomic("DHB640G.pcx", demo::PcxFile8(640, 300, 640, large, palette)));
  const std::vector<uint8_t> sprite(100 * 401, 3);  // 40100 bytes: past the radar's store
  ASSERT_TRUE(plat::WriteFileAtomic("rad640.pcx", demo::PcxFile8(100, 401, 100, sprite, palette)));
  ASSERT_TRUE(plat::WriteFileAtomic("pos640.pcx", demo::PcxFile8(100, 30, 100, sprite, palette)));
  hud_Load(640);
  ASSERT_EQ(hud_Pictures.top.width, 640);
  ASSERT_EQ(hud_Pictures.top.height, 40);
  EXPECT_EQ(hud_Pictures.top.pixels[0], ((0xC0u + 2 * 0x80 + 0x40) >> 2) << 24 | 0x4080C0u);
  EXPECT_EQ(hud_Pictures.bottom.width, 0);
  EXPECT_EQ(hud_Pictures.radar.count, 0);
  EXPECT_EQ(hud_Pictures.stance.count, 3000);
  // The ramp: red (255 i) >> 8, green (128 i) >> 8, grey on top.
  EXPECT_EQ(hud_Pictures.ramp[255], ((254u + 2 * 127) >> 2) << 24 | 254u << 16 | 127u << 8);
  GuardedFrame frame(640, 480);
  hud_Draw(&frame.screen);
  EXPECT_EQ(hud_View.top, 40 * 768 / 480);
  EXPECT_EQ(hud_View.bottom, 768);
}

// Positions are used as they come: bars, fills and sprites far outside the
// surface write nothing past it.
TEST_F(HudTest, PositionsOutsideTheSurfaceDrawNothingPastIt) {
  for (const demo::PffFile& f : demo::Ks2HudFiles())
    if (f.name.find("640") != std::string::npos) {
      ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    }
  WriteHudDef("begin 640\r\ndraw 1\r\nweapon_rounds -500 -300 9000 9000\r\nweapon_chamber 600 470 99999 99999\r\n"
              "gun_icon 620 -30\r\npos_icon -40 470\r\ncarrying_icon 9999 9999\r\nmap -100 -100 9000 9000\r\n"
              "chat_message -50 -50 9000 9000\r\nmap_radius 9000\r\nend\r\n");
  hud_Load(640);
  PlayerWeaponInfo info{};
  for (const int height : {480, 200, 40}) {
    GuardedFrame frame(640, height);
    hud_AddChatLine("a line", -1);
    hud_Draw(&frame.screen);
    EXPECT_TRUE(frame.GuardsKept()) << height;
  }
  GuardedFrame frame(64, 48);
  hud_FillRect(&frame.screen, -1000, -1000, 1000, 1000, 0x123456);
  hud_FillRectVirtual(&frame.screen, 2000, -5, -7, 4000, 0x654321);
  EXPECT_EQ(frame.Pixel(63, 47), 0x123456u);
  EXPECT_TRUE(frame.GuardsKept());
  (void)info;
}

TEST_F(HudTest, ShadingHalvesInSoftwareAndBlacksColourAndDepthOnTheServerScreen) {
  GuardedFrame frame(640, 480);
  frame.Fill([](int, int) { return 0x00808080u; });
  hud_ShadeRect(&frame.screen, 100, 100, 200, 200, 0, 0);
  // x: 100 -> 62 -> 60 (a multiple of 4); 200 -> 125 -> 124.
  EXPECT_EQ(frame.Pixel(60, 70), 0x00404040u);
  EXPECT_EQ(frame.Pixel(59, 70), 0x00808080u);
  EXPECT_EQ(frame.Pixel(124, 70), 0x00808080u);
  EXPECT_EQ(frame.Depth(60, 70), 0x7FFFu);
  input_State.serverDisplay = 1;
  hud_ShadeRect(&frame.screen, 100, 100, 200, 200, 0, 1);
  input_State.serverDisplay = 0;
  EXPECT_EQ(frame.Pixel(80, 90), 0u);
  EXPECT_EQ(frame.Depth(80, 90), 0u);
  EXPECT_EQ(frame.Pixel(60, 62), kHudDefaultColours.orange);  // the frame
  EXPECT_EQ(frame.Depth(60, 62), 0u);
  EXPECT_TRUE(frame.GuardsKept());
}

// The hardware form as golden frames of both planes: the black, framed
// box and the depth 0 that keeps later hardware objects behind it.
TEST_F(HudTest, TheHardwareShadeAsGoldenFrames) {
  GuardedFrame frame(160, 120, 0);
  frame.Fill([](int x, int y) { return uint32_t(x * 255 / 160) << 16 | uint32_t(y * 255 / 120) << 8 | 0x80; });
  input_State.serverDisplay = 1;
  hud_ShadeRect(&frame.screen, 200, 150, 700, 500, 0, 1);
  input_State.serverDisplay = 0;
  ks2::testing::ExpectGolden(frame.View(), "hud_shade_hardware_colour");
  const plat::PixelView depth{reinterpret_cast<uint8_t*>(&frame.Depth(0, 0)), frame.stride * 4, frame.w, frame.h,
                              plat::PixelFormat::XRGB8888};
  ks2::testing::ExpectGolden(depth, "hud_shade_hardware_depth");
  EXPECT_TRUE(frame.GuardsKept());
}

// --- Element cases.

struct ElementCase {
  const char* what;
  std::function<void()> arrange;
  std::function<void(VirtualScreen*)> draw;
  std::string text;
  uint32_t colour;  // 0: any
  bool present = true;
};

TEST_F(HudTest, ElementTextsAndColours) {
  static ItemDef waypointDef{}, personDef{};
  static DCB me{}, waypoint{};
  personDef.type = 3;
  waypointDef.type = 7;
  waypointDef.id = 6005;
  auto withWaypoint = [](int32_t metres) {
    return [metres] {
      me = {};
      me.itemIndex = 1;
      me.itemDef = &personDef;
      waypoint = {};
      waypoint.itemIndex = 1;
      waypoint.itemDef = &waypointDef;
      std::strcpy(waypoint.name, "Bridge");
      waypoint.x = metres << 16;
      waypoint.z = 12 << 16;
      player_Local.person = &me;
      player_Local.nav.count = 2;
      player_Local.nav.entries[1] = &waypoint;
      player_Local.nav.current = &waypoint;
    };
  };
  auto breath = [](int32_t value) {
    return [value] {
      game_Setup.isHost = 1;
      static int32_t held;
      held = value;
      com_Services.hostBreath = [] { return held; };
    };
  };
  auto network = [](int type, int32_t timeLeft) {
    return [type, timeLeft] {
      game_Setup.networkGame = 1;
      game_Setup.gameType = type;
      game_TimeLeft = timeLeft;
      std::strcpy(game_Setup.playerName, "Ann");
    };
  };
  const uint32_t orange = kHudDefaultColours.orange;
  const ElementCase cases[] = {
      {"far waypoint", withWaypoint(1500), hud_DrawWaypoint, "  RANGE: 1km+", orange},
      {"near waypoint", withWaypoint(999), hud_DrawWaypoint, "  RANGE: 999m", orange},
      {"elevation", withWaypoint(10), hud_DrawWaypoint, "  ELEVATION: 12m", orange},
      {"listed name", withWaypoint(10), hud_DrawWaypoint, "2: Bridge", orange},
      {"no waypoint", [] {}, hud_DrawWaypoint, "NO WAYPOINT", orange},
      {"no range", [] {}, hud_DrawWaypoint, "  RANGE: NA", orange},
      {"breath 2240", breath(2240), [](VirtualScreen* s) { hud_DrawBreath(s, 512, 40); }, "Breath", 0x00FFFF},
      {"breath 2241", breath(2241), [](VirtualScreen* s) { hud_DrawBreath(s, 512, 40); }, "Breath", 0xFFFF0000},
      {"no breath", breath(0), [](VirtualScreen* s) { hud_DrawBreath(s, 512, 40); }, "Breath", 0, false},
      {"wind", [] { weather_SetWind(10, 270); }, hud_DrawInfoLines, "Wind: W, 10kph", orange},
      {"wind 338", [] { weather_SetWind(5, 338); }, hud_DrawInfoLines, "Wind: N, 5kph", orange},
      {"wind 337", [] { weather_SetWind(5, 337); }, hud_DrawInfoLines, "Wind: NW, 5kph", orange},
      {"calm", [] {}, hud_DrawInfoLines, "Wind: None", orange},
      {"time left", network(2, 62 * 3725), hud_DrawInfoLines, "1:01:35", orange},
      {"no limit", network(2, -1), hud_DrawInfoLines, "0:00:00", orange},
      {"type 0 no clock", network(0, -1), hud_DrawInfoLines, "0:00:00", orange, false},
      {"solo no clock", [] {}, hud_DrawInfoLines, "0:00:00", orange, false},
      {"weapon NA", [] {}, hud_DrawWeapon, "NA", orange},
  };
  for (const ElementCase& c : cases) {
    Reset();
    c.arrange();
    const std::vector<HudText> texts = Drawn(c.draw);
    EXPECT_EQ(Has(texts, c.text, c.colour, c.colour == 0), c.present) << c.what;
  }
  Reset();
}

TEST_F(HudTest, TheWaypointPointerSitsOnTheMapCircleInItsColour) {
  WriteHudDef(demo::Ks2HudDef());
  hud_Load(640);
  static ItemDef def{};
  def.type = 7;
  DCB me{}, wp{};
  me.itemIndex = wp.itemIndex = 1;
  me.itemDef = wp.itemDef = &def;
  wp.y = 500 << 16;  // due north
  player_Local.person = &me;
  player_Local.nav = {1, &wp, {&wp}};
  uint32_t bearing = 0, colour = 0;
  ASSERT_TRUE(hud_WaypointBearing(&bearing, &colour));
  EXPECT_EQ(bearing, 0x40000000u);
  EXPECT_EQ(colour, kHudDefaultColours.orange);
  GuardedFrame frame(640, 480);
  hud_DrawWaypoint(&frame.screen);
  // map 22,412 - 86,476: centre (54, 444); radius 30: the dot at (54, 414).
  EXPECT_EQ(frame.Pixel(54, 414), kHudDefaultColours.orange);
  player_Local.nav = {};
  EXPECT_FALSE(hud_WaypointBearing(&bearing, &colour));
}

// The radar draws with the local player's map zoom, the one the zoom keys
// and the command map's buttons step, with or without a person in play.
TEST_F(HudTest, TheRadarDrawsWithThePlayersMapZoom) {
  WriteHudDef(demo::Ks2HudDef());
  hud_Load(640);
  static ItemDef def{};
  def.type = 7;
  DCB me{};
  me.itemIndex = 1;
  me.itemDef = &def;
  const struct {
    bool person;
    int32_t step;  // 0 none
    int32_t zoom;
  } cases[] = {{false, 0, 0x10000}, {true, 0, 0x10000}, {true, 1, 58982}, {true, -1, 72089}};
  for (const auto& c : cases) {
    player_Local = {};
    if (c.person) player_Local.person = &me;
    if (c.step) player_StepMapZoom(c.step);
    GuardedFrame frame(640, 480);
    hud_DrawStatusBar(&frame.screen);
    EXPECT_EQ(mapview_State.scale, c.zoom * 1024 / 640) << c.person << " " << c.step;
  }
}

// The weapon kind decides the clip text (the count behind the magazine
// glyph, or "NA") and which bars fill; a weapon not to be used shows red.
TEST_F(HudTest, WeaponKindsAgainstBarsAndTexts) {
  WriteHudDef("begin 640\r\ndraw 1\r\nweapon_rounds 100 10 200 20\r\nweapon_chamber 300 10 310 20\r\n"
              "weapon_clips 50 50\r\nend\r\n");
  hud_Load(640);
  const std::string count = std::string(1, '\x01') + " 3";
  const struct {
    int32_t kind;
    std::string clip;
    bool chamber, rounds;
  } cases[] = {
      {0, "NA", false, false},   {8, "NA", false, false},  {12, "NA", false, false}, {6, "NA", true, false},
      {10, count, false, false}, {2, count, true, false},  {7, count, true, false},  {9, count, true, false},
      {11, count, true, false},  {1, count, true, true},   {3, count, true, true},   {5, count, true, true},
      {13, count, true, true},
  };
  const uint32_t orange = kHudDefaultColours.orange;
  // Weapon 1 of the table takes each kind in turn, with ammunition type 1:
  // a magazine of 30 holding 15, three spares, a round chambered.
  auto hold = [](int32_t kind, int32_t magazine) {
    weapons_Init();
    weapon_Table[1].group = kind;
    weapon_Table[1].ammoType = 1;
    ammo_Table[1].magazineSize = magazine;
    player_Local.kit[0] = kind ? 1 : 0;
    player_Local.currentSlot = 0;
    player_Local.ready[1] = 1, player_Local.rounds[1] = 15, player_Local.spares[1] = 3;
    com_State.fireMissionsLeft = 3;
  };
  for (const auto& c : cases) {
    hold(c.kind, 30);
    trace_.clear();
    GuardedFrame frame(640, 480);
    hud_DrawWeapon(&frame.screen);
    EXPECT_TRUE(Has(trace_, c.clip, orange, false)) << c.kind;
    EXPECT_EQ(frame.Pixel(305, 15) == orange, c.chamber) << c.kind;
    // Half a magazine fills half the rounds bar.
    EXPECT_EQ(frame.Pixel(149, 15) == orange, c.rounds) << c.kind;
    EXPECT_NE(frame.Pixel(150, 15), orange) << c.kind;
  }
  // Not usable: the chamber bar in red; an unknown capacity fills the bar.
  hold(1, 0);
  player_Local.reloadDelay = 40;
  GuardedFrame frame(640, 480);
  hud_DrawWeapon(&frame.screen);
  EXPECT_EQ(frame.Pixel(305, 15), 0xFF0000u);
  EXPECT_EQ(frame.Pixel(199, 15), orange);
  weapons_Init();
  com_State.fireMissionsLeft = 0;
}

TEST_F(HudTest, GunAndCarriedFramesByTypeKindAndItem) {
  const struct {
    int32_t value;
    int byWeapon, byKind, carried;
  } cases[] = {
      {1, 12, 18, -1},  {2, 12, 12, -1},  {4, 7, -1, -1},   {5, 10, 7, -1},   {10, 4, 13, -1},
      {12, 8, 3, -1},   {15, 3, 11, -1},  {27, 1, 0, -1},   {33, 0, 20, -1},  {39, 15, -1, -1},
      {44, 21, -1, -1}, {48, 17, -1, -1}, {52, 13, -1, -1}, {0, -1, -1, -1},  {4008, -1, -1, 2},
      {4018, -1, -1, 2}, {4021, -1, -1, 4}, {4034, -1, -1, 5}, {4035, -1, -1, 6}, {4128, -1, -1, 6},
      {4038, -1, -1, 0}, {4077, -1, -1, 3}, {4039, -1, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hud_GunFrameOfWeapon(c.value), c.byWeapon) << c.value;
    EXPECT_EQ(hud_GunFrameOfItemKind(c.value), c.byKind) << c.value;
    EXPECT_EQ(hud_CarriedFrame(c.value), c.carried) << c.value;
  }
  // A frame is one twenty-second of the sprite: frame 21 is the last rows.
  std::vector<uint8_t> rows(4 * 22, 0);
  rows[4 * 21] = 255;
  std::vector<uint8_t> palette(768, 0);
  ASSERT_TRUE(plat::WriteFileAtomic("weap640.pcx", demo::PcxFile8(4, 22, 4, rows, palette)));
  hud_Load(640);
  GuardedFrame frame(640, 480);
  frame.Fill([](int, int) { return 0u; });
  hud_DrawGunFrame(&frame.screen, 10, 10, 21);
  EXPECT_EQ(frame.Pixel(10, 10), hud_Pictures.ramp[255]);
  hud_DrawGunFrame(&frame.screen, 20, 10, 22);
  EXPECT_EQ(frame.Pixel(20, 10), 0u);
}

TEST_F(HudTest, ObjectivesColourByTheWinAndLoseWords) {
  // The codes come from the mission header, the words from the script.
  const MissionHeader saved = mission_Data.header;
  MissionHeader& h = mission_Data.header;
  h.winConditions[0] = 1;
  h.winConditions[1] = 2;
  h.loseConditions[0] = 1;
  script_State.winBits = 1u << 2;  // the second win condition is met
  script_State.loseBits = 1u << 1;  // the first lose condition is met
  const std::vector<HudText> texts = Drawn([](VirtualScreen* s) { hud_DrawObjectives(s, 1000, 40); });
  // Title, two win lines, title, one lose line: each with its brown shadow.
  ASSERT_EQ(texts.size(), 10u);
  const uint32_t colours[5] = {kHudDefaultColours.white, kHudDefaultColours.white, kHudDefaultColours.darkOrange,
                               kHudDefaultColours.white, kHudDefaultColours.red};
  const int32_t ys[5] = {40, 65, 90, 125, 150};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(texts[2 * k].colour, kHudDefaultColours.brown) << k;
    EXPECT_EQ(texts[2 * k].x, 1001) << k;
    EXPECT_EQ(texts[2 * k + 1].colour, colours[k]) << k;
    EXPECT_EQ(texts[2 * k + 1].y, ys[k]) << k;
    EXPECT_EQ(texts[2 * k + 1].alignment, kVScreenAlignRight) << k;
  }
  script_State.winBits = script_State.loseBits = 0;
  h = saved;
}

TEST_F(HudTest, ScorePagesAndTheScoreTableColumns) {
  ScoreSheet sheet{};
  sheet.ranked = 17;
  for (int i = 0; i < 17; ++i) {
    std::snprintf(sheet.rows[i].name, sizeof sheet.rows[i].name, "P%02i", i + 1);
    sheet.rows[i].team = 1 + i % 2;
    sheet.rows[i].score = 61 + i;
    sheet.rows[i].returns = 5;
    sheet.rows[i].kills = 7;
    sheet.rows[i].deaths = 2;
  }
  score_WriteSheet(game_Stats, sheet);
  hud_SetScorePage(1);
  EXPECT_EQ(hud_View.scorePage, 1);
  hud_SetScorePage(5);
  EXPECT_EQ(hud_View.scorePage, 1);
  hud_SetScorePage(-1);
  EXPECT_EQ(hud_View.scorePage, 0);
  hud_SetScorePage(1);
  game_Setup.networkGame = 1;
  const struct {
    int type;
    std::string score;
    uint32_t colour;
    bool extra;
  } cases[] = {
      {2, "77", kHudTeamColours[1], false},
      {3, " 1:17", kHudDefaultColours.orange, false},
      {4, " 1:17", kHudTeamColours[1], false},
      {5, "77", kHudTeamColours[1], true},
      {1, "77", kHudDefaultColours.orange, false},
  };
  for (const auto& c : cases) {
    game_Setup.gameType = c.type;
    const std::vector<HudText> texts = Drawn(hud_DrawScoreTable);
    // Page 1 holds the seventeenth row alone.
    EXPECT_TRUE(Has(texts, "17 P17", c.colour, false)) << c.type;
    EXPECT_FALSE(Has(texts, " 1 P01")) << c.type;
    EXPECT_TRUE(Has(texts, c.score, c.colour, false)) << c.type;
    EXPECT_EQ(Has(texts, "5", c.colour, false), c.extra) << c.type;
  }
  sheet.ranked = 16;
  score_WriteSheet(game_Stats, sheet);
  hud_SetScorePage(1);
  EXPECT_EQ(hud_View.scorePage, 0);
}

// After a single-player mission the board says whether the player's team,
// as the final scores recorded it, won.
TEST_F(HudTest, TheBoardSaysWhetherThePlayersTeamWon) {
  for (const demo::PffFile& f : demo::Ks2StringTables()) {
    if (f.name == "ks2game.bin") {
      ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    }
  }
  texttool_GameTable = texttool_Load("ks2game.bin");
  ASSERT_NE(texttool_GameTable, nullptr);
  const struct {
    int32_t winner, own;
    const char* said;
  } cases[] = {{1, 1, "Your side has won"}, {2, 1, "Your side has lost"}, {0, 0, "Your side has lost"}};
  for (const auto& c : cases) {
    game_Stats.winningTeam = c.winner;
    game_Stats.ownTeam = c.own;
    const std::vector<HudText> texts = Drawn(hud_DrawScoreboard);
    EXPECT_TRUE(Has(texts, c.said)) << c.winner << " " << c.own;
    EXPECT_TRUE(Has(texts, "Mission over"));
  }
  texttool_GameTable = nullptr;  // the pools go with the fixture
}

TEST_F(HudTest, AudioMacroKeysFollowTheAlternateModel) {
  std::vector<HudText> texts = Drawn(hud_DrawAudioMacros);
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].text, "1 - ");
  EXPECT_EQ(texts[9].text, "0 - ");
  EXPECT_EQ(texts[9].y, 240 + 270);
}

TEST_F(HudTest, WindNamesByEighthsOfATurn) {
  const struct {
    int32_t heading;
    const char* name;
  } cases[] = {{0, "N"}, {23, "NE"}, {22, "N"}, {90, "E"}, {180, "S"}, {270, "W"}, {337, "NW"}, {338, "N"},
               {359, "N"}, {-5, "N"}, {1000, "W"}};
  for (const auto& c : cases) EXPECT_STREQ(hud_WindName(c.heading), c.name) << c.heading;
}

// --- Golden frames: the HUD of the demo data over a fixed picture.

class HudGoldenTest : public HudTest {};

TEST_F(HudGoldenTest, TheHudOverAFixedFrame) {
  for (const demo::PffFile& f : demo::Ks2HudFiles()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  for (const demo::PffFile& f : demo::Ks2MissionFonts()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  BitmapFont* const before = game_SmallFont;
  for (const int width : {640, 800}) {
    const int height = width * 3 / 4;
    BitmapFont font{};
    char name[24];
    std::snprintf(name, sizeof name, "f_sml%i.pcx", width);
    ASSERT_EQ(font_Load(&font, name, 2, 0), 1);
    game_SmallFont = &font;
    GuardedFrame frame(width, height, 0);
    game_Screen = frame.screen;
    frame.Fill([&](int x, int y) { return uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 | 0x30; });
    ASSERT_EQ(hud_Load(width), 0);
    weather_SetWind(10, 270);
    std::strcpy(game_Setup.playerName, "Ann");
    hud_AddChatLine("Bob: over here", -1);
    hud_AddSystemLine("Gamma: 40", -1);
    chat_Questions.quitOpen = 1;
    hud_Draw(&frame.screen);
    ks2::testing::ExpectGolden(frame.View(), "hud_" + std::to_string(width));
    game_SmallFont = before;
    font_Free(&font);
    hud_ClearMessageLists();
    chat_Questions = {};
  }
  game_Screen = {};
}

// The demo's game string table in use and each width's mission font handed
// to `check`, as a mission of that width loads them.
void WithDemoTextsAndFonts(const std::function<void(int width, const BitmapFont& font)>& check) {
  for (const demo::PffFile& f : demo::Ks2StringTables()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  for (const demo::PffFile& f : demo::Ks2MissionFonts()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  TexttoolTable* const before = texttool_GameTable;
  texttool_GameTable = texttool_Load("ks2game.bin");
  ASSERT_NE(texttool_GameTable, nullptr);
  for (const int width : {640, 800}) {
    BitmapFont font{};
    char name[24];
    std::snprintf(name, sizeof name, "f_sml%i.pcx", width);
    ASSERT_EQ(font_Load(&font, name, 2, 0), 1);
    check(width, font);
    font_Free(&font);
  }
  texttool_GameTable = before;
}

// The demo's texts inside the HUD's fixed boxes stay within them in the
// mission font of each screen width (the lost-connection text once ran out
// of its box on both sides).
TEST_F(HudTest, DemoBoxTextsFitTheirBoxes) {
  const struct {
    const char* key;
    const char* after;  // what the box adds to the text at its longest
    int box;            // inner width on the 1024-wide virtual screen
  } boxes[] = {{"STROVER5", "", 404}, {"STROVER6", "", 404}, {"STROVER7", "", 404},
               {"STROVER53", " 100%", 300}, {"STROVER59", " 59:59", 500}};
  WithDemoTextsAndFonts([&](int width, const BitmapFont& font) {
    for (const auto& b : boxes) {
      const std::string text = std::string(texttool_GetGameString("Overlays", b.key)) + b.after;
      EXPECT_GT(text.size(), std::strlen(b.after)) << b.key;
      EXPECT_LE(font_GetTextWidth(&font, text.c_str()), b.box * width / 1024) << b.key << " at " << width;
    }
  });
}

// The weapon in hand is named centred under its icon, between the map's
// right edge and the carried item's icon, in the demo's layout of each
// width ("Carbine auto" once ran into the map).
TEST_F(HudTest, DemoGunNamesFitBetweenTheMapAndTheCarriedItem) {
  for (const demo::PffFile& f : demo::Ks2HudFiles()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  // The layout's points as hud.def fills them: the map's bottom-right
  // corner, the weapon name and the carried item's icon.
  constexpr int kMapRight = 8, kWeaponName = 13, kCarrying = 24;
  WithDemoTextsAndFonts([&](int width, const BitmapFont& font) {
    hud_Reset();
    ASSERT_EQ(hud_Load(width), 0);
    const int32_t centre = hud_Layout.x[kWeaponName];
    int named = 0;
    for (const HudGunName& gun : hud_GunNames) {
      if (!gun.name[0]) continue;
      ++named;
      const int32_t half = font_GetTextWidth(&font, gun.name) / 2 + 1;
      EXPECT_GT(centre - half, hud_Layout.x[kMapRight]) << gun.name << " at " << width;
      EXPECT_LT(centre + half, hud_Layout.x[kCarrying]) << gun.name << " at " << width;
    }
    EXPECT_GT(named, 40);
  });
}

}  // namespace
}  // namespace hud_checks
}  // namespace ks2
