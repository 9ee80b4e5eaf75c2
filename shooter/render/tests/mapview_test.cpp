// The map view: grid references, the scale of a view, the radar's flags,
// picking, the icon filter and colours, the left margin of icons, the
// contour rule over a made terrain, the conversion back to world units and
// the elevation ramp.
#include "shooter/render/mapview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace mapview_checks {
namespace {

constexpr int32_t U(int32_t units) { return units * 65536; }

struct Surface {
  int w, h;
  std::vector<uint32_t> colour;
  VirtualScreen screen{};
  Surface(int width, int height) : w(width), h(height), colour(static_cast<size_t>(width) * height, 0) {
    VScreenFrame frame{w, h, 0, colour.data(), nullptr};
    vscreen_Attach(&screen, &frame);
    vscreen_ResetClip(&screen);
  }
  uint32_t At(int x, int y) const { return colour[static_cast<size_t>(y) * w + x]; }
};

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    mapview_Reset();
    game_Setup = {};
    player_Local = {};
    game_Options.gpsIcon = 1;
    std::memset(&world_Tables, 0, sizeof world_Tables);
  }
  void TearDown() override {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    player_Local = {};
    mapview_Reset();
  }
  // An object in slot `slot` of a table.
  DCB* Place(WorldTable table, int slot, ItemDef* def, int32_t x, int32_t y) {
    DCB* d = world_Table(table) + slot;
    *d = {};
    d->itemIndex = 1;
    d->itemDef = def;
    d->x = x;
    d->y = y;
    d->mapIconKind = dcb_MapIconKind(*d);
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }
  static MapViewRequest Request(VirtualScreen* s, int32_t zoom, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                uint32_t show = 0) {
    MapViewRequest r{};
    r.screen = s;
    r.centreX = U(500);
    r.centreY = U(500);
    r.zoom = zoom;
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    r.show = show;
    return r;
  }
};

TEST_F(MapViewTest, GridReferences) {
  const struct {
    int32_t x, y;
    const char* text;
  } cases[] = {
      {U(-1000), U(1000), "A1"},   {U(-1000), U(901), "A1"},  {U(-1000), U(900), "A2"},
      {U(1599), U(1000), "Z1"},    {U(1600), U(1000), "AA1"}, {U(-1100), U(1000), "ZZ1"},
      {U(-1001), U(1000), "ZZ1"},  {U(-1000), U(1001), "A100"}, {U(500), U(-500), "P16"},
      {U(-1000) + 1, U(1000), "A1"},
  };
  for (const auto& c : cases) EXPECT_STREQ(map_GridReference(c.x, c.y), c.text) << c.x << " " << c.y;
}

TEST_F(MapViewTest, TheScaleFollowsTheZoomAndTheRadarShowsTheFirstFiveKinds) {
  Surface wide(1024, 768), narrow(640, 480);
  mapview_Draw(Request(&wide.screen, 0x4000, 0, 0, 1024, 768));
  EXPECT_EQ(mapview_State.scale, 0x4000);  // a quarter unit per virtual pixel
  EXPECT_EQ(mapview_State.show, 0x1Fu);
  EXPECT_EQ(mapview_State.radius, int64_t{0x4000} * 513);
  EXPECT_EQ(mapview_State.iconSize, 5);
  mapview_Draw(Request(&narrow.screen, 235929, 0, 0, 1024, 768, kMapShowTaken | kMapShowNames));
  EXPECT_EQ(mapview_State.scale, 235929 * 1024 / 640);
  EXPECT_NEAR(235929 / 65536.0, 3.6, 0.01);
  EXPECT_EQ(mapview_State.show, kMapShowTaken | kMapShowNames);
  EXPECT_EQ(mapview_State.screenX, 320);
  EXPECT_EQ(mapview_State.iconSize, 3);
}

TEST_F(MapViewTest, PickingTakesTheNearestBelowTheLimitAndTheEarlierOnATie) {
  DCB a{}, b{}, c{};
  mapview_State.iconCount = 3;
  mapview_State.icons[0] = {100, 100, 3, &a};
  mapview_State.icons[1] = {100 + 30, 100 + 10, 3, &b};  // 1000 away from (100, 100)
  mapview_State.icons[2] = {90, 90, 3, &c};
  EXPECT_EQ(mapview_PickNearest(100, 100), &a);
  EXPECT_EQ(mapview_PickNearest(95, 95), &a);  // a tie of a and c: the earlier
  EXPECT_EQ(mapview_PickNearest(130, 110), &b);
  EXPECT_EQ(mapview_PickNearest(70, 100 + 31), nullptr);  // 20^2 + 31^2 + ... none below 1000
  mapview_State.iconCount = 1;
  mapview_State.icons[0] = {0, 0, 3, &a};
  EXPECT_EQ(mapview_PickNearest(30, 10), nullptr);
  EXPECT_EQ(mapview_PickNearest(31, 5), &a);  // 961 + 25
}

TEST_F(MapViewTest, IconsUpToFortyPixelsLeftOfTheRectangleAreDrawnAndPickable) {
  Surface s(1024, 768);
  static ItemDef marker{};
  marker.type = 4;
  marker.id = 6013;
  // Rectangle 200..800 at one unit a pixel: centre (500, 400) on the screen.
  DCB* inside = Place(kMarkers, 0, &marker, U(500), U(500));
  DCB* left40 = Place(kMarkers, 1, &marker, U(500 - 340), U(500));
  DCB* left41 = Place(kMarkers, 2, &marker, U(500 - 341), U(500));
  DCB* below9 = Place(kMarkers, 3, &marker, U(500), U(500 - 209));
  mapview_Draw(Request(&s.screen, 0x10000, 200, 200, 800, 600));
  EXPECT_EQ(mapview_PickNearest(500, 400), inside);
  EXPECT_EQ(mapview_PickNearest(160, 400), left40);
  EXPECT_EQ(mapview_State.iconCount, 2);
  (void)left41;
  (void)below9;
  // Nothing is drawn outside the rectangle: the clip holds the shape.
  EXPECT_EQ(s.At(160, 400), 0u);
  EXPECT_EQ(s.screen.clipX1, 0);  // reset afterwards
}

TEST_F(MapViewTest, TheFilterAndTheColoursOfIcons) {
  Surface s(1024, 768);
  mapview_Draw(Request(&s.screen, 0x10000, 0, 0, 1024, 768));
  static ItemDef building{}, vehicle{}, waypoint{}, flag{}, person{}, thing{};
  building.type = 5;
  vehicle.type = 1;
  waypoint.type = 7;
  flag.type = 6, flag.id = 4035;
  person.type = 3;
  thing.type = 6, thing.id = 4001;
  static DCB me{};
  me = {};
  me.itemIndex = 1, me.itemDef = &person, me.team = 1, me.x = U(500), me.y = U(500);
  player_Local.person = &me;
  const struct {
    ItemDef* def;
    WorldTable table;
    int team;
    uint32_t flags;
    bool drawn;
    uint32_t colour;
  } cases[] = {
      {&building, kDecorations, 0, 0x1F, true, 0x00FF00},  {&building, kDecorations, 0, 0x1E, false, 0},
      {&vehicle, kItems, 2, 0x1F, true, 0xFF0000},         {&vehicle, kItems, 2, 0x1D, false, 0},
      {&waypoint, kWaypoints, 1, 0x1F, true, 0x1040FF},    {&waypoint, kWaypoints, 1, 0x17, false, 0},
      {&flag, kItems, 3, 0x1F, true, 0xFFFFFF00},          {&flag, kItems, 3, 0x0F, false, 0},
      {&person, kOrganics, 2, 0x1F, true, 0xFF0000},       {&person, kOrganics, 1, 0x1F, true, 0x00FF00},
      {&person, kOrganics, 1, 0x1B, false, 0},             {&thing, kItems, 4, 0x1F, true, 0xFFFF027F},
      {&thing, kItems, 9, 0x1F, true, 0x123456},
  };
  for (const auto& c : cases) {
    std::fill(s.colour.begin(), s.colour.end(), 0u);
    DCB* d = Place(c.table, 5, c.def, U(520), U(500));
    d->team = static_cast<int16_t>(c.team);
    mapview_State.iconCount = 0;
    EXPECT_EQ(mapview_DrawIcon(&s.screen, d, 6, c.flags, 0x123456), c.drawn ? 1 : 0) << c.def->type;
    // Kind 6, a square of half-side 5 around (532, 384).
    if (c.drawn) {
      EXPECT_EQ(s.At(532 - 5, 384), c.colour) << c.def->type << " team " << c.team;
    }
  }
  EXPECT_EQ(mapview_DrawIcon(&s.screen, &me, 5, 0x1F, 0), 1);
  EXPECT_EQ(s.At(512 + 5, 384), 0xFFFF8000u);
  EXPECT_EQ(mapview_DrawIcon(&s.screen, nullptr, 5, 0x1F, 0), 0);
}

TEST_F(MapViewTest, MapIconKindsByItem) {
  static ItemDef defs[9]{};
  const struct {
    int type, id, team, kind;
  } cases[] = {{5, 3000, 0, 6}, {2, 3001, 2, 6}, {1, 1000, 0, 2},  {7, 6005, 0, 3}, {4, 6013, 0, 3},
               {6, 4035, 0, 8}, {6, 4044, 2, 1}, {3, 5000, 1, 5},  {3, 5000, 2, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    defs[i].type = cases[i].type;
    defs[i].id = cases[i].id;
    DCB d{};
    d.itemDef = &defs[i];
    d.team = static_cast<int16_t>(cases[i].team);
    EXPECT_EQ(dcb_MapIconKind(d), cases[i].kind) << i;
  }
  DCB none{};
  EXPECT_EQ(dcb_MapIconKind(none), 0);
}

// The contour rule over a made terrain: a pixel keeps its colour only when
// its height band equals the band before it in the row (0 before the
// first) and the band one row further down.
TEST_F(MapViewTest, ContourLinesAndTheElevationRamp) {
  std::vector<uint8_t> bright(256);
  for (int i = 0; i < 256; ++i) bright[i] = static_cast<uint8_t>(255 - i);
  color_SetShadeRamps(bright.data(), bright.data());
  cmap_BuildElevationRamp();
  EXPECT_EQ(cmap_ElevationRamp[0], (255u / 2) << 24 | 255u << 8);
  EXPECT_EQ(cmap_ElevationRamp[255], 0u);
  EXPECT_EQ(cmap_ElevationRamp[100], (155u / 2) << 24 | 155u << 8);
  std::vector<uint16_t> height(1024 * 1024, 0);
  std::vector<uint32_t> colour(1024 * 1024, 0x00336699);
  // Band 1 east of x = 510 and north of y = 505 (rows of larger y).
  for (int y = 505; y < 1024; ++y)
    for (int x = 510; x < 1024; ++x) height[static_cast<size_t>(y) * 1024 + x] = 0x1000;
  const int32_t savedWater = terrain_Def.waterHeight;
  terrain_Def.waterHeight = 0;
  uint16_t* const savedHeight = terrain_State.height[0];
  uint32_t* const savedColour = terrain_State.colour[0];
  terrain_State.height[0] = height.data();
  terrain_State.colour[0] = colour.data();
  cmap_ElevationRamp[255] = 0xABCDEF;
  Surface s(1024, 768);
  // One unit a pixel; the view's centre (500, 500) at surface (512, 384).
  mapview_Draw(Request(&s.screen, 0x10000, 0, 0, 1024, 768, kMapShowTaken | kMapContours));
  const int xEdge = 512 + 10, yEdge = 384 - 5;  // world x 510 and world y 505
  EXPECT_EQ(s.At(xEdge - 1, yEdge - 20), 0x00336699u);
  EXPECT_EQ(s.At(xEdge, yEdge - 20), 0xABCDEFu);      // the band changes along the row
  EXPECT_EQ(s.At(xEdge + 1, yEdge - 20), 0x00336699u);
  EXPECT_EQ(s.At(xEdge + 30, yEdge), 0xABCDEFu);      // the row below is in band 0
  EXPECT_EQ(s.At(xEdge + 30, yEdge - 1), 0x00336699u);
  EXPECT_EQ(s.At(xEdge - 30, yEdge), 0x00336699u);
  // Elevation colouring takes the ramp by height >> 8.
  player_Local.mapElevation = 1;
  mapview_Draw(Request(&s.screen, 0x10000, 0, 0, 1024, 768));
  EXPECT_EQ(s.At(xEdge + 30, yEdge - 30), cmap_ElevationRamp[0x10]);
  EXPECT_EQ(s.At(xEdge - 30, yEdge - 30), cmap_ElevationRamp[0]);
  terrain_State.height[0] = savedHeight;
  terrain_State.colour[0] = savedColour;
  terrain_Def.waterHeight = savedWater;
  color_SetShadeRamps(nullptr, nullptr);
}

// Surface points come back as whole world units: x rounded up, y with its
// fraction cleared; a drawn icon's point comes back within K of it.
TEST_F(MapViewTest, ScreenPointsBackToWholeWorldUnits) {
  Surface s(640, 480);
  static ItemDef marker{};
  marker.type = 4;
  for (const int32_t zoom : {0x4000, 0x10000, 235929, 0x80000}) {
    mapview_Reset();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    DCB* d = Place(kMarkers, 0, &marker, U(500) + U(37) / 3, U(500) - U(12) / 7);
    mapview_Draw(Request(&s.screen, zoom, 0, 0, 1024, 768));
    ASSERT_EQ(mapview_State.iconCount, 1) << zoom;
    int32_t x = mapview_State.icons[0].x, y = mapview_State.icons[0].y;
    mapview_ScreenToWorld(&s.screen, &x, &y);
    EXPECT_EQ(x & 0xFFFF, 0) << zoom;
    EXPECT_EQ(y & 0xFFFF, 0) << zoom;
    const int64_t k = mapview_State.scale;
    EXPECT_LE(std::llabs(int64_t{x} - d->x), k + 0x10000) << zoom;
    EXPECT_LE(std::llabs(int64_t{y} - d->y), k + 0x10000) << zoom;
  }
  // The rounding itself: 3 pixels left of the centre at K = 0x6666.
  mapview_Draw(Request(&s.screen, 0x4000, 0, 0, 1024, 768));
  int32_t x = 320 - 3, y = 240 + 3;
  mapview_ScreenToWorld(&s.screen, &x, &y);
  EXPECT_EQ(x, U(500) - U(2));  // 3 x 0x6666 = 0x13332 units, rounded up to 2
  EXPECT_EQ(y, U(500) + ((-3 * 0x6666) & ~0xFFFF));
}

}  // namespace
}  // namespace mapview_checks
}  // namespace ks2
