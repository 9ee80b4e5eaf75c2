// The mini-map, the map view panel, the picture objects and the facing
// marker sets, on the test view over the demo image archive.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/lib/hf4_images.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"

namespace hf4::testing {
namespace map_panels_checks {
namespace {

class MapPanels : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    auto bytes = demo::ImageArchiveBytes(demo::Hf4DemoPictures());
    const uint64_t size = bytes.size();
    ASSERT_EQ(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), 1);
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 0;
    savedSides_ = Sides;
    for (BattleSide& side : Sides) side = BattleSide{};
    BattleViewGeometry& g = GetViewGeometry();
    g.view = {0, 0, 800, 600};
    g.visible = {400, 300, 1200, 900};
  }
  void TearDown() override {
    ReleaseMapPanels();
    Sides = savedSides_;
    FreeImageArchive();
    ViewTest::TearDown();
  }
  Team& AddTeam(int side, int tile) {
    Team t;
    t.side = static_cast<int8_t>(side);
    t.index = static_cast<int16_t>(Sides[size_t(side)].teams.size());
    t.kind = 3;
    t.position = {static_cast<int16_t>(tile), 5};
    std::snprintf(t.displayName.data(), t.displayName.size(), "Team %d", int(t.index));
    Sides[size_t(side)].teams.push_back(t);
    Sides[size_t(side)].teamCount = static_cast<int16_t>(Sides[size_t(side)].teams.size());
    return Sides[size_t(side)].teams.back();
  }
  std::array<BattleSide, 2> savedSides_;
};

std::vector<uint16_t> PortPixels(DrawPort* port, const plat::Rect& r) {
  std::vector<uint16_t> out;
  if (!qd_LockPortPixels(port)) return out;
  SurfaceWrapper& s = port->surface;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(s.pixels[y * (s.pitch / 2) + x]);
  qd_UnlockPortPixels(port);
  return out;
}

uint16_t PortPixel(DrawPort* port, int x, int y) { return PortPixels(port, {x, y, x + 1, y + 1}).at(0); }

TEST(MiniMapGeometry, SizeAndScaleFollowTheLongerSide) {
  const struct {
    int columns, rows, width, height;
  } cases[] = {{74, 30, 160, 64}, {74, 74, 160, 160}, {30, 60, 80, 160}, {40, 40, 160, 160}};
  for (const auto& c : cases) {
    float scale = 0;
    int w = 0, h = 0;
    MiniMapSize(c.columns, c.rows, &scale, &w, &h);
    EXPECT_EQ(w, c.width) << c.columns << " x " << c.rows;
    EXPECT_EQ(h, c.height) << c.columns << " x " << c.rows;
  }
  float scale = 0;
  int w = 0, h = 0;
  MiniMapSize(74, 30, &scale, &w, &h);
  EXPECT_FLOAT_EQ(scale, 160.0f / 2960.0f);
}

TEST_P(MapPanels, MiniMapDocksDragsAndScrolls) {
  Map.columns = 74;
  Map.rows = 30;
  GetViewGeometry().mapWidth = 74 * 40;
  GetViewGeometry().mapHeight = 30 * 40;
  CreateMiniMapPanel();
  MiniMapPanel* mini = GetMiniMapPanel();
  ASSERT_NE(mini, nullptr);
  mini->shown = true;  // the "InsetMap" setting
  EXPECT_EQ(mini->frameRect, (plat::Rect{0, 0, 168, 72}));
  EXPECT_EQ(mini->screenRect, (plat::Rect{0, 600 - 72, 168, 600})) << "docked at the view's lower left";
  EXPECT_TRUE(MiniMapContains(10, 590));
  EXPECT_FALSE(MiniMapContains(10, 500));

  // A click on the frame left of the picture scrolls to column 0.
  ASSERT_TRUE(MiniMapClick(1, 600 - 30, 0));
  EXPECT_EQ(GetViewGeometry().visible.left, 0);
  // A click on the picture's right end scrolls to the last columns.
  ASSERT_TRUE(MiniMapClick(167, 600 - 30, 0));
  EXPECT_EQ(GetViewGeometry().visible.right, 74 * 40);
  EXPECT_FALSE(MiniMapClick(300, 300, 0)) << "outside the panel";

  // Dragging: the panel follows by its centre while it fits in the view.
  mini->FollowCursor(400, 300);
  EXPECT_EQ(mini->screenRect, (plat::Rect{316, 264, 484, 336}));
  mini->FollowCursor(30, 300);
  EXPECT_EQ(mini->screenRect, (plat::Rect{316, 264, 484, 336})) << "would leave the view: stays";
  mini->FollowCursor(84, 300);
  EXPECT_EQ(mini->screenRect.left, 0);

  // Docking after a layout change: a panel on the bottom edge follows it.
  mini->FollowCursor(300, 600 - 36);
  mini->Redraw(false, false);
  EXPECT_TRUE(mini->docked);
  GetViewGeometry().view.bottom = 500;
  mini->Dock();
  EXPECT_EQ(mini->screenRect.bottom, 500);
}

TEST_P(MapPanels, MiniMapMarksOwnTeamsAndOnlyShowsTheEnemyOnceStarted) {
  Map.columns = 40;
  Map.rows = 30;
  CreateMiniMapPanel();
  MiniMapPanel* mini = GetMiniMapPanel();
  ASSERT_NE(mini, nullptr);
  mini->shown = true;  // the "InsetMap" setting
  AddTeam(0, 20 + 40 * 20);
  AddTeam(1, 30 + 40 * 25);
  int ox = 0, oy = 0, ex = 0, ey = 0;
  mini->TeamPoint(&Sides[0].teams[0], &ox, &oy);
  mini->TeamPoint(&Sides[1].teams[0], &ex, &ey);
  mini->Redraw(false, true);
  EXPECT_EQ(PortPixel(mini->panelSurface, ox, oy), PaletteToPixel(152));
  EXPECT_NE(PortPixel(mini->panelSurface, ex, ey), PaletteToPixel(24)) << "enemy drawn before the start";
  // The team point stays 4 pixels inside the picture.
  Team& corner = AddTeam(0, 0);
  corner.position.subCell = 0;
  int cx = 0, cy = 0;
  mini->TeamPoint(&corner, &cx, &cy);
  EXPECT_EQ(cx, mini->pictureInFrame.left + 4);
  EXPECT_EQ(cy, mini->pictureInFrame.top + 4);
}

TEST_P(MapPanels, MiniMapBlendsOverTheView) {
  Map.columns = 40;
  Map.rows = 30;
  CreateMiniMapPanel();
  MiniMapPanel* mini = GetMiniMapPanel();
  ASSERT_NE(mini, nullptr);
  mini->shown = true;  // the "InsetMap" setting
  // A known picture in place of the map's mini-map file.
  ASSERT_TRUE(qd_LockPortPixels(mini->mapSurface));
  SurfaceWrapper& s = mini->mapSurface->surface;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) s.pixels[y * (s.pitch / 2) + x] = PaletteToPixel((x / 10 + y / 10) % 2 ? 100 : 60);
  qd_UnlockPortPixels(mini->mapSurface);
  Team& own = AddTeam(0, 12 + 40 * 8);
  (void)own;
  PaintViewCorner(800, 600, is555());
  mini->Redraw(true, true);
  ExpectGolden(PortPixels(GetBattleViewPort(), mini->screenRect), mini->screenRect.width(),
               mini->screenRect.height(), is555(), "mini_map_blended");
}

TEST_P(MapPanels, PictureObjectModesAndTheShadowKey) {
  PictureObject marker(kPictureDefendMarker);
  DrawPort* port = AllocOffscreenSurface({0, 0, 180, 59});
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(qd_LockPortPixels(port));
  SurfaceWrapper& s = port->surface;
  for (int y = 0; y < 59; ++y)
    for (int x = 0; x < 180; ++x) s.pixels[y * (s.pitch / 2) + x] = PaletteToPixel(40 + (x / 6 + y / 6) % 8);
  qd_UnlockPortPixels(port);
  ShadeTable tint(0, 125, 255, 0.25f);
  // Keyed, shadow-keyed with the tint, plain: the facing-2 cell three times.
  for (int mode = 0; mode < 3; ++mode)
    marker.Blit(nullptr, port, {120, 0, 180, 59}, {mode * 60, 0, mode * 60 + 60, 59}, &tint, mode);
  ExpectGolden(PortPixels(port, {0, 0, 180, 59}), 180, 59, is555(), "picture_object_modes");
  // The shadow key tints: the wedge's inside differs from the keyed copy.
  EXPECT_NE(PortPixels(port, {0, 0, 60, 59}), PortPixels(port, {60, 0, 120, 59}));
  FreeOffscreenSurface(port);
}

TEST_P(MapPanels, FacingMarkersPlaceClipAndHitTestByTheMask) {
  CreateFacingMarkerSets();
  MarkerSet* defend = GetFacingMarkerSet(0);
  ASSERT_NE(defend, nullptr);
  plat::Rect dest, source;
  // At a map point in the middle of the visible part: the whole cell.
  ASSERT_TRUE(defend->PlaceCell(800, 600, 1, &dest, &source));
  EXPECT_EQ(source, (plat::Rect{60, 0, 120, 59}));
  EXPECT_EQ(dest, (plat::Rect{370, 271, 430, 330}));
  // Near the view's left edge: cut on the screen and in the cell alike.
  ASSERT_TRUE(defend->PlaceCell(410, 600, 0, &dest, &source));
  EXPECT_EQ(dest.left, 0);
  EXPECT_EQ(source.left, 20);
  EXPECT_EQ(dest.width(), source.width());
  EXPECT_FALSE(defend->PlaceCell(100, 100, 0, &dest, &source)) << "wholly outside the view";
  // Facing 0 points north: the wedge lies above the point, nothing below.
  EXPECT_TRUE(defend->HitTest(800, 600, 0, 400, 300 - 18));
  EXPECT_FALSE(defend->HitTest(800, 600, 0, 400, 300 + 18));
  EXPECT_FALSE(defend->HitTest(800, 600, 0, 400 + 29, 300 - 28)) << "the cell's white corner";
  EXPECT_TRUE(FacingMarkerHit(0, 800, 600, 0, 400, 300 - 18));
}

TEST_P(MapPanels, MapViewPanelConversionsAndPicking) {
  Map.columns = 74;
  Map.rows = 74;
  GetViewGeometry().mapWidth = GetViewGeometry().mapHeight = 74 * 40;
  CreateMapViewPanel();
  MapViewPanel* panel = GetMapViewPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->scale, 600.0f / 2960.0f);
  EXPECT_EQ(panel->panelRect, (plat::Rect{100, 0, 700, 600}));
  const float scale = panel->scale;
  for (int x = panel->panelRect.left; x < panel->panelRect.right; x += 7)
    for (int y = panel->panelRect.top; y < panel->panelRect.bottom; y += 11) {
      int mx = 0, my = 0, sx = 0, sy = 0;
      panel->ViewToMap(x, y, &mx, &my);
      panel->MapToView(mx, my, &sx, &sy);
      ASSERT_LE(std::abs(sx - x), 1) << x << "," << y;
      ASSERT_LE(std::abs(sy - y), 1) << x << "," << y;
    }
  for (int mx = 0; mx < 2960; mx += 37) {
    int sx = 0, sy = 0, bx = 0, by = 0;
    panel->MapToView(mx, mx, &sx, &sy);
    panel->ViewToMap(sx, sy, &bx, &by);
    ASSERT_LE(std::abs(bx - mx), static_cast<int>(1.0f / scale) + 1) << mx;
  }
  int tile = 0, sub = 0;
  panel->PointToTile(panel->panelRect.right + 50, panel->panelRect.bottom + 50, &tile, &sub);
  EXPECT_EQ(tile, 74 * 74 - 1) << "limited to the last column and row";
  panel->PointToTile(panel->panelRect.left, panel->panelRect.top, &tile, &sub);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(sub, 0);

  // Teams: side 0 first, roster order within a side.
  GetGameSettingsRecord()->battleStarted = 1;
  AddTeam(0, 37 + 74 * 37);
  AddTeam(0, 37 + 74 * 37);
  const Team& a = Sides[0].teams[0];
  panel->shown = true;
  panel->RefreshTeamMarkers();
  int x = 0, y = 0;
  panel->TeamPoint(&a, &x, &y);
  EXPECT_EQ(panel->TeamAtPoint(x, y), &Sides[0].teams[0]);
  EXPECT_EQ(panel->TeamAtPoint(x + 30, y), nullptr);
  // A dragged team shows at its dragged place.
  panel->SetDraggedTeam(&Sides[0].teams[1], 0, 5);
  panel->TeamPoint(&Sides[0].teams[1], &x, &y);
  EXPECT_LT(x, panel->panelRect.left + 10);
  panel->ClearDraggedTeam();
  // Open, the panel is where popup boxes centre and the layout waits.
  EXPECT_TRUE(IsMapPanelOpen());
  EXPECT_EQ(GetMapPanelRect(), panel->panelRect);
  EXPECT_TRUE(IsMapViewBusy());
  panel->shown = false;
  EXPECT_FALSE(IsMapPanelOpen());
}

TEST_P(MapPanels, ClosingTheMapViewPanelLeavesBlackBesideASmallMap) {
  Map.columns = 10;
  Map.rows = 8;
  SetBattleViewExtents(400, 320);
  ASSERT_LE(GetViewGeometry().visible.width(), 400);
  CreateMapViewPanel();
  MapViewPanel* panel = GetMapViewPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->mapSurface, nullptr);
  ASSERT_TRUE(qd_LockPortPixels(panel->mapSurface));
  SurfaceWrapper& s = panel->mapSurface->surface;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) s.pixels[y * (s.pitch / 2) + x] = PaletteToPixel(100);
  qd_UnlockPortPixels(panel->mapSurface);
  // A point of the panel beyond the map's own pixels on the view.
  const plat::Rect& view = GetViewGeometry().view;
  const int x = panel->panelRect.right - 3, y = panel->panelRect.bottom - 3;
  ASSERT_TRUE(x >= view.left + 400 || y >= view.top + 320);
  DrawPort* port = GetBattleViewPort();
  const uint16_t black = PaletteToPixel(255);
  SetMapViewPanelShown(true);
  ASSERT_NE(PortPixel(port, x, y), black) << "the open panel covers the view";
  SetMapViewPanelShown(false);
  CopyMapToView();  // the next frame draws the map again, only where it lies
  EXPECT_EQ(PortPixel(port, x, y), black) << "the closed panel's picture stayed beside the map";
  EXPECT_NE(PortPixel(port, view.left + 100, view.top + 100), black);
}

INSTANTIATE_TEST_SUITE_P(Formats, MapPanels, ::testing::Values(true, false), FormatName);

}  // namespace
}  // namespace map_panels_checks
}  // namespace hf4::testing
