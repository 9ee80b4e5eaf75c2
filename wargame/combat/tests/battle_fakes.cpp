/*
 * Builds a BattleServices whose replaced callbacks write their arguments into one shared
 * BattleRecorder or answer from values a test has put there. The lambdas capture nothing and reach
 * that record through Recorder(). FakeBattle installs the set and clears the record both when it
 * is made and when it goes, so a test scripts its draws, tasks, routes and tiles after
 * constructing it and reads the results before it is destroyed.
 */
#include "wargame/combat/tests/battle_fakes.h"

#include <algorithm>

#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::test {

BattleRecorder& Recorder() {
  static BattleRecorder recorder;
  return recorder;
}

BattleServices FakeBattleServices() {
  // Starts from the real bindings, so a callback not assigned below keeps the program's own
  // behaviour.
  BattleServices s = RealBattleServices();
  s.planner.loadVisibilityFile = [](std::string_view) { return Recorder().visibility; };
  s.planner.addBattleLocation = [](int, int, int, int32_t) { ++Recorder().locationsAdded; };
  s.planner.createTeamControl = [](const char* name, int side, Team* team, int teamClass) {
    // The record made here is owned through Recorder().made and freed by ~FakeBattle, so a test
    // must not delete it.
    auto* control = new TeamControl;
    control->name = name;
    control->side = static_cast<int8_t>(side);
    control->team = team;
    control->teamClass = static_cast<uint8_t>(teamClass);
    Recorder().made.push_back(control);
    return control;
  };
  s.planner.startBattleAI = [] {};
  s.planner.chooseObjectiveCell = [](TeamControl*) {
    ++Recorder().objectiveCalls;
    return Recorder().objectiveTile;
  };
  s.planner.controlTile = [](const TeamControl*) { return Recorder().controlTile; };
  s.planner.takeFlaggedMoveTask = []() -> TeamTask* {
    if (Recorder().tasks.empty()) return nullptr;
    TeamTask* task = Recorder().tasks.front();
    Recorder().tasks.pop_front();
    return task;
  };
  // Entry 0 is left for the caller to fill and is not counted: two scripted waypoints go to
  // entries 1 and 2, and the result is 2.
  s.planner.copyRoute = [](const TeamControl*, Waypoint* entries) {
    const auto& route = Recorder().route;
    for (size_t i = 0; i < route.size(); ++i) entries[i + 1] = route[i];
    return static_cast<int>(route.size());
  };
  s.planner.advanceTask = [](TeamTask* task, int result) -> TeamTask* {
    Recorder().advanced.emplace_back(task, result);
    return nullptr;
  };
  s.planner.findRoute = [](const Team*, const GridPos&, const GridPos&, int side, int teamClass,
                           int caution) -> std::unique_ptr<GridPos> {
    Recorder().routeAsked = {side, teamClass, caution};
    std::unique_ptr<GridPos> head;
    GridPos* tail = nullptr;
    // Nodes are appended at the tail to keep the order of the scripted tiles; with none scripted
    // the head stays null, which stands for no route.
    for (int tile : Recorder().found) {
      auto* node = new GridPos();
      node->SetTileIndex(tile, 5);
      if (tail)
        tail->next = node;
      else
        head.reset(node);
      tail = node;
    }
    return head;
  };
  s.planner.removeControl = [](TeamControl* control) -> TeamControl* {
    Recorder().removed.push_back(control);
    return nullptr;
  };
  s.planner.dissolveControl = [](TeamControl* control) -> TeamControl* {
    Recorder().removed.push_back(control);
    return nullptr;
  };
  s.planner.updateGridAndCommander = [] { ++Recorder().longPasses; };
  s.planner.noteAirStrike = [](int) { ++Recorder().airStrikeNotes; };
  s.planner.noteBarrage = [](int) { ++Recorder().barrageNotes; };
  s.planner.setCellBurning = [](int megatile, bool on) {
    Recorder().grid.push_back("burning " + std::to_string(megatile) + " " + std::to_string(on));
  };
  s.planner.refreshCellTerrain = [](int tile) { Recorder().grid.push_back("refresh " + std::to_string(tile)); };
  s.view.redrawTileMarker = [](int tile) { Recorder().grid.push_back("marker " + std::to_string(tile)); };
  s.view.postTeamLogMessage = [](Team* team, const char* text, int kind) {
    Recorder().log.push_back(std::to_string(team->side) + ":" + std::to_string(team->index) + ":" +
                             std::to_string(kind) + ":" + text);
  };
  s.view.updateSoldierSprite = [](int index, int side, int32_t, int slot) {
    Recorder().sprites.push_back(std::to_string(index) + "/" + std::to_string(side) + "/" + std::to_string(slot));
  };
  s.shell.pumpMessages = [] {};
  s.shell.playBattleVoiceAt = [](int sound, int, int, int) { Recorder().voices.push_back(sound); };
  s.shell.playSoundAt = [](int sound, int x, int y) { Recorder().sounds.push_back({sound, x, y}); };
  s.shell.counter = []() -> uint64_t { return 0; };
  s.shell.random = [] {
    auto& draws = Recorder().draws;
    // An exhausted script yields 0 rather than failing, so a test that cares about the number of
    // draws must check what is left in the queue.
    if (draws.empty()) return 0;
    const int n = draws.front();
    draws.pop_front();
    return n;
  };
  return s;
}

// rec is a reference, so this assignment clears the shared record itself, including whatever an
// earlier test left.
FakeBattle::FakeBattle() : rec(Recorder()), scope_(FakeBattleServices()) { rec = BattleRecorder{}; }
FakeBattle::~FakeBattle() {
  // Must come before the reset, which drops the list of records. Removed records were only noted,
  // not freed, so each is deleted once here.
  for (TeamControl* control : rec.made) delete control;
  rec = BattleRecorder{};
}

}  // namespace hf4::test
