// Spotting rows, first contact, the armour comparison and the two threat
// questions, on the roster fixture's open 12 x 12 map.
#include "wargame/combat/spotting.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/tasks/team_control.h"

namespace hf4::test {
namespace spotting_checks {

// Counts the first-contact reports of both sides together. The lambda that SetUp installs captures
// nothing, so the counter sits at namespace level, and SetUp zeroes it so that no count carries
// over into the next test.
int g_contacts = 0;

class SpottingTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 1;
    // Two squads of two riflemen a side.
    ForceBlock forces[2] = {EmptyForce(0), EmptyForce(1)};
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 4; ++i) AddSoldier(forces[side], i, kRifleman, 0);
      AddTeam(forces[side], 0, kSquad, {0, 1});
      AddTeam(forces[side], 1, kSquad, {2, 3});
      // Place reads the member lists of the built teams, so both sides have to be built first; a
      // failed ASSERT leaves SetUp at once.
      ASSERT_EQ(Build(side, forces[side]), 1);
    }
    // All four range bands get the same values, so whether a rifle can hurt a target does not hang
    // on the distance between the squads.
    for (int band = 0; band < 4; ++band) {
      WeaponTypes[kRifle].bandLimit[band][0] = 1000;
      WeaponTypes[kRifle].penetration[band][0] = 100;
    }
    FillTerrainTables();
    // Side 0's edge is the west (6) and side 1's the east (2), matching the columns 2 and 9 used
    // below.
    SideEdgeDirection = {6, 2};
    Place(0, 0, TileAt(2, 5));
    Place(0, 1, TileAt(2, 7));
    Place(1, 0, TileAt(9, 5));
    Place(1, 1, TileAt(9, 7));
    ASSERT_EQ(AllocateSpotting(), 1);
    FirstContact = {0, 0};
    g_contacts = 0;
    BattleServices services = FakeBattleServices();
    // Only this one service is replaced; the others stay as the fakes supply them.
    services.planner.reportFirstContact = [] { ++g_contacts; };
    scope_ = std::make_unique<ScopedBattleServices>(services);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp. If an ASSERT ended SetUp early the pointer is still
    // empty, and reset then does nothing.
    scope_.reset();
    SpottingMatrix = {};
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  // Moves a team and its men, who take sub-cells 0, 1, ... in member order; a negative member is
  // an empty place and uses up no sub-cell. State and destination stay as they were.
  void Place(int side, int team, int tile) {
    Team& t = T(side, team);
    t.position = MapPoint{static_cast<int16_t>(tile), 5};
    uint8_t cursor = 0;
    for (int m = 0; m < 10; ++m) {
      const int16_t member = t.forceData.member[static_cast<size_t>(m)];
      if (member < 0) continue;
      S(side, member).tile = static_cast<int16_t>(tile);
      S(side, member).subCell = static_cast<uint8_t>(cursor++);
    }
  }
  // Side 0's cell of team `own` for enemy `enemy`, as side 0's update leaves it.
  SpottingCell& Cell(int side, int own, int enemy) { return SpottingMatrix[side][own].cells[enemy]; }
  FakeBattle fake;
  std::unique_ptr<ScopedBattleServices> scope_;
};

TEST_F(SpottingTest, SideOneTakesOverSideZerosCellsAndOnlyShownEnemiesAreSpotted) {
  // Side 0 has written its cells for its team 0 only; side 1's team 0 is
  // Hidden, team 1 Seen.
  Cell(0, 0, 0) = SpottingCell{30, 2, 100, 1, 0};
  Cell(0, 0, 1) = SpottingCell{40, 2, 50, 1, 0};
  T(0, 0).spottedLevel = 0;
  T(0, 1).spottedLevel = 3;
  // The arguments are team, then side, the reverse of T(side, team). Side 1's cell for a pair
  // comes from side 0's cell with the team indices swapped: Cell(1, 0, 1) is filled from Cell(0,
  // 1, 0).
  EXPECT_EQ(UpdateSpotting(0, 1), 1);
  // A reference, so the checks after the later updates read the new values through it.
  const SpottingRow& row = SpottingMatrix[1][0];
  // The Hidden team is the nearest in sight, but not spotted and no contact.
  EXPECT_EQ(row.nearestEnemy, 1) << "the unwritten cell reads distance 0";
  EXPECT_EQ(row.nearestInSight, 0);
  EXPECT_EQ(row.nearestSpotted, -1);
  EXPECT_EQ(Cell(1, 0, 0).distance, 30);
  EXPECT_EQ(Cell(1, 0, 0).obscuration, 100);
  EXPECT_EQ(Cell(1, 0, 0).spotted, 0);
  EXPECT_EQ(Cell(1, 0, 1).distance, 0) << "side 0's team 1 has not updated: all zeros";
  EXPECT_EQ(Cell(1, 0, 1).inSight, 0);
  EXPECT_NE(T(1, 0).inSightEnemyDirs, 0);
  EXPECT_EQ(T(1, 0).spottedEnemyDirs, 0);
  EXPECT_EQ(g_contacts, 0);
  EXPECT_EQ(FirstContact[1], 0);
  // Once side 0's team 1 is seen through the same line, contact comes once.
  Cell(0, 1, 0) = SpottingCell{35, 2, 0, 1, 0};
  T(0, 0).spottedLevel = 3;
  // Six updates in which side 1 has a spotted enemy must still give a single report.
  for (int pass = 0; pass < 3; ++pass) {
    UpdateSpotting(0, 1);
    UpdateSpotting(1, 1);
  }
  // Both enemies are now spotted, at distances 30 and 35, so the nearer team 0 wins.
  EXPECT_EQ(row.nearestSpotted, 0);
  EXPECT_EQ(SpottingMatrix[1][1].nearestSpotted, 0);
  EXPECT_EQ(T(1, 0).contactState, 1);
  EXPECT_EQ(FirstContact[1], 1);
  EXPECT_EQ(g_contacts, 1) << "first contact is told once per side";
  EXPECT_NE(T(1, 0).stressFlags & kOrderPassWanted, 0u);
}

TEST_F(SpottingTest, SideZeroSeesAcrossTheOpenMapAndTellsFirstContactOnce) {
  for (int t = 0; t < 2; ++t) T(1, t).spottedLevel = 3;
  // The second pass repeats the same sightings, to show that the report is not sent again.
  for (int pass = 0; pass < 2; ++pass)
    for (int t = 0; t < 2; ++t) EXPECT_EQ(UpdateSpotting(t, 0), 1);
  const SpottingCell& cell = Cell(0, 0, 0);
  EXPECT_EQ(cell.inSight, 1);
  EXPECT_EQ(cell.spotted, 1);
  EXPECT_EQ(cell.direction, 2) << "side 1's team lies due east";
  EXPECT_GT(cell.distance, 40);
  EXPECT_EQ(SpottingMatrix[0][0].nearestSpotted, 0);
  EXPECT_EQ(g_contacts, 1);
  // Direction bits are 1 << direction, so due east (2) is 0x04.
  EXPECT_NE(T(0, 0).spottedEnemyDirs & 0x04, 0);
}

TEST_F(SpottingTest, ThreatDecaysWithoutFireAndStaysUnderIt) {
  Team& t = T(0, 0);
  t.threatValue = 100;
  // Each update leaves seven tenths, rounded down: 100, 70, 49, then 34 from 34.3.
  for (int expected : {70, 49, 34}) {
    UpdateSpotting(0, 0);
    EXPECT_EQ(t.threatValue, expected);
  }
  t.firedOnDirections = 0x01;
  t.threatValue = 100;
  UpdateSpotting(0, 0);
  EXPECT_EQ(t.threatValue, 100);
}

TEST_F(SpottingTest, AllEnemiesOutOfActionLeaveNoIndices) {
  for (int t = 0; t < 2; ++t) {
    T(0, t).state = 3;
    T(1, t).state = 3;
  }
  T(0, 0).state = 0;
  T(1, 0).state = 0;
  T(1, 0).state = 2;
  // A fit team faces enemies in states 2 and 3 only, and both count as out of action. Side 0's
  // update answers this with 3, side 1's below with 2, where an ordinary update answers 1.
  EXPECT_EQ(UpdateSpotting(0, 0), 3);
  T(1, 0).state = 0;
  T(0, 0).state = 2;
  EXPECT_EQ(UpdateSpotting(0, 1), 2);
  for (const SpottingRow* row : {&SpottingMatrix[0][0], &SpottingMatrix[1][0]}) {
    EXPECT_EQ(row->nearestEnemy, -1);
    EXPECT_EQ(row->nearestInSight, -1);
    EXPECT_EQ(row->nearestSpotted, -1);
  }
}

TEST_F(SpottingTest, ArmourStatusWarnsTheSideWithoutArmourOnlyWhenItRises) {
  // One armoured vehicle of armour 10 on side 1.
  VehicleTypes[kTank].armour[0][0][1] = 10;
  VehicleTypes[kTank].armourBonus = 0;
  Sides[1].vehicles.assign(1, Vehicle{});
  Sides[1].vehicles[0].forceData.type = static_cast<int8_t>(kTank);
  Sides[1].vehicleCount = 1;
  BattleSetupPass = 1;
  UpdateArmourStatus();
  EXPECT_EQ(ArmourStatus[0], 50);
  EXPECT_EQ(ArmourStatus[1], 20);
  EXPECT_TRUE(fake.rec.log.empty()) << "no warning in set-up";
  BattleSetupPass = 0;
  // Back to zero, so that the next update is a rise again. The second call then finds the same
  // value and adds no warning.
  ArmourStatus = {0, 0};
  UpdateArmourStatus();
  UpdateArmourStatus();
  ASSERT_EQ(fake.rec.log.size(), 1u);
  // Searching with rfind from position 0 tests only the start of the entry.
  EXPECT_EQ(fake.rec.log[0].rfind("0:0:1:", 0), 0u) << fake.rec.log[0];
  Sides[1].vehicleCount = 0;
}

TEST_F(SpottingTest, ThreatDirectionsFallBackToTheEnemyEdgeAndAddHotMegatiles) {
  Team& t = T(0, 0);
  t.watchLevel = 0;
  t.destination.tile = -1;  // no front to face
  EXPECT_EQ(ThreatDirections(&t, nullptr, 0), 1u << 2) << "side 1's edge lies east";
  Megatile& block = Megatiles[static_cast<size_t>(MegatileOfTile(t.position.tile))];
  block.fireDirections[0] = 0x10;
  block.threat[0] = 20;
  EXPECT_EQ(ThreatDirections(&t, nullptr, 0), 1u << 2);
  // The limit is strict: a threat of 20 adds nothing, 21 adds the block's fire directions.
  block.threat[0] = 21;
  EXPECT_EQ(ThreatDirections(&t, nullptr, 0), (1u << 2) | 0x10);
  t.spottedEnemyDirs = 0x40;
  // With a last argument of 1 only the spotted directions come back, without the edge or the hot
  // block.
  EXPECT_EQ(ThreatDirections(&t, nullptr, 1), 0x40);
  t.watchLevel = 2;
  t.facing = 2;
  block.threat[0] = 0;
  // Facing 2 gives bits 1, 2 and 3: 0x02 + 0x04 + 0x08 = 0x0E.
  EXPECT_EQ(ThreatDirections(&t, nullptr, 0), 0x0E) << "ahead and both neighbours";
}

TEST_F(SpottingTest, TheMostThreateningEnemyIsASpottedOneTheTeamCanHurt) {
  Team& t = T(0, 0);
  EXPECT_EQ(MostThreateningEnemyTeam(&t, nullptr, 0), nullptr) << "nothing spotted";
  // Both enemies are in sight and spotted, at distances 60 and 70; the nearer one is expected.
  Cell(0, 0, 0) = SpottingCell{60, 2, 0, 1, 1};
  Cell(0, 0, 1) = SpottingCell{70, 2, 0, 1, 1};
  T(0, 0).facing = 2;
  EXPECT_EQ(MostThreateningEnemyTeam(&t, nullptr, 0), &T(1, 0));
  EXPECT_EQ(TeamTargetOrThreat(&t), &T(1, 0));
  // Without weapons that reach it the nearer team is no choice.
  WeaponTypes[kRifle].penetration[0][0] = 0;
  for (int band = 0; band < 4; ++band) WeaponTypes[kRifle].penetration[band][0] = 0;
  EXPECT_EQ(MostThreateningEnemyTeam(&t, nullptr, 0), nullptr);
  t.currentOrder.code = 16;
  EXPECT_EQ(TeamTargetOrThreat(&t), nullptr) << "an assault without a target names none";
}

TEST_F(SpottingTest, TheSightLevelShownToThePlannerHonoursTheSeeEnemyAid) {
  TeamControl control{};
  control.team = &T(0, 0);
  T(0, 0).spottedLevel = 2;
  uint8_t settings[28] = {};
  EXPECT_EQ(TeamVisibilityToEnemy(settings, &control), 2);
  settings[8] = 1;  // side 1 sees every enemy
  // The aid overrides the team's own level of 2; with no team at all the answer is 255.
  EXPECT_EQ(TeamVisibilityToEnemy(settings, &control), 4);
  control.team = nullptr;
  EXPECT_EQ(TeamVisibilityToEnemy(settings, &control), 255);
}

}  // namespace spotting_checks
}  // namespace hf4::test
