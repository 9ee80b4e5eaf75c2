/*
 * Brings a prepared battle to life: the clock and planner first, then each team, and separately
 * the field works left on a map from before. StartBattle loads the visibility data, gives the
 * planner the victory locations and walks both sides twice. The first walk creates each team's
 * planner control, and the second puts teams on the ground using that control, so the two can't be
 * merged or swapped. The planner's battle AI is started between them. A team that can't be used or
 * placed is marked as having left the map.
 */
#include "wargame/combat/battle_start.h"

#include <memory>
#include <string>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/team_placement.h"

namespace hf4 {

int16_t PlacementRetries = 0;

namespace {

const TeamType* TypeOf(const Team& team) {
  const auto& types = TeamTypes[static_cast<size_t>(team.side & 1)];
  const int t = team.forceData.teamType;
  return t >= 0 && t < static_cast<int>(types.size()) ? &types[static_cast<size_t>(t)] : nullptr;
}
int TeamCount(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::max(0, std::min<int>(s.teamCount, static_cast<int>(s.teams.size())));
}
void LeaveMap(Team& team) {
  team.forceData.leftMap = 1;
  TeamLeavesMap(&team);
}

// A team whose type calls for a vehicle (vehicleType other than 255) but which has none can't
// fight, so it leaves the map before the action test. A team already marked as gone passes through
// LeaveMap again, so the hook runs for it too.
void BringUpTeam(Team& team) {
  const TeamType* type = TypeOf(team);
  if (team.forceData.leftMap || (team.forceData.vehicle < 0 && type && type->vehicleType != 255)) LeaveMap(team);
  if (TeamInAction(team)) {
    if (IsVehicleBorne(team)) ReassignVehicleCrew(&team);
    team.control = Battle().planner.createTeamControl(team.forceData.name.data(), team.side & 1, &team,
                                                      type ? type->category : 0);
    if (IsVehicleBorne(team)) {
      const auto& vehicles = Sides[static_cast<size_t>(team.side & 1)].vehicles;
      const int v = team.forceData.vehicle;
      if (v < static_cast<int>(vehicles.size())) {
        const int vt = vehicles[static_cast<size_t>(v)].forceData.type;
        if (vt >= 0 && vt < static_cast<int>(VehicleTypes.size()))
          SetTeamControlVehicleValue(&team, static_cast<int16_t>(VehicleTypes[static_cast<size_t>(vt)].value));
      }
    }
    if (team.control) {
      const int strength = TeamStrengthValue(&team, 1), effective = TeamStrengthValue(&team, 0);
      Battle().planner.setStrengths(team.control, strength, effective, strength, effective);
      Battle().planner.setState(team.control, team.cohesion, team.ammoLevel, team.menCount);
    }
  }
  SimulationYieldPoint();
}

// The first try uses the planner's control tile, and later tries use cells the planner chooses.
// The counter rises before each retry, so the position rules see 1 to 6. That makes seven tries at
// most before the team leaves the map.
void PlaceTeam(Team& team) {
  int r = OrderTeamMove(&team, Battle().planner.controlTile(team.control), 5, 0);
  while (r != 1 && PlacementRetries < kPlacementRetryLimit) {
    ++PlacementRetries;
    // Whoever the refused try left standing gives his cells up before the
    // next cell is tried, so no cell stays held by nobody.
    VacateTeamCells(&team);
    r = OrderTeamMove(&team, Battle().planner.chooseObjectiveCell(team.control), 5, 0);
  }
  // Without this reset the next team would start with the retries already used up.
  PlacementRetries = 0;
  if (r != 1) LeaveMap(team);
  TeamFirepowerByRange(&team, 0, team.firepower[0]);
  TeamFirepowerByRange(&team, 1, team.firepower[1]);
  SimulationYieldPoint();
}

}  // namespace

int StartBattle(Operation* operation, std::string_view mapName) {
  if (!operation) return -1;
  Operation& op = *operation;
  BattleTime = 0;
  RestartSimulationTiming();
  ResetCombatLogClock();
  // The battle clock and both timers have already been reset when this fails, but no team or
  // location has been touched.
  if (!Battle().planner.loadVisibilityFile(std::string(mapName))) return -1;

  const int map = op.battle.map;
  for (int i = 0; i < kVictoryLocations && i < static_cast<int>(op.battle.locations.size()); ++i) {
    const VictoryLocation& l = op.battle.locations[static_cast<size_t>(i)];
    // Locations worth nothing are kept from the planner. For the others, a map index outside the
    // operation gives owner 255.
    if (l.value == 0) continue;
    const int owner = map >= 0 && map < kOperationMaps ? op.owners[static_cast<size_t>(map)][static_cast<size_t>(i)] : 255;
    Battle().planner.addBattleLocation(owner, l.column, l.row, l.value);
  }
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < TeamCount(side); ++t) {
      Team& team = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(t)];
      if (team.forceData.teamType >= 0) BringUpTeam(team);
    }
  Battle().planner.startBattleAI();
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < TeamCount(side); ++t) {
      Team& team = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(t)];
      if (TeamInAction(team)) PlaceTeam(team);
    }
  return 1;
}

int RebuildOldFortifications(Operation* operation) {
  if (!operation || operation->battle.map < 0 || operation->battle.map >= kOperationMaps) return 1;
  const MapMarkList& list = operation->marks[static_cast<size_t>(operation->battle.map)];
  // Works are recorded as marks of kind 7 with value A 255, their facing in
  // value B and their kind in value C (wrecks carry -1 there).
  for (int i = 0; i < list.count && i < static_cast<int>(list.records.size()); ++i) {
    const MapMark& mark = list.records[static_cast<size_t>(i)];
    if ((mark.kindAndFlags & 7) != kMarkWreck || mark.valueA != 255 || mark.valueC == -1) continue;
    // A saved point off this map would be stamped outside it.
    if (!IsValidTile(mark.tile) || mark.subCell > 15) continue;
    const int facing = mark.valueB & 7;
    // The object is destroyed at the end of each pass of the loop, so what remains on the map is
    // what its construction put there. A nonzero kind makes a gun pit. Kind 0 makes a foxhole,
    // straight for even facings and diagonal for odd ones, so value B 11 gives facing 3 and a
    // diagonal one.
    std::unique_ptr<Fortification> works;
    if (mark.valueC != 0)
      works = std::make_unique<GunPit>(mark.tile, mark.subCell, facing, -1);
    else if (facing % 2 == 0)
      works = std::make_unique<Foxhole>(mark.tile, mark.subCell, facing, -1);
    else
      works = std::make_unique<DiagonalFoxhole>(mark.tile, mark.subCell, facing, -1);
  }
  return 1;
}

// Gives 0 when no operation is current or the side is not 0 or 1.
uint8_t SideBattleFlag(int side) {
  const Operation* operation = CurrentOperation();
  return operation && (side == 0 || side == 1) ? operation->sideFlags[static_cast<size_t>(side)] : 0;
}

}  // namespace hf4
