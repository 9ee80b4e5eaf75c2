// A small world for the roster tests: weapon, soldier, vehicle and team
// types of both sides, an open map, and force blocks built in a few lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/tests/map_fixture.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/utilities.h"

namespace hf4::test {

// Weapon types: 0..2 the shared instances, then these.
enum : int { kRifle = 3, kMachineGun = 4, kMainGun = 5, kHullGun = 6, kBomb = 7 };
// Soldier types.
enum : int { kRifleman = 0, kGunner = 1, kItemsOnly = 2, kCrewman = 3, kLoader = 4 };
// Team types (the same for both sides).
enum : int { kSquad = 0, kTankCrew = 1, kMgTeam = 2, kGunCrew = 3, kCarCrew = 4 };
// Vehicle types.
enum : int { kTank = 0, kAlliedPlane = 1, kAxisPlane = 2, kTowedGun = 3, kScoutCar = 4 };

// Refills the global type tables from scratch, so a type edited by one test does not carry over to
// the next. Table positions must follow the enums above, and the roster tests work out their
// expected counts from the allowances, posts and kinds set here.
inline void InstallRosterTypes() {
  WeaponTypes.assign(8, WeaponType{});
  for (int i = 0; i < 8; ++i) {
    // Taking one round into the chamber leaves 4 of these 5, which is the count the rifle test
    // expects.
    WeaponTypes[i].roundsPerLoad = 5;
    WeaponTypes[i].roundsPerBurst = 1;
    WeaponTypes[i].weight = 10;
    WeaponTypes[i].ammoWeight = 1;
    WeaponTypes[i].ammoValue = {40, 40, 40, 0, 40};
  }
  WeaponTypes[kMachineGun].weaponClass = 8;
  WeaponTypes[kMachineGun].roundsPerLoad = 50;
  WeaponTypes[kMachineGun].roundsPerBurst = 10;
  WeaponTypes[kMachineGun].ammoWeight = 2;
  WeaponTypes[kMainGun].roundsPerLoad = 1;

  SoldierTypes.assign(5, SoldierType{});
  for (auto& t : SoldierTypes) {
    // 255 means no weapon in this position. Zero would not do, as it is a valid index into
    // WeaponTypes.
    t.weaponType.fill(255);
    t.loadCapacity = 20;
    t.fullAmmo = 1000;
    t.baseValue = 30;
  }
  SoldierTypes[kRifleman].weaponType[0] = kRifle;
  // The allowances 10, 3 and 2 cost 9 + 2 + 1 supply draws, as the first unit of each is free.
  // Changing them shifts every later draw in the test that replays the generator.
  SoldierTypes[kRifleman].ammoAllowance[0][0] = 10;
  SoldierTypes[kRifleman].ammoAllowance[0][2] = 3;
  SoldierTypes[kRifleman].ammoAllowance[3][1] = 2;
  SoldierTypes[kGunner].weaponType[0] = kMachineGun;
  SoldierTypes[kGunner].ammoAllowance[0][0] = 6;
  // Rounds in row 3 only and no weapon type, so this man ends up without a current weapon slot.
  SoldierTypes[kItemsOnly].ammoAllowance[3][1] = 4;
  SoldierTypes[kItemsOnly].ammoAllowance[3][3] = 2;
  SoldierTypes[kCrewman].bodyProtection = {7, 8};
  SoldierTypes[kCrewman].bodyProtectionChance = {30, 40};
  SoldierTypes[kCrewman].loadCapacity = 44;
  // The rifle sits in position 1 and its rounds in row 1, while position 0 stays empty.
  SoldierTypes[kLoader].weaponType[1] = kRifle;
  SoldierTypes[kLoader].ammoAllowance[1][0] = 10;

  VehicleTypes.assign(5, VehicleType{});
  for (auto& v : VehicleTypes)
    for (auto& mount : v.weaponType)
      for (auto& p : mount) p = 255;
  VehicleType& tank = VehicleTypes[kTank];
  tank.name = "Test Tank";
  tank.vehicleClass = 1;
  tank.mountCount = 2;
  // The two guns sit at different mount and position pairs, so a test notices if the two indices
  // are swapped. Ammunition is indexed by mount, position and kind.
  tank.weaponType[1][0] = kMainGun;
  tank.weaponType[0][1] = kHullGun;
  tank.ammo[1][0][0] = 20;
  tank.ammo[1][0][1] = 10;
  tank.ammo[0][1][0] = 8;
  // Mount and position must name the place where kMainGun was put above.
  tank.mainMount = 1;
  tank.mainPosition = 0;
  tank.value = 300;
  tank.sizeClass = 2;
  VehicleTypes[kAlliedPlane].vehicleClass = 6;
  // The nation decides which side can get the plane as its extra vehicle: 0 serves side 0 and 5
  // serves side 1. Neither plane has ammunition, so its bomb starts with no loaded kind.
  VehicleTypes[kAlliedPlane].nation = 0;
  VehicleTypes[kAlliedPlane].name = "Allied Plane";
  VehicleTypes[kAlliedPlane].weaponType[0][0] = kBomb;
  VehicleTypes[kAxisPlane].vehicleClass = 6;
  VehicleTypes[kAxisPlane].nation = 5;
  VehicleTypes[kAxisPlane].name = "Axis Plane";
  VehicleTypes[kAxisPlane].weaponType[0][0] = kBomb;
  VehicleTypes[kTowedGun].vehicleClass = 4;
  VehicleTypes[kTowedGun].mountCount = 1;
  VehicleTypes[kTowedGun].weaponType[0][0] = kMainGun;
  VehicleTypes[kTowedGun].ammo[0][0][1] = 12;
  VehicleTypes[kScoutCar].vehicleClass = 2;
  VehicleTypes[kScoutCar].mountCount = 1;
  VehicleTypes[kScoutCar].weaponType[0][0] = kHullGun;
  VehicleTypes[kScoutCar].ammo[0][0][0] = 30;

  for (int side = 0; side < 2; ++side) {
    auto& types = TeamTypes[side];
    types.assign(5, TeamType{});
    for (auto& t : types) {
      // 255 marks a slot the team type lacks. The builder empties such a slot and drops the
      // soldier named in it.
      t.soldierType.fill(255);
      t.post.fill(0);
      t.regularFlag = 1;
      t.fullAmmo = 1000;
    }
    TeamType& squad = types[kSquad];
    squad.kind = 7;
    squad.fullMen = 6;
    for (int j = 0; j < 6; ++j) squad.soldierType[j] = kRifleman;
    // Slots 0 and 1 have posts of their own and slots 2 to 4 keep post 0. Survivors get these slot
    // posts back when they are stored.
    squad.post[0] = 4;
    squad.post[1] = 1;
    // Must come after the loop, which has just made slot 5 a rifleman.
    squad.soldierType[5] = kGunner;  // the squad's machine gunner
    squad.post[5] = 2;
    TeamType& crew = types[kTankCrew];
    // Kind 22 is one of the kinds whose knocked-out vehicle leaves a wreck mark. The gun crew's
    // kind 14 is not.
    crew.kind = 22;
    crew.fullMen = 4;
    crew.vehicleType = kTank;
    for (int j = 0; j < 4; ++j) {
      crew.soldierType[j] = kCrewman;
      crew.post[j] = 2;
    }
    TeamType& mg = types[kMgTeam];
    mg.kind = 11;
    mg.fullMen = 3;
    mg.soldierType[0] = kGunner;
    mg.soldierType[1] = kLoader;
    mg.soldierType[2] = kLoader;
    mg.post = {2, 2, 2, 0, 0, 0, 0, 0, 0, 0};
    TeamType& gun = types[kGunCrew];
    gun.kind = 14;
    gun.fullMen = 2;
    gun.vehicleType = kTowedGun;
    gun.soldierType[0] = kCrewman;
    gun.soldierType[1] = kCrewman;
    gun.post = {2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    TeamType& car = types[kCarCrew];
    car.kind = 22;
    car.fullMen = 2;
    car.vehicleType = kScoutCar;
    car.soldierType[0] = kCrewman;
    car.soldierType[1] = kCrewman;
    car.post = {2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  }
}

// An empty force block of a side, as the operation layer makes it.
inline ForceBlock EmptyForce(int side) {
  ForceBlock f;
  // All 150 soldier entries, and below all 15 vehicle and team entries, get their index and side
  // even when unused, because the stored form writes the whole tables.
  for (int i = 0; i < 150; ++i) {
    f.soldiers[i].index = static_cast<int16_t>(i);
    f.soldiers[i].side = static_cast<int8_t>(side);
    InitSoldierData(&f.soldiers[i].data);
  }
  for (int i = 0; i < 15; ++i) {
    f.vehicles[i].index = static_cast<int8_t>(i);
    f.vehicles[i].side = static_cast<int8_t>(side);
    ClearForceVehicleRecord(&f.vehicles[i].record);
    f.teams[i].index = static_cast<int16_t>(i);
    f.teams[i].side = static_cast<int8_t>(side);
    ResetNamedEntry(&f.teams[i].record);
  }
  return f;
}

// Puts a soldier of `type` into entry `entry` with the given values.
inline void AddSoldier(ForceBlock& f, int entry, int type, int post, int rank = 0,
                       int32_t experience = 200, int32_t baseMorale = 250) {
  SoldierData& d = f.soldiers[entry].data;
  // Clears what an earlier call left in the entry. Fields a test wants to change, such as
  // penaltyLevel, must be set after this call.
  InitSoldierData(&d);
  std::snprintf(d.name.data(), d.name.size(), "Man %d", entry);
  d.soldierType = static_cast<int8_t>(type);
  d.post = post;
  d.rank = static_cast<int8_t>(rank);
  // Experience, base morale, leadership, physical and attrI must each lie in 0 to 511, or
  // ForceBlockValid refuses the block.
  d.experience = experience;
  d.baseMorale = baseMorale;
  d.leadership = 200;
  d.physical = 300;
  d.attrI = 250;
  d.health = 1;
  // The count is the highest used entry plus one, not the number of men: a single soldier in entry
  // 2 gives 3. Filling a lower entry later does not shrink it.
  if (f.soldierCount < entry + 1) f.soldierCount = static_cast<int16_t>(entry + 1);
}

// Team entry `entry` of type `type` with `members` in slots 0, 1, ...
inline void AddTeam(ForceBlock& f, int entry, int type, std::initializer_list<int> members,
                    int vehicle = -1) {
  ForceTeamRecord& r = f.teams[entry].record;
  std::snprintf(r.name.data(), r.name.size(), "Team %d", entry);
  r.teamType = static_cast<int16_t>(type);
  // -1 marks a free slot. The list fills slots from 0 upwards without gaps and must fit the
  // record, so a test that needs a later slot writes it afterwards.
  r.member.fill(-1);
  int j = 0;
  for (int m : members) r.member[j++] = static_cast<int16_t>(m);
  r.vehicle = static_cast<int8_t>(vehicle);
  if (f.teamCount < entry + 1) f.teamCount = static_cast<int16_t>(entry + 1);
}

inline void AddVehicle(ForceBlock& f, int entry, int type) {
  ForceVehicleRecord& r = f.vehicles[entry].record;
  // The record starts clean, so weaponLost and stopped are set after this call. Adding entries 0
  // and 2 gives a count of 3 and leaves entry 1 without a type.
  ClearForceVehicleRecord(&r);
  r.type = static_cast<int8_t>(type);
  if (f.vehicleCount < entry + 1) f.vehicleCount = static_cast<int8_t>(entry + 1);
}

// Puts a block into its stored form, so tests can compare two whole blocks at once, untouched
// entries included, or feed the reader.
inline std::vector<uint8_t> ForceBytes(const ForceBlock& f) {
  plat::ByteWriter w;
  WriteForceBlock(w, f);
  return w.Take();
}

// The working folder moved into a fresh temporary folder for one test (with
// the data folders not set up, data files are read from the working folder),
// moved back and the folder removed at the end, also when the test stops early.
class InTempFolder {
 public:
  // Members are initialised in declaration order before the body runs, so old_ holds the former
  // folder before the working folder changes.
  InTempFolder() : old_(std::filesystem::current_path()) { std::filesystem::current_path(folder_.path()); }
  ~InTempFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing. Moving back happens here because
    // folder_ is destroyed after this body, and some systems refuse to remove a folder that is
    // still the working one.
    std::filesystem::current_path(old_, ec);
  }
  // A copy would move the working folder back a second time.
  InTempFolder(const InTempFolder&) = delete;
  InTempFolder& operator=(const InTempFolder&) = delete;

 private:
  std::filesystem::path old_;
  plat::testing::TempFolder folder_;
};

// Gives each test a fresh set of the global tables, a map and a known random state. Build turns a
// force block into a side's roster, and S, T and V then reach its soldiers, teams and vehicles.
class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rules post their messages with the program's own texts.
    LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
    // 12 by 12 gives 144 tiles, so the tile 30 used by the wreck tests lies on the map.
    InstallOpenMap(12, 12);
    InstallRosterTypes();
    PreBattle = 0;
    // A fixed state makes the supply rolls repeat from run to run.
    SetRandomState(12345);
  }
  void TearDown() override {
    FreeStringCache();
    // Rosters, weapon pool and map are globals that outlive the fixture, so they are emptied here
    // along with the type tables.
    FreeBattleData();
    ElementTypes.clear();
    WeaponTypes.clear();
    SoldierTypes.clear();
    VehicleTypes.clear();
    TeamTypes[0].clear();
    TeamTypes[1].clear();
    PreBattle = 0;
  }
  // Builds side `side` from `force` with a pool sized for it.
  int Build(int side, ForceBlock& force, int supply = 128, int extra = 0) {
    // The pool is made once and used by later builds until FreeBattleData empties it. It holds 3
    // shared instances, 6 per vehicle with one spare for the extra vehicle, and 3 for each of 150
    // soldiers: one vehicle gives 3 + 12 + 450 = 465.
    if (WeaponPool.empty())
      CreateWeaponPool(3 + 6 * (force.vehicleCount + 1) + 3 * 150);
    // With the default supply of 128 every roll succeeds, since a draw modulo 128 is at most 127,
    // and the allowances arrive in full.
    return BuildSideRoster(side, &force, supply, extra);
  }
  // These references point into the side's tables, so they must not be used after FreeBattleData
  // has emptied them.
  Soldier& S(int side, int i) { return Sides[side].soldiers[i]; }
  Team& T(int side, int i) { return Sides[side].teams[i]; }
  Vehicle& V(int side, int i) { return Sides[side].vehicles[i]; }
};

}  // namespace hf4::test
