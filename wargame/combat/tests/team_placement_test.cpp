// Team placement: foot teams, crew-weapon teams, gun teams and vehicle
// crews set down around a target, and a refused placement.
#include <gtest/gtest.h>

#include <bit>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace {

// Gives every block of the map to `side` alone; `otherRows` rows of blocks
// from the top go to the other side.
void GiveBlocks(int side, int otherRows = 0) {
  const int perRow = Map.columns / 3;
  for (size_t m = 0; m < Megatiles.size(); ++m) {
    const int holder = static_cast<int>(m) / perRow < otherRows ? 1 - side : side;
    Megatiles[m].controlFlag = {static_cast<uint8_t>(holder == 0), static_cast<uint8_t>(holder == 1)};
  }
}

int SoldierCellsHeld() {
  int n = 0;
  for (const MapTile& t : MapTiles) n += std::popcount(t.soldierMask1) + std::popcount(t.soldierMask2);
  return n;
}
int VehicleCellsHeld() {
  int n = 0;
  for (const MapTile& t : MapTiles) n += std::popcount(t.vehicleMask);
  return n;
}
bool NearTile(int tile, int centre) {
  const int dc = tile % Map.columns - centre % Map.columns, dr = tile / Map.columns - centre / Map.columns;
  return dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1;
}

class PlacementTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    FillTerrainTables();
    BattleSetupPass = 1;
  }
  void TearDown() override {
    BattleSetupPass = 0;
    RosterTest::TearDown();
  }
  // Each man of the team stands on his own held sub-cell of the target's ring.
  void ExpectOnCellsAround(const Team& team, int centre) {
    uint8_t cursor = 0;
    while (const Soldier* s = NextTeamSoldier(team, cursor)) {
      EXPECT_TRUE(NearTile(s->tile, centre)) << s->index << " at " << s->tile;
      EXPECT_GE(SubCellOccupancy(s->tile, s->subCell, -1, 255, 0), 1) << s->index;
      EXPECT_EQ(s->previousPoints[0].tile, s->tile);
      EXPECT_EQ(s->previousPoints[1].subCell, s->subCell);
    }
  }
  FakeBattle fake;
};

TEST_F(PlacementTest, AFootTeamHidesOnCoveredPointsAroundItsTarget) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 6; ++i) AddSoldier(f, i, i == 5 ? kGunner : kRifleman, i == 0 ? 1 : i == 5 ? 2 : 0);
  AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(Build(0, f), 1);
  GiveBlocks(0);
  Team& team = T(0, 0);
  team.spottedLevel = 3;
  team.facing = 6;
  ASSERT_EQ(OrderTeamMove(&team, 66, 5, 0), 1);
  ExpectOnCellsAround(team, 66);
  EXPECT_EQ(SoldierCellsHeld(), 6);
  int front = -1;
  FindFrontDirections(&team, front);
  EXPECT_EQ(team.facing, front);
  EXPECT_EQ(team.firstOrder, 0);
  EXPECT_EQ(team.givenOrder.code, 4);
  EXPECT_EQ(team.executingOrder.code, 4);
  EXPECT_EQ(team.executingOrder.tile, 66);
  EXPECT_EQ(team.executingOrder.subCell, 5);
  EXPECT_EQ(team.currentOrder.code, 4);
  EXPECT_EQ(team.spottedLevel, 0);
  EXPECT_TRUE(NearTile(team.position.tile, 66));
  // The leader stands in as the gunner's assistant, placed beside him.
  ASSERT_EQ(team.gunner, 5);
  ASSERT_EQ(team.assistants[2], 0);
  EXPECT_TRUE(NearTile(S(0, 0).tile, S(0, 5).tile));
  uint8_t cursor = 0;
  while (const Soldier* s = NextTeamSoldier(team, cursor)) {
    if (s->index != 0) {
      EXPECT_EQ(s->legMode, 3) << s->index;
    }
    EXPECT_EQ(s->legAction.code, 1);
    EXPECT_EQ(s->handAction.code, 1);
    EXPECT_EQ(s->facing, team.facing);
    EXPECT_GT(s->pathValue, 0);
  }
  // Mode 1 (the deployment screen's, before the battle) keeps the team's facing.
  PreBattle = 1;
  VacateTeamCells(&team);
  EXPECT_EQ(SoldierCellsHeld(), 0);
  team.facing = 3;
  ASSERT_EQ(OrderTeamMove(&team, 90, 5, 1), 1);
  EXPECT_EQ(team.facing, 3);
  EXPECT_EQ(team.firstOrder, 1);
  EXPECT_EQ(SoldierCellsHeld(), 6);
}

TEST_F(PlacementTest, ALeaderWhoIsHisOwnAssistantIsSetDownOnce) {
  // Alone, the leader holds the crew weapon and stands in as its third
  // assistant; with one more man he is the first assistant as well.
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kGunner, 1, 0, 400);
  AddSoldier(f, 1, kGunner, 1, 0, 400);
  AddSoldier(f, 2, kLoader, 0, 0, 500);
  AddTeam(f, 0, kSquad, {0});
  AddTeam(f, 1, kSquad, {1, 2});
  ASSERT_EQ(Build(0, f), 1);
  GiveBlocks(0);
  for (int i = 0; i < 2; ++i) {
    Team& team = T(0, i);
    ASSERT_NE(team.gunner, -1) << i;
    ASSERT_EQ(team.assistants[2], team.leader) << i;
    for (int tile : {66, 90}) {
      ASSERT_EQ(OrderTeamMove(&team, tile, 5, 0), 1) << i;
      EXPECT_EQ(SoldierCellsHeld(), i + 1) << i;
      VacateTeamCells(&team);
      EXPECT_EQ(SoldierCellsHeld(), 0) << i;
    }
  }
}

TEST_F(PlacementTest, AssistantsArePlacedFirstThirdSecondAroundTheGunner) {
  // The MG team of four: the gunner, then by experience the first, third
  // and second assistants.
  TeamTypes[0][kMgTeam].soldierType[3] = kLoader;
  TeamTypes[0][kMgTeam].post[3] = 2;
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kGunner, 2, 0, 400);
  AddSoldier(f, 1, kLoader, 2, 0, 300);
  AddSoldier(f, 2, kLoader, 2, 0, 200);
  AddSoldier(f, 3, kLoader, 2, 0, 100);
  AddTeam(f, 0, kMgTeam, {0, 1, 2, 3});
  ASSERT_EQ(Build(0, f), 1);
  GiveBlocks(0);
  Team& team = T(0, 0);
  ASSERT_EQ(team.gunner, 0);
  ASSERT_EQ(team.assistants[0], 1);
  ASSERT_EQ(team.assistants[2], 2);
  ASSERT_EQ(team.assistants[1], 3);
  // Every man rests in both slots as he is placed, each rest taking one
  // draw: the order of the draws is the order of the placements.
  for (int d = 0; d < 8; ++d) fake.rec.draws.push_back(d);
  ASSERT_EQ(OrderTeamMove(&team, 66, 5, 0), 1);
  const int rest = 100 - 300 / 10;
  EXPECT_EQ(S(0, 1).legAction.duration, rest - 0);
  EXPECT_EQ(S(0, 2).legAction.duration, rest - 2);
  EXPECT_EQ(S(0, 3).legAction.duration, rest - 4);
  EXPECT_EQ(S(0, 0).legAction.duration, rest - 6);
  const Soldier& gunner = S(0, 0);
  for (int a = 1; a < 4; ++a) EXPECT_TRUE(NearTile(S(0, a).tile, gunner.tile)) << a;
  EXPECT_EQ(SoldierCellsHeld(), 4);
}

TEST_F(PlacementTest, AGunTeamsCrewStandsAtItsPostsAndTheGunHoldsNineCells) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2);
  AddSoldier(f, 1, kCrewman, 2);
  AddTeam(f, 0, kGunCrew, {0, 1}, 0);
  AddVehicle(f, 0, kTowedGun);
  ASSERT_EQ(Build(0, f), 1);
  GiveBlocks(0);
  Team& team = T(0, 0);
  ASSERT_TRUE(IsGunTeam(team));
  ASSERT_EQ(OrderTeamMove(&team, 66, 5, 0), 1);
  const Vehicle& gun = *TeamVehicle(team);
  EXPECT_TRUE(NearTile(gun.position.tile, 66));
  EXPECT_EQ(gun.position.fineX, 5);
  EXPECT_EQ(gun.position.fineY, 5);
  EXPECT_EQ(gun.nextPoint.tile, gun.position.tile);
  EXPECT_EQ(gun.driveTarget.tile, gun.position.tile);
  EXPECT_EQ(gun.driveTarget.subCell, gun.position.subCell);
  EXPECT_EQ(gun.mounts[0].facing, team.facing * 16);
  EXPECT_EQ(gun.mounts[0].wantedFacing, team.facing * 16);
  EXPECT_EQ(VehicleCellsHeld(), 9);
  EXPECT_EQ(SubCellOccupancy(gun.position.tile, gun.position.subCell, -1, 255, 1), 3);
  // The crew is on the map at its posts, around the gun.
  EXPECT_EQ(SoldierCellsHeld(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(NearTile(S(0, i).tile, gun.position.tile)) << i;
  EXPECT_EQ(team.givenOrder.code, 4);  // a gun team is no crew inside its vehicle: Hide at
  VacateTeamCells(&team);
  EXPECT_EQ(VehicleCellsHeld(), 0);
  EXPECT_EQ(SoldierCellsHeld(), 0);

  // Placed again, then refused: the gun keeps its point and its crew stands
  // at the posts again.
  ASSERT_EQ(OrderTeamMove(&team, 66, 5, 0), 1);
  const MapPoint at{gun.position.tile, gun.position.subCell};
  VacateTeamCells(&team);
  GiveBlocks(1);
  EXPECT_EQ(OrderTeamMove(&team, 30, 5, 1), 0);
  EXPECT_EQ(gun.position.tile, at.tile);
  EXPECT_EQ(VehicleCellsHeld(), 9);
  EXPECT_EQ(SoldierCellsHeld(), 2);
}

TEST_F(PlacementTest, AVehicleCrewDefendsAtItsVehiclesPoint) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kCrewman, 2);
  AddTeam(f, 0, kTankCrew, {0, 1, 2, 3}, 0);
  AddVehicle(f, 0, kTank);
  ASSERT_EQ(Build(0, f), 1);
  GiveBlocks(0);
  Team& team = T(0, 0);
  team.spottedEnemyDirs = 0x08;
  ASSERT_EQ(OrderTeamMove(&team, 66, 5, 0), 1);
  const Vehicle& tank = *TeamVehicle(team);
  EXPECT_EQ(team.givenOrder.code, 11);
  EXPECT_EQ(team.executingOrder.code, 11);
  EXPECT_EQ(tank.watchMask, 0x08);
  EXPECT_GT(tank.coverSearchResult, 0);
  EXPECT_EQ(team.position.tile, tank.position.tile);
  // The crew rides inside: each man is at the vehicle's point, off the map's cells.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S(0, i).tile, tank.position.tile) << i;
    EXPECT_EQ(S(0, i).watchMask, 0x08) << i;
  }
  EXPECT_EQ(SoldierCellsHeld(), 0);
  EXPECT_EQ(VehicleCellsHeld(), 9);
}

TEST_F(PlacementTest, ARefusedPlacementPutsTheTeamBackAndKeepsItsOrderInExecution) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kRifleman, i == 0 ? 1 : 0);
  AddTeam(f, 0, kSquad, {0, 1, 2, 3});
  ASSERT_EQ(Build(0, f), 1);
  // Side 0 holds all but the top row of blocks (tiles 0..35).
  GiveBlocks(0, 1);
  Team& team = T(0, 0);
  ASSERT_EQ(OrderTeamMove(&team, 90, 5, 0), 1);
  const OrderRecord executing = team.executingOrder;
  // As the deployment screen does: the cells are freed, then the team is set down.
  VacateTeamCells(&team);
  EXPECT_EQ(OrderTeamMove(&team, 18, 5, 1), 0);
  EXPECT_EQ(team.executingOrder.code, executing.code);
  EXPECT_EQ(team.executingOrder.tile, 90);
  EXPECT_EQ(team.destination.tile, 18);
  EXPECT_EQ(team.currentOrder.code, 4);
  EXPECT_EQ(team.currentOrder.tile, 18);
  // Nobody was left off the map: everybody stands around the old point again.
  ExpectOnCellsAround(team, 90);
  EXPECT_EQ(SoldierCellsHeld(), 4);

  // Refused on its own tile, the team is not tried again there.
  const int16_t home = team.position.tile;
  GiveBlocks(1);
  VacateTeamCells(&team);
  EXPECT_EQ(OrderTeamMove(&team, home, 5, 1), 0);
  EXPECT_EQ(SoldierCellsHeld(), 4);  // each man took his old cell again
  ExpectOnCellsAround(team, 90);
}

}  // namespace
}  // namespace hf4::test
