/*
 * Supplies the table of functions through which code asking Neighbours() reaches the map, rosters,
 * sight, settings and campaign of the running game. Small adapters adjust argument lists, drop
 * outputs nobody asked for and turn a missing record or a bad index into a plain default.
 * RealNeighbours() gathers them, together with functions used directly, into one table that
 * Neighbours() builds on its first call and keeps. A ScopedNeighbours object puts another table in
 * its place for its lifetime by way of the shared pointer g_active.
 */
#include "wargame/tasks/task_neighbours.h"

#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/lesson_runner.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

const char* ResText(uint32_t id) {
  const char* text = GetResString(id);
  return text ? text : "";
}
uint64_t CounterNow() { return ReadPerformanceCounter().counter; }
void Voice(int voice, int side, int x, int y) { Battle().shell.playBattleVoiceAt(voice, side, x, y); }
void Progress(const char* text) { DrawCalcProgress(GetDisplayPort(), text); }
// On failure the caller's vector keeps its old contents, since it is only replaced once the whole
// file has been read; the result must be checked before the bytes are used.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::optional<std::vector<uint8_t>> read = plat::ReadWholeFile(path ? path : "");
  if (!read) return false;
  bytes = std::move(*read);
  return true;
}
bool CopyOut(const char* from, const char* to) { return from && to && plat::CopyFile(from, to, true); }
// The span only borrows the caller's buffer, so bytes must point at size readable bytes for the
// whole call.
bool WriteOut(const char* path, const uint8_t* bytes, size_t size) {
  return path && plat::WriteFileAtomic(path, std::span<const uint8_t>(bytes, size));
}

const MapHeader& BattleMap() { return Map; }
int Direction(int tileA, int subA, int tileB, int subB) { return DirectionBetween(tileA, subA, tileB, subB); }
// Null for a side other than 0 or 1 and for an index outside the roster. The pointer leads into
// the side's vector, so it goes stale once that vector grows or is rebuilt; look the team up again
// rather than keep it.
Team* RosterTeam(int side, int index) {
  if ((side != 0 && side != 1) || index < 0) return nullptr;
  std::vector<Team>& teams = Sides[static_cast<size_t>(side)].teams;
  return static_cast<size_t>(index) < teams.size() ? &teams[static_cast<size_t>(index)] : nullptr;
}
int32_t Cohesion(int side) {
  if (side != 0 && side != 1) return 0;
  // The stored value is recomputed on each call before it is read, so a query costs a full
  // computation and also refreshes SideCohesion for its other readers.
  ComputeSideCohesion(side);
  return SideCohesion[static_cast<size_t>(side)];
}
// Only the two tiles reach the caller; the sub-positions and the obscuration land in locals and
// are dropped.
uint8_t LineOfSight(const Team* viewer, const Team* target, int16_t& firstTile, int16_t& endTile) {
  int8_t firstSub = 0, endSub = 0;
  int32_t obscuration = 0;
  return TeamLineOfSight(viewer, target, -1, 0, 0, -1, -1, firstTile, firstSub, endTile, endSub, nullptr,
                         obscuration);
}
// The same sight test as LineOfSight, but with a null target team and the tile and sub-cell filled
// in, so that a place is tested instead of a team. Everything but the returned value is discarded.
uint8_t SeesPoint(const Team* viewer, int tile, int subCell) {
  int16_t firstTile = -1, endTile = -1;
  int8_t firstSub = 0, endSub = 0;
  int32_t obscuration = 0;
  return TeamLineOfSight(viewer, nullptr, -1, 0, 0, tile, subCell, firstTile, firstSub, endTile, endSub, nullptr,
                         obscuration);
}
int FirepowerAgainst(const Team* team, const Team* enemy, int range) {
  int combined = 0;
  return TeamFirepowerAgainst(team, nullptr, enemy, range, 1, -1, 0, combined, -1);
}
// The validity test must stay in front, as it keeps a bad tile number from indexing MapTiles; such
// a tile counts as not difficult.
bool Difficult(int tile) { return IsValidTile(tile) && MapTiles[static_cast<size_t>(tile)].difficult != 0; }
const TeamType* TypeOfTeam(const Team* team) { return team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr; }
// Integer mean over the soldiers that NextTeamSoldier yields, with the cursor carrying the place
// between calls. Fatigues of 10, 15 and 16 sum to 41 and give 13, the fraction being dropped. A
// team that yields nobody gives 0, which also avoids a division by zero.
int MeanFatigue(const Team* team) {
  if (!team) return 0;
  int sum = 0, men = 0;
  uint8_t cursor = 0;
  while (const Soldier* s = NextTeamSoldier(*team, cursor)) {
    sum += s->fatigue;
    ++men;
  }
  return men ? sum / men : 0;
}
// Each sub-cell is 10 pixels wide and high, and the 5 moves the point to its middle: global
// sub-column 7 gives x = 75. Without a team or a valid tile both outputs are 0, which differs from
// the first sub-cell's 5, 5.
void PixelPosition(const Team* team, int& x, int& y) {
  x = y = 0;
  if (!team || !IsValidTile(team->position.tile)) return;
  x = GlobalSubX(team->position.tile, team->position.subCell) * 10 + 5;
  y = GlobalSubY(team->position.tile, team->position.subCell) * 10 + 5;
}

// Both flags of the side's spotting row for the two teams; no row, no sight.
bool Sighting(int side, int own, int enemy) {
  if ((side != 0 && side != 1) || own < 0 || enemy < 0) return false;
  const std::vector<SpottingRow>& rows = SpottingMatrix[static_cast<size_t>(side)];
  // Rows and cells are checked separately because each row owns its own cell vector, whose length
  // need not match the number of rows.
  if (static_cast<size_t>(own) >= rows.size()) return false;
  const std::vector<SpottingCell>& cells = rows[static_cast<size_t>(own)].cells;
  if (static_cast<size_t>(enemy) >= cells.size()) return false;
  const SpottingCell& cell = cells[static_cast<size_t>(enemy)];
  return cell.inSight && cell.spotted;
}
int32_t Time() { return BattleTime; }
int32_t End() { return EndTime; }
bool Controls(int column, int row, int side) { return COM_SideControlsMegatile(column, row, side) != 0; }
// The side commander's strike goes out like the player's: the aircraft is sent at the point.
int AirStrike(int side, int x, int y) { return Battle().view.startAirStrike(x, y, side); }
void Agree(int flag, int side) { SetSideAgreesToEnd(CurrentOperation(), flag, side); }

int PlannerClass(const Team* team) { return team ? TeamPlannerClass(team) : 0; }

// Without a settings record the mode falls back to 1, whereas the other settings queries here fall
// back to 0 or false.
int SettingsGameMode() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->gameMode : 1;
}
int PlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->playerSide : 0;
}
bool NetworkGame() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && game->networkGame;
}
// The record's 28 option bytes as they lie in it: both strengths, the aid
// pairs (byte 8 the side 1 see-enemy aid, byte 9 side 0's), the end options,
// the spare option and the time limit.
SettingsOptions Options() {
  // Starts as all zeros, which is also the answer when there is no settings record.
  SettingsOptions bytes{};
  const GameSettingsRecord* game = GetGameSettingsRecord();
  if (!game) return bytes;
  size_t at = 0;
  const auto put32 = [&](int32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 258 is stored as 2, 1, 0, 0. The
    // cast to unsigned makes negative values shift as plain bit patterns, so -2 becomes 254, 255,
    // 255, 255.
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put32(game->strength[0]);
  put32(game->strength[1]);
  // The cursor at is not checked against the array, so the sizes of aid and end must keep adding
  // up with the fixed fields to the length of SettingsOptions. A field added or moved here shifts
  // every later byte.
  for (uint8_t b : game->aid) bytes[at++] = b;
  for (uint8_t b : game->end) bytes[at++] = b;
  bytes[at++] = game->spareOption;
  put32(game->timerValue);
  return bytes;
}
void Tally(int record, int32_t& side0, int32_t& side1) {
  TallyVictoryLocations(CurrentOperation(), record, side0, side1);
}
// The fill of the operation's pool in play at that place in its list.
int PoolFill(int pool) {
  // A pool number outside the list reads as 0, the same as a pool with no strength left, so the
  // caller cannot tell the two apart.
  const Operation* operation = CurrentOperation();
  if (!operation || pool < 0 || pool >= operation->forcePools.count()) return 0;
  return operation->forcePools.pools[static_cast<size_t>(pool)].StrengthPercent();
}
// The aid options pair with the sides as the see-enemy options do: index 1
// ("P") is side 0's, index 0 ("O") side 1's.
bool InitiativeAid(int side) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && (side == 0 || side == 1) && game->Aid(kAidInitiative, side == 0 ? 1 : 0) != 0;
}
int Withdrawal(int side, int apply) { return CountOrWithdrawSide(CurrentOperation(), side, apply); }

bool ComputerControlled(int side) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && (side == 0 || side == 1) && game->computerControl[static_cast<size_t>(side)] != 0;
}
// The option is checked against the array's own size, so an unknown number reads as off.
bool EndOptionOn(int option) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && option >= 0 && option < static_cast<int>(game->end.size()) && game->end[static_cast<size_t>(option)] != 0;
}
int32_t TimerValue() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->timerValue : 0;
}
int BattleMapIndex() {
  const Operation* operation = CurrentOperation();
  // Here -1 stands for no operation, so the result has to be checked before it serves as an index.
  return operation ? operation->battle.map : -1;
}
int BattleEndCode() {
  const Operation* operation = CurrentOperation();
  return operation ? operation->endCode : 0;
}
bool SideAgrees(int side) {
  const Operation* operation = CurrentOperation();
  return operation && (side == 0 || side == 1) && operation->agreeToEnd[static_cast<size_t>(side)] != 0;
}
int SideNewBattleFlag(int side) {
  const Operation* operation = CurrentOperation();
  return operation && (side == 0 || side == 1) ? operation->sideFlags[static_cast<size_t>(side)] : 0;
}
// The operation's battle group of that place in its list; null outside it.
const BattleGroup* GroupAt(int index) {
  const Operation* operation = CurrentOperation();
  if (!operation || index < 0 || index >= operation->battleGroups.count()) return nullptr;
  return &operation->battleGroups.groups[static_cast<size_t>(index)];
}
// Follows the side's current group number to the group and then to its definition. GroupAt turns a
// number outside the list into null, and any missing link returns false with both outputs
// untouched.
bool SideGroupDefinition(int side, int32_t& groupClass, std::array<uint8_t, 4>& values) {
  const Operation* operation = CurrentOperation();
  if (!operation || (side != 0 && side != 1)) return false;
  const BattleGroup* group = GroupAt(operation->battleGroups.current[static_cast<size_t>(side)]);
  const BattleGroupDef* definition = group ? group->Definition() : nullptr;
  if (!definition) return false;
  groupClass = definition->groupClass;
  values = definition->commanderValues;
  return true;
}
bool GroupSupply(int index, int32_t& supplyLevel, int32_t& pool) {
  const BattleGroup* group = GroupAt(index);
  if (!group) return false;
  supplyLevel = group->supplyLevel;
  pool = group->pool;
  return true;
}
// The contested area names the groups by the local side first.
bool ContestedGroups(std::array<int32_t, 2>& groups) {
  OperationTurnManager* manager = GetOperationTurnManager();
  int map = -1, own = -1, enemy = -1;
  if (!manager || !manager->NextContestedArea(&map, &own, &enemy)) return false;
  const size_t local = static_cast<size_t>(CampaignLocalSide() & 1);
  // With local side 1, own goes into groups[1] and enemy into groups[0], so the caller can index
  // by side number. The mask keeps the index at 0 or 1. On the early return groups is left as it
  // was.
  groups[local] = own;
  groups[1 - local] = enemy;
  return true;
}
void Pixels(int tile, int subCell, int& x, int& y) { MapLocationToPixels(tile, subCell, x, y); }

// Null means the real table is in use. The pointer does not own what it points at, and nothing
// here guards it against use from several threads.
const TaskNeighbours* g_active = nullptr;

}  // namespace

// The lists are positional, so their order has to match the field order of each group in
// TaskNeighbours. Entries with the same signature, such as Time and End or SettingsGameMode and
// PlayerSide, can be swapped without the compiler noticing; add a new entry at the same place in
// both.
TaskNeighbours RealNeighbours() {
  TaskNeighbours n{};
  n.shell = {&RandomNumber, &CounterNow, &ResText, &Voice, &Progress, &ReadFile, &CopyOut, &WriteOut};
  n.battleData = {&BattleMap,  &CellIndex,    &SubPositionOfTile, &Direction, &AttributeRating, &RosterTeam,
                  &Cohesion, &FindTeamWeaponRole, &TeamFirepowerLevel, &TeamInExitZone, &TeamCanFireSmoke,
                  &LineOfSight, &OrderTeamMove, &VacateTeamCells, &Difficult, &TypeOfTeam, &MeanFatigue, &PixelPosition,
                  &SeesPoint, &FirepowerAgainst, &PlannerClass, &Pixels};
  n.combat = {&TileCoverFrom, &VehicleCrossingCost, &TileCoversFrom, &TileIsBuilding, &TileCoverRating, &TileProtectionRating,
              &TileFeatureValue, &FireEffectRating,
              &TeamVisibilityToEnemy, &Sighting, &COM_RollTrait, &SimulationYieldPoint, &Time, &End, &Controls,
              &COM_OrderBarrage, &AirStrike, &Agree, &HoldFireEstimates};
  n.orders = {&CompleteTaskOrder, &PostTeamLogMessage, &BootCampCheckTeamAction, &AnnounceCeaseFire};
  n.campaign = {&SettingsGameMode, &PlayerSide, &NetworkGame, &Options,         &Tally,
                &PoolFill,         &Withdrawal, &SetBattleEndCode, &InitiativeAid, &ComputerControlled,
                &EndOptionOn,      &TimerValue,     &BattleMapIndex, &BattleEndCode, &SideAgrees, &SideNewBattleFlag,
                &SideGroupDefinition, &GroupSupply, &ContestedGroups};
  return n;
}

// The replacement is looked up on every call, so a reference kept from an earlier call does not
// follow a later switch. The real table is built once, on the first call, even if a replacement is
// active then.
const TaskNeighbours& Neighbours() {
  static const TaskNeighbours real = RealNeighbours();
  return g_active ? *g_active : real;
}

// The table active before is saved in previous_ before g_active is overwritten, which lets scopes
// nest: with A outside and B inside, B remembers A's table and A remembers null.
ScopedNeighbours::ScopedNeighbours(const TaskNeighbours& bindings) : previous_(g_active), bindings_(bindings) {
  g_active = &bindings_;
}
// Scopes have to end in the reverse order of their creation. If A ended before B, B would
// afterwards put back a pointer to A's table although A is gone.
ScopedNeighbours::~ScopedNeighbours() { g_active = previous_; }

}  // namespace hf4
