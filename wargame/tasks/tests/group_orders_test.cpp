// The computer side's command groups at work: the main target sector and
// the group sectors of each plan kind, anchors spread over the own zone,
// objective cells, the group state machine, routes and waypoints, the
// order renewal, the progress check and the tasks of the members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace group_order_checks {
namespace {

// Tiles of a small terrain: 0 impassable, else the cost of entering them.
std::vector<int> g_ground;
int g_groundWidth = 0;

int32_t GroundLine(int, int from, int to, int, int) { return StraightLineCost(g_ground, g_groundWidth, from, to); }
void GroundLines(const int* classes, int count, int from, int to, int fromSub, int toSub, int32_t* costs) {
  for (int i = 0; i < count; ++i) costs[i] = GroundLine(classes[i], from, to, fromSub, toSub);
}

GridPos TileAt(int x, int y) {
  GridPos p;
  p.InitTile(x, y, 5);
  return p;
}
GridPos CellCentre(int c, int r) {
  GridPos p;
  p.InitCell(c, r, -1);
  return p;
}

// A battle over open ground of `columns` x `rows` tiles ('#' in `walls`
// impassable) with the commander leading side 0, which advances north.
class GroupFixture : public ::testing::Test {
 protected:
  static TaskNeighbours Bind(const FakeBattle& b) {
    TaskNeighbours n = b.Bindings();
    n.combat.tileLineMoveCost = &GroundLine;
    n.combat.vehicleLineCost = &GroundLine;
    n.combat.tileLineMoveCosts = &GroundLines;
    return n;
  }
  GroupFixture() : scope(Bind(b)) {}
  ~GroupFixture() override { ResetGridAndAI(); }
  void Ground(int columns, int rows, const std::vector<std::pair<int, int>>& walls = {}) {
    ResetGridAndAI();
    ThePathSearch() = PathSearch();
    g_groundWidth = columns;
    g_ground.assign(static_cast<size_t>(columns * rows), 10);
    for (const auto& [x, y] : walls) g_ground[static_cast<size_t>(y * columns + x)] = 0;
    b.SetMap(columns, rows);
    b.AddTeams(15);
    c.aiSide = 0;
    c.otherSide = 1;
    c.advanceDirection = {0, 4};
    c.posture = {2, 2};
    c.planKind = {14, 0};
    c.victoryPoints.currentPoints = {100, 100};
    for (int k = 0; k < 2 * kGroupsPerSide; ++k) c.groups[static_cast<size_t>(k)].id = static_cast<int8_t>(k % 5);
    Planner.turn = 100;
  }
  // Every cell held: rows listed by holder ('0', '1', '.' unheld).
  void Holders(const std::vector<std::string>& rows) {
    ZoneCells.assign(static_cast<size_t>(GridColumns * GridRows), ZoneCell{});
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t col = 0; col < rows[r].size(); ++col)
        ZoneCells[r * static_cast<size_t>(GridColumns) + col].holder =
            static_cast<int8_t>(rows[r][col] == '.' ? -1 : rows[r][col] - '0');
  }
  AIGroup& Group(int k, int side = 0) { return c.groups[static_cast<size_t>(kGroupsPerSide * side + k)]; }
  TeamControl* Member(int k, int teamClass, int x, int y) {
    TeamControl* t = RecordOnTile(0, b.TeamOf(0, next++), teamClass, x, y);
    t->ableToAct = 1;
    Group(k).AddMember(t);
    return t;
  }
  FakeBattle b;
  ScopedNeighbours scope;
  AICommander& c = TheCommander();
  SectorTally& t = TheSectorTally();
  int next = 0;
};

// --- Main target sector and group sectors --------------------------------------

TEST_F(GroupFixture, TheMainSectorByPlanKind) {
  Ground(30, 30);
  struct Case {
    const char* what;
    int kind, posture;
    std::function<void(SectorTally&)> tally;
    int lateral, depth, side;
  };
  const Case cases[] = {
      {"kind 0: the middle", 0, 2, [](SectorTally&) {}, 1, 1, 0},
      {"kind 1: the first depth band with 3 own cells", 1, 2,
       [](SectorTally& t) { t.cells[2][2][0] = 3, t.cells[0][1][0] = 1; }, 255, 2, 0},
      {"kind 7: else the first with one", 7, 2, [](SectorTally& t) { t.cells[0][1][0] = 1; }, 255, 1, 0},
      {"kind 2: the own sector of least exposure", 2, 2,
       [](SectorTally& t) {
         t.cells[0][0][0] = t.cells[2][1][0] = 4;
         t.exposure[0][0][0][4] = 90;
         t.exposure[2][1][0][4] = 10;
       },
       2, 1, 0},
      {"kind 3: no sector below 100", 3, 2,
       [](SectorTally& t) {
         t.cells[0][0][0] = 4;
         t.exposure[0][0][0][4] = 1000;
       },
       1, 1, 0},
      {"kind 9: the unheld cells (their count starts at -1)", 9, 2,
       [](SectorTally& t) {
         t.unheldCells[0] = 4;
         t.unheldLocationPoints[1] = 200;
       },
       255, 255, 255},
      {"kind 9 at posture 1: the enemy's thin second band draws to his first", 9, 1,
       [](SectorTally& t) { t.unheldCells[0] = 3; }, 255, 0, 1},
      {"kind 10: the unheld middle band", 10, 2,
       [](SectorTally& t) {
         t.unheldCells[1] = 3;
         t.unheldLocationPoints[1] = 51;
       },
       1, 255, 255},
      {"kind 11: the enemy's front of the middle band", 11, 1,
       [](SectorTally& t) {
         t.cells[1][0][1] = 3;
         t.locationPoints[1][0][1] = 60;
       },
       1, 0, 1},
      {"kind 11: fall-back to the enemy's second band", 11, 0,
       [](SectorTally& t) { t.cells[1][1][1] = 3; }, 1, 1, 1},
      {"kind 10: fall-back to the enemy's rear band", 10, 0,
       [](SectorTally& t) { t.cells[1][2][1] = 3; }, 1, 2, 1},
      {"kind 13: the left flank's unheld cells", 13, 3,
       [](SectorTally& t) {
         t.unheldCells[0] = 3;
         t.cells[0][0][1] = 3;
         t.unheldLocationPoints[0] = 60;
       },
       0, 255, 255},
      {"kind 12: the right flank's fall-back, its unheld cells", 12, 0,
       [](SectorTally& t) {
         t.unheldCells[2] = 3;
         t.cells[2][0][1] = 3;
         t.unheldCells[0] = 1;
         t.cells[0][0][1] = 3;
         t.exposure[0][0][1][4] = 500;
       },
       2, 255, 255},
      {"kind 15: the flank of least enemy exposure, his front", 15, 2,
       [](SectorTally& t) {
         t.cells[0][0][1] = t.cells[2][0][1] = 3;
         t.exposure[0][0][1][4] = 300;
         t.locationPoints[2][0][1] = 10;
       },
       2, 0, 1},
      {"kind 17: the enemy's rear band of the middle", 17, 1,
       [](SectorTally& t) {
         t.cells[1][2][1] = 3;
         t.locationPoints[1][2][1] = 60;
       },
       1, 2, 1},
      {"kind 18: none", 18, 2, [](SectorTally&) {}, 255, 255, 255},
  };
  for (const Case& k : cases) {
    t.Clear();
    k.tally(t);
    c.planKind[0] = static_cast<int8_t>(k.kind);
    c.posture[0] = static_cast<int8_t>(k.posture);
    GroupSectors s;
    c.ChooseMainSector(0, 1, s);
    EXPECT_EQ(s.lateral[5], k.lateral) << k.what;
    EXPECT_EQ(s.depth[5], k.depth) << k.what;
    EXPECT_EQ(s.side[5], k.side) << k.what;
  }
}

TEST_F(GroupFixture, GroupLayoutsAndTheEmptySectorCorrection) {
  Ground(30, 30);
  // Kinds 0 and 8 leave the sectors unset; with no own cell in the middle
  // band the correction puts every group in the middle.
  for (int kind : {0, 8}) {
    c.planKind[0] = static_cast<int8_t>(kind);
    GroupSectors s;
    c.ChooseGroupSectorsByPlan(0, 1, s);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(std::make_pair(s.lateral[k], s.depth[k]), std::make_pair(uint8_t{1}, uint8_t{1})) << kind;
  }
  // Kind 1 ranks the lateral bands of the main depth band; group 0 stands
  // one band further forward when it got order 7.
  for (int sevens : {0, 1}) {
    t.Clear();
    for (int l = 0; l < 3; ++l)
      for (int d = 0; d < 3; ++d) t.cells[l][d][0] = 5;
    t.exposure[2][1][0][4] = 10;
    t.exposure[0][1][0][4] = 40;
    t.exposure[1][1][0][4] = 90;
    c.planKind[0] = 1;
    c.ordersSevenCount[0] = static_cast<int8_t>(sevens);
    Group(1).held = 0, Group(2).held = 0, Group(3).held = 1;
    GroupSectors s;
    s.depth[5] = 1;
    c.ChooseGroupSectorsByPlan(0, 1, s);
    EXPECT_EQ(s.depth[0], sevens ? 0 : 1);
    EXPECT_EQ(s.lateral[0], 2);
    EXPECT_EQ(s.lateral[1], 2);  // main groups: best, second
    EXPECT_EQ(s.lateral[2], 0);
    EXPECT_EQ(s.lateral[3], 1);  // the held group: the remaining band, one deeper
    EXPECT_EQ(s.depth[3], 2);
    EXPECT_EQ(s.lateral[4], 2);
    EXPECT_EQ(s.depth[4], 2);
    EXPECT_EQ(s.lateral[5], 2);
  }
}

// --- Anchors and objectives ------------------------------------------------------

TEST_F(GroupFixture, AnchorsSpreadOverTheZoneAndNeedAnOwnCell) {
  // One row of own cells between the enemy's row and unheld ground; the
  // zone's middle sector is columns 6..8.
  Ground(45, 9);
  Holders({"111111111111111", ".0000000000000.", "..............."});
  c.zoneCentre[0] = CellCentre(7, 1);
  for (int k = 0; k < 5; ++k) Group(k).order = k < 3 ? 6 : 3;
  GroupSectors s;
  for (int k = 0; k < 5; ++k) s.lateral[static_cast<size_t>(k)] = s.depth[static_cast<size_t>(k)] = 1;
  c.PlaceGroupAnchors(0, s);
  // Group 1 pays 256 next to group 0 and 128 two cells off; group 2 pays for both.
  EXPECT_EQ(Group(0).anchor.column, 6);
  EXPECT_EQ(Group(1).anchor.column, 8);
  EXPECT_EQ(Group(2).anchor.column, 1);
  EXPECT_TRUE(Group(2).centre.SameCell(Group(2).anchor));
  // Side 1 holds no cell in a grid of side 0's cells: no anchor.
  Holders({"000000000000000", "000000000000000", "000000000000000"});
  c.PlaceGroupAnchors(1, s);
  EXPECT_FALSE(Group(0, 1).anchor.HasCell());
}

TEST_F(GroupFixture, ObjectivesOnlyForOrdersThatLeadSomewhere) {
  Ground(45, 9);
  Holders({"111111111111111", ".0000000000000.", "..............."});
  c.zoneCentre[0] = CellCentre(7, 1);
  c.zoneCentre[1] = CellCentre(7, 0);
  const int orders[4] = {7, 0, 1, 3};
  for (int k = 0; k < 4; ++k) {
    Group(k).order = static_cast<int8_t>(orders[k]);
    Group(k).anchor = Group(k).centre = CellCentre(3 + 3 * k, 1);
  }
  GroupSectors s;
  s.lateral = {1, 1, 1, 1, 1, 1};
  s.depth = {1, 1, 1, 1, 1, 0};
  s.side = {0, 0, 0, 0, 0, 1};
  c.PlaceGroupObjectives(0, 1, s);
  ASSERT_TRUE(Group(0).objective);
  EXPECT_EQ(Group(0).order, 7);
  EXPECT_EQ(ZoneHolderOfCell(Group(0).objective->row * GridColumns + Group(0).objective->column), 1);
  for (int k = 1; k < 4; ++k) {
    EXPECT_FALSE(Group(k).objective) << k;
    EXPECT_EQ(Group(k).order, orders[k]) << k;
  }
  // An objective off the map is refused and leaves the group without one.
  GridPos off = TileAt(44, 8);
  off.tileX = 50;
  EXPECT_FALSE(Group(0).SetObjective(4, off));
  EXPECT_FALSE(Group(0).objective);
  EXPECT_FALSE(Group(0).SetObjective(9, TileAt(4, 4)));
  EXPECT_TRUE(Group(0).SetObjective(4, TileAt(4, 4)));
  EXPECT_EQ(Group(0).order, 4);
}

// --- The group step ----------------------------------------------------------------

TEST_F(GroupFixture, TheStepByOrderStateAndObjective) {
  Ground(30, 30);
  TeamControl* m = Member(0, 1, 10, 10);
  AIGroup& g = Group(0);
  g.anchor = TileAt(3, 3);
  struct Case {
    const char* what;
    int order, state;
    bool objective, recent;
    int wantState, wantCountdown, wantReplan;
  };
  // Tempo 2, random 33 (r = 3): 4t + 24 - r = 29, t + 6 - r = 5, 2t + 12 - r = 13.
  const Case cases[] = {
      {"not started, order 0 without objective", 0, -1, false, false, 0, 29, 0},
      {"not started, order 1 without objective", 1, -1, false, false, 1, 29, 0},
      {"not started, order 3", 3, -1, false, false, 3, -1, 0},
      {"not started, order 4 without objective", 4, -1, false, false, 0, 5, 0},
      {"not started, order 6 without objective", 6, -1, false, false, 0, 13, 0},
      {"not started, order 8 without objective", 8, -1, false, false, 0, 29, 0},
      {"order 0 holding at its own state", 0, 0, false, false, 0, -1, 1},
      {"order 0 moving without objective", 0, 4, false, false, 0, 29, 0},
      {"order 2 carried out", 2, 2, false, false, 0, 29, 0},
      {"order 4 holding", 4, 0, false, false, 0, -1, 1},
      {"order 5 moving without objective", 5, 5, false, false, 0, 5, 0},
      {"order 6 with a member just ordered", 6, 4, true, true, 0, 5, 0},
      {"order 8 arrived turns back", 8, 8, true, false, 2, -1, 0},
      {"order 8 moving, member just ordered, turns back", 8, 4, true, true, 2, -1, 0},
      {"order 8 moving without objective arrives", 8, 4, false, false, 8, -1, 0},
      {"order 8 back at its anchor holds", 8, 2, false, false, 0, 29, 0},
      {"order 7 carried out", 7, 7, false, false, 7, -1, 0},
  };
  for (const Case& k : cases) {
    g.ClearObjective();
    g.ClearWaypoint();
    g.order = static_cast<int8_t>(k.order);
    g.state = static_cast<int8_t>(k.state);
    if (k.objective) g.objective = std::make_unique<GridPos>(TileAt(20, 20));
    g.needsOrders = 1;
    g.memberDone = {1, 1, 1, 1};
    m->orderTime = k.recent ? 99 : 0;
    b.randoms.assign({33});
    g.Step(2);
    EXPECT_EQ(g.state, k.wantState) << k.what;
    EXPECT_EQ(g.countdown, k.wantCountdown) << k.what;
    EXPECT_EQ(g.replan, k.wantReplan) << k.what;
    EXPECT_EQ(g.stepStamp, 100) << k.what;
    if (k.state >= 0) {
      EXPECT_EQ(g.needsOrders, 0) << k.what;
      EXPECT_EQ(g.memberDone, (std::array<uint8_t, 4>{})) << k.what;
    }
    if (k.wantState == 2 && k.order == 8) {
      ASSERT_TRUE(g.objective) << k.what;
      EXPECT_TRUE(g.objective->PlaceKey() == g.anchor.PlaceKey()) << k.what;
      EXPECT_FALSE(g.route) << k.what;
    }
  }
}

TEST_F(GroupFixture, TheWaypointStaysNearTheCentreAlongTheRoute) {
  Ground(60, 30);
  TeamControl* m = Member(0, 1, 4, 15);
  AIGroup& g = Group(0);
  g.UpdateCentre();
  ASSERT_TRUE(g.SetObjective(4, TileAt(52, 15)));
  g.Step(2);
  ASSERT_EQ(g.state, 4);
  ASSERT_TRUE(g.route);
  for (int step = 0; step < 40 && !(g.waypoint->tileX == 52 && g.waypoint->tileY == 15); ++step) {
    EXPECT_LE(g.waypoint->TileDistance(g.centre), 4) << step;
    EXPECT_EQ(g.countdown, 6);
    // The member walks to the waypoint and the group goes on.
    m->position = std::make_unique<GridPos>(*g.waypoint);
    g.UpdateCentre();
    ASSERT_TRUE(g.Advance());
  }
  EXPECT_EQ(g.waypoint->tileX, 52);
}

TEST_F(GroupFixture, AWalledInObjectiveIsPulledTowardTheCentre) {
  // A ring of impassable tiles round (40, 15).
  std::vector<std::pair<int, int>> ring;
  for (int x = 37; x <= 43; ++x)
    for (int y = 12; y <= 18; ++y)
      if (x == 37 || x == 43 || y == 12 || y == 18) ring.push_back({x, y});
  Ground(60, 30, ring);
  Member(0, 1, 10, 15);
  AIGroup& g = Group(0);
  g.UpdateCentre();
  ASSERT_TRUE(g.SetObjective(4, TileAt(40, 15)));
  b.randoms.assign({2});
  ASSERT_TRUE(g.PlanRoute());
  EXPECT_LT(g.objective->tileX, 37) << "pulled out of the ring toward the centre";
  EXPECT_EQ(g.objective->tileY, 15);
  // Nothing passable at all: the group holds 1..6 turns.
  std::vector<std::pair<int, int>> all;
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 30; ++y)
      if (x != 10 || y != 15) all.push_back({x, y});
  Ground(60, 30, all);
  next = 0;
  Member(0, 1, 10, 15);
  Group(0).UpdateCentre();
  ASSERT_TRUE(Group(0).SetObjective(4, TileAt(40, 15)));
  b.randoms.assign({2});
  EXPECT_FALSE(Group(0).PlanRoute());
  EXPECT_EQ(Group(0).state, 0);
  EXPECT_EQ(Group(0).countdown, 4);
  EXPECT_LE(Group(0).centre.CellDistance(*Group(0).objective), 1);
}

// --- Renewal, group cells and progress --------------------------------------------

TEST_F(GroupFixture, NextOrdersAndUrgentRenewal) {
  Ground(30, 30);
  Member(0, 1, 10, 10);
  c.permissions[0].postureBias = 0;
  struct Case {
    int current, posture, random;
    int want;
  };
  // roll8 = r mod 8 + 3 x posture - bias, roll4 = r mod 4 + posture.
  const Case cases[] = {
      {0, 1, 2, 6}, {0, 2, 0, 0}, {2, 0, 5, 6}, {8, 2, 1, 0},  {1, 0, 0, 6}, {1, 1, 0, 1},
      {4, 1, 1, 4}, {4, 1, 2, 6}, {5, 0, 3, 6}, {6, 4, 0, 6}, {10, 0, 0, 4}, {10, 4, 0, 0},
      {12, 2, 0, 6}, {3, 2, 0, -1}, {7, 2, 0, -1}, {11, 2, 0, -1}, {9, 2, 0, -1},
  };
  for (const Case& k : cases) {
    Group(0).order = static_cast<int8_t>(k.current);
    c.posture[0] = static_cast<int8_t>(k.posture);
    b.randoms.assign({k.random});
    EXPECT_EQ(c.NextGroupOrder(0, 0), k.want) << k.current << " posture " << k.posture << " r " << k.random;
  }
  // A side holding nothing, or a battle ending within 3000: order 6 or 4.
  for (int variant = 0; variant < 2; ++variant) {
    c.victoryPoints.currentPoints[0] = variant == 0 ? 0 : 100;
    b.battleTime = 1000;
    b.endTime = variant == 1 ? 4000 : 0;
    for (int current : {0, 3, 4, 9}) {
      Group(0).order = static_cast<int8_t>(current);
      EXPECT_EQ(c.NextGroupOrder(0, 0), current <= 3 ? 6 : 4) << variant << " " << current;
    }
  }
  b.endTime = 0;
  c.victoryPoints.currentPoints[0] = 100;
  // One past 3000 is not near the end.
  b.endTime = 4001;
  Group(0).order = 6;
  EXPECT_EQ(c.NextGroupOrder(0, 0), 6);
  b.endTime = 0;
}

TEST_F(GroupFixture, FindGroupCellCostsAndRenewal) {
  Ground(45, 45);
  Member(1, 1, 22, 22);
  AIGroup& g = Group(1);
  g.UpdateCentre();
  // Order 0 prefers the centre's own cell: none.
  EXPECT_FALSE(c.FindGroupCell(0, 1, 0));
  EXPECT_FALSE(c.FindGroupCell(0, 1, 2));
  // Order 6 pays 100 in its own cell and 25 where its centre lies ahead on the ray.
  auto cell = c.FindGroupCell(0, 1, 6);
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->SameCell(g.centre));
  EXPECT_FALSE(g.centre.TileOnRay(CellCentre(cell->column, cell->row), 0));
  // Another group's objective there costs 50 more: the next cell wins.
  Group(2).objective = std::make_unique<GridPos>(CellCentre(cell->column, cell->row));
  auto other = c.FindGroupCell(0, 1, 6);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->SameCell(*cell));
  // The group's own objective does not count.
  Group(2).objective.reset();
  g.objective = std::make_unique<GridPos>(CellCentre(cell->column, cell->row));
  auto same = c.FindGroupCell(0, 1, 6);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->SameCell(*cell));
  // Renewal of a finished order 6 keeps order 6 with a new objective.
  g.order = 6;
  g.state = 0;
  g.replan = 1;
  EXPECT_TRUE(c.RenewGroupOrder(0, 1));
  EXPECT_EQ(g.order, 6);
  EXPECT_TRUE(g.objective);
  EXPECT_EQ(g.state, -1);
  EXPECT_EQ(g.replan, 0);
  // An order without a successor stays.
  g.order = 3;
  EXPECT_FALSE(c.RenewGroupOrder(0, 1));
  EXPECT_EQ(g.order, 3);
}

TEST_F(GroupFixture, ProgressCheckAndCentre) {
  Ground(30, 30);
  TeamControl* a = Member(0, 1, 10, 10);
  TeamControl* gun = Member(0, 14, 20, 10);
  gun->mobility = 0;
  AIGroup& g = Group(0);
  g.UpdateCentre();
  // The mobile members' mean, on the member nearest to it.
  EXPECT_EQ(g.centre.tileX, 10);
  a->ableToAct = 0;
  g.UpdateCentre();
  EXPECT_EQ(g.centre.tileX, 20);
  a->ableToAct = 1;
  struct Case {
    const char* what;
    int order, state, countdown, stamp;
    bool recent;
    std::array<uint8_t, 4> done;
    int want;
  };
  const Case cases[] = {
      {"countdown ran out", 4, 0, 5, 95, false, {}, 1},
      {"countdown running", 4, 0, 6, 95, false, {}, 0},
      {"order 2 done, member just ordered", 2, 2, -1, 100, true, {}, 1},
      {"order 6 moving, member just ordered", 6, 4, -1, 100, true, {}, 1},
      {"order 8 arrived, member just ordered", 8, 8, -1, 100, true, {}, 1},
      {"order 4 moving, member just ordered", 4, 4, -1, 100, true, {}, 0},
      {"every member done", 4, 4, -1, 100, false, {1, 1, 0, 0}, 1},
      {"one member not done", 4, 4, -1, 100, false, {1, 0, 0, 0}, 0},
  };
  for (const Case& k : cases) {
    g.order = static_cast<int8_t>(k.order);
    g.state = static_cast<int8_t>(k.state);
    g.countdown = static_cast<int16_t>(k.countdown);
    g.stepStamp = static_cast<int16_t>(k.stamp);
    g.memberDone = k.done;
    g.needsOrders = 0;
    a->orderTime = gun->orderTime = k.recent ? 98 : 0;
    EXPECT_EQ(c.CheckGroupProgress(), k.want ? 0 : 1) << k.what;
    EXPECT_EQ(g.needsOrders, k.want) << k.what;
  }
}

// --- Member tasks ---------------------------------------------------------------------

TEST_F(GroupFixture, MembersTakeTheirPlacesByRoleOrHold) {
  Ground(60, 30);
  TeamControl* lead = Member(0, 1, 10, 15);
  TeamControl* left = Member(0, 1, 10, 16);
  AIGroup& g = Group(0);
  g.roles = {0, 2, -1, -1};
  g.state = 4;
  g.order = 4;
  const GridPos waypoint = TileAt(20, 15);
  g.SetWaypoint(&waypoint);
  for (TeamControl* t : {lead, left}) t->task.reset(NewComputerPlanTask(t));
  // Role 0 two tiles ahead (north), role 2 two tiles to the left (west).
  std::unique_ptr<TeamTask> chain(c.GroupTask(lead));
  ASSERT_TRUE(chain);
  ASSERT_TRUE(lead->task && lead->task->target);
  EXPECT_EQ(lead->task->target->tileX, 20);
  EXPECT_EQ(lead->task->target->tileY, 13);
  // At posture 2 an unseen foot team moves as if seen and hides at its place.
  EXPECT_EQ(lead->task->routeMode, 3);
  EXPECT_EQ(lead->task->arrivalKind, kTaskHide);
  std::unique_ptr<TeamTask> leftChain(c.GroupTask(left));
  ASSERT_TRUE(leftChain);
  EXPECT_EQ(left->task->target->tileX, 18);
  EXPECT_EQ(left->task->target->tileY, 15);
  EXPECT_EQ(g.memberDone, (std::array<uint8_t, 4>{}));
  // Standing within one tile of its place: a hold task of limit 3, and done.
  lead->position = std::make_unique<GridPos>(TileAt(20, 14));
  std::unique_ptr<TeamTask> hold(c.GroupTask(lead));
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->timeLimit, 3);
  EXPECT_EQ(g.memberDone[0], 1);
  // Holding states hand out hold tasks; the other side's teams get nothing.
  g.state = 1;
  std::unique_ptr<TeamTask> held(c.GroupTask(left));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->timeLimit, 3);
  g.state = 7;
  EXPECT_EQ(c.GroupTask(left), nullptr);
  TeamControl* enemy = RecordOnTile(1, b.TeamOf(1, 0), 1, 40, 15);
  EXPECT_EQ(c.GroupTask(enemy), nullptr);
  EXPECT_FALSE(c.HasGroupObjective(enemy));
  g.UpdateCentre();
  EXPECT_TRUE(c.HasGroupObjective(lead));
}

}  // namespace
}  // namespace group_order_checks
}  // namespace hf4::testing
