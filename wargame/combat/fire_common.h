// Small lookups the fire decision, the weapon actions, fire resolution and
// the damage rules share: the battle's draws, records by index with their
// bounds checked, and the map's elements.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"

namespace hf4::fire {

// The battle's random number 0..32766 (scripted by the checks' fakes).
inline int Rand() { return Battle().shell.random(); }
// 1 + (random mod 256) + (random mod 256): 1..511.
inline int Roll2d256() {
  const int a = Rand() % 256;
  const int b = Rand() % 256;
  return 1 + a + b;
}
// random mod n, 0 for n of 0 or less.
inline int RandMod(int n) { return n > 0 ? Rand() % n : 0; }

inline const WeaponType* WeaponTypeAt(int index) {
  if (index < 0 || index >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(index)];
}
inline const WeaponType* TypeOf(const WeaponInstance* w) { return w ? WeaponTypeAt(w->weaponType) : nullptr; }
inline const VehicleType* VehicleTypeOf(const Vehicle* v) {
  if (!v || v->forceData.type < 0 || v->forceData.type >= static_cast<int>(VehicleTypes.size())) return nullptr;
  return &VehicleTypes[static_cast<size_t>(v->forceData.type)];
}
inline const ElementType* ElementOf(int tile, int subCell) {
  if (tile < 0 || tile >= static_cast<int>(MapTiles.size()) || subCell < 0 || subCell > 15) return nullptr;
  const int e = MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
  if (e < 0 || e >= static_cast<int>(ElementTypes.size())) return nullptr;
  return &ElementTypes[static_cast<size_t>(e)];
}
inline bool OnMap(int tile) { return tile >= 0 && tile < Map.tileCount && tile < static_cast<int>(MapTiles.size()); }

inline Team* TeamAt(int side, int index) {
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  if (index < 0 || index >= static_cast<int>(teams.size())) return nullptr;
  return &teams[static_cast<size_t>(index)];
}
inline Soldier* SoldierAt(int side, int index) {
  auto& men = Sides[static_cast<size_t>(side & 1)].soldiers;
  if (index < 0 || index >= static_cast<int>(men.size())) return nullptr;
  return &men[static_cast<size_t>(index)];
}
inline Vehicle* VehicleAt(int side, int index) {
  auto& vehicles = Sides[static_cast<size_t>(side & 1)].vehicles;
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return nullptr;
  return &vehicles[static_cast<size_t>(index)];
}
inline Team* TeamOfMan(const Soldier& s) { return TeamAt(s.side, s.team); }
inline WeaponInstance* PoolAt(int index) {
  if (index < 0 || index >= static_cast<int>(WeaponPool.size())) return nullptr;
  return &WeaponPool[static_cast<size_t>(index)];
}
// The instance in a weapon slot 0..4 of the man, or null.
inline WeaponInstance* SlotWeapon(const Soldier& s, int slot) {
  if (slot < 0 || slot > 4) return nullptr;
  WeaponInstance* w = PoolAt(s.weapon[static_cast<size_t>(slot)]);
  return w && w->weaponType >= 0 ? w : nullptr;
}
// The target soldier and vehicle of a fire block (of the block's target side).
inline Soldier* TargetSoldier(const Soldier& b) {
  return b.targetSoldier < 0 ? nullptr : SoldierAt(b.targetSide, b.targetSoldier);
}
inline Vehicle* TargetVehicle(const Soldier& b) {
  return b.targetVehicle < 0 ? nullptr : VehicleAt(b.targetSide, b.targetVehicle);
}
inline Team* TargetTeam(const Soldier& b) { return b.targetTeam < 0 ? nullptr : TeamAt(b.targetSide, b.targetTeam); }
// Takes part in the battle: typed, health below 3, not a prisoner, gone or removed.
inline bool TakesPart(const Soldier& s) {
  return s.data.soldierType >= 0 && s.healthState < 3 && s.status != 6 && s.status != 7 && s.status != 8;
}

}  // namespace hf4::fire
