// The one way the task layer, the grid and the computer opponent reach the
// rest of the program: one small table of operations per neighbour (the
// shell, the battle data model, the combat code, the order layer and message
// log, the campaign layer). Each entry is bound to its owner's operation where
// that exists, otherwise to a least form marked "Stand-in:" in
// task_neighbours.cpp. Tests put fakes in place with ScopedNeighbours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hf4 {

struct MapHeader;
struct Team;
struct TeamType;
struct TeamControl;
struct TeamTask;

inline constexpr int kSettingsOptionBytes = 28;
using SettingsOptions = std::array<uint8_t, kSettingsOptionBytes>;

// The shell: random numbers, the performance counter, texts, voices.
struct ShellServices {
  int (*randomNumber)();                  // 0..32766
  uint64_t (*counterTicks)();             // performance counter
  const char* (*resString)(uint32_t id);  // never null
  void (*playBattleVoiceAt)(int voice, int side, int x, int y);
  void (*drawCalcProgress)(const char* text);
  // Whole files, without ending the program when one is missing: the map's
  // visibility file is read whole, kept as a copy and replaced atomically.
  bool (*readWholeFile)(const char* path, std::vector<uint8_t>& bytes);
  bool (*copyFile)(const char* from, const char* to);
  bool (*writeFileAtomic)(const char* path, const uint8_t* bytes, size_t size);
};

// The battle data model: map header, coarse cells, directions, ratings, teams.
struct BattleDataServices {
  const MapHeader& (*map)();
  int16_t (*cellIndex)(int column, int row, int subPosition);
  int8_t (*subPositionOfTile)(int tile);
  // 0..7, 8 for the same point.
  int (*directionBetween)(int tileA, int subA, int tileB, int subB);
  int (*attributeRating)(int32_t value);  // 0..5
  // The side's roster team of that index (a side's array ends at the first
  // slot of kind -1); null outside the array.
  Team* (*team)(int side, int index);
  // The side's mean cohesion 0..512 over its teams in action.
  int32_t (*sideCohesion)(int side);
  bool (*findTeamWeaponRole)(const Team* team, int role, int& range, int context);
  int (*teamFirepowerLevel)(const Team* team, int distance, int targetKind);
  bool (*teamInExitZone)(const Team* team, int tile);
  bool (*teamCanFireSmoke)(const Team* team, int tile);
  // Non-zero when the viewer sees the target; the two reported tiles.
  uint8_t (*teamLineOfSight)(const Team* viewer, const Team* target, int16_t& firstTile, int16_t& endTile);
  int (*orderTeamMove)(Team* team, int tile, int subCell, int mode);
  int (*vacateTeamCells)(Team* team);
  // The map tile's difficult-terrain flag.
  bool (*tileDifficult)(int tile);
  // The team's type (null without one), the mean fatigue of its men and the
  // pixel position of its map location.
  const TeamType* (*teamType)(const Team* team);
  int (*teamMeanFatigue)(const Team* team);
  void (*teamPixelPosition)(const Team* team, int& x, int& y);
  // Non-zero when the team sees the map point (tile, sub-cell).
  uint8_t (*teamSeesPoint)(const Team* viewer, int tile, int subCell);
  // The team's best firepower against the other team at the range (tiles);
  // 0 when it cannot hurt it.
  int (*teamFirepowerAgainst)(const Team* team, const Team* enemy, int range);
  // The team's state for the planner: 1 shaken and 4 routing stop its plans.
  int (*teamPlannerClass)(const Team* team);
  // The map pixel point (centre of the sub-cell) of a map location.
  void (*mapLocationToPixels)(int tile, int subCell, int& x, int& y);
};

// The combat code: tile ratings, line costs, fire estimates, sight levels,
// the spotting rows, dice, the battle clock and off-map support.
struct CombatServices {
  // Movement cost along the line between two map points; 0 impassable.
  int32_t (*tileLineMoveCost)(int teamClass, int fromTile, int toTile, int fromSub, int toSub);
  int32_t (*vehicleLineCost)(int teamClass, int fromTile, int toTile, int fromSub, int toSub);
  // tileLineMoveCost for `count` team classes over the same line at once.
  void (*tileLineMoveCosts)(const int* teamClasses, int count, int fromTile, int toTile, int fromSub, int toSub,
                            int32_t* costs);
  bool (*tileIsDenseCover)(int tile);
  int (*tileCoverRating)(int teamClass, int tile, int direction);       // 0..127
  int (*tileProtectionRating)(int teamClass, int tile, int direction);  // 0..127
  int32_t (*tileFeatureValue)(int tile);                                 // -1 none
  // Estimated effect 0..127 of the firing side on the target.
  int (*fireEstimate)(const Team* firer, int firerClass, int firerTile, const Team* target, int targetClass,
                      int targetTile);
  // 255 without a commanded team, 4 with the side's see-enemy aid.
  uint8_t (*teamSightLevel)(const uint8_t* options, const TeamControl* control);
  // Both flags of the side's spotting row for (own team, enemy team).
  bool (*teamSeesTeam)(int side, int ownTeam, int enemyTeam);
  int (*triangularRandom)();  // 1..511
  void (*simulationYieldPoint)();
  int32_t (*battleTime)();     // tenths of a second
  int32_t (*battleEndTime)();  // 0 none
  bool (*sideControlsMegatile)(int column, int row, int side);
  void (*orderBarrage)(int side, int x, int y);
  int (*orderAirStrike)(int side, int x, int y);  // approach facing, -1 refused
  void (*setSideAgreesToEnd)(int flag, int side);
  // Between hold(true) and hold(false) nothing of the battle changes, so
  // fireEstimate's figures against ground may be kept and reused (null:
  // nothing is kept).
  void (*holdFireEstimates)(bool hold);
};

// The order layer and the battle screen's message log.
struct OrderLayerServices {
  int (*completeTaskOrder)(TeamTask* task, int result);
  void (*postTeamLogMessage)(Team* team, const char* text, int kind);
  // In boot camp: whether the lesson accepts what the team is doing.
  bool (*bootCampCheckTeamAction)(TeamControl* team);
  // The cease-fire announcement of the side in that state (0..3).
  void (*announceCeaseFire)(int side, int state);
};

// The campaign layer: the game settings record and the operation.
struct CampaignServices {
  int (*gameMode)();  // 1 single battle, 2 and 3 operation, 4 boot camp
  int (*playerSide)();
  bool (*networkGame)();
  SettingsOptions (*optionBytes)();
  // Victory points of the current battle per side.
  void (*tallyVictoryLocations)(int recordFlag, int32_t& side0, int32_t& side1);
  // 100 x entries over capacity; 100 over capacity, 0 without capacity.
  int (*forcePoolFillPercent)(int pool);
  int (*countOrWithdrawSide)(int side, int apply);
  void (*setBattleEndCode)(int code);
  // The side's Initiative aid option: its teams are never taken over.
  bool (*initiativeAid)(int side);
  // What the side commander reads of the game settings and the operation.
  bool (*computerControlled)(int side);
  bool (*endOption)(int option);  // the settings' end bytes: kEndTimer, kEndBattleMorale
  int32_t (*timerValue)();        // the settings' time limit (tenths of a second)
  int (*battleMapIndex)();        // the current battle's map; -1 without one
  int (*battleEndCode)();         // 1 running, 4 or 5 after a withdrawal, ...
  bool (*sideAgreesToEnd)(int side);
  int (*sideNewBattleFlag)(int side);
  // The definition of the side's battle group in the current battle: its
  // class and its commander bytes; false when the side has no battle group
  // or it has no definition.
  bool (*sideGroupDefinition)(int side, int32_t& groupClass, std::array<uint8_t, 4>& commanderValues);
  // The entry of the operation's battle-group list: its resupply level and
  // its force pool; false for an index outside the list.
  bool (*battleGroupSupply)(int index, int32_t& supplyLevel, int32_t& pool);
  // Each side's battle-group index of the operation's current contested
  // area; false when none is found.
  bool (*contestedGroups)(std::array<int32_t, 2>& groups);
};

struct TaskNeighbours {
  ShellServices shell;
  BattleDataServices battleData;
  CombatServices combat;
  OrderLayerServices orders;
  CampaignServices campaign;
};

// The bindings in force; RealNeighbours() are the program's own.
const TaskNeighbours& Neighbours();
TaskNeighbours RealNeighbours();
inline const ShellServices& ShellOps() { return Neighbours().shell; }
inline const BattleDataServices& BattleDataOps() { return Neighbours().battleData; }
inline const CombatServices& CombatOps() { return Neighbours().combat; }
inline const OrderLayerServices& OrderOps() { return Neighbours().orders; }
inline const CampaignServices& CampaignOps() { return Neighbours().campaign; }

// Puts other bindings in force for its lifetime (tests).
class ScopedNeighbours {
 public:
  explicit ScopedNeighbours(const TaskNeighbours& bindings);
  ~ScopedNeighbours();
  ScopedNeighbours(const ScopedNeighbours&) = delete;
  ScopedNeighbours& operator=(const ScopedNeighbours&) = delete;

 private:
  const TaskNeighbours* previous_;
  TaskNeighbours bindings_;
};

}  // namespace hf4
