/*
 * Fills the service tables with the program's real functions and decides which table the battle
 * rules see. Battle() returns the table put in force by a ScopedBattleServices, or else the real
 * one, which is built on first use and then kept. Small adapters bridge the places where a table's
 * signature differs from the function behind it, by fixing arguments, reordering them or splitting
 * one call into several. The pointer to the active table is shared by the whole program and has no
 * locking.
 */
#include "wargame/combat/battle_services.h"

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/lesson_runner.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/net/battle_peer.h"
#include "wargame/net/game_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/media.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_services.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/victory_locations.h"
#include "wargame/tasks/zones.h"

namespace hf4 {
namespace {

TeamControl* NewControl(const char* name, int side, Team* team, int teamClass) {
  return CreateTeamControl(name, side, nullptr, team, 1, teamClass, 0);
}
// Returns -1 without a record; otherwise the chosen cell comes back through the output argument
// and only its tile is passed on.
int ObjectiveCellTile(TeamControl* control) {
  if (!control) return -1;
  GridPos cell;
  ChooseObjectiveCell(control, control->teamClass, control->side, cell, 0, 2);
  return cell.tileIndex;
}
int ControlTile(const TeamControl* control) { return TeamControl_GetTileIndex(control); }
// The maximums are set before the current values.
void SetStrengths(TeamControl* control, int maxStrength, int maxEffective, int strength, int effective) {
  TeamControl_SetMaxStrength(control, maxStrength, maxEffective);
  TeamControl_SetStrength(control, strength, effective);
}
void SetState(TeamControl* control, int32_t cohesion, int32_t ammoLevel, int menCount) {
  TeamControl_SetCohesion(control, cohesion);
  TeamControl_SetAmmoLevel(control, ammoLevel);
  TeamControl_SetMenCount(control, menCount);
}
// A megatile is a grid cell: megatiles run along the map's rows, a third of its columns a row.
void CellBurning(int megatile, bool burning) {
  // With 30 columns a row holds 10 megatiles, so megatile 25 is column 5 of row 2. A map narrower
  // than three columns gives 0, which the next check rejects before it could divide.
  const int perRow = Map.columns / 3;
  if (megatile < 0 || perRow <= 0) return;
  SetCellTileFlagMark(megatile % perRow, megatile / perRow, burning);
}

// The combat code names a map mark's place first, the map layer its image.
void AddMapMark(int spriteSet, int x, int y, int layer, int image) { AddMapDrawCommand(spriteSet, image, layer, x, y); }

// The client plays the side that is not the host player's.
int ClientSide() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  // Without settings the player's side is taken as 0. A client returns its own side, while the
  // host returns the opposite one: a host playing side 0 gets 1.
  const int own = settings ? settings->playerSide : 0;
  if (net_IsClient()) return own;
  return own == 1 ? 0 : 1;
}

uint64_t Counter() { return ReadPerformanceCounter().counter; }
// Replaces a missing string with an empty one, keeping the table's promise that text is never
// null.
const char* Text(uint32_t id) {
  const char* text = GetResString(id);
  return text ? text : "";
}

// Null means that the real bindings apply. It points into a live ScopedBattleServices and does not
// own it.
const BattleServices* g_active = nullptr;

}  // namespace

BattleServices RealBattleServices() {
  // Value initialization starts every pointer at null, so a peer operation that nothing binds can
  // be recognized by a test.
  BattleServices s{};
  // These entries are matched to the fields by position. Neighbours with the same signature, such
  // as the air strike and barrage notes, could be swapped without a compile error, so a new field
  // needs its entry at the same place. The fire note also reverses its arguments, because the
  // table names the target first and the planner function the firer.
  s.planner = {&LoadVisibilityFile,
               &AddBattleLocation,
               &NewControl,
               &StartBattleAI,
               &ObjectiveCellTile,
               &ControlTile,
               &TakeFlaggedMoveTask,
               &TeamControl_CopyRoute,
               &AdvanceTask,
               &TeamControl_Remove,
               &TeamControl_Dissolve,
               &UpdateGridAndCommander,
               &ResetGridAndAI,
               &AICommander_NoteAirSupport,
               &AICommander_NoteArtilleryReady,
               &TeamControl_MoveTo,
               &TeamControl_SetClass,
               &TeamControl_SetFacing,
               &TeamControl_SetRejoinPending,
               &TeamControl_SetMobility,
               &SetStrengths,
               &SetState,
               &TeamHit,
               [](TeamControl* target, int, TeamControl* firer, int) { TeamFiredAtTeam(firer, target); },
               &TeamFiredAtTile,
               &CellBurning,
               [](int tile) { RefreshCellTerrainValues(tile, 1); },
               &EndWaitsAndPlans,
               [](const Team*, const GridPos& from, const GridPos& to, int side, int teamClass, int caution) {
                 // The team is not needed for the search, and ownership of the returned chain
                 // passes to the caller.
                 return FindRoute(from, to, side, teamClass, caution);
               }};
  // Also matched by position. The hit effect adapter swaps damage and hit kind, which are both
  // integers, so the compiler would not notice a wrong order.
  s.view = {&PostTeamLogMessage, &UpdateSoldierSprite, &PlaySoldierHitAnimation, &UpdateTeamSoldierSprites, &SetKeyedMarker,
            &AddMapMark,  &ReportVehicleDamageStatus,
            [](Vehicle* vehicle, int hitKind, int damage, int hitLevel) {
              ShowVehicleHitEffect(vehicle, damage, hitKind, hitLevel);
            },
            &ShowAreaEffect,  &FinishBootCampLesson, &RedrawMapViewTileMarker,
            [](Team* team, int tile, int subCell) { ApplyTeamMoveOrder(team, tile, subCell); },
            &StartAirStrike};
  s.peer.isHost = &net_IsHost;
  s.peer.clientSide = &ClientSide;
  s.peer.sendAvailability = &net_BroadcastSupportReady;
  s.peer.sendEndTime = &net_BroadcastBattleEndTime;
  // Receives the peer table by name after the four fields above are set, so it works on a partly
  // filled table.
  net_BindPeerHooks(s.peer);
  s.shell = {&PumpMessagesInBattle, &PlayBattleVoiceAt, &PlaySoundAt, &Counter, &Text, &RandomNumber};
  return s;
}

const BattleServices& Battle() {
  // Built once, on the first call, even if other bindings are in force at that moment. Callers
  // should not keep the returned reference beyond the life of a scope, since it may refer to that
  // scope's copy.
  static const BattleServices real = RealBattleServices();
  return g_active ? *g_active : real;
}

// Copies the bindings, so the caller's table may go away or change afterwards without effect. The
// earlier pointer is saved before the new one replaces it.
ScopedBattleServices::ScopedBattleServices(const BattleServices& bindings)
    : previous_(g_active), bindings_(bindings) {
  g_active = &bindings_;
}
// Restores what was in force at construction. Nested scopes must therefore end in reverse order:
// if B was opened inside A, ending B brings A back, and ending A brings back the real table.
ScopedBattleServices::~ScopedBattleServices() { g_active = previous_; }

}  // namespace hf4
