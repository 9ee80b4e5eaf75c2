// Building rosters from force blocks and storing them back.
#include <gtest/gtest.h>

#include <vector>

#include "wargame/battle_data/tests/roster_fixture.h"

namespace hf4::test {
namespace {

// The generator state whose next draws are 0 modulo 128 exactly where
// `zero` says so: the supply rolls below follow a scripted sequence.
int32_t StateGiving(const std::vector<bool>& zero) {
  // Tries states 1, 2, 3 and so on, drawing once per entry of `zero`. The generator has moved on
  // when a state is returned, so the caller must set that state again before using it. The search
  // ends only on a match, so the pattern should stay short.
  for (int32_t state = 1;; ++state) {
    SetRandomState(state);
    bool match = true;
    for (bool z : zero)
      if ((RandomNumber() % 128 == 0) != z) match = false;
    if (match) return state;
  }
}

// A tank with a crew of one in entry 0 of each table.
ForceBlock CrewedTank() {
  // One man is enough to keep the team in the roster. The team must name vehicle 0, as the builder
  // takes the type from a vehicle that no team claims.
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0}, 0);
  return f;
}

// A unit after the first is granted when its draw modulo 128 is at most the supply. Supply 128
// therefore grants everything, and supply 0 grants only on a draw of 0, which is what the scripted
// states control.
TEST_F(RosterTest, SupplyRollsGrantTheFirstUnitWithoutADraw) {
  EXPECT_EQ(RollSupply(7, 128), 7);

  const int32_t zeroThenNot = StateGiving({true, false});
  SetRandomState(zeroThenNot);
  EXPECT_EQ(RollSupply(3, 0), 2);  // first free, second rolled 0, third not
  // Three units cost exactly two draws.
  EXPECT_EQ(RandomState(), NextRandomState(NextRandomState(zeroThenNot)));

  const int32_t neither = StateGiving({false, false});
  SetRandomState(neither);
  EXPECT_EQ(RollSupply(3, 0), 1);
  // The roll above used two draws, so the state is set again to let the check below compare
  // against an untouched starting point.
  SetRandomState(neither);
  EXPECT_EQ(RollSupply(1, 0), 1);
  EXPECT_EQ(RandomState(), neither);  // a single unit draws nothing
  // Nothing asked for gives nothing: the free first unit applies only to a positive amount.
  EXPECT_EQ(RollSupply(0, 128), 0);
  EXPECT_EQ(RollSupply(-4, 128), 0);
}

// Every allowance draws once per unit after the first: the soldiers' rows
// 0..3 and kinds 0..4 in order, entry by entry, then each vehicle's mounts,
// positions and kinds. The counts below come from replaying the generator
// in that order; the weapons' first loads then take one unit each.
TEST_F(RosterTest, SupplyDrawsRunRowByRowThenMountByMount) {
  // At 64, the remainders 0 to 64 grant a unit and 65 to 127 do not. The counts then depend on
  // which draw goes to which allowance, while a supply of 128 would hide a wrong order.
  constexpr int kSupply = 64;
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4);
  AddSoldier(f, 1, kGunner, 2);
  AddVehicle(f, 0, kTank);
  // Room for the 3 shared instances, 6 for the tank and 3 for each of the two soldiers. The pool
  // is made by hand because this test calls the creation functions directly and not through Build.
  CreateWeaponPool(3 + 6 + 3 * 2);

  const int32_t seed = 4711;
  SetRandomState(seed);
  // Repeats the supply rule independently of RollSupply. An allowance of 10 gives one free unit
  // and nine draws, so the result lies between 1 and 10.
  auto roll = [](int n) {
    int count = n > 0 ? 1 : 0;
    for (int unit = 1; unit < n; ++unit)
      if (RandomNumber() % 128 <= kSupply) ++count;
    return count;
  };
  int16_t soldierAmmo[2][4][5] = {};
  // Soldier, row, kind must stay the nesting order here, since each draw belongs to the allowance
  // reached at that moment.
  for (int i = 0; i < 2; ++i)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 5; ++k)
        soldierAmmo[i][r][k] =
            static_cast<int16_t>(roll(SoldierTypes[f.soldiers[i].data.soldierType].ammoAllowance[r][k]));
  int16_t mountAmmo[2][3][5] = {};
  for (int m = 0; m < 2; ++m)
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 5; ++k) mountAmmo[m][p][k] = static_cast<int16_t>(roll(VehicleTypes[kTank].ammo[m][p][k]));
  // Remembers where the generator must stand once the real functions have made the same draws.
  const int32_t after = RandomState();
  // 9 + 2 + 1 draws for the rifleman, 5 for the gunner, 19 + 9 + 7 for the tank.
  int32_t expectedAfter = seed;
  // Checks the replay itself before it is used as the measure: 12 + 5 + 35 makes 52 steps from the
  // seed. A changed allowance in the fixture shows up here first.
  for (int d = 0; d < 12 + 5 + 35; ++d) expectedAfter = NextRandomState(expectedAfter);
  ASSERT_EQ(after, expectedAfter);

  // The subtractions cannot go below zero, because the first unit of each of these allowances is
  // granted without a roll.
  soldierAmmo[0][0][0] -= 1;  // the rifle's first load
  soldierAmmo[1][0][0] -= 1;  // the machine gun's
  mountAmmo[1][0][0] -= 1;    // the main gun's
  mountAmmo[0][1][0] -= 1;    // the hull gun's
  // Goes back to the seed so that the real functions meet the draws the replay saw.
  SetRandomState(seed);
  // Soldiers come before vehicles, as both take from the one generator and the replay ran in that
  // order.
  ASSERT_EQ(CreateSoldiers(0, &f, kSupply), 1);
  ASSERT_EQ(CreateVehicles(0, &f, kSupply, 0), 1);
  // An equal state shows that no draw was added or left out, and that taking the first loads draws
  // nothing.
  EXPECT_EQ(RandomState(), after);
  for (int i = 0; i < 2; ++i)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ(S(0, i).ammo[r][k], soldierAmmo[i][r][k]) << "soldier " << i << " row " << r << " kind " << k;
  for (int m = 0; m < 2; ++m)
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ(V(0, 0).mounts[m].mountAmmo[p][k], mountAmmo[m][p][k]) << "mount " << m << " position " << p
                                                                          << " kind " << k;
}

TEST_F(RosterTest, SoldiersGetTheirAllowanceWeaponsAndCurrentSlot) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4);
  AddSoldier(f, 1, kItemsOnly, 0);
  // Level 2 costs 40 points of morale, checked below as 250 - 40 = 210.
  f.soldiers[0].data.penaltyLevel = 2;
  // A negative tally, which the build is expected to bring back to 0.
  f.soldiers[0].data.careerTallies[4] = -3;
  AddTeam(f, 0, kSquad, {0, 1});
  ASSERT_EQ(Build(0, f, 128), 1);

  const Soldier& rifleman = S(0, 0);
  // The rifle's first load came out of row 0, kind 0.
  EXPECT_EQ(rifleman.ammo[0][0], 9);
  EXPECT_EQ(rifleman.ammo[0][2], 3);
  EXPECT_EQ(rifleman.ammo[3][1], 2);
  EXPECT_EQ(rifleman.weaponSlot, 0);
  EXPECT_EQ(rifleman.ammoKind, 0);
  // Pool entries 0 to 2 are the shared instances, so a weapon of the soldier's own has index 3 or
  // higher.
  ASSERT_GE(rifleman.weapon[0], 3);
  const WeaponInstance& rifle = WeaponPool[rifleman.weapon[0]];
  EXPECT_EQ(rifle.weaponType, kRifle);
  EXPECT_EQ(rifle.ownerSoldier, 0);
  EXPECT_EQ(rifle.loadedKind, 0);
  // The load holds 5 rounds and one of them is in the chamber.
  EXPECT_EQ(rifle.rounds, 4);
  EXPECT_TRUE(rifle.flags & kWeaponChambered);
  EXPECT_EQ(rifleman.weapon[1], -1);
  // Positions 3 and 4 refer to shared instances, not to weapons made for this man.
  EXPECT_EQ(rifleman.weapon[3], 1);
  EXPECT_EQ(rifleman.weapon[4], 0);
  EXPECT_EQ(rifleman.battleBaseMorale, 250 - 40);
  EXPECT_EQ(rifleman.data.careerTallies[4], 0);
  EXPECT_EQ(rifleman.status, 4);

  // Row-3 items alone give no current weapon slot.
  const Soldier& carrier = S(0, 1);
  EXPECT_EQ(carrier.ammo[3][1], 4);
  EXPECT_EQ(carrier.weaponSlot, -1);
  EXPECT_EQ(carrier.ammoKind, 255);
}

// At 20 points a level, the rate that fits level 2 in the test above, level 9 would take 180 from
// 300 and leave 120. The expected 150 is therefore the floor of half the base at work.
TEST_F(RosterTest, MoraleNeverDropsBelowHalfTheBase) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 0, 200, 300);
  f.soldiers[0].data.penaltyLevel = 9;
  AddTeam(f, 0, kSquad, {0});
  ASSERT_EQ(Build(0, f), 1);
  EXPECT_EQ(S(0, 0).battleBaseMorale, 150);
}

// Each team added here breaks a different rule. A claim made by a lower entry wins, a wrongly
// claimed slot is emptied, and a team whose vehicle link cannot stand loses its type altogether.
TEST_F(RosterTest, TeamConflictsAreSettledByTheBuilder) {
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 12; ++i) AddSoldier(f, i, i < 6 ? kRifleman : kCrewman, 0);
  AddVehicle(f, 0, kTank);
  AddVehicle(f, 2, kTank);  // entry 1 stays untyped
  AddTeam(f, 0, kSquad, {0, 1});
  AddTeam(f, 1, kSquad, {1, 2});            // soldier 1 claimed twice
  AddTeam(f, 2, kMgTeam, {3});
  // Written by hand because AddTeam fills slots from 0 without gaps. Soldier 4 appears in no other
  // team, so his fate depends on this slot alone.
  f.teams[2].record.member[5] = 4;          // a slot the MG team lacks
  AddTeam(f, 3, kTankCrew, {6, 7}, 0);
  AddTeam(f, 4, kTankCrew, {8}, 0);         // vehicle already claimed
  AddTeam(f, 5, kTankCrew, {9}, 1);         // vehicle without a type
  AddTeam(f, 6, kSquad, {5}, 2);            // a squad's type names no vehicle
  ASSERT_EQ(Build(0, f), 1);

  EXPECT_EQ(S(0, 1).team, 0);
  EXPECT_EQ(T(0, 1).forceData.member[0], -1);
  // Only the disputed slot is emptied. Soldier 2 stays in slot 1 and does not move up, so slot
  // numbers keep their meaning.
  EXPECT_EQ(T(0, 1).forceData.member[1], 2);
  // Once his slot is refused, soldier 4 belongs to no team and is taken out of the battle.
  EXPECT_EQ(S(0, 4).data.soldierType, -1);
  EXPECT_EQ(S(0, 4).status, -1);
  EXPECT_EQ(T(0, 2).forceData.member[5], -1);
  EXPECT_EQ(V(0, 0).team, 3);
  EXPECT_EQ(T(0, 3).forceData.teamType, kTankCrew);
  // Entry 3 has already claimed the tank, so the later crew is dropped as a whole.
  EXPECT_EQ(T(0, 4).forceData.teamType, -1);
  EXPECT_EQ(T(0, 5).forceData.teamType, -1);
  EXPECT_EQ(T(0, 6).forceData.teamType, -1);
  // The refused squad was the only team naming this vehicle, so it loses its type as well.
  EXPECT_EQ(V(0, 2).forceData.type, -1);
  // The count ends after the last team that still has a type, which is entry 3.
  EXPECT_EQ(Sides[0].teamCount, 4);

  // One record per soldier and vehicle; from 15 on only spare records.
  ASSERT_EQ(static_cast<int>(Sides[0].teams.size()), 12 + 3);
  // Changed after the build on purpose: entry 14 of the roster must still be untyped below, as the
  // roster keeps its own records.
  f.teams[14].record = f.teams[0].record;
  for (size_t i = 7; i < Sides[0].teams.size(); ++i) {
    EXPECT_EQ(T(0, i).forceData.teamType, -1) << i;
    EXPECT_EQ(T(0, i).index, static_cast<int>(i));
  }
}

TEST_F(RosterTest, TeamsFromFifteenOnAreSpareRecords) {
  ForceBlock f = EmptyForce(1);
  for (int i = 0; i < 20; ++i) AddSoldier(f, i, kRifleman, 0);
  // Entry 14 is the last one a force block has. With 20 soldiers and no vehicles the roster has 20
  // team records, so 15 to 19 have no force entry behind them.
  AddTeam(f, 14, kSquad, {0, 1});
  ASSERT_EQ(Build(1, f), 1);
  EXPECT_EQ(T(1, 14).forceData.teamType, kSquad);
  // The count reaches past the empty entries 0 to 13 to the one in use.
  EXPECT_EQ(Sides[1].teamCount, 15);
  for (int i = 15; i < 20; ++i) EXPECT_EQ(T(1, i).forceData.teamType, -1);
}

// Each case copies the same valid block and spoils one thing, so a refusal can come only from that
// change. `what` names the case in a failure message.
TEST_F(RosterTest, MalformedForceBlocksAreRefusedBeforeAnyUse) {
  struct Case {
    const char* what;
    void (*spoil)(ForceBlock&);
  };
  const Case cases[] = {
      {"151 soldiers", [](ForceBlock& f) { f.soldierCount = 151; }},
      {"negative soldiers", [](ForceBlock& f) { f.soldierCount = -1; }},
      {"16 vehicles", [](ForceBlock& f) { f.vehicleCount = 16; }},
      {"16 teams", [](ForceBlock& f) { f.teamCount = 16; }},
      {"member past the soldiers", [](ForceBlock& f) { f.teams[0].record.member[3] = f.soldierCount; }},
      {"negative member", [](ForceBlock& f) { f.teams[0].record.member[3] = -7; }},
      {"vehicle past the vehicles", [](ForceBlock& f) { f.teams[1].record.vehicle = 1; }},
      {"team type past the table", [](ForceBlock& f) { f.teams[2].record.teamType = 99; }},
      {"soldier type past the table", [](ForceBlock& f) { f.soldiers[1].data.soldierType = 50; }},
      {"vehicle type past the table", [](ForceBlock& f) { f.vehicles[0].record.type = 77; }},
      {"experience past 511", [](ForceBlock& f) { f.soldiers[2].data.experience = 0x7FFFFFFF; }},
      {"physical 512", [](ForceBlock& f) { f.soldiers[0].data.physical = 512; }},
      {"attrI below 0", [](ForceBlock& f) { f.soldiers[4].data.attrI = -1; }},
      {"leadership past 511", [](ForceBlock& f) { f.soldiers[3].data.leadership = 1000; }},
      {"base morale below 0", [](ForceBlock& f) { f.soldiers[1].data.baseMorale = INT32_MIN; }},
      {"uncounted entry in use", [](ForceBlock& f) {
         // AddSoldier raises the count to 10, and setting it back to 6 leaves a typed soldier with
         // experience 512 beyond the counted entries. The check must look there too.
         AddSoldier(f, 9, kRifleman, 0, 0, 512);
         f.soldierCount = 6;
       }},
  };
  // Six soldiers, one vehicle and two teams. The cases rely on these sizes: member 6 and vehicle 1
  // are the first indices out of range.
  ForceBlock good = EmptyForce(0);
  for (int i = 0; i < 6; ++i) AddSoldier(good, i, i < 3 ? kRifleman : kCrewman, 0);
  AddVehicle(good, 0, kTank);
  AddTeam(good, 0, kSquad, {0, 1, 2});
  AddTeam(good, 1, kTankCrew, {3, 4, 5}, 0);
  EXPECT_TRUE(ForceBlockValid(good, 0));
  // Both ends of the attribute scale are valid, and a free entry's values are not read.
  ForceBlock edges = good;
  edges.soldiers[0].data.experience = 511;
  edges.soldiers[1].data.physical = 0;
  // Entry 20 has no soldier type, which makes it free and its attributes meaningless.
  edges.soldiers[20].data.attrI = 0x7FFFFFFF;
  EXPECT_TRUE(ForceBlockValid(edges, 0));
  for (const Case& c : cases) {
    ForceBlock f = good;
    c.spoil(f);
    EXPECT_FALSE(ForceBlockValid(f, 0)) << c.what;
    // Starts from an empty side, so the check two lines on shows that the refused build created no
    // soldiers.
    Sides[0] = BattleSide{};
    EXPECT_EQ(Build(0, f), -1) << c.what;
    EXPECT_TRUE(Sides[0].soldiers.empty()) << c.what;
    // The byte form is refused the same way when the links are out of range.
    const std::vector<uint8_t> bytes = ForceBytes(f);
    plat::ByteReader r(bytes);
    ForceBlock back;
    // The reader is held to the link check and not to the full ForceBlockValid, so the expected
    // result is worked out per case.
    const bool linksOk = ForceBlockLinksValid(f);
    EXPECT_EQ(ReadForceBlock(r, back), linksOk) << c.what;
  }
  // Conflicts are valid input.
  ForceBlock conflict = good;
  conflict.teams[2].record = conflict.teams[0].record;  // everybody claimed twice
  conflict.teams[3].record = conflict.teams[1].record;  // the vehicle too
  EXPECT_TRUE(ForceBlockValid(conflict, 0));
  EXPECT_EQ(Build(0, conflict), 1);
}

// The layout is three tables, each followed by its count in a 4-byte field: 150 soldiers of 148
// bytes end at 22200, 15 vehicles of 84 bytes run from 22204 to 23464, and 15 teams of 88 bytes
// run from 23468 to 24788.
TEST_F(RosterTest, ForceBlockBytesFollowTheStoredLayout) {
  ForceBlock f = EmptyForce(1);
  // Each table uses a different entry, 2, 3 and 4, so a wrong entry size or table start reads the
  // wrong place.
  AddSoldier(f, 2, kRifleman, 4, 5, 211, 222);
  AddVehicle(f, 3, kTank);
  AddTeam(f, 4, kTankCrew, {2}, 3);
  f.teams[4].trailer = {1, 0, 0, 0};
  f.teams[4].record.spare69[7] = 9;  // the operation's definition slot
  const std::vector<uint8_t> b = ForceBytes(f);
  ASSERT_EQ(b.size(), kForceBlockBytes);
  // Values are stored low byte first. Putting them together by hand keeps the check independent of
  // the machine's byte order.
  auto i16 = [&](size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); };
  auto i32 = [&](size_t at) {
    // The top byte is widened to unsigned first, so shifting it by 24 cannot run into the sign bit
    // of an int.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
  };
  // An entry starts with its index and side, and the soldier's data follows at byte 4, hence the +
  // 4 in the offsets below.
  const size_t soldier = 2 * 148;
  EXPECT_EQ(i16(soldier), 2);
  EXPECT_EQ(b[soldier + 2], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[soldier + 4]), "Man 2");
  EXPECT_EQ(b[soldier + 4 + 26], kRifleman);
  EXPECT_EQ(b[soldier + 4 + 28], 5);
  EXPECT_EQ(i32(soldier + 4 + 44), 211);
  EXPECT_EQ(i32(soldier + 4 + 48), 222);
  EXPECT_EQ(i32(soldier + 4 + 52), 4);
  // One soldier in entry 2 makes the count 3.
  EXPECT_EQ(i16(22200), 3);
  const size_t vehicle = 22204 + 3 * 84;
  EXPECT_EQ(b[vehicle], 3);
  EXPECT_EQ(b[vehicle + 4 + 30], kTank);
  EXPECT_EQ(b[23464], 4);
  const size_t team = 23468 + 4 * 88;
  EXPECT_EQ(i16(team + 4 + 26), kTankCrew);
  EXPECT_EQ(i16(team + 4 + 28), 2);
  EXPECT_EQ(i16(team + 4 + 30), -1);
  EXPECT_EQ(static_cast<int8_t>(b[team + 4 + 48]), 3);
  EXPECT_EQ(b[team + 80], 9);
  EXPECT_EQ(b[team + 84], 1);
  EXPECT_EQ(i16(24788), 5);

  plat::ByteReader r(b);
  ForceBlock back;
  ASSERT_TRUE(ReadForceBlock(r, back));
  EXPECT_TRUE(r.AtEnd());
  // Writing the block again must give the same bytes, which also covers the fields not checked one
  // by one above.
  EXPECT_EQ(ForceBytes(back), b);
  // A block that ends one byte early must be refused.
  plat::ByteReader shortReader(std::span<const uint8_t>(b.data(), b.size() - 1));
  EXPECT_FALSE(ReadForceBlock(shortReader, back));
}

TEST_F(RosterTest, SurvivorsAreStoredBackWhereTheRulesSay) {
  Operation op;
  op.battle.map = 3;
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 4; ++i) AddSoldier(f, i, kRifleman, i == 0 ? 4 : 0, i == 0 ? 5 : 0);
  for (int i = 4; i < 8; ++i) AddSoldier(f, i, kCrewman, 2);
  AddSoldier(f, 8, kRifleman, 0);  // in no team
  AddVehicle(f, 0, kTank);
  AddVehicle(f, 1, kTank);  // no team: stored back as it is
  AddTeam(f, 0, kSquad, {0, 1, 2, 3});
  AddTeam(f, 1, kTankCrew, {4, 5, 6, 7}, 0);
  // Taken before the build and the store calls, which write into f, so the expectation starts from
  // the original block.
  const ForceBlock before = f;
  ASSERT_EQ(Build(0, f), 1);

  S(0, 2).healthState = 3;         // incapacitated: not kept
  S(0, 3).status = 6;              // a prisoner held by the enemy
  // For a man of status 6, lastTargetTeam tells whether he is still held: 5 here means he is, and
  // -1 on soldier 1 means he is free and therefore kept.
  S(0, 3).lastTargetTeam = 5;
  S(0, 1).status = 6;              // a prisoner set free again
  S(0, 1).lastTargetTeam = -1;
  V(0, 0).damage = kDamageDestroyed;
  V(0, 0).position.tile = 30;
  V(0, 0).mounts[0].facing = 32;   // east
  // The fixture sets no team values, so those the roster holds are carried into the expectation
  // before anything is stored.
  const int16_t squadValue = T(0, 0).forceData.value;
  const int16_t crewValue = T(0, 1).forceData.value;

  // Reuniting comes first, so that the store calls find the men in their final slots and posts.
  ReuniteTeamMembers(0);
  ASSERT_EQ(StoreSurvivingSoldiers(0, &f), 1);
  ASSERT_EQ(StoreSurvivingVehicles(0, &f, 3, &op), 1);
  ASSERT_EQ(StoreSurvivingTeams(0, &f), 1);

  // Only what the rules change is edited in the copy. Everything else, such as soldier 8 in no
  // team and the unclaimed tank, must come back as it was.
  ForceBlock expected = before;
  for (int i : {2, 3}) InitSoldierData(&expected.soldiers[i].data);
  for (int i : {0, 1}) {
    expected.soldiers[i].data.forceSlot = static_cast<uint8_t>(i);
  }
  // Crew entries 4 to 7 sit in team slots 0 to 3.
  for (int i = 4; i < 8; ++i) expected.soldiers[i].data.forceSlot = static_cast<uint8_t>(i - 4);
  expected.soldiers[0].data.post = 4;
  // He was added with post 0 and takes the post of the slot he holds.
  expected.soldiers[1].data.post = 1;  // the squad's slot 1 post
  ClearForceVehicleRecord(&expected.vehicles[0].record);
  // Entry 0 is cleared but entry 1 still holds a tank, so the count stays 2.
  expected.vehicleCount = 2;
  expected.teams[0].record.member = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1};
  expected.teams[0].record.value = squadValue;
  expected.teams[1].record.vehicle = -1;  // its tank is a wreck now
  expected.teams[1].record.value = crewValue;
  // The roles come from the same function for the expectation, so this test shows that they were
  // assigned, not which role each man should get.
  AssignForceTeamRoles(0, &expected);
  AssignForceTeamRoles(1, &expected);
  EXPECT_EQ(ForceBytes(f), ForceBytes(expected));

  // The wreck is marked where the tank stood.
  const MapMarkList& marks = op.marks[3];
  ASSERT_EQ(marks.count, 1);
  EXPECT_EQ(marks.records[0].tile, 30);
  EXPECT_EQ(marks.records[0].subCell, 0);
  // The low three bits hold the kind of mark, and the bits above them are masked off here.
  EXPECT_EQ(marks.records[0].kindAndFlags & 7, kMarkWreck);
  EXPECT_EQ(marks.records[0].valueA, kTank);
  EXPECT_EQ(marks.records[0].valueB, 2);
  EXPECT_EQ(marks.records[0].valueC, -1);
}

// After the battle a man who split off returns to his team's slot and the
// split-off record is not kept; a team that left the map is whole again and
// its men take their slot posts back.
TEST_F(RosterTest, SplitAndDepartedTeamsAreReunitedBeforeStoring) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4);
  AddSoldier(f, 1, kRifleman, 1);
  AddSoldier(f, 2, kRifleman, 0);
  AddSoldier(f, 3, kRifleman, 4);
  AddTeam(f, 0, kSquad, {0, 1, 2});
  AddTeam(f, 1, kSquad, {3});
  // Four soldiers and no vehicles give four team records. The two squads take 0 and 1, which
  // leaves 2 and 3 for a split-off team.
  ASSERT_EQ(Build(0, f), 1);
  Team* split = SplitSoldierFromTeam(&T(0, 0), &S(0, 2));
  ASSERT_NE(split, nullptr);
  const int splitIndex = split->index;
  ASSERT_GT(splitIndex, 1);
  // State 4 is a team that has left the map, and its man gets the matching status 7.
  T(0, 1).state = 4;
  S(0, 3).status = 7;

  ASSERT_EQ(ReuniteTeamMembers(0), 1);
  // The emptied split-off record is marked with state 1, while the squad that left goes back to
  // state 0 below.
  EXPECT_EQ(T(0, splitIndex).state, 1);
  EXPECT_EQ(T(0, 0).forceData.member[2], 2);
  EXPECT_EQ(T(0, 1).state, 0);
  EXPECT_EQ(S(0, 3).status, 4);  // the squad's slot-0 post
  ASSERT_EQ(StoreSurvivingSoldiers(0, &f), 1);
  ASSERT_EQ(StoreSurvivingTeams(0, &f), 1);
  EXPECT_EQ(f.soldierCount, 4);
  EXPECT_EQ(f.teamCount, 2);
  EXPECT_EQ(f.teams[0].record.member[2], 2);
  // He is stored with the squad slot he had before the split, not with a place in the split-off
  // team.
  EXPECT_EQ(f.soldiers[2].data.forceSlot, 2);
  EXPECT_EQ(f.teams[1].record.member[0], 3);
  // The record must be blank in the stored block, or the next battle would start with an extra
  // team that claims him twice.
  EXPECT_EQ(f.teams[splitIndex].record.teamType, -1);
  for (int16_t m : f.teams[splitIndex].record.member) EXPECT_EQ(m, -1);
}

TEST_F(RosterTest, AWeaponWithoutRoundsStartsWithAFullLoadUnloaded) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4);
  AddTeam(f, 0, kSquad, {0});
  ASSERT_EQ(Build(0, f), 1);
  Soldier& s = S(0, 0);
  // Weapon position 1 draws on ammunition row 1, so clearing that row leaves the new weapon
  // without a round to load.
  for (int k = 0; k < 5; ++k) s.ammo[1][k] = 0;
  const int index = CreateWeaponInstance(kMachineGun, s.index, 1, 0, -1, -1, -1, -1);
  const WeaponInstance& w = WeaponPool[index];
  // The weapon shows a full 50 rounds although nothing was taken from the soldier. Kind 255 and
  // the missing chamber flag tell it apart from a loaded one.
  EXPECT_EQ(w.rounds, WeaponTypes[kMachineGun].roundsPerLoad);
  EXPECT_EQ(w.loadedKind, 255);
  EXPECT_EQ(w.lastKind, 255);
  EXPECT_FALSE(w.flags & kWeaponChambered);
  // With rounds of kind 2 only, the first load is one of them.
  s.ammo[2][2] = 3;
  const WeaponInstance& loaded = WeaponPool[CreateWeaponInstance(kMachineGun, s.index, 2, 0, -1, -1, -1, -1)];
  EXPECT_EQ(loaded.loadedKind, 2);
  // One load of kind 2 is used up, leaving 2 of 3, and one of its 50 rounds goes into the chamber,
  // leaving 49.
  EXPECT_EQ(loaded.rounds, WeaponTypes[kMachineGun].roundsPerLoad - 1);
  EXPECT_EQ(s.ammo[2][2], 2);
}

TEST_F(RosterTest, OnlyAKnockedOutCrewVehicleLeavesAWreck) {
  // The first two rows leave a wreck. Each later row changes one of vehicle class, team kind or
  // state, to show that each of them alone prevents the mark.
  const struct {
    const char* what;
    int vehicleClass, teamKind, state;
    bool wreck;
  } rows[] = {
      {"a tank with its crew", 1, 22, 0, true},
      {"a crew of kind 2", 1, 2, 0, true},
      {"a towed gun", 4, 22, 0, false},
      {"an aircraft", 6, 22, 0, false},
      {"a gun team's vehicle", 1, 14, 0, false},
      {"a vehicle that left the map", 1, 22, 4, false},
  };
  for (const auto& r : rows) {
    ForceBlock f = CrewedTank();
    ASSERT_EQ(Build(0, f), 1) << r.what;
    // Class, team kind and state are set after the build, because it is the storing step that
    // reads them to decide about the wreck.
    VehicleTypes[kTank].vehicleClass = r.vehicleClass;
    T(0, 0).kind = r.teamKind;
    V(0, 0).damage = kDamageDestroyed;
    V(0, 0).state = r.state;
    V(0, 0).position.tile = 30;
    Operation op;
    op.battle.map = 3;
    ASSERT_EQ(StoreSurvivingVehicles(0, &f, 3, &op), 1) << r.what;
    EXPECT_EQ(f.vehicleCount, 0) << r.what;  // nothing knocked out is kept
    // A mark list to which nothing was added has count -1, not 0.
    EXPECT_EQ(op.marks[3].count, r.wreck ? 1 : -1) << r.what;
    FreeBattleData();
    // FreeBattleData also empties the map, so the next row needs a new one before it builds.
    InstallOpenMap(12, 12);
  }
  VehicleTypes[kTank].vehicleClass = 1;
}

TEST_F(RosterTest, VehiclesCarryTheirDamageAndLostWeaponsAcrossBattles) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2);
  AddVehicle(f, 0, kTank);
  // The loss is recorded at mount 1, position 0, the place of the main gun.
  f.vehicles[0].record.weaponLost[1][0] = 1;
  f.vehicles[0].record.stopped = 1;
  AddTeam(f, 0, kTankCrew, {0}, 0);
  ASSERT_EQ(Build(0, f, 128), 1);
  const Vehicle& tank = V(0, 0);
  EXPECT_EQ(tank.state, 3);
  // The stopped flag alone brings both the stuck state 3 and the immobilised damage bit.
  EXPECT_EQ(tank.damage, kDamageImmobilised);
  const WeaponInstance& gun = WeaponPool[tank.mounts[1].mountWeapon[0]];
  // A lost weapon is still created and loaded, and only flagged as out of action.
  EXPECT_TRUE(gun.flags & kWeaponOutOfAction);
  EXPECT_EQ(gun.loadedKind, 0);  // still loaded from the rolled rounds
  EXPECT_EQ(tank.mounts[1].mountAmmo[0][0], 19);
  // Mount 0 has its gun at position 1, so position 0 stays empty.
  EXPECT_EQ(tank.mounts[0].mountWeapon[0], -1);

  // Nothing was knocked out, so no mark has to be written and no operation is passed.
  ASSERT_EQ(StoreSurvivingVehicles(0, &f, 0, nullptr), 1);
  EXPECT_EQ(f.vehicleCount, 1);
  EXPECT_EQ(f.vehicles[0].record.weaponLost[1][0], 1);
  // Only the main gun is stored as lost. The hull gun must not pick up the flag.
  EXPECT_EQ(f.vehicles[0].record.weaponLost[0][1], 0);
  EXPECT_EQ(f.vehicles[0].record.stopped, 1);
}

// Damage is a set of bits: 0x01 minor, 0x02 immobilised, 0x04 abandoned and 0x08 destroyed.
// Abandoned alone loses the vehicle, but with the immobilised bit, 0x06, it is kept unless it is
// an aircraft. The destroyed bit loses it in any case, as 0x0A shows.
TEST_F(RosterTest, ImmobilisedVehiclesAreKeptUnlessKnockedOutOrAircraft) {
  const struct {
    const char* what;
    int damage, vehicleClass, state;
    bool kept;
    int immobilised, stopped;
  } rows[] = {
      {"sound", 0x00, 1, 0, true, 0, 0},
      {"minor damage", 0x01, 1, 0, true, 0, 0},
      {"immobilised only", 0x02, 1, 0, true, 1, 0},
      {"stuck", 0x02, 1, 3, true, 0, 1},
      {"abandoned and immobilised", 0x06, 1, 0, true, 1, 0},
      {"abandoned and immobilised aircraft", 0x06, 6, 0, false, 0, 0},
      {"abandoned only", 0x04, 1, 0, false, 0, 0},
      {"destroyed and immobilised", 0x0A, 1, 0, false, 0, 0},
      {"off the battle", 0x00, 1, 4, false, 0, 0},
  };
  for (const auto& r : rows) {
    ForceBlock f = CrewedTank();
    ASSERT_EQ(Build(0, f), 1) << r.what;
    VehicleTypes[kTank].vehicleClass = r.vehicleClass;
    V(0, 0).damage = static_cast<uint8_t>(r.damage);
    V(0, 0).state = r.state;
    ASSERT_EQ(StoreSurvivingVehicles(0, &f, 0, nullptr), 1) << r.what;
    // The type table is shared by all rows, so the class is put back before the second build below
    // and before the next row.
    VehicleTypes[kTank].vehicleClass = 1;
    EXPECT_EQ(f.vehicleCount, r.kept ? 1 : 0) << r.what;
    EXPECT_EQ(f.vehicles[0].record.type, r.kept ? kTank : -1) << r.what;
    EXPECT_EQ(f.vehicles[0].record.immobilised, r.immobilised) << r.what;
    // Damage 0x02 is stored as stopped when the state is 3 and as immobilised otherwise, never as
    // both.
    EXPECT_EQ(f.vehicles[0].record.stopped, r.stopped) << r.what;
    FreeBattleData();
    InstallOpenMap(12, 12);
    // A vehicle that was not kept leaves nothing to start the next battle with.
    if (!r.kept) continue;
    // The next battle starts it as it ended.
    ASSERT_EQ(Build(0, f), 1) << r.what;
    // Only the immobilised bit carries over. The row with 0x06 starts again at 0x02, and minor
    // damage is gone.
    EXPECT_EQ(V(0, 0).damage, r.immobilised || r.stopped ? kDamageImmobilised : 0) << r.what;
    EXPECT_EQ(V(0, 0).state, r.stopped ? 3 : 0) << r.what;
    // The second build filled the rosters and the pool again, so both are freed once more before
    // the next row.
    FreeBattleData();
    InstallOpenMap(12, 12);
  }
}

TEST_F(RosterTest, TheExtraVehicleIsTheSidesAircraftOrNone) {
  ForceBlock f = EmptyForce(1);
  AddSoldier(f, 0, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0});
  // The force has no vehicles, so the extra one takes index 0.
  ASSERT_EQ(Build(1, f, 128, 1), 1);
  ASSERT_EQ(Sides[1].vehicleCount, 1);
  EXPECT_EQ(V(1, 0).forceData.type, kAxisPlane);
  EXPECT_EQ(ExtraVehicleIndex[1], 0);
  const WeaponInstance& bomb = WeaponPool[V(1, 0).mounts[0].mountWeapon[0]];
  EXPECT_EQ(bomb.weaponType, kBomb);
  EXPECT_EQ(bomb.loadedKind, 255);  // no ammunition

  // Without an aircraft type of the side, type 255 is no aircraft at all.
  FreeBattleData();
  // Both planes now belong to nation 0, which leaves side 1 without one.
  VehicleTypes[kAxisPlane].nation = 0;
  ForceBlock g = EmptyForce(1);
  AddSoldier(g, 0, kRifleman, 0);
  AddTeam(g, 0, kSquad, {0});
  ASSERT_EQ(Build(1, g, 128, 1), 1);
  // The lookup finds no plane, so the side gets neither a typed vehicle nor a bomb, and no extra
  // vehicle index.
  EXPECT_EQ(V(1, 0).forceData.type, -1);
  EXPECT_EQ(V(1, 0).mounts[0].mountWeapon[0], -1);
  EXPECT_EQ(ExtraVehicleIndex[1], -1);
}

TEST_F(RosterTest, FreeBattleDataCanRunTwice) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0});
  ASSERT_EQ(Build(0, f), 1);
  FreeBattleData();
  EXPECT_TRUE(Sides[0].soldiers.empty());
  EXPECT_TRUE(WeaponPool.empty());
  EXPECT_TRUE(MapTiles.empty());
  // Everything is already empty here. Tests that free the data themselves rely on this, since
  // TearDown frees it once more.
  FreeBattleData();
  EXPECT_EQ(Sides[0].teamCount, 0);
}

}  // namespace
}  // namespace hf4::test
