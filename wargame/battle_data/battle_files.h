// The battle data model's links to the operation: the map's battle data
// file, victory-location owners and the control grid, entry zones, map
// marks, side scores and the teardown of a battle.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;

// One victory location record of a battle data file (32 bytes).
struct VictoryLocation {
  uint8_t column = 0;  // coarse column
  uint8_t row = 0;     // coarse row
  int32_t value = 0;   // 0 no location; 50, 100, 200
  std::array<uint8_t, 32> raw{};
};

// A map's battle data (".btd") with its map summary, control grid and owners.
struct BattleData {
  int32_t value = 0;
  int8_t map = -1;  // the operation map 0..42
  std::array<VictoryLocation, 10> locations{};
  std::string mapName;  // 9 bytes in the file
  MapSummary summary;
  std::array<std::string, 2> briefing;  // 4096 bytes each in the file
  std::array<uint8_t, kControlGridSide * kControlGridSide> controlGrid{};
  std::array<uint8_t, 10> owners{};
};

// One mark of a map's list (12 bytes in the operation).
struct MapMark {
  int16_t tile = -1;
  uint8_t subCell = 255;
  uint8_t kindAndFlags = 0;  // bits 0-2 kind (7 wreck), bits 3-5 flags
  uint8_t valueA = 0;
  uint8_t valueB = 0;
  int32_t valueC = 0;
};
inline constexpr int kMapMarkRoom = 2000;

bool ReadBattleData(Operation* operation, BattleData* battleData, int map);
void ApplyControlGrid(const uint8_t* grid, int columns, int rows);
void TakeLocationOwnersFromGrid(Operation* operation);
int MapLocationsOwner(Operation* operation, int map);
void SettleForceMoraleCollapse(Operation* operation);
void SetSideEntryZones(Operation* operation, int entryLocation0, int entryLocation1);
void AddMapMark(int tile, int subCell, int kind, int flag3, int flag4, int flag5, int valueA, int valueB,
                int valueC, Operation* operation);
void ClearSideScore(SideScore* record);
void AddSideScore(SideScore* into, const SideScore* from);
void FreeBattleData();

}  // namespace hf4
