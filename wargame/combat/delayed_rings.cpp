// The delayed-effect rings. An entry names its target by side and array
// index; the battle it was posted in may be gone when it runs, so every
// entry is checked against the arrays in force and dropped when it no
// longer names a soldier with a team or a vehicle.
#include "wargame/combat/delayed_rings.h"

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"

namespace hf4 {

DelayedDamageRing DamageRing;
DelayedSoundRing SoundRing;

namespace {

// Both rings have 50 slots.
static_assert(DelayedDamageRing::kCapacity == DelayedSoundRing::kCapacity);
constexpr int kSlots = DelayedDamageRing::kCapacity;
int NextSlot(int32_t slot) { return (slot + 1) % kSlots; }

// A head or tail outside the arrays (never written by the program) empties
// the ring.
template <typename Ring>
void KeepInRange(Ring& ring) {
  if (ring.head < 0 || ring.head >= kSlots || ring.tail < 0 || ring.tail >= kSlots) ring.head = ring.tail = 0;
}

// The slot a new entry goes to, or -1 when the ring is full.
template <typename Ring>
int FreeSlot(Ring& ring) {
  KeepInRange(ring);
  return NextSlot(ring.head) == ring.tail ? -1 : ring.head;
}

Vehicle* RingVehicle(int side, int index) {
  if (side < 0 || side > 1) return nullptr;
  BattleSide& s = Sides[static_cast<size_t>(side)];
  const int v = index & 0xFF;
  if (v >= s.vehicleCount || v >= static_cast<int>(s.vehicles.size())) return nullptr;
  return &s.vehicles[static_cast<size_t>(v)];
}

void RunDamageEntry(int p) {
  const int side = DamageRing.side[static_cast<size_t>(p)];
  const int kind = DamageRing.targetKind[static_cast<size_t>(p)];
  const int index = DamageRing.index[static_cast<size_t>(p)];
  const int level = DamageRing.level[static_cast<size_t>(p)];
  if (kind == kDelayedVehicle || kind == kDelayedVehicleTwice) {
    Vehicle* vehicle = RingVehicle(side, index);
    if (!vehicle) return;
    const int byte = level & 0xFF;
    RaiseVehicleDamageLevel(vehicle, byte);
    if (kind == kDelayedVehicleTwice) DamageVehicle(vehicle, 1, byte, 1);
    DamageVehicle(vehicle, 1, byte, 0);
    return;
  }
  if (kind != kDelayedSoldier || side < 0 || side > 1) return;
  BattleSide& s = Sides[static_cast<size_t>(side)];
  const int i = static_cast<int16_t>(index & 0xFFFF);
  if (i < 0 || i >= s.soldierCount || i >= static_cast<int>(s.soldiers.size())) return;
  Soldier& soldier = s.soldiers[static_cast<size_t>(i)];
  if (soldier.team < 0 || soldier.team >= s.teamCount || soldier.team >= static_cast<int>(s.teams.size()))
    return;
  WoundSoldier(&s.teams[static_cast<size_t>(soldier.team)], &soldier, level, nullptr);
}

}  // namespace

void PostDelayedDamage(int targetKind, int index, int side, int32_t due, int level) {
  const int p = FreeSlot(DamageRing);
  if (p < 0) return;
  DamageRing.targetKind[static_cast<size_t>(p)] = targetKind;
  DamageRing.index[static_cast<size_t>(p)] = index;
  DamageRing.side[static_cast<size_t>(p)] = static_cast<uint8_t>(side);
  DamageRing.due[static_cast<size_t>(p)] = due;
  DamageRing.level[static_cast<size_t>(p)] = level;
  DamageRing.head = NextSlot(p);
}

void PostDelayedSound(int sound, int32_t due, int tile, int subCell) {
  const int p = FreeSlot(SoundRing);
  if (p < 0) return;
  SoundRing.sound[static_cast<size_t>(p)] = sound;
  SoundRing.due[static_cast<size_t>(p)] = due;
  SoundRing.tile[static_cast<size_t>(p)] = static_cast<int16_t>(tile);
  SoundRing.subCell[static_cast<size_t>(p)] = static_cast<uint8_t>(subCell);
  SoundRing.head = NextSlot(p);
}

void RunDueDamage() {
  KeepInRange(DamageRing);
  while (DamageRing.tail != DamageRing.head) {
    const int p = DamageRing.tail;
    if (DamageRing.due[static_cast<size_t>(p)] > BattleTime) return;
    // The tail moves first: a wound's consequences may post again.
    DamageRing.tail = NextSlot(p);
    RunDamageEntry(p);
  }
}

void RunDueSounds() {
  KeepInRange(SoundRing);
  while (SoundRing.tail != SoundRing.head) {
    const int p = SoundRing.tail;
    if (SoundRing.due[static_cast<size_t>(p)] > BattleTime) return;
    SoundRing.tail = NextSlot(p);
    const int tile = SoundRing.tile[static_cast<size_t>(p)];
    if (tile < 0 || tile >= Map.columns * Map.rows) continue;
    int x = 0, y = 0;
    MapLocationToPixels(tile, SoundRing.subCell[static_cast<size_t>(p)], x, y);
    Battle().shell.playSoundAt(SoundRing.sound[static_cast<size_t>(p)], x, y);
  }
}

void ClearDelayedRings() {
  DamageRing = DelayedDamageRing{};
  SoundRing = DelayedSoundRing{};
}

}  // namespace hf4
