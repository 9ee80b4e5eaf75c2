// Soldier action primitives and the completion of actions.
#include <gtest/gtest.h>

#include <vector>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/fire_resolution.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"

namespace hf4::test {
namespace {

class ActionTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ForceBlock f = EmptyForce(0);
    for (int i = 0; i < 3; ++i) AddSoldier(f, i, kRifleman, 0);
    AddTeam(f, 0, kSquad, {0, 1, 2});
    ASSERT_EQ(Build(0, f), 1);
    for (int i = 0; i < 3; ++i) {
      S(0, i).tile = static_cast<int16_t>(12 * 6 + 6);
      S(0, i).subCell = static_cast<uint8_t>(i);
      S(0, i).suppressionState = 1;
      S(0, i).moraleState = 4;
      S(0, i).nearEnemyDistance = 200;
    }
    BattleTime = 1000;
    // The loader's tables.
    ActionPriorityTable = {0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 0, 1, 1, 0, 1, 2, 2, 2, 2, 8, 4, 16};
    ActionValueTable = {0, 0, 5, 0, 5, 10, 20, 10, 0, 20, 10, 5, 200, 0, 20, 30, 40, 100, 20, 10, 30, 100};
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    BattleTime = 0;
    RosterTest::TearDown();
  }
  FakeBattle fake;
  // A burst weapon in the man's slot 0.
  WeaponInstance& Burst(Soldier& s, int burst, int rounds) {
    WeaponType& wt = WeaponTypes[kMachineGun];
    wt.roundsPerBurst = static_cast<int16_t>(burst);
    WeaponInstance& w = WeaponPool[static_cast<size_t>(s.weapon[0])];
    w.weaponType = kMachineGun;
    w.rounds = static_cast<int16_t>(rounds);
    w.loadedKind = 0;
    w.flags = 0;
    s.weaponSlot = 0;
    return w;
  }
};

TEST_F(ActionTest, ABurstFiresWhatTheMagazineAndChamberHold) {
  Soldier& s = S(0, 0);
  WeaponInstance& w = Burst(s, 5, 2);
  // The shot is resolved (the last shot's time is now) with no target:
  // nothing is hit and the hands' target stays off the map.
  LastShotTime = 0;
  s.targetSoldier = -1;
  s.targetVehicle = -1;
  s.targetTeam = -1;
  s.targetPoint = MapPoint{};
  s.handAction.code = 12;
  s.handAction.facing = 3;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(LastShotTime, BattleTime);
  EXPECT_EQ(s.handAction.targetTile, -1);
  EXPECT_EQ(w.rounds, 0);
  EXPECT_EQ(w.loadedKind, 255);
  EXPECT_EQ(w.lastKind, 0);
  EXPECT_EQ(s.facing, 3);
  // HE from a weapon that empties on HE.
  WeaponTypes[kMachineGun].flags = 16;
  w.rounds = 20;
  w.loadedKind = 1;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(w.rounds, 0);
  EXPECT_EQ(w.loadedKind, 255);
}

TEST_F(ActionTest, AimIsLostAfterEveryActionButRestOnTheLegsAimDriveAndRotate) {
  Soldier& s = S(0, 0);
  struct Case {
    int slot, code;
    bool keeps;
  } cases[] = {{0, 1, true},  {1, 1, false}, {1, 11, true},  {1, 17, true}, {1, 18, true},
               {0, 3, false}, {0, 5, false}, {1, 14, false}, {0, 20, false}};
  for (const auto& c : cases) {
    for (bool crew : {false, true}) {
      T(0, 0).kind = crew ? 22 : 7;
      T(0, 0).forceData.vehicle = static_cast<int8_t>(crew ? 0 : -1);
      s.aimLevel = 100;
      s.aimCounter = 2;
      (c.slot == 0 ? s.legAction : s.handAction).code = c.code;
      CompleteSoldierAction(nullptr, &s, c.slot);
      const bool kept = s.aimLevel != 0;
      // Drive and Rotate clear the aim themselves; a crewman keeps it otherwise.
      const bool expected = (c.code == 17 || c.code == 18) ? false : crew || c.keeps;
      EXPECT_EQ(kept, expected) << "slot " << c.slot << " code " << c.code << " crew " << crew;
    }
  }
  T(0, 0).kind = 7;
  T(0, 0).forceData.vehicle = -1;
  s.aimLevel = 100;
  s.handAction.code = 11;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(s.aimLevel, MoraleAdd(100, 50));
}

TEST_F(ActionTest, RestClearsExertionAndOtherActionsChargeIt) {
  Soldier& s = S(0, 0);
  s.exertion = 200;
  s.legAction = ActionSlot{1, 0, 40};
  CompleteSoldierAction(nullptr, &s, 0);
  EXPECT_EQ(s.exertion, 0);
  s.legAction = ActionSlot{21, 0, 40};
  s.topAction = 0;
  CompleteSoldierAction(nullptr, &s, 0);
  EXPECT_GT(s.exertion, 0);
  EXPECT_EQ(s.topAction, 21);
  s.handAction = ActionSlot{11, 0, 40};
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(s.topAction, 21);  // Aim weighs less than Run
}

TEST_F(ActionTest, ARepairRollOfSixBreaksAJamOrPutsABrokenWeaponOutOfAction) {
  Soldier& s = S(0, 0);
  WeaponInstance& w = Burst(s, 1, 5);
  WeaponTypes[kMachineGun].reliability = 0;
  s.data.experience = 0;
  for (uint32_t start : {kWeaponJammed, kWeaponBroken}) {
    std::vector<int> seen;
    for (int seed = 1; seed < 400 && seen.size() < 7; ++seed) {
      SetRandomState(seed);
      const int32_t skill = MoraleAdd(s.data.experience, 100);
      const int grade = COM_CheckTrait(skill, MoraleAdd(512, start == kWeaponBroken ? 200 : 50));
      SetRandomState(seed);
      w.flags = start;
      RepairWeapon(&s, 0);
      uint32_t expected = start;
      if (grade <= 1) expected = 0;
      if (grade == 6) expected = start == kWeaponJammed ? kWeaponJammed | kWeaponBroken : kWeaponBroken | kWeaponOutOfAction;
      EXPECT_EQ(w.flags, expected) << "seed " << seed << " grade " << grade;
      if (std::find(seen.begin(), seen.end(), grade) == seen.end()) seen.push_back(grade);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), 6), seen.end());
  }
}

TEST_F(ActionTest, LoadingWithoutRoundsChangesNothing) {
  Soldier& s = S(0, 0);
  WeaponInstance& w = Burst(s, 1, 0);
  s.handAction.code = 14;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(w.flags & kWeaponChambered, 0u);
  EXPECT_NE(std::string(ErrorText()).find("with no rounds"), std::string::npos);
  s.ammoKind = 0;
  s.ammo[0][0] = 0;
  s.handAction.code = 15;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(w.rounds, 0);
  s.ammo[0][0] = 2;
  const int16_t load = s.encumbrance;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_EQ(w.rounds, WeaponTypes[kMachineGun].roundsPerLoad - 1);
  EXPECT_EQ(s.ammo[0][0], 1);
  EXPECT_EQ(s.encumbrance, load - WeaponTypes[kMachineGun].ammoWeight);
  s.handAction.code = 30;
  CompleteSoldierAction(nullptr, &s, 1);
  EXPECT_STREQ(ErrorText(), "Unknown action 30 performed.");
}

TEST(AttributeBand, BandsByValue) {
  struct Case {
    int32_t v, band;
  } cases[] = {{-5, 0}, {0, 0}, {1, 36}, {5, 36}, {6, 114}, {256, 256}, {257, 283}, {461, 398}, {462, 511}, {9999, 511}};
  for (const auto& c : cases) EXPECT_EQ(ValueToAttributeBand(c.v), c.band) << c.v;
}

TEST_F(ActionTest, ArrivalByOrderCode) {
  Soldier& s = S(0, 0);
  Team& t = T(0, 0);
  t.menCount = 3;
  struct Case {
    int order, sinceStep, hands;
    uint8_t kind;
    int expected;
  } cases[] = {{4, 100, 1, 0, 0},  {4, 101, 1, 0, 3},  {11, 101, 1, 0, 3}, {14, 300, 12, 0, 0},
               {14, 301, 12, 0, 3}, {14, 301, 11, 0, 0}, {7, 0, 12, 3, 3},   {7, 0, 12, 1, 0}};
  for (const auto& c : cases) {
    t.executingOrder.code = c.order;
    t.lastStepTime = BattleTime - c.sinceStep;
    t.arrivalCount = 0;
    s.handAction.code = c.hands;
    s.ammoKind = c.kind;
    UpdateTeamArrival(&s, 0);
    EXPECT_EQ(t.arrivalCount, c.expected) << c.order << " " << c.sinceStep << " " << c.hands;
  }
}

TEST_F(ActionTest, AFootTeamCountsMembersInOrderUntilTheFirstNotInPosition) {
  Team& t = T(0, 0);
  t.executingOrder.code = 1;
  t.lastStepTime = BattleTime - 11;
  t.routeLength = 3;
  t.routeIndex = 2;  // the last leg
  t.assistants[0] = -1;
  // The first and last man stand at the team's destination, the second
  // five tiles east of it, well outside the team's radius.
  t.destination = MapPoint{S(0, 0).tile, 0};
  S(0, 1).tile = static_cast<int16_t>(S(0, 1).tile + 5);
  UpdateTeamArrival(&S(0, 0), 0);
  EXPECT_EQ(t.arrivalCount, 1);
  t.assistants[0] = 1;  // the first assistant counts anyway
  UpdateTeamArrival(&S(0, 0), 0);
  EXPECT_EQ(t.arrivalCount, 3);
  // An earlier leg counts by the men's own waypoints.
  t.routeIndex = 0;
  S(0, 0).waypoint = 2;
  S(0, 1).waypoint = 1;
  UpdateTeamArrival(&S(0, 0), 0);
  EXPECT_EQ(t.arrivalCount, 1);
}

TEST_F(ActionTest, ExposureIsHalvedForFireAndQuarteredOtherwiseOffOpenGround) {
  Soldier& s = S(0, 0);
  Team& t = T(0, 0);
  s.data.experience = 0;
  // A roofed element lets the tile's terrain code through.
  ElementTypes[static_cast<size_t>(ElementAt(s.tile, s.subCell))].overheadProtection = 10;
  auto exposure = [&](int code, int16_t terrain) {
    MapTiles[static_cast<size_t>(s.tile)].terrainCode = terrain;
    s.exposure = 0;
    t.exposure = 0;
    s.handAction.code = code;
    UpdateTeamArrival(&s, 1);
    EXPECT_EQ(t.exposure, s.exposure);
    return s.exposure;
  };
  // Fire makes 200 (no cover), Drive 100, raised for an inexperienced man below 128.
  EXPECT_EQ(exposure(12, 0), 200);
  EXPECT_EQ(exposure(12, 512), 200);
  EXPECT_EQ(exposure(17, 0), ScaleByAttribute(100, 512, 64));
  const int32_t fireInside = exposure(12, 3);
  const int32_t driveInside = exposure(17, 3);
  EXPECT_EQ(fireInside, ScaleByAttribute(100, 512, 64));
  EXPECT_EQ(driveInside, ScaleByAttribute(25, 512, 64));
  // An experience far below the scale raises it to the top, without overflow.
  s.data.experience = INT32_MIN;
  EXPECT_EQ(exposure(17, 0), 511);
}

// ---- Primitives.

TEST_F(ActionTest, RestLastsByPhysicalValueAndChoosesTheHandsWeapon) {
  Soldier& s = S(0, 0);
  struct Case {
    int physical, draw, duration;
  } cases[] = {{511, 0, 49}, {511, 19, 30}, {0, 0, 100}, {0, 19, 81}};
  for (const auto& c : cases) {
    s.data.physical = c.physical;
    fake.rec.draws = {c.draw};
    SetSoldierAction(&s, 0);
    EXPECT_EQ(s.legAction.code, 1);
    EXPECT_EQ(s.legAction.duration, c.duration);
  }
  // The hands re-choose from slot 0 unless the code is 19, or 26 with a weapon held.
  const int16_t rifle = s.weapon[0];
  ASSERT_GE(rifle, 0);
  struct Slot {
    int fireInfo, slotBefore;
    bool holds;
    int slotAfter;
  } slots[] = {{19, 2, false, 2}, {26, 1, true, 1}, {26, 1, false, 0}, {0, 1, true, 0}};
  for (const auto& c : slots) {
    s.fireInfo = c.fireInfo;
    s.weaponSlot = static_cast<int8_t>(c.slotBefore);
    s.weapon[1] = c.holds ? rifle : -1;
    SetSoldierAction(&s, 1);
    EXPECT_EQ(s.weaponSlot, c.slotAfter) << c.fireInfo;
  }
  s.weapon[1] = -1;
  s.suppressionState = 4;
  SetSoldierAction(&s, 1);
  EXPECT_EQ(s.handAction.code, 2);
}

TEST_F(ActionTest, StanceChangesTakeTheirTimeAndTurnsStepOnce) {
  Soldier& s = S(0, 0);
  s.data.attrI = 0;
  s.stance = 0;
  ASSERT_EQ(SetSoldierStance(&s, 2), 1);
  EXPECT_EQ(s.legAction.code, 6);
  EXPECT_EQ(s.legAction.duration, (512 >> 7) + 16);
  EXPECT_EQ(SetSoldierStance(&s, 2), 0);  // already asked
  s.legAction.code = 1;
  s.stance = 1;
  ASSERT_EQ(SetSoldierStance(&s, 2), 1);
  EXPECT_EQ(s.legAction.duration, (512 >> 7) + 6);
  s.legAction.code = 1;
  EXPECT_EQ(SetSoldierStance(&s, 1), 0);  // already crouched
  s.legAction.code = 1;
  s.data.attrI = INT32_MIN;  // far off the scale: a long change, no overflow
  ASSERT_EQ(SetSoldierStance(&s, 2), 1);
  EXPECT_EQ(s.legAction.duration, static_cast<int32_t>((512 - int64_t{INT32_MIN}) >> 7) + 6);

  s.facing = 2;
  EXPECT_EQ(TurnSoldier(&s, 2), 0);
  const int16_t changes = s.legAction.changeCounter;
  ASSERT_EQ(TurnSoldier(&s, 5), 1);
  EXPECT_EQ(s.legAction.code, 3);
  EXPECT_EQ(s.legAction.facing, 3);
  EXPECT_EQ(s.legAction.duration, 3);
  EXPECT_EQ(s.legAction.changeCounter, changes + 1);
  s.legAction.facing = 5;
  EXPECT_EQ(TurnSoldier(&s, 5), 0);  // already turning that way
  s.legAction.code = 1;
  ASSERT_EQ(TurnSoldier(&s, 1), 1);
  EXPECT_EQ(s.legAction.facing, 1);
  EXPECT_EQ(s.legAction.duration, 0);  // one step
  s.legAction.code = 3;
  CompleteSoldierAction(nullptr, &s, 0);
  EXPECT_EQ(s.facing, 1);
}

TEST_F(ActionTest, ChooseStanceRulesAsTables) {
  Soldier& s = S(0, 0);
  Team& t = T(0, 0);
  const int tile = s.tile, sub = s.subCell;
  // Running.
  struct Run {
    uint8_t firedOn;
    int threat, state, expected;
  } runs[] = {{0, 0, 0, 2}, {0, 10, 0, 1}, {1, 0, 0, 1}, {1, 30, 2, 2}};
  for (const auto& c : runs) {
    t.firedOnDirections = c.firedOn;
    t.state = c.state;
    Megatiles[static_cast<size_t>(MegatileOfTile(tile))].threat[0] = static_cast<int16_t>(c.threat);
    EXPECT_EQ(ChooseStance(&t, &s, 21, tile, sub), c.expected) << int(c.firedOn) << " " << c.threat;
  }
  t.state = 0;
  t.firedOnDirections = 0;
  Megatiles[static_cast<size_t>(MegatileOfTile(tile))].threat[0] = 0;
  s.status = 6;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 2);  // a prisoner stands
  s.status = 0;
  // Moving in quiet: standing only when Good.
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 2);
  s.suppressionState = 2;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 1);
  s.suppressionState = 1;
  EXPECT_EQ(ChooseStance(&t, &s, 19, tile, sub), 1);  // a sneak crouches
  // Under fire, prone unless an enemy is near or a cover slot is held.
  t.firedOnDirections = 0x01;
  s.flags = 0x01;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 0);
  s.nearEnemyDistance = 9;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 1);
  s.nearEnemyDistance = 200;
  s.tookCoverSlot = 1;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 1);
  s.tookCoverSlot = 0;
  // The prone refinement crouches behind a screening neighbour of height 2.
  int16_t nt = static_cast<int16_t>(tile);
  int8_t ns = static_cast<int8_t>(sub);
  ASSERT_EQ(StepCell(0, nt, ns, 1), 1);
  ElementTypes[kDoor].losFlags = kLosScreensVehicles;
  ElementTypes[kDoor].obstacleHeight = 2;
  MapTiles[static_cast<size_t>(nt)].subCellElement[static_cast<size_t>(ns)] = kDoor;
  EXPECT_EQ(ChooseStance(&t, &s, 20, tile, sub), 1);
  MapTiles[static_cast<size_t>(nt)].subCellElement[static_cast<size_t>(ns)] = kOpen;
  // Aiming with slot 0 crouches; an Attack order without a target keeps nobody standing.
  t.firedOnDirections = 0;
  s.handAction.code = 11;
  s.weaponSlot = 0;
  s.stance = 2;
  s.legAction.code = 1;
  EXPECT_EQ(ChooseStance(&t, &s, 1, tile, sub), 1);
  s.handAction.code = 1;
  t.currentOrder.code = 14;
  s.targetTeam = -1;
  EXPECT_EQ(ChooseStance(&t, &s, 21, tile, sub), 0);
}

// A soldier on an open map stepping toward a destination, every candidate
// with a scripted time and cover value.
class StepTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    Soldier& s = S(0, 0);
    s.tile = static_cast<int16_t>(12 * 6 + 6);
    s.subCell = 5;
    s.stance = 2;
    s.legAction.code = 1;
    s.facing = 0;
  }
  void Destination(int direction, int steps) {
    Soldier& s = S(0, 0);
    int16_t t = s.tile;
    int8_t sc = static_cast<int8_t>(s.subCell);
    for (int i = 0; i < steps; ++i) StepCell(direction, t, sc, 1);
    s.moveTarget = MapPoint{t, static_cast<uint8_t>(sc)};
  }
  // Gives the candidate one step toward `direction` an element of its own
  // with that much overhead protection, so its cover value stands out.
  void Roof(int direction, int32_t overhead) {
    Soldier& s = S(0, 0);
    int16_t t = s.tile;
    int8_t sc = static_cast<int8_t>(s.subCell);
    StepCell(direction, t, sc, 1);
    const int element = 10 + direction;
    ElementTypes[static_cast<size_t>(element)].overheadProtection = overhead;
    MapTiles[static_cast<size_t>(t)].subCellElement[static_cast<size_t>(sc)] = static_cast<int16_t>(element);
  }
  // The candidates a step choice scores (each scored point yields once).
  template <typename F>
  uint32_t Scored(F step) {
    const uint32_t before = SimTiming.count;
    step();
    return SimTiming.count - before;
  }
};

TEST_F(StepTest, TheFanVisitsBothSidesAndNeverStepsBack) {
  Soldier& s = S(0, 0);
  Destination(0, 6);
  fake.rec.draws = {0};  // both side ways open: the draw picks +1 first
  // Straight, then +1, -1: from attempt 3 a best found ends the search.
  EXPECT_EQ(Scored([&] { ASSERT_EQ(StepSoldier(&s, 20), 1); }), 3u);
  EXPECT_EQ(s.nextStepDirection, 0);  // x 2 for the straight step wins a tie
  EXPECT_EQ(s.legAction.code, 20);
  EXPECT_EQ(s.legAction.duration, 10);
  // The straight step and its neighbours as previous positions: he goes further round.
  s.nextStepTile = -1;
  s.legAction.code = 1;
  for (int d : {0, 1}) {
    int16_t t = s.tile;
    int8_t sc = static_cast<int8_t>(s.subCell);
    StepCell(d, t, sc, 1);
    s.previousPoints[static_cast<size_t>(d)] = MapPoint{t, static_cast<uint8_t>(sc)};
  }
  // Without a best the fan turns toward an open side, skipping an attempt:
  // straight, then one step clockwise twice, and the third candidate is taken.
  fake.rec.draws = {0};
  EXPECT_EQ(Scored([&] { ASSERT_EQ(StepSoldier(&s, 20), 1); }), 3u);
  EXPECT_EQ(s.nextStepDirection, 2);
}

TEST_F(StepTest, DiagonalsCompareByTimePerDistanceAndTheDestinationIsTakenAtOnce) {
  Soldier& s = S(0, 0);
  Destination(0, 6);
  fake.rec.draws = {0};
  // Equal cover: x 2 / 10 straight beats / (10 x 45 / 64 = 7) diagonal.
  ASSERT_EQ(StepSoldier(&s, 20), 1);
  EXPECT_EQ(s.nextStepDirection, 0);
  // A diagonal with far more cover wins.
  Roof(1, 500);
  s.nextStepTile = -1;
  s.legAction.code = 1;
  fake.rec.draws = {0};
  ASSERT_EQ(StepSoldier(&s, 20), 1);
  EXPECT_EQ(s.nextStepDirection, 1);
  // The destination one diagonal step away wins whatever its value.
  Destination(7, 1);
  Roof(0, 500);
  s.nextStepTile = -1;
  s.legAction.code = 1;
  EXPECT_EQ(Scored([&] { ASSERT_EQ(StepSoldier(&s, 20), 1); }), 1u);
  EXPECT_EQ(s.nextStepDirection, 7);
}

TEST_F(StepTest, AThreatenedMegatileMakesEveryStepButASneakARun) {
  Soldier& s = S(0, 0);
  Destination(2, 5);
  Megatiles[static_cast<size_t>(MegatileOfTile(s.tile))].threat[0] = 21;
  s.facing = 2;
  s.stance = 1;  // a run at threat 21 crouches
  ASSERT_EQ(StepSoldier(&s, 20), 1);
  EXPECT_EQ(s.legAction.code, 21);
  s.nextStepTile = -1;
  s.legAction.code = 1;
  s.stance = 0;  // a sneak there goes prone
  ASSERT_EQ(StepSoldier(&s, 19), 1);
  EXPECT_EQ(s.legAction.code, 19);
}

TEST_F(StepTest, NoEnterableCandidateIsABlockedStep) {
  Soldier& s = S(0, 0);
  Destination(0, 6);
  ElementTypes[kOpen].stanceAllowed = {0, 0, 0};  // no stance can enter the open ground
  EXPECT_EQ(StepSoldier(&s, 20), 0);
  EXPECT_EQ(s.stepCount, 1);
  EXPECT_EQ(s.nextStepTile, -1);
  // At the destination he settles: leg mode 5 and a stance, a turn or rest.
  s.moveTarget = MapPoint{s.tile, s.subCell};
  EXPECT_EQ(StepSoldier(&s, 20), 1);
  EXPECT_EQ(s.legMode, 5);
}

}  // namespace
}  // namespace hf4::test
