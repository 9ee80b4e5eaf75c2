// The order queue: the queue rules, the hand-over into tasks, the reports of
// finished orders, the purge, the target point's grid terms, the host's
// checks of what its client sends, and the control modes at battle start.
// A 30 x 30 map (10 x 10 cells) with three teams a side, each with its
// TeamControl record, and recording fakes of every neighbour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/messages.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"

namespace hf4::testing {
namespace order_queue_checks {

// Sizes every roster, and doubles as the first index that is out of range: tests pass kTeams
// itself to show that a team number equal to the roster size is refused.
constexpr int kTeams = 3;

// Every test starts in a running single-player battle with side 0 as the player. The queue code
// under test is real. Most of its fake neighbours append one line of text to log_, so a test
// checks which neighbours were called, with what and in what order, by comparing lists of strings.
// Tests move to deployment, the network or boot camp by changing Settings(), host_ and client_ in
// the middle of a run.
class OrderQueueTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The record has to exist before the lines below, because Settings() dereferences the pointer
    // to it.
    CreateGameSettingsRecord();
    Settings().gameMode = 1;
    Settings().networkGame = 0;
    Settings().playerSide = 0;
    Settings().battleStarted = 1;
    Map = MapHeader{};
    // The sizes must agree with each other: 30 x 30 tiles make 900, and cells of 3 x 3 tiles make
    // 10 x 10, which is why Megatiles and GridCells both get 100 entries. Tests index these arrays
    // directly, so a new map size means changing all of them.
    Map.columns = Map.rows = 30;
    Map.tileCount = 900;
    Map.megatileCount = 100;
    Megatiles.assign(100, Megatile{});
    GridColumns = GridRows = 10;
    GridCells.assign(100, GridCell{});
    for (int side = 0; side < 2; ++side) {
      BattleSide& s = Sides[static_cast<size_t>(side)];
      s.teams.assign(kTeams, Team{});
      s.teamCount = kTeams;
      for (int i = 0; i < kTeams; ++i) {
        Team& t = s.teams[static_cast<size_t>(i)];
        t.index = static_cast<int16_t>(i);
        t.side = static_cast<int8_t>(side);
        t.leader = 0;
        // Side 0 stands in tile row 15 and side 1 in row 2, with the teams three columns apart so
        // that each has a cell to itself. Team 2 of side 0 is on tile 15 * 30 + 6 = 456, which is
        // column 6 of row 15.
        t.position = MapPoint{static_cast<int16_t>(side == 0 ? 15 * 30 + 3 * i : 2 * 30 + 3 * i), 5};
        GridPos at;
        at.InitTile(t.position.tile % 30, t.position.tile / 30, 5);
        // Every team needs its control record, because a task is stored there; HandOrderToTeam
        // refuses a team whose control is null.
        t.control = CreateTeamControl("Team", side, &at, &t, 1, 1, 0);
      }
    }
    OrderQueueServices s;
    // The role fakes capture the fixture and read host_ and client_ at each call, so a test can
    // turn from host to client without installing the services again.
    s.netIsHost = [this] { return host_; };
    s.netIsClient = [this] { return client_; };
    s.netForwardOrderToHost = [this](const PlayerOrder* o) { Log("forward " + std::to_string(o->kind)); };
    s.netHostSendActiveOrder = [this](const PlayerOrder* o) { Log("active " + std::to_string(o->teamIndex)); };
    s.netHostSendOrderState = [this](const PlayerOrder*, int state) { Log("state " + std::to_string(state)); };
    s.netHostSendOrderResult = [this](int team, int side, int kind, int result, int silent) {
      Log("result " + std::to_string(team) + " " + std::to_string(side) + " " + std::to_string(kind) + " " +
          std::to_string(result) + " " + std::to_string(silent));
    };
    s.netHostSendTeam = [this](const Team* t) { Log("team " + std::to_string(t->index)); };
    s.netSyncTeamMove = [this](Team* t, int tile, int sub) { Log(Move("sync", t, tile, sub)); };
    s.netClientPlaceTeam = [this](Team* t, int tile, int sub) { Log(Move("client place", t, tile, sub)); };
    s.requestCeaseFire = [this](int side) { Log("cease-fire " + std::to_string(side)); };
    s.withdrawSide = [this](int side) { Log("withdraw " + std::to_string(side)); };
    s.postTeamLogMessage = [this](Team* t, const char* text, int kind) {
      Log("log " + std::to_string(t->index) + " " + std::to_string(kind) + " " + text);
    };
    s.drawTeamBars = [this](int, int) { Log("bars"); };
    s.bootCampCheckOrder = [this](PlayerOrder*) { return lessonAccepts_; };
    s.bootCampOrderCompleted = [this](PlayerOrder*) { Log("lesson done"); };
    // Stands for the order the interface is showing. It is null unless a test points picked_ at a
    // copy of its own.
    s.pickedOrder = [this] { return picked_; };
    s.applyTeamMoveOrder = [this](Team* t, int tile, int sub) {
      Log(Move("move", t, tile, sub));
      // The turn to 7 makes it visible whether a caller puts the old facing back: the placement
      // tests set another facing first and expect to find it afterwards.
      t->facing = 7;  // as a real move turns the team
      return 1;
    };
    s.playBattleVoiceAt = [this](int voice, int side, int, int) {
      Log("voice " + std::to_string(voice) + " " + std::to_string(side));
    };
    s.playSoundEffect = [this](int sound) { Log("sound " + std::to_string(sound)); };
    // The fakes are complete before they are installed, and they stay in place for as long as
    // scope_ holds the object.
    scope_ = std::make_unique<ScopedOrderQueueServices>(s);
  }
  // Orders carry pointers to their teams, so the queues are emptied while the teams still stand.
  // The controls go before Sides is reset, and the settings record goes after everything that may
  // be read through it. Map, cells and sides are globals and are put back to empty so that nothing
  // carries over into the next test.
  void TearDown() override {
    ClearOrderQueues();
    scope_.reset();
    DestroyAllTeamControls();
    for (BattleSide& s : Sides) s = BattleSide{};
    GridCells.clear();
    GridColumns = GridRows = 0;
    Megatiles.clear();
    Map = MapHeader{};
    FreeGameSettingsRecord();
    ShellTest::TearDown();
  }

  static GameSettingsRecord& Settings() { return *GetGameSettingsRecord(); }
  // The pointer goes into the side's vector. It stays good through a test because the rosters are
  // not resized after SetUp.
  static Team* TeamAt(int side, int index) { return &Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(index)]; }
  // Gives side/index, then tile/sub-cell: team 1 of side 0 sent to sub-cell 6 of tile 40 by the
  // move service reads "move 0/1 40/6".
  static std::string Move(const char* what, const Team* t, int tile, int sub) {
    return std::string(what) + " " + std::to_string(t->side) + "/" + std::to_string(t->index) + " " +
           std::to_string(tile) + "/" + std::to_string(sub);
  }
  void Log(const std::string& line) { log_.push_back(line); }
  // Takes the log and leaves it empty, so each comparison sees just the calls made since the one
  // before. A bare Calls() as a statement throws away what the preparation logged.
  std::vector<std::string> Calls() { return std::exchange(log_, {}); }
  // Expected texts come from the same resources as the code's own, so the tests pin the string
  // numbers and not the wording.
  static std::string Text(int id) { return GetResString(static_cast<uint32_t>(id)); }

  // A player order of the menu's kind for the team, at the fine map point.
  static PlayerOrder* Order(Team* team, int kind, int x, int y) {
    // The order kind indexes both tables, so it must be 0 to 6. Hide, kind 6, gets task kind 11
    // and move mode 3; fast movement, kind 1, gets task kind 2 and mode 0. Flight and cease-fire
    // lie outside this range and are built without this helper.
    static constexpr int kTask[7] = {2, 2, 2, 12, 13, 9, 11};
    static constexpr int kMode[7] = {1, 0, 2, 3, 3, 3, 3};
    PlayerOrder* o = SetOrderTargetPoint(SetOrderTeam(NewOrderRecord(), team), x, y);
    o->kind = kind;
    SetOrderMoveMode(SetOrderTaskKind(o, kTask[kind]), kMode[kind]);
    return o;
  }
  // Walks the links and also checks the queue's stored count against them, so every use tests that
  // adding and removing keep the two in step.
  static int Count(OrderQueue* queue) {
    int n = 0;
    for (const PlayerOrder* o = queue->head; o != nullptr; o = o->next) ++n;
    EXPECT_EQ(n, queue->count);
    return n;
  }

  std::unique_ptr<ScopedOrderQueueServices> scope_;
  std::vector<std::string> log_;
  bool host_ = false;
  bool client_ = false;
  // The answer the boot camp check gives for an order; it starts as a yes.
  bool lessonAccepts_ = true;
  PlayerOrder* picked_ = nullptr;
};

// A tile is 40 units wide, a cell 3 tiles, and a tile has 4 x 4 sub-cells of 10 units numbered row
// by row. Point (130, 50) is tile (3, 1), so cell (1, 0); it lies 10 units into the tile both
// ways, which gives sub-cell 1 * 4 + 1 = 5. The position code tells where the tile lies in its
// cell: here 7 is north-west, 6 west, 3 south-east, 1 north-east and 255 the centre.
TEST_F(OrderQueueTest, TheTargetPointGivesItsCellTilePositionAndSubCell) {
  struct Row {
    int x, y, column, row;
    uint8_t position, subCell;
  } const rows[] = {
      {130, 50, 1, 0, 6, 5},            // tile (3, 1): west in its cell
      {0, 0, 0, 0, 7, 0},               // north-west corner
      {59, 59, 0, 0, 255, 5},           // the centre tile (1, 1)
      {119, 119, 0, 0, 3, 15},          // tile (2, 2): south-east
      {-50, -10, 0, 0, 7, 0},           // left of and above the map: tile 0
      {31 * 40 + 5, 12 * 40, 9, 4, 1, 3},  // past the right edge: the edge tile of the last cell
  };
  for (const Row& r : rows) {
    PlayerOrder* o = SetOrderTargetPoint(NewOrderRecord(), r.x, r.y);
    // The order keeps the point as it was given, even off the map; just the values derived from it
    // are held to the map's edge. For x = 1245 the tile column 31 becomes 29, in cell column 9,
    // and the sub-cell is the tile's easternmost.
    EXPECT_EQ(o->targetX, r.x);
    EXPECT_EQ(o->cellColumn, r.column) << r.x << "," << r.y;
    EXPECT_EQ(o->cellRow, r.row) << r.x << "," << r.y;
    EXPECT_EQ(o->cellPosition, r.position) << r.x << "," << r.y;
    EXPECT_EQ(o->subCell, r.subCell) << r.x << "," << r.y;
    DeleteOrderRecord(o);
  }
  // A map of 32 columns has a last, partial cell of two tiles: it belongs to the cell before it.
  Map.columns = 32;
  // Tile column 31 is on the map this time, but 31 / 3 = 10 is one past the last of the ten grid
  // columns, so the result has to be 9 or the grid would be indexed beyond its end.
  PlayerOrder* o = SetOrderTargetPoint(NewOrderRecord(), 31 * 40 + 5, 0);
  EXPECT_EQ(o->cellColumn, 9);
  DeleteOrderRecord(o);
  EXPECT_EQ(SetOrderTargetPoint(nullptr, 1, 1), nullptr);
}

// Before the battle starts a new order replaces the one its team already has waiting, while orders
// of other teams stay.
TEST_F(OrderQueueTest, DuringDeploymentOnlyTheNewestOrderOfATeamWaits) {
  Settings().battleStarted = 0;
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 0), kOrderMove, 400, 400)), 1);
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 1), kOrderMove, 400, 400)), 1);
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 0), kOrderSneak, 800, 400)), 1);
  ASSERT_EQ(Count(GetPendingOrderQueue()), 2);
  // The replacement goes to the end of the queue and does not take over the old order's place, so
  // team 1 is now first.
  EXPECT_EQ(FirstPendingOrder()->teamIndex, 1);
  EXPECT_EQ(FirstPendingOrder()->next->kind, kOrderSneak);
  EXPECT_EQ(PendingOrderKind(TeamAt(0, 0)), kOrderSneak);
  EXPECT_EQ(PendingOrderKind(TeamAt(0, 2)), kOrderNone);
}

// Once the battle runs, a second order for the same team does not replace the waiting one. The
// drain hands over both in turn, and the later one takes the team from the earlier.
TEST_F(OrderQueueTest, TwoOrdersInOneRunningStepAreBothHandedOverAndTheSecondStays) {
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 0), kOrderMove, 400, 400)), 1);
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 0), kOrderMoveFast, 1000, 200)), 1);
  EXPECT_EQ(Count(GetPendingOrderQueue()), 2);
  DrainOrderQueue();
  EXPECT_EQ(Count(GetPendingOrderQueue()), 0);
  // The first was cancelled by the second without a report.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound 77", "bars", "sound 77", "bars"}));
  ASSERT_EQ(Count(GetActiveOrderQueue()), 1);
  EXPECT_EQ(FirstActiveOrder()->kind, kOrderMoveFast);
  const TeamControl* control = TeamAt(0, 0)->control;
  ASSERT_NE(control->task, nullptr);
  EXPECT_EQ(control->task->kind, kTaskMoveOrder);
  EXPECT_EQ(control->task->moveMode, 0);
  // The second order's x of 1000 is tile column 25, and 25 / 3 = 8. The first order's 400 would
  // give column 3, so this shows whose task the team has.
  EXPECT_EQ(control->task->target->column, 8);
  EXPECT_EQ(control->controlMode, 1);
  EXPECT_EQ(FindOrderByTask(GetActiveOrderQueue(), control->task.get()), FirstActiveOrder());
}

TEST_F(OrderQueueTest, WhatQueueOrderRefusesAndWhatTheDrainDrops) {
  // A cease-fire needs no team, only a side; flight likewise.
  QueueCeaseFireOrder();
  // These orders take the player's side at the moment they are queued. Changing it between the two
  // calls gives the cease-fire side 0 and the flight side 1, as the drain's log shows further
  // down.
  Settings().playerSide = 1;
  QueueFleeOrder();
  EXPECT_EQ(Count(GetPendingOrderQueue()), 2);
  // The record's side is never set, and a cease-fire without a side has nobody to act for.
  PlayerOrder* noSide = NewOrderRecord();
  noSide->kind = kOrderCeaseFire;
  EXPECT_EQ(QueueOrder(noSide), 0);
  // Teams out of play, without a leader, or with a waypoint count out of range.
  TeamAt(0, 1)->state = 2;
  TeamAt(0, 2)->leader = -1;
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 1), kOrderMove, 400, 400)), 0);
  EXPECT_EQ(QueueOrder(Order(TeamAt(0, 2), kOrderMove, 400, 400)), 0);
  EXPECT_EQ(QueueOrder(Order(nullptr, kOrderMove, 400, 400)), 0);
  // The two counts lie just outside the permitted 0 to 20 on either side. The order names a team
  // that is otherwise fit for orders, so the count alone causes the refusal.
  for (int count : {-1, 21}) {
    PlayerOrder* o = Order(TeamAt(1, 0), kOrderMove, 400, 400);
    o->waypointCount = count;
    EXPECT_EQ(QueueOrder(o), 0) << count;
  }
  // A team split off is queued, then dropped by the drain without a task.
  TeamAt(1, 1)->state = 1;
  EXPECT_EQ(QueueOrder(Order(TeamAt(1, 1), kOrderMove, 400, 400)), 1);
  EXPECT_EQ(Count(GetPendingOrderQueue()), 3);
  DrainOrderQueue();
  // The dropped order leaves no sound and no redrawn bars, unlike an order that reaches its team.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"cease-fire 0", "withdraw 1"}));
  EXPECT_EQ(TeamAt(1, 1)->control->task, nullptr);
  EXPECT_EQ(Count(GetPendingOrderQueue()), 0);
  EXPECT_EQ(Count(GetActiveOrderQueue()), 0);
  // In boot camp the lesson decides; a refused order is deleted.
  Settings().gameMode = 4;
  lessonAccepts_ = false;
  EXPECT_EQ(QueueOrder(Order(TeamAt(1, 0), kOrderMove, 400, 400)), 0);
  lessonAccepts_ = true;
  EXPECT_EQ(QueueOrder(Order(TeamAt(1, 0), kOrderMove, 400, 400)), 1);
}

// The drain behaves by role. A host gives the task to the team itself; a client sends the order on
// to the host, empties its own queue and creates no task.
TEST_F(OrderQueueTest, OnTheNetworkTheHostTellsAndTheClientForwards) {
  Settings().networkGame = 1;
  host_ = true;
  EXPECT_EQ(QueueOrder(Order(TeamAt(1, 2), kOrderDefend, 400, 400)), 1);
  DrainOrderQueue();
  // The client's own order plays no sound on the host.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"active 2", "bars"}));
  host_ = false;
  client_ = true;
  EXPECT_EQ(QueueOrder(Order(TeamAt(1, 1), kOrderHide, 400, 400)), 1);
  QueueFleeOrder();
  DrainOrderQueue();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"forward 6", "forward 12"}));
  EXPECT_EQ(Count(GetPendingOrderQueue()), 0);
  EXPECT_EQ(TeamAt(1, 1)->control->task, nullptr);
}

// One order sits in each queue, since HandOrderToTeam puts its order straight into the active one.
// Freeing the panels has to empty both, because the orders refer to teams of the battle that is
// ending.
TEST_F(OrderQueueTest, OrdersDoNotOutliveTheirBattlesPanels) {
  QueueCeaseFireOrder();
  ASSERT_TRUE(HandOrderToTeam(Order(TeamAt(0, 0), kOrderMove, 400, 400)));
  FreeBattlePanels();
  EXPECT_EQ(FirstPendingOrder(), nullptr);
  EXPECT_EQ(FirstActiveOrder(), nullptr);
  EXPECT_EQ(GetActiveOrderQueue()->count, 0);
}

// Each row changes the task kind of an order and checks what HandOrderToTeam makes of it. The
// order's own kind plays no part in the choice: the last row is a move order with task kind 5 and
// is refused.
TEST_F(OrderQueueTest, EachTaskKindBuildsItsTask) {
  struct Row {
    const char* what;
    int kind, taskKind, waypoints;
    int targetState;  // -1: no target team
    bool handed;
    int taskType;
  } const rows[] = {
      {"move", kOrderMove, 2, 0, -1, true, kTaskMoveOrder},
      {"move by waypoints", kOrderMove, 2, 2, -1, true, kTaskMoveOrder},
      {"defend", kOrderDefend, 9, 0, -1, true, kTaskDefend},
      {"hide", kOrderHide, 11, 0, -1, true, kTaskHide},
      {"fire at a team", kOrderFire, 12, 3, 0, true, kTaskFireOrder},
      {"fire at a team that fell out", kOrderFire, 12, 0, 4, true, kTaskFireOrder},
      {"smoke", kOrderSmoke, 13, 0, -1, true, kTaskFireOrder},
      {"another task kind", kOrderMove, 5, 0, -1, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Team* team = TeamAt(0, 0);
    Team* target = TeamAt(1, 0);
    target->state = r.targetState < 0 ? 0 : r.targetState;
    PlayerOrder* o = Order(team, r.kind, 500, 300);
    o->taskKind = r.taskKind;
    o->facing = 3;
    o->holdTime = 40;
    for (int i = 0; i < r.waypoints; ++i) o->waypoints[static_cast<size_t>(i)] = {200 + 40 * i, 200};
    o->waypointCount = r.waypoints;
    // A target that is out of play does not stop the order. The team still gets its fire task, but
    // with no target team in it.
    if (r.targetState >= 0) SetOrderTargetTeam(o, target);
    EXPECT_EQ(HandOrderToTeam(o), r.handed);
    const TeamTask* task = team->control->task.get();
    if (!r.handed) {
      // A refused order does not enter a queue and still belongs to the caller, who must delete
      // it. An accepted one belongs to the active queue.
      DeleteOrderRecord(o);
      EXPECT_EQ(task, nullptr);
      continue;
    }
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(FirstActiveOrder(), o);
    EXPECT_EQ(task->kind, r.taskType);
    EXPECT_EQ(task->automatic, 0);
    EXPECT_EQ(team->control->controlMode, 1);
    if (r.taskKind == 2) {
      EXPECT_EQ(task->waypoints != nullptr, r.waypoints > 0);
      if (r.waypoints == 0) {
        // 500 / 40 is tile column 12, and 12 / 3 = 4. With waypoints the task carries the waypoint
        // list, so the target cell is checked just for the plain move.
        EXPECT_EQ(task->target->column, 4);
      }
    }
    if (r.taskKind == 9) {
      EXPECT_EQ(task->facing, 3);
    }
    if (r.taskKind == 12) {
      // Fire orders do not follow a path: the three waypoints given in the first fire row are
      // cleared on the order itself.
      EXPECT_EQ(o->waypointCount, 0);
      EXPECT_EQ(task->targetTeam, r.targetState == 0 ? target->control : nullptr);
    }
    EXPECT_EQ(task->smoke, r.taskKind == 13 ? 1 : 0);
    ClearOrderQueues();
    TeamControl_EndMoveTask(team->control, 2);
    // The team must start the next row without a task, since the refused row expects to find none.
    team->control->task.reset();
  }
  // Nothing is handed to a team without its TeamControl.
  TeamAt(0, 1)->control = nullptr;
  PlayerOrder* o = Order(TeamAt(0, 1), kOrderMove, 500, 300);
  EXPECT_FALSE(HandOrderToTeam(o));
  DeleteOrderRecord(o);
}

// Reaching a waypoint removes the first entry, moves the others down and leaves the order active.
// The same change has to be made to the copy the interface shows, or the player would see a path
// the team has already walked.
TEST_F(OrderQueueTest, AWaypointReachedKeepsTheOrderAndNoCountGoesBelowZero) {
  ASSERT_EQ(QueueOrder(Order(TeamAt(0, 0), kOrderMove, 500, 300)), 1);
  PlayerOrder* o = FirstPendingOrder();
  o->waypointCount = 2;
  o->waypoints[0] = {120, 120};
  o->waypoints[1] = {500, 300};
  o->editingWaypoint = 1;
  o->editedWaypoint = 1;
  DrainOrderQueue();
  ASSERT_EQ(FirstActiveOrder(), o);
  // The interface shows another copy of the order being picked.
  PlayerOrder copy = *o;
  copy.editedWaypoint = 0;
  picked_ = &copy;
  TeamTask* task = TeamAt(0, 0)->control->task.get();
  // Turned on after the drain, so the log shows the state messages of the steps below; the bare
  // Calls() drops the drain's sound and bars.
  host_ = true;
  Calls();
  EXPECT_EQ(CompleteTaskOrder(task, kResultWaypointReached), 1);
  EXPECT_EQ(o->waypointCount, 1);
  EXPECT_EQ(o->waypoints[0].x, 500);
  EXPECT_EQ(o->editedWaypoint, 0);
  EXPECT_EQ(copy.waypointCount, 1);
  EXPECT_EQ(copy.waypoints[0].x, 500);
  EXPECT_EQ(copy.editedWaypoint, 1);
  // Three more arrivals with one waypoint left: the first brings the count to 0 and the other two
  // must not take it to -1, which a later check would refuse as out of range.
  for (int i = 0; i < 3; ++i) CompleteTaskOrder(task, kResultWaypointReached);
  EXPECT_EQ(o->waypointCount, 0);
  EXPECT_EQ(copy.waypointCount, 0);
  EXPECT_EQ(FirstActiveOrder(), o);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"state 1", "state 1", "state 1", "state 1"}));
  // Another result ends the order with its report.
  EXPECT_EQ(CompleteTaskOrder(task, 0), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"log 0 3 " + SubstituteStrings(Text(256), {Text(30841)}),
                                               "voice 37 0", "state 0"}));
  EXPECT_EQ(FirstActiveOrder(), nullptr);
  // The order went away with its final result, so a second report for the same task finds nothing
  // to complete and returns 0, as a null task does.
  EXPECT_EQ(CompleteTaskOrder(task, 0), 0);
  EXPECT_EQ(CompleteTaskOrder(nullptr, 0), 0);
}

TEST_F(OrderQueueTest, ReportsTakeTheirTextKindAndVoice) {
  struct Row {
    int result, text, kind;
    bool named;
  } const rows[] = {
      {0, 256, 3, true},   {1, 257, 3, true},   {2, 258, 3, true},   {3, 259, 3, true},   {4, 260, 3, true},
      {5, 261, 3, true},   {6, 262, 3, true},   {7, 30995, 3, true}, {8, 264, 3, false},  {9, 265, 3, false},
      {10, 266, 3, false}, {11, 267, 3, false}, {12, 30996, 0, false}, {18, 30998, 1, false},
      {19, 31001, 1, false}, {20, 30997, 2, false}, {21, 19404, 3, false},
  };
  for (const Row& r : rows) {
    // The last argument asks for silence, which is why one log line without a voice is expected.
    // Named results have the order's name put into their text; for a hide task that is string
    // 30844.
    ReportTeamOrderResult(1, 0, kTaskHide, r.result, 1);
    const std::string text = r.named ? SubstituteStrings(Text(r.text), {Text(30844)}) : Text(r.text);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"log 1 " + std::to_string(r.kind) + " " + text})) << r.result;
  }
  // These results are not reported at all, whether they lie between known ones, beyond them or
  // below zero. The call asks for sound, so a stray voice would show up too.
  for (int result : {13, 14, 15, 16, 17, 22, 25, 40, -1}) {
    ReportTeamOrderResult(1, 0, kTaskMoveOrder, result, 0);
    EXPECT_TRUE(Calls().empty()) << result;
  }
  // Voices by task kind and result; a vehicle team's fire cue is its own.
  struct Voice {
    int taskKind, result, voice;
    bool vehicle;
  } const voices[] = {
      {1, 0, 37, false},  {2, 10, 53, false}, {2, 21, 70, false}, {2, 3, 0, false},   {4, 0, 43, false},
      {4, 20, 46, true},  {5, 20, 43, false}, {12, 20, 46, true}, {13, 20, 43, false}, {5, 0, 0, false},
      {9, 0, 0, false},
  };
  for (const Voice& v : voices) {
    Team* team = TeamAt(0, 2);
    team->kind = v.vehicle ? 1 : 0;
    team->forceData.vehicle = v.vehicle ? 0 : -1;
    ReportTeamOrderResult(2, 0, v.taskKind, v.result, 0);
    std::vector<std::string> calls = Calls();
    const std::string voice = v.voice ? "voice " + std::to_string(v.voice) + " 0" : "";
    // The voice, if there is one, follows the log line, so it is the second call; a list of one
    // means that the result has a text but no voice. Result 20 of task kind 12 gives voice 46 for
    // a vehicle team, while kind 13 with a team on foot gives 43.
    EXPECT_EQ(calls.size() > 1 ? calls[1] : "", voice) << v.taskKind << " " << v.result;
  }
  // No report for a roster slot that does not exist.
  ReportTeamOrderResult(kTeams, 0, 2, 0, 0);
  ReportTeamOrderResult(0, 5, 2, 0, 0);
  EXPECT_TRUE(Calls().empty());
}

// Who hears of an outcome depends on the team's side and on who runs the battle. The player's own
// teams get a log line and perhaps a voice, and the other side's teams are reported just by a
// host, to its client. A cancelled order is passed over in silence, but a cancelled automatic task
// is still logged. In every row the order leaves the active queue.
TEST_F(OrderQueueTest, OutcomesGoToThePlayerOrToTheClient) {
  struct Row {
    const char* what;
    int side, result, automatic;
    bool host, bootCamp;
    std::vector<std::string> calls;
  } const rows[] = {
      {"own order done", 0, 0, 0, false, false, {"log 0 3 *", "voice 37 0"}},
      {"own order cancelled", 0, 2, 0, false, false, {}},
      {"an automatic task: silent", 0, 10, 1, false, false, {"log 0 3 *"}},
      {"an automatic task cancelled", 0, 2, 1, false, false, {"log 0 3 *"}},
      {"the other side's team", 1, 0, 0, false, false, {}},
      {"the client's team on the host", 1, 0, 0, true, false, {"result 0 1 2 0 0", "team 0", "state 0"}},
      {"boot camp", 0, 1, 0, false, true, {"log 0 3 *", "lesson done"}},
      {"boot camp cancelled", 0, 2, 0, false, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    host_ = r.host;
    Settings().gameMode = r.bootCamp ? 4 : 1;
    Team* team = TeamAt(r.side, 0);
    PlayerOrder* o = Order(team, kOrderMove, 500, 300);
    ASSERT_TRUE(HandOrderToTeam(o));
    Calls();
    TeamTask* task = team->control->task.get();
    task->automatic = r.automatic;
    EXPECT_EQ(CompleteTaskOrder(task, r.result), 1);
    std::vector<std::string> calls = Calls();
    for (std::string& c : calls)
      if (c.starts_with("log ")) c = c.substr(0, 8) + "*";
    // The text was cut down to its first eight characters, "log 0 3 ", with a star behind, so the
    // team and message kind are compared here and the wording is left to the report test.
    EXPECT_EQ(calls, r.calls);
    EXPECT_EQ(FirstActiveOrder(), nullptr);
    TeamControl_EndMoveTask(team->control, 2);
    team->control->task.reset();
  }
}

// A purge goes through both queues and sends the client state 0 for each order it removes.
// Cease-fires name no team and stay.
TEST_F(OrderQueueTest, ThePurgeRemovesOrdersWhoseTeamOrTargetIsOut) {
  host_ = true;
  // Handed-over orders: one whose team was split off, one whose target left the map, one still good.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(HandOrderToTeam(Order(TeamAt(0, i), kOrderMove, 500, 300)));
  SetOrderTargetTeam(FindTeamOrder(GetActiveOrderQueue(), 0, 1), TeamAt(1, 2));
  TeamAt(0, 0)->state = 1;
  TeamAt(1, 2)->state = 4;
  // Pending: a cease-fire stays however old; an order of a team that is no longer in action goes.
  QueueCeaseFireOrder();
  // Appended directly, which puts the order in the queue without the steps QueueOrder would take
  // on the way.
  AppendOrder(GetPendingOrderQueue(), Order(TeamAt(0, 0), kOrderMove, 500, 300));
  Calls();
  PurgeOrders();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"state 0", "state 0", "state 0"}));
  ASSERT_EQ(Count(GetActiveOrderQueue()), 1);
  EXPECT_EQ(FirstActiveOrder()->teamIndex, 2);
  ASSERT_EQ(Count(GetPendingOrderQueue()), 1);
  EXPECT_EQ(FirstPendingOrder()->kind, kOrderCeaseFire);
  // More than a pass removes are removed over two passes; a client never purges.
  for (int i = 0; i < 150; ++i) AppendOrder(GetPendingOrderQueue(), Order(TeamAt(0, 0), kOrderMove, 500, 300));
  host_ = false;
  client_ = true;
  PurgeOrders();
  EXPECT_EQ(Count(GetPendingOrderQueue()), 151);
  client_ = false;
  PurgeOrders();
  EXPECT_EQ(Count(GetPendingOrderQueue()), 51);
  PurgeOrders();
  EXPECT_EQ(Count(GetPendingOrderQueue()), 1);
}

// Turns a task back into the order a player would have given. Movement is told apart by its move
// mode, and an attack on a position by its smoke flag. A computer plan says nothing by itself, so
// the owner's current movement task is looked at instead, and without one the answer is
// kOrderNone.
TEST_F(OrderQueueTest, TaskOrderKindNamesTheOrderATaskStandsFor) {
  TeamControl* owner = TeamAt(0, 0)->control;
  struct Row {
    int kind, moveMode, smoke;
    int nowKind;  // the owner's current movement task for a computer plan; -1 none
    int expected;
  } const rows[] = {
      {kTaskMoveOrder, 0, 0, -1, kOrderMoveFast}, {kTaskMoveOrder, 2, 0, -1, kOrderSneak},
      {kTaskMoveOrder, 1, 0, -1, kOrderMove},     {kTaskMoveOrder, 3, 0, -1, kOrderMove},
      {kTaskAttackPosition, 3, 1, -1, kOrderSmoke}, {kTaskAttackPosition, 3, 0, -1, kOrderFire},
      {kTaskAttackTeam, 3, 0, -1, kOrderFire},    {kTaskFireOrder, 3, 1, -1, kOrderFire},
      {kTaskDefend, 3, 0, -1, kOrderDefend},      {kTaskHide, 3, 0, -1, kOrderHide},
      {kTaskWait, 3, 0, -1, kOrderNone},          {kTaskComputerPlan, 3, 0, -1, kOrderNone},
      {kTaskComputerPlan, 2, 0, kTaskMoveStep, kOrderSneak}, {kTaskComputerPlan, 3, 1, kTaskAttackPosition, kOrderSmoke},
      {kTaskComputerPlan, 3, 0, kTaskAttackTeam, kOrderFire}, {kTaskComputerPlan, 3, 0, kTaskDefend, kOrderNone},
  };
  for (const Row& r : rows) {
    TeamTask task;
    task.kind = r.kind;
    task.owner = owner;
    owner->moveTask.reset();
    // Mode and smoke go to the task that should decide. For a plan with a movement task that is
    // the movement task, so the plan's own fields keep their defaults and reading them by mistake
    // would give another answer.
    TeamTask* target = &task;
    if (r.nowKind >= 0) {
      owner->moveTask = std::make_unique<TeamTask>();
      target = owner->moveTask.get();
      target->kind = r.nowKind;
    }
    target->moveMode = r.moveMode;
    target->smoke = static_cast<uint8_t>(r.smoke);
    EXPECT_EQ(TaskOrderKind(&task), r.expected) << r.kind << " " << r.nowKind;
  }
  owner->moveTask.reset();
  EXPECT_EQ(TaskOrderKind(nullptr), kOrderNone);
}

// The argument is a task kind and not the menu's order kind: 2 is movement, 9 defence and 11
// hiding. Kinds without a name, negative ones included, share string 30846.
TEST_F(OrderQueueTest, OrderKindTextNamesEachKind) {
  const std::pair<int, int> rows[] = {{1, 131},    {2, 30841}, {3, 133},    {4, 134},    {5, 135},
                                      {6, 30842},  {9, 30843}, {10, 139},   {11, 30844}, {12, 140},
                                      {13, 30845}, {0, 30846}, {7, 30846},  {-1, 30846}, {99, 30846}};
  for (const auto& [kind, id] : rows) EXPECT_EQ(OrderKindText(kind), Text(id)) << kind;
}

// Kinds up to smoke, fire included, count as orders to drop, and the call returns null. Defend and
// hide stay and are returned. The loop can reuse one team because, during deployment, each new
// order replaces the one left by the pass before.
TEST_F(OrderQueueTest, PendingMoveOrdersAreDroppedOtherOrdersStay) {
  Settings().battleStarted = 0;
  EXPECT_EQ(DropPendingMoveOrder(TeamAt(0, 0)), nullptr);
  for (int kind = kOrderMove; kind <= kOrderHide; ++kind) {
    QueueOrder(Order(TeamAt(0, 0), kind, 500, 300));
    PlayerOrder* left = DropPendingMoveOrder(TeamAt(0, 0));
    EXPECT_EQ(left != nullptr, kind > kOrderSmoke) << kind;
    EXPECT_EQ(PendingOrderKind(TeamAt(0, 0)), kind > kOrderSmoke ? kind : kOrderNone);
  }
}

// Calls the real ApplyTeamMoveOrder, not the fixture's fake of the same service, so the team's
// destination can be checked.
TEST_F(OrderQueueTest, SettingATeamDownDropsItsPendingMoveAndLeavesTheInterfaceFree) {
  Settings().battleStarted = 0;
  Team* team = TeamAt(0, 2);
  QueueOrder(Order(team, kOrderMove, 500, 300));
  ASSERT_EQ(PendingOrderKind(team), kOrderMove);
  EXPECT_EQ(ApplyTeamMoveOrder(nullptr, 40, 5), 0);
  ASSERT_EQ(ApplyTeamMoveOrder(team, 15 * 30 + 12, 5), 1);
  EXPECT_EQ(team->destination.tile, 15 * 30 + 12);
  EXPECT_EQ(PendingOrderKind(team), kOrderNone);
  EXPECT_FALSE(IsInterfaceBusy());
}

// Alone or as host the team is moved here and keeps its facing; a host then sends the move to its
// peer. A client does not move the team itself but calls the client placement and the sync.
TEST_F(OrderQueueTest, PlacementMovesTheTeamAtOnceOrAsksThePeer) {
  Team* team = TeamAt(0, 1);
  team->facing = 2;
  PlaceTeamNow(team, 40, 6);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"move 0/1 40/6"}));
  EXPECT_EQ(team->facing, 2);
  Settings().networkGame = 1;
  host_ = true;
  PlaceTeamNow(team, 41, 6);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"move 0/1 41/6", "sync 0/1 41/6"}));
  host_ = false;
  client_ = true;
  PlaceTeamNow(team, 42, 6);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"client place 0/1 42/6", "sync 0/1 42/6"}));
}

// A client's message may name any side or team, so the host checks it against its own records.
// Since the player here is side 0, the client's side is 1.
TEST_F(OrderQueueTest, TheHostTakesAClientsOrdersOnlyForTheClientsSide) {
  Settings().networkGame = 1;
  host_ = true;
  // Flight and cease-fire naming the host's side run for the client's side.
  for (int kind : {kOrderFlee, kOrderCeaseFire}) {
    PlayerOrder* o = NewOrderRecord();
    o->kind = kind;
    o->side = 0;
    EXPECT_EQ(QueueClientOrder(o), 1);
  }
  // Any other order names a team of the client's side within its roster; its
  // team is the one it names.
  struct Row {
    const char* what;
    int side, index, waypoints;
    bool accepted;
  } const rows[] = {
      {"the client's team", 1, 2, 0, true},   {"a team of the host's side", 0, 0, 0, false},
      {"outside the roster", 1, kTeams, 0, false}, {"a negative index", 1, -1, 0, false},
      {"no side", 255, 0, 0, false},          {"21 waypoints", 1, 1, 21, false},
  };
  for (const Row& r : rows) {
    // The order starts with a pointer to a host's team, and then its side and index are
    // overwritten. The accepted one must end up with the team found by side and index, not with
    // the pointer it arrived with.
    PlayerOrder* o = Order(TeamAt(0, 0), kOrderMove, 500, 300);
    o->side = static_cast<uint8_t>(r.side);
    o->teamIndex = static_cast<int16_t>(r.index);
    o->waypointCount = r.waypoints;
    EXPECT_EQ(QueueClientOrder(o), r.accepted ? 1 : 0) << r.what;
  }
  // The flight, the cease-fire and the one accepted move; none of the refused rows may leave an
  // order behind.
  ASSERT_EQ(Count(GetPendingOrderQueue()), 3);
  EXPECT_EQ(FirstPendingOrder()->next->next->team, TeamAt(1, 2));
  Calls();
  DrainOrderQueue();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"withdraw 1", "cease-fire 1", "bars"}));
  EXPECT_NE(TeamAt(1, 2)->control->task, nullptr);
}

// A move sent by the client is carried out just on the host, before the battle starts, for a team
// of the client's side and onto ground that side alone controls.
TEST_F(OrderQueueTest, TheHostPlacesOnlyTheClientsTeamsDuringDeploymentOnItsGround) {
  Settings().networkGame = 1;
  Settings().battleStarted = 0;
  host_ = true;
  // Block (1, 0) is the client's (side 1), block (2, 0) contested, block (0, 1) the host's.
  Megatiles[1].controlFlag = {0, 1};
  Megatiles[2].controlFlag = {1, 1};
  Megatiles[10].controlFlag = {1, 0};
  Team* team = TeamAt(1, 0);
  team->facing = 5;
  EXPECT_EQ(ApplyRemoteTeamMove(team, 4, 15), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"move 1/0 4/15"}));
  EXPECT_EQ(team->facing, 5);
  struct Row {
    const char* what;
    int side, tile, subCell;
  } const refused[] = {
      {"a contested block", 1, 7, 5},  {"the host's block", 1, 3 * 30, 5}, {"a team of the host", 0, 4, 5},
      {"off the map", 1, 900, 5},      {"a negative tile", 1, -1, 5},      {"sub-cell 16", 1, 4, 16},
      {"sub-cell -1", 1, 4, -1},
  };
  // Tile 900 is one past the last tile and sub-cell 16 one past the last sub-cell. These limits
  // must hold before the values are used as indexes.
  for (const Row& r : refused) EXPECT_EQ(ApplyRemoteTeamMove(TeamAt(r.side, 0), r.tile, r.subCell), 0) << r.what;
  Settings().battleStarted = 1;
  EXPECT_EQ(ApplyRemoteTeamMove(team, 4, 15), 0);
  Settings().battleStarted = 0;
  host_ = false;
  EXPECT_EQ(ApplyRemoteTeamMove(team, 4, 15), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ApplyRemoteTeamMove(nullptr, 4, 15), 0);
}

// A team led by a player starts in control mode 2 with its player flag set, and one led by the
// computer in mode 0. On the network both sides have a player, so neither is marked for computer
// control; alone, the side opposite the player is.
TEST_F(OrderQueueTest, InitialControlModesFollowTheGame) {
  for (const bool network : {false, true}) {
    Settings().networkGame = network ? 1 : 0;
    Settings().playerSide = 1;
    SetInitialControlModes();
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < kTeams; ++i) {
        const TeamControl* c = TeamAt(side, i)->control;
        const bool player = network || side == 1;
        EXPECT_EQ(c->controlMode, player ? 2 : 0) << network << " " << side;
        EXPECT_EQ(c->playerSide, player ? 1 : 0) << network << " " << side;
      }
    EXPECT_EQ(Settings().computerControl, (std::array<uint8_t, 2>{static_cast<uint8_t>(network ? 0 : 1), 0}));
  }
}

// Fixes the byte layout that both ends must share. Numbers are stored low byte first, and the
// message has 100 fixed bytes followed by 8 for each waypoint, so two waypoints make 116. The
// field values differ from one another where they can, and several are negative, to catch swapped
// fields and lost signs.
TEST_F(OrderQueueTest, TheOrderMessageCarriesEveryFieldInItsPlace) {
  PlayerOrder* o = Order(TeamAt(1, 2), kOrderFire, 1150, 330);
  SetOrderTargetTeam(o, TeamAt(0, 1));
  o->teamKind = 7;
  o->editedWaypoint = 1;
  o->editingWaypoint = 1;
  o->waypointCount = 2;
  o->waypoints[0] = {10, 20};
  o->waypoints[1] = {-30, 40};
  o->markerCode = 56;
  o->markerParam = -3;
  o->facing = 6;
  o->approachCode = -2;
  o->holdTime = 99;
  o->selectionMark = 1;
  const std::vector<uint8_t> m = WriteOrderMessage(*o, 2, true);
  ASSERT_EQ(m.size(), 116u);
  // The dispatcher's length rule reads the same count.
  EXPECT_EQ(net_HostBoundMessageLength(m), std::optional<size_t>(116));
  EXPECT_EQ(m[36] | m[37] << 8, 2);
  EXPECT_EQ(m[38], 1);
  EXPECT_EQ(m[40] | m[41] << 8, 1);
  EXPECT_EQ(m[42], 0);
  EXPECT_EQ(m[18] | m[19] << 8, 2);  // the path team, with waypoints
  EXPECT_EQ(m[84], 1);
  OrderMessage read;
  ASSERT_TRUE(ReadOrderMessage(m, read));
  const PlayerOrder& r = *read.order;
  EXPECT_EQ(read.pathTeamIndex, 2);
  EXPECT_EQ(read.targetTeamIndex, 1);
  EXPECT_TRUE(read.deployment);
  // A pointer means nothing on another machine, so just the side and index travel, and the
  // receiver has to look the team up.
  EXPECT_EQ(r.team, nullptr);
  // The narrower fields are widened to int32_t because all pairs in the list must have one type.
  for (auto [a, b] : {std::pair{r.kind, o->kind}, {r.teamKind, o->teamKind}, {r.editedWaypoint, o->editedWaypoint},
                      {r.targetX, o->targetX}, {r.targetY, o->targetY}, {r.taskKind, o->taskKind},
                      {r.cellColumn, o->cellColumn}, {r.cellRow, o->cellRow}, {r.orderCode, o->orderCode},
                      {r.moveMode, o->moveMode}, {r.waypointCount, o->waypointCount},
                      {int32_t{r.markerParam}, int32_t{o->markerParam}}, {int32_t{r.subCell}, int32_t{o->subCell}},
                      {int32_t{r.facing}, int32_t{o->facing}}, {int32_t{r.cellPosition}, int32_t{o->cellPosition}},
                      {int32_t{r.approachCode}, int32_t{o->approachCode}}, {int32_t{r.holdTime}, int32_t{o->holdTime}},
                      {int32_t{r.waypoints[1].x}, -30}, {int32_t{r.selectionMark}, 1}})
    EXPECT_EQ(a, b);
  // Without waypoints the path team is none; a short message or a count over 20 is refused.
  o->waypointCount = 0;
  const std::vector<uint8_t> bare = WriteOrderMessage(*o, 13, false);
  EXPECT_EQ(bare.size(), 100u);
  EXPECT_EQ(static_cast<int16_t>(bare[18] | bare[19] << 8), -1);
  EXPECT_FALSE(ReadOrderMessage(std::span(m).first(115), read));
  std::vector<uint8_t> over = m;
  // Byte 88 holds the low byte of the waypoint count. The message is also made long enough for 21
  // waypoints, 268 bytes, so that the refusal comes from the limit of 20 and not from a short
  // message.
  over[88] = 21;
  over.resize(100 + 8 * 21);
  EXPECT_FALSE(ReadOrderMessage(over, read));
  DeleteOrderRecord(o);
}

}  // namespace order_queue_checks
}  // namespace hf4::testing
