// Fakes of the layers the battle tells about its changes: each records the
// calls it gets, and the planner hands out scripted tasks, routes and cells.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/combat/battle_services.h"

namespace hf4::test {

// The small maps of the decision and terrain checks are twelve tiles wide;
// their tiles are numbered row by row.
inline constexpr int kColumns = 12;
inline int TileAt(int column, int row) { return row * kColumns + column; }

struct BattleRecorder {
  std::vector<std::string> log;        // message log lines "side:team:kind:text"
  std::vector<int> voices;             // sounds of PlayBattleVoiceAt
  std::vector<std::array<int, 3>> sounds;  // sound, x, y of PlaySoundAt
  std::vector<std::string> sprites;    // "index/side/slot"
  std::deque<int> draws;               // scripted random numbers (0 when used up)
  std::deque<TeamTask*> tasks;         // tasks the planner hands out
  std::vector<std::pair<TeamTask*, int>> advanced;  // tasks the battle reported on, with the result
  std::vector<Waypoint> route;         // the route copied for every move task
  std::vector<int> found;              // tiles of the route the path search finds (none when empty)
  std::vector<int> routeAsked;         // side, team class and caution of the last path search
  std::vector<TeamControl*> removed;   // records removed by the combat layer
  bool visibility = true;
  int controlTile = -1;                // tile of every record
  int objectiveTile = -1;              // tile of every other cell asked for
  int objectiveCalls = 0;
  int longPasses = 0;
  int airStrikeNotes = 0, barrageNotes = 0;
  int locationsAdded = 0;
  std::vector<TeamControl*> made;      // records the fake planner made
  std::vector<std::string> grid;       // "burning M 0/1", "refresh T", "marker T"
};

BattleRecorder& Recorder();
// The program's bindings with every layer replaced by a recording fake.
BattleServices FakeBattleServices();

// Puts the fakes in place for a test and frees the records made.
class FakeBattle {
 public:
  FakeBattle();
  ~FakeBattle();
  BattleRecorder& rec;

 private:
  ScopedBattleServices scope_;
};

}  // namespace hf4::test
