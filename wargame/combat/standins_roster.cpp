// What the roster, team-state and crew code calls in rules not built yet:
// each keeps a roster right without the rule behind it.
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/record_zeroing.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/vehicle_gunnery.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// Stand-in: spotting; the map distance between the two team points.
int16_t ExactTeamDistance(const Team* team, const Team* enemy) {
  if (!team || !enemy) return 0;
  return MapDistance(team->position.tile, team->position.subCell, enemy->position.tile,
                     enemy->position.subCell, 0);
}
// Stand-in: battle panels; any round in any row counts as ammunition left.
int SoldierAmmoLeft(const Soldier* soldier) {
  int rounds = 0;
  if (soldier)
    for (const auto& row : soldier->ammo)
      for (int16_t n : row) rounds += std::max<int16_t>(n, 0);
  return rounds;
}
// Stand-in: vehicle gunnery; crew stations need no checking yet.
void CheckCrewStation(Soldier*) {}
// Stand-in: vehicle rules; the record resets of the vehicle rules, complete.
void ResetVehicle(int index, int side) {
  if (side < 0 || side > 1) return;
  auto& vehicles = Sides[side].vehicles;
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  Vehicle& v = vehicles[index];
  v.index = static_cast<int8_t>(index);
  v.side = static_cast<int8_t>(side);
  v.team = -1;
  ClearForceVehicleRecord(&v.forceData);
  v.crewPost.fill(-1);
  for (Mount& m : v.mounts) m.fireDirection = -1;
  v.threatAngle = -1;
  v.position.tile = v.nextPoint.tile = -1;
  v.position.subCell = v.nextPoint.subCell = 255;
  v.previousPosition = MapPoint{};
  v.driveState = 2;
  v.speed = 0;
}
// Stand-in: vehicle rules; the record reset of the vehicle rules, complete.
void ResetWeaponInstance(int index) {
  if (index < 0 || index >= static_cast<int>(WeaponPool.size())) return;
  WeaponInstance& w = WeaponPool[index];
  w.index = static_cast<int16_t>(index);
  w.weaponType = -1;
  w.ownerSoldier = w.droppedTile = w.ownerTeam = -1;
  w.stashSlot = w.mount = w.position = 255;
  w.flags &= ~(kWeaponJammed | kWeaponBroken | kWeaponOutOfAction | kWeaponChambered);
  w.loadedKind = 255;
  w.rounds = 0;
  w.heat = 0;
}
// Stand-in: vehicle rules; a class-6 type of the side by one draw, complete.
int PickExtraVehicleType(int side) {
  std::vector<int> candidates;
  for (int t = 0; t < static_cast<int>(VehicleTypes.size()) && t < 255; ++t)
    if (VehicleTypes[t].vehicleClass == 6 && SideOfNation(VehicleTypes[t].nation) == side)
      candidates.push_back(t);
  if (candidates.empty()) return 255;
  return candidates[RandomNumber() % static_cast<int>(candidates.size())];
}
// Stand-in: vehicle rules; any point on the map can hold a vehicle.
bool VehicleCanStandAt(const Vehicle*, int tile, int subCell, int, uint8_t& blockedByVehicle,
                       int16_t& cost) {
  blockedByVehicle = 0;
  cost = 0;
  return tile >= 0 && tile < static_cast<int>(MapTiles.size()) && subCell >= 0 && subCell < 16;
}
// Stand-in: vehicle rules; no firepower until the fire rules exist.
int ForceVehicleFirepower(const ForceVehicleRecord*, int, int) { return 0; }
// Stand-in: the campaign layer; the winter rule waits for the operation's conditions.
bool WinterHalvesCommand(const Operation&, const Team&) { return false; }
// Stand-in: spotting keeps no rows yet.
void FreeSpottingMatrices() {}
// Stand-in: spotting keeps no rows yet, so no enemy is near.
std::string NearestEnemiesText(const Team&) { return "<None> - <None> - <None>              "; }

}  // namespace hf4
