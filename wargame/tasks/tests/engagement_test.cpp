#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace engagement_checks {
namespace {

// A 30 x 30 map (10 x 10 cells), six teams a side, every cell seeing every
// other. Records of side 0 are the player's, side 1's the computer's.
struct Battle : FakeBattleScope {
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(6);
    SeeEveryCell();
  }
  // A battle team on the tile, strong, assessing without the sight rule.
  TeamControl* Team(int side, int index, int teamClass, int x, int y) {
    TeamControl* r = RecordOnTile(side, battle.TeamOf(side, index), teamClass, x, y);
    r->sightFlags &= ~kSightEngageable;
    r->strength = r->maxStrength = 100;
    return r;
  }
  // A seen enemy on the tile.
  TeamControl* Enemy(int side, int index, int teamClass, int x, int y) {
    TeamControl* r = Team(side, index, teamClass, x, y);
    r->sightFlags |= kSightSeen;
    return r;
  }
  // Each firer's threat by target tile (none listed: 0).
  void Threats(std::map<std::pair<const hf4::Team*, int>, int> table) {
    battle.fireRule = [table](const hf4::Team* firer, int, int, const hf4::Team*, int, int targetTile) {
      auto it = table.find({firer, targetTile});
      return it == table.end() ? 0 : it->second;
    };
  }
  static int Centre(int column, int row) { return (3 * row + 1) * 30 + 3 * column + 1; }
  // Two teams of side 0 in the north, `a` the newest (first on the list), two
  // seen enemies in the south whose cells' centres are t1 and t2.
  struct Front {
    TeamControl *a, *c, *e1, *e2;
    int t1, t2;
  };
  Front TwoAgainstTwo() {
    Front f{};
    f.e1 = Enemy(1, 0, 1, 4, 25);
    f.e2 = Enemy(1, 1, 1, 13, 25);
    f.c = Team(0, 1, 1, 13, 4);
    f.a = Team(0, 0, 1, 4, 4);
    f.t1 = Centre(1, 8);
    f.t2 = Centre(4, 8);
    return f;
  }
};

TEST(CombineChancesTest, UnionOfTwoChances) {
  const int rows[][3] = {{0, 70, 70},    {70, 0, 70},  {64, 64, 96},  {128, 5, 128},
                         {200, 5, 0},    {0, 200, 200}, {130, 130, 128}, {127, 127, 128}};
  for (const auto& r : rows) EXPECT_EQ(CombineChances(r[0], r[1]), r[2]) << r[0] << " " << r[1];
}

TEST(TeamThreatAtTest, PassesTheFireEstimateItsTeamsClassesAndTiles) {
  Battle b;
  std::vector<std::tuple<const hf4::Team*, int, int, const hf4::Team*, int, int>> calls;
  b.battle.fireRule = [&](const hf4::Team* f, int fc, int ft, const hf4::Team* t, int tc, int tt) {
    calls.emplace_back(f, fc, ft, t, tc, tt);
    return 33;
  };
  TeamControl* own = b.Team(0, 0, 4, 4, 4);
  TeamControl* enemy = b.Team(1, 0, 11, 10, 10);
  TeamControl* group = RecordOnTile(1, nullptr, 1, 13, 13);
  EXPECT_EQ(TeamThreatAt(own, 4, *own->position, enemy, 11, *enemy->position), 33);
  // A planner group fires as no team; a null record's class -1 counts as 1.
  TeamThreatAt(group, 1, *group->position, nullptr, -1, *own->position);
  // A bare cell stands on its centre tile, and its target counts as no team.
  GridPos bare;
  bare.InitCellOnly(2, 3);
  TeamThreatAt(own, 4, *own->position, enemy, 11, bare);
  const int ownTile = 4 * 30 + 4, enemyTile = 10 * 30 + 10;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_tuple(own->team, 4, ownTile, enemy->team, 11, enemyTile));
  EXPECT_EQ(calls[1], std::make_tuple(nullptr, 1, 13 * 30 + 13, nullptr, 1, ownTile));
  EXPECT_EQ(calls[2], std::make_tuple(own->team, 4, ownTile, nullptr, 11, Battle::Centre(2, 3)));
}

TEST(AssignmentTest, TwoTeamsFacingTheSameTwoEnemiesTakeOneEach) {
  Battle b;
  const Battle::Front f = b.TwoAgainstTwo();
  b.Threats({{{f.a->team, f.t1}, 40}, {{f.a->team, f.t2}, 40}, {{f.c->team, f.t1}, 40}, {{f.c->team, f.t2}, 40}});
  FindEngageTarget(f.a, 0, 0);
  EXPECT_NE(f.a->engageTarget, nullptr);
  EXPECT_NE(f.c->engageTarget, nullptr);
  EXPECT_NE(f.a->engageTarget, f.c->engageTarget);
  EXPECT_GE(f.e1->attackerCount, 2);
  EXPECT_GE(f.e2->attackerCount, 2);
}

TEST(AssignmentTest, NoZeroThreatIsListedAndAFreeRecordKeepsNoTarget) {
  Battle b;
  const Battle::Front f = b.TwoAgainstTwo();
  TeamControl* idle = b.Team(0, 2, 1, 22, 4);
  idle->engageTarget = f.e1;  // a target from an earlier assignment
  // Nobody threatens the second enemy, so both take the first one.
  b.Threats({{{f.a->team, f.t1}, 40}, {{f.c->team, f.t1}, 60}});
  FindEngageTarget(f.a, 0, 0);
  EXPECT_EQ(f.a->engageTarget, f.e1);
  EXPECT_EQ(f.c->engageTarget, f.e1);
  EXPECT_EQ(idle->engageTarget, nullptr);
  EXPECT_EQ(f.e1->attackerCount, 4);
}

TEST(AssignmentTest, RecordsWithFewerCandidatesChooseFirst) {
  Battle b;
  const Battle::Front f = b.TwoAgainstTwo();
  // `a` is met first on the list but has two candidates, `c` one.
  b.Threats({{{f.a->team, f.t1}, 80}, {{f.a->team, f.t2}, 40}, {{f.c->team, f.t1}, 40}});
  FindEngageTarget(f.a, 0, 0);
  EXPECT_EQ(f.c->engageTarget, f.e1);
  EXPECT_EQ(f.a->engageTarget, f.e2);  // its better target has an attacker already
}

// The enemy class's bonus decides between it (threat 5: score 10 + bonus)
// and a plain rifle squad scoring just below or just above that.
TEST(AssignmentTest, ClassPairsAddTheirBonus) {
  const int rows[][3] = {{4, 8, 50},   {4, 11, 100},  {14, 18, 50},  {15, 19, 100}, {8, 4, 50},  {9, 14, 100},
                         {18, 16, 100}, {11, 4, 50},   {12, 10, 30},  {13, 16, 100}, {19, 12, 100}, {4, 4, 0},
                         {8, 11, 0},   {1, 11, 0},    {11, 1, 0}};
  for (const auto& row : rows) {
    for (const int margin : {-5, 5}) {
      Battle b;
      TeamControl* own = b.Team(0, 0, row[0], 4, 4);
      TeamControl* special = b.Enemy(1, 0, row[1], 4, 25);
      b.Enemy(1, 1, 1, 13, 25);
      b.Threats({{{own->team, Battle::Centre(1, 8)}, 5}, {{own->team, Battle::Centre(4, 8)}, 5 + row[2] + margin}});
      FindEngageTarget(own, 0, 0);
      EXPECT_EQ(own->engageTarget == special, margin < 0) << row[0] << " against " << row[1] << " margin " << margin;
    }
  }
}

TEST(AssignmentTest, OnlySeenTeamsAndGroupsOfTheOtherSideAreAssessed) {
  Battle b;
  TeamControl* own = b.Team(1, 0, 1, 4, 4);
  TeamControl* hidden = b.Team(0, 0, 1, 4, 25);
  TeamControl* group = RecordOnTile(0, nullptr, 1, 13, 25);
  group->strength = 100;
  b.Threats({{{own->team, Battle::Centre(1, 8)}, 50}, {{own->team, Battle::Centre(4, 8)}, 60}});
  EXPECT_EQ(AssignEngagementTargets(own, 1, 0, 0, 0, false), group);
  EXPECT_EQ(AssignEngagementTargets(own, 1, 0, 1, 0, false), nullptr);
  hidden->sightFlags |= kSightSeen;
  EXPECT_EQ(AssignEngagementTargets(own, 1, 0, 0, 1, false), hidden);
  EXPECT_EQ(AssignEngagementTargets(own, 1, 0, 0, 0, false), group);
}

TEST(AssignmentTest, ASnapshotCopyReadsItsRecordsTarget) {
  Battle b;
  TeamControl* own = b.Team(0, 0, 1, 4, 4);
  TeamControl* enemy = b.Enemy(1, 0, 1, 4, 25);
  b.Threats({{{own->team, Battle::Centre(1, 8)}, 50}});
  TeamControl* copy = CopyTeamControl(own);
  EXPECT_EQ(FindEngageTarget(copy, 0, 0), enemy);
  FreeTeamControlCopy(copy);
}

TEST(FriendInLineOfFireTest, AFriendOnTheSameBearingAndNearerBlocks) {
  Battle b;
  TeamControl* own = b.Team(0, 0, 1, 4, 4);  // cell (1, 1)
  own->projectedPos.InitCellOnly(1, 1);
  GridPos target;
  target.InitCellOnly(1, 6);
  struct Row {
    int x, y;
    bool blocks;
  } rows[] = {{4, 10, true},    // due south, two cells away
              {10, 10, false},  // off the bearing
              {4, 25, false},   // beyond the target
              {4, 4, false}};   // in the team's own cell: bearing none
  for (const Row& row : rows) {
    TeamControl* friendly = b.Team(0, 1, 1, row.x, row.y);
    friendly->projectedPos.InitCellOnly(row.x / 3, row.y / 3);
    EXPECT_EQ(FriendInLineOfFire(own, target), row.blocks) << row.x << "," << row.y;
    DestroyTeamControl(friendly, 12);
  }
  // A friend's movement step toward the line counts while the team stands in its own cell.
  TeamControl* mover = b.Team(0, 1, 1, 22, 22);
  mover->projectedPos.InitCellOnly(7, 7);
  GridPos step;
  step.InitTile(4, 13);
  mover->moveTask.reset(NewMovementStep(mover, step, 4, 1, 1, 0));
  EXPECT_TRUE(FriendInLineOfFire(own, target));
  own->projectedPos.InitCellOnly(1, 2);  // away from its cell: the step no longer counts
  EXPECT_FALSE(FriendInLineOfFire(own, target));
}

// The team threatens the enemy on its own half of the map most: from its
// cell in the west it engages the western enemy, from a cell in the east it
// would face the eastern one.
TEST(AssessMoveToTest, FindsWhomTheTeamWouldFaceAndLeavesTargetsAndProjectionsAsTheyWere) {
  Battle b;
  TeamControl* mover = b.Team(1, 0, 11, 4, 4);
  TeamControl* west = b.Team(0, 0, 1, 4, 25);
  TeamControl* east = b.Team(0, 1, 4, 25, 25);
  b.Team(0, 2, 1, 13, 25);
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) r->sightFlags |= kSightSeen;
  b.battle.fireRule = [](const hf4::Team* f, int, int firerTile, const hf4::Team*, int, int targetTile) {
    if (!f || f->side == 0) return 30;
    return (firerTile % 30 < 15) == (targetTile % 30 < 15) ? 60 : 10;
  };
  int32_t enemyPressure = 0, ownPressure = 0, ownCount = 0, enemyCount = 0;
  AssessSides(1, enemyPressure, ownPressure, ownCount, enemyCount);
  EXPECT_EQ(mover->engageTarget, west);
  EXPECT_GT(ownPressure, 0);
  EXPECT_GT(enemyPressure, 0);
  struct Kept {
    TeamControl* target;
    GridPos::Key projected;
    int16_t facing;
    bool operator==(const Kept&) const = default;
  };
  std::map<const TeamControl*, Kept> before;
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    before[r] = {r->engageTarget, r->projectedPos.PlaceKey(), r->projectedFacing};
  EXPECT_EQ(AssessMoveTo(mover, BareCell(8, 6), enemyPressure, ownPressure, ownCount, enemyCount), east);
  EXPECT_GT(enemyPressure, 0);
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    const Kept now{r->engageTarget, r->projectedPos.PlaceKey(), r->projectedFacing};
    EXPECT_TRUE(now == before[r]) << TeamControl_GetName(r);
  }
}

TEST(EngagementQueriesTest, ClassesAndTasks) {
  Battle b;
  for (int c = 0; c <= 20; ++c)
    EXPECT_EQ(IsArmourThreatClass(c), c == 4 || (c >= 11 && c <= 16) || c == 19) << c;
  TeamControl* tank = b.Team(1, 0, 12, 4, 4);
  EXPECT_FALSE(UsesVehicleRouteFlag(tank));
  b.battle.teamTypes[tank->team].mineClearing = 1;
  EXPECT_TRUE(UsesVehicleRouteFlag(tank));
  TeamControl* gun = b.Team(1, 1, 9, 4, 7);
  b.battle.teamTypes[gun->team].mineClearing = 1;
  EXPECT_FALSE(UsesVehicleRouteFlag(gun));
  // Retargeting: computer teams unless under a fire order; player teams only holding a defend order in mode 1.
  EXPECT_TRUE(TeamMayRetarget(tank));
  tank->task.reset(NewTeamTask(tank, kTaskFireOrder));
  EXPECT_FALSE(TeamMayRetarget(tank));
  TeamControl* player = b.Team(0, 0, 1, 4, 25);
  EXPECT_FALSE(TeamMayRetarget(player));
  player->task.reset(NewDefendTask(player, 0, 5));
  player->controlMode = 1;
  EXPECT_TRUE(TeamMayRetarget(player));
  EXPECT_TRUE(TaskIsKind(player->task.get(), kTaskDefend));
  EXPECT_FALSE(TaskIsKind(nullptr, kTaskDefend));
  EXPECT_EQ(CountBattleTeams(1), 2);
  EXPECT_EQ(CountSeenTeams(1), 0);
  EXPECT_FALSE(SideHasKnownTeams(1));
  RecordOnTile(1, nullptr, 1, 13, 13);
  EXPECT_TRUE(SideHasKnownTeams(1));
  EXPECT_NE(KnownEnemyInCell(1, BareCell(4, 4)), nullptr);
  EXPECT_EQ(KnownEnemyInCell(1, BareCell(1, 1)), nullptr);
}

TEST(EngagementQueriesTest, AttacksOnATeam) {
  Battle b;
  TeamControl* own = b.Team(0, 0, 1, 10, 10);
  TeamControl* enemy = b.Team(1, 0, 1, 25, 25);
  EXPECT_FALSE(TeamUnderAttack(own));
  GridPos near;
  near.InitTile(11, 11);
  enemy->moveTask.reset(NewAttackPositionTask(enemy, near, 0));
  EXPECT_TRUE(TeamUnderAttack(own));
  EXPECT_TRUE(EnemyFiresNear(enemy, own, GridPos()));
  GridPos far;
  far.InitTile(20, 20);
  EXPECT_FALSE(EnemyFiresNear(enemy, own, far));
  enemy->moveTask.reset(NewAttackTeamTask(enemy, own));
  EXPECT_TRUE(TeamUnderAttack(own));
}

}  // namespace
}  // namespace engagement_checks
}  // namespace hf4::testing
