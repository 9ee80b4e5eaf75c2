// The mission view's composition: the draw lists and the culling behind
// the terrain, the full-screen effects, the sound table, and the hardware
// path against a recording descriptor.
#include "shooter/render/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shooter/menus/font.h"
#include "shooter/render/commands.h"
#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/rast.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/tests/rast_fixture.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/round.h"
#include "shooter/world/weapons.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/tests/image_tools.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace ks2 {
namespace compose_checks {
namespace {

constexpr int32_t kUnit = 0x10000;

// A frame with its own colour and depth planes, the mission screen bound to
// it and `view_Main` over it from a camera at the origin looking along +x.
struct Scene {
  int width, height;
  std::vector<uint32_t> colour, depth;
  explicit Scene(int w = 320, int h = 240, int top = 0, int bottom = -1)
      : width(w), height(h), colour(size_t(w) * size_t(h), 0), depth(size_t(w) * size_t(h), 0xFFFFFFFF) {
    CameraDescription c = view_CameraOverSurface(Placement{}, reinterpret_cast<uint8_t*>(colour.data()),
                                                 reinterpret_cast<uint8_t*>(depth.data()), w, h, w * 4, 90);
    c.y1 = top;
    c.y2 = bottom < 0 ? h - 1 : bottom;
    view_Setup(&view_Main, c);
    VScreenFrame frame{w, h, 0, colour.data(), depth.data()};
    vscreen_Attach(&game_Screen, &frame);
  }
  uint32_t& Pixel(int x, int y) { return colour[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t& Depth(int x, int y) { return depth[size_t(y) * size_t(width) + size_t(x)]; }
};

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    world_Reset();
    saved_ = terrain_Def;
    terrain_Def.fogLevel = 0;
    terrain_Def.waterHeight = 0;
    ModeTable.currentDriver = 0;
    rast_Library = nullptr;
    view_DamageFlash = 0;
    rasttest::HardwareCalls().clear();
    for (int32_t& b : terrain_Render.rowBound) b = kTerrainOpenBound;
    view_NearList.count = view_FarList.count = view_PeopleList.count = 0;
    mesh_BeginFrame(Vec3{}, 0, 0);  // no polygons left from before
  }
  void TearDown() override {
    terrain_Def = saved_;
    ModeTable.currentDriver = 0;
    rast_Library = nullptr;
    rast_SetHardwarePass(0);
    view_DamageFlash = 0;
    world_Reset();
    VScreenFrame none{0, 0, 0, nullptr, nullptr};
    vscreen_Attach(&game_Screen, &none);
  }
  TerrainDef saved_{};
};

// ---- Draw lists ------------------------------------------------------------------

struct Thing {
  Model model;
  ItemDef def{};
};

DCB* Place(WorldTable table, int index, Thing* thing, int32_t x, int32_t y, int32_t z, int32_t radius, int kind) {
  DCB* d = world_Table(table) + index;
  *d = DCB{};
  d->itemIndex = 1;
  thing->def.type = kind;
  thing->model.header.radius = radius;
  d->itemDef = &thing->def;
  d->model = &thing->model;
  d->x = x, d->y = y, d->z = z;
  world_Tables.count[table] = std::max(world_Tables.count[table], index + 1);
  return d;
}

const DrawList* ListOf(const DCB* d) {
  for (const DrawList* l : {&view_NearList, &view_FarList, &view_PeopleList})
    for (int32_t i = 0; i < l->count; ++i)
      if (l->entries[size_t(i)].dcb == d) return l;
  return nullptr;
}

TEST_F(ComposeTest, ObjectsGoToTheirLists) {
  Scene scene;
  const struct {
    const char* name;
    int fog;
    double forward;  // units ahead
    double radius;
    int kind;
    const DrawList* want;
  } cases[] = {
      {"large and near", 0, 5, 4, 6, &view_NearList},
      {"large but 310 units off", 0, 310, 250, 6, &view_FarList},
      {"small and near", 0, 20, 0.2, 6, &view_FarList},
      {"a person, however near", 0, 3, 2, 3, &view_PeopleList},
      {"behind the camera", 0, -20, 1, 6, nullptr},
      {"in the fog's range", 6, 100, 50, 6, &view_FarList},
      {"within the 256 units' margin", 6, 310, 300, 6, &view_FarList},
      {"past the margin", 6, 330, 300, 6, nullptr},
      {"a person past the fog", 6, 70, 1, 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terrain_Def.fogLevel = c.fog;
    Thing thing;
    DCB* d = Place(kItems, 3, &thing, int32_t(c.forward * kUnit), 0, 0, int32_t(c.radius * kUnit), c.kind);
    view_GatherObjects();
    EXPECT_EQ(ListOf(d), c.want);
    *d = DCB{};
  }
  terrain_Def.fogLevel = 0;
  EXPECT_EQ(view_GatherRange(), 0xFF00000);
  terrain_Def.fogLevel = 6;
  EXPECT_EQ(view_GatherRange(), 1 << 22);
  terrain_Def.fogLevel = 0;
  // Rounds in flight go to the far list with their screen position.
  Thing bullet;
  DCB& round = round_Ring.rounds[7];
  round = DCB{};
  round.itemIndex = 1, round.life = 5, round.model = &bullet.model;
  bullet.model.header.radius = 0x1000;
  round.x = 40 * kUnit;
  view_GatherObjects();
  ASSERT_EQ(ListOf(&round), &view_FarList);
  const DrawEntry& e = view_FarList.entries[size_t(view_FarList.count - 1)];
  EXPECT_EQ(e.screenX, scene.width / 2);
  EXPECT_NEAR(e.depth, 40 * kUnit, 16);
  round.life = 0;
  view_GatherObjects();
  EXPECT_EQ(ListOf(&round), nullptr);
  round = DCB{};
}

// A person gathered for drawing takes the item of the weapon it holds now,
// and drops the one of a weapon it held before.
TEST_F(ComposeTest, PeopleGatheredHoldTheItemOfTheirWeapon) {
  Scene scene;
  ItemDef defs[3]{};
  itemdef_SetTable(defs, 3);
  const WeaponName saved = weapon_Names[6];
  weapon_Names[6].itemIndex[1] = 2;  // the weapon as others see it
  Thing thing;
  DCB* person = Place(kOrganics, 0, &thing, 5 * kUnit, 0, 0, kUnit, 3);
  person->weapon = 6;
  view_GatherObjects();
  EXPECT_EQ(person->weaponItem, &defs[2]);
  person->weapon = 0;
  view_GatherObjects();
  EXPECT_EQ(person->weaponItem, nullptr);
  *person = DCB{};
  weapon_Names[6] = saved;
  itemdef_SetTable(nullptr, 0);
}

// A hill across the lower rows of the depth plane, 50 units off: an object
// 100 units off is hidden when its top row lies on the hill and drawn whole
// when any pixel of its top row shows above it.
TEST_F(ComposeTest, ObjectsBehindAHillAreCulled) {
  Scene scene;
  for (int y = 40; y < scene.height; ++y)
    for (int x = 0; x < scene.width; ++x) scene.Depth(x, y) = 50 * kUnit;
  Thing thing;
  DCB* d = Place(kItems, 0, &thing, 0, 0, 0, kUnit, 6);
  const struct {
    const char* name;
    int16_t x, y;
    int32_t radius;  // pixels
    uint32_t flags;
    int32_t depth;
    int32_t rowBound;  // the terrain's bound of the top row
    bool visible;
  } cases[] = {
      {"top row on the hill", 50, 60, 10, 0, 100 * kUnit, kTerrainOpenBound, false},
      {"top row pokes above", 50, 45, 10, 0, 100 * kUnit, kTerrainOpenBound, true},
      {"tall: four times as high", 50, 60, 8, kDcbLifted, 100 * kUnit, kTerrainOpenBound, true},
      {"nearer than the hill", 50, 60, 10, 0, 30 * kUnit, kTerrainOpenBound, true},
      {"farther than the row's bound", 50, 45, 10, 0, 100 * kUnit, 90 * kUnit, false},
      {"at the eye", 50, 60, 10, 0, 4096, kTerrainOpenBound, true},
      {"beside the viewport", -30, 60, 10, 0, 30 * kUnit, kTerrainOpenBound, false},
      {"below the viewport", 50, 300, 10, 0, 30 * kUnit, kTerrainOpenBound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d->flags = c.flags;
    const int32_t top = std::max(c.y - c.radius * (c.flags & kDcbLifted ? 4 : 1), 0);
    if (top < kViewMaxRows) terrain_Render.rowBound[top] = c.rowBound;
    DrawEntry e{d, 0, c.radius << 16, 0, c.x, c.y, c.depth};
    EXPECT_EQ(view_IsAboveHorizon(e), c.visible ? 1 : 0);
    view_FarList.count = 1;
    view_FarList.entries[0] = e;
    view_PeopleList.count = 0;
    view_CullHidden();
    EXPECT_EQ(view_FarList.entries[0].dcb != nullptr, c.visible);
    if (top < kViewMaxRows) terrain_Render.rowBound[top] = kTerrainOpenBound;
  }
}

// ---- Effects ---------------------------------------------------------------------

int Ch(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

TEST_F(ComposeTest, EffectsAsOneTable) {
  // Three hits: 120, 240, 255; at 255 red is kept times 255/256 and green
  // and blue cleared, over the viewport rows only.
  {
    Scene scene(64, 48, 8, 39);
    std::fill(scene.colour.begin(), scene.colour.end(), 0xFFC8C8C8u);
    std::vector<int32_t> levels;
    for (int i = 0; i < 3; ++i) view_AddDamageFlash(), levels.push_back(view_DamageFlash);
    EXPECT_EQ(levels, (std::vector<int32_t>{120, 240, 255}));
    view_ApplyDamageFlash(&game_Screen);
    EXPECT_EQ(scene.Pixel(10, 20), 0xFEC70000u);
    EXPECT_EQ(scene.Pixel(10, 5), 0xFFC8C8C8u);
    EXPECT_EQ(scene.Pixel(10, 40), 0xFFC8C8C8u);
    view_DamageFlash = 0;
    view_ApplyDamageFlash(&game_Screen);
    EXPECT_EQ(scene.Pixel(10, 20), 0xFEC70000u);
  }
  // Rows further apart than width x 4 bytes (a frame narrower than its
  // mode): each row is tinted over its width, nothing between them.
  {
    std::vector<uint32_t> frame(size_t(80) * 48, 0xFFC8C8C8u);
    VScreenFrame desc{64, 48, 80 * 4, frame.data(), nullptr};
    vscreen_Attach(&game_Screen, &desc);
    view_TintRows(&game_Screen, 8, 40, 0xFFFF0000u);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 80; ++x)
        ASSERT_EQ(frame[size_t(y) * 80 + size_t(x)], y >= 8 && y < 40 && x < 64 ? 0xFEC70000u : 0xFFC8C8C8u)
            << x << "," << y;
  }
  // The camera exactly at the water level counts as under water.
  {
    ViewRecord v{};
    terrain_Def.waterHeight = 3 * kUnit;
    for (const auto& [z, under] : {std::pair{3 * kUnit, 1}, {3 * kUnit + 1, 0}, {-kUnit, 1}}) {
      v.z = z;
      EXPECT_EQ(view_UnderWater(v), under) << z;
    }
    terrain_Def.waterHeight = 0;
    v.z = -kUnit;
    EXPECT_EQ(view_UnderWater(v), 0) << "no water";
  }
  // Fog against a double-precision reference; the factor saturates, so a
  // pixel far past the fog's reach stays in the fog.
  {
    Scene scene(128, 64);
    std::mt19937 rng(3);
    for (uint32_t& p : scene.colour) p = rng() & 0xFFFFFF;
    for (uint32_t& d : scene.depth) d = rng() >> (rng() % 12);
    const std::vector<uint32_t> before = scene.colour;
    terrain_Def.fogLevel = 5;
    terrain_Def.fogColor = 0x8090A0;
    view_ApplyFog(view_Main);
    for (size_t i = 0; i < before.size(); ++i) {
      const double f = std::min(255.0, std::floor(scene.depth[i] / std::pow(2.0, 13)));
      for (int shift : {0, 8, 16}) {
        const double c = Ch(before[i], shift), fog = Ch(0x8090A0, shift);
        ASSERT_NEAR(Ch(scene.colour[i], shift), c + f * (fog - c) / 256.0, 1.0) << i;
      }
    }
    terrain_Def.fogLevel = 1;
    scene.Pixel(0, 0) = 0;
    scene.Depth(0, 0) = 256 * kUnit;  // a masked factor would wrap back to 0 here
    view_ApplyFog(view_Main);
    EXPECT_EQ(scene.Pixel(0, 0), 0x7F8F9Fu);
    terrain_Def.fogLevel = 0;
    scene.Pixel(1, 1) = 0x123456;
    view_ApplyFog(view_Main);
    EXPECT_EQ(scene.Pixel(1, 1), 0x123456u) << "no fog pass without fog";
  }
  // The underwater tint: half the pixel and half the water.
  {
    Scene scene(16, 16);
    std::fill(scene.colour.begin(), scene.colour.end(), 0xFF0080u);
    view_TintUnderwater(view_Main, 0x2040FF, 128);
    EXPECT_EQ(scene.Pixel(3, 3), uint32_t(126 + 16) << 16 | uint32_t(0 + 32) << 8 | uint32_t(63 + 127));
  }
  // Night vision keeps green only, quadrupled with saturation, inside the
  // ellipse.
  {
    Scene scene(640, 480);
    std::fill(scene.colour.begin(), scene.colour.end(), 0x00A03080u);
    view_NightVision();
    EXPECT_EQ(scene.Pixel(320, 240), 0x00C000u);
    EXPECT_EQ(scene.Pixel(320 + 190, 240), 0x00C000u);
    EXPECT_EQ(scene.Pixel(320 + 210, 240), 0x00A03080u);
    EXPECT_EQ(scene.Pixel(320, 239 - 101), 0x00A03080u);  // the viewport's middle row is 239
    EXPECT_EQ(scene.Pixel(0, 0), 0x00A03080u);
    // The ellipse rows against the textbook midpoint circle of radius
    // n = width x 100 / 640: from the top, step right and move down a row
    // whenever the midpoint between the two candidates lies outside.
    const VisionEllipse& e = view_Ellipse();
    ASSERT_EQ(e.n, 100);
    std::vector<int> want(size_t(2 * e.n + 1), 0);
    const auto widen = [&](int row, int half) {
      int& w = want[size_t(e.n + row)];
      w = std::max(w, half);
    };
    for (int x = 0, y = e.n; x <= y; ++x) {
      widen(y, x), widen(-y, x), widen(x, y), widen(-x, y);
      if ((x + 1.0) * (x + 1.0) + (y - 0.5) * (y - 0.5) - double(e.n) * e.n > 0) --y;
    }
    for (int i = -e.n; i <= e.n; ++i) EXPECT_EQ(e.halfWidth[size_t(e.n + i)], want[size_t(e.n + i)]) << i;
    EXPECT_EQ(e.halfWidth[size_t(e.n)], 100);
  }
}

// The passes work several pixels at a time: every pixel of a viewport that
// starts and ends off the step (and of rows of an odd width) must come out
// exactly as its channel formula says, alpha byte included, and nothing
// outside it may change.
TEST_F(ComposeTest, PassesGiveEachPixelItsFormula) {
  enum Pass { kFog, kUnderwater, kRowTint };
  struct Case {
    Pass pass;
    int32_t level;    // fog level, water weight
    uint32_t colour;  // fog, water or tint colour
  };
  const Case cases[] = {{kFog, 1, 0x8090A0}, {kFog, 6, 0xFF00FF}, {kFog, 23, 0x000000},     {kUnderwater, 128, 0x2040FF},
                        {kUnderwater, 0, 0xFFFFFF}, {kUnderwater, 255, 0xFF10FF}, {kRowTint, 0, 0xFFFF4040},
                        {kRowTint, 0, 0x80FFFFFF}};
  const int w = 37, h = 9, x1 = 3, x2 = 33, y1 = 1, y2 = 7;
  for (const Case& k : cases) {
    Scene scene(w, h);
    CameraDescription c = view_CameraOverSurface(Placement{}, reinterpret_cast<uint8_t*>(scene.colour.data()),
                                                 reinterpret_cast<uint8_t*>(scene.depth.data()), w, h, w * 4, 90);
    c.x1 = x1, c.x2 = x2, c.y1 = y1, c.y2 = y2;
    view_Setup(&view_Main, c);
    std::mt19937 rng(11);
    for (uint32_t& p : scene.colour) p = rng();
    for (uint32_t& d : scene.depth) d = rng() >> (rng() % 24);
    const std::vector<uint32_t> before = scene.colour;
    terrain_Def.fogLevel = k.pass == kFog ? k.level : 0;
    terrain_Def.fogColor = k.colour;
    if (k.pass == kFog) view_ApplyFog(view_Main);
    if (k.pass == kUnderwater) view_TintUnderwater(view_Main, k.colour, k.level);
    if (k.pass == kRowTint) view_TintRowsSoftware(&game_Screen, y1, y2 + 1, k.colour);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + size_t(x);
        const bool inRows = y >= y1 && y <= y2, inside = inRows && x >= x1 && x <= x2;
        uint32_t want = before[i];
        if (k.pass == kRowTint && inRows) {
          want = 0;
          for (int s : {0, 8, 16, 24}) want |= uint32_t(Ch(before[i], s) * Ch(k.colour, s) / 256) << s;
        } else if (k.pass != kRowTint && inside) {
          want &= 0xFF000000;
          const int f = k.pass == kFog ? int(std::min<uint32_t>(255, scene.depth[i] >> std::min(k.level + 8, 31))) : 0;
          for (int s : {0, 8, 16}) {
            const int v = Ch(before[i], s), to = Ch(k.colour, s);
            const int out = k.pass == kFog ? v + int(std::floor(f * (to - v) / 256.0))
                                           : std::min(255, v * (255 - k.level) / 256 + to * k.level / 256);
            want |= uint32_t(out) << s;
          }
        }
        ASSERT_EQ(scene.colour[i], want) << "case " << (&k - cases) << " at " << x << "," << y;
      }
  }
  terrain_Def.fogLevel = 0;
}

TEST_F(ComposeTest, SoundSetTable) {
  ItemDef def{};
  DCB d{};
  d.itemDef = &def;
  const struct {
    int set, slot;
    int32_t id;
  } cases[] = {
      {0, 5, 0},    {1, 0, 0},    {1, 1, 150},  {1, 11, 160}, {2, 1, 161},  {11, 7, 266},
      {11, 8, 237}, {11, 9, 268}, {12, 11, 281}, {13, 6, 0},  {13, 7, 401}, {14, 11, 415},
      {15, 9, 423}, {16, 1, 700}, {18, 11, 732}, {19, 1, 740}, {21, 11, 772}, {21, 12, 0},
      {22, 0, 0},   {1, -1, 0},   {-1, 13, 0},
  };
  for (const auto& c : cases) {
    def.soundSet = c.set;
    EXPECT_EQ(dcb_SoundId(&d, c.slot), c.id) << c.set << " " << c.slot;
  }
  d.itemDef = nullptr;
  EXPECT_EQ(dcb_SoundId(&d, 3), 0);
  EXPECT_EQ(dcb_SoundId(nullptr, 3), 0);
  dcb_PlaySound(nullptr, 3);  // nothing to play, nothing to crash
}

// A waypoint post: a green line from the waypoint's foot up by the
// projected height of 1.0 unit, for waypoints with a sender and a name.
TEST_F(ComposeTest, WaypointPostsStandOnTheirWaypoints) {
  const struct {
    const char* name;
    int16_t sender;
    const char* label;
    double forward;
    int post;  // pixels high, 0 none
  } cases[] = {
      {"a sent waypoint", 3, "WP", 10, 16},
      {"twice as far", 3, "WP", 20, 8},
      {"no sender", 0, "WP", 10, 0},
      {"no name", 3, "", 10, 0},
      {"behind the camera", 3, "WP", -10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;  // 320 x 240: focal length 160
    DCB& w = world_Table(kWaypoints)[5];
    w = DCB{};
    w.itemIndex = 1;
    w.spawnNumber = c.sender;
    std::snprintf(w.name, sizeof w.name, "%s", c.label);
    w.x = int32_t(c.forward * kUnit);
    vscreen_ResetClip(&game_Screen);
    view_DrawWaypointMarkers();
    int green = 0, top = 240;
    for (int y = 0; y < 240; ++y)
      if (scene.Pixel(160, y) == 0xFF00FF00u) ++green, top = std::min(top, y);
    EXPECT_NEAR(green, c.post ? c.post + 1 : 0, c.post ? 1 : 0);
    if (c.post) {
      EXPECT_NEAR(top, 120 - c.post, 1);
    }
    w = DCB{};
  }
}

// Name tags over the local player's team mates, in the small mission font
// and the HUD green, 25 virtual lines above the projected point; mode 2 puts
// the marker glyph there instead; the game option 0x400 turns them off.
class NameTagTest : public testing::FilesTest {
 protected:
  void SetUp() override {
    testing::FilesTest::SetUp();
    math_InitSineTable();
    world_Reset();
    const std::vector<demo::PffFile> fonts = demo::Ks2MissionFonts();
    for (const demo::PffFile& f : fonts)
      if (f.name == "f_sml640.pcx") testing::WriteBytes(f.name, f.data);
    ASSERT_EQ(font_Load(&font_, "f_sml640.pcx", 2, 0), 1);
    game_SmallFont = &font_;
  }
  void TearDown() override {
    game_SmallFont = nullptr;
    font_Free(&font_);
    input_State.nameTags = 0;
    game_Setup.gameFlags = 0;
    player_Local.person = nullptr;
    world_Reset();
    VScreenFrame none{0, 0, 0, nullptr, nullptr};
    vscreen_Attach(&game_Screen, &none);
    testing::FilesTest::TearDown();
  }
  BitmapFont font_{};
};

TEST_F(NameTagTest, TeamMatesAreNamed) {
  AiState ai{};
  DCB me{}, mate{}, foe{};
  me.team = mate.team = 1;
  foe.team = 2;
  for (DCB* d : {&me, &mate, &foe}) d->ai = &ai;
  std::snprintf(mate.name, sizeof mate.name, "%s", "Mate");
  std::snprintf(foe.name, sizeof foe.name, "%s", "Foe");
  std::snprintf(me.name, sizeof me.name, "%s", "Me");
  mate.x = foe.x = 20 * kUnit;
  foe.y = 3 * kUnit;
  player_Local.person = &me;
  const struct {
    const char* name;
    int mode;
    int32_t flags;
    bool drawn;
  } cases[] = {{"names", 1, 0, true}, {"markers", 2, 0, true}, {"turned off by the game", 1, 0x400, false}};
  std::vector<uint32_t> named;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(640, 480);
    vscreen_ResetClip(&game_Screen);
    input_State.nameTags = c.mode;
    game_Setup.gameFlags = c.flags;
    view_PeopleList.count = 0;
    for (DCB* d : {&me, &mate, &foe}) view_PeopleList.entries[size_t(view_PeopleList.count++)] = {d, 0, 0x100000, 0, 0, 0, 0};
    view_DrawNameTags();
    // The mate stands at the view's centre: the text is centred on column
    // 320, its top 25 virtual lines (15 pixels) above row 240.
    int green = 0, left = 640, right = 0, top = 480;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if ((scene.Pixel(x, y) & 0xFFFFFF) == 0x00FF00) {
          ++green;
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
        }
    EXPECT_EQ(green > 0, c.drawn);
    if (c.drawn) {
      EXPECT_NEAR((left + right) / 2.0, 320, 2);
      EXPECT_NEAR(top, 240 - 15, 2);
      named.push_back(uint32_t(green));
    }
  }
  ASSERT_EQ(named.size(), 2u);
  EXPECT_NE(named[0], named[1]) << "a name and a marker glyph differ";
}

// ---- The hardware display --------------------------------------------------------

struct HardwareScreen {
  std::vector<uint32_t> colour, depth;
  int width, height;
  std::vector<std::string> events;
};
HardwareScreen* g_hardware = nullptr;

TEST_F(ComposeTest, HardwareFrameCopiesTheColourRowsAndTheViewportsDepthRows) {
  Scene scene(64, 48, 8, 39);
  std::mt19937 rng(5);
  for (uint32_t& p : scene.colour) p = rng();
  for (uint32_t& d : scene.depth) d = rng();
  HardwareScreen hw{std::vector<uint32_t>(96 * 48, 0xDEADBEEF), std::vector<uint32_t>(96 * 48, 0xDEADBEEF), 96, 48, {}};
  g_hardware = &hw;
  RastmillDescriptor d = rasttest::RecordingDescriptor();
  d.lockColour = [](RastmillSurface* s) {
    g_hardware->events.push_back("lock colour");
    *s = {g_hardware->colour.data(), g_hardware->width * 4, g_hardware->width, g_hardware->height};
    return 0;
  };
  d.unlockColour = [] { g_hardware->events.push_back("unlock colour"); };
  d.lockDepth = [](RastmillSurface* s) {
    g_hardware->events.push_back("lock depth");
    *s = {g_hardware->depth.data(), g_hardware->width * 4, g_hardware->width, g_hardware->height};
    return 0;
  };
  d.unlockDepth = [] { g_hardware->events.push_back("unlock depth"); };
  d.present = [] { g_hardware->events.push_back("present"); };
  rast_Library = &d;
  const int32_t savedWidth = ModeTable.pictureWidth;
  ModeTable.pictureWidth = 64;
  // The software display hands nothing to the library.
  game_ComposeHardwareFrame();
  EXPECT_TRUE(hw.events.empty());
  ModeTable.currentDriver = 2;
  game_ComposeHardwareFrame();
  game_PresentFrame();
  EXPECT_EQ(hw.events, (std::vector<std::string>{"lock colour", "unlock colour", "lock depth", "unlock depth",
                                                 "present"}));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 96; ++x) {
      const size_t at = size_t(y) * 96 + size_t(x);
      EXPECT_EQ(hw.colour[at], x < 64 ? scene.Pixel(x, y) : 0xDEADBEEF) << x << "," << y;
      EXPECT_EQ(hw.depth[at], x < 64 && y >= 8 && y <= 39 ? scene.Depth(x, y) : 0xDEADBEEF) << x << "," << y;
    }
  ModeTable.pictureWidth = savedWidth;
  g_hardware = nullptr;
}

TEST_F(ComposeTest, HardwarePassesDrawInOrderWithTheirFlags) {
  Scene scene(64, 48, 8, 39);
  RastmillDescriptor d = rasttest::RecordingDescriptor();
  rast_Library = &d;
  std::vector<rasttest::HardwareCall>& calls = rasttest::HardwareCalls();
  // Nothing in the software display.
  view_RenderHardware(0, 2.0f, 2.0f, 1.0f, &view_Main, 0);
  EXPECT_TRUE(calls.empty());
  ModeTable.currentDriver = 2;
  // A tracer in flight, the camera under water: the tracer, then the tint.
  round_Tracers.records[0] = Tracer{10 * kUnit, -kUnit, 0, 20 * kUnit, kUnit, 0, 1000, 0xFFFF00};
  terrain_Def.waterHeight = kUnit;
  terrain_State.waterColour = 0x204060;
  view_RenderHardware(0, 2.0f, 2.0f, 1.0f, &view_Main, 0);
  round_Tracers.records[0] = Tracer{};
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, 'l');
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(calls[size_t(i)].kind, 'c');
    EXPECT_EQ(calls[size_t(i)].colour, 0x604020u);  // in the library's blue, green, red order
    EXPECT_EQ(calls[size_t(i)].flags, 0x30020000u);
    EXPECT_EQ(calls[size_t(i)].a.colour, 0x80FFFFFFu);
  }
  // The two triangles cover the viewport (1/128 pixels).
  EXPECT_EQ(calls[1].a.y, 8 * 128);
  EXPECT_EQ(calls[1].c.y, 40 * 128);
  EXPECT_EQ(calls[1].c.x, 64 * 128);
  calls.clear();
  // The flash as a blended rectangle: alpha 255 - green, at most 192.
  view_DamageFlash = 240;
  view_ApplyDamageFlash(&game_Screen);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, 0x30020001u);
  EXPECT_EQ(calls[0].colour, 255u);
  EXPECT_EQ(calls[0].a.colour, 0xC0FFFFFFu);
  view_DamageFlash = 30;
  calls.clear();
  view_ApplyDamageFlash(&game_Screen);
  EXPECT_EQ(calls[0].a.colour, 0x1EFFFFFFu);
  calls.clear();
  // Night vision: a fan of 34 triangles, each drawn twice, in green.
  view_NightVisionHardware();
  ASSERT_EQ(calls.size(), 68u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.colour, 0x00FF00u);
    EXPECT_EQ(c.flags, 0x30080000u);
  }
  EXPECT_EQ(scene.Pixel(5, 5), 0u) << "nothing drawn in software";
}

}  // namespace
}  // namespace compose_checks
}  // namespace ks2
