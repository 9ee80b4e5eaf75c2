/*
 * Stands in for everything the task layer calls, answering from one scripted battle and recording
 * what the layer sends out. A FakeBattle registers itself as the current one when built, and the
 * free functions here reach it through Fake(), so a test sets its fields, runs the layer and then
 * reads its recorders. Bindings() gathers those functions into the table that a ScopedNeighbours
 * installs. The map has to be set before the functions that divide by its width are used. The open
 * ground variant swaps in a flat line cost and does the set-up in its constructor.
 */
#include "wargame/tasks/tests/task_fakes.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "wargame/battle_data/geometry.h"
#include "wargame/tasks/routes.h"

namespace hf4::testing {
namespace {

// The battle now in place. The bound functions receive no battle argument, so this pointer is
// their only way to the test's data.
FakeBattle* g_fake = nullptr;

// Looks up without inserting, so a query never changes the test's tables, and returns a copy of
// the value or of the fallback.
template <typename Map, typename Key, typename Value>
Value Find(const Map& map, const Key& key, Value otherwise) {
  auto it = map.find(key);
  return it == map.end() ? otherwise : it->second;
}

// The shell.
int Random() {
  if (Fake().randoms.empty()) return 0;
  const int v = Fake().randoms.front();
  Fake().randoms.pop_front();
  return v;
}
uint64_t Counter() {
  const uint64_t v = Fake().counter;
  Fake().counter += Fake().counterStep;
  return v;
}
// The result points into one static string, so the next call overwrites it; copy the text before
// asking for another.
const char* Text(uint32_t id) {
  static std::string text;
  auto it = Fake().texts.find(id);
  text = it != Fake().texts.end() ? it->second : "text " + std::to_string(id);
  return text.c_str();
}
void Voice(int voice, int side, int x, int y) { Fake().voices.emplace_back(voice, side, x, y); }
void Progress(const char* text) { Fake().progress.emplace_back(text ? text : ""); }

// The battle data model.
const MapHeader& FakeMap() { return Fake().map; }
// Gives the tile index of one tile in a 3x3 block. A sub of 0 to 7 steps from the block's centre
// by the direction offsets, any other value means the centre. With 30 columns, block (2, 1) and
// sub 8 give (3 + 1) * 30 + 6 + 1 = 127.
int16_t FakeCellIndex(int column, int row, int sub) {
  const int dc = sub >= 0 && sub <= 7 ? DirectionOffsets[sub][0] : 0;
  const int dr = sub >= 0 && sub <= 7 ? DirectionOffsets[sub][1] : 0;
  return static_cast<int16_t>((3 * row + 1 + dr) * Fake().map.columns + 3 * column + 1 + dc);
}
// Tells where a tile lies in its 3x3 block; the table is indexed by x first, then y. On a map 30
// wide, tile 127 is at (7, 4), both 1 modulo 3, hence the centre value -1. A negative tile or an
// unset map gives 8.
int8_t FakeSubPosition(int tile) {
  const int w = Fake().map.columns;
  if (w <= 0 || tile < 0) return 8;
  static constexpr int8_t kSub[3][3] = {{7, 6, 5}, {0, -1, 4}, {1, 2, 3}};
  return kSub[(tile % w) % 3][(tile / w) % 3];
}
int FakeDirection(int a, int sa, int b, int sb) {
  // Only what the grid asks of it: the direction between two map points on
  // whole tiles (sub-cells only tell the same point apart).
  const int w = Fake().map.columns;
  const int dx = b % w - a % w, dy = b / w - a / w;
  if (dx == 0 && dy == 0) return sa == sb ? 8 : 0;
  // Matches only the signs of dx and dy, so any slanting line counts as a diagonal: on a map 10
  // wide, tiles 0 to 25 give (5, 2), which is looked up as (1, 1).
  for (int d = 0; d < 8; ++d)
    if (DirectionOffsets[d][0] == (dx > 0) - (dx < 0) && DirectionOffsets[d][1] == (dy > 0) - (dy < 0)) return d;
  return 8;
}
// The upper bounds are inclusive: 256 still rates 2, while 257 rates 3.
int FakeRating(int32_t v) {
  if (v <= 162) return 0;
  if (v <= 214) return 1;
  if (v <= 256) return 2;
  if (v <= 298) return 3;
  if (v <= 350) return 4;
  return 5;
}
// Points into the side's roster vector, so resizing that roster can invalidate it. A bad side or
// index gives null.
Team* FakeTeam(int side, int index) {
  if ((side != 0 && side != 1) || index < 0) return nullptr;
  auto& teams = Fake().teams[static_cast<size_t>(side)];
  return static_cast<size_t>(index) < teams.size() ? &teams[static_cast<size_t>(index)] : nullptr;
}
int32_t FakeCohesion(int side) { return side == 0 || side == 1 ? Fake().cohesion[static_cast<size_t>(side)] : 0; }
bool FakeWeaponRole(const Team* team, int role, int& range, int context) {
  // Recorded before the lookup, so queries that find no weapon show up as well. In that case range
  // keeps the caller's value.
  Fake().weaponQueries.emplace_back(team, role, context);
  auto it = Fake().weaponRanges.find({team, role});
  if (it == Fake().weaponRanges.end()) return false;
  range = it->second;
  return true;
}
int FakeFirepower(const Team* team, int, int) { return Find(Fake().firepower, team, 0); }
bool FakeExitZone(const Team* team, int tile) { return Fake().exitTiles.count({team, tile}) != 0; }
bool FakeSmoke(const Team* team, int) { return Fake().smokeTeams.count(team) != 0; }
const TeamType* FakeTeamType(const Team* team) {
  auto it = Fake().teamTypes.find(team);
  return it == Fake().teamTypes.end() ? nullptr : &it->second;
}
int FakeFatigue(const Team* team) { return Find(Fake().fatigue, team, 0); }
// The team's tile and sub-cell stand for its pixel position.
void FakePixel(const Team* team, int& x, int& y) {
  x = team->position.tile;
  y = team->position.subCell;
}
// The tile and sub-cell told apart in the pixel point.
void FakeLocationPixels(int tile, int subCell, int& x, int& y) {
  // Scaled by 10, unlike FakePixel, which leaves the tile as it is: tile 12, sub-cell 3 becomes
  // (120, 3) here and (12, 3) there.
  x = tile * 10;
  y = subCell;
}
uint8_t FakeSight(const Team* viewer, const Team* target, int16_t& a, int16_t& b) {
  // Preset so that a sight rule that leaves the two outputs alone still yields -1 for both.
  a = b = -1;
  if (Fake().sight) return Fake().sight(viewer, target, a, b);
  return 0;
}
int FakeMove(Team* team, int tile, int subCell, int mode) {
  Fake().teamMoves.emplace_back(team, tile, subCell, mode);
  // The call is recorded whatever the answer, but the team is set down only when the answer is
  // exactly 1 and movesPlace is on.
  if (Fake().moveResult == 1 && Fake().movesPlace && team) {
    team->position.tile = static_cast<int16_t>(tile);
    team->position.subCell = static_cast<uint8_t>(subCell);
  }
  return Fake().moveResult;
}
int FakeVacate(Team* team) {
  Fake().vacated.push_back(team);
  return 1;
}
uint8_t FakeSeesPoint(const Team* viewer, int tile, int) {
  return Fake().seesPoint && Fake().seesPoint(viewer, tile) ? 1 : 0;
}
int FakeFirepowerAgainst(const Team* team, const Team* enemy, int) {
  return Find(Fake().firepowerAgainst, std::make_pair(team, enemy), 0);
}
int FakePlannerClass(const Team* team) { return Find(Fake().plannerClass, team, 0); }
bool FakeDifficult(int tile) { return Fake().difficultTiles.count(tile) != 0; }

// The combat code.
int32_t Line(int, int from, int to, int, int) { return Find(Fake().lineCost, std::make_pair(from, to), int32_t{0}); }
// Goes through Line for each class, so the batch and single queries cannot disagree.
void Lines(const int* classes, int count, int from, int to, int fromSub, int toSub, int32_t* costs) {
  for (int i = 0; i < count; ++i) costs[i] = Line(classes[i], from, to, fromSub, toSub);
}
bool Dense(int tile) { return Fake().denseTiles.count(tile) != 0; }
int Cover(int, int tile, int) { return Find(Fake().cover, tile, 0); }
int Protection(int, int tile, int) { return Find(Fake().protection, tile, 0); }
int32_t Feature(int tile) { return Find(Fake().features, tile, int32_t{-1}); }
int FireEstimate(const Team* a, int ac, int at, const Team* b, int bc, int bt) {
  if (Fake().fireRule) return Fake().fireRule(a, ac, at, b, bc, bt);
  return Find(Fake().fire, std::make_pair(a, b), 0);
}
// No record or no team gives 255. A set option byte, 9 for side 0 and 8 otherwise, forces level 4
// over the team's own spotted level, so a non-null options array needs at least 10 bytes.
uint8_t SightLevel(const uint8_t* options, const TeamControl* control) {
  if (!control || !control->team) return 255;
  const int side = control->team->side;
  if (options && options[side == 0 ? 9 : 8]) return 4;
  return control->team->spottedLevel;
}
bool Sees(int side, int own, int enemy) { return Find(Fake().spotting, std::make_tuple(side, own, enemy), false); }
// Takes two entries from the scripted randoms. Entries 100 and 300 give 100 + 44 + 1 = 145, and an
// exhausted script gives 1.
int Triangular() { return Random() % 256 + Random() % 256 + 1; }
void Yield() { ++Fake().yields; }
int32_t Time() { return Fake().battleTime; }
int32_t End() { return Fake().endTime; }
// A mark of 2 counts for either side, so both sides can control the same block at once.
bool Controls(int column, int row, int side) {
  const int mark = Find(Fake().control, std::make_pair(column, row), -1);
  return mark == side || (mark == 2 && (side == 0 || side == 1));
}
void Barrage(int side, int x, int y) { Fake().barrages.emplace_back(side, x, y); }
int AirStrike(int side, int x, int y) {
  Fake().airStrikes.emplace_back(side, x, y);
  return -1;
}
void Agree(int flag, int side) { Fake().ceaseFire.emplace_back(flag, side); }

// The order layer.
int Report(TeamTask* task, int result) {
  Fake().taskReports.emplace_back(task, result);
  return 0;
}
void Log(Team* team, const char* text, int kind) { Fake().logLines.push_back({team, text ? text : "", kind}); }
bool LessonAccepts(TeamControl* team) { return Fake().lessonAccepts.count(team) != 0; }

// The campaign layer.
int Mode() { return Fake().gameMode; }
bool Initiative(int side) { return (side == 0 || side == 1) && Fake().initiative[static_cast<size_t>(side)]; }
int Player() { return Fake().playerSide; }
bool Network() { return Fake().network; }
SettingsOptions Options() { return Fake().options; }
// Points only decide whether a location counts; each counted one is worth 10, split 5 and 5 when
// neither side alone holds it. Three such locations held by 0, 1 and 2 give 15 to 15. Under end
// code 2 holder 1 takes them all, giving 0 to 30.
void Tally(int, int32_t& side0, int32_t& side1) {
  side0 = side1 = 0;
  const int code = Fake().endCode;
  for (const FakeLocation& l : Fake().locations) {
    if (l.points <= 0) continue;
    int holder = l.holder;
    if (code == 2 || code == 4 || code == 12) holder = 1;
    if (code == 3 || code == 5 || code == 13) holder = 0;
    if (holder == 0) side0 += 10;
    else if (holder == 1) side1 += 10;
    else side0 += 5, side1 += 5;
  }
}
// Fill level in whole percent, capped at 100: capacity 8 with counts 3 and 2 gives 500 / 8 = 62.
// An unknown pool or one without capacity gives 0, which also avoids dividing by zero.
int Pool(int index) {
  if (index < 0 || index >= static_cast<int>(Fake().pools.size())) return 0;
  const FakePool& p = Fake().pools[static_cast<size_t>(index)];
  if (p.capacity <= 0) return 0;
  int sum = 0;
  for (int c : p.counts) sum += c;
  return sum > p.capacity ? 100 : 100 * sum / p.capacity;
}
int Withdraw(int side, int apply) {
  Fake().withdrawals.emplace_back(side, apply);
  return 0;
}
void EndCode(int code) { Fake().endCodes.push_back(code); }
void Announce(int side, int state) { Fake().announcements.emplace_back(side, state); }
bool SideBit(const std::array<bool, 2>& bits, int side) { return (side == 0 || side == 1) && bits[static_cast<size_t>(side)]; }
bool ComputerControlled(int side) { return SideBit(Fake().computerControl, side); }
bool EndOptionOn(int option) { return option >= 0 && option < 5 && Fake().endOptions[static_cast<size_t>(option)]; }
int32_t TimerValue() { return Fake().timerValue; }
int MapIndex() { return Fake().mapIndex; }
int BattleEnd() { return Fake().endCode; }
bool Agrees(int side) { return SideBit(Fake().agrees, side); }
int NewBattleFlag(int side) { return side == 0 || side == 1 ? Fake().newBattleFlags[static_cast<size_t>(side)] : 0; }
// Both outputs are left untouched when the side has no definition.
bool GroupDefinition(int side, int32_t& groupClass, std::array<uint8_t, 4>& values) {
  const auto it = Fake().groupDefinitions.find(side);
  if (it == Fake().groupDefinitions.end()) return false;
  groupClass = it->second.first;
  values = it->second.second;
  return true;
}
bool GroupSupply(int index, int32_t& level, int32_t& pool) {
  if (index < 0 || index >= static_cast<int>(Fake().battleGroups.size())) return false;
  std::tie(level, pool) = Fake().battleGroups[static_cast<size_t>(index)];
  return true;
}
bool Contested(std::array<int32_t, 2>& groups) {
  if (!Fake().contested) return false;
  groups = *Fake().contested;
  return true;
}

}  // namespace

// Only one battle may exist at a time, since a second would take over the shared pointer.
FakeBattle::FakeBattle() {
  assert(!g_fake);
  g_fake = this;
}
FakeBattle::~FakeBattle() { g_fake = nullptr; }

FakeBattle& Fake() {
  assert(g_fake);
  return *g_fake;
}

// The lists are positional, so their order must follow the members of each table; entries with the
// same signature, such as Cover and Protection, would swap without a compile error. The three file
// functions stay the real ones.
TaskNeighbours FakeBattle::Bindings() const {
  TaskNeighbours n{};
  const ShellServices real = RealNeighbours().shell;
  n.shell = {&Random, &Counter, &Text, &Voice, &Progress, real.readWholeFile, real.copyFile, real.writeFileAtomic};
  n.battleData = {&FakeMap,   &FakeCellIndex,  &FakeSubPosition, &FakeDirection, &FakeRating, &FakeTeam, &FakeCohesion,
                  &FakeWeaponRole, &FakeFirepower, &FakeExitZone, &FakeSmoke,     &FakeSight,  &FakeMove,
                  &FakeVacate, &FakeDifficult, &FakeTeamType, &FakeFatigue, &FakePixel,
                  &FakeSeesPoint, &FakeFirepowerAgainst, &FakePlannerClass, &FakeLocationPixels};
  n.combat = {&Line, &Line, &Lines, &Dense, &Cover, &Protection, &Feature, &FireEstimate, &SightLevel, &Sees,
              &Triangular, &Yield, &Time, &End, &Controls, &Barrage, &AirStrike, &Agree};
  n.orders = {&Report, &Log, &LessonAccepts, &Announce};
  n.campaign = {&Mode,      &Player,     &Network,  &Options,       &Tally,           &Pool,        &Withdraw,
                &EndCode,   &Initiative, &ComputerControlled, &EndOptionOn, &TimerValue, &MapIndex, &BattleEnd, &Agrees,
                &NewBattleFlag, &GroupDefinition, &GroupSupply, &Contested};
  return n;
}

// The header is filled first because the grid is then built over it. The counts are 16-bit, so
// columns * rows must stay within 32767; 30 x 30 gives 900 tiles and 100 blocks.
void FakeBattle::SetMap(int columns, int rows) {
  map.columns = static_cast<int16_t>(columns);
  map.rows = static_cast<int16_t>(rows);
  map.tileCount = static_cast<int16_t>(columns * rows);
  map.megatileCount = static_cast<int16_t>(columns * rows / 9);
  LoadVisibilityFile("Maps\\Fake");
}

// Existing teams keep their other fields, but growing a roster may move it, so take team pointers
// only afterwards.
void FakeBattle::AddTeams(int perSide) {
  for (int side = 0; side < 2; ++side) {
    auto& list = teams[static_cast<size_t>(side)];
    list.resize(static_cast<size_t>(perSide));
    for (int i = 0; i < perSide; ++i) {
      list[static_cast<size_t>(i)].index = static_cast<int16_t>(i);
      list[static_cast<size_t>(i)].side = static_cast<int8_t>(side);
    }
  }
}

int32_t StraightLineCost(const std::vector<int>& tileCosts, int width, int from, int to) {
  if (from < 0 || to < 0 || width <= 0) return 0;
  const auto cost = [&](int x, int y) {
    const size_t at = static_cast<size_t>(y * width + x);
    // A tile beyond the list counts as impassable.
    return at < tileCosts.size() ? tileCosts[at] : 0;
  };
  const int ax = from % width, ay = from / width, bx = to % width, by = to / width;
  // The start tile must be passable, yet its cost is only returned when the line goes nowhere.
  if (from == to || cost(ax, ay) == 0) return cost(ax, ay);
  const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
  int32_t sum = 0;
  for (int i = 1; i <= n; ++i) {
    // Division truncates toward zero, so a line and its reverse may cross different tiles. On
    // width 5, tile 0 to 7 enters 1 and 7, while 7 to 0 enters 6 and 0.
    const int c = cost(ax + (bx - ax) * i / n, ay + (by - ay) * i / n);
    if (c == 0) return 0;
    sum += c;
  }
  return sum;
}

// Works on the cells present at the time, so the grid has to be built first.
void SeeEveryCell() {
  for (GridCell& c : GridCells)
    for (CellBitset& b : c.visibility) b.assign(static_cast<size_t>(CellBitsetBytes()), 0xFF);
}

TeamControl* RecordOnTile(int side, Team* team, int teamClass, int x, int y, int fixed) {
  GridPos at;
  at.InitTile(x, y, 5);
  return CreateTeamControl(team ? "Team" : "Group", side, &at, team, team ? 1 : 0, teamClass, fixed);
}

namespace {
int32_t OpenLine(int, int from, int to, int, int) { return from >= 0 && to >= 0 ? 10 : 0; }
void OpenLines(const int*, int count, int from, int to, int, int, int32_t* costs) {
  for (int i = 0; i < count; ++i) costs[i] = OpenLine(0, from, to, 0, 0);
}
// Only the line costs are replaced; the other answers still come from the battle's fields.
TaskNeighbours OpenGround(const FakeBattle& b) {
  TaskNeighbours n = b.Bindings();
  n.combat.tileLineMoveCost = &OpenLine;
  n.combat.vehicleLineCost = &OpenLine;
  n.combat.tileLineMoveCosts = &OpenLines;
  return n;
}
}  // namespace

// The battle member is declared before scope_, so it exists when its bindings are installed, and
// the body already runs against the fakes. The reset comes before SetMap so that it does not clear
// the new grid.
OpenGroundBattle::OpenGroundBattle(int columns, int rows, int teamsPerSide) : scope_(OpenGround(battle)) {
  ResetGridAndAI();
  ThePathSearch() = PathSearch();
  battle.SetMap(columns, rows);
  battle.AddTeams(teamsPerSide);
  Planner.turn = 0;
}
// Runs before the members are destroyed, so the reset still happens with the fakes installed.
OpenGroundBattle::~OpenGroundBattle() { ResetGridAndAI(); }

// Each call uses up the side's next roster team with no bounds check, so make at most teamsPerSide
// records a side.
TeamControl* OpenGroundBattle::Record(int side, int teamClass, int x, int y) {
  return RecordOnTile(side, battle.TeamOf(side, next_[side]++), teamClass, x, y);
}
GridPos OpenGroundBattle::Tile(int x, int y) {
  GridPos p;
  p.InitTile(x, y, 5);
  return p;
}
std::vector<int> OpenGroundBattle::Codes() const {
  std::vector<int> codes;
  for (const auto& [task, code] : battle.taskReports) codes.push_back(code);
  return codes;
}

}  // namespace hf4::testing
