// Fakes of the task layer's neighbours: a small battle set per case (map
// header, tile features and ratings, line costs, fire estimates, spotting
// rows, an operation's locations and force pools), a scripted random
// sequence, a counter, and recorders of everything the layer sends out.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4::testing {

// A cell position without the sub-cell part (as the victory locations and
// the task layer's cell checks build them).
inline GridPos BareCell(int c, int r) {
  GridPos p;
  p.InitCellOnly(c, r);
  return p;
}

struct FakeLocation {
  int32_t points = 0;
  int holder = 0;  // 0 or 1, 2 both sides, 3 neither
};
struct FakePool {
  int capacity = 0;
  std::vector<int> counts;
};
struct LogLine {
  Team* team;
  std::string text;
  int kind;
  bool operator==(const LogLine&) const = default;
};

struct FakeBattle {
  // The battle.
  MapHeader map;
  std::array<std::vector<Team>, 2> teams;
  std::map<int, int32_t> features;           // tile -> feature value
  std::map<int, int> cover, protection;      // tile -> rating
  std::set<int> denseTiles, difficultTiles;
  // The line of sight between two teams (none without it).
  std::function<uint8_t(const Team*, const Team*, int16_t&, int16_t&)> sight;
  // Whether a team sees a map point (none without it).
  std::function<bool(const Team*, int tile)> seesPoint;
  // The control marks of blocks (column, row): 0 or 1 one side's mark, 2
  // both; a block not listed carries none.
  std::map<std::pair<int, int>, int> control;
  int moveResult = 1;  // what every team move answers
  bool movesPlace = false;  // an accepted move sets the team down on its point
  std::map<std::pair<int, int>, int32_t> lineCost;  // (from, to) -> cost, 0 otherwise
  std::map<std::pair<const Team*, const Team*>, int> fire;
  // When set, the fire estimate instead: (firer, firer class, firer tile,
  // target, target class, target tile).
  std::function<int(const Team*, int, int, const Team*, int, int)> fireRule;
  std::map<std::tuple<int, int, int>, bool> spotting;  // (side, own, enemy)
  // Per team: its type, its men's mean fatigue, its weapon ranges by role,
  // its firepower, the tiles of its exit zone and whether it can fire smoke.
  std::map<const Team*, TeamType> teamTypes;
  std::map<const Team*, int> fatigue;
  std::map<std::pair<const Team*, int>, int> weaponRanges;
  std::vector<std::tuple<const Team*, int, int>> weaponQueries;  // (team, role, context)
  std::map<const Team*, int> firepower;
  std::map<std::pair<const Team*, const Team*>, int> firepowerAgainst;  // (team, enemy), 0 otherwise
  std::set<std::pair<const Team*, int>> exitTiles;
  std::set<const Team*> smokeTeams;
  std::map<const Team*, int> plannerClass;  // 0 otherwise
  int32_t battleTime = 0;
  int32_t endTime = 0;
  // The game and the operation.
  int gameMode = 1;
  int playerSide = 0;
  bool network = false;
  SettingsOptions options{};
  std::array<bool, 2> initiative{};  // the sides' Initiative aid
  std::set<const TeamControl*> lessonAccepts;  // the boot camp lesson accepts their action
  std::vector<FakeLocation> locations;  // the operation's 10 slots
  int endCode = 1;
  std::vector<FakePool> pools;
  std::array<int32_t, 2> cohesion{};  // the sides' cohesion 0..512
  std::array<bool, 2> computerControl{};
  std::array<bool, 5> endOptions{};  // the settings' end bytes
  int32_t timerValue = 18000;        // the settings' time limit
  int mapIndex = -1;
  std::array<bool, 2> agrees{};          // the sides' end requests
  std::array<int, 2> newBattleFlags{};   // the operation's per-side flags
  // The definitions of the sides' battle groups: (class, commander bytes);
  // a side without one has none.
  std::map<int, std::pair<int32_t, std::array<uint8_t, 4>>> groupDefinitions;
  // The operation's battle-group list: (supply level, force pool) per entry.
  std::vector<std::pair<int32_t, int32_t>> battleGroups;
  // The contested area's groups per side; none when unset.
  std::optional<std::array<int32_t, 2>> contested;
  // The shell.
  std::deque<int> randoms;  // scripted; 0 once used up
  std::map<uint32_t, std::string> texts;  // "text ID" for any other
  uint64_t counter = 0;
  uint64_t counterStep = 0;  // added after every reading
  // Recorders.
  std::vector<std::tuple<int, int, int, int>> voices;
  std::vector<std::string> progress;
  std::vector<std::tuple<const Team*, int, int, int>> teamMoves;
  std::vector<const Team*> vacated;
  std::vector<std::tuple<int, int, int>> barrages;
  std::vector<std::tuple<int, int, int>> airStrikes;  // (side, x, y)
  std::vector<std::pair<int, int>> announcements;     // (side, state)
  std::vector<std::pair<int, int>> ceaseFire;  // (flag, side)
  std::vector<std::pair<int, int>> withdrawals;
  std::vector<std::pair<TeamTask*, int>> taskReports;
  std::vector<LogLine> logLines;
  std::vector<int> endCodes;
  int yields = 0;

  FakeBattle();
  ~FakeBattle();
  FakeBattle(const FakeBattle&) = delete;
  FakeBattle& operator=(const FakeBattle&) = delete;

  // The fakes in place of every neighbour (what a ScopedNeighbours installs).
  TaskNeighbours Bindings() const;
  // A map of columns x rows tiles and a grid built over it.
  void SetMap(int columns, int rows);
  // `perSide` roster teams a side, numbered from 0.
  void AddTeams(int perSide);
  Team* TeamOf(int side, int index) { return &teams[static_cast<size_t>(side)][static_cast<size_t>(index)]; }
};

// A record standing on the tile (x, y): a battle team's with a team, else a
// planner group's.
TeamControl* RecordOnTile(int side, Team* team, int teamClass, int x, int y, int fixed = 0);

// The move cost of the straight line between two tiles of a map `width`
// tiles wide whose tiles cost `tileCosts` to enter (0 impassable): the sum
// of the tiles it enters, 0 when one is impassable or it leaves one.
int32_t StraightLineCost(const std::vector<int>& tileCosts, int width, int from, int to);

// Every cell of the grid sees every other, for every class pairing.
void SeeEveryCell();

// The fake that is in place (null outside a FakeBattle's life).
FakeBattle& Fake();

// A FakeBattle with its bindings in force, and a clean grid and AI layer
// before and after.
class FakeBattleScope {
 public:
  FakeBattleScope() : scope_(battle.Bindings()) { ResetGridAndAI(); }
  ~FakeBattleScope() { ResetGridAndAI(); }
  FakeBattle battle;

 private:
  ScopedNeighbours scope_;
};

// A FakeBattle on open ground (every line between two tiles costs 10), its
// bindings in force, a fresh path search and a clean grid and AI layer
// before and after; records are made on tiles, teams taken in turn.
class OpenGroundBattle {
 public:
  OpenGroundBattle(int columns, int rows, int teamsPerSide);
  ~OpenGroundBattle();
  TeamControl* Record(int side, int teamClass, int x, int y);
  static GridPos Tile(int x, int y);
  // The codes of the task reports so far.
  std::vector<int> Codes() const;
  FakeBattle battle;

 private:
  ScopedNeighbours scope_;
  int next_[2] = {0, 0};
};

}  // namespace hf4::testing
