#include <gtest/gtest.h>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace threat_map_checks {
namespace {

// A 30 x 30 map (10 x 10 cells) whose cells all see each other and read as
// safe ground, four teams a side.
struct Battle : FakeBattleScope {
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(4);
    SeeEveryCell();
    for (GridCell& c : GridCells) c.exposureMean.fill(0);
  }
  // A battle team the other side sees.
  TeamControl* Seen(int side, int index, int teamClass, int x, int y) {
    TeamControl* r = RecordOnTile(side, battle.TeamOf(side, index), teamClass, x, y);
    r->sightFlags |= kSightSeen;
    return r;
  }
  // Every unit threatens infantry with w and vehicles with v.
  void Threat(int w, int v) {
    battle.fireRule = [w, v](const hf4::Team*, int, int, const hf4::Team*, int targetClass, int) {
      return targetClass == 12 ? v : w;
    };
  }
  static int Value(const GridCell& c, int shift) { return static_cast<int>((c.threatWord >> shift) & 0x7F); }
};

constexpr int kSide1Infantry = 0, kSide0Infantry = 7, kSide1Vehicles = 14, kSide0Vehicles = 21;

TEST(ThreatMapTest, UnitsOfEachSideCombineTheirThreats) {
  Battle b;
  b.Threat(64, 10);
  b.Seen(1, 0, 1, 4, 4);
  b.Seen(1, 1, 1, 10, 10);
  b.Seen(0, 0, 1, 25, 25);
  RecordOnTile(0, b.battle.TeamOf(0, 1), 1, 22, 22);  // unseen: counts for nothing
  threatMapDirty = 1;
  EXPECT_EQ(BuildThreatMap(), 1);
  EXPECT_EQ(threatMapDirty, 0);
  const GridCell& c = *CellAt(5, 5);
  EXPECT_EQ(Battle::Value(c, kSide1Infantry), 96);  // 128 - 64 x 64 / 128
  EXPECT_EQ(Battle::Value(c, kSide0Infantry), 64);
  EXPECT_EQ(Battle::Value(c, kSide1Vehicles), 20);  // 128 - 118 x 118 / 128
  EXPECT_EQ(Battle::Value(c, kSide0Vehicles), 10);
}

// Two planner groups: the first counts half, the second nothing in a cell the
// first reached; a unit on a feature tile counts half against infantry only.
TEST(ThreatMapTest, GroupsAndUnitsOnFeaturesCountHalf) {
  for (const bool groups : {true, false}) {
    Battle b;
    b.Threat(64, 40);
    if (groups) {
      RecordOnTile(1, nullptr, 1, 4, 4);
      RecordOnTile(1, nullptr, 1, 13, 13);
    } else {
      b.battle.features[4 * 30 + 4] = 2;
      b.Seen(1, 0, 1, 4, 4);
    }
    BuildThreatMap();
    const GridCell& c = *CellAt(7, 7);
    EXPECT_EQ(Battle::Value(c, kSide1Infantry), 32) << groups;
    EXPECT_EQ(Battle::Value(c, kSide1Vehicles), 40) << groups;
  }
}

// A threat of 128 stored in 7 bits would read 0, as if the ground were safe.
TEST(ThreatMapTest, TheGreatestThreatsReadAsTheGreatestStoredValue) {
  Battle b;
  b.Threat(128, 0);
  CellAt(2, 2)->exposureMean = {128, 256, 0, 0};
  CellAt(3, 3)->exposureMean = {128, 128, 0, 0};
  b.Seen(1, 0, 1, 4, 4);
  BuildThreatMap();
  const GridCell& exposed = *CellAt(2, 2);
  EXPECT_EQ(Battle::Value(exposed, kSide1Infantry), 127);
  EXPECT_EQ(Battle::Value(exposed, kSide0Infantry), 127);
  EXPECT_EQ(Battle::Value(exposed, kSide1Vehicles), 127);
  EXPECT_EQ(Battle::Value(exposed, kSide0Vehicles), 127);
  EXPECT_EQ(Battle::Value(*CellAt(3, 3), kSide1Infantry), 127);
  EXPECT_EQ(Battle::Value(*CellAt(8, 8), kSide1Infantry), 127);  // open ground under fire
}

TEST(ThreatMapTest, ASuppressedCellReadsNoThreatAndKeepsItsTopBits) {
  Battle b;
  b.Threat(64, 64);
  b.Seen(1, 0, 1, 4, 4);
  GridCell& c = *CellAt(4, 4);
  c.exposureMean = {100, 100, 0, 0};
  c.threatWord = 0xA0000000u;
  SetCellTileFlagMark(4, 4, true);
  EXPECT_NE(c.flagWord & kCellThreatSuppressed, 0u);
  BuildThreatMap();
  EXPECT_EQ(c.threatWord, 0xA0000000u);
  EXPECT_NE(CellAt(4, 5)->threatWord & 0x0FFFFFFFu, 0u);
  // Once the mark is off the cell reads its threats again; the mark itself clears the values at once.
  SetCellTileFlagMark(4, 4, false);
  BuildThreatMap();
  EXPECT_NE(c.threatWord & 0x0FFFFFFFu, 0u);
  SetCellTileFlagMark(4, 4, true);
  EXPECT_EQ(c.threatWord, 0xA0000000u);
}

int Alert(const GridPos& cell, int side, int d) {
  return static_cast<int>((CellAt(cell)->fireAlert >> (side * 16 + 2 * d)) & 3u);
}

TEST(FireAlertDecayTest, OpenCellsLoseOneStepPerEnemyInView) {
  Battle b;
  const GridPos cell = BareCell(5, 5);
  GridCell_SetAllAlerts(0, cell, 3);
  GridCell_SetAlert(0, cell, 0, 2);  // directions 7, 0 and 1 at 2
  GridCell_SetAllAlerts(1, cell, 3);
  for (int i = 0; i < 3; ++i) RecordOnTile(1, b.battle.TeamOf(1, i), 1, 3 * i + 1, 1);
  DecayFireAlerts(cell, 0);
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(Alert(cell, 0, d), 0) << d;
    EXPECT_EQ(Alert(cell, 1, d), 3) << d;  // no enemy of side 1 in view
  }
}

TEST(FireAlertDecayTest, CellsWithFeaturesLowerOnlyTheDirectionsOfEnemiesInView) {
  Battle b;
  const GridPos cell = BareCell(5, 5);
  b.battle.features[15 * 30 + 15] = 1;
  b.battle.features[16 * 30 + 16] = 1;
  GridCell_SetAllAlerts(0, cell, 2);
  RecordOnTile(1, b.battle.TeamOf(1, 0), 1, 25, 16);  // east of the cell
  DecayFireAlerts(cell, 0);
  const int expected[8] = {2, 1, 1, 1, 2, 2, 2, 2};
  for (int d = 0; d < 8; ++d) EXPECT_EQ(Alert(cell, 0, d), expected[d]) << d;
}

TEST(PeriodicPassTest, DecaysAlertsAndDissolvesGroupsStandingWithSeenTeams) {
  Battle b;
  const GridPos cell = BareCell(2, 2);
  GridCell_SetAllAlerts(0, cell, 1);
  RecordOnTile(1, b.battle.TeamOf(1, 0), 1, 28, 28);
  // A group of side 0 standing with a team of its own side that side 1 sees.
  TeamControl* group = RecordOnTile(0, nullptr, 1, 13, 13);
  const int groupId = group->id;
  Team* seen = b.battle.TeamOf(0, 0);
  seen->spottedLevel = 2;
  RecordOnTile(0, seen, 1, 12, 12);
  UpdateGridAndCommander();
  EXPECT_EQ(CellAt(cell)->fireAlert, 0u);
  EXPECT_EQ(FindTeamControlById(groupId), nullptr);
}

TEST(PeriodicPassTest, AnObserverCountsTowardAGroupsRemoval) {
  const struct {
    uint32_t before, after;
    bool dissolved;
  } rows[] = {{4, 5, false}, {5, 6, true}, {6, 7, true}, {7, 0, false}};
  for (const auto& row : rows) {
    Battle b;
    TeamControl* group = RecordOnTile(0, nullptr, 1, 4, 4);
    const int groupId = group->id;
    TeamControl* observer = RecordOnTile(1, b.battle.TeamOf(1, 0), 1, 19, 4);  // five cells east
    RecordOnTile(1, b.battle.TeamOf(1, 1), 1, 28, 28);                           // too far to count
    observer->state |= row.before << 20;
    UpdateGridAndCommander();
    EXPECT_EQ((observer->state >> 20) & 7u, row.after) << row.before;
    EXPECT_EQ(FindTeamControlById(groupId) == nullptr, row.dissolved) << row.before;
  }
}

}  // namespace
}  // namespace threat_map_checks
}  // namespace hf4::testing
