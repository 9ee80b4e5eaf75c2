/*
 * Plays a scripted battle step by step and can record its trace or check it against an earlier
 * recording. BattlesimMain turns the command line into options; RunScenario opens a session, steps
 * it until it stops or the step limit is reached, and finishes it. The battle itself lives in
 * global tables, so a RunScope installs the harness's service tables for the length of a run and
 * frees the battle afterwards. The service lambdas capture nothing and reach their run through
 * g_run. Their notes gather in one event list, which Finish writes out after the summary is made.
 */
#include "wargame/harness/battle_harness.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/combat/value_scales.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/team_routes.h"
#include "wargame/tasks/routes.h"
#include "wargame/harness/scenario.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/services_campaign.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/utilities.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4::harness {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTraceSource = "battlesim";

// What one run keeps for its fakes.
struct Run {
  const Scenario* scenario = nullptr;
  Operation* operation = nullptr;
  // A control without an entry starts at 0 through the map's operator[]. chooseObjectiveCell turns
  // the count into a direction and a distance.
  std::map<const TeamControl*, int> objective;  // cells handed out so far
  // Set by the scenario's end event and moved into the operation at the planner's next long pass.
  // Zero means that nothing is waiting.
  int pendingEndCode = 0;
  // The player orders queued before this step's drain: (side, team, kind).
  std::vector<std::array<int, 3>> playerOrders;
  // The orders the drain handed over: (side, team, kind, task kind).
  std::vector<std::array<int, 4>> handedOver;
  // Stays false while Open loads the tables and builds the rosters, and turns true just before the
  // first status pass if an events file was asked for. Notes made earlier are dropped.
  bool noting = false;
  std::vector<std::string> events;
  // The tile each side's scenario air strike is to hit once it is ready (-1 none).
  std::array<int, 2> strikeTile{-1, -1};
  // The computer side's posture and phase as last told (-2 not yet), and
  // whether its reserves were told released.
  int posture = -2, phase = -2;
  bool reservesReleased = false;
  // Each computer group's order and objective as last told.
  std::array<std::string, kGroupsPerSide> groupOrders;
};
// Set by RunScope for its lifetime and null outside it. There is one pointer and one set of battle
// tables, so two runs must not overlap in a process.
Run* g_run = nullptr;

// The battle clock goes in front, so a note made at time 40 starts with 40. The caller has built
// the text before the test here, whether or not it is kept.
void Note(const std::string& text) {
  if (g_run && g_run->noting) g_run->events.push_back(std::to_string(BattleTime) + " " + text);
}
std::string TeamName(const Team* team) {
  return team ? std::to_string(team->side) + "/" + std::to_string(team->index) : "-";
}
std::string ControlName(const TeamControl* control) { return control ? TeamName(control->team) : "-"; }

// The run's own tables forget a record that is about to be freed.
void ForgetControl(const TeamControl* control) {
  if (!control || !g_run) return;
  // The table is keyed by address. Without this, a new control that happened to get the freed
  // one's address would carry on with the old count instead of starting at 0.
  g_run->objective.erase(control);
}

// The scenario's `deploy` tile of a team, -1 for a team it does not name.
int DeploymentTile(const Team* team) {
  if (!team || !g_run) return -1;
  const int side = team->side & 1, index = team->index;
  if (index < 0 || index >= kScenarioTeams) return -1;
  const Deployment& d = g_run->scenario->deploy[static_cast<size_t>(side)][static_cast<size_t>(index)];
  // A tile beyond the loaded map counts as no tile here, while Deployed still answers yes for it.
  // Such a team gets -1 both as its place and as its objective cell.
  return d.tile >= 0 && d.tile < Map.tileCount ? d.tile : -1;
}
bool Deployed(const Team* team) {
  return team && g_run && team->index >= 0 && team->index < kScenarioTeams &&
         g_run->scenario->deploy[static_cast<size_t>(team->side & 1)][static_cast<size_t>(team->index)].tile >= 0;
}

// The planner's objective groups and where they stand.
void NoteObjectiveGroups() {
  std::vector<std::string> lines;
  // Each line goes in at the front, so the groups are noted in the reverse of the control list's
  // order.
  for (const TeamControl* c = FirstTeamControl(); c; c = c->nextAll)
    if (!c->commandsTeam && (c->sightFlags & kSightObjectiveGroup))
      lines.insert(lines.begin(), "objective group " + std::to_string(c->side) + " " + TeamControl_GetName(c) +
                                      " at " + std::to_string(TeamControl_GetTileIndex(c)));
  for (const std::string& line : lines) Note(line);
}

// One command group: its order, whether it is held back, and each member
// with its role.
std::string GroupLine(const AIGroup& group) {
  std::string line = "order ";
  line += std::to_string(static_cast<uint8_t>(group.order));
  line += " held ";
  line += std::to_string(group.held);
  line += " members";
  // Bounded by the array's size as well as by memberCount, so a count larger than the array cannot
  // read past it.
  for (int i = 0; i < group.memberCount && i < kGroupMembers; ++i) {
    line += ' ';
    line += ControlName(group.members[static_cast<size_t>(i)]);
    line += ':';
    line += std::to_string(static_cast<uint8_t>(group.roles[static_cast<size_t>(i)]));
  }
  return line;
}

// What the side commander settled for each side at battle start: the plan
// permissions rolled from the battle group, the plan kind and the groups.
void NoteCommanderPlans() {
  const AICommander& c = TheCommander();
  for (size_t side = 0; side < 2; ++side) {
    const PlanPermissions& p = c.permissions[side];
    std::string permitted;
    // One digit per plan kind in index order: the entries 1, 0, 3 read as 101.
    for (uint8_t k : p.permitted) permitted += k ? '1' : '0';
    const std::string name = std::to_string(side);
    Note("commander permissions " + name + " bytes " + std::to_string(p.doctrineByte) + " " +
         std::to_string(p.planTempo) + " " + std::to_string(p.postureBias) + " " + std::to_string(p.planBoldness) +
         " kinds " + permitted);
    Note("commander plan " + name + " kind " + std::to_string(static_cast<uint8_t>(c.planKind[side])));
    // Both sides share one flat group array, so side 1's group k sits at kGroupsPerSide + k. The
    // other group walks use the same rule.
    for (size_t k = 0; k < kGroupsPerSide; ++k)
      Note("commander group " + name + "/" + std::to_string(k) + " " + GroupLine(c.groups[kGroupsPerSide * side + k]));
  }
}

// The computer side's posture and battle-end phase whenever they changed;
// a posture change has its plan reviewed. The release of its reserves.
void NoteCommanderChanges() {
  const AICommander& c = TheCommander();
  const int side = c.aiSide;
  // Any other value names no side, and the per-side arrays below could not be indexed with it.
  if (side != 0 && side != 1) return;
  const size_t at = static_cast<size_t>(side);
  const int posture = static_cast<uint8_t>(c.posture[at]);
  const int phase = static_cast<uint8_t>(c.phase);
  if (posture != g_run->posture) {
    Note("commander posture " + std::to_string(side) + " " + std::to_string(posture));
    // The remembered posture is -2 until the first call, and the byte it is compared with cannot
    // equal that. The opening posture is therefore told as a change, but without a review line.
    if (g_run->posture != -2)
      Note("commander plan review " + std::to_string(side) + " kind " +
           std::to_string(static_cast<uint8_t>(c.planKind[at])));
  }
  if (phase != g_run->phase) Note("commander phase " + std::to_string(side) + " " + std::to_string(phase));
  if (c.reservesReleased[at] != 0 && !g_run->reservesReleased) {
    Note("commander releases reserves " + std::to_string(side));
    for (size_t k = 0; k < kGroupsPerSide; ++k)
      Note("commander group " + std::to_string(side) + "/" + std::to_string(k) + " " +
           GroupLine(c.groups[kGroupsPerSide * at + k]));
  }
  // Stored on each call, so the next one compares with the latest state. A release flag that stays
  // set is told once.
  g_run->posture = posture;
  g_run->phase = phase;
  g_run->reservesReleased = c.reservesReleased[at] != 0;
}

// The cell and tile of a group's place, or "none".
std::string GroupPlace(const GridPos* p) {
  if (!p || !p->HasCell()) return "none";
  return std::to_string(p->column) + " " + std::to_string(p->row) + " tile " + std::to_string(p->tileIndex);
}

// The computer side's command groups: where each is anchored at battle
// start, and each order it takes up with its objective cell.
void NoteGroupOrders(bool start) {
  const AICommander& c = TheCommander();
  const int side = c.aiSide;
  if (side != 0 && side != 1) return;
  for (size_t k = 0; k < kGroupsPerSide; ++k) {
    const AIGroup& g = c.groups[kGroupsPerSide * static_cast<size_t>(side) + k];
    const std::string name = "commander group " + std::to_string(side) + "/" + std::to_string(k);
    if (start) Note(name + " anchor " + GroupPlace(&g.anchor));
    // Order and objective are compared as one text, so a change in either makes a line. The
    // remembered texts start empty, which is why the call at battle start notes each group.
    const std::string now =
        "order " + std::to_string(static_cast<uint8_t>(g.order)) + " objective " + GroupPlace(g.objective.get());
    if (now == g_run->groupOrders[k]) continue;
    Note(name + " takes " + now);
    g_run->groupOrders[k] = now;
  }
}

// The scenario's `no-route` teams: the route search finds nothing for them.
bool NoRoute(const Team* team) {
  // g_run is read without a test, since the route service that asks this is installed only while a
  // RunScope stands.
  return team && team->index >= 0 && team->index < kScenarioTeams &&
         g_run->scenario->noRoute[static_cast<size_t>(team->side & 1)][static_cast<size_t>(team->index)] != 0;
}

// The faked planner: the teams a scenario deploys stand on their deployment
// cell and are handed other cells around it; every other team stands where
// the zones placed its record and retries on the zones' cells. The planner's
// routes are straight chains of tiles.
BattleServices HarnessServices() {
  // Starts from the program's own services and replaces chosen entries; an entry not named below
  // keeps its real function. Many replacements write their note first and then make the real call,
  // so the event list shows a call ahead of what it sets off.
  BattleServices s = RealBattleServices();
  s.planner.loadVisibilityFile = [](std::string_view base) {
    // With failVisibility set, the && stops before the file is touched and the caller is told that
    // loading failed.
    return !g_run->scenario->failVisibility && LoadVisibilityFile(base);
  };
  s.planner.addBattleLocation = [](int owner, int column, int row, int32_t points) {
    Note("location " + std::to_string(column) + " " + std::to_string(row) + " " + std::to_string(points) + " " +
         std::to_string(owner));
    AddBattleLocation(owner, column, row, points);
  };
  s.planner.createTeamControl = [](const char* name, int side, Team* team, int teamClass) {
    // The real call comes first because the note takes the name from the finished control.
    TeamControl* control = RealBattleServices().planner.createTeamControl(name, side, team, teamClass);
    Note("control " + TeamName(team) + " " + TeamControl_GetName(control));
    return control;
  };
  s.planner.startBattleAI = [] {
    Note("planner start");
    // Runs before the notes, which read the groups, postures and plans as they stand after it.
    // NoteCommanderChanges then takes these opening values as the baseline for later passes.
    StartBattleAI();
    NoteObjectiveGroups();
    const AICommander& c = TheCommander();
    for (int side = 0; side < 2; ++side)
      Note("commander posture " + std::to_string(side) + " " +
           std::to_string(static_cast<uint8_t>(c.posture[static_cast<size_t>(side)])) + " at start");
    NoteCommanderPlans();
    NoteCommanderChanges();
    NoteGroupOrders(true);
  };
  s.planner.controlTile = [](const TeamControl* control) {
    const Team* team = control ? control->team : nullptr;
    return Deployed(team) ? DeploymentTile(team) : TeamControl_GetTileIndex(control);
  };
  s.planner.chooseObjectiveCell = [](TeamControl* control) {
    static constexpr int kStep[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    const Team* team = control ? control->team : nullptr;
    if (!Deployed(team)) {
      const int tile = RealBattleServices().planner.chooseObjectiveCell(control);
      Note("objective " + ControlName(control) + " " + std::to_string(tile));
      return tile;
    }
    // The count picks one of eight directions by k % 8 and a distance of 1 + k / 8. On a map 100
    // columns wide, home 205 is column 5, row 2: k = 0 gives 206, k = 4 gives column 6, row 3,
    // which is 306, and k = 9 goes two columns left to 203.
    const int k = g_run->objective[control]++;
    const int home = DeploymentTile(team);
    if (home < 0) return -1;
    const int column = home % Map.columns + kStep[k % 8][0] * (1 + k / 8);
    const int row = home / Map.columns + kStep[k % 8][1] * (1 + k / 8);
    Note("objective " + ControlName(control));
    // Column and row are tested before they are joined into a tile number. A test of the number
    // alone would let a step off the right edge land at the start of the next row.
    return column >= 0 && row >= 0 && column < Map.columns && row < Map.rows ? row * Map.columns + column : -1;
  };
  s.planner.takeFlaggedMoveTask = []() -> TeamTask* {
    TeamTask* task = TakeFlaggedMoveTask();
    if (task) Note("task taken " + ControlName(task->owner) + " kind " + std::to_string(task->kind));
    return task;
  };
  s.planner.copyRoute = [](const TeamControl* control, Waypoint* entries) {
    const int n = TeamControl_CopyRoute(control, entries);
    if (n > 0) {
      std::string path = "route " + ControlName(control);
      // The tiles are read from entries 1 to n and entry 0 is passed over, so the caller's buffer
      // has to hold n + 1 entries.
      for (int i = 1; i <= n; ++i) path += " " + std::to_string(entries[i].tile);
      Note(path);
    }
    return n;
  };
  s.planner.findRoute = [](const Team* team, const GridPos& from, const GridPos& to, int side, int teamClass,
                           int caution) -> std::unique_ptr<GridPos> {
    // The scenario's no-route teams are answered before the search is asked.
    if (NoRoute(team)) return nullptr;
    return FindRoute(from, to, side, teamClass, caution);
  };
  s.planner.advanceTask = [](TeamTask* task, int result) -> TeamTask* {
    Note("task result " + ControlName(task ? task->owner : nullptr) + " " + std::to_string(result));
    return AdvanceTask(task, result);
  };
  s.planner.removeControl = [](TeamControl* control) -> TeamControl* {
    // The note comes before the removal because the name is read through the control's team
    // pointer, and the record may be gone afterwards. The same order holds for dissolving one.
    Note("control removed " + ControlName(control));
    ForgetControl(control);
    return TeamControl_Remove(control);
  };
  s.planner.dissolveControl = [](TeamControl* control) -> TeamControl* {
    Note("control dissolved " + ControlName(control));
    ForgetControl(control);
    return TeamControl_Dissolve(control);
  };
  s.planner.updateGridAndCommander = [] {
    Note("long pass");
    // The end event's code takes effect here, ahead of the real pass, and is cleared at once so
    // that one event sets it a single time.
    if (g_run->pendingEndCode != 0) {
      g_run->operation->endCode = static_cast<uint8_t>(g_run->pendingEndCode);
      g_run->pendingEndCode = 0;
    }
    UpdateGridAndCommander();
    NoteCommanderChanges();
  };
  s.planner.noteAirStrike = [](int side) { Note("commander air strike " + std::to_string(side)); };
  s.planner.noteBarrage = [](int side) { Note("commander barrage " + std::to_string(side)); };
  s.planner.moveControl = [](TeamControl* control, int tile, int sub) {
    Note("control moved " + ControlName(control) + " " + std::to_string(tile) + "/" + std::to_string(sub));
    TeamControl_MoveTo(control, tile, sub);
  };
  // The combat layer's reports reach the real task layer, each with its line.
  s.planner.noteTeamLoss = [](TeamControl* control) {
    Note("hit " + ControlName(control));
    RealBattleServices().planner.noteTeamLoss(control);
  };
  s.planner.noteTeamFire = [](TeamControl* target, int targetTile, TeamControl* firer, int firerTile) {
    Note("team fire " + ControlName(firer) + " at " + ControlName(target));
    RealBattleServices().planner.noteTeamFire(target, targetTile, firer, firerTile);
  };
  s.planner.noteFireAt = [](TeamControl* firer, int tile) {
    Note("tile fire " + ControlName(firer) + " at " + std::to_string(tile));
    RealBattleServices().planner.noteFireAt(firer, tile);
  };
  s.planner.setCellBurning = [](int megatile, bool burning) {
    Note("burning mark " + std::to_string(megatile) + (burning ? " on" : " off"));
    RealBattleServices().planner.setCellBurning(megatile, burning);
  };
  s.planner.reportFirstContact = [] {
    Note("first contact");
    RealBattleServices().planner.reportFirstContact();
  };
  // The order queue's least move order: the team leaves its cells and is ordered to the point.
  s.view.applyTeamMoveOrder = [](Team* team, int tile, int subCell) {
    // Freed first, so that the team's own old cells are no longer taken when OrderTeamMove runs.
    VacateTeamCells(team);
    OrderTeamMove(team, tile, subCell, 1);
  };
  s.view.postTeamLogMessage = [](Team* team, const char* text, int kind) {
    Note("message " + TeamName(team) + " " + std::to_string(kind) + " " + text);
  };
  s.view.updateSoldierSprite = [](int index, int side, int32_t, int slot) {
    const Soldier* man = SideSoldier(side, index);
    // Slot 0 reads the leg action and any other slot the hand action. If the side has no such
    // soldier, -1 is noted.
    const int code = man ? (slot == 0 ? man->legAction.code : man->handAction.code) : -1;
    Note("action " + std::to_string(side) + "/" + std::to_string(index) + " slot " + std::to_string(slot) + " code " +
         std::to_string(code));
  };
  // The aircraft is not flown: the strike is aimed and runs at once at the point.
  s.view.startAirStrike = [](int x, int y, int side) {
    const int direction = COM_OrderAirStrike(side, x, y);
    Note("air strike " + std::to_string(side) + " at " + std::to_string(x) + "," + std::to_string(y) +
         " direction " + std::to_string(direction));
    // With a negative direction the run is skipped, but the value has been noted and still goes
    // back to the caller.
    if (direction >= 0) AirStrikeRun(side, x, y);
    return direction;
  };
  // An empty function and not an unset entry, so the battle code can call it as usual although the
  // harness handles no messages.
  s.shell.pumpMessages = [] {};
  s.shell.playBattleVoiceAt = [](int sound, int side, int x, int y) {
    Note("voice " + std::to_string(sound) + " side " + std::to_string(side) + " at " + std::to_string(x) + "," +
         std::to_string(y));
  };
  s.shell.playSoundAt = [](int sound, int x, int y) {
    Note("sound " + std::to_string(sound) + " at " + std::to_string(x) + "," + std::to_string(y));
  };
  return s;
}

// Only a regular file is read: a folder opens as a stream whose first read
// fails.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  // A missing path gives false through ec instead of an exception. An empty file counts as read
  // and leaves bytes empty, so the parsers have to cope with zero bytes.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The campaign's tally of the locations' points from megatile control.
void TallyLocations(Operation& op) {
  int32_t side0 = 0, side1 = 0;
  // Step calls this ahead of each tick. The points are overwritten and not summed up, so they
  // follow the control of the megatiles as it changes.
  TallyVictoryLocations(&op, 0, side0, side1);
  op.battleScores[0].pointsAtTally = side0;
  op.battleScores[1].pointsAtTally = side1;
}

int LocationOwner(const VictoryLocation& l) {
  // A megatile is three tiles wide and the rows follow one another. The top bit of row is not part
  // of the number: on a map 30 columns wide, column 4 with row 0x82 gives 4 + 10 * 2 = 24.
  const int m = l.column + Map.columns / 3 * (l.row & 0x7F);
  if (m < 0 || m >= static_cast<int>(Megatiles.size())) return -1;
  const auto& flag = Megatiles[static_cast<size_t>(m)].controlFlag;
  // One side owns the location only if its flag is set and the other's is not; with both or
  // neither set the answer is -1.
  return flag[0] && !flag[1] ? 0 : flag[1] && !flag[0] ? 1 : -1;
}

Team* ScenarioTeam(int side, int index) {
  // Gives null for a side or index that names no team, so a script may refer to one that is not
  // there. The index is held against teamCount as well as the vector's size, as elements past the
  // count are not part of the roster.
  if (side < 0 || side > 1) return nullptr;
  auto& teams = Sides[static_cast<size_t>(side)].teams;
  return index >= 0 && index < Sides[static_cast<size_t>(side)].teamCount && index < static_cast<int>(teams.size())
             ? &teams[static_cast<size_t>(index)]
             : nullptr;
}

Soldier* ScenarioSoldier(int side, int index) {
  // Follows the rule of ScenarioTeam. A team's member entry that names no soldier, such as a
  // negative one, comes back as null too.
  if (side < 0 || side > 1) return nullptr;
  auto& soldiers = Sides[static_cast<size_t>(side)].soldiers;
  return index >= 0 && index < Sides[static_cast<size_t>(side)].soldierCount &&
                 index < static_cast<int>(soldiers.size())
             ? &soldiers[static_cast<size_t>(index)]
             : nullptr;
}

std::string PlayerOrderName(int side, int index, int kind) {
  return "player order " + std::to_string(side) + "/" + std::to_string(index) + " kind " + std::to_string(kind);
}

// A player order as the order menu builds it for a team, at the fine map
// point (a move order along more points: the last is its target); a
// cease-fire or flight for the side.
void QueuePlayerOrder(int side, int index, int kind, std::span<const int32_t> points) {
  // points holds x and y by turns and needs at least one pair, because the last pair is read
  // without a test. Six numbers make count 3, with the target taken from indices 4 and 5.
  const int count = static_cast<int>(points.size() / 2);
  const int x = points[static_cast<size_t>(2 * count - 2)], y = points[static_cast<size_t>(2 * count - 1)];
  PlayerOrder* order = NewOrderRecord();
  order->kind = kind;
  // These two kinds concern a whole side and carry neither team nor target. Any other kind is used
  // as an index into tables of seven entries and has to lie in 0 to 6.
  if (kind == kOrderCeaseFire || kind == kOrderFlee) {
    order->side = static_cast<uint8_t>(side);
  } else {
    // The three tables are read with the same kind and must be kept in step: kind 3 gives task 12,
    // marker 58 and move mode 3.
    static constexpr int kTask[7] = {2, 2, 2, 12, 13, 9, 11};
    static constexpr int kMarker[7] = {53, 54, 55, 58, 60, 59, 59};
    static constexpr int kMode[7] = {1, 0, 2, 3, 3, 3, 3};
    SetOrderTeam(order, ScenarioTeam(side, index));
    order->side = static_cast<uint8_t>(side);
    order->teamIndex = static_cast<int16_t>(index);
    SetOrderTaskKind(order, kTask[kind]);
    SetOrderMarker(order, kMarker[kind]);
    SetOrderMoveMode(order, kMode[kind]);
    SetOrderTargetPoint(order, x, y);
    if (count > 1) {
      // A path longer than kPlayerOrderWaypoints loses its later points here, while the target set
      // above remains the last point given. A single point stores no waypoints at all.
      for (int i = 0; i < count && i < kPlayerOrderWaypoints; ++i)
        order->waypoints[static_cast<size_t>(i)] = {points[static_cast<size_t>(2 * i)], points[static_cast<size_t>(2 * i + 1)]};
      order->waypointCount = std::min(count, kPlayerOrderWaypoints);
    }
  }
  // An answer of 0 means that the queue did not take the order, which is noted at once. An order
  // that was taken is remembered, so DrainPlayerOrders can tell what became of it.
  if (QueueOrder(order) == 0) Note(PlayerOrderName(side, index, kind) + " refused");
  else g_run->playerOrders.push_back({side, index, kind});
}

// Drains the queued player orders as the clock step does and says what
// became of each: the drain hands them over in the order they were queued.
void DrainPlayerOrders() {
  // The drain fills this list through the drawTeamBars service, so entries of an earlier step have
  // to be gone before it starts.
  g_run->handedOver.clear();
  DrainOrderQueue();
  // Both lists are in queue order, so one index is enough to match them. If A, B and C were queued
  // and A and C handed over, A matches the first entry, B differs from C and is told as refused,
  // and C then matches the second.
  size_t next = 0;
  for (const auto& [side, index, kind] : g_run->playerOrders) {
    // These make no handedOver entry to match; their notes come from requestCeaseFire and
    // withdrawSide.
    if (kind == kOrderCeaseFire || kind == kOrderFlee) continue;
    const std::string name = PlayerOrderName(side, index, kind);
    const auto& handed = g_run->handedOver;
    if (next < handed.size() && handed[next][0] == side && handed[next][1] == index && handed[next][2] == kind)
      Note(name + " handed over task " + std::to_string(handed[next++][3]));
    else
      Note(name + " refused");
  }
  g_run->playerOrders.clear();
}

// The order layer's neighbours in the harness: its log lines, voices and
// sounds go to the event list, the battle's end requests to the operation,
// placements to the map; no network peer, no boot camp, no interface.
OrderQueueServices HarnessOrderServices() {
  OrderQueueServices s;
  // The harness is neither host nor client. The net entries below are still filled with empty
  // functions, so the queue can call them without testing for unset ones.
  s.netIsHost = [] { return false; };
  s.netIsClient = [] { return false; };
  s.netForwardOrderToHost = [](const PlayerOrder*) {};
  s.netHostSendActiveOrder = [](const PlayerOrder*) {};
  s.netHostSendOrderState = [](const PlayerOrder*, int) {};
  s.netHostSendOrderResult = [](int, int, int, int, int) {};
  s.netHostSendTeam = [](const Team*) {};
  s.netSyncTeamMove = [](Team*, int, int) {};
  s.netClientPlaceTeam = [](Team*, int, int) {};
  s.requestCeaseFire = [](int side) {
    Note("cease-fire " + std::to_string(side));
    SetSideAgreesToEnd(g_run->operation, 1, side);
  };
  s.withdrawSide = [](int side) {
    Note("withdrawal " + std::to_string(side));
    CountOrWithdrawSide(g_run->operation, side, 1);
  };
  s.postTeamLogMessage = [](Team* team, const char* text, int kind) { Battle().view.postTeamLogMessage(team, text, kind); };
  // The team bars are refreshed once an order was handed over: the newest
  // order of the active queue is that one.
  s.drawTeamBars = [](int, int) {
    const PlayerOrder* order = GetActiveOrderQueue()->tail;
    const TeamControl* control = order != nullptr ? TeamControlOfTeam(order->team) : nullptr;
    // A control that got no task leaves no entry, and DrainPlayerOrders then reports the order as
    // refused.
    if (control != nullptr && control->task != nullptr)
      g_run->handedOver.push_back({order->side, order->teamIndex, order->kind, control->task->kind});
  };
  s.bootCampCheckOrder = [](PlayerOrder*) { return true; };
  s.bootCampOrderCompleted = [](PlayerOrder*) {};
  s.pickedOrder = []() -> PlayerOrder* { return nullptr; };
  s.applyTeamMoveOrder = [](Team* team, int tile, int subCell) {
    VacateTeamCells(team);
    // Unlike the view service of the same name, this one hands the result of OrderTeamMove back to
    // the queue.
    return OrderTeamMove(team, tile, subCell, 1);
  };
  s.playBattleVoiceAt = [](int voice, int side, int x, int y) { Battle().shell.playBattleVoiceAt(voice, side, x, y); };
  s.playSoundEffect = [](int sound) { Note("sound " + std::to_string(sound)); };
  return s;
}

void ApplyEvent(const ScenarioEvent& e, Operation& op) {
  const auto& a = e.args;
  // Noted before the arguments are looked at, so an event that names a team or soldier not in the
  // battle still leaves its verb in the list.
  Note("event " + e.verb);
  if (e.verb == "agree") {
    SetSideAgreesToEnd(&op, 1, a[0] & 1);
  } else if (e.verb == "end") {
    // Not written to the operation here; the long pass does that. A code of 0 would count as
    // nothing waiting.
    g_run->pendingEndCode = a[0];
  } else if (e.verb == "order") {
    if (Team* team = ScenarioTeam(a[0], a[1])) {
      // The planner has to let go first, or its own move task and order would still be open beside
      // the scripted one.
      LeaveTeamToDirectOrder(team);
      SetTeamOrder(team, a[2], a[3], a[4], nullptr, 1, 0);
    }
  } else if (e.verb == "assault") {
    // The team assaults the other side's team ENEMY, its route planned to it.
    Team* team = ScenarioTeam(a[0], a[1]);
    // The ^ 1 picks the other side: 0 becomes 1 and 1 becomes 0. The enemy's present position
    // serves as the goal of both the order and the route, so an enemy no longer in action cancels
    // the assault.
    Team* enemy = ScenarioTeam(a[0] ^ 1, a[2]);
    if (!team || !enemy || !TeamInAction(*enemy)) return;
    LeaveTeamToDirectOrder(team);
    SetTeamOrder(team, 16, enemy->position.tile, enemy->position.subCell, enemy, 1, 0);
    PlanTeamRoute(team, enemy->position.tile);
  } else if (e.verb == "surrender") {
    if (Team* team = ScenarioTeam(a[0], a[1])) SurrenderTeam(team, a[2]);
  } else if (e.verb == "leave") {
    // The team's men rout; only a routed team standing in its side's exit
    // zone walks off the map.
    Team* team = ScenarioTeam(a[0], a[1]);
    if (!team) return;
    // Ten member entries are walked. One that names no soldier is skipped, and so is a man whose
    // healthState is 3 or more.
    for (int i = 0; i < 10; ++i)
      if (Soldier* s = ScenarioSoldier(a[0], team->forceData.member[static_cast<size_t>(i)]); s && s->healthState < 3)
        s->moraleState = 1;
    if (TeamInExitZone(team, team->position.tile)) TeamLeavesMap(team);
  } else if (e.verb == "hit-vehicle") {
    // The vehicle was checked against the roster when the battle was prepared.
    DamageVehicle(&Sides[static_cast<size_t>(a[0] & 1)].vehicles[static_cast<size_t>(a[1])], a[2], a[3], a[4]);
  } else if (e.verb == "effect") {
    AddMapEffect(a[0], a[1], a[2], a[3], 0, a[4]);
  } else if (e.verb == "threat") {
    // The threat is kept per megatile and not per tile, so the value covers the whole block around
    // the tile. A tile whose block is not in the table changes nothing.
    const int m = MegatileOfTile(a[0]);
    if (m >= 0 && m < static_cast<int>(Megatiles.size()))
      Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(a[1] & 1)] = static_cast<int16_t>(a[2]);
  } else if (e.verb == "player-order") {
    // The first three arguments are side, team and kind, and the rest are coordinates: seven
    // arguments pass on four numbers, which are two points.
    QueuePlayerOrder(a[0], a[1], a[2], std::span<const int32_t>(a).subspan(3));
  } else if (e.verb == "barrage") {
    COM_OrderBarrage(a[0], a[1], a[2]);
  } else if (e.verb == "airstrike") {
    // The script gives side, x, y, while the service takes x, y, side.
    Battle().view.startAirStrike(a[1], a[2], a[0]);
  } else if (e.verb == "call-in") {
    if (a[1] == 1)
      CallInAirStrike(a[0]);
    else
      CallInBarrage(a[0]);
  } else if (e.verb == "place") {
    // As the deployment screen places a team: its cells are freed, then it is set down.
    if (Team* team = ScenarioTeam(a[0], a[1]); team && TeamInAction(*team) && a[2] < Map.tileCount) {
      VacateTeamCells(team);
      // The placement runs while the note's text is being built, so the team is set down even when
      // no events are kept. Skipping the text for a run without an events file would also skip the
      // placement.
      Note("placed " + TeamName(team) + " " + std::to_string(OrderTeamMove(team, a[2], a[3], a[4])));
    }
  } else if (Soldier* soldier = ScenarioSoldier(a[0], a[1])) {
    // What remains are verbs on one soldier, named by side and index. A verb that matches none of
    // them, or a soldier who is not there, falls through without effect.
    if (e.verb == "wound") {
      WoundSoldier(ScenarioTeam(a[0], soldier->team), soldier, a[2], nullptr);
    } else if (e.verb == "split") {
      if (Team* team = ScenarioTeam(a[0], soldier->team)) SplitSoldierFromTeam(team, soldier);
    } else if (e.verb == "stance") {
      SetSoldierStance(soldier, a[2]);
    } else if (e.verb == "turn") {
      TurnSoldier(soldier, a[2]);
    } else if (e.verb == "morale") {
      soldier->moraleState = static_cast<int8_t>(a[2]);
    } else if (e.verb == "suppress") {
      // As a near miss: his suppression value rises and his state is judged at once.
      soldier->suppressionValue = MoraleAdd(soldier->suppressionValue, a[2]);
      SoldierSuppressionUpdate(soldier, 0);
    }
  }
}

std::string Summary(Operation& op, bool cover) {
  std::ostringstream out;
  char reason[kBattleEndTextSize], result[kBattleEndTextSize], outcome[kBattleEndTextSize];
  GetBattleEndTexts(&op, reason, result, outcome);
  out << "end " << int{op.endCode} << " " << reason << "\n";
  out << "time " << BattleTime << "\n";
  for (int side = 0; side < 2; ++side) out << "cohesion " << side << " " << SideCohesion[static_cast<size_t>(side)] << "\n";
  for (const VictoryLocation& l : op.battle.locations)
    if (l.value != 0)
      out << "location " << int{l.column} << " " << int{l.row & 0x7F} << " " << l.value << " " << LocationOwner(l)
          << "\n";
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < Sides[static_cast<size_t>(side)].teamCount; ++i) {
      const Team& t = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(i)];
      // Entries with a negative teamType are left out but still use up their index, so the printed
      // numbers match the roster's.
      if (t.forceData.teamType < 0) continue;
      // The loss is the four bits from bit 24 up: stressFlags of 0x03000000 prints 3, and the
      // highest value is 15.
      out << "team " << side << " " << i << " \"" << t.forceData.name.data() << "\" state " << t.state << " men "
          << t.menCount << " at " << t.position.tile << "/" << int{t.position.subCell} << " order "
          << t.givenOrder.code << " loss " << ((t.stressFlags >> 24) & 0xF) << "\n";
    }
  if (cover)
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < Sides[static_cast<size_t>(side)].soldierCount; ++i) {
        const Soldier& s = Sides[static_cast<size_t>(side)].soldiers[static_cast<size_t>(i)];
        out << "cover " << side << " " << i;
        for (int32_t c : s.cover) out << " " << c;
        out << " /";
        for (int32_t p : s.protection) out << " " << p;
        out << "\n";
      }
  // The battle as the aftermath would count and score it, nothing applied.
  ScoreBattle(&op, 0, 1);
  ScoreBattleLocations(&op);
  for (int side = 0; side < 2; ++side) {
    // The scores are read after both scoring calls, which is why op is not const here. Finish
    // makes the summary once the battle is over, so no further tick sees the result.
    const SideScore& score = op.battleScores[static_cast<size_t>(side)];
    out << "score " << side << " " << score.resultLevel;
    for (int16_t c : score.counters) out << " " << c;
    out << "\n";
  }
  return out.str();
}

// A last line without a line end is counted too. A file that cannot be opened gives 0, so Finish
// sees a recording that never reached the disk as a wrong count.
int CountLines(const fs::path& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}
// Lines are numbered from 1, as State::lines counts them. If the battle outran its recording, the
// text for a missing line stands in the report as the recorded one.
std::string LineOf(const fs::path& path, int number) {
  std::ifstream in(path);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (n == number) return line;
  return "(end of recording)";
}

// The task layer's neighbours are the program's own; what it reports to the
// order layer and posts to the team log is told in the event list too.
TaskNeighbours HarnessTaskNeighbours() {
  // The wrapped entries pass their arguments on and return the real neighbour's answer, so noting
  // them does not change the battle. computerControlled is the exception, as it can overrule that
  // answer.
  TaskNeighbours n = RealNeighbours();
  n.orders.completeTaskOrder = [](TeamTask* task, int result) {
    Note("task report " + ControlName(task ? task->owner : nullptr) + " kind " +
         std::to_string(task ? task->kind : -1) + " code " + std::to_string(result));
    return RealNeighbours().orders.completeTaskOrder(task, result);
  };
  n.orders.postTeamLogMessage = [](Team* team, const char* text, int kind) {
    Note("task message " + TeamName(team) + " " + std::to_string(kind) + " " + (text ? text : ""));
    RealNeighbours().orders.postTeamLogMessage(team, text, kind);
  };
  // The side commander leads the computer side only where the scenario says so.
  n.campaign.computerControlled = [](int side) {
    // Without the scenario's commander setting this answers false for both sides, whatever the
    // game settings say about computer control.
    return g_run->scenario->commander != 0 && RealNeighbours().campaign.computerControlled(side);
  };
  // What the commander orders and asks is told too.
  n.combat.orderAirStrike = [](int side, int x, int y) {
    Note("commander orders air strike " + std::to_string(side) + " at " + std::to_string(x) + " " + std::to_string(y));
    return RealNeighbours().combat.orderAirStrike(side, x, y);
  };
  n.combat.orderBarrage = [](int side, int x, int y) {
    Note("commander orders barrage " + std::to_string(side) + " at " + std::to_string(x) + " " + std::to_string(y));
    RealNeighbours().combat.orderBarrage(side, x, y);
  };
  n.combat.setSideAgreesToEnd = [](int flag, int side) {
    Note("commander asks to end " + std::to_string(side) + " " + std::to_string(flag));
    RealNeighbours().combat.setSideAgreesToEnd(flag, side);
  };
  n.orders.announceCeaseFire = [](int side, int state) {
    Note("cease-fire announced " + std::to_string(side) + " state " + std::to_string(state));
    RealNeighbours().orders.announceCeaseFire(side, state);
  };
  n.campaign.countOrWithdrawSide = [](int side, int apply) {
    // A call with apply at 0 is left out of the list, but its answer still comes from the real
    // function.
    if (apply) Note("commander withdraws " + std::to_string(side));
    return RealNeighbours().campaign.countOrWithdrawSide(side, apply);
  };
  return n;
}

// Holds the globals of one run. The caller's adjustments are laid over the harness services before
// those are installed. At the end the destructor's body runs while the three scoped tables still
// stand; they go afterwards, in reverse order of declaration. The Run must outlive the scope,
// since g_run points to it.
class RunScope {
 public:
  RunScope(Run& run, const std::function<void(BattleServices&)>& adjust)
      : services_(Adjusted(HarnessServices(), adjust)),
        orders_(HarnessOrderServices()),
        neighbours_(HarnessTaskNeighbours()) {
    // The members above have installed their tables by now, but entries that read g_run may be
    // called only from here on.
    g_run = &run;
    // Explosions (a mine going off) are told in the event list.
    ExplosionListener() = [](const ExplosionNote& n) {
      Note("explosion kind " + std::to_string(n.kind) + " at " + std::to_string(n.tile) + "/" +
           std::to_string(n.subCell) + " mode " + std::to_string(n.mode) + " damage " + std::to_string(n.hits));
    };
  }
  ~RunScope() {
    ExplosionListener() = nullptr;
    // Orders must not outlive their battle's teams.
    ClearOrderQueues();
    // The trace is shut before its state is replaced, so that an open recording is closed while
    // its state is still there.
    CombatTrace("", 0, 0, kTraceShut);
    TraceState() = CombatTraceState{};
    FreeBattleData();
    FreeCurrentOperation();
    // These globals outlast the run. Left as they are, the next run in the same process would
    // begin with this battle's clock and cohesion.
    BattleSetupPass = PreBattle = 0;
    BattleTime = 0;
    BattleTimeStep = 5;
    EndTime = 0;
    SideCohesion = {0, 0};
    // Cleared last, because the calls above may still reach service entries that read it.
    g_run = nullptr;
  }

 private:
  static BattleServices Adjusted(BattleServices s, const std::function<void(BattleServices&)>& adjust) {
    // An empty function is allowed and leaves the set as it was built.
    if (adjust) adjust(s);
    return s;
  }
  ScopedBattleServices services_;
  ScopedOrderQueueServices orders_;
  ScopedNeighbours neighbours_;
};

// Feeds one value into a 64-bit FNV-1a hash as eight bytes, lowest first. The bytes are taken by
// shifting, so the result does not depend on the machine's byte order. Narrow signed values are
// widened with their sign: -1 enters as eight bytes of 0xFF.
void U64(uint64_t& h, int64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    h *= 1099511628211ull;
  }
}
void Slot(uint64_t& h, const ActionSlot& a) {
  for (int64_t v : {int64_t{a.code}, int64_t{a.progress}, int64_t{a.duration}, int64_t{a.targetTile},
                    int64_t{a.targetSubCell}, int64_t{a.facing}})
    U64(h, v);
}

}  // namespace

// Takes a team out of the planner's hands, so that a scripted order is not mixed with the
// planner's own. Without a control there is nothing to end and the team is left as it is.
void LeaveTeamToDirectOrder(Team* team) {
  TeamControl* control = TeamControlOfTeam(team);
  if (!control) return;
  // The planner passes over a record whose class group changed.
  control->state |= kControlGroupChanged;
  TeamControl_EndMoveTask(control, 2);
  TeamControl_EndOrder(control, 2);
  // Dropped once the control's task and order are ended, so the team keeps no pointer to a task
  // that may be gone.
  team->currentTask = nullptr;
}

// Boils the battle down to one number for the middle trace line. The choice and order of the
// fields are part of the result: adding, removing or moving one changes the digest, and recordings
// made before such a change no longer verify. A new field that influences the battle has to be
// added here for a difference in it to be noticed at its own step.
uint64_t BattleStateDigest(const Operation& op) {
  uint64_t h = 14695981039346656037ull;
  U64(h, BattleTime);
  U64(h, op.endCode);
  for (const BattleSide& side : Sides) {
    for (int i = 0; i < side.soldierCount && i < static_cast<int>(side.soldiers.size()); ++i) {
      const Soldier& s = side.soldiers[static_cast<size_t>(i)];
      for (int64_t v : {int64_t{s.tile}, int64_t{s.subCell}, int64_t{s.facing}, int64_t{s.status},
                        int64_t{s.healthState}, int64_t{s.stance}, int64_t{s.exertion}, int64_t{s.aimLevel},
                        int64_t{s.aimCounter}, int64_t{s.exposure}})
        U64(h, v);
      Slot(h, s.legAction);
      Slot(h, s.handAction);
      U64(h, s.stress);
      for (int64_t v : {int64_t{s.fireHalfStep}, int64_t{s.targetCover}, int64_t{s.targetProtection}})
        U64(h, v);
      for (int16_t t : s.tilesCrossed) U64(h, t);
      for (size_t d = 0; d < 10; ++d) {
        U64(h, s.cover[d]);
        U64(h, s.protection[d]);
      }
    }
    for (int i = 0; i < side.teamCount && i < static_cast<int>(side.teams.size()); ++i) {
      const Team& t = side.teams[static_cast<size_t>(i)];
      for (int64_t v : {int64_t{t.position.tile}, int64_t{t.position.subCell}, int64_t{t.facing}, int64_t{t.state},
                        int64_t{t.givenOrder.code}, int64_t{t.givenOrder.tile}, int64_t{t.givenOrder.serial},
                        int64_t{t.executingOrder.serial}, int64_t{t.currentOrder.serial}, int64_t{t.stressFlags},
                        int64_t{t.exposure}, int64_t{t.arrivalCount}})
        U64(h, v);
    }
    for (int i = 0; i < side.vehicleCount && i < static_cast<int>(side.vehicles.size()); ++i) {
      const Vehicle& v = side.vehicles[static_cast<size_t>(i)];
      for (int64_t x : {int64_t{v.position.tile}, int64_t{v.position.subCell}, int64_t{v.mounts[0].facing},
                        int64_t{v.state}, int64_t{v.damage}})
        U64(h, x);
      for (size_t f = 0; f < v.cover.size(); ++f) {
        U64(h, v.cover[f]);
        U64(h, v.protection[f]);
      }
    }
  }
  // As in the loops above, both the count and the vector's size bound the walk. Entries past the
  // count are not part of the battle, and old values there must not change the digest.
  for (int i = 0; i < WeaponPoolCount && i < static_cast<int>(WeaponPool.size()); ++i) {
    U64(h, WeaponPool[static_cast<size_t>(i)].heat);
    U64(h, WeaponPool[static_cast<size_t>(i)].rounds);
  }
  U64(h, SideCohesion[0]);
  U64(h, SideCohesion[1]);
  for (const Megatile& m : Megatiles) {
    U64(h, m.threat[0]);
    U64(h, m.threat[1]);
  }
  for (const MapTile& t : MapTiles) U64(h, t.effectLevel);
  for (int i = 0; i < MapEffectCount && i < static_cast<int>(MapEffectPool.size()); ++i) {
    const MapEffect& e = MapEffectPool[static_cast<size_t>(i)];
    for (int64_t v : {int64_t{e.tile}, int64_t{e.subCell}, int64_t{e.strength}, int64_t{e.remaining}}) U64(h, v);
  }
  return h;
}

// The members' order matters. If the session ends without Finish, scope is destroyed before run
// and scenario, both of which its services reach through pointers. The State sits on the heap
// behind a unique_ptr, so these addresses stay the same for the session's life.
struct BattleSession::State {
  Scenario scenario;
  HarnessOptions options;
  Run run;
  std::unique_ptr<RunScope> scope;
  fs::path recording;
  // The larger of the two sides' soldier counts, handed to each battle tick.
  int16_t batch = 0;
  size_t nextEvent = 0;
  // Trace lines made so far over all steps, which is also the 1-based number of the latest one.
  int lines = 0;
  int step = 0;
  // Once this differs from kExitRan, Step does nothing more and Finish returns it.
  int rc = kExitRan;
  std::string err;
};

// An unreadable file, a failed parse and values out of range share one message. It has no line
// end, which Open adds.
bool ReadDataSetBattleFile(const std::string& path, BattleData& battle, std::string& err) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes) || !ParseBattleFile(bytes, battle) || !BattleFileValuesValid(battle)) {
    err = path + ": damaged battle data";
    return false;
  }
  return true;
}

// Nothing is reported from here if a table is missing; Open has made sure beforehand that the six
// .adb files exist.
void LoadDataSetTables(const std::string& home) {
  const fs::path base = fs::path(home) / "Data" / "Base";
  FillTerrainTables();
  LoadElementTypes((base / "Elements.adb").string());
  LoadWeaponTypesFrom((base / "Weapons.adb").string());
  LoadSoldierTypesFrom((base / "Soldiers.adb").string());
  LoadTeamTypesFrom((base / "AlsTeams.adb").string(), 0);
  LoadTeamTypesFrom((base / "GETeams.adb").string(), 1);
  LoadVehicleTypesFrom((base / "Vehicles.adb").string());
}

BattleSession::BattleSession() : state_(std::make_unique<State>()) {}
// Defaulted at this point because the unique_ptr can delete a State only where the type is
// complete.
BattleSession::~BattleSession() = default;

// Builds the battle up to the point where the first Step can run. The stages depend on each other:
// files are checked first, then come tables and forces, settings and operation, seed, rosters,
// map, control grid, set-up passes and the start itself. It is meant to be called once per
// session, and Finish may follow only if it returned kExitRan.
int BattleSession::Open(const std::string& scenarioPath, const HarnessOptions& options, std::string& out,
                        std::string& err) {
  State& st = *state_;
  st.options = options;
  std::vector<uint8_t> text;
  if (!ReadFile(scenarioPath, text)) {
    err = scenarioPath + ": cannot be read\n";
    return kExitUsage;
  }
  Scenario& scenario = st.scenario;
  int errorLine = 0;
  std::string error;
  if (!ParseScenario(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), scenario, errorLine,
                     error)) {
    err = scenarioPath + ":" + std::to_string(errorLine) + ": " + error + "\n";
    return kExitUsage;
  }
  const fs::path scenarioDir = fs::path(scenarioPath).parent_path();
  // Without a given home, the data is looked for in the folder Program beside the scenario's own
  // folder.
  const fs::path home = options.home.empty() ? scenarioDir / ".." / "Program" : fs::path(options.home);
  const fs::path base = home / "Data" / "Base";
  const fs::path maps = home / "Maps";
  // Checked before the RunScope touches a global, so a missing file is reported by its name and
  // leaves nothing to undo.
  for (const fs::path& p : {home / "HFResourceDLL", base / "Elements.adb", base / "Weapons.adb",
                            base / "Soldiers.adb", base / "AlsTeams.adb", base / "GETeams.adb", base / "Vehicles.adb",
                            maps / (scenario.map + ".txt"), maps / (scenario.map + ".btd"),
                            scenarioDir / scenario.force[0], scenarioDir / scenario.force[1]})
    if (!fs::is_regular_file(p)) {
      err = p.string() + ": cannot be read\n";
      return kExitUsage;
    }
  // A missing recording counts as a failed verification and not as a usage error, so the exit code
  // differs from the other missing files.
  if (options.mode == TraceMode::kVerify && !fs::is_regular_file(fs::path(options.traceDir) / "Combat.dbg")) {
    err = "verify failed: no recording " + (fs::path(options.traceDir) / "Combat.dbg").string() + "\n";
    return kExitVerifyFailed;
  }

  Run& run = st.run;
  // Set before the scope is made, as the service entries read the scenario through g_run from
  // their first call on.
  run.scenario = &scenario;
  // From here on an early return leaves the globals filled; the scope clears them when the session
  // is destroyed.
  st.scope = std::make_unique<RunScope>(run, options.adjustServices);
  LoadResourceLibraryFrom((home / "HFResourceDLL").string());
  LoadDataSetTables(home.string());

  std::array<ForceBlock, 2> forces;
  for (int side = 0; side < 2; ++side) {
    std::vector<uint8_t> bytes;
    ReadFile(scenarioDir / scenario.force[static_cast<size_t>(side)], bytes);
    plat::ByteReader reader(bytes);
    // The side is part of the validity test, so the forces have to be named in the scenario in
    // side order.
    if (!ReadForceBlock(reader, forces[static_cast<size_t>(side)]) ||
        !ForceBlockValid(forces[static_cast<size_t>(side)], side)) {
      err = (scenarioDir / scenario.force[static_cast<size_t>(side)]).string() + ": not a force block of side " +
            std::to_string(side) + "\n";
      return kExitUsage;
    }
  }

  CreateGameSettingsRecord();
  GameSettingsRecord& game = *GetGameSettingsRecord();
  game.gameMode = 1;
  game.networkGame = 0;
  game.playerSide = static_cast<int8_t>(scenario.playerSide);
  // Both entries are cleared before one is set, which leaves exactly one side under computer
  // control.
  game.computerControl = {0, 0};
  game.computerControl[static_cast<size_t>(scenario.computerSide)] = 1;
  game.end = {1, scenario.endOnTimer, scenario.suddenDeath, scenario.suddenDeathWarning, scenario.endOnMorale};
  Operation& op = *CreateOperation();
  run.operation = &op;
  op.settings.gameMode = 1;
  op.settings.playerSide = static_cast<int8_t>(scenario.playerSide);
  op.settings.end = game.end;
  op.settings.timerValue = scenario.timer;
  if (!ReadDataSetBattleFile((maps / (scenario.map + ".btd")).string(), op.battle, err)) {
    err += "\n";
    return kExitUsage;
  }
  // The battle's map number points at entry 0 of the name table, which is filled with the
  // scenario's map. snprintf cuts a name that is too long and still ends it with a null.
  op.battle.map = 0;
  OperationMapNames[0] = {};
  std::snprintf(OperationMapNames[0].data(), OperationMapNames[0].size(), "%s", scenario.map.c_str());
  op.owners[0] = scenario.owners;
  op.airStrikeTime = scenario.airStrikeTime;
  for (int s = 0; s < 2; ++s) {
    const auto i = static_cast<size_t>(s);
    // The strike is ordered at its tile once it is ready, as the side's commander would.
    op.airStrikeTarget[i] = -1;
    run.strikeTile[i] = scenario.airStrikeTarget[i];
    op.artilleryTime[i] = scenario.barrageTime[i];
    op.artilleryTarget[i] = static_cast<int16_t>(scenario.barrageTarget[i]);
    op.artilleryRounds[i] = scenario.barrageRounds[i];
  }
  op.moraleFree = scenario.moraleFree;
  op.noReaction = scenario.noReaction;
  op.fortificationSource = scenario.fortificationSource;
  op.condition = scenario.condition;
  op.battleCondition = scenario.battleCondition;
  op.vehicleReadiness = scenario.readiness;

  // The battle view's set-up, then the seed.
  BattleTimeStep = 1;
  // The value 1 stands for a battle still going on: Step stops at anything else.
  op.endCode = 1;
  BattleTime = 0;
  game.battleStarted = 0;
  // A seed from the command line goes before the scenario's. It is set ahead of the pool, the
  // rosters and the start, so random draws made from here on repeat from run to run.
  SetRandomState(options.seedGiven ? options.seed : scenario.seed);

  // The preparation of the next battle.
  int pool = 3;
  for (int s = 0; s < 2; ++s) {
    const ForceBlock& f = forces[static_cast<size_t>(s)];
    // The pool is sized for both sides before either roster is built. With 2 vehicles and 30
    // soldiers against 20 soldiers and an air strike it becomes 3 + (12 + 90) + (60 + 6) = 171.
    pool += 6 * f.vehicleCount + 3 * f.soldierCount + (scenario.airStrikeTime[static_cast<size_t>(s)] ? 6 : 0);
  }
  CreateWeaponPool(pool);
  for (int s = 0; s < 2; ++s)
    if (BuildSideRoster(s, &forces[static_cast<size_t>(s)], scenario.supply[static_cast<size_t>(s)],
                        scenario.airStrikeTime[static_cast<size_t>(s)] ? 1 : 0) != 1) {
      err = "the force of side " + std::to_string(s) + " cannot be built\n";
      return kExitUsage;
    }
  // A scripted hit names a vehicle of the roster just built.
  for (const ScenarioEvent& e : scenario.events)
    if (e.verb == "hit-vehicle" &&
        (e.args[0] < 0 || e.args[0] > 1 || e.args[1] < 0 ||
         e.args[1] >= std::min<int>(Sides[static_cast<size_t>(e.args[0])].vehicleCount,
                                    static_cast<int>(Sides[static_cast<size_t>(e.args[0])].vehicles.size())))) {
      // ApplyEvent indexes the vehicles without a test of its own, so a wrong number has to be
      // turned away here, where its script line can still be named.
      err = scenarioPath + ":" + std::to_string(e.line) + ": no vehicle " + std::to_string(e.args[1]) + " on side " +
            std::to_string(e.args[0]) + "\n";
      return kExitUsage;
    }
  // The battle's control grid: the scenario's rectangles (the rest held by
  // side 0), then each owned location's block to its owner.
  op.battle.controlGrid.fill(0);
  // The map's size is known only after this load, and the rectangle test below needs it.
  if (LoadMapTextFile((maps / (scenario.map + ".txt")).string()) != 1) {
    err = (maps / (scenario.map + ".txt")).string() + ": the map cannot be loaded\n";
    return kExitUsage;
  }
  for (const ControlRect& r : scenario.control) {
    // The rectangle's ends are inclusive, so an end equal to the block count is already outside: a
    // map of 30 columns has blocks 0 to 9, and column1 = 10 is refused.
    if (r.column1 >= Map.columns / 3 || r.row1 >= Map.rows / 3) {
      err = scenarioPath + ":" + std::to_string(r.line) + ": control rectangle outside the map's " +
            std::to_string(Map.columns / 3) + " x " + std::to_string(Map.rows / 3) + " blocks\n";
      return kExitUsage;
    }
    // The grid is stored column by column: block column 2, row 3 is entry 2 * kControlGridSide +
    // 3. LocationOwner's megatiles run row by row, so the two indices must not be swapped.
    for (int c = r.column0; c <= r.column1; ++c)
      for (int w = r.row0; w <= r.row1; ++w)
        op.battle.controlGrid[static_cast<size_t>(c * kControlGridSide + w)] = static_cast<uint8_t>(r.holder);
  }
  // Comes after the rectangles so that a location's owner wins over a rectangle covering its
  // block. An owner above 1 leaves the block as it was.
  for (int i = 0; i < kVictoryLocations; ++i) {
    const VictoryLocation& l = op.battle.locations[static_cast<size_t>(i)];
    const uint8_t owner = scenario.owners[static_cast<size_t>(i)];
    if (l.value != 0 && owner <= 1 && l.column < kControlGridSide && (l.row & 0x7F) < kControlGridSide)
      op.battle.controlGrid[static_cast<size_t>(l.column * kControlGridSide + (l.row & 0x7F))] = owner;
  }
  // Has to follow both loops, because it carries the finished grid over to the map.
  SetControlFromBattleGrid(op.battle.controlGrid.data());
  op.battle.summary.columns = Map.columns;
  op.battle.summary.rows = Map.rows;
  // Each side's exit zone lies at its own edge road.
  SetSideEntryZones(&op, -1, -1);

  run.noting = !options.eventsFile.empty();
  // Stays set through the status pass, the tick with batch 0 and StartBattle. BattleSetupPass is
  // dropped on both ways out of the start, so that the steps that follow do not run as set-up.
  BattleSetupPass = PreBattle = 1;
  BattleStatusPass(&op);
  BattleTick(&op, 0);
  // The starting strengths are the sides' cohesion once every team's own is known.
  for (int s = 0; s < 2; ++s) {
    // The teams' own values come first because the side's cohesion is computed from them.
    for (int t = 0; t < Sides[static_cast<size_t>(s)].teamCount; ++t)
      UpdateTeamCohesion(&Sides[static_cast<size_t>(s)].teams[static_cast<size_t>(t)]);
    ComputeSideCohesion(s);
  }
  for (int s = 0; s < 2; ++s) op.startingStrength[static_cast<size_t>(s)] = SideCohesion[static_cast<size_t>(s)];
  // Each side gets its own pair of limits as fractions of its starting strength. A strength of 300
  // gives side 0 the limits 135 and 100, and side 1 the limits 105 and 75.
  ForceMoraleLimit(op, 0, 0) = op.startingStrength[0] * 9 / 20;
  ForceMoraleLimit(op, 0, 1) = op.startingStrength[0] / 3;
  ForceMoraleLimit(op, 1, 0) = op.startingStrength[1] * 7 / 20;
  ForceMoraleLimit(op, 1, 1) = op.startingStrength[1] / 4;
  // Each team faces its deployment facing until placement turns it to its front.
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < Sides[static_cast<size_t>(s)].teamCount && i < kScenarioTeams; ++i) {
      const Deployment& d = scenario.deploy[static_cast<size_t>(s)][static_cast<size_t>(i)];
      Sides[static_cast<size_t>(s)].teams[static_cast<size_t>(i)].facing = static_cast<uint8_t>(d.facing);
    }
  // Anything but 1 is reported as a refusal, with its text in out and not in err and with its own
  // exit code.
  if (StartBattle(&op, (maps / scenario.map).string()) != 1) {
    BattleSetupPass = 0;
    out = "refused: no visibility data for " + scenario.map + "\n";
    return kExitRefused;
  }
  BattleSetupPass = 0;
  // Works recorded by earlier battles are dug again as old works, as the battle set-up does.
  for (const OldWorks& w : scenario.oldWorks)
    AddMapMark(w.tile, w.subCell, 7, 0, 0, 0, 255, w.facing, w.kind, &op);
  // The marks must be in place before this call, which builds the old works from them.
  RebuildOldFortifications(&op);
  // Every man placed on the map knows the cover of his point.
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < Sides[static_cast<size_t>(s)].soldierCount; ++i) {
      Soldier& man = Sides[static_cast<size_t>(s)].soldiers[static_cast<size_t>(i)];
      // Done after the old works are rebuilt, so the cover found here takes them into account.
      // Empty roster entries and men without a valid tile are skipped.
      if (man.data.soldierType >= 0 && IsValidTile(man.tile)) UpdateSoldierCover(&man);
    }
  game.battleStarted = 1;

  CombatTraceState& trace = TraceState();
  // Reset first, so nothing is left from an earlier trace. Without a trace mode the file name
  // stays as the fresh state has it and Step makes no trace calls.
  trace = CombatTraceState{};
  st.recording = fs::path(options.traceDir) / "Combat.dbg";
  if (options.mode != TraceMode::kNone) {
    trace.fileName = st.recording.string();
    trace.recordMode = options.mode == TraceMode::kRecord ? 1 : 0;
  }
  st.batch = static_cast<int16_t>(std::max(Sides[0].soldierCount, Sides[1].soldierCount));
  return kExitRan;
}

// Runs one clock step: the caller's hook, due events, ready air strikes, the location tally, the
// player's orders, the planner and the battle tick, with the trace lines around them. Answers true
// as long as another step may follow, and false once the battle has ended or a trace line
// differed.
bool BattleSession::Step() {
  State& st = *state_;
  Operation& op = *st.run.operation;
  if (st.rc != kExitRan || op.endCode != 1) return false;
  const HarnessOptions& options = st.options;
  const int step = ++st.step;
  // Called ahead of the scripted events, so what it changes in the operation is in force for this
  // whole step.
  if (options.beforeStep) options.beforeStep(step, op);
  // Events run in list order and the walk stops at the first one not yet due, so the list has to
  // be sorted by time. With times 5, 20 and 10 the last would wait until 20.
  while (st.nextEvent < st.scenario.events.size() && st.scenario.events[st.nextEvent].time <= BattleTime)
    ApplyEvent(st.scenario.events[st.nextEvent++], op);
  for (int side = 0; side < 2; ++side) {
    int& tile = st.run.strikeTile[static_cast<size_t>(side)];
    if (tile < 0 || tile >= Map.tileCount || !op.airStrikeReady[static_cast<size_t>(side)]) continue;
    // Aims at the middle of the tile, at 40 fine points per tile. On a map 100 columns wide, tile
    // 205 is column 5, row 2, which gives x = 220 and y = 100. The tile is then set to -1 so that
    // the strike is not started again.
    Battle().view.startAirStrike((tile % Map.columns) * 40 + 20, (tile / Map.columns) * 40 + 20, side);
    tile = -1;
  }
  TallyLocations(op);
  int differs = 0;
  std::string replayed;  // the line that differed, before the next one is made
  // Makes one trace line and, when verifying, keeps the first that differs. Later calls in the
  // step do nothing, so the reported line is the earliest difference. When recording, the result
  // is not looked at; Finish checks the file instead.
  auto trace3 = [&](int kind) {
    if (options.mode == TraceMode::kNone || differs) return;
    const int r = CombatTrace(kTraceSource, step, 0, kind);
    ++st.lines;
    if (options.mode == TraceMode::kVerify && r != 0) {
      // Counted over the whole run at three lines a full step, so the middle line of step 4 is
      // number 3 * 3 + 2 = 11.
      differs = st.lines;
      replayed = TraceLine();
    }
  };
  // The clock step drains the player's orders before the battle tick and
  // purges them after it.
  DrainPlayerOrders();
  // A withdrawal the drain ran ends the battle before its tick, as the
  // clock step ends it.
  if (op.endCode != 1) return false;
  trace3(kTraceBegin);
  if (options.aroundTick) options.aroundTick(step, false);
  // The planner's step comes after the drain and before the battle tick, as in the clock step.
  PlannerTick(1);
  NoteGroupOrders(false);
  BattleTick(&op, st.batch);
  if (options.aroundTick) options.aroundTick(step, true);
  // Skipped if the tick ended the battle; the queues are then emptied by RunScope's destructor.
  if (op.endCode == 1) PurgeOrders();
  // The digest walks the whole battle state; only the middle trace line
  // carries it, so a run that writes and checks no trace never makes it.
  if (options.mode != TraceMode::kNone && !differs) {
    // Sixteen hex digits with leading zeros and the closing null fit well within the buffer. The
    // line is set before the middle trace call, which takes it along.
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016" PRIx64, BattleStateDigest(op));
    SetTraceLine(digest);
  }
  trace3(kTraceMiddle);
  trace3(kTraceEnd);
  if (differs) {
    // LineOf reads the recording afresh to show the expected line beside the one the battle made.
    st.err = "verify failed at step " + std::to_string(step) + ", line " + std::to_string(differs) +
             "\nrecorded: " + LineOf(st.recording, differs) + "\nreplayed: " + replayed + "\n";
    st.rc = kExitVerifyFailed;
    return false;
  }
  return op.endCode == 1;
}

// Checks the trace as a whole, makes the summary, writes the events and takes the battle down. The
// summary is made even after a failed verification, so the caller can see where the battle stood.
int BattleSession::Finish(std::string& out, std::string& err) {
  State& st = *state_;
  Operation& op = *st.run.operation;
  int rc = st.rc;
  err = st.err;
  if (rc == kExitRan && st.options.mode == TraceMode::kRecord) {
    // The trace file is opened and written without a word on failure: the
    // recording on disk must hold every line, the last one as it was made.
    const std::string last = TraceLine();
    // Shut before the file is read back, so that it is complete on disk. The last line is compared
    // as well as the count, because a cut line would still be counted as one.
    CombatTrace("", 0, 0, kTraceShut);
    if (CountLines(st.recording) != st.lines || (st.lines > 0 && LineOf(st.recording, st.lines) != last)) {
      err = st.options.traceDir + ": cannot be written\n";
      rc = kExitUsage;
    }
  }
  // Step compares only the lines the battle makes, so a battle that stops early would pass
  // unnoticed. With 300 lines recorded and 270 made, the count is what fails it.
  if (rc == kExitRan && st.options.mode == TraceMode::kVerify) {
    CombatTrace("", 0, 0, kTraceShut);
    const int recorded = CountLines(st.recording);
    if (recorded != st.lines) {
      err = "verify failed: the recording holds " + std::to_string(recorded) + " lines, the battle made " +
            std::to_string(st.lines) + "\n";
      rc = kExitVerifyFailed;
    }
  }
  // Has to come before the scope is reset, as it reads the global sides, the clock and the
  // operation.
  out = Summary(op, st.options.cover);
  if (!st.options.eventsFile.empty()) {
    // Opened as binary so that the line ends are the same on each platform, and cut to zero so
    // that no older events remain.
    std::ofstream events(st.options.eventsFile, std::ios::binary | std::ios::trunc);
    for (const std::string& line : st.run.events) events << line << "\n";
    if (!events) {
      err += st.options.eventsFile + ": cannot be written\n";
      // A failed verification keeps its own exit code; the write error is then only added to the
      // text.
      if (rc == kExitRan) rc = kExitUsage;
    }
  }
  // Frees the operation that op refers to along with the battle's tables. Neither Step nor Finish
  // may be called on this session afterwards.
  st.scope.reset();
  return rc;
}

// Finish is reached only after a successful Open. On any other result the session's destructor
// clears what was set up, and Open's texts go back unchanged.
int RunScenario(const std::string& scenarioPath, const HarnessOptions& options, std::string& out, std::string& err) {
  BattleSession session;
  const int rc = session.Open(scenarioPath, options, out, err);
  if (rc != kExitRan) return rc;
  // The limit is tested before Step is called, so a limit of 3 allows at most three steps. The
  // work is done in the condition and the body stays empty.
  for (int step = 0; step < options.steps && session.Step(); ++step) {
  }
  return session.Finish(out, err);
}

namespace {

void FatalToExitCode(std::string_view text) {
  // A string_view need not end with a null, so its length is passed along with the text.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  // Leaves at once without running destructors or flushing streams, hence the explicit flush
  // above. An events file not yet written is lost this way.
  std::_Exit(kExitUsage);
}

int Usage(std::string& err) {
  err =
      "usage: battlesim run SCENARIO [--data HOME] [--seed N] [--steps N] [--events FILE] [--cover]\n"
      "       battlesim record SCENARIO DIR [options]\n"
      "       battlesim verify SCENARIO DIR [options]\n";
  return kExitUsage;
}

}  // namespace

// Here argv[0] is the command itself and not the program's name, and argv[1] is the scenario. The
// options begin at index 2 for run and at 3 for record and verify, which take a folder in between.
int BattlesimMain(int argc, const char* const* argv, std::string& out, std::string& err) {
  if (argc < 2) return Usage(err);
  const std::string command = argv[0];
  HarnessOptions options;
  int i = 2;
  if (command == "record" || command == "verify") {
    if (argc < 3) return Usage(err);
    options.mode = command == "record" ? TraceMode::kRecord : TraceMode::kVerify;
    options.traceDir = argv[2];
    i = 3;
  } else if (command != "run") {
    return Usage(err);
  }
  for (; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--cover") {
      options.cover = true;
      continue;
    }
    // Each flag apart from --cover takes a value, so one standing last is an error. An unknown
    // flag is turned down further below, after its value has been taken.
    if (i + 1 >= argc) return Usage(err);
    const std::string value = argv[++i];
    // The whole value has to be a decimal number from low to 2147483647. For a value such as 12x,
    // end stops at the x and the value is refused.
    auto number = [&](int32_t low, int32_t& into) {
      char* end = nullptr;
      const long v = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || v < low || v > 2147483647L) return false;
      into = static_cast<int32_t>(v);
      return true;
    };
    if (flag == "--data") {
      options.home = value;
    } else if (flag == "--seed") {
      if (!number(0, options.seed)) return Usage(err);
      // Kept apart from the number, so that a given seed of 0 still goes before the scenario's.
      options.seedGiven = true;
    } else if (flag == "--steps") {
      if (!number(1, options.steps)) return Usage(err);
    } else if (flag == "--events") {
      options.eventsFile = value;
    } else {
      return Usage(err);
    }
  }
  if (options.mode == TraceMode::kRecord) {
    // The result of the creation is not looked at. What counts is whether a folder is there
    // afterwards, so one that already exists is accepted.
    std::error_code ec;
    fs::create_directories(options.traceDir, ec);
    if (!fs::is_directory(options.traceDir, ec)) {
      err = options.traceDir + ": cannot be written\n";
      return kExitUsage;
    }
  }
  // The hook stands only for the length of the run and is taken out again, so fatal errors outside
  // it are not turned into this exit code.
  SetFatalExitHook(&FatalToExitCode);
  const int rc = RunScenario(argv[1], options, out, err);
  SetFatalExitHook(nullptr);
  return rc;
}

}  // namespace hf4::harness
