// Soldier decisions: the stress check, the morale reactions, prisoners and
// sharing ammunition with the fallen.
#include <gtest/gtest.h>

#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/soldier_decisions.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {


class DecisionTest : public RosterTest {
 protected:
  // Side 0: squad 0 (men 0..2) and squad 1 (men 3, 4); side 1: squad 0
  // (men 0..2). Everybody fit, steady and standing in open ground.
  void SetUp() override {
    RosterTest::SetUp();
    SideEdgeDirection = {6, 2};  // a battle file read before may have set others
    op = CreateOperation();
    op->entryZones[0] = EntryZone{0, 1, 0, 11};   // side 0 leaves by the west edge
    op->entryZones[1] = EntryZone{10, 11, 0, 11};  // side 1 by the east edge
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 5; ++i) AddSoldier(f0, i, kRifleman, 0);
    AddTeam(f0, 0, kSquad, {0, 1, 2});
    AddTeam(f0, 1, kSquad, {3, 4});
    for (int i = 0; i < 3; ++i) AddSoldier(f1, i, kRifleman, 0);
    AddTeam(f1, 0, kSquad, {0, 1, 2});
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    Place(0, 0, TileAt(5, 5));
    Place(0, 1, TileAt(2, 2));
    Place(1, 0, TileAt(9, 5));
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < Sides[side].soldierCount; ++i) {
        Soldier& s = S(side, i);
        s.status = 0;
        s.healthState = 1;
        s.suppressionState = 1;
        s.moraleState = 4;
        s.stance = 2;
        s.legMode = 0;
        s.nearEnemyDistance = 200;
      }
    ActionPriorityTable = {0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 0, 1, 1, 0, 1, 2, 2, 2, 2, 8, 4, 16};
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  // A team and its men at sub-cells 0, 1, 2, ... of `tile`.
  void Place(int side, int team, int tile) {
    Team& t = T(side, team);
    t.state = 0;
    t.position = MapPoint{static_cast<int16_t>(tile), 5};
    t.destination = t.position;
    int sub = 0;
    for (int16_t m : t.forceData.member) {
      if (m < 0) continue;
      S(side, m).tile = static_cast<int16_t>(tile);
      S(side, m).subCell = static_cast<uint8_t>(sub++);
    }
  }
  // A new weapon instance of `type` in the pool.
  int NewWeapon(int type) {
    for (size_t i = 3; i < WeaponPool.size(); ++i) {
      if (WeaponPool[i].weaponType >= 0) continue;
      WeaponPool[i] = WeaponInstance{};
      WeaponPool[i].index = static_cast<int16_t>(i);
      WeaponPool[i].weaponType = static_cast<int8_t>(type);
      return static_cast<int>(i);
    }
    ADD_FAILURE() << "the weapon pool is full";
    return -1;
  }
  // The fixture set up again, for one row of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  FakeBattle fake;
  Operation* op = nullptr;
};

// ---- the stress check ----

TEST_F(DecisionTest, TheStressCheckRestsOnlyAStrainedSteadyMan) {
  struct Row {
    const char* what;
    int stress, legMode, morale, slot, code, draw;
    bool rests;
  };
  // Legs: run (priority 16); hands: ammo (priority 2).
  const Row rows[] = {
      {"no stress, largest draw, resting legs", 0, 1, 4, 0, 21, 49, false},
      {"strained running legs", 400, 2, 4, 0, 21, 49, true},
      {"strained, small draw still fits", 400, 2, 4, 0, 21, 0, false},
      {"panicky", 511, 2, 2, 0, 21, 49, false},
      {"routed", 511, 2, 1, 0, 21, 49, false},
      {"berserk", 511, 2, 7, 0, 21, 49, false},
      {"broken", 511, 2, 3, 0, 21, 49, true},
      {"strained hands", 500, 2, 4, 1, 9, 49, true},
      {"hands below the line", 400, 2, 4, 1, 9, 49, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Soldier& s = S(0, 0);
    s.stress = row.stress;
    s.legMode = row.legMode;
    s.moraleState = static_cast<int8_t>(row.morale);
    s.stance = 2;
    ActionSlot& a = row.slot == 0 ? s.legAction : s.handAction;
    a = ActionSlot{};
    a.code = row.code;
    fake.rec.draws = {row.draw, 0};
    CheckActionInterrupt(&s, row.slot);
    EXPECT_EQ(a.code, row.rests ? 1 : row.code);
    if (row.rests && row.slot == 0) {
      // The crouch asked for first and the rest both count as changes.
      EXPECT_EQ(a.changeCounter, 2);
      EXPECT_EQ(s.legMode, 1);
    }
  }
}

// ---- the legs' priorities ----

TEST_F(DecisionTest, AVehicleCrewsLegsKeepTheirActionAndAGunTeamOnlyReacts) {
  ForceBlock f = EmptyForce(1);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kCrewman, 2);
  AddSoldier(f, 4, kCrewman, 2);
  AddSoldier(f, 5, kCrewman, 2);
  AddTeam(f, 0, kTankCrew, {0, 1, 2, 3}, 0);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 1, kGunCrew, {4, 5}, 1);
  AddVehicle(f, 1, kTowedGun);
  ASSERT_EQ(Build(1, f), 1);
  Place(1, 0, TileAt(6, 6));
  Place(1, 1, TileAt(3, 3));
  ASSERT_TRUE(IsVehicleCrew(T(1, 0)));
  ASSERT_TRUE(IsGunTeam(T(1, 1)));
  for (int i = 0; i < 6; ++i) {
    Soldier& s = S(1, i);
    s.healthState = 1;
    s.suppressionState = 1;
    s.moraleState = 4;
    s.stance = 2;
    s.stress = 511;  // a stress check would rest him
    s.legAction = ActionSlot{};
    s.legAction.code = 20;
  }
  fake.rec.draws = {49, 49, 49, 49};

  // The crew's legs, even out of action.
  S(1, 0).healthState = 3;
  DecideSoldierAction(&S(1, 0), 0);
  DecideSoldierAction(&S(1, 1), 0);
  EXPECT_EQ(S(1, 0).legAction.code, 20);
  EXPECT_EQ(S(1, 1).legAction.code, 20);
  EXPECT_EQ(S(1, 1).legAction.changeCounter, 0);

  // The gun team: a steady man is left alone, no stress check follows.
  DecideSoldierAction(&S(1, 4), 0);
  EXPECT_EQ(S(1, 4).legAction.code, 20);
  EXPECT_EQ(S(1, 4).legAction.changeCounter, 0);
  // A stunned man goes prone, and the stress check does not undo it.
  S(1, 5).suppressionState = 5;
  DecideSoldierAction(&S(1, 5), 0);
  EXPECT_EQ(S(1, 5).legAction.code, 4);
  // One out of action goes prone as well, then rests once down.
  S(1, 4).healthState = 3;
  DecideSoldierAction(&S(1, 4), 0);
  EXPECT_EQ(S(1, 4).legAction.code, 4);
  S(1, 4).stance = 0;
  DecideSoldierAction(&S(1, 4), 0);
  EXPECT_EQ(S(1, 4).legAction.code, 1);
}

TEST_F(DecisionTest, AStunnedManDiesWhereHeCannotLieDownOrTheGroundBurns) {
  // Screen elements here do not let a man lie down.
  struct Row {
    const char* what;
    bool burning, screen;
    int stance, slot;
    int health, legCode, handCode;
  };
  const Row rows[] = {
      {"standing where he may lie down", false, false, 2, 0, 1, 4, 0},
      {"standing where he may not", false, true, 2, 0, 4, 0, -1},
      {"crouched where he may not", false, true, 1, 0, 4, 0, -1},
      {"prone on burning ground", true, false, 0, 0, 4, 0, -1},
      {"hands on burning ground", true, false, 0, 1, 4, 0, -1},
      {"prone: rests", false, true, 0, 0, 1, 1, 0},
      {"hands: rest", false, true, 2, 1, 1, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    ElementTypes[kScreen].stanceAllowed = {0, 1, 1};
    Soldier& s = S(0, 0);
    s.suppressionState = 5;
    s.moraleState = 4;
    s.stance = static_cast<int8_t>(row.stance);
    s.legAction = ActionSlot{};
    s.handAction = ActionSlot{};
    MapTile& tile = MapTiles[static_cast<size_t>(s.tile)];
    tile.effectLevel = row.burning ? 0x10 : 0;
    tile.subCellElement[s.subCell] = static_cast<int16_t>(row.screen ? kScreen : kOpen);
    EXPECT_EQ(ReactToMorale(&s, row.slot), 1);
    EXPECT_EQ(s.healthState, row.health);
    EXPECT_EQ(s.legAction.code, row.legCode);
    if (row.handCode >= 0) {
      EXPECT_EQ(s.handAction.code, row.handCode);
    }
  }
}

TEST_F(DecisionTest, BreakAndRoutOrdersAndBurningGroundSetTheMorale) {
  Soldier& s = S(0, 0);
  Team& team = T(0, 0);
  team.currentOrder.code = 3;  // Break
  s.moraleState = 5;
  s.legMode = 2;
  // Broken hands hide.
  EXPECT_EQ(ReactToMorale(&s, 1), 1);
  EXPECT_EQ(s.moraleState, 3);
  EXPECT_EQ(s.legMode, 3);
  EXPECT_EQ(s.handAction.code, 1);
  EXPECT_EQ(s.fireInfo, 15);
  // A man on his way into cover keeps going there.
  s.moraleState = 4;
  s.legMode = 4;
  ReactToMorale(&s, 1);
  EXPECT_EQ(s.legMode, 4);
  // Burning ground breaks a steady man; an already panicky one stays so.
  team.currentOrder.code = 13;
  MapTiles[static_cast<size_t>(s.tile)].effectLevel = 0x13;
  s.moraleState = 6;
  ReactToMorale(&s, 1);
  EXPECT_EQ(s.moraleState, 3);
  MapTiles[static_cast<size_t>(s.tile)].effectLevel = 0;
  // A Rout order routs: his hands rest.
  team.currentOrder.code = 2;
  s.moraleState = 4;
  s.handAction = ActionSlot{};
  EXPECT_EQ(ReactToMorale(&s, 1), 1);
  EXPECT_EQ(s.moraleState, 1);
  EXPECT_EQ(s.handAction.code, 1);
  // Steady, or only cowering: the hands are left to the other choices.
  team.currentOrder.code = 13;
  s.moraleState = 4;
  EXPECT_EQ(ReactToMorale(&s, 1), 0);
  s.suppressionState = 4;
  EXPECT_EQ(ReactToMorale(&s, 1), 0);
}

TEST_F(DecisionTest, ABerserkerGoesForHisTeamsTargetOrCalmsToFanatic) {
  Soldier& s = S(0, 0);
  Team& team = T(0, 0);
  s.moraleState = 7;
  team.flags = 0x107;
  // Move order, nobody spotted: no target.
  team.currentOrder = OrderRecord{};
  team.currentOrder.code = 13;
  EXPECT_EQ(ReactToMorale(&s, 0), 0);
  EXPECT_EQ(s.moraleState, 6);
  EXPECT_EQ(team.flags, 0x100u);

  // Attack on the enemy squad: the hands aim at that team...
  s.moraleState = 7;
  team.currentOrder.code = 14;
  team.currentOrder.targetTeam = 0;
  team.currentOrder.targetSide = 1;
  s.targetSoldier = 2;
  s.targetVehicle = 1;
  // Hands busy with a Fire under way keep it, so the target the berserker
  // hands the fire choice stays in his block.
  s.handAction.code = 12;
  s.handAction.progress = 1;
  EXPECT_EQ(ReactToMorale(&s, 1), 1);
  EXPECT_EQ(s.targetTeam, 0);
  EXPECT_EQ(s.targetSide, 1);
  EXPECT_EQ(s.targetSoldier, -1);
  EXPECT_EQ(s.targetVehicle, -1);
  EXPECT_EQ(s.handAction.code, 12);
  // ...and the legs run at it.
  EXPECT_EQ(ReactToMorale(&s, 0), 1);
  EXPECT_EQ(s.moveTarget.tile, T(1, 0).position.tile);
  EXPECT_EQ(s.legMode, 2);
  EXPECT_EQ(s.bestDistance, 999);

  // A target out of action, or one of his own side, is none.
  T(1, 0).state = 3;
  EXPECT_EQ(ReactToMorale(&s, 0), 0);
  EXPECT_EQ(s.moraleState, 6);
  s.moraleState = 7;
  team.currentOrder.targetSide = 0;
  team.currentOrder.targetTeam = 1;
  EXPECT_EQ(ReactToMorale(&s, 0), 0);
  EXPECT_EQ(s.moraleState, 6);
}

// Side 0's home edge is the west (direction 6): a route whose remaining
// points lie no more than 2 columns east of the team heads home.
TEST_F(DecisionTest, APanickyOrBrokenManWhoseRouteHeadsHomeKeepsWalkingIt) {
  ASSERT_EQ(SideEdgeDirection[0], 6);
  Team& team = T(0, 0);  // at column 5
  Soldier& s = S(0, 0);
  for (int morale : {2, 3}) {
    SCOPED_TRACE(morale);
    for (int far : {7, 8}) {
      team.routeLength = 2;
      team.routeIndex = 0;
      team.route[0] = Waypoint{static_cast<int16_t>(TileAt(5, 5)), 5, 0};
      team.route[1] = Waypoint{static_cast<int16_t>(TileAt(3, 5)), 5, 0};
      team.route[2] = Waypoint{static_cast<int16_t>(TileAt(far, 5)), 5, 0};
      s.moraleState = static_cast<int8_t>(morale);
      s.legMode = 4;  // on his way into cover: away from home he steps on
      s.moveTarget.tile = static_cast<int16_t>(TileAt(4, 5));
      s.moveTarget.subCell = 5;
      s.legAction = ActionSlot{};
      const bool home = far == 7;
      EXPECT_EQ(ReactToMorale(&s, 0), home ? 0 : 1) << "last point at column " << far;
      EXPECT_EQ(s.legAction.code != 0, !home);
    }
  }
}

// ---- the hands' priorities ----

TEST_F(DecisionTest, TheHandsTakeTheFirstChoiceThatDecides) {
  Soldier& s = S(0, 0);
  // Fire choice: a Fire under way goes on, and the man faces where he aims.
  s.handAction.code = 12;
  s.handAction.progress = 1;
  s.handAction.facing = 5;
  DecideSoldierAction(&s, 1);
  EXPECT_EQ(s.handAction.code, 12);
  EXPECT_EQ(s.facing, 5);
  // Out of action: rest, whatever else he could do.
  s.healthState = 3;
  DecideSoldierAction(&s, 1);
  EXPECT_EQ(s.handAction.code, 1);
  // Nothing to fire at and nothing to take: rest.
  s.healthState = 1;
  s.handAction.code = 12;
  s.handAction.progress = 0;
  DecideSoldierAction(&s, 1);
  EXPECT_EQ(s.handAction.code, 1);
}

// ---- prisoners ----

class PrisonerTest : public DecisionTest {
 protected:
  // Squad 0 of side 0 taken prisoner by side 1's squad, marched along a
  // route of two waypoints westward from (5,5).
  void SetUp() override {
    DecisionTest::SetUp();
    Team& team = T(0, 0);
    team.state = 2;
    team.currentOrder = OrderRecord{};
    team.currentOrder.code = 17;
    team.routeLength = 2;
    team.route[0] = Waypoint{static_cast<int16_t>(TileAt(5, 5)), 5, 0};
    team.route[1] = Waypoint{static_cast<int16_t>(TileAt(6, 5)), 5, 0};
    team.route[2] = Waypoint{static_cast<int16_t>(TileAt(7, 5)), 5, 0};
    for (int i = 0; i < 3; ++i) {
      S(0, i).status = 6;
      S(0, i).lastTargetTeam = 0;
      S(0, i).waypoint = 1;
    }
    Place(0, 1, TileAt(2, 2));  // a friendly squad far away
    Place(1, 0, TileAt(9, 5));
  }
  Soldier& P() { return S(0, 0); }
  int Order() { return T(0, 0).currentOrder.code; }
};

TEST_F(PrisonerTest, HandsSurrenderUnderEscortAndLegsAreMarchedOff) {
  Soldier& p = P();
  EXPECT_EQ(TickPrisoner(&S(0, 3), 1), 0);  // not a prisoner
  EXPECT_EQ(TickPrisoner(&p, 1), 1);
  EXPECT_EQ(p.handAction.code, 13);
  p.stance = 1;
  p.moraleState = 5;
  EXPECT_EQ(TickPrisoner(&p, 0), 1);
  EXPECT_EQ(Order(), 17);
  EXPECT_EQ(T(0, 0).state, 2);
  EXPECT_EQ(p.moraleState, 3);
  EXPECT_EQ(p.suppressionState, 4);
  EXPECT_EQ(p.stance, 2);
  EXPECT_EQ(p.legMode, 2);
  EXPECT_EQ(p.moveTarget.tile, TileAt(6, 5));
  EXPECT_EQ(p.waypoint, 1);
}

TEST_F(PrisonerTest, TheyFollowTheRouteToItsLastPoint) {
  Soldier& p = P();
  // Within 5 of his waypoint: on to the next.
  p.tile = static_cast<int16_t>(TileAt(6, 5));
  p.subCell = 5;
  TickPrisoner(&p, 0);
  EXPECT_EQ(p.waypoint, 2);
  EXPECT_EQ(p.moveTarget.tile, TileAt(7, 5));
  // At the last point the index stays at the route length.
  p.tile = static_cast<int16_t>(TileAt(7, 5));
  TickPrisoner(&p, 0);
  EXPECT_EQ(p.waypoint, 2);
  EXPECT_EQ(p.moveTarget.tile, TileAt(7, 5));
  p.waypoint = 5;
  TickPrisoner(&p, 0);
  EXPECT_EQ(p.waypoint, 2);
}

TEST_F(PrisonerTest, AFriendlyTeamWithin20FreesThemAndTheyRunHome) {
  struct Row {
    const char* what;
    int column;        // of the friendly squad, on row 5 (prisoners at column 5)
    uint32_t stress;   // its stress flags
    bool captorHolds;  // the captor side holds the ground
    bool freed;
  };
  const Row rows[] = {
      {"two tiles away", 3, 0, false, true},
      {"three tiles away (24)", 2, 0, false, false},
      {"shaken", 3, 1u << 24, false, true},
      {"command lost", 3, 2u << 24, false, false},
      {"going home itself", 3, kRouteHomePlanned, false, false},
      {"on the captor's ground", 3, 0, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    Place(0, 1, TileAt(row.column, 5));
    T(0, 1).stressFlags = row.stress;
    Megatiles[static_cast<size_t>(MegatileOfTile(TileAt(5, 5)))].controlFlag[1] = row.captorHolds ? 1 : 0;
    EXPECT_EQ(TickPrisoner(&P(), 0), 1);
    EXPECT_EQ(P().lastTargetTeam, row.freed ? -1 : 0);
    EXPECT_EQ(Order(), row.freed ? 2 : 17);
  }
}

TEST_F(PrisonerTest, ACaptorTeamWithin40TakesThemBack) {
  struct Row {
    const char* what;
    int column;  // of the captor squad on row 5
    uint32_t stress;
    bool ownHolds;
    bool retaken;
  };
  const Row rows[] = {
      {"four tiles away (32)", 9, 0, false, true},
      {"five tiles away (40)", 10, 0, false, false},
      {"shaken", 9, 1u << 24, false, false},
      {"on the prisoners' own ground", 9, 0, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    T(0, 0).currentOrder.code = 2;
    T(0, 0).state = 0;
    for (int i = 0; i < 3; ++i) S(0, i).lastTargetTeam = -1;
    Place(1, 0, TileAt(row.column, 5));
    T(1, 0).stressFlags = row.stress;
    Megatiles[static_cast<size_t>(MegatileOfTile(TileAt(5, 5)))].controlFlag[0] = row.ownHolds ? 1 : 0;
    P().moveTarget = MapPoint{static_cast<int16_t>(TileAt(6, 5)), 5};
    P().bestDistance = 0;
    EXPECT_EQ(TickPrisoner(&P(), 0), 1);
    EXPECT_EQ(P().lastTargetTeam, row.retaken ? 0 : -1);
    EXPECT_EQ(Order(), row.retaken ? 17 : 2);
    EXPECT_EQ(T(0, 0).state, row.retaken ? 2 : 0);
    EXPECT_EQ(P().bestDistance, row.retaken ? 999 : 0);
  }
}

TEST_F(PrisonerTest, AnEmptyRouteOrBlockedStepsSendThemToTheCaptorsZoneAgain) {
  // The planner finds no route here: a planned route is one leg straight
  // to the point asked for.
  Team& team = T(0, 0);
  auto plannedTo = [&] { return team.routeLength == 1 ? int{team.route[1].tile} : -1; };
  // Running home with no escort and a route: no new plan.
  team.currentOrder.code = 2;
  P().lastTargetTeam = -1;
  Place(1, 0, TileAt(11, 11));
  TickPrisoner(&P(), 0);
  EXPECT_EQ(team.routeLength, 2);
  EXPECT_EQ(Order(), 2);
  // More than two blocked steps: marched toward the centre of side 1's exit
  // zone (columns 10-11) again.
  P().stepCount = 3;
  TickPrisoner(&P(), 0);
  EXPECT_EQ(Order(), 17);
  EXPECT_EQ(P().bestDistance, 999);
  EXPECT_EQ(plannedTo(), TileAt(10, 5));
  EXPECT_EQ(P().moveTarget.tile, TileAt(10, 5));
  // The route emptied.
  P().stepCount = 0;
  team.currentOrder.code = 2;
  team.routeLength = 0;
  team.route[1] = Waypoint{};
  TickPrisoner(&P(), 0);
  EXPECT_EQ(Order(), 17);
  EXPECT_EQ(plannedTo(), TileAt(10, 5));
  // Freed, they plan for the centre of their own zone.
  TickPrisoner(&P(), 0);
  EXPECT_EQ(plannedTo(), TileAt(0, 5));
  EXPECT_EQ(Order(), 2);
}

// ---- sharing ammunition ----

class ShareTest : public DecisionTest {
 protected:
  void SetUp() override {
    DecisionTest::SetUp();
    // The taker: man 0 of side 0 at (5,5) sub-cell 0, a rifle with 2 rounds.
    Soldier& a = Taker();
    a.ammo[0][0] = 2;
    for (int k = 1; k < 5; ++k) a.ammo[0][k] = 0;
    for (int j = 1; j < 4; ++j)
      for (int k = 0; k < 5; ++k) a.ammo[j][k] = 0;
    a.ammoLevel = 100;
    a.handAction = ActionSlot{};
    // Men 1 and 2 of his squad fall beside him.
    for (int i = 1; i < 3; ++i) Fall(S(0, i));
  }
  Soldier& Taker() { return S(0, 0); }
  void Fall(Soldier& o) {
    o.healthState = 4;
    o.ammoLevel = 100;
    o.tile = Taker().tile;
    o.subCell = 1;
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k) o.ammo[j][k] = 0;
    o.weapon = {-1, -1, -1, -1, -1};
  }
};

TEST_F(ShareTest, RoundsOfAMatchingWeaponAreToppedUpToTheAllowance) {
  Soldier& a = Taker();
  Soldier& o = S(0, 1);
  o.weapon[0] = static_cast<int16_t>(NewWeapon(kRifle));
  o.ammo[0][0] = 20;
  o.ammo[0][2] = 1;
  o.ammo[0][1] = 7;  // no allowance for this kind
  EXPECT_EQ(ShareAmmunition(&a), 1);
  EXPECT_EQ(a.ammo[0][0], 10);
  EXPECT_EQ(a.ammo[0][2], 1);
  EXPECT_EQ(a.ammo[0][1], 0);
  EXPECT_EQ(o.ammo[0][0], 12);
  EXPECT_EQ(o.ammo[0][2], 0);
  EXPECT_EQ(o.ammo[0][1], 7);
  EXPECT_EQ(a.handAction.code, 9);
  EXPECT_EQ(a.handAction.duration, 100);
  EXPECT_EQ(a.handAction.changeCounter, 1);
  EXPECT_EQ(a.fireInfo, 29);
}

TEST_F(ShareTest, OnlyTheFallenNearerThan9AreSearched) {
  struct Row {
    const char* what;
    int health, status, column, subCell;
    bool taken;
  };
  // The taker stands at (5,5) sub-cell 0.
  const Row rows[] = {
      {"next tile, same row of sub-cells (8)", 4, 0, 6, 0, true},
      {"next tile, one sub-cell lower (9)", 4, 0, 6, 4, false},
      {"incapacitated", 3, 0, 5, 1, true},
      {"only wounded", 2, 0, 5, 1, false},
      {"a prisoner", 4, 6, 5, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    Soldier& o = S(0, 1);
    o.healthState = row.health;
    o.status = row.status;
    o.tile = static_cast<int16_t>(TileAt(row.column, 5));
    o.subCell = static_cast<uint8_t>(row.subCell);
    o.weapon[0] = static_cast<int16_t>(NewWeapon(kRifle));
    o.ammo[0][0] = 20;
    EXPECT_EQ(ShareAmmunition(&Taker()), row.taken ? 1 : 0);
    EXPECT_EQ(Taker().ammo[0][0], row.taken ? 10 : 2);
  }
}

TEST_F(ShareTest, EnemyBodiesOnlyForAManWithoutRoundsAndOnlyTheirSlot1) {
  Soldier& a = Taker();
  Soldier& e = S(1, 0);
  Fall(e);
  e.weapon[0] = static_cast<int16_t>(NewWeapon(kRifle));
  e.ammo[0][0] = 20;
  const int carbine = NewWeapon(kRifle);
  e.weapon[1] = static_cast<int16_t>(carbine);
  e.ammo[1][0] = 6;
  // Two rounds left, but few altogether: enemy bodies are not searched.
  EXPECT_EQ(ShareAmmunition(&a), 0);
  EXPECT_EQ(e.weapon[1], carbine);
  // Out of rounds: he takes the enemy's slot-1 weapon with its rounds, but
  // not the rounds of the enemy's matching rifle.
  a.ammo[0][0] = 0;
  EXPECT_EQ(ShareAmmunition(&a), 1);
  EXPECT_EQ(a.weapon[1], carbine);
  EXPECT_EQ(WeaponPool[static_cast<size_t>(carbine)].ownerSoldier, a.index);
  EXPECT_EQ(a.ammo[1][0], 6);
  EXPECT_EQ(e.weapon[1], -1);
  EXPECT_EQ(e.ammo[1][0], 0);
  EXPECT_EQ(a.ammo[0][0], 0);
  EXPECT_EQ(e.ammo[0][0], 20);
}

TEST_F(ShareTest, AWeaponIsTakenOnlyWhenNothingElseWas) {
  Soldier& a = Taker();
  Soldier& o = S(0, 1);
  const int mg = NewWeapon(kMachineGun);
  o.weapon[0] = static_cast<int16_t>(NewWeapon(kRifle));
  o.ammo[0][0] = 20;
  o.weapon[1] = static_cast<int16_t>(mg);
  o.ammo[1][0] = 50;
  EXPECT_EQ(ShareAmmunition(&a), 1);
  EXPECT_EQ(a.ammo[0][0], 10);
  EXPECT_EQ(a.weapon[1], -1);
  EXPECT_EQ(o.weapon[1], mg);
  // With no rifle rounds on the body, the machine gun is taken.
  o.ammo[0][0] = 0;
  a.ammo[0][0] = 2;
  a.ammoLevel = 100;  // the squad's count above made it his own again
  EXPECT_EQ(ShareAmmunition(&a), 1);
  EXPECT_EQ(a.weapon[1], mg);
  EXPECT_EQ(a.ammo[1][0], 50);
}

TEST_F(ShareTest, APrimaryWeaponGoesOnlyToAnUnburdenedPost2Man) {
  struct Row {
    const char* what;
    int post, encumbrance, bodyEncumbrance;
    bool firstAssistant;
    bool taken;
  };
  const Row rows[] = {
      {"post 2", 2, 99, 99, false, true},
      {"post 2, burdened", 2, 100, 10, false, false},
      {"post 2, the body burdened", 2, 10, 100, false, false},
      {"post 2 but the first assistant", 2, 10, 10, true, false},
      {"post 0", 0, 10, 10, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    Soldier& a = Taker();
    a.weapon[0] = -1;  // lost his rifle
    a.ammo[0][0] = 0;
    a.data.post = row.post;
    a.encumbrance = static_cast<int16_t>(row.encumbrance);
    T(0, 0).assistants = {static_cast<int16_t>(row.firstAssistant ? a.index : -1), -1, -1};
    Soldier& o = S(0, 1);
    o.encumbrance = static_cast<int16_t>(row.bodyEncumbrance);
    const int mg = NewWeapon(kMachineGun);
    o.weapon[0] = static_cast<int16_t>(mg);
    o.ammo[0][0] = 40;
    EXPECT_EQ(ShareAmmunition(&a), row.taken ? 1 : 0);
    EXPECT_EQ(a.weapon[0], row.taken ? mg : -1);
  }
}

// A man whose rifle is full gains nothing from a body's matching rifle: that
// is no Ammo action, or he would stand there "taking" nothing again and again.
TEST_F(ShareTest, NothingMovedIsNothingTaken) {
  Soldier& a = Taker();
  a.ammo[0][0] = 10;
  a.ammo[0][2] = 3;
  a.weapon[1] = static_cast<int16_t>(NewWeapon(kMachineGun));  // empty: asks for rounds
  Soldier& o = S(0, 1);
  o.weapon[0] = static_cast<int16_t>(NewWeapon(kRifle));
  o.ammo[0][0] = 20;
  a.handAction.code = 1;
  EXPECT_EQ(ShareAmmunition(&a), 0);
  EXPECT_EQ(a.handAction.code, 1);
  EXPECT_EQ(o.ammo[0][0], 20);
}

}  // namespace
}  // namespace hf4::test
