// Vehicles and the weapon-instance pool of a battle: built from the force
// blocks, stored back after the battle (knocked-out vehicles leave wreck
// marks on the map), and the force block's vehicle entries.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/record_zeroing.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// CreateVehicles puts -1 here first and stores an index only once the aircraft has a valid type.
std::array<int16_t, 2> ExtraVehicleIndex = {-1, -1};

namespace {

constexpr char kNotEnoughMemory[] = "Not enough memory.";
constexpr int kMsgPoolFull = 28705;       // filled with "player weapons"
constexpr int kMsgBadWeaponType = 28750;  // filled with "Campaign"

bool IsSide(int side) { return side == 0 || side == 1; }

// Zero-fills the field and copies at most 29 of its 30 bytes, so the name always ends in a zero
// byte; a 35-character name keeps its first 29.
void SetName(std::array<char, 30>& field, std::string_view name) {
  field.fill('\0');
  std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 29));
}

bool ValidWeaponType(int type) {
  return type >= 0 && type < static_cast<int>(WeaponTypes.size());
}

}  // namespace

// Replaces the whole pool, so weapon indexes kept from before lose their meaning. It has to run
// before CreateVehicles, which draws its weapon instances from here.
int CreateWeaponPool(int count) {
  DroppedAmmo = AmmoStash{};
  if (count < 3) count = 3;  // the three shared instances always exist
  try {
    WeaponPool.assign(count, ZeroedRecord<WeaponInstance>());
  } catch (const std::bad_alloc&) {
    COM_ReportError(kNotEnoughMemory);
  }
  WeaponPoolCount = static_cast<int16_t>(std::min(count, 32767));
  // CreateWeaponInstance looks for weaponType -1 to find a free entry, while a zeroed record reads
  // as type 0 and so as taken; hence the reset before the first instance is made.
  for (int i = 0; i < count; ++i) ResetWeaponInstance(i);
  for (int type = 0; type < 3; ++type) CreateWeaponInstance(type, -1, -1, -1, -1, -1, -1, -1);
  return 1;
}

// Takes the first free pool entry, fills in its owner and loads it from the owner's stock. That
// stock has to be in place before the call, because one load is taken out of it here. The result
// is the index that callers keep.
int CreateWeaponInstance(int weaponType, int ownerSoldier, int slot, int side, int ownerTeam,
                         int vehicle, int mount, int position) {
  auto free = std::find_if(WeaponPool.begin(), WeaponPool.end(),
                           [](const WeaponInstance& w) { return w.weaponType == -1; });
  if (free == WeaponPool.end()) COM_ReportError(FormatResText(kMsgPoolFull, "player weapons"));
  if (!ValidWeaponType(weaponType)) COM_ReportError(FormatResText(kMsgBadWeaponType, "Campaign"));
  WeaponInstance& w = *free;
  const WeaponType& type = WeaponTypes[weaponType];
  w.weaponType = static_cast<int8_t>(weaponType);
  w.ownerSoldier = static_cast<int16_t>(ownerSoldier);
  w.ownerTeam = static_cast<int16_t>(ownerTeam);
  w.vehicle = static_cast<int8_t>(vehicle);
  w.mount = static_cast<uint8_t>(mount);
  w.position = static_cast<uint8_t>(position);
  w.flags = (w.flags & ~kWeaponChambered) | kWeaponSetUp;
  w.loadedKind = w.lastKind = 255;

  // The stock the first load comes from: the owner's row for a carried
  // weapon, the mount position's rounds for a mounted one.
  int16_t* stock = nullptr;
  // A vehicle index takes precedence over a soldier. An index outside its table leaves the stock
  // null, and the weapon then starts with full rounds, nothing chambered and kind 255.
  if (IsSide(side) && vehicle >= 0) {
    BattleSide& battle = Sides[side];
    if (vehicle < static_cast<int>(battle.vehicles.size()) && mount >= 0 && mount < 2 &&
        position >= 0 && position < 3)
      stock = battle.vehicles[vehicle].mounts[mount].mountAmmo[position];
  } else if (IsSide(side) && ownerSoldier >= 0) {
    BattleSide& battle = Sides[side];
    if (ownerSoldier < static_cast<int>(battle.soldiers.size()) && slot >= 0 && slot < 4)
      stock = battle.soldiers[ownerSoldier].ammo[slot];
  }
  w.rounds = type.roundsPerLoad;
  // The lowest-numbered kind in stock wins. With a stock of 0, 3, 2 and 5 rounds per load, one
  // load of kind 1 is taken (3 becomes 2), one round is chambered and rounds becomes 4.
  for (int k = 0; stock && k < kAmmoKinds; ++k) {
    if (stock[k] == 0) continue;
    --stock[k];
    w.loadedKind = w.lastKind = static_cast<uint8_t>(k);
    w.flags |= kWeaponChambered;
    w.rounds = static_cast<int16_t>(type.roundsPerLoad - 1);
    break;
  }
  return w.index;
}

// Vehicle i comes from entry i of the force block, and the aircraft, if wanted, is appended last.
// Returns -1 before changing anything when the side, block or count is invalid.
int CreateVehicles(int side, ForceBlock* forceBlock, int supply, int extraVehicle) {
  if (!IsSide(side) || !forceBlock) return -1;
  ForceBlock& force = *forceBlock;
  if (force.vehicleCount < 0 || force.vehicleCount > kForceVehicleEntries)
    return -1;
  BattleSide& battle = Sides[side];
  const int count = force.vehicleCount + (extraVehicle ? 1 : 0);
  try {
    battle.vehicles.assign(count, ZeroedRecord<Vehicle>());
  } catch (const std::bad_alloc&) {
    COM_ReportError(kNotEnoughMemory);
  }
  battle.vehicleCount = static_cast<uint8_t>(count);
  ExtraVehicleIndex[side] = -1;
  for (int i = 0; i < count; ++i) ResetVehicle(i, side);

  for (int i = 0; i < count; ++i) {
    Vehicle& v = battle.vehicles[i];
    // A vehicle without a type mounts nothing (not the shared instance 0).
    for (Mount& m : v.mounts) m.mountWeapon.fill(-1);
    if (extraVehicle && i == count - 1) {
      // The side's aircraft: type 255 means the side has none.
      const int type = PickExtraVehicleType(side);
      // The aircraft's record stays in the list with type -1, so the vehicle count is the same
      // with or without a usable type.
      if (type < 0 || type >= static_cast<int>(VehicleTypes.size())) {
        v.forceData.type = -1;
        continue;
      }
      v.forceData.type = static_cast<int8_t>(type);
      SetName(v.forceData.name, VehicleTypes[type].name);
      for (int m = 0; m < 2; ++m)
        for (int p = 0; p < 3; ++p) {
          const int wt = VehicleTypes[type].weaponType[m][p];
          v.mounts[m].mountWeapon[p] =
              wt != 255 && ValidWeaponType(wt)
                  ? static_cast<int16_t>(CreateWeaponInstance(wt, -1, -1, side, -1, i, m, p))
                  : int16_t{-1};
        }
      ExtraVehicleIndex[side] = static_cast<int16_t>(i);
      continue;
    }

    v.forceData = force.vehicles[i].record;
    // Read as unsigned so that types from 128 up survive the signed byte: 200 is stored as -56 and
    // comes back as 200, while the empty mark -1 reads as 255.
    const int type = static_cast<uint8_t>(v.forceData.type);
    if (type == 255 || type >= static_cast<int>(VehicleTypes.size())) {
      v.forceData.type = -1;
      continue;
    }
    const VehicleType& vt = VehicleTypes[type];
    // Every position is stocked before the weapons are made, since CreateWeaponInstance takes the
    // first load out of mountAmmo.
    for (int m = 0; m < 2; ++m)
      for (int p = 0; p < 3; ++p)
        for (int k = 0; k < kAmmoKinds; ++k)
          v.mounts[m].mountAmmo[p][k] = RollSupply(vt.ammo[m][p][k], supply);
    for (int m = 0; m < 2; ++m)
      for (int p = 0; p < 3; ++p) {
        const int wt = vt.weaponType[m][p];
        if (wt == 255) {
          v.mounts[m].mountWeapon[p] = -1;
          continue;
        }
        const int w = CreateWeaponInstance(wt, -1, -1, side, -1, i, m, p);
        v.mounts[m].mountWeapon[p] = static_cast<int16_t>(w);
        if (v.forceData.weaponLost[m][p]) WeaponPool[w].flags |= kWeaponOutOfAction;
      }
    // A stopped vehicle counts as immobilised too. State 3 is what StoreSurvivingVehicles later
    // turns back into the stopped flag.
    if (v.forceData.immobilised || v.forceData.stopped) v.damage |= kDamageImmobilised;
    if (v.forceData.stopped) v.state = 3;
  }
  return 1;
}

// Type -1 marks the entry as free for AddForceVehicle and as empty for CreateVehicles. The block's
// vehicleCount is left to the caller.
void ClearForceVehicleRecord(ForceVehicleRecord* record) {
  if (!record) return;
  ForceVehicleRecord& r = *record;
  SetName(r.name, "Unknown");
  r.type = -1;
  for (auto& mount : r.weaponLost)
    for (uint8_t& lost : mount) lost = 0;
  r.immobilised = 0;
  r.stopped = 0;
}

// Writes each vehicle back to the entry with its own index. A lost vehicle leaves a cleared entry
// instead of closing the gap: if vehicle 1 of 0 to 2 is knocked out, entry 1 gets type -1 and
// vehicleCount is still 3.
int StoreSurvivingVehicles(int side, ForceBlock* forceBlock, int map, Operation* operation) {
  (void)map;
  if (!IsSide(side) || !forceBlock) return 1;
  ForceBlock& force = *forceBlock;
  BattleSide& battle = Sides[side];
  force.vehicleCount = 0;
  const int count = std::min<int>(battle.vehicleCount, static_cast<int>(battle.vehicles.size()));
  for (int i = 0; i < count; ++i) {
    Vehicle& v = battle.vehicles[i];
    const int type = static_cast<uint8_t>(v.forceData.type);
    const bool typed = type != 255 && type < static_cast<int>(VehicleTypes.size());
    const VehicleType* vt = typed ? &VehicleTypes[type] : nullptr;
    ForceVehicleEntry* entry = i < kForceVehicleEntries ? &force.vehicles[i] : nullptr;
    if (entry) {
      entry->index = static_cast<int8_t>(i);
      entry->side = static_cast<int8_t>(side);
      // Cleared before the vehicle's fate is known, so that every later way out of this pass
      // leaves an empty entry unless the record is stored.
      ClearForceVehicleRecord(&entry->record);
    }
    if (!typed) continue;

    const bool sound = v.damage <= 3 && v.state != 4;
    // Immobilised vehicles are kept as well while their damage is below 8, except in class 6.
    // State 4 rules out both cases, whatever the damage.
    const bool immobilisedOnly = (v.damage & kDamageImmobilised) && v.damage < 8 && v.state != 4 &&
                                 vt->vehicleClass != 6;
    if (sound || immobilisedOnly) {
      if (!entry) continue;  // the extra vehicle past the 15 entries is never kept
      // Both outcomes are written, so a weapon that works again clears an old loss.
      for (int m = 0; m < std::min<int>(vt->mountCount, 2); ++m)
        for (int p = 0; p < 3; ++p) {
          const WeaponInstance* w = PoolWeapon(v.mounts[m].mountWeapon[p]);
          const bool lost = w && (w->flags & (kWeaponBroken | kWeaponOutOfAction));
          v.forceData.weaponLost[m][p] = lost ? 1 : 0;
        }
      if (v.state == 3)
        v.forceData.stopped = 1;
      else if (v.damage & kDamageImmobilised)
        v.forceData.immobilised = 1;
      entry->record = v.forceData;
      force.vehicleCount = static_cast<int8_t>(i + 1);
      continue;
    }

    if (v.state == 4 || vt->vehicleClass == 4 || vt->vehicleClass == 6) continue;
    const Team* team = v.team >= 0 && v.team < static_cast<int>(battle.teams.size())
                           ? &battle.teams[v.team]
                           : nullptr;
    if (!team || team->forceData.vehicle < 0) continue;
    if (!(team->kind == 1 || team->kind == 2 || team->kind > 21)) continue;
    const int d = AngleToDirection(v.mounts[0].facing);
    bool placed = false;
    // Pass -1 tries the vehicle's own tile and 0 to 7 its neighbours, 16 sub-cells each, so at
    // most 144 spots. The first that passes the mode 0 test gets the mark; if none does, no wreck
    // is recorded.
    for (int n = -1; n < 8 && !placed; ++n) {
      int16_t tile = v.position.tile;
      int8_t unused = 0;
      if (n >= 0 && StepCell(n, tile, unused, 0) != 1) continue;
      for (int sc = 0; sc < 16 && !placed; ++sc)
        if (PlaceVehicleWreck(tile, sc, type, d, 0, &v)) {
          AddMapMark(tile, sc, 255, 0, 0, 0, type, d, -1, operation);
          placed = true;
        }
    }
  }
  return 1;
}

namespace {

// Indexes without checks: PlaceVehicleWreck validates its own position, and ConvertNeighbour
// passes on only what StepCell accepted. DeriveTileData comes last because it has to see the new
// element.
void ConvertToWreck(int tile, int subCell) {
  int16_t& element = MapTiles[tile].subCellElement[subCell];
  if (element == 9 || element == 124 || element == 156 || element == 157) return;
  element = kWreckElement;
  DeriveTileData(tile, PreBattle, 1);
}

// Converts the sub-cell one step from (tile, subCell) in `direction`, when
// that step stays on the map.
void ConvertNeighbour(int tile, int subCell, int direction) {
  int16_t t = static_cast<int16_t>(tile);
  int8_t sc = static_cast<int8_t>(subCell);
  // Callers may pass a direction one step outside 0 to 7: -1 becomes 7 and 8 becomes 0.
  if (StepCell((direction + 8) % 8, t, sc, 1) == 1) ConvertToWreck(t, sc);
}

}  // namespace

// Mode 0 asks whether a wreck can lie here and leaves the map alone; mode 1 converts the ground
// without asking.
bool PlaceVehicleWreck(int tile, int subCell, int vehicleType, int facing, int mode, Vehicle* vehicle) {
  // Checked against the map and the tables in use, so every index below holds.
  if (tile < 0 || tile >= static_cast<int>(MapTiles.size()) || !IsValidTile(tile)) return false;
  if (subCell < 0 || subCell > 15) return false;
  if (vehicleType < 0 || vehicleType >= static_cast<int>(VehicleTypes.size())) return false;
  if (facing < 0 || facing > 7) return false;
  if (mode == 0) {
    // The standing test asks about a vehicle of the wreck's type.
    Vehicle probe = vehicle ? *vehicle : Vehicle{};
    probe.forceData.type = static_cast<int8_t>(vehicleType);
    uint8_t blockedBy = 0;
    int16_t cost = 0;
    return VehicleCanStandAt(&probe, tile, subCell, facing, blockedBy, cost) &&
           !(MapTiles[tile].effectLevel & 0x60);
  }
  if (mode != 1) return false;
  ConvertToWreck(tile, subCell);
  for (int d = 0; d < 8; ++d) ConvertNeighbour(tile, subCell, d);
  // Larger vehicles add three sub-cells at each end of the block of nine. With facing 0, the step
  // in direction 0 adds its neighbours 0, 1 and 7, and the step in direction 4 adds 4, 5 and 3, up
  // to 15 in all.
  if (VehicleTypes[vehicleType].sizeClass > 1) {
    for (int d : {facing, (facing + 4) % 8}) {
      int16_t t = static_cast<int16_t>(tile);
      int8_t sc = static_cast<int8_t>(subCell);
      if (StepCell(d, t, sc, 1) != 1) continue;
      ConvertNeighbour(t, sc, d);
      ConvertNeighbour(t, sc, d + 1);
      ConvertNeighbour(t, sc, d - 1);
    }
  }
  return true;
}

int AddForceVehicle(int vehicleType, ForceBlock* forceBlock) {
  if (!forceBlock) return 255;
  ForceBlock& force = *forceBlock;
  // Type 255 is refused even if the table reached that far: in the signed byte it would become -1,
  // the empty mark.
  if (vehicleType < 0 || vehicleType >= static_cast<int>(VehicleTypes.size()) || vehicleType >= 255)
    return 255;
  for (int i = 0; i < kForceVehicleEntries; ++i) {
    ForceVehicleRecord& r = force.vehicles[i].record;
    if (r.type != -1) continue;
    ClearForceVehicleRecord(&r);
    SetName(r.name, VehicleTypes[vehicleType].name);
    r.type = static_cast<int8_t>(vehicleType);
    // Filling a gap leaves the count alone: with entries 0 and 2 in use the count is 3, the new
    // vehicle takes entry 1 and the count stays 3.
    if (force.vehicleCount < i + 1) force.vehicleCount = static_cast<int8_t>(i + 1);
    return i;
  }
  return 255;
}

// The other entries are not moved up, so their indexes stay valid. Removing an entry that is
// already empty succeeds.
bool RemoveForceVehicle(int entry, ForceBlock* forceBlock) {
  if (!forceBlock) return false;
  ForceBlock& force = *forceBlock;
  if (entry < 0 || entry >= kForceVehicleEntries) return false;
  ForceVehicleRecord& r = force.vehicles[entry].record;
  if (r.type == -1) return true;
  ClearForceVehicleRecord(&r);
  int highest = -1;
  for (int i = 0; i < kForceVehicleEntries; ++i)
    if (force.vehicles[i].record.type != -1) highest = i;
  // Drops empty entries at the end only: clearing entry 2 of 0 to 2 gives 2, clearing entry 1
  // leaves 3, and clearing the last one in use gives 0.
  force.vehicleCount = static_cast<int8_t>(std::min<int>(force.vehicleCount, highest + 1));
  return true;
}

}  // namespace hf4
