// The operation record as far as the battle data model reads and writes it:
// the per-map victory-location owners, control grids and map marks, and the
// current battle's block (its locations, entry zones, end code and the
// margins of a force-morale collapse). The campaign layer owns the record
// and adds its own fields here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_data/battle_files.h"

namespace hf4 {

inline constexpr int kOperationMaps = 43;
inline constexpr int kVictoryLocations = 10;
inline constexpr int kControlGridCells = 625;
inline constexpr int kBattleTextSize = 4096;
inline constexpr uint8_t kMarkWreck = 7;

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

struct Operation {
  // Per map.
  std::array<std::array<uint8_t, kVictoryLocations>, kOperationMaps> owners{};
  std::array<uint8_t, kOperationMaps> hasOwners{};
  std::array<std::array<uint8_t, kControlGridCells>, kOperationMaps> grids{};
  std::array<std::array<int32_t, kVictoryLocations>, kOperationMaps> locationPoints{};
  std::array<MapMarkList, kOperationMaps> marks;
  // Campaign condition and the current battle's condition (3 winter).
  uint8_t condition = 0;
  uint8_t battleCondition = 0;
  // The current battle block.
  int16_t currentMap = 0;
  uint8_t endCode = 1;
  int16_t mapColumns = 0;  // in tiles
  int16_t mapRows = 0;
  std::array<VictoryLocation, kVictoryLocations> locations{};
  std::array<EntryZone, 2> entryZones{};
  std::array<int32_t, 2> forceMoraleMargin{};
  // The battle's data file as read for it, with the battle's own copy of the
  // map's control grid: the map is loaded with it, and after the battle the
  // settled grid is written back into `grids` of the current map.
  BattleData battle;
};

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

}  // namespace hf4
