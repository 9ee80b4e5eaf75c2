// Commanding the teams: the groups and the digit keys, the press that
// becomes a menu, a band or a read-out when held, the ways every action is
// cancelled, the placement of a team and its group during deployment, the
// group's copies of an order, the target pick's rules and the terrain
// read-out. A 30 x 30 map whose left third the player's side holds, 20
// teams of his and 3 of the enemy's, a headless window for the live mouse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/window.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/team_control.h"

namespace hf4::testing {
namespace commanding_checks {

constexpr int kOwnTeams = 20, kEnemyTeams = 3;
constexpr uint16_t kShift = ScreenInputEvent::kShift, kCtrl = ScreenInputEvent::kCtrl,
                   kRight = ScreenInputEvent::kRightButton;

// What the target callbacks were told.
std::vector<int>& Accepted() {
  static std::vector<int> seen;
  return seen;
}
// The callback of the test's picks and menus: it records, and the order
// (owned by whoever ends the pick) goes.
void RecordAccepted(bool accepted) {
  Accepted().push_back(accepted ? 1 : 0);
  DeleteOrderRecord(GetPickedOrder());
}

class CommandingTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateGameSettingsRecord();
    Game().gameMode = 1;
    Game().networkGame = 0;
    Game().playerSide = 0;
    Game().battleStarted = 1;
    Map = MapHeader{};
    Map.columns = Map.rows = 30;
    Map.tileCount = 900;
    Map.megatileCount = 100;
    MapTiles.assign(900, MapTile{});
    Megatiles.assign(100, Megatile{});
    // The player holds the left third of the map (megatile columns 0-2).
    for (int m = 0; m < 100; ++m) Megatiles[size_t(m)].controlFlag[m % 10 < 3 ? 0 : 1] = 1;
    GridColumns = GridRows = 10;
    GridCells.assign(100, GridCell{});
    savedGeometry_ = GetViewGeometry();
    savedElements_ = ElementTypes;
    ElementTypes.assign(1, ElementType{});
    GetViewGeometry() = BattleViewGeometry{1200, 1200, {0, 0, 800, 600}, {0, 0, 800, 600}};
    for (int side = 0; side < 2; ++side) {
      BattleSide& s = Sides[size_t(side)];
      const int count = side == 0 ? kOwnTeams : kEnemyTeams;
      s.teams.assign(size_t(count), Team{});
      s.teamCount = static_cast<int16_t>(count);
      for (int i = 0; i < count; ++i) {
        Team& t = s.teams[size_t(i)];
        t.index = static_cast<int16_t>(i);
        t.side = static_cast<int8_t>(side);
        t.leader = 0;
        t.forceData.teamType = 0;
        // Own teams in rows 4.. of columns 1, 3, 5, 7, 9; the enemy's far right.
        const int column = side == 0 ? 1 + 2 * (i % 5) : 27;
        const int row = side == 0 ? 4 + 2 * (i / 5) : 4 + 2 * i;
        t.position = MapPoint{static_cast<int16_t>(row * 30 + column), 5};
        GridPos at;
        at.InitTile(column, row, 5);
        t.control = CreateTeamControl("Team", side, &at, &t, 1, 1, 0);
      }
    }
    OrderQueueServices s = DefaultOrderQueueServices();
    s.netIsHost = [] { return false; };
    s.netIsClient = [] { return false; };
    s.postTeamLogMessage = [this](Team* t, const char*, int kind) { logs.push_back(t->index * 10 + kind); };
    s.drawTeamBars = [](int, int) {};
    s.bootCampCheckOrder = [](PlayerOrder*) { return true; };
    s.pickedOrder = [] { return GetPickedOrder(); };
    s.applyTeamMoveOrder = [this](Team* t, int tile, int sub) {
      placed.push_back(t->index * 1000 + tile);
      t->position = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(sub)};
      return 1;
    };
    s.playSoundEffect = [](int) {};
    scope_ = std::make_unique<ScopedOrderQueueServices>(s);
    SetInterfaceSoundHookForTest([this](int sound) { sounds.push_back(sound); });
    CreateTeamSelectionSets();
    ClearInterfaceState();
    Accepted().clear();
    ASSERT_TRUE(CreatePlatformWindow("commanding", 800, 600));
    MainWindowProc(Message{WindowMessage::SetFocus});
  }
  void TearDown() override {
    ResetInterfaceState();
    ClearInterfaceState();
    MainWindowProc(Message{WindowMessage::KillFocus});
    DestroyPlatformWindow();
    SetInterfaceSoundHookForTest({});
    FreeTeamSelectionSets();
    ClearOrderQueues();
    scope_.reset();
    DestroyAllTeamControls();
    DeselectTeam();
    for (BattleSide& side : Sides) side = BattleSide{};
    GridCells.clear();
    GridColumns = GridRows = 0;
    Megatiles.clear();
    MapTiles.clear();
    Map = MapHeader{};
    GetViewGeometry() = savedGeometry_;
    ElementTypes = savedElements_;
    FreeGameSettingsRecord();
    ShellTest::TearDown();
  }

  static GameSettingsRecord& Game() { return *GetGameSettingsRecord(); }
  static Team* Own(int i) { return &Sides[0].teams[size_t(i)]; }
  static Team* Enemy(int i) { return &Sides[1].teams[size_t(i)]; }
  static TeamSelectionSets& Sets() { return *GetTeamSelectionSets(); }
  static std::vector<int> Members(const TeamSelection* selection) {
    std::vector<int> out;
    if (selection == nullptr) return {-1};
    for (int i = 0; i < selection->count; ++i) out.push_back(selection->teams[size_t(i)]->index);
    return out;
  }
  // The teams' screen points (the view shows the map from its origin).
  static int TeamX(const Team* t) { return (t->position.tile % 30) * 40 + 15; }
  static int TeamY(const Team* t) { return (t->position.tile / 30) * 40 + 15; }
  static std::vector<const PlayerOrder*> Pending() {
    std::vector<const PlayerOrder*> out;
    for (const PlayerOrder* o = FirstPendingOrder(); o != nullptr; o = o->next) out.push_back(o);
    return out;
  }
  // A button goes down at (x, y) now and stays down until released.
  static void HoldButton(int x, int y, bool right) {
    plat::Event down;
    down.kind = plat::EventKind::MouseDown;
    down.button = right ? plat::MouseButton::Right : plat::MouseButton::Left;
    down.x = x;
    down.y = y;
    plat::Event later;
    later.kind = plat::EventKind::Paint;
    const uint64_t now = plat::headless::Now();
    plat::headless::SetScript({{now, down}, {now + 600000, later}});
    plat::Event taken;
    GetPlatformWindow()->PollEvent(taken);
  }
  static ScreenInputEvent Up(bool right) {
    ScreenInputEvent e;
    e.kind = ScreenInputEvent::kButtonUp;
    e.flags = right ? kRight : 0;
    return e;
  }
  // A move order of the team being picked in the view.
  static PlayerOrder* StartMovePick(Team* team, int mode) {
    PlayerOrder* order = BuildRowOrder(team, kOrderMove);
    BeginOrderPick(order, team, kPickMove, mode, &RecordAccepted);
    return order;
  }

  std::vector<int> sounds, placed, logs;
  BattleViewGeometry savedGeometry_;
  std::vector<ElementType> savedElements_;
  std::unique_ptr<ScopedOrderQueueServices> scope_;
};

// ------------------------------------------------------------ selections

TEST_F(CommandingTest, GroupsFollowClicksAndDigitKeys) {
  // Ctrl+5 with three teams, then Ctrl+6 with two of them: set 5 keeps the third.
  Sets().ClickTeam(Own(0), 0, true);
  Sets().ClickTeam(Own(1), kShift, true);
  Sets().ClickTeam(Own(2), kShift, true);
  EXPECT_TRUE(Sets().HandleDigitKey('5', kCtrl));
  Sets().ClickTeam(Own(0), 0, true);
  EXPECT_EQ(Members(Sets().Current()), (std::vector<int>{0, 1, 2}));  // a click on a member keeps the group
  Sets().ClickTeam(Own(2), kShift, true);                              // Shift removes a member
  EXPECT_EQ(Members(Sets().Current()), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Sets().HandleDigitKey('6', kCtrl));
  EXPECT_EQ(Members(Sets().Stored(5)), (std::vector<int>{2}));
  EXPECT_EQ(Members(Sets().Stored(6)), (std::vector<int>{0, 1}));
  // Ctrl+0 leaves the numbered sets alone.
  Sets().ClickTeam(Own(2), kShift, true);
  EXPECT_TRUE(Sets().HandleDigitKey('0', kCtrl));
  EXPECT_EQ(Members(Sets().Stored(5)), (std::vector<int>{2}));
  EXPECT_EQ(Members(Sets().Stored(6)), (std::vector<int>{0, 1}));
  EXPECT_EQ(Members(Sets().Stored(0)), (std::vector<int>{0, 1, 2}));
  // A plain click on an enemy drops the group; nothing of his is selected.
  EXPECT_TRUE(Sets().ClickTeam(Enemy(0), 0, true));
  EXPECT_EQ(Sets().Current(), nullptr);
  // Shift on an enemy is a plain click too; Shift on the only member leaves an empty group.
  Sets().ClickTeam(Own(3), 0, true);
  EXPECT_FALSE(Sets().ClickTeam(Own(3), kShift, true));
  EXPECT_EQ(Members(Sets().Current()), std::vector<int>{});
  // A digit recalls its set and selects the last member; pressed again it
  // centres the view on that team.
  Own(1)->position.tile = 25 * 30 + 25;
  DeselectTeam();
  EXPECT_TRUE(Sets().HandleDigitKey('6', 0));
  EXPECT_EQ(GetSelectedBattleTeam(), Own(1));
  const plat::Rect before = GetViewGeometry().visible;
  EXPECT_TRUE(Sets().HandleDigitKey('6', 0));
  EXPECT_NE(GetViewGeometry().visible.left, before.left);
  // A set whose teams are all gone is freed; the group stays as it was.
  Own(2)->state = 4;
  EXPECT_TRUE(Sets().HandleDigitKey('5', 0));
  EXPECT_EQ(Sets().Stored(5), nullptr);
  EXPECT_EQ(Members(Sets().Current()), (std::vector<int>{0, 1}));
  EXPECT_FALSE(Sets().HandleDigitKey('5', 0));
  // Ctrl with a digit and no group, and other characters, are not used.
  Sets().ClearCurrent();
  EXPECT_FALSE(Sets().HandleDigitKey('3', kCtrl));
  EXPECT_FALSE(Sets().HandleDigitKey('a', 0));
}

TEST_F(CommandingTest, PruningDropsTeamsOutOfActionAndSelectsTheLastMember) {
  Sets().ClickTeam(Own(4), 0, true);
  for (int i : {5, 6}) Sets().ClickTeam(Own(i), kShift, true);
  Sets().HandleDigitKey('2', kCtrl);
  Own(4)->state = 3;
  Own(6)->state = 4;
  Sets().PruneSets();
  EXPECT_EQ(Members(Sets().Current()), (std::vector<int>{5}));
  EXPECT_EQ(Members(Sets().Stored(2)), (std::vector<int>{5}));
  EXPECT_EQ(GetSelectedBattleTeam(), Own(5));
  // Full selections ignore more teams.
  TeamSelection full;
  for (int i = 0; i < kOwnTeams; ++i) full.Append(Own(i));
  EXPECT_EQ(full.count, kSelectionTeams);
}

TEST_F(CommandingTest, PointingConversionsAndRectangles) {
  GetViewGeometry().visible = {400, 600, 1200, 1200};
  int tile = 0, sub = 0;
  struct Case { int x, y, tile, sub; } cases[] = {
      {0, 0, 15 * 30 + 10, 0},       // the view's corner
      {799, 599, 29 * 30 + 29, 15},  // the map's last tile
      {1000, 700, 29 * 30 + 29, 8},  // past the right and bottom edges: the last column and row
      {13, 25, 15 * 30 + 10, 9},
  };
  for (const Case& c : cases) {
    ViewPointToTile(c.x, c.y, &tile, &sub);
    EXPECT_EQ(tile, c.tile) << c.x << "," << c.y;
    EXPECT_EQ(sub, c.sub) << c.x << "," << c.y;
  }
  plat::Rect fitted;
  EXPECT_TRUE(FitRectInside({0, 0, 100, 100}, {90, -5, 110, 15}, &fitted));
  EXPECT_EQ(fitted, (plat::Rect{80, 0, 100, 20}));
  EXPECT_FALSE(FitRectInside({0, 0, 100, 100}, {-10, 10, 120, 20}, &fitted));
  EXPECT_EQ(fitted, (plat::Rect{-20, 10, 110, 20}));  // moved, but larger than the bounds
  fitted = {};
  EXPECT_FALSE(FitRectInside({0, 0, 100, 100}, {200, 10, 220, 20}, &fitted));
  EXPECT_EQ(fitted, plat::Rect{});
  plat::Rect clipped;
  EXPECT_FALSE(ClipRectToViewScreen({-20, 10, 0, 20}, &clipped));
  EXPECT_TRUE(ClipRectToViewScreen({-20, 10, 5, 20}, &clipped));
  EXPECT_EQ(clipped, (plat::Rect{0, 10, 5, 20}));
}

TEST_F(CommandingTest, ABandOfNoHeightSelectsNothing) {
  BandSelection band(100, 100);
  band.UpdateTo(300, 100);
  EXPECT_TRUE(band.Degenerate());
  EXPECT_EQ(band.Collected().count, 0);
  band.UpdateTo(300, 250);
  EXPECT_FALSE(band.Degenerate());
  EXPECT_EQ(band.Band(), (plat::Rect{100, 100, 300, 250}));
  // The band follows the cursor only inside the view.
  band.UpdateTo(2000, -50);
  EXPECT_EQ(band.Band(), (plat::Rect{100, 0, 799, 100}));
  ForgetBand(&band);
}

// ---------------------------------------------------- press and hold

TEST_F(CommandingTest, AHeldPressBecomesMenuBandOrReadout) {
  Game().battleStarted = 1;
  struct Case {
    const char* what;
    bool right, onTeam;
    uint32_t heldMs;
    bool released;  // the button comes up before the timer looks again
    int state;
  } cases[] = {
      {"left released after 100 ms only selects", false, true, 100, true, kInterfaceIdle},
      {"left held 100 ms waits", false, true, 100, false, kInterfaceMapPress},
      {"left held 250 ms on a team: its quick move", false, true, 250, false, kInterfaceOrderPick},
      {"left held 250 ms on open ground: a band", false, false, 250, false, kInterfaceBand},
      {"right held 150 ms on open ground: the read-out", true, false, 150, false, kInterfaceTerrainReadout},
      {"right released after 100 ms", true, false, 100, true, kInterfaceIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInterfaceState();
    Team* team = c.onTeam ? Own(0) : nullptr;
    const int x = c.onTeam ? TeamX(Own(0)) : 500, y = c.onTeam ? TeamY(Own(0)) : 500;
    HoldButton(x, y, c.right);
    SetLastPressWasRight(c.right);
    BeginMapPress(x, y, c.right ? kRight : 0, 1000, nullptr, team);
    ASSERT_EQ(GetInterfaceState(), kInterfaceMapPress);
    PressAndHoldTimer(1000 + c.heldMs - 1);
    EXPECT_EQ(GetInterfaceState(), kInterfaceMapPress);
    if (c.released) HandleBattleMouseState(Up(c.right));
    else PressAndHoldTimer(1000 + c.heldMs);
    EXPECT_EQ(GetInterfaceState(), c.state);
    FinishInterfaceAction();
  }
  // The quick move's pick gave no order: nothing waits.
  EXPECT_TRUE(Pending().empty());
}

TEST_F(CommandingTest, APressIsNotStartedOverAnotherAction) {
  BeginBandSelection(10, 10);
  BeginMapPress(50, 50, 0, 0, nullptr, nullptr);
  BeginAirStrikeTarget();
  PlayerOrder* order = StartMovePick(Own(0), 0);
  EXPECT_EQ(GetInterfaceState(), kInterfaceBand);
  EXPECT_EQ(GetPickedOrder(), nullptr);
  DeleteOrderRecord(order);
}

// ------------------------------------------------------------ cancelling

TEST_F(CommandingTest, EveryActionEndsInIdleWhenCancelled) {
  enum Input { kRightPress, kEscape, kFinish };
  struct Case {
    const char* what;
    int state;
    Input input;
    int after;  // the state right after the input (a release ends on the next tick)
  } cases[] = {
      {"pick, right press", kInterfaceOrderPick, kRightPress, kInterfaceIdle},
      {"pick, Escape", kInterfaceOrderPick, kEscape, kInterfaceOrderPick},
      {"pick, finished", kInterfaceOrderPick, kFinish, kInterfaceIdle},
      {"facing, right press", kInterfaceFacingChoice, kRightPress, kInterfaceIdle},
      {"facing, Escape", kInterfaceFacingChoice, kEscape, kInterfaceIdle},
      {"facing, finished", kInterfaceFacingChoice, kFinish, kInterfaceIdle},
      {"band, right press", kInterfaceBand, kRightPress, kInterfaceIdle},
      {"band, Escape", kInterfaceBand, kEscape, kInterfaceIdle},
      {"band, finished", kInterfaceBand, kFinish, kInterfaceIdle},
      {"menu after a right press, Escape", kInterfacePopupMenu, kEscape, kInterfacePopupMenu},
      {"menu, right press", kInterfacePopupMenu, kRightPress, kInterfaceIdle},
      {"menu, finished", kInterfacePopupMenu, kFinish, kInterfaceIdle},
      {"air strike, finished", kInterfaceAirStrikeAim, kFinish, kInterfaceIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInterfaceState();
    Accepted().clear();
    ClearOrderQueues();
    HoldButton(400, 300, true);
    switch (c.state) {
      case kInterfaceOrderPick: StartMovePick(Own(0), 0); break;
      case kInterfaceFacingChoice: BeginFacingChoice(Own(0), BuildRowOrder(Own(0), kOrderDefend), true); break;
      case kInterfaceBand: BeginBandSelection(100, 100); break;
      case kInterfacePopupMenu:
        SetLastPressWasRight(true);
        BeginPopupMenu(Own(0), 100, 100, 0, &RecordAccepted);
        break;
      case kInterfaceAirStrikeAim: BeginAirStrikeTarget(); break;
      default: break;
    }
    ASSERT_EQ(GetInterfaceState(), c.state);
    if (c.input == kRightPress) EXPECT_TRUE(InterfaceMouseDown(400, 300, kRight));
    else if (c.input == kEscape) HandleInterfaceKey(27);
    else FinishInterfaceAction();
    EXPECT_EQ(GetInterfaceState(), c.after);
    InterfaceTick();
    EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
    // Nothing was accepted and no order waits.
    for (int accepted : Accepted()) EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(GetPickedOrder(), nullptr);
  }
  // A right press while a team is dragged is ignored; a menu opened by a
  // left press ignores Escape.
  Game().battleStarted = 0;
  HoldButton(TeamX(Own(0)), TeamY(Own(0)), false);
  BeginPlacementDrag(Own(0), nullptr, TeamX(Own(0)), TeamY(Own(0)), nullptr);
  EXPECT_TRUE(InterfaceMouseDown(10, 10, kRight));
  EXPECT_EQ(GetInterfaceState(), kInterfacePlacementDrag);
  FinishInterfaceAction();
  SetLastPressWasRight(false);
  BeginPopupMenu(Own(0), 100, 100, 0, &RecordAccepted);
  HandleInterfaceKey(27);
  InterfaceTick();
  EXPECT_EQ(GetInterfaceState(), kInterfacePopupMenu);
  FinishInterfaceAction();
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
}

TEST_F(CommandingTest, FireSupportWaitsTenUnitsAndTheRightButtonCancels) {
  HoldButton(400, 300, false);
  BattleTime = 500;
  BeginAirStrikeTarget();
  BattleTime = 505;
  HandleBattleMouseState(Up(false));
  EXPECT_EQ(GetInterfaceState(), kInterfaceAirStrikeAim);
  // No operation gives this side a strike: the aim ends without one.
  BattleTime = 520;
  HandleBattleMouseState(Up(false));
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
  BeginBarrageTarget();
  HandleBattleMouseState(Up(true));
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
  BattleTime = 0;
}

// ------------------------------------------------------------- placement

TEST_F(CommandingTest, ADropPlacesTheTeamAndItsGroupOnOwnGround) {
  Game().battleStarted = 0;
  Sets().ClickTeam(Own(0), 0, true);
  Sets().ClickTeam(Own(1), kShift, true);
  // An own megatile: the team goes there, the member moves as far, kept 5
  // pixels inside the map.
  const int oldTile = Own(0)->position.tile;
  ASSERT_TRUE(TryPlaceTeam(Own(0), 20, 300));
  Sets().PlaceRestOfSelection(Own(0), oldTile, 5);
  EXPECT_EQ(Own(0)->position.tile, 7 * 30 + 0);
  EXPECT_EQ(Own(1)->position.tile, 7 * 30 + 2);
  Own(1)->position = MapPoint{30, 0};
  Own(0)->position = MapPoint{7 * 30 + 0, 5};
  ASSERT_TRUE(TryPlaceTeam(Own(0), 5, 160));
  Sets().PlaceRestOfSelection(Own(0), 7 * 30 + 0, 5);
  EXPECT_EQ(Own(1)->position.tile, 0 * 30 + 0);  // clamped to (5, 5)
  EXPECT_EQ(Own(1)->position.subCell, 0);
  // The enemy's ground refuses.
  EXPECT_FALSE(TryPlaceTeam(Own(0), 800, 300));
  // Ctrl+D: the pending move order's point, on own ground or refused.
  PlayerOrder* order = BuildRowOrder(Own(2), kOrderMove);
  SetOrderTargetPoint(order, 100, 500);
  ASSERT_EQ(QueueOrder(order), 1);
  ApplyPendingPlacement(Own(2));
  EXPECT_EQ(Own(2)->position.tile, 12 * 30 + 2);
  EXPECT_TRUE(Pending().empty());
  order = BuildRowOrder(Own(2), kOrderMove);
  SetOrderTargetPoint(order, 900, 500);
  ASSERT_EQ(QueueOrder(order), 1);
  sounds.clear();
  ApplyPendingPlacement(Own(2));
  EXPECT_EQ(Own(2)->position.tile, 12 * 30 + 2);
  EXPECT_EQ(sounds, std::vector<int>{76});
  EXPECT_TRUE(Pending().empty());
}

// --------------------------------------------------------------- fan-out

TEST_F(CommandingTest, GroupMembersGetShiftedCopiesKeptOffTheEnemyEdge) {
  Game().battleStarted = 1;
  // Leader at column 1, members 2 and 4 columns further right.
  Sets().ClickTeam(Own(0), 0, true);
  Sets().ClickTeam(Own(1), kShift, true);
  Sets().ClickTeam(Own(2), kShift, true);
  struct Case {
    bool exitFlag;
    int rightmost;
  } cases[] = {{false, 1200 - 41}, {true, 1200}};
  for (const Case& c : cases) {
    ClearOrderQueues();
    PlayerOrder* order = BuildRowOrder(Own(0), kOrderMove);
    SetOrderTargetPoint(order, 1100, 1300);
    order->waypoints[0] = {900, 100};
    order->waypointCount = 1;
    ASSERT_EQ(QueueOrder(order), 1);
    Sets().OrderRestOfSelection(Own(0), order, c.exitFlag);
    const std::vector<const PlayerOrder*> orders = Pending();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[1]->team, Own(1));
    EXPECT_EQ(orders[1]->targetX, std::min(1100 + 80, c.rightmost));
    EXPECT_EQ(orders[2]->targetX, c.rightmost);
    EXPECT_EQ(orders[2]->targetY, c.exitFlag ? 1200 : 1199);
    EXPECT_EQ(orders[2]->waypoints[0].x, 1060);
    EXPECT_EQ(orders[1]->markerCode, 53);
    EXPECT_EQ(orders[1]->taskKind, kOrderTaskMove);
  }
  // Fire at an enemy team: members without a place-fire weapon take the team.
  ClearOrderQueues();
  PlayerOrder* fire = BuildRowOrder(Own(0), kOrderFire);
  SetOrderTargetPoint(fire, 1100, 200);
  SetOrderTargetTeam(fire, Enemy(0));
  ASSERT_EQ(QueueOrder(fire), 1);
  Sets().OrderRestOfSelection(Own(0), fire, false);
  for (const PlayerOrder* o : Pending()) {
    EXPECT_EQ(o->targetTeam, Enemy(0));
    EXPECT_EQ(o->taskKind, kOrderTaskFire);
  }
  EXPECT_EQ(Pending()[1]->markerCode, 56);
  // Defend during deployment turns every member at once.
  ClearOrderQueues();
  Game().battleStarted = 0;
  placed.clear();
  PlayerOrder* defend = BuildRowOrder(Own(0), kOrderDefend);
  defend->facing = 3;
  ASSERT_EQ(QueueOrder(defend), 1);
  Sets().OrderRestOfSelection(Own(0), defend, false);
  EXPECT_EQ(Own(1)->facing, 3);
  EXPECT_EQ(Own(2)->facing, 3);
  EXPECT_EQ(placed.size(), 2u);
  EXPECT_EQ(Pending().size(), 3u);
  // A team outside the group hands nothing on.
  ClearOrderQueues();
  PlayerOrder* alone = BuildRowOrder(Own(9), kOrderSmoke);
  ASSERT_EQ(QueueOrder(alone), 1);
  Sets().OrderRestOfSelection(Own(9), alone, false);
  EXPECT_EQ(Pending().size(), 1u);
}

TEST_F(CommandingTest, MenuRowsOrdersAndAvailability) {
  struct Row {
    int row, task, marker, pick;
  } rows[] = {{0, 2, 53, kPickMove},      {1, 2, 54, kPickMoveFast}, {2, 2, 55, kPickSneak},
              {3, 12, 58, kPickFireSight}, {4, 13, 60, kPickFireSight}, {5, 9, 59, kPickNone},
              {6, 11, 59, kPickNone}};
  for (const Row& r : rows) {
    PlayerOrder* order = BuildRowOrder(Own(0), r.row);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->kind, r.row);
    EXPECT_EQ(order->taskKind, r.task) << r.row;
    EXPECT_EQ(order->markerCode, r.marker) << r.row;
    EXPECT_EQ(order->moveMode, r.row == 0 ? 1 : 3) << r.row;
    EXPECT_EQ(order->team, Own(0));
    EXPECT_EQ(RowPickKind(Own(0), r.row), r.pick) << r.row;
    DeleteOrderRecord(order);
  }
  // A group enables a row when any member can carry it: the teams here
  // have no weapons, so fire and smoke stay off.
  TeamSelection group;
  group.Append(Own(0));
  group.Append(Own(1));
  bool available[7] = {};
  group.OrderAvailability(available);
  EXPECT_EQ(std::vector<bool>(available, available + 7),
            (std::vector<bool>{true, true, true, false, false, true, true}));
}

// ------------------------------------------------------------------ pick

TEST_F(CommandingTest, APickEndsWithAPointOrIsRefused) {
  HoldButton(400, 300, false);
  struct Case {
    const char* what;
    int dx, dy;
    bool changedKind;
    int accepted;
    std::vector<int> sounds;
  } cases[] = {
      {"a click well away", 200, 100, false, 1, {}},
      {"a click on the team itself", 3, -4, false, 0, {76}},
      {"just outside the team's square", 5, 0, false, 1, {}},
      {"the team changed its kind", 200, 100, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOrderQueues();
    Accepted().clear();
    sounds.clear();
    Team* team = Own(6);
    const int kind = team->kind;
    StartMovePick(team, 0);
    if (c.changedKind) team->kind = 3;
    ASSERT_TRUE(InterfaceMouseDown(TeamX(team) + c.dx, TeamY(team) + c.dy, 0));
    FinishOrderPick();
    team->kind = kind;
    EXPECT_EQ(Accepted(), std::vector<int>{c.accepted});
    EXPECT_EQ(sounds, c.sounds);
    EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
    if (c.accepted == 1) {
      EXPECT_EQ(GetPickedPointX(), TeamX(team) + c.dx);
      EXPECT_EQ(GetPickedPointY(), TeamY(team) + c.dy);
    }
  }
  // Shift clicks add waypoints up to 20; the 21st is refused with a sound.
  sounds.clear();
  PlayerOrder* order = StartMovePick(Own(6), 0);
  for (int i = 0; i < 21; ++i) EXPECT_TRUE(InterfaceMouseDown(100 + i, 200, kShift));
  EXPECT_EQ(order->waypointCount, 20);
  EXPECT_EQ(order->waypoints[19].x, 119);
  EXPECT_EQ(sounds, std::vector<int>{76});
  EXPECT_EQ(GetInterfaceState(), kInterfaceOrderPick);
  FinishInterfaceAction();
}

TEST_F(CommandingTest, ASightPickWithoutAnOrderShowsTheLineAndQueuesNothing) {
  HoldButton(400, 300, false);
  Team* team = Own(6);
  struct Case {
    const char* what;
    int dx, dy;
    std::vector<int> sounds;
  } cases[] = {{"a click well away", 200, 100, {}}, {"a click on the team itself", 3, -4, {76}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOrderQueues();
    sounds.clear();
    BeginLineOfSightPick(team);
    ASSERT_EQ(GetInterfaceState(), kInterfaceOrderPick);
    EXPECT_EQ(GetPickedOrder(), nullptr);
    EXPECT_EQ(GetPickKind(), kPickFireSight);
    EXPECT_FALSE(TrackOrderPick());  // a frame of the line; the pick goes on
    ASSERT_TRUE(InterfaceMouseDown(TeamX(team) + c.dx, TeamY(team) + c.dy, 0));
    FinishOrderPick();
    EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
    EXPECT_EQ(sounds, c.sounds);
    EXPECT_TRUE(Pending().empty());
  }
  // The map view panel's Alt click starts the same pick there.
  BeginPanelOrderPick(nullptr, team, kPickFireSight, 0, nullptr);
  EXPECT_EQ(GetInterfaceState(), kInterfacePanelOrderPick);
  FinishInterfaceAction();
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
  // A team that left play ends the pick at its next frame.
  BeginLineOfSightPick(team);
  team->state = 4;
  EXPECT_TRUE(TrackOrderPick());
  FinishOrderPick();
  EXPECT_EQ(GetInterfaceState(), kInterfaceIdle);
}

TEST_F(CommandingTest, AQuickMoveTurnsIntoFireAndBack) {
  PlayerOrder* order = StartMovePick(Own(0), 1);
  SwitchPickMoveFire();
  EXPECT_EQ(order->kind, kOrderFire);
  EXPECT_EQ(order->taskKind, kOrderTaskFire);
  EXPECT_EQ(order->markerCode, 58);
  EXPECT_EQ(order->moveMode, 3);
  EXPECT_EQ(GetPickKind(), kPickFireSight);
  SwitchPickMoveFire();
  EXPECT_EQ(order->kind, kOrderMove);
  EXPECT_EQ(order->taskKind, kOrderTaskMove);
  EXPECT_EQ(order->markerCode, 53);
  EXPECT_EQ(order->moveMode, 1);
  EXPECT_EQ(GetPickKind(), kPickMove);
  FinishInterfaceAction();
}

TEST_F(CommandingTest, TheDistanceTextStaysBesideTheCursorInsideTheView) {
  struct Case {
    int cx, cy, sx, sy, x, y;
  } cases[] = {
      {300, 300, 100, 100, 310, 320},  // below and right of the start
      {300, 300, 500, 500, 290, 310},  // above and left: 10 up, 20 left
      {300, 595, 100, 100, 310, 580},  // at the bottom: 20 above it
      {790, 300, 100, 100, 770, 320},  // at the right edge: 30 inside
      {300, -30, 100, 100, 310, 11},   // above the view: raised to its top + 11
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    PickDistanceTextPoint(c.cx, c.cy, c.sx, c.sy, &x, &y);
    EXPECT_EQ(x, c.x) << c.cx << "," << c.cy;
    EXPECT_EQ(y, c.y) << c.cx << "," << c.cy;
  }
}

// ---------------------------------------------------------- terrain read-out

TEST_F(CommandingTest, TheTerrainReadoutRatesCoverAndGivesTheElevation) {
  struct Case {
    int protection, cover;
    const char* word;
  } cases[] = {{128, 404, "Poor"},  {128, 408, "Average"}, {128, 700, "Average"},
               {128, 704, "Good"},  {128, 1004, "Good"},   {128, 1008, "Great"}};
  for (const Case& c : cases) EXPECT_STREQ(CoverRatingWord(c.protection, c.cover), c.word) << c.cover;
  ElementTypes[0].name = "Orchard";
  ElementTypes[0].heightUnits = 1;
  // Tile 2 of row 1, sub-cell 5 (the point 95, 55): its height 7.
  MapTiles[32].subCellHeight[5] = 7;
  const std::string text = TerrainReadoutText(95, 55);
  EXPECT_EQ(text.rfind("Type: Orchard, Elevation: 9.5 Meters, Cover: ", 0), 0u) << text;
  // The height is kept to 8 bits.
  ElementTypes[0].heightUnits = 22;
  EXPECT_NE(TerrainReadoutText(95, 55).find("Elevation: 7.5 Meters"), std::string::npos);
}

}  // namespace commanding_checks
}  // namespace hf4::testing
