// The one record of a whole game outside the battle itself: the definition
// it was built from, the settings it is played with, how far it has come
// (turn, map control, location owners, marks, groups, pools, scores) and the
// record of the battle being prepared or fought.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"

namespace hf4 {

inline constexpr int kVictoryLocations = 10;
inline constexpr int kControlGridCells = 625;
inline constexpr int kBattleTextSize = 4096;
inline constexpr uint8_t kMarkWreck = 7;
inline constexpr int32_t kSaveVersion = 19990917;

// Messages of the battle data file.
inline constexpr int kMsgBattleFileMissing = 28465;

// The marks of one map: room for 2000, made on first use.
struct MapMarkList {
  std::vector<MapMark> records;  // empty while the list does not exist
  int16_t count = -1;            // -1 while the list does not exist
};

// An entry (and exit) zone in tiles, inclusive.
struct EntryZone {
  int16_t xFrom = 0, xTo = 0, yFrom = 0, yTo = 0;
};

// One side's field works, owned by the battle record; a copy gets a list
// of its own copied from the source's.
class OwnedFortifications {
 public:
  OwnedFortifications() = default;
  OwnedFortifications(const OwnedFortifications& other) { *this = other; }
  OwnedFortifications& operator=(const OwnedFortifications& other);
  FortificationList* get() const { return list_.get(); }
  void reset(std::unique_ptr<FortificationList> list = nullptr) { list_ = std::move(list); }

 private:
  std::unique_ptr<FortificationList> list_;
};

// Copies are deep (definition, placements, marks, owners, groups, pools,
// scores, grids, the battle record and its field works); assigning a record
// to itself changes nothing.
struct Operation {
  Operation();

  OpDefinition definition;
  // The game part of the settings block; its grid is `battle.controlGrid`.
  GameSettingsBlock settings;

  // Campaign part.
  std::string fileName;
  std::array<SideScore, 2> battleScores{};
  std::array<SideScore, 2> operationScores{};
  int32_t saveVersion = kSaveVersion;
  std::array<MapMarkList, kOperationMaps> marks;
  // Owners of the ten victory locations of each map in the operation.
  std::array<std::array<uint8_t, kVictoryLocations>, kOperationMaps> owners{};
  std::array<uint8_t, kOperationMaps> hasOwners{};
  BattleGroupList battleGroups;
  ForcePoolList forcePools;
  int32_t weather = 0;
  std::array<std::array<uint8_t, kControlGridCells>, kOperationMaps> grids{};
  // The points of each map's ten locations (0 for maps not in the operation).
  std::array<std::array<int32_t, kVictoryLocations>, kOperationMaps> locationPoints{};
  uint8_t endCode = 0;  // 1 running, 2..13 why the battle ended; 0 not yet known
  std::array<uint8_t, 2> agreeToEnd{};
  std::array<uint8_t, 2> sideFlags{};
  uint8_t battleState = 0;
  int32_t result = 0;

  // The current battle: its data file as read for it (map index, locations,
  // map summary) with the battle's own copy of the map's control grid: the
  // map is loaded with it, it travels in the settings block, and after the
  // battle the settled grid is written back into `grids` of the current map.
  BattleData battle;
  std::array<uint8_t, 2> airStrikeReady{};
  std::array<int32_t, 2> airStrikeTime{};
  std::array<int16_t, 2> airStrikeTarget{-1, -1};
  std::array<int16_t, 2> airStrikeHeading{-1, -1};
  std::array<int8_t, 2> airStrikeAircraft{-1, -1};
  std::array<uint8_t, 2> artilleryReady{};
  std::array<int32_t, 2> artilleryTime{};
  std::array<int16_t, 2> artilleryTarget{-1, -1};
  std::array<int32_t, 2> artilleryLastFire{};
  std::array<int32_t, 2> artilleryRounds{};
  std::array<int32_t, 2> startingStrength{};
  // Side 0 at 9/20 and 1/3 of its starting strength, side 1 at 7/20 and 1/4.
  std::array<int32_t, 4> moraleLimits{};
  // Victory locations each side takes after the other's force morale broke.
  std::array<int32_t, 2> forceMoraleMargin{};
  int8_t defender = -1;
  // The field works of each side, owned; null until the battle makes them.
  std::array<OwnedFortifications, 2> fortifications;
  std::array<int8_t, 2> entryLocations{-1, -1};
  int32_t bootCampTimer = 0;
  std::array<EntryZone, 2> entryZones{};
  // Kept for the run, written by the battle's own rules.
  std::array<uint8_t, 2> moraleFree{};
  std::array<EntryZone, 2> exitZones{};
  std::array<uint8_t, 2> noReaction{};
  std::array<uint8_t, 2> fireAtHidden{};
  uint8_t fortificationSource = 255;
  // Per side, how ready its vehicles are for battle: 0 poor, 1 fair, 2 or
  // more good (a start breakdown is drawn only below 2).
  std::array<uint8_t, 2> vehicleReadiness{2, 2};
  // Campaign condition and the current battle's condition (3 winter), the
  // map's kind, terrain class and art variant; nothing sets them yet.
  uint8_t condition = 0;
  uint8_t battleCondition = 0;
  uint8_t mapKind = 0;
  uint8_t terrainClass = 0;
  int32_t artVariant = 0;

  // Set for the campaign operation (game mode 3, named by text 19461).
  uint8_t campaignFlag = 0;

  // The first map of the operation (single battles are fought on it); 43
  // when there is none.
  int FirstBattleMap() const;

  // Sections 1 to 21 of a saved game (operation_files.h). Load reads them
  // into this record and fails on a short or damaged section or a value out
  // of its range, stopping there.
  void Save(plat::ByteWriter& w) const;
  bool Load(plat::ByteReader& r);
};

// The operation of the game in progress, or null.
Operation* CurrentOperation();
// Replaces the current operation with a new one (end code 0).
Operation* CreateOperation();
// Deletes the current operation (program exit).
void FreeCurrentOperation();
void SetBattleEndCode(int code);
// Owner of location 0..9 of an operation map; nothing for a map outside the
// operation or a location out of range.
void SetMapLocationOwner(int location, int owner, int map);
int FirstOperationMap();
// Which sides enter the coming battle from outside the map: 1 side 0 only,
// 2 side 1 only, 3 both, 0 none.
int BattleEntrySides();

// The map list read from "Index.mpi": the base file name of each map.
extern std::array<std::array<char, 9>, kOperationMaps> OperationMapNames;

// The settlement once both sides' force-morale ratios (now x 100 / start)
// are known.
void SettleForceMoraleRatios(Operation* operation, int32_t ratio0, int32_t ratio1);

// The battle data file's bytes (8526) parsed into `out`: its value and
// byte, locations, map name and both briefing texts, each text ending at
// its first NUL or at the end of its field. False when the bytes are too few.
inline constexpr size_t kBattleFileSize = 8526;
bool ParseBattleFile(std::span<const uint8_t> bytes, BattleData& out);
// The values of a battle data file that index tables: its map 0..42 and
// the column and row 0..24 of every location that holds points.
bool BattleFileValuesValid(const BattleData& data);

}  // namespace hf4
