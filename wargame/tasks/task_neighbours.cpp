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
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/combat/trait_checks.h"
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
// Stand-in: battle voices wait for the sound layer's positional voices.
void NoVoice(int, int, int, int) {}
void Progress(const char* text) { DrawCalcProgress(GetDisplayPort(), text); }
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::optional<std::vector<uint8_t>> read = plat::ReadWholeFile(path ? path : "");
  if (!read) return false;
  bytes = std::move(*read);
  return true;
}
bool CopyOut(const char* from, const char* to) { return from && to && plat::CopyFile(from, to, true); }
bool WriteOut(const char* path, const uint8_t* bytes, size_t size) {
  return path && plat::WriteFileAtomic(path, std::span<const uint8_t>(bytes, size));
}

const MapHeader& BattleMap() { return Map; }
int Direction(int tileA, int subA, int tileB, int subB) { return DirectionBetween(tileA, subA, tileB, subB); }
Team* RosterTeam(int side, int index) {
  if ((side != 0 && side != 1) || index < 0) return nullptr;
  std::vector<Team>& teams = Sides[static_cast<size_t>(side)].teams;
  return static_cast<size_t>(index) < teams.size() ? &teams[static_cast<size_t>(index)] : nullptr;
}
// Stand-in: the side's cohesion is computed by the team strength rules once they exist.
int32_t NoCohesion(int) { return 0; }
// Stand-in: team weapon roles wait for the team strength rules; no role is held.
bool NoWeaponRole(const Team*, int, int&, int) { return false; }
// Stand-in: team firepower waits for the team strength rules.
int NoFirepower(const Team*, int, int) { return 0; }
// Stand-in: exit zones wait for the team strength rules.
bool NotInExitZone(const Team*, int) { return false; }
// Stand-in: smoke fire waits for the team strength rules.
bool NoSmoke(const Team*, int) { return false; }
uint8_t LineOfSight(const Team* viewer, const Team* target, int16_t& firstTile, int16_t& endTile) {
  int8_t firstSub = 0, endSub = 0;
  int32_t obscuration = 0;
  return TeamLineOfSight(viewer, target, -1, 0, 0, -1, -1, firstTile, firstSub, endTile, endSub, nullptr,
                         obscuration);
}
bool Difficult(int tile) { return IsValidTile(tile) && MapTiles[static_cast<size_t>(tile)].difficult != 0; }
const TeamType* TypeOfTeam(const Team* team) { return team ? TeamTypeOf(team->side & 1, team->forceData.teamType) : nullptr; }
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
void PixelPosition(const Team* team, int& x, int& y) {
  x = y = 0;
  if (!team || !IsValidTile(team->position.tile)) return;
  x = GlobalSubX(team->position.tile, team->position.subCell) * 10 + 5;
  y = GlobalSubY(team->position.tile, team->position.subCell) * 10 + 5;
}

// Stand-in: sight levels wait for the spotting rules; no team is rated.
uint8_t NoSightLevel(const uint8_t*, const TeamControl*) { return 255; }
// Stand-in: spotting keeps no rows yet, so no team sees another.
bool NoSighting(int, int, int) { return false; }
int32_t Time() { return BattleTime; }
int32_t End() { return EndTime; }
// Stand-in: megatile control waits for the control rules; no side controls one.
bool NoControl(int, int, int) { return false; }
// Stand-in: off-map support waits for the combat code's barrage rules.
void NoBarrage(int, int, int) {}
// Stand-in: off-map support waits for the combat code's air-strike rules.
int NoAirStrike(int, int, int) { return -1; }
// Stand-in: the end agreement waits for the battle end rules.
void NoAgreement(int, int) {}

// Stand-in: the order layer's task reports wait for the order queue.
int NoOrderReport(TeamTask*, int) { return 0; }
// Stand-in: the message log waits for the battle screen.
void NoLogLine(Team*, const char*, int) {}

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
// Stand-in: the game settings record's option bytes come with the campaign records; all are off.
SettingsOptions NoOptions() { return {}; }
void Tally(int record, int32_t& side0, int32_t& side1) {
  TallyVictoryLocations(CurrentOperation(), record, side0, side1);
}
// Stand-in: force pools wait for the campaign layer; no pool has capacity.
int NoPool(int) { return 0; }
int Withdrawal(int side, int apply) { return CountOrWithdrawSide(CurrentOperation(), side, apply); }

const TaskNeighbours* g_active = nullptr;

}  // namespace

TaskNeighbours RealNeighbours() {
  TaskNeighbours n{};
  n.shell = {&RandomNumber, &CounterNow, &ResText, &NoVoice, &Progress, &ReadFile, &CopyOut, &WriteOut};
  n.battleData = {&BattleMap,  &CellIndex,    &SubPositionOfTile, &Direction, &AttributeRating, &RosterTeam,
                  &NoCohesion, &NoWeaponRole, &NoFirepower,       &NotInExitZone, &NoSmoke,
                  &LineOfSight, &OrderTeamMove, &VacateTeamCells, &Difficult, &TypeOfTeam, &MeanFatigue, &PixelPosition};
  n.combat = {&TileCoverFrom, &VehicleCrossingCost, &TileCoversFrom, &TileIsBuilding, &TileCoverRating, &TileProtectionRating,
              &TileFeatureValue, &FireEffectRating,
              &NoSightLevel, &NoSighting, &COM_RollTrait, &SimulationYieldPoint, &Time, &End, &NoControl,
              &NoBarrage, &NoAirStrike, &NoAgreement};
  n.orders = {&NoOrderReport, &NoLogLine};
  n.campaign = {&SettingsGameMode, &PlayerSide, &NetworkGame, &NoOptions, &Tally, &NoPool, &Withdrawal, &SetBattleEndCode};
  return n;
}

const TaskNeighbours& Neighbours() {
  static const TaskNeighbours real = RealNeighbours();
  return g_active ? *g_active : real;
}

ScopedNeighbours::ScopedNeighbours(const TaskNeighbours& bindings) : previous_(g_active), bindings_(bindings) {
  g_active = &bindings_;
}
ScopedNeighbours::~ScopedNeighbours() { g_active = previous_; }

}  // namespace hf4
