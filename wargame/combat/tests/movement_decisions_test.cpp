// The legs' decisions under the team's order: cover slots and the staggered
// start, the dropped reload, the run after a cover search, the first
// assistant beside the gunner, the routed man and the close-enemy rush.
#include "wargame/combat/movement_decisions.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/shell/utilities.h"

namespace hf4::test {
namespace {

// Tiles are numbered row by row, so dividing a tile by kColumns gives its row back; the anti-tank
// rush test relies on that.
constexpr int Tile(int column, int row) { return row * kColumns + column; }

// Side 0 has a lone rifleman, man 0 in team 0, and a squad of men 1 to 4 in team 1. Side 1 has a
// four-man tank crew with vehicle 0 as team 0, and rifleman 4 alone as team 1. The tests address
// men and teams by these numbers, so a change to the roster in SetUp changes what they check.
class MovementDecisionsTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 5; ++i) AddSoldier(f0, i, kRifleman, 0);
    AddTeam(f0, 0, kSquad, {0});
    AddTeam(f0, 1, kSquad, {1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) AddSoldier(f1, i, kCrewman, 2);
    AddTeam(f1, 0, kTankCrew, {0, 1, 2, 3}, 0);
    AddVehicle(f1, 0, kTank);
    AddSoldier(f1, 4, kRifleman, 0);
    AddTeam(f1, 1, kSquad, {4});
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    FillTerrainTables();
    for (int side = 0; side < 2; ++side) {
      // Each side gets one row per own team and one cell per enemy team. Both sizes are 2 because
      // both sides field two teams; a third team would need them enlarged.
      SpottingMatrix[static_cast<size_t>(side)].assign(2, SpottingRow{});
      for (SpottingRow& row : SpottingMatrix[static_cast<size_t>(side)]) row.cells.assign(2, SpottingCell{});
      for (Soldier& s : Sides[static_cast<size_t>(side)].soldiers) {
        // These are common starting values that single tests override. With nearEnemyDistance at
        // 200, a smaller value after a call shows that an enemy was found.
        s.suppressionState = 1;
        s.moraleState = 4;
        s.nearEnemyDistance = 200;
        s.stance = 2;
      }
    }
    BattleTime = 1000;
  }
  void TearDown() override {
    // The fakes, the spotting matrix, the operation and the clock are global and outlive the
    // fixture object, so they are reset here to keep one test's values out of the next.
    Fakes() = StandInFakes{};
    SpottingMatrix[0].clear();
    SpottingMatrix[1].clear();
    FreeCurrentOperation();
    BattleTime = 0;
    RosterTest::TearDown();
  }
  // Team 1 of side 0 moves north up column 6; its men stand two tiles ahead of its position.
  Team& Marching(int order) {
    Team& t = T(0, 1);
    t.currentOrder.code = order;
    t.givenOrder.code = order;
    t.position = MapPoint{Tile(6, 10), 5};
    t.destination = MapPoint{Tile(6, 1), 5};
    // routeLength counts legs, not points: 3 legs use the four entries route[0] to route[3], from
    // the start to the destination. The last valid index is therefore routeLength itself.
    t.routeLength = 3;
    t.routeIndex = 0;
    t.route[0] = Waypoint{Tile(6, 10), 5, 0};
    t.route[1] = Waypoint{Tile(6, 7), 5, 0};
    t.route[2] = Waypoint{Tile(6, 4), 5, 0};
    t.route[3] = Waypoint{Tile(6, 1), 5, 0};
    for (int i = 1; i <= 4; ++i) {
      Soldier& s = S(0, i);
      s.tile = Tile(6, 8);
      // Each man gets a sub-cell of his own, 1 to 4, so no two share a point on the tile.
      s.subCell = static_cast<uint8_t>(i);
      s.facing = 0;
      s.legMode = 2;
      s.waypoint = 1;
      s.moveTarget = MapPoint{Tile(6, 7), 5};
    }
    return t;
  }
  // Side 0's team `team` has spotted side 1's team `enemy` at `distance` toward `direction`.
  void Spot(int team, int enemy, int distance, int direction) {
    // Only the matrix is written. The distance is not worked out from the positions, so callers
    // place the teams themselves, and a second call for the same team replaces its nearest enemy.
    // On this scale a sub-cell is 2 and a tile 8.
    SpottingRow& row = SpottingMatrix[0][static_cast<size_t>(team)];
    row.nearestEnemy = row.nearestSpotted = static_cast<int16_t>(enemy);
    row.cells[static_cast<size_t>(enemy)].distance = static_cast<int16_t>(distance);
    row.cells[static_cast<size_t>(enemy)].direction = static_cast<uint8_t>(direction);
    row.cells[static_cast<size_t>(enemy)].spotted = 1;
  }
  // Team 0 of side 0, one man routing at (6, 6) whose way home is planned.
  Soldier& RoutingAlone() {
    // Order code 2 together with the planned flag puts him in the state of a man who has already
    // split off, so RoutSoldier goes past the splitting and planning to the part under test.
    Team& t = T(0, 0);
    t.currentOrder.code = 2;
    t.position = MapPoint{Tile(6, 6), 5};
    t.stressFlags |= kRouteHomePlanned;
    Soldier& s = S(0, 0);
    s.tile = Tile(6, 6);
    s.subCell = 5;
    return s;
  }
  static bool Moving(const Soldier& s) { return s.legAction.code >= 19 && s.legAction.code <= 21; }
  FakeBattle fake;
};

TEST_F(MovementDecisionsTest, AtMostHalfTheTeamHoldsCoverSlotsUnderAMove) {
  Team& t = Marching(13);
  ASSERT_EQ(t.menCount, 4);
  for (int i = 1; i <= 4; ++i) {
    S(0, i).data.experience = 600;  // every roll lets him stop in cover
    FollowTeamRoute(&S(0, i), 20, 0, 0, nullptr, -1);
  }
  // The men's own marks are summed and compared with the team's counter, since the two are kept
  // separately and must agree. Four men all try, and half of four leaves two holders.
  int holders = 0;
  for (int i = 1; i <= 4; ++i) holders += S(0, i).tookCoverSlot;
  EXPECT_EQ(t.coverSlotsTaken, 2);
  EXPECT_EQ(holders, 2);
  EXPECT_EQ(S(0, 1).legMode, 4);
  // With half the team in cover, a holder gives his slot back.
  FollowTeamRoute(&S(0, 1), 20, 0, 0, nullptr, -1);
  // Giving a slot back must clear the man's mark and lower the team's counter together, here from
  // 2 to 1.
  EXPECT_EQ(S(0, 1).tookCoverSlot, 0);
  EXPECT_EQ(t.coverSlotsTaken, 1);
  // Under a Run to nobody takes a slot.
  Team& r = Marching(15);
  // Marching does not touch cover slots, so the counter and the marks left by the first half are
  // cleared by hand. Man 3 still has experience 600, so it is the order and not his roll that
  // keeps him from a slot.
  r.coverSlotsTaken = 0;
  for (int i = 1; i <= 4; ++i) S(0, i).tookCoverSlot = 0;
  FollowTeamRoute(&S(0, 3), 21, 0, 0, nullptr, -1);
  EXPECT_EQ(r.coverSlotsTaken, 0);
}

TEST_F(MovementDecisionsTest, LeavingCoverIsStaggeredAndTheLeaderGoesLast) {
  Team& t = Marching(13);
  Soldier& s = S(0, 2);
  s.legMode = 5;
  s.waypoint = 0;
  // DecideLegAction changes the man and may change his team, so both are copied now and restored
  // before each measurement.
  const Soldier before = s;
  const Team teamBefore = t;
  auto duration = [&](int experience, bool leader) {
    s = before;
    t = teamBefore;
    s.data.experience = experience;
    t.leader = leader ? s.index : S(0, 1).index;
    // The same seed for each run gives the same random draws, so durations differ only through
    // experience and leadership.
    SetRandomState(99);
    DecideLegAction(&s);
    EXPECT_EQ(s.legMode, 2);
    return s.legAction.duration;
  };
  const int plain = duration(0, false);
  // Here s.team is 1 and the team has four men: an experienced man waits 4 longer than plain, and
  // an experienced leader 4 + 16 = 20 longer. A leader with experience 0 gets no extra wait at
  // all.
  EXPECT_EQ(duration(600, false), plain + 4 * s.team);
  EXPECT_EQ(duration(0, true), plain);
  EXPECT_EQ(duration(600, true), plain + 4 * s.team + 4 * t.menCount);
  // A Run to leaves cover at once.
  t.currentOrder.code = 15;
  // An experienced leader had the longest wait under the move order, so matching the man with
  // experience 0 shows that both parts of the wait are gone. The lambda cannot be used here,
  // because restoring the team would bring back order 13.
  s = before;
  s.data.experience = 600;
  t.leader = s.index;
  DecideLegAction(&s);
  const int run = s.legAction.duration;
  s = before;
  s.data.experience = 0;
  DecideLegAction(&s);
  EXPECT_EQ(s.legAction.duration, run);
}

TEST_F(MovementDecisionsTest, MenInCoverWithoutADestinationTakeUpTheNewRoute) {
  Team& t = Marching(15);
  // A new order has cleared every destination; the men still sit in cover.
  t.routeLength = 1;
  // One leg means route[0] is the start and route[1] the goal. Waypoint 0 with tile -1 as target
  // is how a man looks before he has taken up the route; DecideLegAction must move him on to
  // waypoint 1.
  t.route[0] = Waypoint{Tile(6, 8), 5, 0};
  t.route[1] = Waypoint{Tile(6, 2), 5, 0};
  t.route[2] = Waypoint{};
  for (int i = 1; i <= 4; ++i) {
    Soldier& s = S(0, i);
    s.legMode = 5;
    s.waypoint = 0;
    s.moveTarget = MapPoint{-1, 255};
    DecideLegAction(&s);
    EXPECT_EQ(s.moveTarget.tile, Tile(6, 2)) << i;
    EXPECT_EQ(s.waypoint, 1) << i;
  }
  // Cover sought without a destination is sought where he stands.
  Soldier& s = S(0, 1);
  s.moveTarget = MapPoint{-1, 255};
  s.legMode = 2;
  SeekCover(&s, 20, 0, 0, nullptr, -1);
  // The search must not start from tile -1. The limit of 16 is two tiles around the man's own
  // place.
  EXPECT_TRUE(IsValidTile(s.moveTarget.tile));
  EXPECT_LE(MapDistance(s.moveTarget.tile, s.moveTarget.subCell, s.tile, s.subCell, 0), 16);
  // And a step toward no point is no step.
  s.moveTarget = MapPoint{-1, 255};
  s.legAction.code = 1;
  // A target of -1 must be refused before it is used as a tile: the step reports 0 and leaves the
  // leg action as it was.
  EXPECT_EQ(StepSoldier(&s, 21), 0);
  EXPECT_EQ(s.legAction.code, 1);
}

TEST_F(MovementDecisionsTest, AReloadIsDroppedWhenTheLegsMove) {
  Marching(13);
  Soldier& s = S(0, 2);
  s.handAction.code = 15;
  s.data.experience = 0;  // no cover stop on the way
  DecideLegAction(&s);
  const int legs = s.legAction.code;
  // The check on the hands means something only if the legs really moved, so the test stops if the
  // leg action is one of these four codes.
  ASSERT_TRUE(legs != 1 && legs != 4 && legs != 5 && legs != 6) << legs;
  EXPECT_EQ(s.handAction.code, 1);
}

TEST_F(MovementDecisionsTest, AfterACoverSearchACloseEnemyMakesHimRun) {
  Team& t = Marching(13);
  t.routeLength = 0;
  Soldier& s = S(0, 2);
  s.waypoint = 0;
  // The two values sit on either side of the limit: at 9 the requested pace 19 becomes 21, at 10
  // it stays 19.
  for (int nearEnemy : {9, 10}) {
    s.legAction.code = 1;
    s.tile = Tile(6, 8);
    s.moveTarget = MapPoint{Tile(6, 5), 5};
    // SeekCover may need more than one call before he sets off, so up to four are allowed. The
    // enemy distance is written again before each call so that the intended value is the one
    // judged.
    for (int i = 0; i < 4 && !Moving(s); ++i) {
      s.nearEnemyDistance = static_cast<int16_t>(nearEnemy);
      SeekCover(&s, 19, 0, 0, nullptr, -1);
    }
    ASSERT_TRUE(Moving(s)) << nearEnemy;
    EXPECT_EQ(s.legAction.code, nearEnemy <= 9 ? 21 : 19) << nearEnemy;
    EXPECT_EQ(s.legMode, 4) << nearEnemy;
  }
}

TEST_F(MovementDecisionsTest, TheFirstAssistantStaysBesideTheGunner) {
  Team& t = Marching(13);
  Soldier& gunner = S(0, 1);
  Soldier& assistant = S(0, 2);
  // A moving gunner: the assistant takes his destination at his pace.
  gunner.legMode = 2;
  gunner.moveTarget = MapPoint{Tile(3, 3), 6};
  gunner.legAction.code = 21;
  FollowGunner(&t, &gunner, &assistant);
  EXPECT_EQ(assistant.moveTarget.tile, Tile(3, 3));
  EXPECT_EQ(assistant.moveTarget.subCell, 6);
  EXPECT_EQ(assistant.legMode, 2);
  // A gunner in place: a point next to him.
  gunner.legMode = 5;
  gunner.legAction.code = 1;
  gunner.tile = Tile(6, 4);
  gunner.subCell = 5;
  gunner.moveTarget = MapPoint{Tile(6, 4), 5};
  FollowGunner(&t, &gunner, &assistant);
  EXPECT_EQ(assistant.legMode, 4);
  // The exact point is left open; it only has to lie within 8, one tile, of the gunner.
  EXPECT_LE(MapDistance(assistant.moveTarget.tile, assistant.moveTarget.subCell, gunner.tile, gunner.subCell, 0), 8);
  // Through the route: once the route is done the first assistant follows the gunner.
  t.gunner = gunner.index;
  t.assistants[0] = assistant.index;
  // An index equal to routeLength marks the route as finished. The gunner's new target differs
  // from the earlier ones, so a leftover destination cannot pass the check.
  t.routeIndex = t.routeLength;
  gunner.legMode = 2;
  gunner.moveTarget = MapPoint{Tile(2, 2), 5};
  FollowTeamRoute(&assistant, 20, 0, 0, nullptr, -1);
  EXPECT_EQ(assistant.moveTarget.tile, Tile(2, 2));
}

TEST_F(MovementDecisionsTest, ARoutedManSplitsOffAndPlansHisWayHomeOnce) {
  Team& t = Marching(13);
  Operation* op = CreateOperation();
  // The zone covers rows 0 to 11 of column 0, and the centre is rounded down: (0 + 11) / 2 = 5.
  // That is the tile expected as the end of his way home.
  op->entryZones[0] = EntryZone{0, 0, 0, 11};  // the west edge: centre (0, 5)
  Soldier& s = S(0, 3);
  s.moraleState = 1;
  RoutSoldier(&s);
  ASSERT_NE(s.team, t.index);
  Team& own = T(0, s.team);
  EXPECT_EQ(own.menCount, 1);
  EXPECT_EQ(own.parentTeam, t.index);
  EXPECT_TRUE(own.stressFlags & kRouteHomePlanned);
  EXPECT_EQ(own.routeLength, 1);
  EXPECT_EQ(own.route[1].tile, Tile(0, 5));
  EXPECT_EQ(s.moveTarget.tile, Tile(0, 5));
  EXPECT_EQ(s.moveTarget.subCell, 5);
  EXPECT_EQ(s.legMode, 2);
  EXPECT_EQ(s.suppressionState, 1);
  EXPECT_EQ(fake.rec.routeAsked.size(), 3u);
  // The second time he neither splits nor plans again.
  const int16_t team = s.team;
  fake.rec.routeAsked.clear();
  // The new team is given the routing order by hand, as in RoutingAlone. The emptied request log
  // then shows whether a second route was asked for.
  own.currentOrder.code = 2;
  RoutSoldier(&s);
  EXPECT_EQ(s.team, team);
  EXPECT_TRUE(fake.rec.routeAsked.empty());
}

TEST_F(MovementDecisionsTest, ARoutedManDropsWhatHeCannotCarry) {
  Soldier& s = RoutingAlone();
  s.legMode = 2;
  ASSERT_GE(s.weapon[0], 0);
  s.data.physical = 500;
  s.encumbrance = 100;
  RoutSoldier(&s);
  EXPECT_GE(s.weapon[0], 0) << "strong enough to carry it";
  s.data.physical = 10;
  // The first call may have changed his leg mode, so it is set back and the two calls differ in
  // strength alone.
  s.legMode = 2;
  RoutSoldier(&s);
  EXPECT_EQ(s.weapon[0], -1);
}

TEST_F(MovementDecisionsTest, ARoutedManSurrendersToASteadyEnemyCloseBy) {
  Soldier& s = RoutingAlone();
  Team& enemy = T(1, 1);
  enemy.position = MapPoint{Tile(7, 6), 5};  // 8 away
  Spot(0, 1, 8, 2);
  // The tank crew is moved to the far corner so that only the rifle team can take him prisoner.
  T(1, 0).position = MapPoint{Tile(0, 0), 5};
  enemy.stressFlags = 2u << 24;  // shaken badly: takes no prisoners
  RoutSoldier(&s);
  EXPECT_NE(s.status, 6);
  // Nothing but the enemy's state changes between the two calls, so the surrender depends on that
  // and not on distance.
  enemy.stressFlags = 0;
  RoutSoldier(&s);
  EXPECT_EQ(s.status, 6);
  EXPECT_EQ(s.lastTargetTeam, enemy.index);
}

TEST_F(MovementDecisionsTest, TheAntiTankRushGoesForAHullThatFacesAway) {
  Team& t = T(0, 0);
  Soldier& s = S(0, 0);
  s.tile = Tile(6, 8);
  s.subCell = 5;
  s.ammo[3][1] = 1;
  s.moraleState = 5;
  Team& crew = T(1, 0);
  Vehicle& tank = V(1, 0);
  crew.position = MapPoint{Tile(6, 4), 5};
  Spot(0, 0, 20, 0);  // north of the team
  struct Case {
    const char* what;
    int destination, hullFacing, result;
  } cases[] = {
      {"one tile off, hull facing south", Tile(6, 5), 64, 1},
      {"one tile off, hull facing him", Tile(6, 5), 0, 0},
      {"two tiles off", Tile(6, 6), 64, 0},
      {"on top of it", Tile(6, 4), 64, 0},
  };
  for (const Case& c : cases) {
    t.destination = MapPoint{static_cast<int16_t>(c.destination), 5};
    tank.mounts[0].facing = static_cast<int16_t>(c.hullFacing);
    s.moveTarget = MapPoint{Tile(6, 8), 5};
    EXPECT_EQ(CheckNearEnemy(&s), c.result) << c.what;
    if (c.result) {
      // The distance is measured from the team's destination, not from the man: row 5 to row 4 is
      // one tile, 8, while he stands four tiles from the tank and the spotting cell says 20.
      EXPECT_EQ(s.nearEnemyDistance, 8) << c.what;
      EXPECT_EQ(s.rushTargetVehicle, tank.index) << c.what;
      // A rush has one target, either a vehicle or a soldier; the other field stays at -1.
      EXPECT_EQ(s.rushTargetSoldier, -1) << c.what;
      EXPECT_EQ(s.moveTarget.tile / kColumns, 7) << c.what << ": half the distance toward the tank";
    } else {
      EXPECT_EQ(s.rushTargetVehicle, -1) << c.what;
    }
  }
  // Without anti-tank items he stays.
  s.ammo[3][1] = 0;
  t.destination = MapPoint{Tile(6, 5), 5};
  tank.mounts[0].facing = 64;
  EXPECT_EQ(CheckNearEnemy(&s), 0);
}

TEST_F(MovementDecisionsTest, AManRushesAnEnemyAtHandOrGivesHimselfUp) {
  Team& t = T(0, 0);
  t.destination = MapPoint{Tile(6, 6), 5};
  Soldier& s = S(0, 0);
  s.tile = Tile(6, 6);
  s.subCell = 5;
  Team& enemy = T(1, 1);
  Soldier& foe = S(1, 4);
  foe.tile = Tile(6, 6);
  foe.subCell = 6;
  enemy.position = MapPoint{Tile(6, 6), 6};
  Spot(0, 1, 2, 2);
  EXPECT_EQ(CheckNearEnemy(&s), 1);
  EXPECT_EQ(s.rushTargetSoldier, foe.index);
  EXPECT_EQ(s.moveTarget.tile, foe.tile);
  EXPECT_EQ(s.moveTarget.subCell, foe.subCell);
  EXPECT_EQ(s.status, 0);
  // Broken: he surrenders instead.
  s.moraleState = 3;
  // Morale 3 instead of the fixture's 4 is the only change. The target soldier set by the first
  // call must also be cleared, or he would keep a rush target after giving up.
  EXPECT_EQ(CheckNearEnemy(&s), 0);
  EXPECT_EQ(s.status, 6);
  EXPECT_EQ(s.rushTargetSoldier, -1);
  // Nobody spotted within 30: nothing near.
  EXPECT_EQ(CheckNearEnemy(&S(0, 1)), 0);
  // Man 1 belongs to team 1, whose spotting row was never filled, so his distance keeps the
  // fixture's 200.
  EXPECT_EQ(S(0, 1).nearEnemyDistance, 200);
}

}  // namespace
}  // namespace hf4::test
