// New operations and the preparation of each battle: an operation or single
// battle built from its definition, the per-map control grids and location
// owners, the entry locations, the support timers, and the battle record and
// both sides' rosters built from the operation before every battle.
#pragma once

#include <cstdint>
#include <string_view>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

struct Operation;
struct GameSettingsBlock;
struct PreplacedWreckList;

// Support flags of LoadBattleBlock.
inline constexpr int kSide0Artillery = 1;
inline constexpr int kSide1Artillery = 2;
inline constexpr int kSide0AirStrike = 4;
inline constexpr int kSide1AirStrike = 8;

// Only so many of a map's wrecks get a marker node of their own on the map.
inline constexpr int kWreckMarkerNodes = 30;
// The pending ground-mark table holds 300 entries: the due ones are placed
// once this many terrain marks have been replayed.
inline constexpr int kGroundMarkFlushInterval = 299;

// Our text for a battle that cannot start without its map's visibility file
// (%s: the file's path).
inline constexpr int kMsgVisibilityFileMissing = 28834;

// Builds a new operation or single battle from the definition at `path` in
// an operation just made by CreateOperation. 1, or -1 (nothing built) when
// the definition cannot be read or is not valid.
int NewOperationFromDefinition(Operation* operation, std::string_view path, int gameMode,
                               const GameSettingsBlock& settingsBlock);
// Every map's grid and location owners from the placements of the start turn.
void AssignInitialMapControl(Operation* operation);
// The battle's end bytes and the operation result as a fresh battle has them
// (end code 0, agreements 0, side flags 1, state byte 0, result 0).
void ResetBattleState(Operation& operation);
// Each map's location points from its battle data file (0 for maps outside
// the operation); a file that cannot be read is warned about and gives none.
void ReadLocationPoints(Operation& operation);
// All 625 cells of a map's grid and the owner of each of its locations with
// points set to `value`.
void FillMapControl(Operation* operation, int map, int value);
// A battle map's grid (map cells only) from its location owners and the two
// entry locations (-1: that side does not enter; anything outside 0..9 is
// taken as -1), which the battle record keeps.
void BuildControlGrid(uint8_t* grid, Operation* battleRecord, const uint8_t* owners, int entry0, int entry1);
// The points-50 location 0..9 a side enters the battle record's map from,
// or -1 when the map has none.
int PickEntryLocation(const Operation* battleRecord, int side);
// The support timers of the battle record from LoadBattleBlock's flags.
void SetSupportTimers(Operation* battleRecord, int flags);
// Builds the next battle: 1, or -1 when it cannot be fought (no battle to
// fight, the rosters cannot be built, the map's visibility file is missing
// or damaged: the last is warned about).
int PrepareNextBattle(Operation* operation);
// The weapon-instance pool and both sides' rosters from the current battle
// groups: 1, the pool's failure code, or -1 for a force block the roster
// builder refuses.
int BuildBattleRosters(Operation* operation);
// Clears both records and keeps the current location tally (owners
// recorded) as both their start and last-tally points.
void ResetBattleScores(Operation* operation, SideScore* side0, SideScore* side1);

// What the battle preparation asks of the roster builder and the battle
// view; tests put recording fakes in place (null restores the program's).
struct BattlePrepServices {
  int (*createWeaponPool)(int count);
  void (*addPreplacedWreck)(PreplacedWreckList* list, int vehicleType, int tile, int subCell, int direction);
  void (*placeDueGroundMarks)();
};
void SetBattlePrepServicesForTest(const BattlePrepServices* services);
// The draws of the support timers and the entry locations; null restores
// RandomNumber.
void SetBattlePrepRandomForTest(int (*random)());

}  // namespace hf4
