// The planner's zone cells: the zone build over known holders and a
// hand-made visibility file, the initial scoring's draws and schedule, the
// objective choice with and without the commander's weighting, the score
// changes and the battle-start placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace zones_checks {
namespace {

GridPos Cell(int c, int r, int sub = -1) {
  GridPos p;
  p.InitCell(c, r, sub);
  return p;
}
ZoneCell& Zone(int c, int r) { return ZoneCells[static_cast<size_t>(r * GridColumns + c)]; }

// A map of columns x rows cells whose blocks carry the marks of `rows`
// ('0', '1' a side's mark, '.' none), one string a grid row.
void SetHolders(FakeBattle& b, const std::vector<std::string>& rows) {
  b.SetMap(3 * static_cast<int>(rows[0].size()), 3 * static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] != '.') b.control[{static_cast<int>(c), static_cast<int>(r)}] = rows[r][c] - '0';
}

// A visibility file as the generator writes it: per cell in index order the
// four bitsets, here with the (viewer, target, pairing) bits given.
void LoadVisibility(const std::vector<std::tuple<GridPos, GridPos, int>>& bits) {
  const int cells = GridRows * GridColumns, bytes = (cells + 7) / 8;
  std::string file(static_cast<size_t>(cells * 4 * bytes), '\0');
  for (const auto& [viewer, target, pairing] : bits) {
    const int v = viewer.row * GridColumns + viewer.column, t = target.row * GridColumns + target.column;
    file[static_cast<size_t>((v * 4 + pairing) * bytes + t / 8)] |= static_cast<char>(1 << (t % 8));
  }
  ASSERT_TRUE(ReadCellBitsets(file, GridRows, GridColumns));
}

// Every tile of the map rated `value` for cover and protection.
void RateAllTiles(FakeBattle& b, int cover, int protection) {
  for (int t = 0; t < b.map.tileCount; ++t) {
    b.cover[t] = cover;
    b.protection[t] = protection;
  }
}

TEST(ZoneBuildTest, HoldersCentresDistancesDirectionsAndVisibility) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"00.11", "00..1", "0...1"});
  // (0,0) sees (3,0) and (1,0) light to light and the unheld (2,1); a heavy
  // pairing's bit counts for nothing.
  LoadVisibility({{Cell(0, 0), Cell(3, 0), 0},
                  {Cell(0, 0), Cell(1, 0), 0},
                  {Cell(0, 0), Cell(2, 1), 0},
                  {Cell(0, 0), Cell(4, 2), 3}});
  BuildZoneCells();
  ASSERT_EQ(ZoneCells.size(), 15u);
  const AICommander& c = TheCommander();
  // Integer means: side 0 (2/5, 4/5), side 1 (15/4, 3/4), unheld (13/6, 8/6).
  EXPECT_EQ(std::make_pair(int{c.zoneCentre[0].column}, int{c.zoneCentre[0].row}), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(int{c.zoneCentre[1].column}, int{c.zoneCentre[1].row}), std::make_pair(3, 0));
  EXPECT_EQ(std::make_pair(int{c.zoneCentre[2].column}, int{c.zoneCentre[2].row}), std::make_pair(2, 1));
  EXPECT_EQ(c.advanceDirection[0], 2);
  EXPECT_EQ(c.advanceDirection[1], 6);

  EXPECT_EQ(Zone(0, 0).holder, 0);
  EXPECT_EQ(Zone(3, 0).holder, 1);
  EXPECT_EQ(ZoneHolderOfCell(2), 255);
  EXPECT_EQ(ZoneHolderOfCell(-1), 255);
  EXPECT_EQ(ZoneHolderOfCell(15), 255);
  // (7 x max + 3 x min) / 7 to the nearest cell of the other side.
  EXPECT_EQ(Zone(0, 0).enemyDistance, 3);
  EXPECT_EQ(Zone(1, 1).enemyDistance, 2);  // (1,1)-(3,0): (14 + 3) / 7
  EXPECT_EQ(Zone(0, 2).enemyDistance, 3);  // (0,2)-(3,0): (21 + 6) / 7
  EXPECT_EQ(Zone(4, 2).enemyDistance, 3);  // (4,2)-(1,1): (21 + 3) / 7
  EXPECT_EQ(Zone(2, 2).enemyDistance, 0);  // unheld
  EXPECT_EQ(ZoneEnemyDistanceOfCell(1), 2);
  EXPECT_EQ(ZoneEnemyDistanceOfCell(15), 15);

  // A cell sees itself; sight runs both ways.
  const ZoneCell& a = Zone(0, 0);
  EXPECT_EQ(std::make_tuple(a.enemyVisible, a.neutralVisible, a.ownVisible), std::make_tuple(1, 1, 2));
  const ZoneCell& b = Zone(3, 0);
  EXPECT_EQ(std::make_tuple(b.enemyVisible, b.neutralVisible, b.ownVisible), std::make_tuple(1, 0, 1));
  const ZoneCell& u = Zone(2, 1);
  EXPECT_EQ(std::make_tuple(u.enemyVisible, u.neutralVisible, u.ownVisible), std::make_tuple(0, 1, 0));
  EXPECT_EQ(CountVisibleCellsOfHolder(Cell(0, 0), 255), 1);
  EXPECT_EQ(CountVisibleCellsOfHolder(Cell(4, 2), 0), 0);
  // Own 2, neutral 1, enemy 1: 3 x 2 + 5 x 1 + 7 x 1; products are 16 bits.
  EXPECT_EQ(ZoneVisibilityScore(0, 3, 5, 7), 18);
  EXPECT_EQ(ZoneVisibilityScore(0, 40000, 0, 0), static_cast<int16_t>(80000));
  EXPECT_EQ(ZoneVisibilityScore(15, 1, 1, 1), 0);
}

TEST(ZoneBuildTest, ASideAloneHasNoEnemyDistanceAndNoDirection) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"00.", "..."});
  TheSectorTally().built = 1;
  BuildZoneCells();
  EXPECT_EQ(Zone(0, 0).enemyDistance, 1000);
  EXPECT_EQ(Zone(2, 1).enemyDistance, 0);
  EXPECT_FALSE(TheCommander().zoneCentre[1].HasCell());
  EXPECT_EQ(TheCommander().advanceDirection[0], -1);
  EXPECT_EQ(TheSectorTally().built, 0);  // the build clears the tally
}

TEST(ZoneScoringTest, TheSideDrawsByPostureAndOperationFlag) {
  struct Row {
    int c, flag, stanceX, bonusX, aggressionX;
    int stance, bonus, aggression;
  };
  const Row rows[] = {
      {0, 1, 74, 89, 24, 2, 1, 0},  {0, 1, 75, 90, 25, 1, 0, 1},  {0, 1, 95, 99, 75, 0, 0, 3},
      {0, 0, 0, 0, 9, 2, 1, 0},     {0, 0, 0, 0, 89, 2, 1, 2},    {0, 0, 0, 0, 90, 2, 1, 3},
      {1, 1, 39, 99, 32, 2, 1, 0},  {2, 1, 40, 99, 66, 1, 1, 1},  {2, 1, 75, 0, 67, 0, 1, 2},
      {1, 0, 0, 0, 4, 2, 1, 0},     {2, 0, 0, 0, 79, 2, 1, 2},    {1, 0, 0, 0, 80, 2, 1, 3},
      {3, 1, 9, 99, 19, 2, 1, 0},   {3, 1, 49, 0, 79, 1, 1, 2},   {3, 1, 50, 0, 80, 0, 1, 3},
      {3, 0, 0, 0, 49, 2, 1, 1},    {3, 0, 0, 0, 69, 2, 1, 2},    {3, 0, 0, 0, 90, 2, 1, 4},
      {4, 1, 19, 90, 24, 1, 0, 0},  {4, 1, 20, 89, 74, 0, 1, 2},  {4, 1, 0, 0, 75, 1, 1, 3},
      {4, 0, 0, 0, 9, 1, 1, 1},     {4, 0, 0, 0, 34, 1, 1, 2},    {4, 0, 0, 0, 69, 1, 1, 3},
      {4, 0, 0, 0, 89, 1, 1, 4},    {4, 0, 0, 0, 90, 1, 1, 5},    {5, 1, 0, 99, 0, 0, 1, 2},
      {255, 0, 0, 99, 99, 0, 1, 2},
  };
  for (const Row& r : rows) {
    FakeBattleScope scope;
    // Each draw is taken modulo 100 from a fresh number.
    scope.battle.randoms = {r.stanceX + 100, r.bonusX + 300, r.aggressionX + 32700};
    const ZoneSideState s = DrawZoneSide(r.c, r.flag);
    EXPECT_EQ(std::make_tuple(int{s.stance}, int{s.bonusSwitch}, int{s.aggression}),
              std::make_tuple(r.stance, r.bonus, r.aggression))
        << "c " << r.c << " flag " << r.flag;
    EXPECT_TRUE(scope.battle.randoms.empty());
  }
}

TEST(ZoneScoringTest, TheSpreadAndTheZoneWeights) {
  const std::pair<int, int> spreads[] = {{9, 10}, {10, 8}, {29, 8}, {30, 6}, {59, 6}, {60, 4}, {99, 4}};
  for (const auto& [x, spread] : spreads) {
    FakeBattleScope scope;
    scope.battle.randoms = {x, 0, 1, 2, 5, 8};
    const ZoneSpread z = DrawZoneSpread();
    EXPECT_EQ(z.spread, spread) << x;
    EXPECT_EQ(z.weights, (std::array<int, 3>{1, 1, 3}));  // draws mod 3: 0, 1, 2, 2, 2
  }
}

// The reset commander (base posture 255) deploys neither forward nor back,
// spreads at level 2 and takes terrain bonuses.
TEST(ZoneScoringTest, TheResetCommanderReadsAsPostureAbove4) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"0", "1"});
  BuildZoneCells();
  scope.battle.randoms = {0, 95, 0, 0, 95, 0};
  InitialZoneScoring();
  for (const ZoneSideState& s : ZoneSides)
    EXPECT_EQ(std::make_tuple(int{s.stance}, int{s.bonusSwitch}, int{s.aggression}), std::make_tuple(0, 1, 2));
}

int ScheduleAmount(const char* condition, int category) {
  for (const ZoneScoreRow& row : ZoneScoreSchedule())
    if (std::string(row.condition) == condition) return row.amounts[static_cast<size_t>(category)];
  ADD_FAILURE() << "no schedule row " << condition;
  return 0;
}

TEST(ZoneScoringTest, TheStatedRowsOfTheSchedule) {
  const std::array<int, 12> noEnemy = {0, 0, 0, 10, 8, 8, 8, 0, 0, 7, 7, 7};
  const std::array<int, 12> atZoneProtected = {3, 3, 3, -4, 0, 0, 0, 3, 7, -10, -10, -10};
  const std::array<int, 12> atZoneExposed = {-5, -5, -5, -4, 0, 0, 0, -5, 7, -10, -10, -10};
  for (int k = 0; k < kZoneScoreCategories; ++k) {
    EXPECT_EQ(ScheduleAmount("no enemy-held cell in sight", k), noEnemy[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(ScheduleAmount("at the enemy zone (distance 0), class-1 protection above 38", k),
              atZoneProtected[static_cast<size_t>(k)])
        << k;
    EXPECT_EQ(ScheduleAmount("at the enemy zone (distance 0), class-1 protection 38 or less", k),
              atZoneExposed[static_cast<size_t>(k)])
        << k;
  }
  // Six feature tiles or more keep vehicles and guns out.
  for (int k : {kZoneClasses11To13, kZoneClasses8To10, kZoneClasses14To16, kZoneClass18, kZoneClass19})
    EXPECT_EQ(ScheduleAmount("6 or more feature tiles", k), -100);
}

// The table in docs/zone-scoring.md is the schedule the program applies.
TEST(ZoneScoringTest, TheDocumentedScheduleIsTheProgramsOwn) {
  std::ifstream in(HFKS_SOURCE_DIR "/docs/zone-scoring.md");
  ASSERT_TRUE(in) << "docs/zone-scoring.md";
  std::vector<std::pair<std::string, std::array<int, 12>>> documented;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != '|' || line.find("---") != std::string::npos) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line.substr(1));
    for (std::string f; std::getline(ss, f, '|');) fields.push_back(f.substr(f.find_first_not_of(' '),
                                                                             f.find_last_not_of(' ') -
                                                                                 f.find_first_not_of(' ') + 1));
    if (fields.size() != 13 || fields[0] == "condition") continue;
    std::array<int, 12> amounts{};
    for (size_t k = 0; k < 12; ++k) amounts[k] = std::stoi(fields[k + 1]);
    documented.emplace_back(fields[0], amounts);
  }
  const std::vector<ZoneScoreRow>& schedule = ZoneScoreSchedule();
  ASSERT_EQ(documented.size(), schedule.size());
  for (size_t i = 0; i < schedule.size(); ++i) {
    EXPECT_EQ(documented[i].first, schedule[i].condition);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(documented[i].second[k], schedule[i].amounts[k]) << documented[i].first;
  }
}

// One cell of known facts: every random part 0, the schedule's rows that
// hold for it added up, and the terrain bonus on top.
TEST(ZoneScoringTest, AHeldCellGetsTheRowsThatHoldForIt) {
  for (int protection : {38, 39}) {
    FakeBattleScope scope;
    FakeBattle& b = scope.battle;
    SetHolders(b, {"1111", "0000"});
    RateAllTiles(b, 64, protection);  // the cover terms (rating - 64) / 4 of cover are 0
    b.features[Cell(1, 1).tileIndex] = 3;
    BuildZoneCells();
    // No sight file: each cell sees only itself. Random parts 0, spread 10.
    InitialZoneScoring();
    const ZoneCell& z = Zone(1, 1);
    const int term = (protection - 64) / 4;
    std::vector<const char*> rows = {"no enemy-held cell in sight",
                                     protection > 38 ? "at the enemy zone (distance 0), class-1 protection above 38"
                                                     : "at the enemy zone (distance 0), class-1 protection 38 or less",
                                     "1-3 feature tiles", "stance 0, distance 0-2"};
    for (int k = 0; k < kZoneScoreCategories; ++k) {
      int expected = 0;
      for (const char* row : rows) expected += ScheduleAmount(row, k);
      for (const char* row : {"x class-1 protection term", "x class-8 protection term", "x class-10 protection term",
                              "x class-12 protection term", "x class-15 protection term"})
        expected += term * ScheduleAmount(row, k);
      if (k == kZoneGeneral || k == kZoneClass6 || k == kZoneClass2 || k == kZoneClasses14To16) expected += 3;
      EXPECT_EQ(z.scores[static_cast<size_t>(k)], expected) << "category " << k << " protection " << protection;
    }
    EXPECT_EQ(ZoneBonusCount(z), 3);
  }
}

// The terrain bonus is held in three bits: a cell of nine feature tiles gets
// and gives back 7, never a wrapped count.
TEST(ZoneScoringTest, AManyFeatureCellsBonusIsWhatItsCountTakesBack) {
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  SetHolders(b, {"0", "1"});
  for (int sub = -1; sub <= 7; ++sub) b.features[Cell(0, 0, sub).tileIndex] = 1;
  BuildZoneCells();
  InitialZoneScoring();
  const int general = Zone(0, 0).scores[kZoneGeneral];
  EXPECT_EQ(ZoneBonusCount(Zone(0, 0)), 7);
  ClearCellBonuses(0);
  EXPECT_EQ(Zone(0, 0).scores[kZoneGeneral], general - 7);
  EXPECT_EQ(ZoneBonusCount(Zone(0, 0)), 0);
}

TEST(ZoneScoringTest, VictoryLocationsPullTheirSidesScores) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"0000000", "0000000", "0000000", "1111111"});
  BuildZoneCells();
  TheCommander().basePosture = {0, 0};
  AddBattleLocation(0, 3, 0, 10);
  InitialZoneScoring();
  // Side 0 at posture 0 holds it: radii 1..2, amount 1, the centre in both.
  EXPECT_EQ(Zone(3, 0).adjustTotal, 2);
  EXPECT_EQ(Zone(4, 1).adjustTotal, 2);
  EXPECT_EQ(Zone(5, 0).adjustTotal, 1);
  EXPECT_EQ(Zone(6, 0).adjustTotal, 0);
  // Side 1 at posture 0 is drawn toward the other's location: radii 1..6, amount 2.
  EXPECT_EQ(Zone(3, 3).adjustTotal, 2 * 4);
  EXPECT_EQ(Zone(0, 3).adjustTotal, 2 * 4);
  // At posture 4 a side is drawn to its own location only.
  FreeZoneCells();
  BuildZoneCells();
  TheCommander().basePosture = {4, 4};
  InitialZoneScoring();
  EXPECT_EQ(Zone(6, 0).adjustTotal, 3);  // radii 1..5, amount 1: distance 3
  EXPECT_EQ(Zone(3, 3).adjustTotal, 0);
}

TEST(AdjustZoneScoresTest, CategoriesAccumulateAsTheyChain) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"000", "000", "001"});
  BuildZoneCells();
  AdjustZoneScores(19, 0, Cell(1, 1), 0, 1, 1);
  const std::array<int16_t, 12> expected = {1, 1, 1, 1, 2, 0, 2, 1, 1, 3, 3, 3};
  EXPECT_EQ(Zone(1, 1).scores, expected);
  EXPECT_EQ(Zone(1, 1).adjustTotal, 1);
  // 21, 23 and negative categories change only the total; 0..4 the general score.
  for (int category : {21, 23, -1}) AdjustZoneScores(category, 0, Cell(0, 0), 0, 5, 1);
  EXPECT_EQ(Zone(0, 0).scores, (std::array<int16_t, 12>{}));
  EXPECT_EQ(Zone(0, 0).adjustTotal, 15);
  AdjustZoneScores(3, 0, Cell(0, 0), 0, 2, 1);
  EXPECT_EQ(Zone(0, 0).scores[kZoneGeneral], 2);
  const std::pair<int, int> single[] = {{2, kZoneClass2},        {5, kZoneClass5},        {6, kZoneClass6},
                                        {20, kZoneClass7And20}, {9, kZoneClasses8To10},  {12, kZoneClasses11To13},
                                        {15, kZoneClasses14To16}};
  for (const auto& [category, score] : single) {
    AdjustZoneScores(category, 0, Cell(2, 0), 0, 1, 1);
    EXPECT_EQ(Zone(2, 0).scores[static_cast<size_t>(score)], 1) << category;
  }
}

TEST(AdjustZoneScoresTest, RadiiOneToNGiveACellAtDistanceKTheAmountNMinusKPlusOneTimes) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"0000000", "0000000", "0000000", "0001000"});
  BuildZoneCells();
  for (int r = 1; r <= 3; ++r) AdjustZoneScores(6, 0, Cell(3, 0), r, 1, 0);
  EXPECT_EQ(Zone(3, 0).adjustTotal, 0);  // the centre left out
  EXPECT_EQ(Zone(4, 0).adjustTotal, 3);
  EXPECT_EQ(Zone(5, 1).adjustTotal, 2);
  EXPECT_EQ(Zone(0, 2).adjustTotal, 1);
  EXPECT_EQ(Zone(6, 0).adjustTotal, 1);
  EXPECT_EQ(Zone(3, 3).adjustTotal, 0);  // the other side's cell
  EXPECT_EQ(Zone(2, 3).adjustTotal, 1);
  EXPECT_EQ(Zone(4, 0).scores[kZoneClass6], 3);
}

TEST(UseZoneCellTest, WhatACellLosesByItsFeatureCount) {
  const std::pair<int, int> cases[] = {{0, 12}, {1, 18}, {3, 18}, {4, 15}, {6, 15}, {7, 12}};
  for (const auto& [features, a] : cases) {
    FakeBattleScope scope;
    SetHolders(scope.battle, {"0"});
    for (int sub = -1; sub < features - 1; ++sub) scope.battle.features[Cell(0, 0, sub).tileIndex] = 2;
    BuildZoneCells();
    ZoneCell& z = Zone(0, 0);
    z.flags = 2 << 1;  // a bonus count of 2
    UseZoneCell(z, Cell(0, 0));
    const std::array<int16_t, 12> expected = {static_cast<int16_t>(-a - 2), static_cast<int16_t>(-a - 2),
                                              static_cast<int16_t>(-a),     static_cast<int16_t>(-a),
                                              -100, 0, -100, -100, static_cast<int16_t>(-a),
                                              static_cast<int16_t>(-a),     -100, -100};
    EXPECT_EQ(z.scores, expected) << features;
  }
}

TEST(ObjectiveChoiceTest, ASideWithoutCellsGetsNothingAndNothingIsUsedUp) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"00", ".."});
  BuildZoneCells();
  const std::vector<ZoneCell> before = ZoneCells;
  GridPos out = Cell(0, 0);
  ChooseObjectiveCell(nullptr, 1, 1, out, 0, 2);
  EXPECT_FALSE(out.HasCell());
  EXPECT_EQ(out.tileIndex, -1);
  for (size_t i = 0; i < ZoneCells.size(); ++i) EXPECT_EQ(ZoneCells[i].scores, before[i].scores);
}

TEST(ObjectiveChoiceTest, TheFirstBestCellWinsIsUsedUpAndSpreadsTheNextChoice) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"0000", "0000", "1111"});
  BuildZoneCells();
  Zone(1, 0).scores[kZoneClass5] = 7;
  Zone(2, 1).scores[kZoneClass5] = 7;
  ZoneSides[0].aggression = 3;  // spread bias 1: n = 1 + 3 - 2 = 2
  GridPos out;
  ChooseObjectiveCell(nullptr, 5, 0, out, 0, 1);
  EXPECT_EQ(std::make_pair(int{out.column}, int{out.row}), std::make_pair(1, 0));
  EXPECT_EQ(out.subPosition, -1);  // no feature tile
  EXPECT_EQ(out.tileIndex, Cell(1, 0).tileIndex);
  EXPECT_TRUE(Zone(1, 0).flags & kZoneObjectivePlaced);
  EXPECT_EQ(Zone(1, 0).scores[kZoneClass5], 7 - 12 - 2);  // used up, then both rings with the centre
  EXPECT_EQ(Zone(2, 1).scores[kZoneClass5], 7 - 2);
  EXPECT_EQ(Zone(3, 1).scores[kZoneClass5], -1);
  EXPECT_EQ(Zone(1, 2).scores[kZoneClass5], 0);  // the other side's cell
  // An objective already placed there spreads nothing more.
  ChooseObjectiveCell(nullptr, 5, 0, out, 0, 1);
  EXPECT_EQ(std::make_pair(int{out.column}, int{out.row}), std::make_pair(2, 1));
  // A negative n draws the neighbours closer instead.
  ZoneSides[0].aggression = 0;
  const int16_t neighbour = Zone(0, 0).scores[kZoneGeneral];
  Zone(0, 1).scores[kZoneGeneral] = 500;
  ChooseObjectiveCell(nullptr, 0, 0, out, 0, 1);  // n = -1
  EXPECT_EQ(Zone(0, 0).scores[kZoneGeneral], neighbour + 1);
}

TEST(ObjectiveChoiceTest, CommanderCellBonusByOrderRoleAndDistance) {
  FakeBattleScope scope;
  scope.battle.SetMap(33, 33);  // 11 x 11 cells; the centre (5, 5), advancing north
  const GridPos centre = Cell(5, 5);
  struct Row {
    int e, role;
    bool near;
    int c, r, bonus;
  };
  const Row rows[] = {
      // Order 3: behind the centre is better, the farther the worse.
      {3, 0, false, 5, 4, -20}, {3, 0, false, 5, 6, 20}, {3, 0, true, 5, 2, -30}, {3, 0, false, 5, 8, 10},
      {3, 0, false, 5, 0, -50}, {3, 0, false, 5, 10, 0},
      // Order 7: close ahead, or level with the centre.
      {7, 0, false, 5, 0, -40}, {7, 0, false, 8, 5, 10}, {7, 0, false, 5, 2, -20}, {7, 0, false, 5, 4, 20},
      {7, 0, false, 6, 5, -10},
      // Near: the centre's cell or next to it.
      {0, 2, true, 5, 5, 50}, {0, 2, true, 6, 6, 0}, {0, 2, true, 7, 5, -100},
      // Role 0, the point: ahead.
      {0, 0, false, 5, 5, 0}, {0, 0, false, 5, 4, 50}, {0, 0, false, 6, 4, 20}, {0, 0, false, 5, 6, 0},
      {0, 0, false, 8, 3, -100}, {0, 0, false, 5, 2, 10}, {0, 0, false, 5, 1, -100},
      // Role 1, with the centre: by distance.
      {8, 1, false, 5, 5, 50}, {8, 1, false, 6, 5, 20}, {8, 1, false, 7, 5, 10}, {8, 1, false, 8, 5, 0},
      {8, 1, false, 9, 5, -10}, {8, 1, false, 10, 5, -100},
      // Role 2, the left.
      {0, 2, false, 4, 5, 50}, {0, 2, false, 3, 4, 20}, {0, 2, false, 2, 5, 10}, {0, 2, false, 7, 5, 0},
      {0, 2, false, 2, 2, -100},
      // Role 3, the right.
      {0, 3, false, 6, 5, 50}, {0, 3, false, 7, 4, 20}, {0, 3, false, 8, 5, 10}, {0, 3, false, 3, 5, 0},
      {0, 3, false, 8, 8, -100},
      // Role 4, the rear.
      {0, 4, false, 5, 6, 50}, {0, 4, false, 6, 7, 20}, {0, 4, false, 5, 8, 10}, {0, 4, false, 5, 3, 0},
      {0, 4, false, 8, 7, -100},
      // No order, no role.
      {9, 1, false, 5, 5, 0}, {-1, 1, true, 5, 5, 0}, {0, 7, false, 5, 5, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(CommanderCellBonus(0, r.e, r.role, centre, Cell(r.c, r.r), r.near), r.bonus)
        << "e " << r.e << " role " << r.role << " near " << r.near << " cell " << r.c << "," << r.r;
}

// A group member's choice: the commander's bonus pulls it to its group's
// centre; a small zone keeps the cell (near), order 3 uses it up.
TEST(ObjectiveChoiceTest, WithTheCommandersWeightingAMemberGoesToItsGroup) {
  FakeBattleScope scope;
  SetHolders(scope.battle, {"1111", "0000", "0000"});
  BuildZoneCells();
  TheSectorTally().Build(0);
  ASSERT_EQ(TheSectorTally().heldCells[0], 8);
  AICommander& commander = TheCommander();
  AIGroup& group = commander.groups[2];
  group.centre = Cell(2, 2);
  group.order = 5;
  TeamControl member;
  member.side = 0;
  member.commanderGroup = 2;
  Zone(0, 1).scores[kZoneGeneral] = 40;  // the best cell without the bonus
  const std::vector<ZoneCell> before = ZoneCells;
  GridPos out;
  ChooseObjectiveCell(&member, 1, 0, out, 1, 0);
  EXPECT_EQ(std::make_pair(int{out.column}, int{out.row}), std::make_pair(2, 2));  // 50 at the centre
  EXPECT_EQ(Zone(2, 2).scores, before[10].scores);  // near: not used up
  EXPECT_FALSE(Zone(2, 2).flags & kZoneObjectivePlaced);
  group.order = 3;  // behind the centre is better; the cell is used up
  ChooseObjectiveCell(&member, 1, 0, out, 1, 0);
  EXPECT_EQ(std::make_pair(int{out.column}, int{out.row}), std::make_pair(0, 1));
  EXPECT_EQ(Zone(0, 1).scores[kZoneGeneral], 40 - 12);
  EXPECT_FALSE(Zone(0, 1).flags & kZoneObjectivePlaced);  // only a choice without weighting marks it
  group.Reset();
}

TEST(SubPositionTest, ByClassFeatureTilesAreSoughtOrShunned) {
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  b.SetMap(9, 3);
  EXPECT_EQ(SubPositionByClass(Cell(0, 0), 1), -1);  // no feature
  // Cell 1: features on the centre and sub-position 0.
  b.features[Cell(1, 0, -1).tileIndex] = 1;
  b.features[Cell(1, 0, 0).tileIndex] = 1;
  EXPECT_EQ(SubPositionByClass(Cell(1, 0), 1), -1);
  EXPECT_EQ(SubPositionByClass(Cell(1, 0), 8), 4);
  // Cell 2: only sub-position 7 is free of features.
  for (int sub = -1; sub <= 6; ++sub) b.features[Cell(2, 0, sub).tileIndex] = 1;
  EXPECT_EQ(SubPositionByClass(Cell(2, 0), 19), 7);
  EXPECT_EQ(SubPositionByClass(Cell(2, 0), 17), -1);
  b.features[Cell(2, 0, 7).tileIndex] = 1;
  EXPECT_EQ(SubPositionByClass(Cell(2, 0), 10), -1);
  b.features.clear();
  b.features[Cell(0, 0, 7).tileIndex] = 1;
  EXPECT_EQ(SubPositionByClass(Cell(0, 0), 3), 7);
}

TEST(SubPositionTest, ByDirectionTowardTheCentreAvoidingBlockedAndTakenPositions) {
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  b.SetMap(9, 9);
  GridCell& grid = *CellAt(1, 2);
  for (auto& position : grid.exposure)
    for (int32_t& e : position) e = 128;
  for (auto& position : grid.moveCost)
    for (int32_t& m : position) m = 10;
  const GridPos cell = Cell(1, 2), centre = Cell(1, 1);
  // Toward the centre (north): 50 on 0, 25 beside it; the rear -25.
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 0, centre), 0);
  grid.moveCost[1][0] = kImpassableCost;  // sub-position 0
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 0, centre), 1);
  RecordOnTile(0, nullptr, 1, Cell(1, 2, 1).tileX, Cell(1, 2, 1).tileY);
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 0, centre), 7);
  EXPECT_EQ(SubPositionByDirection(cell, 1, 1, 0, 0, 0, centre), 1);  // the other side's record is no bar
  b.features[Cell(1, 2, 7).tileIndex] = 1;
  EXPECT_EQ(SubPositionByDirection(cell, 0, 8, 0, 0, 0, centre), -1);  // a vehicle shuns the feature
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 0, centre), 7);   // infantry takes it: 25 + 15
  // At the centre's own cell the role picks the side: role 3 faces right.
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 3, cell), 2);
  grid.flagWord |= kCellThreatSuppressed;
  EXPECT_EQ(SubPositionByDirection(cell, 0, 1, 0, 0, 0, centre), -1);
}

// Placement --------------------------------------------------------------------

TEST(PlacementTest, AGunNeedsFourOfItsSevenTestPointsInSight) {
  for (int seen : {3, 4}) {
    FakeBattleScope scope;
    FakeBattle& b = scope.battle;
    SetHolders(b, {"11111111111", "...........", "...........", "...........", "...........", "...........",
                   "...........", "...........", "00000000000", "...........", "..........."});
    b.AddTeams(1);
    BuildZoneCells();
    ASSERT_EQ(TheCommander().advanceDirection[0], 0);
    TeamControl* gun = CreateTeamControl("Gun", 0, nullptr, b.TeamOf(0, 0), 1, 15, 0);
    const GridPos cell = Cell(5, 8);
    b.TeamOf(0, 0)->position.tile = Cell(5, 8, 3).tileIndex;
    b.TeamOf(0, 0)->position.subCell = 9;
    // Ahead 2, 4, 6; 2 ahead and 2 to either side; 4 ahead and 2 to either side.
    std::vector<int> points;
    for (auto [c, r] : {std::pair{5, 6}, {5, 4}, {5, 2}, {3, 6}, {7, 6}, {3, 4}, {7, 4}})
      points.push_back(Cell(c, r).tileIndex);
    std::vector<int> asked;
    b.seesPoint = [&](const Team*, int tile) {
      asked.push_back(tile);
      return std::find(points.begin(), points.begin() + seen, tile) != points.begin() + seen;
    };
    EXPECT_EQ(PlaceTeamAtCell(gun, 0, cell), seen == 4);
    std::sort(points.begin(), points.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, points);
    ASSERT_EQ(b.teamMoves.size(), 1u);
    EXPECT_EQ(b.teamMoves[0], std::make_tuple(static_cast<const Team*>(b.TeamOf(0, 0)), int{cell.tileIndex}, 5, 0));
    EXPECT_EQ(b.vacated, std::vector<const Team*>{b.TeamOf(0, 0)});
    if (seen == 4) {
      // The record stands where the team was set down.
      EXPECT_EQ(gun->position->tileIndex, Cell(5, 8, 3).tileIndex);
      EXPECT_EQ(gun->position->subPosition, 3);
      EXPECT_EQ(gun->position->subCell, 9);
    } else {
      EXPECT_FALSE(gun->position && gun->position->HasCell());
    }
  }
}

TEST(PlacementTest, ARefusedMoveIsNoPlacement) {
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  SetHolders(b, {"1", "0"});
  b.AddTeams(1);
  BuildZoneCells();
  b.moveResult = 0;
  b.seesPoint = [](const Team*, int) { return true; };
  TeamControl* gun = CreateTeamControl("Gun", 0, nullptr, b.TeamOf(0, 0), 1, 14, 0);
  EXPECT_FALSE(PlaceTeamAtCell(gun, 0, Cell(0, 1)));
  EXPECT_TRUE(b.vacated.empty());
}

// The placement's fixture: side 0 holds the south, side 1 the north row.
class PlacementFixture : public ::testing::Test {
 protected:
  void Hold(const std::vector<std::string>& rows) {
    SetHolders(b(), rows);
    b().AddTeams(3);
    b().texts[32303] = "Target A (Allies)";
    b().texts[32305] = "Axis";
    b().texts[32317] = "%s";
  }
  FakeBattle& b() { return scope_.battle; }
  TeamControl* Control(int side, int index, int teamClass) {
    return CreateTeamControl("Team", side, nullptr, b().TeamOf(side, index), 1, teamClass, 0);
  }
  std::vector<TeamControl*> Groups(int side) {
    std::vector<TeamControl*> groups;
    for (TeamControl* c = FirstTeamControl(); c; c = c->nextAll)
      if (!c->commandsTeam && c->side == side) groups.insert(groups.begin(), c);
    return groups;
  }

 private:
  FakeBattleScope scope_;
};

TEST_F(PlacementFixture, AGunThatNeverFindsAFieldOfFireKeepsTheTenthCell) {
  Hold({"1111", "0000", "0000", "0000"});
  TeamControl* gun = Control(0, 0, 16);
  StartBattleAI();  // no test point is ever in sight
  ASSERT_EQ(b().teamMoves.size(), 10u);
  ASSERT_TRUE(gun->position);
  EXPECT_EQ(gun->position->tileIndex, std::get<1>(b().teamMoves.back()));
  EXPECT_EQ(Zone(gun->position->column, gun->position->row).holder, 0);
}

TEST_F(PlacementFixture, EveryTeamTakesACellOfItsSideAndTheScoutReleasesNearbyGuns) {
  Hold({"11111111", "11111111", "........", "00000000", "00000000"});
  b().seesPoint = [](const Team*, int) { return true; };
  b().movesPlace = true;
  TeamControl* gun = Control(0, 0, 14);
  TeamControl* scout = Control(0, 1, 6);
  TeamControl* command = Control(0, 2, 17);
  TeamControl* enemy = Control(1, 0, 1);
  StartBattleAI();
  for (TeamControl* c : {gun, scout, command, enemy}) {
    ASSERT_TRUE(c->position && c->position->HasCell()) << c->teamClass;
    EXPECT_EQ(Zone(c->position->column, c->position->row).holder, c->side) << c->teamClass;
    EXPECT_GE(c->position->tileIndex, 0);
  }
  EXPECT_EQ(b().teamMoves.size(), 1u);  // only the gun is set down to test its field of fire
}

TEST_F(PlacementFixture, AScoutFarFromTheGunLeavesItsWatch) {
  Hold({"1111111111", "..........", "0000000000"});
  TeamControl* gun = Control(0, 0, 14);
  TeamControl* scout = Control(0, 1, 6);
  gun->position = std::make_unique<GridPos>(Cell(0, 2));
  scout->position = std::make_unique<GridPos>(Cell(9, 2));
  StartBattleAI();
  EXPECT_TRUE(gun->state & kControlGunWatch);
  scout->position = std::make_unique<GridPos>(Cell(2, 2));
  gun->state |= kControlGunWatch;
  // A scout its command group leads goes where the group goes; only one on
  // its own claims the watch.
  TheCommander().ResetGroups();
  BuildZoneCells();
  PlaceTeamsAndObjectives();
  EXPECT_FALSE(gun->state & kControlGunWatch);
}

TEST_F(PlacementFixture, FifteenObjectiveGroupsPerSideNamedByLetter) {
  Hold({"11", "00"});
  StartBattleAI();
  for (int side = 0; side < 2; ++side) {
    const std::vector<TeamControl*> groups = Groups(side);
    ASSERT_EQ(groups.size(), 15u) << side;
    for (size_t k = 0; k < groups.size(); ++k) {
      const TeamControl* g = groups[k];
      const char letter = static_cast<char>('A' + k);
      const std::string expected =
          side == 0 ? "Target " + std::string(1, letter) + " (Allies)" : (k == 0 ? "Axis" : "Axis" + std::string(1, letter));
      EXPECT_EQ(g->name, expected);
      EXPECT_TRUE(g->sightFlags & kSightObjectiveGroup);
      ASSERT_TRUE(g->position && g->position->HasCell());
      EXPECT_EQ(Zone(g->position->column, g->position->row).holder, side);
      const uint32_t alerts = CellAt(*g->position)->fireAlert;
      EXPECT_EQ((alerts >> (16 * side)) & 0xFFFFu, 0xFFFFu);  // all eight directions at 3
    }
  }
}

// With one cell of the side holding a terrain bonus, 15 groups take it over
// and over: an allowance of 1 clears the side's bonuses at once; an
// allowance of 0 never does and runs below 0.
TEST_F(PlacementFixture, TheBonusCheckClearsTheBonusesWhenTheAllowanceWasOne) {
  for (const auto& [draw, clearedAt] : {std::pair{20, true}, {5, false}}) {
    FreeZoneCells();
    DestroyAllTeamControls();
    Hold({"0"});
    b().features[Cell(0, 0, 2).tileIndex] = 1;
    b().randoms.assign(24, 0);  // both sides' draws, the spread, the one cell's twelve
    b().randoms.push_back(draw);
    BuildZoneCells();
    PlaceTeamsAndObjectives();
    EXPECT_EQ(ZoneBonusCount(Zone(0, 0)) == 0, clearedAt) << draw;
    EXPECT_EQ(ZoneSides[0].bonusAllowance, clearedAt ? 0 : -15) << draw;
  }
}

}  // namespace
}  // namespace zones_checks
}  // namespace hf4::testing
