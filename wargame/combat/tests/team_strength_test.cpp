// Team strength, firepower, surrender and the ways out of the fight.
#include <gtest/gtest.h>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {

// The tests share a fixture that builds squads by roster, places them on the map and sizes the
// spotting matrix by hand. The order matters: Squads must have built a side before PlaceTeam or
// Rows can use its teams, and each test then sets only the morale, flags or cells that its rule
// reads.
class StrengthTest : public RosterTest {
 protected:
  void TearDown() override {
    Fakes() = StandInFakes{};
    SpottingMatrix[0].clear();
    SpottingMatrix[1].clear();
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  // Side 0: a squad of `men` riflemen (all role 0) of value 100, at full
  // ammunition, on tile `tile`; more squads follow as further teams.
  void Squads(int side, std::initializer_list<int> menPerTeam, int fullMen = 4) {
    // fullMen is the type's full strength and is independent of the men actually added: Squads(0,
    // {3}, 10) makes a team of three whose type is full at ten.
    TeamTypes[side][kSquad].fullMen = static_cast<int16_t>(fullMen);
    TeamTypes[side][kSquad].post.fill(0);
    TeamTypes[side][kSquad].soldierType.fill(kRifleman);
    ForceBlock f = EmptyForce(side);
    // entry runs on across teams while team counts the squads. With {9, 2} the first squad gets
    // soldiers 0 to 8 and the second 9 and 10, so S(side, n) must be addressed by that running
    // number.
    int entry = 0, team = 0;
    for (int men : menPerTeam) {
      std::vector<int> members;
      for (int i = 0; i < men; ++i) {
        AddSoldier(f, entry, kRifleman, 0);
        members.push_back(entry++);
      }
      ForceTeamRecord& r = f.teams[team].record;
      std::snprintf(r.name.data(), r.name.size(), "Team %d", team);
      r.teamType = kSquad;
      // Unused member slots must hold -1, because the loops over a team's members skip negative
      // entries.
      r.member.fill(-1);
      for (size_t j = 0; j < members.size(); ++j) r.member[j] = static_cast<int16_t>(members[j]);
      f.teamCount = static_cast<int16_t>(++team);
    }
    ASSERT_EQ(Build(side, f), 1);
    // Value and ammunition are set after Build, on the live teams, and team now equals the number
    // of squads made.
    for (int t = 0; t < team; ++t) {
      T(side, t).forceData.value = 100;
      T(side, t).ammoLevel = 512;
    }
  }
  // Moves the team's position, its destination and each man together, since some rules measure
  // from the team and others from a soldier's own tile. Subcell 5 is used for all of them, so
  // distances between placed teams come to 8 a tile along a row.
  void PlaceTeam(int side, int team, int tile) {
    Team& t = T(side, team);
    t.position = t.destination = MapPoint{static_cast<int16_t>(tile), 5};
    for (int16_t m : t.forceData.member)
      if (m >= 0) {
        S(side, m).tile = static_cast<int16_t>(tile);
        S(side, m).subCell = 5;
      }
  }
  // Makes one row for each team of the side and one cell for each enemy team, so both sides must
  // be built first. Calling it again drops what the cells held.
  void Rows(int side) {
    SpottingMatrix[side].assign(Sides[side].teams.size(), SpottingRow{});
    for (auto& row : SpottingMatrix[side]) row.cells.assign(Sides[side ^ 1].teams.size(), SpottingCell{});
  }
};

TEST_F(StrengthTest, StrengthValueScalesByMenAmmunitionAndVehicle) {
  Squads(0, {4});
  Team& team = T(0, 0);
  EXPECT_EQ(TeamStrengthValue(&team, 0), 100);
  // One man of four no longer counts at health state 3, which leaves 3/4 of 100.
  S(0, 3).healthState = 3;
  EXPECT_EQ(TeamStrengthValue(&team, 0), 75);
  S(0, 3).healthState = 0;
  // Low ammunition halves the value, very low quarters it, none makes it 0.
  const int byAmmunition[][2] = {{102, 100}, {101, 50}, {51, 50}, {50, 25}, {1, 25}, {0, 0}};
  // The pairs 102/101 and 51/50 sit on either side of the two limits, so a shift of either limit
  // by one shows up here.
  for (const auto& [level, value] : byAmmunition) {
    team.ammoLevel = level;
    EXPECT_EQ(TeamStrengthValue(&team, 0), value) << level;
  }
  team.ammoLevel = 512;
  team.stressFlags = 2u << 24;  // command-loss level 2 quarters the reduced value
  EXPECT_EQ(TeamStrengthValue(&team, 1), 25);
  // The second argument decides whether command loss counts: with 0 the same team, still at level
  // 2, keeps its full 100.
  EXPECT_EQ(TeamStrengthValue(&team, 0), 100);
  // A type of posts none of which weighs (all above role 5): nothing to divide by.
  TeamTypes[0][kSquad].post.fill(6);
  EXPECT_EQ(TeamStrengthValue(&team, 0), 0);
  // The same type with a vehicle whose team lost it: (20 - 20 - 0) / 20.
  TeamTypes[0][kSquad].post.fill(0);
  TeamTypes[0][kSquad].vehicleType = kTank;
  // Whole-number division: 8 x 100 / 28 gives 28. The men still count although the vehicle's share
  // of 20 is gone.
  EXPECT_EQ(TeamStrengthValue(&team, 0), (28 - 20) * 100 / 28);
}

TEST_F(StrengthTest, StrengthRatingAndCodesAsFirstMatchTables) {
  Squads(0, {4});
  Team& team = T(0, 0);
  EXPECT_EQ(TeamStrengthRating(&team), 511);
  team.menCount = 2;
  // Half the men give 256, while a full team reads 511 and not 512.
  EXPECT_EQ(TeamStrengthRating(&team), 256);
  struct Planner {
    int given, loss, command, expected;
  } planner[] = {{2, 3, 0, 4}, {4, 2, 5, 1}, {4, 0, 0, 2}, {4, 1, 5, 0}, {11, 0, 5, 0}, {1, 0, 5, 3}};
  // The first match wins: the first row has command 0, which gives 2 in the third row, yet it
  // reads 4. Loss 2 is enough for class 1, while loss 1 with command 5 falls through to 0.
  for (const auto& c : planner) {
    team.givenOrder.code = c.given;
    team.stressFlags = static_cast<uint32_t>(c.loss) << 24;
    team.commandValue = c.command;
    EXPECT_EQ(TeamPlannerClass(&team), c.expected) << c.given << " " << c.loss;
  }
  struct Symbol {
    int kind, vehicle, category, expected;
  } symbols[] = {{11, -1, 0, 6}, {2, 0, 7, 5},  {22, -1, 0, 1}, {38, -1, 0, 1}, {26, 0, 0, 3},
                 {26, -1, 7, 2}, {7, -1, 7, 0}, {14, 0, 7, 2},  {14, 0, 0, 4},  {14, -1, 0, 0}};
  // Kind 14 shows the order of the tests: with a vehicle, category 7 gives 2 and category 0 gives
  // 4, and without a vehicle it gives 0. Category 7 alone is not enough, as kind 7 still reads 0.
  for (const auto& c : symbols) {
    team.kind = c.kind;
    team.forceData.vehicle = static_cast<int8_t>(c.vehicle);
    TeamTypes[0][kSquad].category = static_cast<uint8_t>(c.category);
    EXPECT_EQ(TeamSymbolCode(&team), c.expected) << c.kind;
  }
}

TEST_F(StrengthTest, WeaponRolesSearchTheirTableInOrder) {
  Squads(0, {2});
  Team& team = T(0, 0);
  WeaponType& rifle = WeaponTypes[kRifle];
  rifle.bandLimit[2][0] = 60;
  // No case expects 90. It is there so that a search reading band 3 instead of band 2 for
  // ammunition kind 0 would return the wrong range.
  rifle.bandLimit[3][0] = 90;
  rifle.bandLimit[3][1] = 120;
  rifle.bandLimit[2][2] = 33;
  struct Case {
    int weaponClass, kind, role;
    bool found;
    int range;
  } cases[] = {
      {1, 0, 0, true, 60},  {3, 0, 0, true, 60},   {4, 0, 0, false, 0}, {7, 0, 1, true, 60},
      {8, 1, 2, true, 120}, {10, 1, 8, true, 120}, {9, 2, 4, true, 33}, {4, 2, 4, true, 33},
      {10, 0, 8, false, 0}, {1, 0, 9, false, 0},
  };
  // A role needs both a fitting weapon class and ammunition of the right kind: class 10 fills role
  // 8 with kind 1 but not with kind 0, and class 4 fills role 4 with kind 2 but not role 0 with
  // kind 0.
  for (const auto& c : cases) {
    rifle.weaponClass = c.weaponClass;
    for (int16_t m : team.forceData.member) {
      if (m < 0) continue;
      for (auto& row : S(0, m).ammo)
        for (auto& n : row) n = 0;
      S(0, m).ammo[0][c.kind] = 5;
      // The loaded kind is set to a value none of the cases uses, so only the rounds put in ammo
      // above can satisfy the search.
      WeaponPool[static_cast<size_t>(S(0, m).weapon[0])].loadedKind = 255;
    }
    int range = 0;
    EXPECT_EQ(FindTeamWeaponRole(&team, c.role, range, -1), c.found) << c.weaponClass << "/" << c.role;
    if (c.found) {
      EXPECT_EQ(range, c.range) << c.weaponClass << "/" << c.role;
    }
  }
}

TEST_F(StrengthTest, SideCohesionWeighsCrewsAndLeavesSplitAndSupportTeamsOut) {
  FakeBattle fake;
  Squads(0, {2, 2, 2, 2, 2});
  for (int t = 0; t < 5; ++t) T(0, t).cohesion = 300;
  T(0, 0).kind = 22;  // a vehicle crew weighs 2
  T(0, 0).forceData.vehicle = 0;
  T(0, 0).cohesion = 100;
  // The teams left out have cohesion 0, so counting one by mistake would show: a single extra
  // weight of 1 would give 500 / 5 = 100 instead of 125.
  T(0, 1).state = 1;  // split off: left out
  T(0, 1).cohesion = 0;
  T(0, 2).kind = 4;   // left out
  T(0, 2).cohesion = 0;
  T(0, 3).state = 3;  // out of action: dilutes
  ComputeSideCohesion(0);
  // (100 x 2 + 300) / (2 + 1 + 1)
  EXPECT_EQ(SideCohesion[0], 125);
  // With every team out of action the sum is 0, but the side's cohesion has a floor of 1.
  for (int t = 0; t < 5; ++t) T(0, t).state = 3;
  ComputeSideCohesion(0);
  EXPECT_EQ(SideCohesion[0], 1);
  // Here the total weight is 0 as well, so the result must not come from a division.
  for (int t = 0; t < 5; ++t) T(0, t).kind = 12;  // nobody weighs in
  ComputeSideCohesion(0);
  EXPECT_EQ(SideCohesion[0], 1);
}

TEST_F(StrengthTest, SurrenderNeedsAStrongNearEnemyAndNoSteadyFriend) {
  FakeBattle fake;
  Squads(0, {9, 2}, 10);
  Squads(1, {2, 9}, 10);
  PlaceTeam(0, 0, 0);
  PlaceTeam(0, 1, 4);  // 4 tiles east: 32 away
  PlaceTeam(1, 0, 2);
  PlaceTeam(1, 1, 3);
  Rows(0);
  Team& team = T(0, 0);
  team.menMorale = 90;
  team.stressFlags = 2u << 24;
  T(0, 1).stressFlags = 2u << 24;
  // Facing 2 men: 2 < 9 / 3.
  SpottingMatrix[0][0].nearestSpotted = 0;
  // The refusals are tried before the surrender, because a successful call changes the team's
  // state and its men's status for good.
  EXPECT_EQ(TrySurrender(&team, 0, 10), 0);
  // Facing 9 men, a shaken friend 32 away does not matter.
  SpottingMatrix[0][0].nearestSpotted = 1;
  EXPECT_EQ(TrySurrender(&team, 5, 60), 0);  // too far
  EXPECT_EQ(TrySurrender(&team, 0, 10), 1);
  EXPECT_EQ(team.state, 2);
  EXPECT_EQ(S(0, 0).status, 6);
  // Surrender does not spread: the shaken friend stays in the fight.
  EXPECT_EQ(T(0, 1).state, 0);
}

TEST_F(StrengthTest, SteadyFriendNearerThan21PreventsSurrender) {
  FakeBattle fake;
  Squads(0, {3, 3}, 10);
  Squads(1, {3}, 10);
  Rows(0);
  SpottingMatrix[0][0].nearestSpotted = 0;
  Team& team = T(0, 0);
  team.menMorale = 90;
  team.stressFlags = 2u << 24;
  // Column 5, row 5 lies near the middle of the 12 x 12 map, which leaves room for points at both
  // distances.
  PlaceTeam(0, 0, 12 * 5 + 5);
  // Find points exactly 20 and 21 away along the row.
  int16_t at20 = -1, at21 = -1;
  int8_t sub20 = 0, sub21 = 0;
  for (int tile = 0; tile < 144; ++tile)
    for (int sub = 0; sub < 16; ++sub) {
      const int d = MapDistance(team.position.tile, 5, tile, sub, 0);
      // The first point found at each distance is kept. A start value of -1 means not found, which
      // the assertions below rule out before the tiles are used.
      if (d == 20 && at20 < 0) at20 = static_cast<int16_t>(tile), sub20 = static_cast<int8_t>(sub);
      if (d == 21 && at21 < 0) at21 = static_cast<int16_t>(tile), sub21 = static_cast<int8_t>(sub);
    }
  ASSERT_GE(at20, 0);
  ASSERT_GE(at21, 0);
  Team& friendly = T(0, 1);
  // Only the friend's team position is moved and its men stay where they were, so the distance
  // that counts is the one between the teams. The friend has no command loss, which makes it
  // steady.
  friendly.position = MapPoint{at20, static_cast<uint8_t>(sub20)};
  EXPECT_EQ(TrySurrender(&team, team.position.tile, 10), 0);
  friendly.position = MapPoint{at21, static_cast<uint8_t>(sub21)};
  EXPECT_EQ(TrySurrender(&team, team.position.tile, 10), 1);
  EXPECT_EQ(friendly.state, 0);
}

TEST_F(StrengthTest, SurrenderClassesRefuseByTheirDraw) {
  FakeBattle fake;
  Squads(0, {3}, 10);
  Squads(1, {3}, 10);
  Rows(0);
  SpottingMatrix[0][0].nearestSpotted = 0;
  struct Case {
    int category, draw, expected;
  } cases[] = {{1, 8, 0}, {1, 9, 1}, {2, 2, 0}, {2, 3, 1}, {6, 4, 0}, {6, 5, 1}, {0, 0, 1}};
  for (const auto& c : cases) {
    Team& team = T(0, 0);
    // A surrender in the case before leaves the team in state 2 and its men with status 6, so both
    // are put back before the next draw.
    team.state = 0;
    for (int16_t m : team.forceData.member)
      if (m >= 0) S(0, m).status = 0;
    team.menMorale = 90;
    team.stressFlags = 2u << 24;
    TeamTypes[0][kSquad].category = static_cast<uint8_t>(c.category);
    // One draw is queued for each case. Each refusing category is tried on both sides of its
    // limit: category 1 refuses at 8 and yields at 9, category 2 at 2 and 3, category 6 at 4 and
    // 5. Category 0 yields even at 0.
    fake.rec.draws = {c.draw};
    EXPECT_EQ(TrySurrender(&team, team.position.tile, 10), c.expected) << c.category << " draw " << c.draw;
  }
}

TEST_F(StrengthTest, NearestEngagedEnemyPrefersVehiclesBelow30) {
  FakeBattle fake;
  Squads(0, {2});
  Squads(1, {2, 2});
  Rows(0);
  // The rifle's AP round is worth its penetration, 50, at every range here.
  auto worth = [](int value) {
    WeaponType& rifle = WeaponTypes[kRifle];
    rifle.weaponClass = 0;
    rifle.secondClass = 2;
    rifle.fireFlags = 0x01;
    rifle.fireMode[0] = 0;
    rifle.minRange[0] = 0;
    for (int band = 0; band < 4; ++band) {
      rifle.bandLimit[band][0] = 100;
      rifle.penetration[band][0] = value;
    }
  };
  // Both sides carry the same rifle type, so this one change arms friend and enemy alike, and
  // worth(0) below disarms both.
  worth(50);
  for (int side = 0; side < 2; ++side)
    for (auto& s : Sides[side].soldiers) s.ammo[0][0] = 5;
  const int foot = 12 * 5 + 5, car = 12 * 6 + 5;
  PlaceTeam(0, 0, 12 * 5 + 2);
  PlaceTeam(1, 0, foot);  // 24 away
  PlaceTeam(1, 1, car);   // a little further, still below 30
  T(1, 1).kind = 22;
  T(1, 1).forceData.vehicle = 0;
  Sides[1].vehicles.resize(1);
  const Soldier& man = S(0, 0);
  const int carDistance = MapDistance(car, 5, man.tile, man.subCell, 0);
  ASSERT_GT(carDistance, 24);
  ASSERT_LT(carDistance, 30);
  auto& cells = SpottingMatrix[0][0].cells;
  cells[0] = SpottingCell{24, 2, 0, 1, 1};
  cells[1] = SpottingCell{static_cast<int16_t>(carDistance), 2, 0, 1, 1};
  int distance = 0;
  Team* best = NearestEngagedEnemyTeam(&T(0, 0), &man, distance);
  ASSERT_NE(best, nullptr);
  // The vehicle is chosen although the foot team is nearer, at 24, and the distance handed back is
  // the vehicle's own.
  EXPECT_EQ(best->index, 1);
  EXPECT_EQ(distance, carDistance);
  // Unseen, the vehicle leaves the foot team.
  cells[1].spotted = 0;
  best = NearestEngagedEnemyTeam(&T(0, 0), &man, distance);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->index, 0);
  EXPECT_EQ(distance, 24);
  // A foot team whose men are 30 away is ignored.
  PlaceTeam(1, 0, 12 * 5 + 6);
  EXPECT_EQ(MapDistance(12 * 5 + 6, 5, man.tile, man.subCell, 0), 32);
  // Cell 0 still says 24 although the team has moved to 32, so the range is measured from where
  // the men stand. With nothing found, distance is left at the search limit of 30.
  EXPECT_EQ(NearestEngagedEnemyTeam(&T(0, 0), &man, distance), nullptr);
  EXPECT_EQ(distance, 30);
  // Nobody firing back: no engaged enemy.
  PlaceTeam(1, 0, foot);
  worth(0);
  EXPECT_EQ(NearestEngagedEnemyTeam(&T(0, 0), &man, distance), nullptr);
}

TEST_F(StrengthTest, FrontDirectionsFromUnheldMegatiles) {
  InstallOpenMap(36, 36);  // 12 x 12 megatiles
  Squads(0, {1});
  Team& team = T(0, 0);
  SideEdgeDirection = {6, 2};
  // Tile (16, 16) at three tiles to a megatile gives 16 / 3 = 5 in both directions.
  team.destination = MapPoint{static_cast<int16_t>(36 * 16 + 16), 5};  // megatile (5, 5)
  for (auto& m : Megatiles) m.controlFlag = {1, 1};
  int front = -1;
  // With no unheld megatile the mask is empty and the front falls back to 2, the direction away
  // from side 0's own edge at 6.
  EXPECT_EQ(FindFrontDirections(&team, front), 0);
  EXPECT_EQ(front, 2);
  // Unheld megatiles: north at step 1, south at step 0, west at step 0.
  auto unheld = [](int c, int r) { Megatiles[static_cast<size_t>(r * 12 + c)].controlFlag = {0, 0}; };
  unheld(5, 3);
  unheld(5, 6);
  unheld(4, 5);
  // Each direction that meets an unheld megatile sets its own bit, whatever the step: 1 + 16 + 64
  // = 81. The step only decides which of them becomes the front, so north at step 1 loses to south
  // and west at step 0.
  EXPECT_EQ(FindFrontDirections(&team, front), (1 << 0) | (1 << 4) | (1 << 6));
  EXPECT_EQ(front, 6);  // side 0: a later direction at the same step replaces an earlier one
  // Only the side number changes; the team stays in side 0's roster. The megatiles are then all
  // held again, so that the earlier marks do not count.
  team.side = 1;
  for (auto& m : Megatiles) m.controlFlag = {1, 1};
  unheld(5, 6);  // south, step 0
  unheld(6, 5);  // east, step 0
  EXPECT_EQ(FindFrontDirections(&team, front), (1 << 2) | (1 << 4));
  EXPECT_EQ(front, 2);  // side 1 keeps the first at a tie...
  unheld(4, 5);  // west, step 0: side 0's edge
  EXPECT_EQ(FindFrontDirections(&team, front), (1 << 2) | (1 << 4) | (1 << 6));
  EXPECT_EQ(front, 6);  // ...unless the later one points to the other side's edge
}

TEST_F(StrengthTest, ATeamGoneThroughItsExitZoneReadsStatus38) {
  Squads(0, {2});
  Team& team = T(0, 0);
  Operation* op = CreateOperation();
  // The zone is given as first and last column, then first and last row: here column 0 over rows 0
  // to 11.
  op->entryZones[0] = EntryZone{0, 0, 0, 11};
  SideEdgeDirection = {6, 2};
  team.destination = MapPoint{static_cast<int16_t>(12 * 4), 5};  // column 0, row 4
  team.state = 4;
  EXPECT_FALSE(TeamInExitZone(&team, team.destination.tile));  // both men still fit
  S(0, 0).status = 7;
  S(0, 0).healthState = 3;
  S(0, 1).healthState = 4;
  // The team counts as out once no man is left to fight, whether he has left with status 7 or is
  // down by his health state. One tile further east, column 1 is outside the zone.
  EXPECT_TRUE(TeamInExitZone(&team, team.destination.tile));
  EXPECT_FALSE(TeamInExitZone(&team, team.destination.tile + 1));
  EXPECT_EQ(COM_TeamStatusCode(&team), 38);
  // A corner edge also asks for the map's border.
  SideEdgeDirection[0] = 7;
  op->entryZones[0] = EntryZone{0, 4, 0, 4};
  // Both tiles lie inside the 5 x 5 zone, but only (0, 2) touches the border; (2, 2) does not, so
  // it fails for the diagonal edge 7.
  EXPECT_TRUE(TeamInExitZone(&team, 12 * 2));
  EXPECT_FALSE(TeamInExitZone(&team, 12 * 2 + 2));
}

TEST_F(StrengthTest, AbandoningAVehicleLeavesAHoldingTeam) {
  FakeBattle fake;
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0, 1, 2, 3}, 0);
  ASSERT_EQ(Build(0, f), 1);
  Vehicle& v = V(0, 0);
  v.position.tile = 12 * 5 + 5;
  v.position.subCell = 5;
  T(0, 0).position = MapPoint{v.position.tile, 5};
  for (int i = 0; i < 4; ++i) S(0, i).stance = 2;
  const size_t slots = Sides[0].teams.size();
  // No free team slot: nothing changes.
  for (auto& t : Sides[0].teams) t.forceData.teamType = kSquad;
  // Filling every slot with a squad type marks them all as taken. The crew's own type is then
  // restored, since it was overwritten with the rest.
  T(0, 0).forceData.teamType = kTankCrew;
  EXPECT_EQ(AbandonVehicle(&v), nullptr);
  EXPECT_EQ(v.damage & kDamageAbandoned, 0);
  EXPECT_EQ(T(0, 0).kind, 22);
  // A team type of -1 frees a slot. The first free one, index 1, becomes the holding team.
  for (size_t i = 1; i < slots; ++i) Sides[0].teams[i].forceData.teamType = -1;
  Team* held = AbandonVehicle(&v);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->index, 1);
  EXPECT_EQ(held->state, 3);
  EXPECT_EQ(held->menCount, 0);
  // The vehicle now belongs to the empty holding team, while the men stay in team 0 as a foot team
  // that remembers its old vehicle by index in originalVehicle.
  EXPECT_EQ(v.team, 1);
  EXPECT_NE(v.damage & kDamageAbandoned, 0);
  Team& crew = T(0, 0);
  EXPECT_EQ(crew.kind, 3);
  EXPECT_EQ(crew.forceData.vehicle, -1);
  EXPECT_EQ(crew.originalVehicle, 0);
  EXPECT_EQ(crew.givenOrder.code, 15);
  EXPECT_EQ((crew.stressFlags & kCommandLossMask) >> 24, 7u);
  EXPECT_EQ(S(0, 1).legAction.code, 4);  // going prone beside the vehicle
  EXPECT_NE(S(0, 1).tile * 16 + S(0, 1).subCell, 0);
  // Asked again, the abandoned vehicle names its holding team.
  EXPECT_EQ(AbandonVehicle(&v), held);
}

// This test has no fixture, so it installs its own map and must free the map arrays and element
// types itself.
TEST(HeightAdvantage, ANegativeDistanceCountsAsZero) {
  InstallOpenMap(4, 4);
  int16_t atZero = 0, atMinusOne = 0;
  HeightAdvantageModifier(30, 0, 0, 5, 0, atZero);
  EXPECT_EQ(HeightAdvantageModifier(30, 0, 0, 5, -1, atMinusOne), HeightAdvantageModifier(30, 0, 0, 5, 0, atZero));
  EXPECT_EQ(atMinusOne, atZero);
  FreeMapArrays();
  ElementTypes.clear();
}

}  // namespace
}  // namespace hf4::test
