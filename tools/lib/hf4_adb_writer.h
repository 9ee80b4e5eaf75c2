// Writers of the wargame's ".adb" unit and terrain databases: the container
// (header, count, zlib blocks) and every record layout, field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wargame/battle_data/unit_types.h"

namespace demo {

// A zlib stream of the bytes (one-shot compress).
std::vector<uint8_t> Pack(std::span<const uint8_t> raw);

// A database file: a 37-character header, the count (8 bits when
// `wideCount` is false, else 16) and one packed block per table.
std::vector<uint8_t> BuildAdb(std::string_view header, bool wideCount, int count,
                              std::span<const std::vector<uint8_t>> tables);

std::vector<uint8_t> EncodeSoldierType(const hf4::SoldierType& t);
std::vector<uint8_t> EncodeTeamType(const hf4::TeamType& t);
std::vector<uint8_t> EncodeElementType(const hf4::ElementType& e);
std::vector<uint8_t> EncodeVehicleType(const hf4::VehicleType& v);
std::vector<uint8_t> EncodeWeaponType(const hf4::WeaponType& w);

// Whole databases from records.
std::vector<uint8_t> SoldiersAdb(std::span<const hf4::SoldierType> types);
std::vector<uint8_t> TeamsAdb(std::span<const hf4::TeamType> types);
std::vector<uint8_t> ElementsAdb(std::span<const hf4::ElementType> types);
std::vector<uint8_t> VehiclesAdb(std::span<const hf4::VehicleType> types);
std::vector<uint8_t> WeaponsAdb(std::span<const hf4::WeaponType> types);

// The demo game's types.
std::vector<hf4::ElementType> DemoElementTypes();
std::vector<hf4::WeaponType> DemoWeaponTypes();
std::vector<hf4::SoldierType> DemoSoldierTypes();
std::vector<hf4::TeamType> DemoTeamTypes(int side);
std::vector<hf4::VehicleType> DemoVehicleTypes();

// Element numbers of the demo palette the map writer uses.
namespace element {
inline constexpr int kGrass = 0;
inline constexpr int kRoad = 1;
inline constexpr int kRough = 2;
inline constexpr int kBrush = 3;
inline constexpr int kWoods = 4;
inline constexpr int kStoneWall = 5;
inline constexpr int kBuildingWall = 6;
inline constexpr int kBuildingDoor = 7;
inline constexpr int kBuildingFloor = 8;
inline constexpr int kWater = 9;
// The field-works placeholder comes before the works themselves: the map
// set-up remembers the last element of each works kind.
inline constexpr int kWorksPlaceholder = 10;
inline constexpr int kMine = 11;
inline constexpr int kFoxhole = 12;
inline constexpr int kGunPit = 13;
inline constexpr int kOldFoxhole = 14;
inline constexpr int kOldGunPit = 15;
inline constexpr int kHedge = 16;
inline constexpr int kTankTrap = 17;
inline constexpr int kRock = 18;
inline constexpr int kRoof = 19;
// Camouflaged works that hide a regular team's men, concrete works that even
// a stuck vehicle cannot push through, and a low crawlway (crouched or prone
// only).
inline constexpr int kCamouflage = 20;
inline constexpr int kConcreteWorks = 21;
inline constexpr int kCrawlway = 22;
inline constexpr int kCrater = 31;
inline constexpr int kRubble = 32;
inline constexpr int kBurnt = 49;
inline constexpr int kWreck = 84;
inline constexpr int kBridge = 124;
inline constexpr int kDeepWater = 156;
inline constexpr int kCliff = 157;
inline constexpr int kCount = 158;
}  // namespace element

// Writes the five databases (both team files) into `baseFolder`.
bool WriteHf4Databases(const std::string& baseFolder);

// Writes one file of the demo set; false, with a message naming it, when it
// cannot be written.
bool WriteDemoFile(const std::string& path, std::span<const std::byte> bytes);

}  // namespace demo
