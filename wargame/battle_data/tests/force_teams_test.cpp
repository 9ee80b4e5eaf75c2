// Force teams between battles, values, ratings and status codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/shell/trace.h"
#include "wargame/battle_data/unit_ratings.h"

namespace hf4::test {
namespace {

TEST(RatingTest, RatingsAndAttributesMeetAtTheBoundaries) {
  for (int r = 0; r <= 5; ++r) EXPECT_EQ(AttributeRating(RatingToAttribute(r)), r) << r;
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
  EXPECT_EQ(CombineTeamValue(0, kSquad, 60, 40), static_cast<int>(20 * 0.85 * 0.8 + 0.5));
  TeamTypes[0][kSquad].valueBonus = 1;   // and x 1.1
  EXPECT_EQ(CombineTeamValue(0, kSquad, 60, 40), static_cast<int>(20 * 0.85 * 1.1 * 0.8 + 0.5));
  // Base 30, category 9, post 4, rating 5: (30 + 45 + 30) x 15 / 15 = 105.
  TeamTypes[0][kMgTeam].category = 9;
  EXPECT_EQ(SoldierValue(0, kMgTeam, kRifleman, 4, 400, 400, 0), 105);
  // Rating 0 and no bonus: 30 x 10 / 15.
  EXPECT_EQ(SoldierValue(0, kSquad, kRifleman, 0, 100, 100, 0), 20);
  // The penalty lowers morale to at most half: (300 + 200) / 2 = 250, rating 2.
  EXPECT_EQ(SoldierValue(0, kSquad, kRifleman, 0, 300, 400, 10), 30 * 12 / 15);
  EXPECT_EQ(SoldierValue(0, kSquad, 255, 0, 300, 400, 0), 0);
}

TEST_F(RosterTest, TeamValueMarksWeakenedTeamsAndDropsStrayMembers) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kCrewman, 2, 0, 100, 100);
  AddSoldier(f, 1, kCrewman, 2, 0, 100, 100);
  AddVehicle(f, 0, kTank);
  AddTeam(f, 0, kTankCrew, {0, 1}, 0);
  f.teams[0].record.member[6] = 1;  // a slot the crew type does not have
  bool weakened = false;
  const int16_t value = TeamValue(0, &f, 0, &weakened);
  EXPECT_TRUE(weakened);  // slots 2 and 3 are empty
  EXPECT_EQ(f.teams[0].record.member[6], -1);
  const int men = 2 * SoldierValue(0, kTankCrew, kCrewman, 2, 100, 100, 0);
  EXPECT_EQ(value, CombineTeamValue(0, kTankCrew, men, 300));
  f.vehicles[0].record.immobilised = 1;
  EXPECT_EQ(TeamValue(0, &f, 0, nullptr), CombineTeamValue(0, kTankCrew, men, 300 - 30));
}

TEST_F(RosterTest, SortingKeepsSlotsAndSoldiersInStep) {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 0, 1);
  AddSoldier(f, 1, kRifleman, 0, 5);
  AddTeam(f, 0, kSquad, {});
  f.teams[0].record.member[2] = 0;
  f.teams[0].record.member[4] = 1;
  f.soldiers[0].data.forceSlot = 2;
  f.soldiers[1].data.forceSlot = 4;
  SortForceTeamSlots(0, &f, 0);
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
  WeaponTypes.resize(20);
  for (int i = 8; i < 20; ++i) WeaponTypes[i].weaponClass = 11;
  WeaponTypes[15].weaponClass = 3;
  SoldierTypes.resize(12);
  for (int t = 5; t < 12; ++t) {
    SoldierTypes[t] = SoldierType{};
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
  EXPECT_EQ(s.ammoTotal[0], 100 * 77 / 128);
  // A seventh type of another class replaces the first class-11 place.
  SoldierTypes.resize(13);
  SoldierTypes[12] = SoldierType{};
  SoldierTypes[12].weaponType = {15, 255, 255, 255};
  f.soldiers[6].data.soldierType = 12;
  ForceTeamEquipmentSummary(0, &f, &s, 3);
  EXPECT_EQ(s.weaponType[0], 15);
  EXPECT_EQ(s.count[0], 1);
  EXPECT_EQ(s.weaponType[1], 9);
  EXPECT_EQ(s.ammoTotal[0], 100);
}

TEST_F(RosterTest, NewSoldiersAreNamedFromTheNationsList) {
  // Without the data folders set up the base data path is empty: the name
  // list is read from the working folder.
  const auto folder = std::filesystem::temp_directory_path() / "hf4_names_test";
  std::filesystem::create_directories(folder);
  {
    std::ofstream list(folder / "USNames.txt", std::ios::binary);
    list << "5\r\nAble\tx\r\nBaker\r\nCharlie Charlie Charlie Charlie\r\nDog\r\nEasy\r\n";
  }
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  ResetUsedSoldierNames();
  std::set<std::string> names;
  ForceBlock f = EmptyForce(0);
  AddTeam(f, 0, kSquad, {});
  ASSERT_EQ(RefillForceTeam(0, &f, 2, 3, 0), 1);
  std::filesystem::current_path(old);
  std::filesystem::remove_all(folder);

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
  EXPECT_EQ(f.soldierCount, 0);
  EXPECT_EQ(f.teamCount, 0);
}

TEST_F(RosterTest, ANameListWithoutNamesKeepsUnknownOrTakesTheErrorPath) {
  const auto folder = std::filesystem::temp_directory_path() / "hf4_bad_names_test";
  std::filesystem::create_directories(folder);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder);  // the base data path is empty here
  auto pick = [](const char* list) {
    std::ofstream(std::filesystem::path("GENames.txt"), std::ios::binary) << list;
    SoldierData d;
    InitSoldierData(&d);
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
        ::testing::ExitedWithCode(0), "A value in \"GENames\\.txt\" is out of range")
        << list;
  std::filesystem::current_path(old);
  std::filesystem::remove_all(folder);
}

// A squad of a leader and one rifleman.
ForceBlock LeaderAndRifleman() {
  ForceBlock f = EmptyForce(0);
  AddSoldier(f, 0, kRifleman, 4, 5);
  AddSoldier(f, 1, kRifleman, 0);
  AddTeam(f, 0, kSquad, {0, 1});
  return f;
}

TEST_F(RosterTest, StatusCodesTakeTheFirstRuleThatApplies) {
  ForceBlock f = LeaderAndRifleman();
  ASSERT_EQ(Build(0, f), 1);
  Soldier& s = S(0, 1);
  struct Row {
    const char* what;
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
    s = base;
    r.set(s);
    EXPECT_EQ(COM_SoldierStatusCode(&s, &T(0, 0)), r.code) << r.what;
  }
  s = base;
  T(0, 0).state = 1;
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
      {"no ammunition, none left", [](Soldier& x, Team&) { x.fireInfo = 26; for (auto& row : x.ammo) for (int16_t& n : row) n = 0; }, 27},
      {"no ammunition, some left", [](Soldier& x, Team&) { x.fireInfo = 26; }, 24},
      {"steep angle", [](Soldier& x, Team&) { x.fireInfo = 28; }, 29},
      {"fire info 29", [](Soldier& x, Team&) { x.fireInfo = 29; }, 30},
  };
  const Soldier soldierBase = s;
  const Team teamBase = t;
  for (const Row& r : rows) {
    s = soldierBase;
    t = teamBase;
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
  EXPECT_EQ(COM_TeamStatusCode(&t), 59);  // a destroyed vehicle crew

  // A small team shows what its crew-weapon holder is busy with, when that
  // is one of the working codes; otherwise the order code stands.
  struct GunnerRow {
    const char* what;
    int fireInfo, menCount, status;
    int code;
  };
  const GunnerRow gunnerRows[] = {
      {"aiming", 1, 2, 0, 4},
      {"open ground", 21, 2, 0, 22},
      {"ambushing", 14, 2, 0, 42},
      {"aiming in a team of five", 1, 5, 0, 42},
      {"aiming, gone", 1, 2, 7, 42},
  };
  for (const GunnerRow& r : gunnerRows) {
    t = base;
    S(0, 1).status = r.status;
    S(0, 1).fireInfo = r.fireInfo;
    t.gunner = 1;
    t.menCount = static_cast<int16_t>(r.menCount);
    EXPECT_EQ(COM_TeamStatusCode(&t), r.code) << r.what;
  }
}

}  // namespace
}  // namespace hf4::test
