// The shooter's weapons: the weapon table, the weapon detail records, the
// ammunition table and the velocity curve of round flight, turned from their
// per-second balance values into per-step values at start-up; the loadout
// table of the missions; and firing, which turns a weapon's shot into the
// rounds or the blow it sends. The balance values themselves live in
// weapon_data.cpp and are described, row by row, in docs/ks2-weapons.md.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/world/round.h"

namespace ks2 {

struct DCB;

// Counts of the tables. Weapon numbers run 1..56 (entry 0 is empty).
inline constexpr int kWeaponCount = 57;
inline constexpr int kWeaponDetailCount = 39;
inline constexpr int kAmmoCount = 39;
inline constexpr int kVelocityPoints = 44;
// The version of the balance data; raise it with every change of a value
// and note the change in docs/ks2-weapons.md.
inline constexpr int32_t kWeaponDataVersion = 2;

// One weapon (23 words).
struct WeaponEntry {
  int32_t number;
  int32_t itemId;       // the first-person item type
  int32_t worldItemId;  // the item type the weapon is in the world
  int32_t group;        // the kind of use (1 firearm ... 13 camera)
  int32_t detail;       // index into the detail records
  int32_t ammoType;     // index into the ammunition table, 0 none
  int32_t gunOffset[3];  // first-person gun position, 1/256 units
  int32_t gunAngle[3];   // first-person heading, pitch, roll offsets, 1/65536 turn
  int32_t muzzleVertex;  // in the first-person model
  int32_t fireDelay;     // steps between shots
  int32_t scope;         // the sight value (scope zoom), 0 none
  int32_t attributes;    // class bits and flags below
  int32_t crosshair[5];  // crosshair sizes, pixels x 64
  int32_t recoilMax;     // largest crosshair recoil
  int32_t recoilStep;    // recoil added per shot
};
static_assert(sizeof(WeaponEntry) == 92);

// Bits of `attributes`: the class bits the animation choice reads (update.h)
// and the local player's flags.
inline constexpr int32_t kWeaponSightToggle = 0x1, kWeaponAutomatic = 0x40, kWeaponHiddenWhenEmpty = 0x100;

// The names of one weapon, made at start-up.
struct WeaponName {
  char name[64];
  char shortName[64];
  int32_t itemIndex[2];  // the ItemDef indexes of the two item ids, 0 none
};

// One detail record (216 bytes): the names and the loadout values.
inline constexpr int kSightZoomLevels = 16;
struct WeaponDetail {
  int32_t number;
  char name[64];      // made at start-up
  char longName[64];  // made at start-up
  int32_t category;   // the loadout choice it may fill: 2..6, 0 none
  int32_t weapons[3];  // the kit's weapon numbers, 0 none
  int32_t sightOffset[kSightZoomLevels];  // the sight's pitch lowering per zoom level, 1/65536 turn
  int32_t reserved;
};
static_assert(sizeof(WeaponDetail) == 216);

// One ammunition type (25 words).
struct AmmoBand {
  int32_t speedLimit;  // units per second; per step after start-up
  int32_t drag;        // the drag divisor; 2^32 / divisor after start-up
};
struct AmmoEntry {
  int32_t number;
  int32_t magazines;      // magazines (or items) of a full kit
  int32_t magazineSize;   // rounds per magazine
  int32_t extraMagazines;  // added per extra-magazine loadout choice
  int32_t muzzleSpeed;    // units per second
  int32_t impactClass;    // copied to the round's `animation`
  int32_t calibre;        // copied to the round's `speed`
  int32_t life;           // steps
  int32_t pellets;        // spread value; 1 no spread
  int32_t fireSound, cockSound, reloadSound, emptySound;
  uint32_t flags;          // the round's flags
  AmmoBand bands[4];
  int32_t fifthLimit;      // converted like the others; flight does not read it
  int32_t underwaterDrag;  // converted like the drags
  int32_t mass;            // grains; the gravity-step mass after start-up
};
static_assert(sizeof(AmmoEntry) == 100);

// One point of the velocity curve.
struct VelocityPoint {
  int32_t x;      // speed, units per second; 16.16 per step after start-up
  int32_t y;      // drag value; per step after start-up
  int32_t slope;  // 16.16, made at start-up
};

// The balance values as the source holds them (never converted).
struct WeaponData {
  std::span<const WeaponEntry> weapons;
  std::span<const WeaponDetail> details;
  std::span<const AmmoEntry> ammo;
  std::span<const VelocityPoint> curve;
  std::span<const int32_t> loadouts;
};
const WeaponData& weapon_SourceData();

// The live tables, filled by `weapons_Init`.
extern WeaponEntry weapon_Table[kWeaponCount];
extern WeaponName weapon_Names[kWeaponCount];
extern WeaponDetail weapon_Details[kWeaponDetailCount];
extern AmmoEntry ammo_Table[kAmmoCount];
extern VelocityPoint weapon_VelocityCurve[kVelocityPoints];

// Copies the source values into the live tables, converts them to steps and
// attaches the names (game string table) and item indexes (items.def).
// Calling it again starts from the source again.
void weapons_Init();

// Lookups: null (or -1) outside the table. Weapon numbers 1..56; detail
// records and ammunition types 0..38.
const WeaponEntry* weapon_Entry(int32_t weapon);
const WeaponDetail* weapon_Detail(int32_t record);
const AmmoEntry* ammo_Entry(int32_t ammoType);
int32_t weapon_ClipSize(int32_t ammoType);
// A mission's loadout choice -> weapon number.
std::span<const int32_t> weapon_Loadouts();

// The crosshair recoil the local player's shots raise.
inline constexpr int32_t kRecoilOptionNetwork = 0x800, kRecoilOptionSingle = 0x1000;
// The shooter's firing mark.
inline constexpr uint32_t kDcbFired = 0x8000000;

// The neighbours firing reaches; tests put fakes in place.
struct WeaponServices {
  int32_t (*waterLevel)();  // 0: no water
  DCB* (*localPerson)();
  int32_t (*random)();      // 0..65535
  void (*playNow)(int32_t sound, int32_t x, int32_t y, int32_t z);
  void (*fireRound)(const Shot& shot, DCB* shooter, int ammoType);
  void (*requestBlast)(int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, DCB* source);
};
const WeaponServices& weapon_DefaultServices();
extern WeaponServices weapon_Services;

// Fires the DCB's current weapon (its `weapon` word) from the shot's point
// along its heading and pitch. 1 when a round or blow went out, else 0
// (a weapon number outside 1..56, a weapon that sends nothing, the dry
// sound under water).
int dcb_FireShot(DCB* dcb, const Shot& shot);
// Fires the DCB's current weapon from the muzzle of the weapon in its hand.
// Nothing without the weapon's model or the DCB's.
void dcb_FireFromMuzzle(DCB* dcb);

}  // namespace ks2
