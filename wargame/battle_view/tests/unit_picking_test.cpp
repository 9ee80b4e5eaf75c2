// Unit picking on the map: a soldier is hit on his sprite's drawn pixels,
// shadow included, and nowhere else; the player's own side is searched
// before the enemy's; the hover-change handler runs once per change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/hf4_sprite_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/sprite_files.h"

namespace hf4 {

// Of wargame/shell/window.h, whose window message type would meet the
// network's message type of the same name in this file's compile batch.
void GetCursorPosition(int32_t* x, int32_t* y);
void SetCursorOffset(int16_t dx, int16_t dy);
void ClearCursorOffset();

namespace unit_picking_checks {
namespace {

constexpr uint32_t kBody = 0x1234;

// Every frame of the test soldier set becomes one small figure, 6 x 4 with
// its anchor at (2, 3): the anchor row is three body pixels, two shadow
// pixels and a clear one; the rows above hold one body pixel at x 2.
demo::SpriteFileSpec OneFigureSoldiers() {
  demo::SpriteFileSpec spec = demo::DemoSoldierTestSprites();
  for (demo::SpriteFrameSpec& f : spec.frames) {
    f.width = 6;
    f.height = 4;
    f.anchorX = 2;
    f.anchorY = 3;
    f.pixels.assign(24, demo::kSpriteClear);
    for (int y = 0; y < 3; ++y) f.pixels[size_t(y * 6 + 2)] = kBody;
    for (int x = 0; x < 3; ++x) f.pixels[size_t(18 + x)] = kBody;
    f.pixels[21] = f.pixels[22] = demo::kSpriteShadow;
  }
  return spec;
}

class UnitPicking : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSides_ = Sides;
    savedMap_ = Map;
    savedGeometry_ = GetViewGeometry();
    createdGame_ = GetGameSettingsRecord() == nullptr;
    if (createdGame_) CreateGameSettingsRecord();
    savedGame_ = *GetGameSettingsRecord();
    Map.columns = 20;
    Map.rows = 20;
    ASSERT_TRUE(BuildSpriteSlot(demo::BuildSpriteFile(OneFigureSoldiers()), true,
                                GetSpriteStore().slots[kSoldierSpriteSlot]));
    const std::string home = ::testing::TempDir() + "hf4_picking_data";
    std::filesystem::create_directories(home + "/Data/Base");
    ASSERT_TRUE(demo::WriteHf4SoldierActions(home + "/Data/Base"));
    UseDataSetPaths(home);
    InitBattleViewPools();
    FreeFolders();
    SetSoldierAnimationTable(ParseSoldierAnimationTable("4 * * * *\n"));
    // One rifle team a side, its one man on the same spot as the other's.
    for (int side = 0; side < 2; ++side) {
      BattleSide& s = Sides[size_t(side)] = {};
      s.soldiers.resize(1);
      s.soldierCount = 1;
      Soldier& man = s.soldiers[0];
      man.index = 0;
      man.side = static_cast<int8_t>(side);
      man.team = 0;
      man.tile = 21;
      man.subCell = 5;
      s.teams.assign(1, Team{});
      s.teamCount = 1;
      Team& team = s.teams[0];
      team.side = static_cast<int8_t>(side);
      team.kind = 0;
      team.forceData.member[0] = 0;
      team.spottedLevel = 1;  // the enemy's team is seen
    }
    CreateSoldierViewObjects();
    GetViewGeometry().view = {0, 0, 400, 300};
    GetViewGeometry().visible = {0, 0, 400, 300};
    PlayerIs(0);
    GetGameSettingsRecord()->battleStarted = 0;  // deployment: the pending orders' markers
    ResetPickState();
  }
  void TearDown() override {
    SetHoverChangeHandler(nullptr);
    ClearCursorOffset();
    ResetPickState();
    FreeSoldierViewTable();
    ReleaseBattleViewPools();
    FreeSpriteSlot(GetSpriteStore().slots[kSoldierSpriteSlot]);
    Sides = savedSides_;
    Map = savedMap_;
    GetViewGeometry() = savedGeometry_;
    *GetGameSettingsRecord() = savedGame_;
    if (createdGame_) FreeGameSettingsRecord();
  }
  static void PlayerIs(int side) { GetGameSettingsRecord()->playerSide = static_cast<int8_t>(side); }
  static ViewObject* Man(int side) { return GetSoldierViewObject(0, side); }
  static Team* TeamOf(int side) { return &Sides[size_t(side)].teams[0]; }

  std::array<BattleSide, 2> savedSides_;
  MapHeader savedMap_;
  BattleViewGeometry savedGeometry_;
  GameSettingsRecord savedGame_;
  bool createdGame_ = false;
};

TEST_F(UnitPicking, ASoldierIsHitOnHisDrawnPixelsAndShadowOnly) {
  const ViewObject* man = Man(0);
  ASSERT_NE(man, nullptr);
  const int x = man->x, y = man->y;  // the anchor: the anchor row's third pixel
  const struct {
    int dx, dy;
    bool hit;
  } cases[] = {
      {-2, 0, true},  {0, 0, true},  {1, 0, true}, {2, 0, true},  // body, then shadow
      {3, 0, false},                                              // one right of the last pixel
      {0, -3, true},  {-1, -3, false}, {1, -3, false},            // the head's one pixel
      {-3, 0, false}, {0, 1, false},   {0, -4, false},            // outside the frame
  };
  for (const auto& c : cases) {
    ViewObject* picked = PickUnitAt(x + c.dx, y + c.dy, 0, 0, nullptr);
    EXPECT_EQ(picked != nullptr, c.hit) << c.dx << "," << c.dy;
    if (c.hit) {
      EXPECT_EQ(picked, man) << c.dx << "," << c.dy;
    }
  }
  // The team by record gives the same; a team of kind -1 is never picked.
  EXPECT_EQ(PickUnitAt(x, y, -1, -1, TeamOf(0)), man);
  TeamOf(0)->kind = -1;
  EXPECT_EQ(PickUnitAt(x, y, 0, 0, nullptr), nullptr);
}

TEST_F(UnitPicking, TheOwnSideIsSearchedFirstForEitherPlayerSide) {
  ASSERT_NE(Man(0), nullptr);
  ASSERT_NE(Man(1), nullptr);
  ASSERT_EQ(Man(0)->x, Man(1)->x);
  const int sx = MapToViewX(Man(0)->x), sy = MapToViewY(Man(0)->y);
  for (int side : {0, 1}) {
    PlayerIs(side);
    ResetPickState();
    ViewObject* picked = nullptr;
    EXPECT_TRUE(PickUnitAtScreenPoint(sx, sy, &picked)) << side;
    EXPECT_EQ(picked, Man(side)) << side;
  }
  // An enemy nobody has seen is not there to pick.
  PlayerIs(0);
  TeamOf(0)->kind = -1;
  TeamOf(1)->spottedLevel = 0;
  ViewObject* picked = nullptr;
  EXPECT_FALSE(PickUnitAtScreenPoint(sx, sy, &picked));
  EXPECT_EQ(picked, nullptr);
}

int g_hoverChanges = 0;
const ViewObject* g_hoverFrom = nullptr;
const ViewObject* g_hoverTo = nullptr;
void CountHoverChange(const ViewObject* from, const ViewObject* to) {
  ++g_hoverChanges;
  g_hoverFrom = from;
  g_hoverTo = to;
}

TEST_F(UnitPicking, TheHoverHandlerRunsOnceWhenTheCursorComesAndOnceWhenItLeaves) {
  ASSERT_NE(Man(0), nullptr);
  // The live cursor stands where it stands; the offset puts it on the man.
  ClearCursorOffset();
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  const auto cursorAt = [&](int x, int y) { SetCursorOffset(int16_t(x - cx), int16_t(y - cy)); };
  g_hoverChanges = 0;
  SetHoverChangeHandler(CountHoverChange);
  const int sx = MapToViewX(Man(0)->x), sy = MapToViewY(Man(0)->y);
  cursorAt(sx + 40, sy);
  UpdateHoverPick();
  EXPECT_EQ(g_hoverChanges, 0);
  cursorAt(sx, sy);
  for (int frame = 0; frame < 3; ++frame) UpdateHoverPick();
  EXPECT_EQ(g_hoverChanges, 1);
  EXPECT_EQ(g_hoverTo, Man(0));
  EXPECT_EQ(GetHoveredTeam(), TeamOf(0));
  cursorAt(sx + 3, sy);  // one right of his last pixel
  for (int frame = 0; frame < 3; ++frame) UpdateHoverPick();
  EXPECT_EQ(g_hoverChanges, 2);
  EXPECT_EQ(g_hoverFrom, Man(0));
  EXPECT_EQ(g_hoverTo, nullptr);
  EXPECT_EQ(GetHoveredTeam(), nullptr);
}

// On a network client the hovered team goes to the host (the report itself
// is rate-limited by the network code).
TEST_F(UnitPicking, AClientReportsTheHoveredTeamToTheHost) {
  ClearCursorOffset();
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  SetCursorOffset(int16_t(MapToViewX(Man(1)->x) - cx), int16_t(MapToViewY(Man(1)->y) - cy));
  PlayerIs(1);
  UpdateHoverPick();
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.networkGame = 1;
  game.battleStarted = 1;
  const int32_t savedTime = BattleTime;
  BattleTime = 500;
  NetSession() = NetSessionState{};
  NetSession().isHost = 0;
  EXPECT_EQ(GetHoveredTeam(), TeamOf(1));
  EXPECT_EQ(NetSession().hoverSide, 1);
  EXPECT_EQ(NetSession().hoverIndex, 0);
  EXPECT_EQ(NetSession().hoverSentAt, 500);
  NetSession() = NetSessionState{};
  BattleTime = savedTime;
}

// A move order's waypoints are tried before its target, each in a box of
// 8 pixels either way (the right and bottom edges outside); a hit on the
// target edits the last waypoint.
TEST_F(UnitPicking, OrderMarkersAreHitInTheirBoxesWaypointsFirst) {
  SelectTeam(TeamOf(0));
  ASSERT_EQ(GetSelectedBattleTeam(), TeamOf(0));
  PlayerOrder* order = InitOrderRecord(NewOrderRecord());
  ASSERT_NE(order, nullptr);
  SetOrderTeam(order, TeamOf(0));
  order->kind = kOrderMove;
  order->pathTeam = TeamOf(0);
  order->waypointCount = 2;
  order->waypoints[0] = {100, 100};
  order->waypoints[1] = {150, 150};
  order->targetX = order->targetY = 104;  // its box overlaps the first waypoint's
  AppendOrder(GetPendingOrderQueue(), order);
  const struct {
    int x, y;
    bool hit;
    int edited;
  } cases[] = {
      {103, 103, true, 0},  // in both boxes: the waypoint's
      {92, 92, true, 0},    {91, 91, false, 0},
      {111, 111, true, 1},  // the target's only: its last waypoint
      {112, 112, false, 0},
      {157, 142, true, 1},  {158, 150, false, 0},
  };
  for (const auto& c : cases) {
    order->editingWaypoint = 0;
    order->editedWaypoint = -1;
    PlayerOrder* picked = nullptr;
    EXPECT_EQ(PickOrderMarkerAt(MapToViewX(c.x), MapToViewY(c.y), &picked), c.hit) << c.x << "," << c.y;
    if (!c.hit) continue;
    EXPECT_EQ(picked, order);
    EXPECT_EQ(order->editingWaypoint, 1) << c.x << "," << c.y;
    EXPECT_EQ(order->editedWaypoint, c.edited) << c.x << "," << c.y;
  }
  // The enemy's orders are not the player's to pick.
  PlayerIs(1);
  EXPECT_FALSE(PickOrderMarkerAt(MapToViewX(103), MapToViewY(103), nullptr));
  PlayerIs(0);
  ClearOrderQueues();
  DeselectTeam();
}

}  // namespace
}  // namespace unit_picking_checks
}  // namespace hf4
