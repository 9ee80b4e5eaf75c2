// Team position, wounds, leaders, splits, ammunition and cohesion.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/value_scales.h"

namespace hf4::test {
namespace {

class TeamStateTest : public RosterTest {
 protected:
  // A squad of `men` riflemen on side 0; the first is the leader (post 4).
  Team& Squad(int men, int leaderRank = 5) {
    ForceBlock f = EmptyForce(0);
    for (int i = 0; i < men; ++i) AddSoldier(f, i, kRifleman, i == 0 ? 4 : 0, i == 0 ? leaderRank : 1);
    std::initializer_list<int> all = {0, 1, 2, 3, 4, 5};
    AddTeam(f, 0, kSquad, {});
    int j = 0;
    for (int m : all)
      if (m < men) f.teams[0].record.member[j++] = static_cast<int16_t>(m);
    EXPECT_EQ(Build(0, f), 1);
    return T(0, 0);
  }
  // Two teams of side 0, each of one leader.
  bool TwoLoneLeaders() {
    ForceBlock f = EmptyForce(0);
    AddSoldier(f, 0, kRifleman, 4, 5);
    AddSoldier(f, 1, kRifleman, 4, 5);
    AddTeam(f, 0, kSquad, {0});
    AddTeam(f, 1, kSquad, {1});
    return Build(0, f) == 1;
  }
  static void Place(Soldier& s, int column, int row, int subCell) {
    s.tile = static_cast<int16_t>(row * Map.columns + column);
    s.subCell = static_cast<uint8_t>(subCell);
  }
};

TEST_F(TeamStateTest, PositionCountsTheLeaderTwice) {
  Team& team = Squad(2);
  ASSERT_EQ(team.leader, 0);
  // Leader at sub-cell x 0, the other man at x 3 on the same row: the
  // centroid (0 + 0 + 3) / 3 = 1 lies nearer the leader.
  Place(S(0, 0), 0, 0, 0);
  Place(S(0, 1), 0, 0, 3);
  UpdateTeamPosition(&team);
  EXPECT_EQ(team.position.tile, 0);
  EXPECT_EQ(team.position.subCell, 0);
  // Counted once each, the same two men would tie at x 1.5 -> 1, still
  // the leader; moved to x 6, the other man (2 from the centroid 2) wins
  // only when the leader does not weigh double.
  Place(S(0, 1), 1, 0, 2);  // global x 6
  UpdateTeamPosition(&team);
  EXPECT_EQ(team.position.tile, 0);  // centroid 2: leader 2 away, other 4
  team.leader = -1;
  UpdateTeamPosition(&team);  // centroid 3: a tie of 3 and 3, the first man wins
  EXPECT_EQ(team.position.tile, 0);
  Place(S(0, 1), 1, 0, 3);  // global x 7, centroid 3: the other man is 4 away
  S(0, 0).moraleState = 2;  // a panicky man is not counted
  UpdateTeamPosition(&team);
  EXPECT_EQ(team.position.tile, 1);
  EXPECT_EQ(team.position.subCell, 3);
}

TEST_F(TeamStateTest, AllRoutedTeamStandsOnItsFirstMan) {
  Team& team = Squad(3);
  Place(S(0, 0), 2, 1, 5);
  Place(S(0, 1), 5, 5, 0);
  Place(S(0, 2), 6, 6, 0);
  for (int i = 0; i < 3; ++i) S(0, i).moraleState = 1;
  UpdateTeamPosition(&team);
  EXPECT_EQ(team.position.tile, 1 * Map.columns + 2);
  EXPECT_EQ(team.position.subCell, 5);
}

TEST_F(TeamStateTest, WoundsChangeNothingUnlessWorse) {
  Team& team = Squad(3);
  Soldier& man = S(0, 1);
  man.healthState = 2;
  EXPECT_FALSE(WoundSoldier(&team, &man, 2, nullptr));
  EXPECT_EQ(man.data.physical, 300);
  EXPECT_TRUE(WoundSoldier(&team, &man, 4, nullptr));
  EXPECT_EQ(man.data.physical, 0);
  EXPECT_EQ(man.stance, 0);
  EXPECT_EQ(man.weaponSlot, -1);
  EXPECT_EQ(team.stressFlags & 0x00F00000u, 0x00F00000u);
  EXPECT_FALSE(WoundSoldier(&team, &man, 4, nullptr));  // already dead
}

TEST_F(TeamStateTest, FallenLeaderOfRankOneIsNotReplaced) {
  Team& team = Squad(3, 1);
  ASSERT_EQ(team.leader, 0);
  WoundSoldier(&team, &S(0, 0), 4, nullptr);
  EXPECT_EQ(team.leader, 0);
  // A leader of rank 2 and above makes way for the best ranked fit man
  // who can lead; the fallen leader, though still the best ranked, is out.
  Team& other = Squad(4, 6);
  S(0, 2).status = 1;
  S(0, 2).data.rank = 3;
  S(0, 3).status = 1;
  S(0, 3).data.rank = 3;
  const int32_t moraleBefore = S(0, 1).morale;
  WoundSoldier(&other, &S(0, 0), 3, nullptr);
  EXPECT_EQ(other.leader, 2);  // the first of equal rank
  EXPECT_EQ(S(0, 1).morale, MoraleAdd(moraleBefore, -(200 / 16)));
}

TEST_F(TeamStateTest, SplittingNeedsAFreeTeamRecord) {
  // Two soldiers, no vehicle: two team records, both in use.
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5);
  AddSoldier(f, 1, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0});
  AddTeam(f, 1, kSquad, {1});
  ASSERT_EQ(Build(0, f), 1);
  ASSERT_EQ(Sides[0].teams.size(), 2u);
  EXPECT_EQ(SplitSoldierFromTeam(&T(0, 0), &S(0, 0)), nullptr);
  EXPECT_EQ(T(0, 0).forceData.member[0], -1);
  EXPECT_EQ(T(0, 0).formerMember[0], 0);
  EXPECT_EQ(T(0, 0).leader, -1);
}

TEST_F(TeamStateTest, ASplitTeamCarriesItsParentsOrders) {
  Team& team = Squad(3);
  team.givenOrder.code = 13;
  team.routeLength = 2;
  team.route[1].tile = 40;
  team.stressFlags = 0x30;
  Team* split = SplitSoldierFromTeam(&team, &S(0, 2));
  ASSERT_NE(split, nullptr);
  // Three men give three team records; the squad holds the first, so the
  // second is the first record without a type.
  EXPECT_EQ(split->index, 1);
  EXPECT_EQ(split->state, 1);
  EXPECT_EQ(split->parentTeam, 0);
  EXPECT_EQ(split->forceData.member[2], 2);
  EXPECT_EQ(split->givenOrder.code, 13);
  EXPECT_EQ(split->route[1].tile, 40);
  EXPECT_EQ(split->stressFlags, 0x30u);
  EXPECT_EQ(split->menCount, 1);
  EXPECT_EQ(S(0, 2).team, 1);
  EXPECT_EQ(team.formerMember[2], 2);
  EXPECT_EQ(Sides[0].teamCount, 2);
  // After the battle the man goes back where he came from.
  ReuniteTeamMembers(0);
  EXPECT_EQ(team.forceData.member[2], 2);
  EXPECT_EQ(team.formerMember[2], -1);
}

// A client resets every team slot when the host's roster sizes arrive; the
// values the host sent for the old team must not survive that.
TEST_F(TeamStateTest, ResetClearsTheValuesTheHostSent) {
  Team& t = Squad(3);
  t.shownTaskKind = 4;
  t.shownAutomatic = 1;
  t.shownMoveMode = 2;
  t.statusCode = 33;
  t.hasAmmo = 1;
  t.abandoned = 1;
  t.markerColour = 40;
  t.canFireSmoke = 1;
  ResetTeam(0, 0);
  EXPECT_EQ(t.shownTaskKind, 0);
  EXPECT_EQ(t.shownAutomatic, 0);
  EXPECT_EQ(t.shownMoveMode, 0);
  EXPECT_EQ(t.statusCode, 0);
  EXPECT_EQ(t.hasAmmo, 0);
  EXPECT_EQ(t.abandoned, 0);
  EXPECT_EQ(t.markerColour, 0);
  EXPECT_EQ(t.canFireSmoke, 0);
  EXPECT_EQ(t.kind, -1);
}

TEST_F(TeamStateTest, EmptyTeamsDivideByNothing) {
  Team& team = Squad(1);
  S(0, 0).healthState = 4;
  UpdateTeamCohesion(&team);  // no man and no split-off entry left
  UpdateTeamStatus(&team);
  EXPECT_EQ(team.state, 5);
  EXPECT_EQ(team.menCount, 0);
  // A team type that asks for no ammunition gives level 0.
  TeamTypes[0][kSquad].fullAmmo = 0;
  EXPECT_EQ(TeamAmmoLevel(&team), 0);
}

TEST_F(TeamStateTest, AmmunitionLevelScalesToTheFullTeam) {
  Team& team = Squad(2);
  // Each rifleman: 9 rounds of kind 0 in the rifle's row, one chambered
  // with 4 left in the load, 3 of kind 2: (9 x 5 + 4) / 1 + 3 x 5 = 64
  // points x 20 for slot 0; row 3's 2 rounds of kind 1 count 3 each with
  // the shared instance 1.
  const int perMan = 64 * 20 + 2 * 3;
  const int sum = 2 * perMan + (6 - 2) * (2 * perMan) / 2;
  EXPECT_EQ(TeamAmmoLevel(&team), std::min(512, std::min(sum, 15000) * 512 / 1000));
  EXPECT_EQ(S(0, 0).ammoLevel, std::min(512, perMan * 512 / 1000));
  TeamTypes[0][kSquad].fullAmmo = 30000;
  EXPECT_EQ(TeamAmmoLevel(&team), sum * 512 / 30000);
  // Points past 15000 count as 15000.
  S(0, 0).ammo[0][0] = S(0, 1).ammo[0][0] = 300;
  EXPECT_EQ(TeamAmmoLevel(&team), 15000 * 512 / 30000);
  // The rifle moved to slot 2 counts a third of each kind: its 4 loaded
  // rounds of kind 0 and one load each of kinds 1 and 2 give 1 + 1 + 1,
  // with row 3's 6 points 9 (a third of the slot's 14 would make it 10).
  Soldier& man = S(0, 0);
  std::swap(man.weapon[0], man.weapon[2]);
  const int16_t slot2[5] = {0, 1, 1, 0, 0};
  std::copy(std::begin(slot2), std::end(slot2), man.ammo[2]);
  TeamAmmoLevel(&team);
  EXPECT_EQ(man.ammoLevel, 9 * 512 / 1000);
}

TEST_F(TeamStateTest, CohesionMovesHalfWayTowardTheSidesCohesion) {
  Team& team = Squad(2);
  for (int i = 0; i < 2; ++i) {
    Soldier& s = S(0, i);
    s.morale = 200;
    s.data.experience = 0;  // MoraleAdd(200, 0) = 200
    s.stress = 0;
    s.moraleState = 4;
    s.data.leadership = 0;
  }
  team.commandValue = 0;
  team.penaltyValue = 0;
  // Half the difference, truncated toward 200.
  const struct {
    int32_t side, cohesion;
  } rows[] = {{200, 200}, {301, 250}, {99, 150}, {0, 100}, {511, 355}};
  for (const auto& r : rows) {
    SideCohesion[0] = r.side;
    UpdateTeamCohesion(&team);
    EXPECT_EQ(team.cohesion, r.cohesion) << "side cohesion " << r.side;
  }
  SideCohesion = {0, 0};
}

TEST_F(TeamStateTest, CommandLevelsFollowRankAndKind) {
  Soldier leader;
  const struct {
    int kind, rank, level;
  } rows[] = {{0, 3, 5}, {1, 4, 6}, {2, 7, 7}, {0, 8, 8}, {7, 2, 1}, {7, 3, 2}, {7, 4, 3}, {7, 9, 4}};
  for (const auto& r : rows) {
    leader.data.rank = static_cast<int8_t>(r.rank);
    EXPECT_EQ(CommandLevelFromRank(r.kind, &leader), r.level) << r.kind << " " << r.rank;
  }
  EXPECT_EQ(CommandLevelFromRank(7, nullptr), 0);
}

TEST_F(TeamStateTest, DefaultOrderFollowsTheSoldierLevelOrder) {
  Team& team = Squad(2);
  team.currentOrder.code = 10;
  SetTeamOrder(&team, 0, 30, 5, nullptr, 0, 0);
  EXPECT_EQ(team.givenOrder.code, 4);
  EXPECT_EQ(team.destination.tile, 30);
  team.currentOrder.code = 13;
  SetTeamOrder(&team, 0, 31, 5, nullptr, 0, 0);
  EXPECT_EQ(team.givenOrder.code, 11);
  // No point and no target: nothing happens.
  SetTeamOrder(&team, 13, -1, 255, nullptr, 0, 0);
  EXPECT_EQ(team.givenOrder.code, 11);
}

TEST_F(TeamStateTest, CommandReachesTeamsWithinTheGiversRadius) {
  // Team 0: a leader of rank 8 in a squad (kind 7): level 4, radius 30.
  // Team 1: a leader of rank 0: level 1.
  CommandRadiusByRating = {0, 15, 20, 25, 30, 35, 40, 45, 50};  // the start-up table
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 8);
  AddSoldier(f, 1, kRifleman, 0);
  AddSoldier(f, 2, kRifleman, 4, 0);
  AddSoldier(f, 3, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0, 1});
  AddTeam(f, 1, kSquad, {2, 3});
  ASSERT_EQ(Build(0, f), 1);
  Team& giver = T(0, 0);
  Team& taker = T(0, 1);
  ASSERT_EQ(giver.commandLevel, 4);
  ASSERT_EQ(taker.commandLevel, 1);
  struct Row {
    int takerColumn, kind, value, rank;
  } rows[] = {
      {3, 7, 4, 8},    // 3 tiles away, 24 units: within 30
      {5, 7, 1, 255},  // 40 units: beyond the radius, its own level
      {3, 3, 1, 255},  // teams of kind 3 take no command from others
  };
  for (const Row& r : rows) {
    giver.position = MapPoint{0, 5};
    taker.position = MapPoint{static_cast<int16_t>(r.takerColumn), 5};
    taker.kind = r.kind;
    taker.commandValue = -1;  // force a change
    UpdateTeamCommand(&taker);
    EXPECT_EQ(taker.commandValue, r.value) << r.takerColumn << " " << r.kind;
    EXPECT_EQ(taker.commanderRank, r.rank) << r.takerColumn << " " << r.kind;
    EXPECT_EQ(S(0, 3).morale, MoraleAdd(S(0, 3).battleBaseMorale, r.value * 30));
  }
  // A new best value clears the men's counters and the command-loss bits.
  taker.kind = 7;
  taker.position = MapPoint{3, 5};
  taker.bestCommandValue = 1;
  taker.commandValue = 1;
  taker.stressFlags = 0x0F000000u | 0x30u;
  S(0, 3).stateCounters = 0x55;
  UpdateTeamCommand(&taker);
  EXPECT_EQ(taker.bestCommandValue, 4);
  EXPECT_EQ(taker.stressFlags, 0x30u);
  EXPECT_EQ(S(0, 3).stateCounters, 0);
  // A split-off team starts from nothing and a team out of the battle has none.
  taker.position = MapPoint{5, 5};
  taker.state = 1;
  UpdateTeamCommand(&taker);
  EXPECT_EQ(taker.commandValue, 0);
  taker.state = 0;
  giver.state = 5;
  taker.position = MapPoint{3, 5};
  UpdateTeamCommand(&taker);
  EXPECT_EQ(taker.commandValue, 1);
  CommandRadiusByRating.fill(0);
}

TEST_F(TeamStateTest, FireMarksTheTargetAndTheFirer) {
  ASSERT_TRUE(TwoLoneLeaders());
  Team& firer = T(0, 0);
  Team& target = T(0, 1);
  firer.position = MapPoint{0, 5};
  target.position = MapPoint{2, 5};
  const struct {
    int firerKind;
    bool alerted;
    int32_t cover;
    uint32_t targetBits, firerBits;
  } rows[] = {
      {7, false, 50, 0x0000000Cu | 0x000C0000u, 0x00030000u},  // ambushed and exposed
      {7, true, 150, 0, 0},                                    // alerted, covered
      {7, false, 300, 0, 0},                                   // good cover: no ambush
      {14, true, 150, 0x00000003u, 0},                         // a gun team fires
      {22, true, 150, 0x00003800u, 0},                         // a tank fires
  };
  for (const auto& r : rows) {
    firer.kind = r.firerKind;
    firer.forceData.vehicle = r.firerKind == 7 ? -1 : 0;
    firer.stressFlags = 0;
    target.stressFlags = 0;
    target.alerted = r.alerted;
    target.cover[6] = r.cover;
    MarkTeamUnderFire(&firer, &target, 6);
    EXPECT_EQ(target.stressFlags, r.targetBits) << r.firerKind << " " << r.cover;
    EXPECT_EQ(firer.stressFlags, r.firerBits) << r.firerKind << " " << r.cover;
  }
}

TEST_F(TeamStateTest, AFallenMansWeaponsPassToHisMates) {
  Team& team = Squad(3);
  Soldier& leader = S(0, 0);
  Soldier& unarmed = S(0, 1);
  Soldier& fallen = S(0, 2);
  const int16_t rifle = fallen.weapon[0];
  ASSERT_GE(rifle, 0);
  ASSERT_GE(leader.weapon[0], 0);
  unarmed.weapon[0] = -1;
  for (int k = 0; k < 5; ++k) unarmed.ammo[0][k] = 0;
  const int16_t leaderRounds[3] = {leader.ammo[0][0], leader.ammo[0][1], leader.ammo[0][2]};
  fallen.ammo[0][0] = 5;
  fallen.ammo[0][1] = 0;
  fallen.ammo[0][2] = 2;
  EXPECT_TRUE(WoundSoldier(&team, &fallen, 4, nullptr));
  // In slot order: the leader, holding the same weapon type, takes one round
  // of each kind the fallen man has; the unarmed man then takes the weapon
  // with all that is left.
  EXPECT_EQ(leader.ammo[0][0], leaderRounds[0] + 1);
  EXPECT_EQ(leader.ammo[0][1], leaderRounds[1]);
  EXPECT_EQ(leader.ammo[0][2], leaderRounds[2] + 1);
  EXPECT_EQ(unarmed.weapon[0], rifle);
  EXPECT_EQ(unarmed.ammo[0][0], 4);
  EXPECT_EQ(unarmed.ammo[0][2], 1);
  EXPECT_EQ(fallen.weapon[0], -1);
  EXPECT_EQ(fallen.ammo[0][0], 0);
  EXPECT_EQ(WeaponPool[rifle].ownerSoldier, unarmed.index);
}

TEST_F(TeamStateTest, TheLastManOfASplitTeamGoesBackWhenHeFalls) {
  Team& team = Squad(3);
  Team* split = SplitSoldierFromTeam(&team, &S(0, 2));
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(WoundSoldier(split, &S(0, 2), 4, nullptr));
  EXPECT_EQ(team.forceData.member[2], 2);
  EXPECT_EQ(team.formerMember[2], -1);
  EXPECT_EQ(S(0, 2).team, team.index);
  EXPECT_EQ(split->forceData.teamType, -1);  // the record is free again
  EXPECT_EQ(team.menCount, 2);
}

TEST_F(TeamStateTest, AVehicleTeamsAmmunitionComesFromItsMounts) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 2; ++i) AddSoldier(f, i, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0, 1}, 0);
  ASSERT_EQ(Build(0, f), 1);
  Team& crew = T(0, 0);
  EXPECT_GT(TeamAmmoLevel(&crew), 0);
  VehicleTypes[kTank].mountCount = 0;
  EXPECT_EQ(TeamAmmoLevel(&crew), 0);
}

TEST_F(TeamStateTest, AnOrderOnAFriendlyTeamHoldsInPlace) {
  ASSERT_TRUE(TwoLoneLeaders());
  Team& team = T(0, 0);
  team.position = MapPoint{14, 3};
  T(0, 1).position = MapPoint{40, 7};
  SetTeamOrder(&team, 14, -1, 255, &T(0, 1), 0, 0);
  EXPECT_EQ(team.givenOrder.code, 11);
  EXPECT_EQ(team.destination.tile, 14);
  EXPECT_EQ(team.destination.subCell, 3);
  EXPECT_EQ(team.givenOrder.targetTeam, -1);
}

}  // namespace
}  // namespace hf4::test
