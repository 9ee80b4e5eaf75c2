// Loading the five unit and terrain databases at start-up.
#include <cstdio>
#include <string>

#include "wargame/battle_data/adb_format.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"

namespace hf4 {

std::vector<SoldierType> SoldierTypes;
std::array<std::vector<TeamType>, 2> TeamTypes;
std::array<std::vector<TeamTypeExtra>, 2> TeamTypeExtras;
std::vector<ElementType> ElementTypes;
std::vector<VehicleType> VehicleTypes;
std::vector<WeaponType> WeaponTypes;

const TeamType* TeamTypeOf(int side, int type) {
  if (side < 0 || side > 1 || type < 0 || type >= static_cast<int>(TeamTypes[side].size())) return nullptr;
  return &TeamTypes[side][type];
}

std::array<int32_t, 22> ActionPriorityTable{};
std::array<int32_t, 22> ActionValueTable{};
std::array<uint8_t, 6> RatingLevelValues{};
std::array<int16_t, 9> CommandRadiusByRating{};

namespace {

constexpr int kMsgDatabaseDamaged = 28465;
// No database of the game comes near this; a larger file is not one of them.
constexpr size_t kMaxDatabaseBytes = 64u << 20;

// Reads a whole data file through the game's file helpers (which end the
// program when it cannot be opened). False for an oversized file.
bool ReadDataFile(const std::string& path, std::vector<uint8_t>& bytes) {
  GameFilePtr file = OpenGameFile(path, "rb");
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = ReadGameFile(chunk, 1, sizeof chunk, *file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
    if (bytes.size() > kMaxDatabaseBytes) break;
  }
  CloseGameFile(file);
  return bytes.size() <= kMaxDatabaseBytes;
}

void ReportDamagedDatabase(const std::string& path) {
  COM_ReportError(FormatResPath(kMsgDatabaseDamaged, path));
}

// Reads one database; reports and returns false when it is damaged.
bool LoadDatabase(const std::string& path, AdbCountWidth width, std::span<const int> sizes,
                  AdbTables& tables) {
  std::vector<uint8_t> bytes;
  if (!ReadDataFile(path, bytes) || !ParseAdb(bytes, width, sizes, tables)) {
    ReportDamagedDatabase(path);
    return false;
  }
  return true;
}

std::string BasePath(const char* name) { return std::string(GetDataPath(0)) + name; }

template <typename T, typename Decode>
std::vector<T> DecodeTable(const std::vector<uint8_t>& table, int count, int size, Decode decode) {
  std::vector<T> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out.push_back(decode(std::span<const uint8_t>(table).subspan(static_cast<size_t>(i) * size, size)));
  return out;
}

// Type indices inside records are positions in other tables; the battle
// rules index those tables with them unchecked, so a link must be "none" or
// inside its table. A table not loaded yet is checked when it arrives: each
// loader checks the links out of its own records and the links into them.
bool LinkOk(int index, size_t count, int none) {
  return index == none || (index >= 0 && static_cast<size_t>(index) < count);
}

bool SoldierLinksOk() {
  if (WeaponTypes.empty()) return true;
  for (const SoldierType& s : SoldierTypes)
    for (uint8_t w : s.weaponType)
      if (!LinkOk(w, WeaponTypes.size(), 255)) return false;
  return true;
}

bool VehicleLinksOk() {
  if (WeaponTypes.empty()) return true;
  for (const VehicleType& v : VehicleTypes)
    for (const auto& mount : v.weaponType)
      for (uint8_t w : mount)
        if (!LinkOk(w, WeaponTypes.size(), 255)) return false;
  return true;
}

bool TeamLinksOk() {
  for (const auto& side : TeamTypes)
    for (const TeamType& t : side) {
      if (!SoldierTypes.empty())
        for (uint8_t s : t.soldierType)
          if (!LinkOk(s, SoldierTypes.size(), 255)) return false;
      if (!VehicleTypes.empty() && !LinkOk(t.vehicleType, VehicleTypes.size(), 255)) return false;
    }
  return true;
}

bool ElementLinksOk() {
  for (const ElementType& e : ElementTypes)
    for (int16_t next : e.damagedElement)
      if (!LinkOk(next, ElementTypes.size(), -1)) return false;
  return true;
}

// Reports a table whose links do not hold and empties it again.
template <typename Table>
int RefuseBrokenLinks(bool ok, const std::string& path, Table& table) {
  if (ok) return 1;
  table.clear();
  ReportDamagedDatabase(path);
  return -1;
}

}  // namespace

int LoadSoldierTypes() {
  ActionPriorityTable = {0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 0, 1, 1, 0, 1, 2, 2, 2, 2, 8, 4, 16};
  return LoadSoldierTypesFrom(BasePath("Soldiers.adb"));
}

int LoadSoldierTypesFrom(const std::string& path) {
  const int sizes[] = {kSoldierTypeSize};
  AdbTables tables;
  if (!LoadDatabase(path, AdbCountWidth::Byte, sizes, tables)) return -1;
  SoldierTypes = DecodeTable<SoldierType>(tables.tables[0], tables.count, kSoldierTypeSize, DecodeSoldierType);
  return RefuseBrokenLinks(SoldierLinksOk() && TeamLinksOk(), path, SoldierTypes);
}

int LoadTeamTypes(int /*nation*/, int side) {
  if (side < 0 || side > 1) return -1;
  return LoadTeamTypesFrom(BasePath(side == 0 ? "AlsTeams.adb" : "GETeams.adb"), side);
}

int LoadTeamTypesFrom(const std::string& path, int side) {
  if (side < 0 || side > 1) return -1;
  const int sizes[] = {kTeamTypeSize, kTeamTypeExtraSize};
  AdbTables tables;
  if (!LoadDatabase(path, AdbCountWidth::Word, sizes, tables)) return -1;
  TeamTypes[side] = DecodeTable<TeamType>(tables.tables[0], tables.count, kTeamTypeSize, DecodeTeamType);
  TeamTypeExtras[side] = DecodeTable<TeamTypeExtra>(
      tables.tables[1], tables.count, kTeamTypeExtraSize, [](std::span<const uint8_t> rec) {
        TeamTypeExtra extra{};
        std::copy(rec.begin(), rec.end(), extra.begin());
        return extra;
      });
  const bool linked = TeamLinksOk();
  if (!linked) TeamTypeExtras[side].clear();
  return RefuseBrokenLinks(linked, path, TeamTypes[side]);
}

int SetUpTeamTables() {
  ActionValueTable = {0, 0, 5, 0, 5, 10, 20, 10, 0, 20, 10, 5, 200, 0, 20, 30, 40, 100, 20, 10, 30, 100};
  RatingLevelValues = {0, 1, 131, 199, 239, 255};
  CommandRadiusByRating = {0, 15, 20, 25, 30, 35, 40, 45, 50};
  SetTraceLine("Team Name\tValue\tSol Value\tTankValue");
  CombatLogWrite();
  if (LoadTeamTypes(0, 0) != 1) return -1;
  return LoadTeamTypes(5, 1) == 1 ? 1 : -1;
}

int LoadElementTypes(const std::string& path) {
  const int sizes[] = {kElementTypeSize};
  AdbTables tables;
  if (!LoadDatabase(path, AdbCountWidth::Word, sizes, tables)) return -1;
  // The battle rules write fixed element numbers (the wreck element and the
  // terrain-damage results) into the map; a table that does not reach them
  // would be read past its end later.
  if (tables.count <= kHighestFixedElement) {
    ReportDamagedDatabase(path);
    return -1;
  }
  ElementTypes = DecodeTable<ElementType>(tables.tables[0], tables.count, kElementTypeSize, DecodeElementType);
  const int result = RefuseBrokenLinks(ElementLinksOk(), path, ElementTypes);
  Map.elementCount = static_cast<int16_t>(ElementTypes.size());
  return result;
}

int LoadVehicleTypes() { return LoadVehicleTypesFrom(BasePath("Vehicles.adb")); }

int LoadVehicleTypesFrom(const std::string& path) {
  const int sizes[] = {kVehicleTypeSize};
  AdbTables tables;
  if (!LoadDatabase(path, AdbCountWidth::Byte, sizes, tables)) return -1;
  VehicleTypes = DecodeTable<VehicleType>(tables.tables[0], tables.count, kVehicleTypeSize, DecodeVehicleType);
  return RefuseBrokenLinks(VehicleLinksOk() && TeamLinksOk(), path, VehicleTypes);
}

int LoadWeaponTypes() { return LoadWeaponTypesFrom(BasePath("Weapons.adb")); }

int LoadWeaponTypesFrom(const std::string& path) {
  const int sizes[] = {kWeaponTypeSize};
  AdbTables tables;
  if (!LoadDatabase(path, AdbCountWidth::Byte, sizes, tables)) return -1;
  WeaponTypes = DecodeTable<WeaponType>(tables.tables[0], tables.count, kWeaponTypeSize, DecodeWeaponType);
  return RefuseBrokenLinks(SoldierLinksOk() && VehicleLinksOk(), path, WeaponTypes);
}

void FreeUnitDatabases() {
  SoldierTypes.clear();
  for (auto& t : TeamTypes) t.clear();
  for (auto& t : TeamTypeExtras) t.clear();
  ElementTypes.clear();
  VehicleTypes.clear();
  WeaponTypes.clear();
}

}  // namespace hf4
