// The unit, terrain, vehicle and weapon types: one record per kind, read once
// from the ".adb" databases and indexed by type index everywhere else in the
// battle. Only the fields some rule reads are kept; the loaders take them
// from their fixed offsets in the file records (unit_databases.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hf4 {

// Ammunition kinds 0 AP, 1 HE, 2 HT, 3 smoke, 4 SP.
inline constexpr int kAmmoKinds = 5;
// Rows of a soldier's allowance: weapon slots 0..2, then carried items.
inline constexpr int kAllowanceRows = 4;

// One kind of soldier (108-byte record in "Soldiers.adb").
struct SoldierType {
  std::array<int32_t, 2> bodyProtection{};        // @28
  std::array<int32_t, 2> bodyProtectionChance{};  // @36, out of 128
  int16_t loadCapacity = 0;                       // @44
  std::array<uint8_t, kAllowanceRows> weaponType{};  // @46, 255 none
  int16_t ammoAllowance[kAllowanceRows][kAmmoKinds]{};  // @52
  int16_t baseValue = 0;   // @102, value in the team value
  int16_t fullAmmo = 0;    // @104, full ammunition points
};
inline constexpr int kSoldierTypeSize = 108;

// One kind of team of one side (260-byte record in "<side>Teams.adb").
struct TeamType {
  std::string shortName;      // @0, 25 bytes
  std::string displayName;    // @25, 77 bytes
  uint8_t nation = 0;         // @102
  int32_t kind = 0;           // @104
  int16_t threatWeight = 0;   // @108, how much a vehicle fears the team; also sorts and picks teams
  uint8_t recruitLevel = 0;   // @110, with @111 the levels of the soldiers a refill makes
  uint8_t worksConcealment = 0;  // @111
  int32_t valueBonus = 0;     // @112, 1 raises the team value by a tenth
  int16_t pictureNumber = 0;  // @116, the team's picture on the panels and screens
  uint8_t regularFlag = 0;    // @120
  int32_t sortOrder = 0;      // @124, a force's teams ascending; 3: infantry the computer engages at once
  uint8_t category = 0;       // @128
  std::array<uint8_t, 10> soldierType{};  // @129, 255 no slot
  std::array<int32_t, 10> post{};         // @140
  int16_t fullMen = 0;        // @180
  uint8_t vehicleType = 255;  // @182
  uint8_t mineClearing = 0;   // @254
  int16_t fullAmmo = 0;       // @256
};
inline constexpr int kTeamTypeSize = 260;

// The second record per team type, kept but never read.
using TeamTypeExtra = std::array<uint8_t, 255>;
inline constexpr int kTeamTypeExtraSize = 255;

// One kind of terrain element filling a sub-cell (156 bytes, "Elements.adb").
struct ElementType {
  std::string name;                           // @0, 25 bytes
  uint8_t obstacleHeight = 0;                 // @25
  std::array<int32_t, 4> coverByStance{};      // @28
  std::array<int32_t, 4> protectionByStance{}; // @44
  std::array<int32_t, 4> sightObstruction{};   // @60
  int32_t overheadProtection = 0;             // @76
  int32_t elementKind = 0;                    // @80
  int32_t coverInPlace = 0;                   // @84
  std::array<int32_t, 3> stanceAllowed{};      // @88
  std::array<int32_t, 5> moveCost{};           // @100
  int32_t tileValueA = 0;                     // @120
  int32_t tileValueB = 0;                     // @124
  uint8_t losFlags = 0;                       // @128
  uint8_t worksFlags = 0;                     // @129
  uint8_t worksFlags2 = 0;                    // @130
  int32_t featureValue = 0;                   // @132
  uint8_t damageKind = 0;                     // @136
  uint8_t soft = 0;                           // @137, 1: a blast harms it as a soft element
  int32_t heightUnits = 0;                    // @140
  std::array<int16_t, 3> damagedElement{};     // @144
  int32_t viewValue = 0;                      // @152
};
inline constexpr int kElementTypeSize = 156;

// losFlags bits.
inline constexpr uint8_t kLosBlocksMid = 0x01;
inline constexpr uint8_t kLosBlocksEnds = 0x02;
inline constexpr uint8_t kLosScreensVehicles = 0x04;
inline constexpr uint8_t kLosRaised = 0x08;
inline constexpr uint8_t kLosFoxhole = 0x10;
inline constexpr uint8_t kLosBuildingPart = 0x40;
inline constexpr uint8_t kLosBuilding = 0x80;
// worksFlags bits.
inline constexpr uint8_t kWorksConcealing = 0x01;
inline constexpr uint8_t kWorksVehicleObstacle = 0x04;
inline constexpr uint8_t kWorksMine = 0x08;
inline constexpr uint8_t kWorksFoxhole = 0x10;
inline constexpr uint8_t kWorksGunPit = 0x20;
inline constexpr uint8_t kWorksDiggable = 0x40;
inline constexpr uint8_t kWorksOldFoxhole = 0x80;
inline constexpr uint8_t kWorks2OldGunPit = 0x01;

// Element numbers that the battle rules write into the map themselves (the
// wreck element and the terrain-damage results); the element database must
// reach past the highest of them.
inline constexpr int kWreckElement = 84;
inline constexpr int kHighestFixedElement = 84;

// One kind of vehicle (452 bytes, "Vehicles.adb"); m = mount 0..1, p =
// position 0..2, k = ammunition kind, a = aspect 0..6, e = elevation 0..2.
struct VehicleType {
  std::string name;             // @0, 29 bytes
  int32_t vehicleClass = 0;     // @32
  uint8_t nation = 0;           // @36
  std::string pictureName;      // @38, the hull's picture base name (13 characters)
  std::string turretName;       // @52, 14 bytes; "NONE" for no turret
  std::string wreckName;        // @66, 14 bytes; the wreck texture's entry
  uint8_t weaponType[2][3]{};   // @80 + 160m + p
  int16_t ammo[2][3][kAmmoKinds]{};  // @84 + 160m + 10p + 2k
  uint8_t openMount[2][3]{};    // @114 + 160m + p
  // Directions (relative to the mount's facing) in which the weapon bears;
  // 0 for a weapon fixed in its mount.
  uint8_t arc[2][3]{};          // @117 + 160m + p
  int32_t armour[2][7][3]{};    // @120 + 160m + 12a + 4e
  int32_t crewProtection[2][7]{};  // @204 + 160m + 4a
  std::array<int32_t, 2> mountEnclosed{};  // @224 + 160m
  std::array<int32_t, 2> turnTime{};       // @232 + 160m
  std::array<int32_t, 2> aimingMode{};     // @236 + 160m
  int32_t turretMode = 0;       // @396
  uint8_t mountCount = 0;       // @408
  int16_t acceleration = 0;     // @410
  int16_t topSpeed = 0;         // @412
  int8_t moveMode = 0;          // @414
  int16_t alertValue = 0;       // @416
  int32_t sizeClass = 0;        // @420
  int32_t toughness = 0;        // @424
  int32_t armourBonus = 0;      // @432
  uint8_t mainMount = 0;        // @436
  uint8_t mainPosition = 0;     // @437
  // 1: the first picture piece is the turret's texture, the second the
  // hull's, drawn in swapped depth order; turns act on the hull only.
  uint8_t swappedPieces = 0;    // @438
  uint8_t spacedArmour = 0;     // @439
  int32_t groundPressure = 0;   // @444
  int16_t value = 0;            // @448
};
inline constexpr int kVehicleTypeSize = 452;

// One kind of weapon (380 bytes, "Weapons.adb"); k = ammunition kind, i =
// range band 0..3.
struct WeaponType {
  std::string name;             // @0, 20 bytes
  uint8_t ownIndex = 0;         // @20
  int16_t iconNumber = 0;       // @22, its icon on the front-end screens (image set 374 + this)
  int32_t weaponClass = 0;      // @28
  int32_t secondClass = 0;      // @32
  int32_t fireFlags = 0;        // @36
  int32_t loadTime = 0;         // @40
  int32_t reloadTime = 0;       // @44
  int32_t fireTime = 0;         // @48
  int32_t setUpTime = 0;        // @52
  int16_t roundsPerLoad = 0;    // @56
  int16_t roundsPerBurst = 0;   // @58
  int16_t weight = 0;           // @60
  int16_t ammoWeight = 0;       // @62
  int32_t cooling = 0;          // @64
  int32_t heatPerBurst = 0;     // @68
  int32_t reliability = 0;      // @72
  uint8_t flags = 0;            // @76
  std::array<int32_t, kAmmoKinds> blastValue{};    // @80 + 4k
  std::array<int16_t, kAmmoKinds> blastRadius{};   // @100 + 2k
  std::array<int16_t, kAmmoKinds> minRange{};      // @110 + 2k
  int16_t smokeRange = 0;       // @116, how far its smoke is discharged
  std::array<int32_t, kAmmoKinds> fireMode{};      // @120 + 4k
  std::array<int32_t, kAmmoKinds> accuracy{};      // @140 + 4k
  int16_t bandLimit[4][kAmmoKinds]{};       // @160 + 10i + 2k
  int32_t penetration[4][kAmmoKinds]{};     // @200 + 20i + 4k
  int32_t blastEffect[4][kAmmoKinds]{};     // @280 + 20i + 4k
  // What a shot sounds like (the effect number; also the sound a click on
  // the weapon's icon plays on the front-end screens) and shows: 0 small
  // flash, 1 large flash, 2 gun flash, 3 flash without a streak (streaks
  // follow 0..2 and other values).
  int32_t fireSound = 0;        // @360
  int32_t firePicture = 0;      // @364
  std::array<int16_t, kAmmoKinds> ammoValue{};     // @368 + 2k
};
inline constexpr int kWeaponTypeSize = 380;

// The tables, filled at start-up and kept for the run; a table's size is its
// record count. Team tables are per side (0 Allies, 1 Axis).
extern std::vector<SoldierType> SoldierTypes;
extern std::array<std::vector<TeamType>, 2> TeamTypes;
extern std::array<std::vector<TeamTypeExtra>, 2> TeamTypeExtras;
extern std::vector<ElementType> ElementTypes;
extern std::vector<VehicleType> VehicleTypes;
extern std::vector<WeaponType> WeaponTypes;
// The team type `type` of a side's table, or null outside it.
const TeamType* TeamTypeOf(int side, int type);

// The constant tables no file holds.
extern std::array<int32_t, 22> ActionPriorityTable;
extern std::array<int32_t, 22> ActionValueTable;
extern std::array<uint8_t, 6> RatingLevelValues;
extern std::array<int16_t, 9> CommandRadiusByRating;

// Loaders: 1 on success, -1 on failure (a damaged file has already been
// reported through the fatal data-error path).
int LoadSoldierTypes();
int SetUpTeamTables();
int LoadTeamTypes(int nation, int side);
int LoadElementTypes(const std::string& path);
int LoadVehicleTypes();
int LoadWeaponTypes();
// The same from an explicit file (the loaders above take their file from
// the base data folder).
int LoadSoldierTypesFrom(const std::string& path);
int LoadTeamTypesFrom(const std::string& path, int side);
int LoadVehicleTypesFrom(const std::string& path);
int LoadWeaponTypesFrom(const std::string& path);
// Frees every table (the ordered shutdown).
void FreeUnitDatabases();

}  // namespace hf4
