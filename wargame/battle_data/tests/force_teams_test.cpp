// Force teams between battles, values, ratings and status codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/trace.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/value_scales.h"

namespace hf4::test {
namespace {

// Ratings 0 to 5 must survive the trip to an attribute and back. The rows below come in pairs on
// either side of each step: 162 is still rating 0 and 163 is rating 1, and the further steps fall
// at 215, 257, 299 and 351. Moving a step by one point in either direction fails a row.
TEST(RatingTest, RatingsAndAttributesMeetAtTheBoundaries) {
  for (int r = 0; r <= 5; ++r) EXPECT_EQ(AttributeRating(RatingToAttribute(r)), r) << r;
  // A rating outside 0 to 5 is not an error: 6 and -1 both come back as the attribute 511.
  EXPECT_EQ(RatingToAttribute(6), 511);
  EXPECT_EQ(RatingToAttribute(-1), 511);
  const struct {
    int32_t value;
    int rating;
  } rows[] = {{162, 0}, {163, 1}, {214, 1}, {215, 2}, {256, 2}, {257, 3}, {298, 3}, {299, 4}, {350, 4}, {351, 5}};
  for (const auto& r : rows) EXPECT_EQ(AttributeRating(r.value), r.rating) << r.value;
}

TEST_F(RosterTest, ValuesFollowTheWorkedExamples) {
  // Kind 0, byte 120 set, value 112 not 1: (10 x 1.5 + 5) x 0.8 + 0.5 = 16.5.
  TeamTypes[0][kSquad].kind = 0;
  EXPECT_EQ(CombineTeamValue(0, kSquad, 60, 40), 16);
  TeamTypes[0][kSquad].regularFlag = 0;  // x 0.85
  // The 20 is 10 x 1.5 + 5 from the first case. 20 x 0.85 x 0.8 + 0.5 gives 14.1, and the cast
  // cuts it to 14, so adding the half and cutting rounds to nearest.
  EXPECT_EQ(CombineTeamValue(0, kSquad, 60, 40), static_cast<int>(20 * 0.85 * 0.8 + 0.5));
  // The regular flag is still 0 here, so both factors apply: 20 x 0.85 x 1.1 x 0.8 + 0.5 is 15.46,
  // cut to 15.
  TeamTypes[0][kSquad].valueBonus = 1;   // and x 1.1
  EXPECT_EQ(CombineTeamValue(0, kSquad, 60, 40), static_cast<int>(20 * 0.85 * 1.1 * 0.8 + 0.5));
  // Base 30, category 9, post 4, rating 5: (30 + 45 + 30) x 15 / 15 = 105.
  TeamTypes[0][kMgTeam].category = 9;
  EXPECT_EQ(SoldierValue(0, kMgTeam, kRifleman, 4, 400, 400, 0), 105);
  // Rating 0 and no bonus: 30 x 10 / 15.
  EXPECT_EQ(SoldierValue(0, kSquad, kRifleman, 0, 100, 100, 0), 20);
  // The penalty lowers morale to at most half: (300 + 200) / 2 = 250, rating 2.
  EXPECT_EQ(SoldierValue(0, kSquad, kRifleman, 0, 300, 400, 10), 30 * 12 / 15);
  // Soldier type 255 stands for nobody and is worth 0 whatever his attributes are.
  EXPECT_EQ(SoldierValue(0, kSquad, 255, 0, 300, 400, 0), 0);
}

// Valuing a team also tidies it. TeamValue writes to the force block it is given, clearing members
// in slots the team type lacks, so callers cannot treat it as a pure query.
TEST_F(RosterTest, TeamValueMarksWeakenedTeamsAndDropsStrayMembers) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2, 0, 100, 100);
  AddSoldier(f, 1, kCrewman, 2, 0, 100, 100);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0, 1}, 0);
  // Soldier 1 already sits in slot 1. If this second mention were counted, the men's share would
  // be three soldiers instead of the two expected below.
  f.teams[0].record.member[6] = 1;  // a slot the crew type does not have
  bool weakened = false;
  const int16_t value = TeamValue(0, &f, 0, &weakened);
  EXPECT_TRUE(weakened);  // slots 2 and 3 are empty
  EXPECT_EQ(f.teams[0].record.member[6], -1);
  const int men = 2 * SoldierValue(0, kTankCrew, kCrewman, 2, 100, 100, 0);
  EXPECT_EQ(value, CombineTeamValue(0, kTankCrew, men, 300));
  // Immobilising the vehicle takes 30 off its 300 and leaves the men's share alone. The weakened
  // flag is optional, so this call passes none.
  f.vehicles[0].record.immobilised = 1;
  EXPECT_EQ(TeamValue(0, &f, 0, nullptr), CombineTeamValue(0, kTankCrew, men, 300 - 30));
}

TEST_F(RosterTest, SortingKeepsSlotsAndSoldiersInStep) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 0, 1);
  AddSoldier(f, 1, kRifleman, 0, 5);
  AddTeam(f, 0, kSquad, {});
  // The members are written straight into the record with gaps at slots 0, 1 and 3, so each
  // soldier's forceSlot has to be set by hand to match. Slot and soldier point at each other, and
  // the sort must move both ends together.
  f.teams[0].record.member[2] = 0;
  f.teams[0].record.member[4] = 1;
  f.soldiers[0].data.forceSlot = 2;
  f.soldiers[1].data.forceSlot = 4;
  SortForceTeamSlots(0, &f, 0);
  // The soldier added with 5 goes ahead of the one added with 1, although he came from the later
  // slot. The pair closes up to slots 0 and 1, and the loop below checks that no old place still
  // names a soldier.
  EXPECT_EQ(f.teams[0].record.member[0], 1);
  EXPECT_EQ(f.teams[0].record.member[1], 0);
  EXPECT_EQ(f.soldiers[1].data.forceSlot, 0);
  EXPECT_EQ(f.soldiers[0].data.forceSlot, 1);
  for (int j = 2; j < 10; ++j) EXPECT_EQ(f.teams[0].record.member[j], -1);
  // The squad's slot 0 is the leader post 4, slot 1 post 1.
  EXPECT_EQ(f.soldiers[1].data.crewRole, 3);
  EXPECT_EQ(f.soldiers[0].data.crewRole, 2);
  EXPECT_EQ(f.teams[0].record.meanExperience, 200);
}

TEST_F(RosterTest, EquipmentSummaryHoldsSixTypesAtMost) {
  // Weapon types 8 to 19 share class 11 except type 15, which gets class 3. That one different
  // class is what lets it push its way into a full summary further down.
  WeaponTypes.resize(20);
  for (int i = 8; i < 20; ++i) WeaponTypes[i].weaponClass = 11;
  WeaponTypes[15].weaponClass = 3;
  SoldierTypes.resize(12);
  for (int t = 5; t < 12; ++t) {
    SoldierTypes[t] = SoldierType{};
    // Soldier types 5 to 11 carry weapon types 8 to 14, one each, which makes seven weapon types
    // for six places. 255 marks an empty weapon place.
    SoldierTypes[t].weaponType = {static_cast<uint8_t>(3 + t), 255, 255, 255};
  }
  SoldierTypes[5].ammoAllowance[3][1] = 100;
  ForceBlock f = EmptyForce(0);
  for (int i = 0; i < 7; ++i) AddSoldier(f, i, 5 + i, 0);
  AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5, 6});
  EquipmentSummary s;
  ForceTeamEquipmentSummary(0, &f, &s, 1);
  // Types 8..13 fill the places; 14 (class 11) is dropped.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.weaponType[i], 8 + i);
    EXPECT_EQ(s.count[i], 1);
  }
  // With the last argument 1 the allowance is scaled by 77/128 in whole numbers: 7700 / 128 gives
  // 60. With 3, as in the second call, the full 100 is counted.
  EXPECT_EQ(s.ammoTotal[0], 100 * 77 / 128);
  // A seventh type of another class replaces the first class-11 place.
  SoldierTypes.resize(13);
  SoldierTypes[12] = SoldierType{};
  SoldierTypes[12].weaponType = {15, 255, 255, 255};
  f.soldiers[6].data.soldierType = 12;
  ForceTeamEquipmentSummary(0, &f, &s, 3);
  // Type 15 takes place 0 from type 8 and starts its own count at 1, while type 9 stays in place
  // 1. The ammunition total still holds the first soldier's 100, so losing a weapon's place does
  // not take away its carrier's rounds.
  EXPECT_EQ(s.weaponType[0], 15);
  EXPECT_EQ(s.count[0], 1);
  EXPECT_EQ(s.weaponType[1], 9);
  EXPECT_EQ(s.ammoTotal[0], 100);
}

TEST_F(RosterTest, NewSoldiersAreNamedFromTheNationsList) {
  // Without the data folders set up the base data path is empty: the name
  // list is read from the working folder.
  const InTempFolder work;
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before any name is read. The first line is the count. A tab ends a name, so the first entry is
  // just "Able", and the long entry is there to be cut to 25 characters.
  std::ofstream("USNames.txt", std::ios::binary)
      << "5\r\nAble\tx\r\nBaker\r\nCharlie Charlie Charlie Charlie\r\nDog\r\nEasy\r\n";
  ResetUsedSoldierNames();
  // Five names serve six men, so at least one name repeats. The test therefore checks that each
  // name comes from the list, not that the names differ.
  std::set<std::string> names;
  ForceBlock f = EmptyForce(0);
  AddTeam(f, 0, kSquad, {});
  // The result is 1 when men were added and 0 when the team was already full, as the second refill
  // below shows.
  ASSERT_EQ(RefillForceTeam(0, &f, 2, 3, 0), 1);

  EXPECT_EQ(f.soldierCount, 6);
  for (int j = 0; j < 6; ++j) {
    const int m = f.teams[0].record.member[j];
    ASSERT_GE(m, 0);
    const SoldierData& d = f.soldiers[m].data;
    EXPECT_EQ(d.forceSlot, j);
    EXPECT_EQ(d.soldierType, j == 5 ? kGunner : kRifleman);  // the squad's machine gunner last
    EXPECT_EQ(d.health, 1);
    EXPECT_LE(std::strlen(d.name.data()), 25u);
    names.insert(d.name.data());
  }
  for (const std::string& n : names)
    EXPECT_TRUE(n == "Able" || n == "Baker" || n == "Charlie Charlie Charlie C" || n == "Dog" ||
                n == "Easy")
        << n;
  // The leader (post 4, entry 0) has rank code 7 and its bonus of 120.
  const SoldierData& leader = f.soldiers[f.teams[0].record.member[0]].data;
  EXPECT_EQ(leader.post, 4);
  EXPECT_EQ(leader.rank, 7);
  EXPECT_EQ(leader.crewRole, 3);
  // A second refill finds nothing to fill.
  EXPECT_EQ(RefillForceTeam(0, &f, 2, 3, 0), 0);
  // Removing the team moves or frees every man.
  EXPECT_EQ(RemoveForceTeam(0, &f), 1);
  EXPECT_EQ(f.teams[0].record.teamType, -1);
  // There is no other team to take the six men, so all of them are freed and both counts fall back
  // to 0.
  EXPECT_EQ(f.soldierCount, 0);
  EXPECT_EQ(f.teamCount, 0);
}

// A name given out in this operation is drawn again once, and the second
// draw stands whatever it gives; each nation keeps its own marks.
TEST_F(RosterTest, AUsedNameIsRedrawnOnce) {
  const InTempFolder work;
  for (const char* file : {"USNames.txt", "GENames.txt"})
    std::ofstream(file, std::ios::binary) << "2\r\nAble\r\nBaker\r\n";
  // Names are drawn as line numbers from 1, so index 0 is only a filler that keeps the array in
  // step with the draw.
  const char* const kNames[] = {"", "Able", "Baker"};
  // A generator state whose next draw picks `line`.
  auto stateDrawing = [](int line) {
    // This tries generator states upward from 1 and returns the one set before the matching draw.
    // The search itself moves the generator on, so pick sets the state again before it draws.
    for (int32_t state = 1;; ++state) {
      SetRandomState(state);
      if (RandomNumber() % 2 + 1 == line) return state;
    }
  };
  auto pick = [&](int nation, int32_t state) {
    SetRandomState(state);
    SoldierData d;
    InitSoldierData(&d);
    PickSoldierName(nation, &d);
    return std::string(d.name.data());
  };
  // Steps a state forward without touching the generator. Comparing the result with RandomState()
  // after a pick shows exactly how many draws the pick used: one for an unused name, two for a
  // used one.
  auto after = [](int32_t state, int draws) {
    for (int i = 0; i < draws; ++i) state = NextRandomState(state);
    return state;
  };

  ResetUsedSoldierNames();
  const int32_t able = stateDrawing(1);
  EXPECT_EQ(pick(0, able), "Able");
  EXPECT_EQ(RandomState(), after(able, 1));
  // Able is used now: a draw of it is drawn again, and the second draw
  // stands even when it is Able once more.
  for (int32_t state = 1; state < 40; ++state) {
    SetRandomState(state);
    // Only states whose first draw is Able are of interest, since Able is known to be used. Baker
    // may become used as well during this loop, but that changes nothing, because the second draw
    // is not checked again.
    if (RandomNumber() % 2 + 1 != 1) continue;
    const int second = RandomNumber() % 2 + 1;
    EXPECT_EQ(pick(0, state), kNames[second]) << state;
    EXPECT_EQ(RandomState(), after(state, 2)) << state;
  }
  // The other nation's list has nothing used; a new operation clears all.
  EXPECT_EQ(pick(5, able), "Able");
  EXPECT_EQ(RandomState(), after(able, 1));
  ResetUsedSoldierNames();
  EXPECT_EQ(pick(0, able), "Able");
  EXPECT_EQ(RandomState(), after(able, 1));
}

// The damaged lists run inside EXPECT_EXIT, which takes the program's exit in a child process and
// looks for the message on standard error. In the last list each entry starts with a tab, and
// since a tab ends a name, whichever line is drawn is empty.
TEST_F(RosterTest, ANameListWithoutNamesKeepsUnknownOrTakesTheErrorPath) {
  const InTempFolder work;  // the base data path is empty here
  auto pick = [](const char* list) {
    std::ofstream("GENames.txt", std::ios::binary) << list;
    SoldierData d;
    InitSoldierData(&d);
    // The name starts as "Old", so finding "Unknown" afterwards proves that PickSoldierName wrote
    // it and did not just leave the earlier text alone.
    std::snprintf(d.name.data(), d.name.size(), "Old");
    PickSoldierName(5, &d);
    return std::string(d.name.data());
  };
  // A count of none (or less) keeps "Unknown" without reading on.
  EXPECT_EQ(pick("0\r\nAble\r\n"), "Unknown");
  EXPECT_EQ(pick("-3\r\nAble\r\n"), "Unknown");
  // A list that promises names it does not hold, or whose drawn name is
  // empty, is damaged: the data error names the file.
  for (const char* list : {"5\r\n", "5\r\n\r\nAble\r\nBaker\r\n", "3\r\n\tAble\r\n\tBaker\r\n\tDog\r\n"})
    EXPECT_EXIT(
        {
          SetTraceTarget("-");
          pick(list);
        },
        ::testing::ExitedWithCode(kFailureExitCode), "A value in \"GENames\\.txt\" is out of range")
        << list;
}

// A squad of a leader and one rifleman.
ForceBlock LeaderAndRifleman() {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5);
  AddSoldier(f, 1, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0, 1});
  return f;
}

// The codes come from an ordered chain of rules, so the rows that set two conditions at once fix
// the order: dead wins over stunned, stunned over having left, and surrendering over routed.
// Reordering the rules changes these answers.
TEST_F(RosterTest, StatusCodesTakeTheFirstRuleThatApplies) {
  ForceBlock f = LeaderAndRifleman();
  ASSERT_EQ(Build(0, f), 1);
  Soldier& s = S(0, 1);
  struct Row {
    const char* what;
    // The lambdas capture nothing, which is what lets them convert to plain function pointers. A
    // row can change only the soldier it is given and global data.
    void (*set)(Soldier&);
    int code;
  };
  const Row rows[] = {
      {"dead and stunned", [](Soldier& x) { x.healthState = 4; x.suppressionState = 5; }, 1},
      {"stunned", [](Soldier& x) { x.suppressionState = 5; x.status = 7; }, 0},
      {"left, panicky", [](Soldier& x) { x.status = 7; x.moraleState = 2; x.handAction.code = 13; }, 39},
      {"left", [](Soldier& x) { x.status = 7; }, 38},
      {"surrendering and routed", [](Soldier& x) { x.handAction.code = 13; x.moraleState = 1; }, 3},
      {"routed", [](Soldier& x) { x.moraleState = 1; }, 2},
      {"panicky", [](Soldier& x) { x.moraleState = 2; }, 13},
      {"moving and broken", [](Soldier& x) { x.legAction.code = 20; x.moraleState = 3; }, 16},
      {"moving and rushing", [](Soldier& x) { x.legAction.code = 20; x.rushFlag = 1; }, 34},
      {"moving", [](Soldier& x) { x.legAction.code = 20; }, 31},
      {"smoke", [](Soldier& x) { x.ammoKind = 3; x.handAction.code = 12; }, 35},
      {"aiming", [](Soldier& x) { x.fireInfo = 1; }, 4},
      {"reloading", [](Soldier& x) { x.fireInfo = 2; x.handAction.code = 15; }, 55},
      {"no LOS", [](Soldier& x) { x.fireInfo = 8; }, 9},
      {"fire info 27", [](Soldier& x) { x.fireInfo = 27; }, 28},
      {"ambushing", [](Soldier& x) { x.fireInfo = 14; }, 15},
      {"unknown info", [](Soldier& x) { x.fireInfo = 99; }, 15},
  };
  const Soldier base = s;
  for (const Row& r : rows) {
    // Each row starts from the untouched copy, so a state set by one row cannot trigger an earlier
    // rule in the next.
    s = base;
    r.set(s);
    EXPECT_EQ(COM_SoldierStatusCode(&s, &T(0, 0)), r.code) << r.what;
  }
  s = base;
  T(0, 0).state = 1;
  // A soldier asked about without a team gets a code of his own, 57, while the same soldier with
  // his team in state 1 gets 15.
  EXPECT_EQ(COM_SoldierStatusCode(&s, nullptr), 57);
  EXPECT_EQ(COM_SoldierStatusCode(&s, &T(0, 0)), 15);

  Team& t = T(0, 0);
  t.state = 4;
  EXPECT_EQ(COM_TeamStatusCode(&t), 39);  // outside its exit zone
  t.state = 0;
  t.firstOrder = 1;
  t.givenOrder.code = 14;
  t.currentOrder.code = 14;
  EXPECT_EQ(COM_TeamStatusCode(&t), 5);
  t.automaticOrder = 1;
  EXPECT_EQ(COM_TeamStatusCode(&t), 46);
  // Order 1 gives 8 by itself. The given order 14, the first-order flag and the automatic flag are
  // all still set from the steps above and do not alter it.
  t.currentOrder.code = 1;
  EXPECT_EQ(COM_TeamStatusCode(&t), 8);
}

TEST_F(RosterTest, SoldierStatusCodesByOrderHandActionAndFireInfo) {
  ForceBlock f = LeaderAndRifleman();
  ASSERT_EQ(Build(0, f), 1);
  Soldier& s = S(0, 1);
  Team& t = T(0, 0);
  struct Row {
    const char* what;
    void (*set)(Soldier&, Team&);
    int code;
  };
  // Many fire info values give a code one higher, such as 8 to 9 and 28 to 29, but others do not:
  // 1 gives 4, 5 gives 7 and 3 gives 56. Hand action 16 gives 21 only with a whole weapon in the
  // chosen slot; with a broken or absent one the fire info decides. Loading turns from 4 to 55
  // when the duration goes from 8 to 9.
  const Row rows[] = {
      {"moving, ordered to move, aiming", [](Soldier& x, Team& y) { x.legAction.code = 20; y.currentOrder.code = 13; x.handAction.code = 11; }, 34},
      {"running, loading", [](Soldier& x, Team& y) { x.legAction.code = 21; y.currentOrder.code = 15; x.handAction.code = 14; }, 34},
      {"running", [](Soldier& x, Team& y) { x.legAction.code = 21; y.currentOrder.code = 15; }, 32},
      {"running under fire", [](Soldier& x, Team& y) { x.legAction.code = 21; y.currentOrder.code = 15; y.firedOnDirections = 4; }, 33},
      {"moving", [](Soldier& x, Team& y) { x.legAction.code = 20; y.currentOrder.code = 13; }, 18},
      {"sneaking prone", [](Soldier& x, Team& y) { x.legAction.code = 19; y.currentOrder.code = 10; x.stance = 0; }, 12},
      {"sneaking crouched", [](Soldier& x, Team& y) { x.legAction.code = 19; y.currentOrder.code = 10; x.stance = 1; }, 18},
      {"driving", [](Soldier& x, Team&) { x.handAction.code = 17; }, 36},
      {"rotating", [](Soldier& x, Team&) { x.handAction.code = 18; }, 37},
      {"repairing", [](Soldier& x, Team&) { x.handAction.code = 16; x.weaponSlot = 0; }, 21},
      {"repairing a broken weapon", [](Soldier& x, Team&) { x.handAction.code = 16; x.weaponSlot = 0; WeaponPool[x.weapon[0]].flags |= kWeaponBroken; x.fireInfo = 4; }, 5},
      {"repairing without a weapon", [](Soldier& x, Team&) { x.handAction.code = 16; x.weaponSlot = 1; x.fireInfo = 6; }, 6},
      {"loading a long time", [](Soldier& x, Team&) { x.fireInfo = 2; x.handAction.duration = 9; }, 55},
      {"loading", [](Soldier& x, Team&) { x.fireInfo = 2; x.handAction.duration = 8; }, 4},
      {"assisting", [](Soldier& x, Team&) { x.fireInfo = 3; }, 56},
      {"firing area", [](Soldier& x, Team&) { x.fireInfo = 5; }, 7},
      {"resting", [](Soldier& x, Team&) { x.fireInfo = 7; }, 8},
      {"suppressed", [](Soldier& x, Team&) { x.fireInfo = 13; }, 14},
      {"hiding", [](Soldier& x, Team&) { x.fireInfo = 15; }, 16},
      {"no weapon", [](Soldier& x, Team&) { x.fireInfo = 19; }, 20},
      {"fixing", [](Soldier& x, Team&) { x.fireInfo = 20; }, 40},
      {"open ground", [](Soldier& x, Team&) { x.fireInfo = 21; }, 22},
      {"weapon lost", [](Soldier& x, Team&) { x.fireInfo = 25; }, 26},
      {"no ammunition, none left", [](Soldier& x, Team&) {
         // The soldier counts as out of ammunition only when the rounds he carries, the rounds in
         // the weapon and the chambered round are all gone. The next row puts back his carried
         // rounds but leaves the weapon empty, and that is enough to turn code 27 into 24.
         x.fireInfo = 26;
         for (auto& row : x.ammo) for (int16_t& n : row) n = 0;
         WeaponInstance& w = WeaponPool[size_t(x.weapon[0])];
         w.rounds = 0;
         w.flags &= ~kWeaponChambered;
       }, 27},
      {"no ammunition, some left", [](Soldier& x, Team&) { x.fireInfo = 26; }, 24},
      {"steep angle", [](Soldier& x, Team&) { x.fireInfo = 28; }, 29},
      {"fire info 29", [](Soldier& x, Team&) { x.fireInfo = 29; }, 30},
  };
  const Soldier soldierBase = s;
  const Team teamBase = t;
  for (const Row& r : rows) {
    s = soldierBase;
    t = teamBase;
    // The broken flag lives in the weapon pool, which the soldier and team copies do not cover.
    // Without this line the row that breaks the weapon would affect the rows after it.
    WeaponPool[s.weapon[0]].flags &= ~kWeaponBroken;
    r.set(s, t);
    EXPECT_EQ(COM_SoldierStatusCode(&s, &t), r.code) << r.what;
  }
}

TEST_F(RosterTest, TeamStatusCodesByStateAndOrders) {
  ForceBlock f = LeaderAndRifleman();
  ASSERT_EQ(Build(0, f), 1);
  Team& t = T(0, 0);
  struct Row {
    const char* what;
    int state, current, given, first, automatic;
    int code;
  };
  // States 2, 3 and 5 decide the code before any order. Otherwise an order counts as fresh when it
  // equals the given order and the first-order flag is set. Current order 11 shows the pattern:
  // given 11 yields 43, or 44 with the automatic flag, while given 13 yields 42 and given 4 yields
  // 45.
  const Row rows[] = {
      {"prisoners", 2, 0, 0, 0, 0, 53},
      {"abandoned vehicle", 3, 0, 0, 0, 0, 58},
      {"destroyed foot team", 5, 0, 0, 0, 0, 54},
      {"resting", 0, 1, 0, 0, 0, 8},
      {"routing", 0, 2, 0, 0, 0, 16},
      {"breaking", 0, 3, 0, 0, 0, 16},
      {"taking cover", 0, 5, 0, 0, 0, 16},
      {"assaulting", 0, 16, 14, 1, 0, 34},
      {"hiding, defending", 0, 11, 4, 1, 0, 45},
      {"hiding, fresh own order", 0, 4, 4, 1, 1, 16},
      {"hiding, fresh", 0, 12, 12, 1, 0, 15},
      {"hiding on its own", 0, 4, 13, 1, 0, 41},
      {"hiding, not fresh", 0, 4, 4, 0, 0, 41},
      {"defending, fresh own order", 0, 11, 11, 1, 1, 44},
      {"defending, fresh", 0, 11, 11, 1, 0, 43},
      {"defending on its own", 0, 11, 13, 1, 0, 42},
      {"smoke, fresh", 0, 7, 7, 1, 0, 35},
      {"smoke, own order", 0, 7, 7, 1, 1, 47},
      {"sneaking, fresh", 0, 10, 10, 1, 0, 51},
      {"sneaking", 0, 10, 10, 0, 0, 52},
      {"moving, fresh", 0, 13, 13, 1, 0, 18},
      {"moving", 0, 13, 13, 0, 1, 48},
      {"running, fresh", 0, 15, 15, 1, 0, 49},
      {"running", 0, 15, 15, 0, 0, 50},
      {"no order", 0, 0, 0, 0, 0, 42},
      {"observing, own order", 0, 6, 6, 1, 1, 44},
      {"observing", 0, 6, 6, 1, 0, 43},
  };
  const Team base = t;
  for (const Row& r : rows) {
    t = base;
    t.state = r.state;
    t.currentOrder.code = static_cast<decltype(t.currentOrder.code)>(r.current);
    t.givenOrder.code = static_cast<decltype(t.givenOrder.code)>(r.given);
    t.firstOrder = static_cast<uint8_t>(r.first);
    t.automaticOrder = static_cast<uint8_t>(r.automatic);
    EXPECT_EQ(COM_TeamStatusCode(&t), r.code) << r.what;
  }
  t = base;
  t.state = 5;
  t.kind = 22;
  t.forceData.vehicle = 0;
  // State 5 alone gives 54 for a foot team, as in the table. Kind 22 together with a vehicle turns
  // it into 59.
  EXPECT_EQ(COM_TeamStatusCode(&t), 59);  // a destroyed vehicle crew

  // A small team shows what its crew-weapon holder is busy with, when that
  // is one of the working codes; otherwise the order code stands.
  struct GunnerRow {
    const char* what;
    int fireInfo, menCount, status;
    int code;
  };
  // Code 42 is what the base team shows with no order, so it marks the rows where the gunner is
  // ignored: his own code is not a working one, the team has five men, or he has left (status 7).
  const GunnerRow gunnerRows[] = {
      {"aiming", 1, 2, 0, 4},
      {"open ground", 21, 2, 0, 22},
      {"ambushing", 14, 2, 0, 42},
      {"aiming in a team of five", 1, 5, 0, 42},
      {"aiming, gone", 1, 2, 7, 42},
  };
  for (const GunnerRow& r : gunnerRows) {
    t = base;
    // The soldier is not restored from a copy in this loop, so every row has to write both his
    // status and his fire info.
    S(0, 1).status = r.status;
    S(0, 1).fireInfo = r.fireInfo;
    t.gunner = 1;
    t.menCount = static_cast<int16_t>(r.menCount);
    EXPECT_EQ(COM_TeamStatusCode(&t), r.code) << r.what;
  }
}

// A new soldier's values from his post, rank code and levels; nation -1
// has no name list, so only the attribute draws take random numbers.
TEST_F(RosterTest, NewSoldiersTakeTheirValuesFromPostRankAndLevels) {
  struct Row {
    const char* what;
    int post, soldierType, rankCode, level1, level2;
    int rank, crewRole, bonus, experienceAdd;
  };
  // The bonus follows the post and the rank code: 120, 80 and 45 for the leading posts, and 30 for
  // a plain rifleman of rank 3. Crew-weapon men get no bonus, but their experience changes by 50
  // with a weapon and by -20 without one.
  const Row rows[] = {
      {"leader", 4, kRifleman, 7, 2, 3, 7, 3, 120, 0},
      {"second in command", 1, kRifleman, 3, 1, 1, 3, 2, 80, 0},
      {"team leader", 5, kRifleman, 3, 0, 5, 3, 2, 80, 0},
      {"assistant leader", 3, kRifleman, 2, 4, 0, 2, 1, 45, 0},
      {"crew-weapon man with a weapon", 2, kGunner, 0, 2, 2, 0, 0, 0, 50},
      {"crew-weapon man without one", 2, kCrewman, 0, 2, 2, 0, 0, 0, -20},
      {"rifleman of rank 3", 0, kRifleman, 3, 3, 3, 3, 0, 30, 0},
  };
  for (const Row& r : rows) {
    SetRandomState(99);
    // The draws are taken first and the generator is then set back to the same state, so the call
    // uses exactly these numbers. Their order matters: physical is drawn before intelligence.
    const int physicalDraw = RandomNumber() % 100;
    const int intelligenceDraw = RandomNumber() % 100;
    SetRandomState(99);
    SoldierData d;
    InitSoldierData(&d);
    InitNewSoldier(&d, -1, r.post, r.soldierType, r.rankCode, r.level1, r.level2, 0);
    EXPECT_EQ(d.rank, r.rank) << r.what;
    EXPECT_EQ(d.crewRole, r.crewRole) << r.what;
    EXPECT_EQ(d.post, r.post) << r.what;
    EXPECT_EQ(d.soldierType, r.soldierType) << r.what;
    EXPECT_EQ(d.health, 1) << r.what;
    EXPECT_STREQ(d.name.data(), "Unknown") << r.what;
    EXPECT_EQ(d.physical, MoraleAdd(physicalDraw + 200, 20 * (r.level1 + r.level2))) << r.what;
    // For the leader with levels 2 and 3 the addition is 120 + 50 + 60 = 230. Level 1 weighs 25
    // here and level 2 weighs 20, whereas physical weighs both at 20 and takes no bonus.
    EXPECT_EQ(d.attrI, MoraleAdd(intelligenceDraw + 150, r.bonus + 25 * r.level1 + 20 * r.level2)) << r.what;
    const int32_t experience =
        MoraleAdd(MoraleAdd(RatingToAttribute(r.level1), r.experienceAdd), r.bonus);
    const int32_t baseMorale = MoraleAdd(RatingToAttribute(r.level2), r.bonus);
    EXPECT_EQ(d.experience, experience) << r.what;
    EXPECT_EQ(d.baseMorale, baseMorale) << r.what;
    EXPECT_EQ(d.leadership, MoraleAdd((experience + baseMorale) / 3, 2 * r.bonus)) << r.what;
  }

  // Levels outside 0..5 are drawn (level 1 first), then the rank's
  // variation, then the attributes.
  SetRandomState(7);
  // Braced initialisers are evaluated from left to right, so the array holds the draws in the
  // order the function makes them: level 1, level 2, then the rank.
  const int draws[] = {RandomNumber() % 7, RandomNumber() % 7, RandomNumber() % 3};
  // Seven draws map onto levels 1 to 5, with two places each for 2 and 3. Level 0 is never drawn;
  // it can only be asked for.
  static constexpr int kLevelOfDraw[7] = {1, 2, 2, 3, 3, 4, 5};
  SetRandomState(7);
  SoldierData d;
  InitSoldierData(&d);
  // Levels -1 and 6 both lie outside the range, so both are drawn. The generator is set back to 7
  // before the next call because this one has already used some numbers.
  InitNewSoldier(&d, -1, 0, kRifleman, 2, -1, 6, 0);
  EXPECT_EQ(d.rank, 2);  // no variation without randomize
  InitSoldierData(&d);
  SetRandomState(7);
  InitNewSoldier(&d, -1, 0, kRifleman, 2, -1, 6, 1);
  const int level1 = kLevelOfDraw[draws[0]], level2 = kLevelOfDraw[draws[1]];
  // With randomize on, a rank code of 2 ends up between 2 and 4.
  EXPECT_EQ(d.rank, 2 + draws[2]);
  EXPECT_GE(d.physical, MoraleAdd(200, 20 * (level1 + level2)));
  EXPECT_LE(d.physical, MoraleAdd(299, 20 * (level1 + level2)));
  // High rank codes vary by at most one and never pass 9.
  for (int seed = 1; seed < 20; ++seed) {
    SetRandomState(seed);
    InitNewSoldier(&d, -1, 0, kRifleman, 9, 2, 2, 1);
    EXPECT_EQ(d.rank, 9);
    SetRandomState(seed);
    InitNewSoldier(&d, -1, 0, kRifleman, 5, 2, 2, 1);
    EXPECT_GE(d.rank, 5);
    EXPECT_LE(d.rank, 6);
  }
}

TEST_F(RosterTest, ForceSoldiersTakeRankCodesByPost) {
  const struct {
    int post, rank;
  } rows[] = {{1, 3}, {5, 3}, {3, 2}, {4, 4}, {2, 0}, {0, 0}};
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 0);  // entry 0 is taken: nobody below is the force's leader
  for (const auto& r : rows) {
    const int entry = CreateForceSoldier(&f, kRifleman, r.post, -1, 2, 2, 0);
    // The result is the index of the entry filled, or -1 when there is no room, so this check also
    // catches a failed creation.
    ASSERT_GT(entry, 0) << r.post;
    EXPECT_EQ(f.soldiers[entry].data.rank, r.rank) << r.post;
    EXPECT_EQ(f.soldierCount, entry + 1) << r.post;
  }
  // The first entry with post 4 leads the whole force.
  ForceBlock g = EmptyForce(0);
  EXPECT_EQ(CreateForceSoldier(&g, kRifleman, 4, -1, 2, 2, 0), 0);
  EXPECT_EQ(g.soldiers[0].data.rank, 7);

  // Removing a soldier lowers the count to one past the last entry in use.
  EXPECT_EQ(RemoveForceSoldier(-1, &f), 0);
  EXPECT_EQ(RemoveForceSoldier(100, &f), 1);  // already free
  const int last = f.soldierCount - 1;
  // Seven entries, 0 to 6, are in use at this point. Freeing 5 leaves a gap below the last man and
  // the count stays 7. Freeing 6 then drops the count to 5, because it skips back over the gap as
  // well.
  EXPECT_EQ(RemoveForceSoldier(last - 1, &f), 1);
  EXPECT_EQ(f.soldierCount, last + 1);
  EXPECT_EQ(RemoveForceSoldier(last, &f), 1);
  EXPECT_EQ(f.soldierCount, last - 1);
  EXPECT_EQ(f.soldiers[last].data.soldierType, -1);
  // Entry 0 is already in use, so this marks all 150 entries as taken and the next creation must
  // answer -1.
  for (int i = 1; i < 150; ++i) f.soldiers[i].data.soldierType = static_cast<int8_t>(kRifleman);
  EXPECT_EQ(CreateForceSoldier(&f, kRifleman, 0, -1, 2, 2, 0), -1);
}

TEST_F(RosterTest, ForceVehiclesFillTheFirstFreeEntry) {
  ForceBlock f = EmptyForce(0);
  AddVehicle(f, 0, kTank);
  AddVehicle(f, 2, kScoutCar);
  // Entry 1 is the gap between the two vehicles, so it is filled first and the count, one past the
  // last entry in use, stays 3. The next vehicle has to go to entry 3 and raises the count to 4.
  EXPECT_EQ(AddForceVehicle(kTank, &f), 1);
  EXPECT_STREQ(f.vehicles[1].record.name.data(), "Test Tank");
  EXPECT_EQ(f.vehicleCount, 3);
  EXPECT_EQ(AddForceVehicle(kTank, &f), 3);
  EXPECT_EQ(f.vehicleCount, 4);
  EXPECT_EQ(RemoveForceVehicle(-1, &f), false);
  EXPECT_EQ(RemoveForceVehicle(9, &f), true);  // already free
  EXPECT_EQ(RemoveForceVehicle(1, &f), true);
  EXPECT_EQ(f.vehicleCount, 4);
  EXPECT_EQ(RemoveForceVehicle(3, &f), true);
  EXPECT_EQ(f.vehicleCount, 3);
  EXPECT_EQ(f.vehicles[3].record.type, -1);
  EXPECT_STREQ(f.vehicles[3].record.name.data(), "Unknown");
  for (int i = 0; i < 15; ++i) AddVehicle(f, i, kTank);
  // With all fifteen entries taken the answer is 255, not the -1 that the soldier function gives.
  EXPECT_EQ(AddForceVehicle(kTank, &f), 255);
}

TEST_F(RosterTest, ARemovedTeamsMenMoveToMatchingSlotsElsewhere) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kGunner, 2);
  AddSoldier(f, 1, kLoader, 2);
  AddSoldier(f, 2, kLoader, 2);
  AddSoldier(f, 3, kRifleman, 4);
  AddSoldier(f, 4, kLoader, 2);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kMgTeam, {0, 1, 2}, 0);
  AddTeam(f, 1, kSquad, {3});
  AddTeam(f, 2, kMgTeam, {});
  // Soldier 4 takes the last of this team's three slots, leaving slots 0 and 1 open. Only slot 1
  // matches a loader, so just one of the two loaders can be placed here.
  f.teams[2].record.member[2] = 4;
  int members = 0, slots = 0;
  CountForceTeamSlots(&f.teams[2], members, slots);
  EXPECT_EQ(members, 1);
  EXPECT_EQ(slots, 3);

  // Teams are searched in order: the gunner finds the squad's machine-gun
  // slot first, one loader team 2's free loader slot; the other loader fits
  // nowhere and is freed.
  EXPECT_EQ(RemoveForceTeam(0, &f), 1);
  EXPECT_EQ(f.teams[1].record.member[5], 0);
  EXPECT_EQ(f.soldiers[0].data.forceSlot, 5);
  EXPECT_EQ(f.teams[2].record.member[0], -1);
  EXPECT_EQ(f.teams[2].record.member[1], 1);
  EXPECT_EQ(f.soldiers[1].data.forceSlot, 1);
  EXPECT_EQ(f.soldiers[2].data.soldierType, -1);
  EXPECT_EQ(f.teams[0].record.teamType, -1);
  // The vehicle belonged to the removed team and goes with it. The team count stays 3, because
  // team 2 is still the last one in use.
  EXPECT_EQ(f.vehicles[0].record.type, -1);
  EXPECT_EQ(f.vehicleCount, 0);
  EXPECT_EQ(f.teamCount, 3);
  // The squad's leader has no matching slot anywhere else.
  EXPECT_EQ(TransferForceSoldier(1, 0, &f), 0);
  // A transfer that finds no place leaves the soldier where he was.
  EXPECT_EQ(f.teams[1].record.member[0], 3);
}

TEST_F(RosterTest, CrewRolesFollowThePostsOfTheSlots) {
  const struct {
    int position, flag, before, after;
  } posts[] = {{0, 0, 2, 2}, {0, 1, 3, 3}, {0, 0, 5, 1}, {0, 0, 0, 1}, {1, 1, 0, 8}, {1, 0, 0, 10},
               {2, 0, 0, 4}, {3, 0, 0, 6}, {4, 1, 0, 9}, {4, 0, 0, 11}, {5, 0, 0, 5}, {6, 0, 0, 7},
               {7, 0, 3, 3}};
  // Position 0 keeps roles 2 and 3 and turns the others tried here into 1. The flag matters for
  // positions 1 and 4, giving 8 or 10 and 9 or 11. Position 7 matches no rule and leaves the role
  // as it was.
  for (const auto& p : posts) {
    SoldierData d;
    InitSoldierData(&d);
    d.crewRole = p.before;
    SetCrewRoleFromPost(&d, p.position, p.flag);
    EXPECT_EQ(d.crewRole, p.after) << p.position << " " << p.flag << " " << p.before;
  }

  // A foot team's crew-weapon men: weapon carriers 4, the others 6, 8, 9, 9.
  TeamTypes[0][kSquad].post = {4, 2, 2, 2, 2, 2, 0, 0, 0, 0};
  TeamTypes[0][kSquad].soldierType = {kRifleman, kCrewman, kGunner, kCrewman, kCrewman, kCrewman,
                                      255, 255, 255, 255};
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 0, 200, 300);
  AddSoldier(f, 1, kCrewman, 2, 0, 100, 100);
  AddSoldier(f, 2, kGunner, 2, 0, 100, 100);
  for (int i = 3; i < 6; ++i) AddSoldier(f, i, kCrewman, 2, 0, 100, 100);
  // Each penalty level takes 20 off morale, so this man counts as 240 in the mean morale, (240 +
  // 500) / 6 = 123, but still as 300 in the mean base morale, 800 / 6 = 133.
  f.soldiers[0].data.penaltyLevel = 3;  // 300 - 60
  AddTeam(f, 0, kSquad, {0, 1, 2, 3, 4, 5});
  for (int i = 0; i < 6; ++i) f.soldiers[i].data.forceSlot = static_cast<uint8_t>(i);
  f.soldiers[0].data.crewRole = 7;
  AssignForceTeamRoles(0, &f);
  const int32_t roles[] = {3, 6, 4, 8, 9, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.soldiers[i].data.crewRole, roles[i]) << i;
  EXPECT_EQ(f.teams[0].record.meanExperience, (200 + 5 * 100) / 6);
  EXPECT_EQ(f.teams[0].record.meanBaseMorale, (300 + 5 * 100) / 6);
  EXPECT_EQ(f.teams[0].record.meanMorale, (240 + 5 * 100) / 6);

  // With a vehicle the post-2 men take the roles of their crew positions.
  f.teams[0].record.vehicle = 0;
  AssignForceTeamRoles(0, &f);
  // Slots 1 to 5 now act as crew positions 1 to 5 with the flag set, which by the table at the top
  // gives 8, 4, 6, 9 and 5. The leader keeps role 3.
  const int32_t crewRoles[] = {3, 8, 4, 6, 9, 5};  // kind 7: flag 1
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.soldiers[i].data.crewRole, crewRoles[i]) << i;
}

TEST_F(RosterTest, MountedWeaponValues) {
  const struct {
    const char* what;
    int mount, position;
    void (*set)(VehicleType&);
    int value;
  } rows[] = {
      {"main gun", 1, 0, [](VehicleType&) {}, 40},
      {"hull gun, not the main weapon", 0, 1, [](VehicleType&) {}, 36},
      {"main gun of a moving type", 1, 0, [](VehicleType& v) { v.moveMode = 1; }, 32},
      {"open main gun", 1, 0, [](VehicleType& v) { v.openMount[1][0] = 1; }, 32},
      {"open hull gun, closed main gun", 0, 1, [](VehicleType& v) { v.openMount[0][1] = 1; }, 22},
      {"indirect main gun of a moving type", 1, 0,
       [](VehicleType& v) {
         v.moveMode = 1;
         WeaponTypes[kMainGun].fireMode[1] = 1;
       },
       40},
      {"weak main gun", 1, 0, [](VehicleType&) { WeaponTypes[kMainGun].ammoValue = {5, 0, 0, 0, 0}; }, 10},
      {"no rounds", 1, 0, [](VehicleType& v) { for (auto& n : v.ammo[1][0]) n = 0; }, 0},
      {"no weapon", 1, 2, [](VehicleType&) {}, 0},
  };
  // Reload times that make both guns cycle in one unit, so each value is the
  // weapon's own figures alone.
  WeaponTypes[kMainGun].reloadTime = 400;
  WeaponTypes[kHullGun].reloadTime = 2000;
  ASSERT_EQ(WeaponCycleTime(kMainGun), 1);
  ASSERT_EQ(WeaponCycleTime(kHullGun), 1);
  const VehicleType tank = VehicleTypes[kTank];
  // Both copies are taken after the reload times are set. Restoring them in the loop therefore
  // keeps the cycle time of 1 and undoes only what the previous row changed.
  const WeaponType mainGun = WeaponTypes[kMainGun];
  for (const auto& r : rows) {
    VehicleTypes[kTank] = tank;
    WeaponTypes[kMainGun] = mainGun;
    r.set(VehicleTypes[kTank]);
    EXPECT_EQ(VehicleWeaponValue(kTank, r.mount, r.position), r.value) << r.what;
  }
}

}  // namespace
}  // namespace hf4::test
