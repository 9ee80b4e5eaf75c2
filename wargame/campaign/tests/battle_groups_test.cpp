// Battle groups: requisition, refits, returns to the pool, the team sort,
// member weapons and the saved form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tools/lib/hf4_roster_writer.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/tests/campaign_fixture.h"
#include "wargame/campaign/force_pools.h"

namespace hf4::test {
namespace {

using hf4::testing::g_draws;
using hf4::testing::g_drawsTaken;
using hf4::testing::ScriptedDraw;

// A group of side 0 over a pool of the roster types: the squad type has
// ten soldier slots.
class Groups : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    // New soldiers take their names from the lists in the working folder.
    ASSERT_TRUE(demo::WriteHf4NameLists(std::filesystem::current_path().string()));
    TeamType& squad = TeamTypes[0][kSquad];
    squad.soldierType.fill(kRifleman);
    squad.post.fill(0);
    squad.post[0] = 4;
    squad.fullMen = 10;
    // Pools give only teams whose type value is above 0.
    for (TeamType& t : TeamTypes[0]) t.threatWeight = 10;
    BattleGroupDefs.assign(1, BattleGroupDef{});
    BattleGroupDef& d = BattleGroupDefs[0];
    d.id = 0;
    d.side = 0;
    d.groupClass = 0;
    d.forcePool = 0;
    ForcePoolTable.assign(1, ForcePoolRow{});
    ForcePoolTable[0].index = 0;
    ForcePoolTable[0].side = 0;
    op_ = CreateOperation();
    op_->forcePools.Add(0);
    SetBattleGroupRandomForTest(&ScriptedDraw);
    g_draws.clear();
    g_drawsTaken = 0;
  }
  void TearDown() override {
    SetBattleGroupRandomForTest(nullptr);
    FreeCurrentOperation();
    BattleGroupDefs.clear();
    ForcePoolTable.clear();
    RosterTest::TearDown();
  }
  void Kinds(std::initializer_list<int> kinds) {
    auto& slots = BattleGroupDefs[0].teamKinds;
    slots.fill(-1);
    std::copy(kinds.begin(), kinds.end(), slots.begin());
  }
  // The pool in play holds `count` teams of each listed type.
  void Stock(std::initializer_list<int> types, int count) {
    ForcePool& pool = op_->forcePools.pools[0];
    pool.cells = {};
    size_t c = 0;
    for (int t : types) pool.cells[c++] = PoolCell{t, count};
  }
  BattleGroup Group(int supply) {
    BattleGroup g(0, 0, 0, 0, 0);
    g.SetSupplyLevels(supply, supply);
    return g;
  }
  static int Teams(const BattleGroup& g, int type = -2) {
    int n = 0;
    for (const ForceTeamEntry& e : g.force.teams)
      if (e.record.teamType != -1 && (type == -2 || e.record.teamType == type)) ++n;
    return n;
  }
  static int Members(const ForceTeamEntry& e) {
    return static_cast<int>(std::count_if(e.record.member.begin(), e.record.member.end(), [](int16_t m) { return m != -1; }));
  }
  InTempFolder work_;
  Operation* op_ = nullptr;
};

TEST_F(Groups, RequisitionTakesKindsBySupplyLevel) {
  // Slot 0 an infantry kind (the squad, kind 7), slot 1 a vehicle kind (the
  // tank crew, kind 22).
  struct Row {
    int supply, draw;
    int squads, crews;
  };
  const Row rows[] = {{3, 0, 1, 1}, {2, 0, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 0},
                      {0, 1, 1, 0}, {0, 0, 0, 0}, {-1, 1, 0, 0}};
  for (const Row& r : rows) {
    Kinds({7, 22});
    Stock({kSquad, kTankCrew}, 5);
    g_draws.assign(4, r.draw);
    BattleGroup g = Group(r.supply);
    EXPECT_EQ(g.fresh, 1);
    EXPECT_EQ(g.RequisitionTeams(), r.squads + r.crews > 0) << r.supply << "/" << r.draw;
    EXPECT_EQ(Teams(g, kSquad), r.squads) << r.supply << "/" << r.draw;
    EXPECT_EQ(Teams(g, kTankCrew), r.crews) << r.supply << "/" << r.draw;
    EXPECT_EQ(g.fresh, r.squads + r.crews > 0 ? 0 : 1);
  }
  // A taken team is new, fills its definition slot and has its men and vehicle.
  Kinds({7, 22});
  Stock({kSquad, kTankCrew}, 1);
  BattleGroup g = Group(3);
  ASSERT_TRUE(g.RequisitionTeams());
  const ForceTeamEntry& crew = g.force.teams[1];
  EXPECT_TRUE(IsNewForceTeam(crew));
  EXPECT_EQ(ForceTeamDefinitionSlot(crew), 1);
  EXPECT_EQ(Members(crew), 4);
  ASSERT_GE(crew.record.vehicle, 0);
  EXPECT_EQ(g.force.vehicles[size_t(crew.record.vehicle)].record.type, kTank);
  EXPECT_EQ(Members(g.force.teams[0]), 10);
  EXPECT_EQ(op_->forcePools.pools[0].cells[0]->count, 0);
}

TEST_F(Groups, LossesRemoveTeamsMostlyEmptyAndRefillTheRest) {
  for (const int members : {3, 4}) {
    Kinds({7, 11});
    Stock({kSquad, kMgTeam}, 1);
    BattleGroup g = Group(3);
    ASSERT_TRUE(g.RequisitionTeams());
    Stock({}, 0);  // nothing left to take
    ForceTeamRecord& squad = g.force.teams[0].record;
    for (int j = members; j < 10; ++j) squad.member[size_t(j)] = -1;
    ASSERT_TRUE(g.RepairAndResupply()) << members;
    if (members == 3) {
      EXPECT_EQ(Teams(g, kSquad), 0);  // 70 percent empty
      EXPECT_EQ(Teams(g, kMgTeam), 1);
    } else {
      ASSERT_EQ(Teams(g, kSquad), 1);  // 60 percent: refilled
      for (const ForceTeamEntry& e : g.force.teams) {
        if (e.record.teamType == kSquad) {
          EXPECT_EQ(Members(e), 10);
        }
      }
    }
  }
}

TEST_F(Groups, RepairsFollowTheDrawsAndTheRestLoseTheirTeams) {
  Kinds({22, 22, 22, 22, 22});
  Stock({kTankCrew}, 5);
  BattleGroup g = Group(3);
  ASSERT_TRUE(g.RequisitionTeams());
  Stock({}, 0);
  for (ForceVehicleEntry& v : g.force.vehicles)
    if (v.record.type != -1) v.record.immobilised = 1;
  for (int slot = 0; slot < 5; ++slot) EXPECT_TRUE(g.VehicleNeedsRepair(slot));
  g_draws = {0, 5, 2, 5, 1};  // priorities in team order
  ASSERT_TRUE(g.RepairAndResupply());
  EXPECT_EQ(Teams(g), 3);  // int(0.4 x 5 + 1) repaired
  std::vector<int> kept;
  for (const ForceTeamEntry& e : g.force.teams)
    if (e.record.teamType != -1) {
      kept.push_back(e.record.vehicle);
      EXPECT_FALSE(g.VehicleNeedsRepair(e.record.vehicle));
    }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g.force.vehicles[0].record.type, -1);  // the unheld vehicles are gone
  EXPECT_EQ(g.force.vehicles[4].record.type, -1);

  // One damaged vehicle is always repaired.
  Kinds({22});
  Stock({kTankCrew}, 1);
  BattleGroup one = Group(2);
  ASSERT_TRUE(one.RequisitionTeams());
  one.force.vehicles[0].record.weaponLost[1][2] = 1;
  g_draws = {3};
  ASSERT_TRUE(one.RepairAndResupply());
  EXPECT_EQ(Teams(one), 1);
  EXPECT_FALSE(one.VehicleNeedsRepair(0));
}

TEST_F(Groups, SupplyZeroHandlesLossesOnThreeDrawsOfFourAndRepairsNothing) {
  for (const int draw : {0, 1}) {
    Kinds({7, 22});
    Stock({kSquad, kTankCrew}, 1);
    BattleGroup g = Group(3);
    ASSERT_TRUE(g.RequisitionTeams());
    Stock({}, 0);
    g.SetSupplyLevels(0, 0);
    for (int j = 3; j < 10; ++j) g.force.teams[0].record.member[size_t(j)] = -1;
    g.force.vehicles[0].record.stopped = 1;
    g_draws = {draw, 1, 1, 1};
    ASSERT_TRUE(g.RepairAndResupply());
    EXPECT_EQ(Teams(g, kSquad), draw == 0 ? 1 : 0) << draw;
    EXPECT_TRUE(g.VehicleNeedsRepair(0)) << draw;
  }
  // A fresh group is left alone.
  BattleGroup fresh = Group(3);
  EXPECT_TRUE(fresh.RepairAndResupply());
  EXPECT_EQ(g_drawsTaken, 2 + 0);  // one gate draw per refit above, none for the fresh group
}

TEST_F(Groups, ReturnToPoolGivesBackAShareAndEmptiesTheGroup) {
  struct Row {
    bool all, kept;
    int supply;
    int given;
  };
  // Draws 0, 49, 74, 99 against shares 100, 75, 50 and 0.
  const Row rows[] = {{true, false, 0, 4}, {false, false, 1, 3}, {false, false, 0, 2}, {false, true, 0, 0}};
  for (const Row& r : rows) {
    Kinds({7, 7, 7, 7});
    Stock({kSquad}, 4);
    op_->definition.startTurn = 2;
    op_->settings.turn = 3;
    BattleGroup g = Group(3);
    ASSERT_TRUE(g.RequisitionTeams());
    g.SetSupplyLevels(r.supply, r.supply);
    g_draws = {0, 49, 74, 99};
    ASSERT_TRUE(g.ReturnToPool(r.all, r.kept));
    EXPECT_EQ(op_->forcePools.pools[0].cells[0]->count, r.given) << r.all << r.kept << r.supply;
    EXPECT_EQ(Teams(g), 0);
    EXPECT_EQ(g.fresh, 1);
    EXPECT_EQ(g.arrivalTurn, 6);
  }
  // A team type the pool has no cell for stops the return.
  Kinds({7});
  Stock({kSquad}, 1);
  BattleGroup g = Group(3);
  ASSERT_TRUE(g.RequisitionTeams());
  Stock({kMgTeam}, 1);
  EXPECT_FALSE(g.ReturnToPool(true, false));
}

TEST_F(Groups, SortingOrdersByTheTypeKeysAndKeepsDefinitionSlots) {
  TeamTypes[0][kSquad].sortOrder = 2;
  TeamTypes[0][kMgTeam].sortOrder = 1;
  TeamTypes[0][kGunCrew].sortOrder = 2;
  TeamTypes[0][kGunCrew].threatWeight = 50;
  TeamTypes[0][kSquad].threatWeight = 10;
  TeamTypes[0][kCarCrew].sortOrder = 2;
  TeamTypes[0][kCarCrew].threatWeight = 50;
  ForceBlock f;
  InitForceBlock(0, &f);
  for (int type : {kSquad, kGunCrew, kMgTeam, kCarCrew})
    ASSERT_GE(AddForceTeam(type, 0, &f, 0, 10 + type), 0);
  f.teams[2].trailer[0] = 0;  // the machine-gun team is not new
  f.teams[4] = f.teams[3];    // a gap: slot 3 becomes free, slot 4 the car crew
  f.teams[4].index = 4;
  SetForceTeamDefinitionSlot(f.teams[4], 99);
  ResetNamedEntry(&f.teams[3].record);
  f.teamCount = 5;
  SortForceTeams(&f);
  // 124 ascending; on ties 108 descending (gun crew and car crew both 50,
  // the car crew (kind 22) before the gun crew (kind 14)); the free slot last.
  EXPECT_EQ(f.teams[0].record.teamType, kMgTeam);
  EXPECT_EQ(f.teams[1].record.teamType, kCarCrew);
  EXPECT_EQ(f.teams[2].record.teamType, kGunCrew);
  EXPECT_EQ(f.teams[3].record.teamType, kSquad);
  EXPECT_EQ(f.teams[4].record.teamType, -1);
  EXPECT_EQ(f.teamCount, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.teams[size_t(i)].index, i);
  EXPECT_FALSE(IsNewForceTeam(f.teams[0]));  // the flag moved with the team
  EXPECT_TRUE(IsNewForceTeam(f.teams[3]));
  // Slots keep their definition slots.
  EXPECT_EQ(ForceTeamDefinitionSlot(f.teams[0]), 10 + kSquad);
  EXPECT_EQ(ForceTeamDefinitionSlot(f.teams[1]), 10 + kGunCrew);
  EXPECT_EQ(ForceTeamDefinitionSlot(f.teams[4]), 99);

  // The first team stays first unless its 124 sorts later: 108 counts 3000 there.
  ForceBlock g;
  InitForceBlock(0, &g);
  AddForceTeam(kSquad, 0, &g, 0, 0);    // 124 = 2, value 10
  AddForceTeam(kGunCrew, 0, &g, 0, 1);  // 124 = 2, value 50
  SortForceTeams(&g);
  EXPECT_EQ(g.teams[0].record.teamType, kSquad);
}

TEST_F(Groups, MemberWeaponsByCrewPost) {
  // The tank: one mount, position 0 the main gun, 1 the hull gun; a second
  // mount of the scout car's type for the two-mount rows.
  VehicleTypes[kTank].mountCount = 1;
  VehicleTypes[kTank].weaponType[0][0] = kMainGun;
  VehicleTypes[kTank].weaponType[0][1] = kHullGun;
  VehicleTypes[kScoutCar].mountCount = 2;
  VehicleTypes[kScoutCar].weaponType[0][0] = kMainGun;
  VehicleTypes[kScoutCar].weaponType[1][0] = kMachineGun;
  VehicleTypes[kScoutCar].weaponType[1][1] = kRifle;
  ForceBlock f;
  InitForceBlock(0, &f);
  const int squad = AddForceTeam(kSquad, 0, &f, 0, 0);
  const int tank = AddForceTeam(kTankCrew, 0, &f, 0, 1);
  const int car = AddForceTeam(kCarCrew, 0, &f, 0, 2);
  ASSERT_GE(car, 0);
  TeamTypes[0][kCarCrew].fullMen = 3;
  struct Row {
    int team, post, weapon;
  };
  const Row rows[] = {
      {tank, 1, kHullGun}, {tank, 4, kMainGun},      {tank, 6, 255},         {tank, 11, 255},
      {car, 2, kRifle},    {car, 4, kMachineGun},    {car, 6, kRifle},       {car, 10, kMainGun},
      {car, 11, kMainGun}, {car, 0, 255},
  };
  for (const Row& r : rows) {
    const int16_t m = f.teams[size_t(r.team)].record.member[0];
    ASSERT_GE(m, 0);
    f.soldiers[size_t(m)].data.crewRole = r.post;
    EXPECT_EQ(ForceMemberWeapon(0, f, r.team, 0), r.weapon) << r.team << "/" << r.post;
  }
  TeamTypes[0][kCarCrew].fullMen = 5;  // the value at 180 above 3 and 4
  f.soldiers[size_t(f.teams[size_t(car)].record.member[0])].data.crewRole = 2;
  EXPECT_EQ(ForceMemberWeapon(0, f, car, 0), 255);
  f.soldiers[size_t(f.teams[size_t(car)].record.member[0])].data.crewRole = 10;
  EXPECT_EQ(ForceMemberWeapon(0, f, car, 0), 255);
  // Without a vehicle: the soldier type's first weapon.
  SoldierTypes[kRifleman].weaponType[0] = 255;
  SoldierTypes[kRifleman].weaponType[1] = kRifle;
  EXPECT_EQ(ForceMemberWeapon(0, f, squad, 0), kRifle);
}

TEST_F(Groups, TheSavedFormRoundTripsAndDamagedOnesAreRefused) {
  Kinds({7, 22});
  Stock({kSquad, kTankCrew}, 2);
  BattleGroupList list;
  list.Add(0, 0, 3, 1);
  list.Add(0, 0, 4, 0);
  ASSERT_TRUE(list.RequisitionAll());
  list.groups[1].Rest();
  plat::ByteWriter one;
  list.groups[0].Save(one);
  EXPECT_EQ(one.Take().size(), kBattleGroupSavedSize);
  plat::ByteWriter w;
  list.Save(w);
  const auto bytes = w.Take();
  BattleGroupList loaded;
  plat::ByteReader r(bytes);
  ASSERT_TRUE(loaded.Load(r));
  EXPECT_EQ(loaded.groups, list.groups);
  EXPECT_EQ(loaded.groups[1].number, 1);
  EXPECT_EQ(loaded.FindByDefinition(0), 0);
  EXPECT_EQ(loaded.FirstOfSide(1), -1);

  for (size_t cut : {size_t(2), size_t(4 + 100), bytes.size() - 1}) {
    plat::ByteReader shortReader(bytes.data(), cut);
    EXPECT_FALSE(loaded.Load(shortReader)) << cut;
    EXPECT_EQ(loaded.count(), 0);
  }
  auto damaged = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = bytes;
    b[at] = value;
    plat::ByteReader in(b);
    return loaded.Load(in);
  };
  const size_t group = 4, tail = group + 1 + 4 + 24792;
  EXPECT_FALSE(damaged(group, 2));           // side
  EXPECT_FALSE(damaged(group + 5 + 51, 0x80));  // first man's experience below 0
  EXPECT_FALSE(damaged(tail, 9));            // definition row
  EXPECT_FALSE(damaged(tail + 7, 0x80));     // pool below 0
  EXPECT_FALSE(damaged(tail + 8, 4));        // supply level 4
  EXPECT_TRUE(damaged(tail + 11, 0xFF));     // supply level below 0 is kept
  EXPECT_FALSE(damaged(tail + 20, 2));       // holding flag
  EXPECT_FALSE(damaged(tail + 21, 2));       // fresh flag
  // A count the rest of the file cannot hold is refused before anything is made.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  plat::ByteReader hugeReader(huge, sizeof huge);
  EXPECT_FALSE(loaded.Load(hugeReader));
  // A count below 1 gives an empty list.
  const uint8_t none[] = {0, 0, 0, 0x80};
  plat::ByteReader negative(none, 4);
  EXPECT_TRUE(loaded.Load(negative));
  EXPECT_EQ(loaded.count(), 0);
}

TEST_F(Groups, CopiesOfTheOperationOwnTheirGroupsAndPools) {
  Kinds({7});
  Stock({kSquad}, 2);
  op_->battleGroups.Add(0, 0, 0, 0);
  ASSERT_TRUE(op_->battleGroups.RequisitionAll());
  const Operation copy = *op_;
  op_->battleGroups.groups[0].force.teams[0].record.teamType = -1;
  op_->forcePools.pools[0].cells[0]->count = 9;
  EXPECT_EQ(copy.battleGroups.groups[0].force.teams[0].record.teamType, kSquad);
  EXPECT_EQ(copy.forcePools.pools[0].cells[0]->count, 1);
}

}  // namespace
}  // namespace hf4::test
