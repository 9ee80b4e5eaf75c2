/*
 * Moves a weapon between a soldier's slots and the ground and keeps his load in step with it.
 * Dropping can store the slot's rounds in a DroppedAmmo entry, whose number goes into the weapon's
 * stashSlot; picking up follows that number back and frees the entry. Both then recompute the
 * encumbrance and send first the soldier, then the weapon, through the net hooks.
 */
#include "wargame/combat/soldier_cover.h"

#include <algorithm>

#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/roster_hooks.h"

namespace hf4 {

namespace {

bool Carried(const WeaponInstance& w) { return w.vehicle == -1; }

const WeaponType* TypeOf(const WeaponInstance& w) {
  if (w.weaponType < 0 || w.weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[w.weaponType];
}

}  // namespace

// Rebuilt from loadCapacity on each call, so repeated calls do not add a load twice. A
// loadCapacity of 5, ten rounds of ammoWeight 2 and an owned weapon of weight 8 give 5 + 20 + 8 =
// 33.
void RecomputeEncumbrance(Soldier* soldier) {
  if (!soldier) return;
  Soldier& s = *soldier;
  int16_t e = s.loadCapacity;
  for (int slot = 0; slot < 4; ++slot) {
    const WeaponInstance* pooled = PoolWeapon(s.weapon[slot]);
    if (!pooled) continue;
    const WeaponInstance& w = *pooled;
    const WeaponType* type = TypeOf(w);
    if (!type || !Carried(w)) continue;
    for (int k = 0; k < kAmmoKinds; ++k)
      e = static_cast<int16_t>(e + s.ammo[slot][k] * type->ammoWeight);
    if (w.ownerSoldier == s.index) e = static_cast<int16_t>(e + type->weight);
  }
  s.encumbrance = e;
  s.fatigue = e;
}

void DropWeapon(Soldier* soldier, WeaponInstance* weapon, int slot, int keep) {
  // Slot 4 is accepted too, but only slots 0 to 3 have their rounds handled, hence the separate
  // slot < 4 test below.
  if (!soldier || !weapon || slot < 0 || slot > 4) return;
  Soldier& s = *soldier;
  WeaponInstance& w = *weapon;
  s.weapon[slot] = -1;
  if (Carried(w) && slot < 4) {
    if (keep == 1 || slot == 0) {
      int entry = 0;
      while (entry < 20 && DroppedAmmo.inUse[entry]) ++entry;
      if (entry < 20) {
        DroppedAmmo.inUse[entry] = 1;
        for (int k = 0; k < kAmmoKinds; ++k) DroppedAmmo.counts[entry][k] = s.ammo[slot][k];
      }
      w.stashSlot = static_cast<uint8_t>(entry);
    }
    for (int k = 0; k < kAmmoKinds; ++k) s.ammo[slot][k] = 0;
  }
  w.droppedTile = s.tile;
  w.ownerSoldier = -1;
  w.ownerTeam = -1;
  RecomputeEncumbrance(&s);
  net_HostSendSoldier(&s);
  net_HostSendWeapon(&w);
}

void PickUpWeapon(Soldier* soldier, WeaponInstance* weapon, int slot) {
  if (!soldier || !weapon || slot < 0 || slot > 4) return;
  Soldier& s = *soldier;
  WeaponInstance& w = *weapon;
  s.weapon[slot] = w.index;
  if (Carried(w)) {
    if (w.stashSlot < 20 && slot < 4) {
      auto& counts = DroppedAmmo.counts[w.stashSlot];
      for (int k = 0; k < kAmmoKinds; ++k) {
        // Added to what the slot already holds, not written over it.
        s.ammo[slot][k] = static_cast<int16_t>(s.ammo[slot][k] + counts[k]);
        counts[k] = 0;
      }
      DroppedAmmo.inUse[w.stashSlot] = 0;
    }
    w.ownerTeam = slot == 0 ? s.team : int16_t{-1};
  }
  w.ownerSoldier = s.index;
  w.stashSlot = 255;
  w.droppedTile = -1;
  RecomputeEncumbrance(&s);
  net_HostSendSoldier(&s);
  net_HostSendWeapon(&w);
}

}  // namespace hf4
