/*
 * Scores the cells each side holds, category by category, and places teams and objective groups on
 * the best ones at battle start. BuildZoneCells must run first, since it settles holders,
 * distances and sight counts; PlaceTeamsAndObjectives then draws each side's temper, fills in the
 * scores and lets ChooseObjectiveCell pick cell after cell. Each pick lowers or raises scores in
 * the shared ZoneCells, so the order of placement shapes the result. The sector tally at the end
 * is a separate summary of the same cells in three lateral and three depth bands, rebuilt for one
 * side at a time.
 */
#include "wargame/tasks/zones.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {

// Row-major like the grid, and empty until BuildZoneCells runs. Pointers into it do not survive a
// rebuild or FreeZoneCells.
std::vector<ZoneCell> ZoneCells;
std::array<ZoneSideState, 2> ZoneSides;

namespace {

int Random() { return ShellOps().randomNumber(); }
bool IsSide(int side) { return side == 0 || side == 1; }
// Postures and directions are kept in signed bytes; 255 (-1) reads as "none".
int Unsigned(int8_t v) { return static_cast<uint8_t>(v); }
// A side other than 0 or 1 gives 255, which falls into the default case of the posture switches.
int BasePosture(int side) {
  return IsSide(side) ? Unsigned(TheCommander().basePosture[static_cast<size_t>(side)]) : 255;
}
// 255 stands for no direction, either because the side is invalid or because one of the two sides
// holds no cells. Test for 7 or less before using it in arithmetic.
int AdvanceDirection(int side) {
  return IsSide(side) ? Unsigned(TheCommander().advanceDirection[static_cast<size_t>(side)]) : 255;
}
int CellCount() { return static_cast<int>(ZoneCells.size()); }
int CellIndexOf(const GridPos& p) { return p.HasCell() ? p.row * GridColumns + p.column : -1; }
// Null for a position without a cell and for one beyond the table, so it can be called before the
// zones are built.
ZoneCell* ZoneAt(const GridPos& p) {
  const int i = CellIndexOf(p);
  return i >= 0 && i < CellCount() ? &ZoneCells[static_cast<size_t>(i)] : nullptr;
}
GridPos CellOfIndex(int index) {
  GridPos p;
  // Without a grid the position stays as constructed, which avoids a division by zero.
  if (GridColumns > 0) p.InitCell(index % GridColumns, index / GridColumns, -1);
  return p;
}
void Add(ZoneCell& cell, int category, int amount) {
  int16_t& s = cell.scores[static_cast<size_t>(category)];
  s = static_cast<int16_t>(s + amount);
}
int FeatureCount(const GridPos& p) {
  int32_t max = 0;
  return p.CountCellFeatures(max);
}
// What a used-up cell loses in its lighter categories: the fewer feature
// tiles, the more it loses.
int UseAmount(int features) { return features >= 1 && features <= 3 ? 18 : features >= 4 && features <= 6 ? 15 : 12; }

// --- AdjustZoneScores categories -----------------------------------------

void AdjustCategory(ZoneCell& cell, int category, int amount) {
  switch (category) {
    case 2: Add(cell, kZoneClass2, amount); return;
    case 5: Add(cell, kZoneClass5, amount); return;
    case 6: Add(cell, kZoneClass6, amount); return;
    case 7: case 20: Add(cell, kZoneClass7And20, amount); return;
    case 8: case 9: case 10: Add(cell, kZoneClasses8To10, amount); return;
    case 11: case 12: case 13: Add(cell, kZoneClasses11To13, amount); return;
    case 14: case 15: case 16: Add(cell, kZoneClasses14To16, amount); return;
    // The three command classes are always raised together; this case calls no other, which is
    // what ends the chain of cases 19, 18, 22 and 17.
    case 17:
      for (int c : {kZoneClass17, kZoneClass18, kZoneClass19}) Add(cell, c, amount);
      return;
    // Through case 22 and then 17 the amount arrives more than once: classes 17 to 19 and 8 to 10
    // get it twice, the other categories of case 22 once.
    case 18:
      for (int c : {kZoneClass17, kZoneClass18, kZoneClass19, kZoneClasses8To10}) Add(cell, c, amount);
      AdjustCategory(cell, 22, amount);
      return;
    // The longest chain. An amount of 1 ends up as 3 for classes 17, 18 and 19, as 2 for classes 8
    // to 10 and 11 to 13, and as 1 for the rest of case 22's list.
    case 19:
      for (int c : {kZoneClass17, kZoneClass18, kZoneClass19, kZoneClasses11To13}) Add(cell, c, amount);
      AdjustCategory(cell, 18, amount);
      return;
    // Reaches each category named in this switch exactly once, the command classes by way of case
    // 17.
    case 22:
      for (int c : {kZoneGeneral, kZoneClass6, kZoneClass5, kZoneClass2, kZoneClass7And20, kZoneClasses11To13,
                    kZoneClasses14To16, kZoneClasses8To10})
        Add(cell, c, amount);
      AdjustCategory(cell, 17, amount);
      return;
    case 0: case 1: case 3: case 4: Add(cell, kZoneGeneral, amount); return;
    default: return;  // 21, 23 and above, negative: only the total
  }
}

// --- Initial scoring's schedule ------------------------------------------

// What a held cell is judged by in the schedule.
struct CellFacts {
  int enemyVisible, neutralVisible, ownVisible;
  int distance;  // enemyDistance / 2
  int features;
  int protection1;  // class-1 protection toward the side's advance
  // Cover sits at the even indexes and protection at the odd ones, in the order in which the
  // kTerm0 rows of the schedule read them.
  int terms[10];    // (rating - 64) / d: cover, protection of classes 1, 8, 10, 12, 15
  int stance, aggression;
};

enum Condition {
  kNoEnemyInSight,
  kFewEnemyInSight,
  kManyEnemyInSight,
  kManyUnheldInSight,
  kManyOwnInSight,
  kAtEnemyZoneProtected,
  kAtEnemyZoneExposed,
  kNearEnemyZone,
  kMiddleDistance,
  kFarFromEnemyZone,
  kNoFeature,
  kFewFeatures,
  kSeveralFeatures,
  kManyFeatures,
  kTerm0,  // ten cover and protection terms follow
  // Leaves room for the ten unnamed term conditions. The offset has to match the length of
  // CellFacts::terms.
  kForwardNear = kTerm0 + 10,
  kForwardFar,
  kBackNear,
  kBackFar,
  kSpreadSeen,
  kTightFeatures,
  kTightSeen,
};

// Joins the test to the public row; ZoneScoreSchedule hands out the row part alone.
struct ScheduleRow {
  Condition condition;
  ZoneScoreRow row;
};

// Columns: general, class 6, class 5, classes 7/20, 11-13, terrain, 8-10,
// 14-16, class 2, class 17, class 18, class 19.
const ScheduleRow kSchedule[] = {
    {kNoEnemyInSight, {"no enemy-held cell in sight", {0, 0, 0, 10, 8, 8, 8, 0, 0, 7, 7, 7}}},
    {kFewEnemyInSight, {"1-3 enemy-held cells in sight", {2, 3, 1, -2, 2, 0, 2, 3, 1, -3, -3, -3}}},
    {kManyEnemyInSight, {"9 or more enemy-held cells in sight", {-3, 2, -3, -6, 3, -4, 3, 4, -3, -8, -8, -8}}},
    {kManyUnheldInSight, {"5 or more unheld cells in sight", {1, 3, 1, 1, 1, 0, 1, 2, 1, 0, 0, 0}}},
    {kManyOwnInSight, {"7 or more own cells in sight", {0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 3, 3}}},
    {kAtEnemyZoneProtected,
     {"at the enemy zone (distance 0), class-1 protection above 38", {3, 3, 3, -4, 0, 0, 0, 3, 7, -10, -10, -10}}},
    {kAtEnemyZoneExposed,
     {"at the enemy zone (distance 0), class-1 protection 38 or less",
      {-5, -5, -5, -4, 0, 0, 0, -5, 7, -10, -10, -10}}},
    {kNearEnemyZone, {"distance 1-2", {4, 3, 3, -2, 3, 0, 2, 2, 5, -5, -5, -5}}},
    {kMiddleDistance, {"distance 3-5", {2, 1, 1, 4, 2, 1, 3, 4, 0, 1, 1, 1}}},
    {kFarFromEnemyZone, {"distance 6 or more", {-2, -1, -2, 3, -1, 0, 1, 0, -4, 5, 5, 5}}},
    {kNoFeature, {"no feature tile", {-2, -1, -1, 0, 3, -2, 3, 3, -2, 0, 2, 2}}},
    {kFewFeatures, {"1-3 feature tiles", {4, 3, 3, 2, 0, 4, 0, -1, 4, 3, 0, 0}}},
    {kSeveralFeatures, {"4-5 feature tiles", {6, 4, 4, 1, -5, 6, -5, -3, 6, 4, -5, -5}}},
    {kManyFeatures, {"6 or more feature tiles", {6, 4, 4, 0, -100, 6, -100, -100, 6, 4, -100, -100}}},
    {Condition(kTerm0 + 0), {"x class-1 cover term", {1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0}}},
    {Condition(kTerm0 + 1), {"x class-1 protection term", {1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0}}},
    {Condition(kTerm0 + 2), {"x class-8 cover term", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}},
    {Condition(kTerm0 + 3), {"x class-8 protection term", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}},
    {Condition(kTerm0 + 4), {"x class-10 cover term", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}},
    {Condition(kTerm0 + 5), {"x class-10 protection term", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}},
    {Condition(kTerm0 + 6), {"x class-12 cover term", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}}},
    {Condition(kTerm0 + 7), {"x class-12 protection term", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}}},
    {Condition(kTerm0 + 8), {"x class-15 cover term", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}}},
    {Condition(kTerm0 + 9), {"x class-15 protection term", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}}},
    {kForwardNear, {"stance 2, distance 0-2", {3, 2, 3, 0, 2, 0, 2, 0, 3, 0, 0, 0}}},
    {kForwardFar, {"stance 2, distance 6 or more", {-3, -2, -2, 0, -2, 0, -2, 0, -3, 0, 0, 0}}},
    {kBackNear, {"stance 0, distance 0-2", {-4, -2, -3, -3, -2, 0, -2, -1, -4, -2, -2, -2}}},
    {kBackFar, {"stance 0, distance 6 or more", {3, 1, 2, 2, 1, 0, 1, 2, 3, 2, 2, 2}}},
    {kSpreadSeen, {"aggression 4 or more, enemy-held cells in sight", {2, 1, 2, 0, 2, 0, 2, 2, 2, -2, -2, -2}}},
    {kTightFeatures, {"aggression 0, feature tiles", {2, 1, 1, 0, 0, 0, 0, 0, 2, 1, 0, 0}}},
    {kTightSeen, {"aggression 0, enemy-held cells in sight", {-2, 0, -1, 0, -1, 0, -1, -1, -2, 0, 0, 0}}},
};

// 1 when a yes-or-no condition holds, 0 when not; a term row's term.
int ConditionValue(Condition c, const CellFacts& f) {
  // Term rows have no enumerators of their own and must be caught before the switch. The value is
  // signed, so a rating below 64 turns a row of positive amounts into a loss.
  if (c >= kTerm0 && c < kTerm0 + 10) return f.terms[c - kTerm0];
  // Both belong to the stance rows as well. Near includes distance 0 here, whereas the distance
  // 1-2 row leaves it out.
  const bool near = f.distance <= 2, far = f.distance >= 6;
  switch (c) {
    case kNoEnemyInSight: return f.enemyVisible == 0;
    case kFewEnemyInSight: return f.enemyVisible >= 1 && f.enemyVisible <= 3;
    // Four to eight enemy-held cells match none of the three rows on enemy cells in sight.
    case kManyEnemyInSight: return f.enemyVisible >= 9;
    case kManyUnheldInSight: return f.neutralVisible >= 5;
    case kManyOwnInSight: return f.ownVisible >= 7;
    // At distance 0 exactly one of this row and the next applies, split at a protection of 38.
    case kAtEnemyZoneProtected: return f.distance == 0 && f.protection1 > 38;
    case kAtEnemyZoneExposed: return f.distance == 0 && f.protection1 <= 38;
    case kNearEnemyZone: return f.distance >= 1 && f.distance <= 2;
    case kMiddleDistance: return f.distance >= 3 && f.distance <= 5;
    case kFarFromEnemyZone: return far;
    case kNoFeature: return f.features == 0;
    case kFewFeatures: return f.features >= 1 && f.features <= 3;
    case kSeveralFeatures: return f.features >= 4 && f.features <= 5;
    case kManyFeatures: return f.features >= 6;
    case kForwardNear: return f.stance == 2 && near;
    case kForwardFar: return f.stance == 2 && far;
    case kBackNear: return f.stance == 0 && near;
    case kBackFar: return f.stance == 0 && far;
    case kSpreadSeen: return f.aggression >= 4 && f.enemyVisible > 0;
    case kTightFeatures: return f.aggression == 0 && f.features > 0;
    case kTightSeen: return f.aggression == 0 && f.enemyVisible > 0;
    default: return 0;
  }
}

// The divisor of the cover and protection terms by the holder's posture.
int CoverDivisor(int c) {
  // A smaller divisor makes cover count for more: a rating of 84 is 20 above the middle and gives
  // a term of 2 at posture 0, 5 at posture 2 and 10 at posture 4.
  switch (c) {
    case 0: return 10;
    case 1: return 7;
    case 4: return 2;
    default: return 4;
  }
}

// The holder must be 0 or 1, because it indexes ZoneSides. Those must already be drawn, since
// stance and aggression are copied from them.
CellFacts FactsOf(const ZoneCell& zone, const GridPos& cell, int holder) {
  CellFacts f{};
  f.enemyVisible = zone.enemyVisible;
  f.neutralVisible = zone.neutralVisible;
  f.ownVisible = zone.ownVisible;
  // Halving rounds down, so a weighted distance of 5 becomes 2. The 1000 of a cell with no enemy
  // zone becomes 500 and lands in the far rows.
  f.distance = zone.enemyDistance / 2;
  f.features = FeatureCount(cell);
  const int dir = AdvanceDirection(holder);
  // The cover functions are given -1 in place of the stored 255 when the side has no advance
  // direction.
  const int facing = dir <= 7 ? dir : -1;
  const int divisor = CoverDivisor(BasePosture(holder));
  static constexpr int kClasses[5] = {1, 8, 10, 12, 15};
  for (int i = 0; i < 5; ++i) {
    const int cover = PositionCover(kClasses[i], cell, facing);
    const int protection = PositionProtection(kClasses[i], cell, facing);
    // Division truncates toward zero: at divisor 4 a rating of 61 to 67 yields a term of 0, and
    // the row is skipped.
    f.terms[2 * i] = (cover - 64) / divisor;
    f.terms[2 * i + 1] = (protection - 64) / divisor;
    if (i == 0) f.protection1 = protection;
  }
  const ZoneSideState& s = ZoneSides[static_cast<size_t>(holder)];
  f.stance = s.stance;
  f.aggression = s.aggression;
  return f;
}

// The pull of the victory locations by the side's posture: own radii and
// amount, the other side's radii and amount.
struct LocationPull {
  int ownRadii, ownAmount, otherRadii, otherAmount;
};
// Zero radii mean no pull at all: posture 4 ignores locations its side does not hold, and an
// unknown posture ignores every location.
LocationPull PullOf(int c) {
  switch (c) {
    case 0: return {2, 1, 6, 2};
    case 1: return {3, 1, 6, 1};
    case 2: case 3: return {3, 2, 3, 1};
    case 4: return {5, 1, 0, 0};
    default: return {0, 0, 0, 0};
  }
}
void AdjustRings(int category, int side, const GridPos& centre, int radii, int amount) {
  // The squares overlap, so the effect is strongest in the middle. With 3 radii and amount 2, the
  // centre and its neighbours get 6, the next ring 4 and the outer one 2. Zero or negative radii
  // do nothing, which callers rely on when they subtract ratings.
  for (int r = 1; r <= radii; ++r) AdjustZoneScores(category, side, centre, r, amount, 1);
}

// --- Visibility counts -----------------------------------------------------

// The cells of each holder (0, 1, unheld) that see the position's cell or are
// seen from it.
std::array<int, 3> VisibleCellsByHolder(const GridPos& position) {
  // Slot 2 collects the unheld cells. A call scans the whole table, so asking once per cell, as
  // BuildZoneCells does, costs the square of the cell count.
  std::array<int, 3> counts{};
  if (!position.HasCell()) return counts;
  const int n = CellCount();
  for (int i = 0; i < n; ++i) {
    const int holder = ZoneCells[static_cast<size_t>(i)].holder;
    GridPos other;
    other.InitCellOnly(i % GridColumns, i / GridColumns);
    if (CellSeesCell(position, other, 0)) ++counts[static_cast<size_t>(IsSide(holder) ? holder : 2)];
  }
  return counts;
}

// The longer axis counts in full and the shorter one by three sevenths: 4 columns and 2 rows apart
// is (28 + 6) / 7 = 4, rounded down.
int WeightedDistance(int dc, int dr) {
  const int a = std::abs(dc), b = std::abs(dr);
  return (7 * std::max(a, b) + 3 * std::min(a, b)) / 7;
}

}  // namespace

// The single category that is read for a class when a cell is chosen. AdjustCategory often writes
// several at once, so the two switches are not mirror images, but a regrouped class has to change
// in both.
int ZoneCategoryOfClass(int teamClass) {
  switch (teamClass) {
    case 6: return kZoneClass6;
    case 5: return kZoneClass5;
    case 7: case 20: return kZoneClass7And20;
    case 11: case 12: case 13: return kZoneClasses11To13;
    case 8: case 9: case 10: return kZoneClasses8To10;
    case 14: case 15: case 16: return kZoneClasses14To16;
    case 2: return kZoneClass2;
    case 17: return kZoneClass17;
    case 18: return kZoneClass18;
    case 19: return kZoneClass19;
    default: return kZoneGeneral;
  }
}

const std::vector<ZoneScoreRow>& ZoneScoreSchedule() {
  // Built on first use and kept, in the order of kSchedule; the returned reference stays valid.
  static const std::vector<ZoneScoreRow> rows = [] {
    std::vector<ZoneScoreRow> r;
    for (const ScheduleRow& s : kSchedule) r.push_back(s.row);
    return r;
  }();
  return rows;
}

// Also resets both sides' drawn stance, aggression and bonus allowance. The sector tally is
// untouched; BuildZoneCells clears it itself.
void FreeZoneCells() {
  ZoneCells.clear();
  ZoneCells.shrink_to_fit();
  ZoneSides = {};
}

// One tally serves both sides, so building it for one side replaces what was built for the other.
SectorTally& TheSectorTally() {
  static SectorTally tally;
  return tally;
}

// --- Zone build --------------------------------------------------------------

void BuildZoneCells() {
  // The loops below depend on one another: distances and sight counts need the holder of every
  // cell, and the advance directions need both zone centres.
  FreeZoneCells();
  AICommander& commander = TheCommander();
  const int columns = GridColumns, rows = GridRows;
  ZoneCells.assign(static_cast<size_t>(std::max(0, columns * rows)), ZoneCell{});
  std::array<int, 3> sumColumn{}, sumRow{}, count{};
  for (int i = 0; i < CellCount(); ++i) {
    ZoneCell& z = ZoneCells[static_cast<size_t>(i)];
    const int column = i % columns, row = i / columns;
    const CombatServices& combat = CombatOps();
    // Side 1 is asked first, so a cell that both sides are said to control goes to side 1.
    z.holder = static_cast<int8_t>(combat.sideControlsMegatile(column, row, 1)   ? 1
                                   : combat.sideControlsMegatile(column, row, 0) ? 0
                                                                                 : -1);
    const size_t h = IsSide(z.holder) ? static_cast<size_t>(z.holder) : 2;
    sumColumn[h] += column;
    sumRow[h] += row;
    ++count[h];
  }
  for (size_t h = 0; h < 3; ++h) {
    // The centre is the rounded-down mean and need not be a cell of that holder: columns 2, 3 and
    // 6 give 11 / 3 = 3. The count check also keeps an empty group from dividing by zero.
    if (count[h] > 0) commander.zoneCentre[h].InitCellOnly(sumColumn[h] / count[h], sumRow[h] / count[h]);
    else commander.zoneCentre[h].Assign(nullptr);
  }
  for (int i = 0; i < CellCount(); ++i) {
    ZoneCell& z = ZoneCells[static_cast<size_t>(i)];
    if (!IsSide(z.holder)) continue;
    // This start value remains when the other side holds nothing, and it counts as far away in the
    // schedule.
    int best = 1000;
    for (int j = 0; j < CellCount(); ++j) {
      if (ZoneCells[static_cast<size_t>(j)].holder != 1 - z.holder) continue;
      const int d = WeightedDistance(j % columns - i % columns, j / columns - i / columns);
      if (d < best) best = d;
    }
    z.enemyDistance = static_cast<int16_t>(best);
  }
  for (int s = 0; s < 2; ++s) {
    const GridPos& own = commander.zoneCentre[static_cast<size_t>(s)];
    const GridPos& other = commander.zoneCentre[static_cast<size_t>(1 - s)];
    // Each side advances from its own centre toward the other's; with either centre missing there
    // is no direction.
    commander.SetAdvanceDirection(s, own.HasCell() && other.HasCell() ? own.DirectionTo(other) : 255);
  }
  for (int i = 0; i < CellCount(); ++i) {
    ZoneCell& z = ZoneCells[static_cast<size_t>(i)];
    GridPos cell;
    cell.InitCellOnly(i % columns, i / columns);
    const std::array<int, 3> seen = VisibleCellsByHolder(cell);
    z.neutralVisible = static_cast<int16_t>(seen[2]);
    // For an unheld cell there is no own or enemy side, so only the neutral count is filled in.
    if (IsSide(z.holder)) {
      z.enemyVisible = static_cast<int16_t>(seen[static_cast<size_t>(1 - z.holder)]);
      z.ownVisible = static_cast<int16_t>(seen[static_cast<size_t>(z.holder)]);
    }
  }
  // The tally was summed over the previous holders and would no longer match the new cells.
  TheSectorTally().Clear();
}

int ZoneHolderOfCell(int index) {
  // An unheld cell and an index off the table both read as 255; callers cannot tell them apart.
  return index >= 0 && index < CellCount() ? Unsigned(ZoneCells[static_cast<size_t>(index)].holder) : 255;
}

int ZoneEnemyDistanceOfCell(int index) {
  // Off the table the answer is the size of the grid, for example 200 on 20 by 10 cells.
  return index >= 0 && index < CellCount() ? ZoneCells[static_cast<size_t>(index)].enemyDistance
                                           : GridRows * GridColumns;
}

int ZoneVisibilityScore(int index, int ownWeight, int neutralWeight, int enemyWeight) {
  if (index < 0 || index >= CellCount()) return 0;
  const ZoneCell& z = ZoneCells[static_cast<size_t>(index)];
  // Each product is cut to 16 bits before the three are added, so the weights have to stay small.
  const auto product = [](int weight, int count) { return static_cast<int16_t>(weight * count); };
  return product(ownWeight, z.ownVisible) + product(neutralWeight, z.neutralVisible) +
         product(enemyWeight, z.enemyVisible);
}

int CountVisibleCellsOfHolder(const GridPos& position, int holder) {
  // Unheld may be asked for as 255 or -1, the two forms in which a holder byte is read. Other
  // values count nothing.
  const int h = holder == 0 || holder == 1 ? holder : holder == 255 || holder == -1 ? 2 : -1;
  return h < 0 ? 0 : VisibleCellsByHolder(position)[static_cast<size_t>(h)];
}

// --- Initial scoring ---------------------------------------------------------

ZoneSideState DrawZoneSide(int c, int operationFlag) {
  ZoneSideState s;
  // All three numbers are drawn whatever the posture, so the random sequence advances by the same
  // amount in each case.
  const int stanceDraw = Random() % 100, bonusDraw = Random() % 100, x = Random() % 100;
  const bool flag = operationFlag > 0;
  switch (c) {
    case 0:
      // The limits are cumulative: of 100 draws, 75 give stance 2, 20 give stance 1 and 5 give
      // stance 0.
      s.stance = static_cast<int8_t>(stanceDraw <= 74 ? 2 : stanceDraw <= 94 ? 1 : 0);
      s.aggression = static_cast<int8_t>(flag ? (x <= 24 ? 0 : x <= 49 ? 1 : x <= 74 ? 2 : 3)
                                              : (x <= 9 ? 0 : x <= 49 ? 1 : x <= 89 ? 2 : 3));
      break;
    case 1:
    case 2:
      // Postures 1 and 2 share this split of 40, 35 and 25 in 100 for stances 2, 1 and 0.
      s.stance = static_cast<int8_t>(stanceDraw <= 39 ? 2 : stanceDraw <= 74 ? 1 : 0);
      s.aggression = static_cast<int8_t>(flag ? (x <= 32 ? 0 : x <= 66 ? 1 : 2)
                                              : (x <= 4 ? 0 : x <= 49 ? 1 : x <= 79 ? 2 : 3));
      break;
    case 3:
      s.stance = static_cast<int8_t>(stanceDraw <= 9 ? 2 : stanceDraw <= 49 ? 1 : 0);
      s.aggression = static_cast<int8_t>(flag ? (x <= 19 ? 0 : x <= 49 ? 1 : x <= 79 ? 2 : 3)
                                              : (x <= 49 ? 1 : x <= 69 ? 2 : x <= 89 ? 3 : 4));
      break;
    case 4:
      // Stance 2 cannot come up at posture 4; 80 draws in 100 give stance 0.
      s.stance = static_cast<int8_t>(stanceDraw <= 19 ? 1 : 0);
      s.aggression = static_cast<int8_t>(flag ? (x <= 24 ? 0 : x <= 49 ? 1 : x <= 74 ? 2 : 3)
                                              : (x <= 9 ? 1 : x <= 34 ? 2 : x <= 69 ? 3 : x <= 89 ? 4 : 5));
      break;
    default:
      s.stance = 0;
      s.aggression = 2;
      break;
  }
  // Cells go without their feature bonus only at posture 0 or 4, and there in 10 draws out of 100.
  s.bonusSwitch = static_cast<int8_t>((c == 0 || c == 4) && bonusDraw > 89 ? 0 : 1);
  return s;
}

ZoneSpread DrawZoneSpread() {
  ZoneSpread z;
  const int x = Random() % 100;
  // Wide spreads are rare: 10 comes up in 10 of 100 draws, 8 in 20, 6 in 30 and 4 in 40. A wider
  // spread lets chance outweigh the schedule more often.
  z.spread = x < 10 ? 10 : x < 30 ? 8 : x < 60 ? 6 : 4;
  // Five single points are dealt at random over left, right and middle, for example 2, 0 and 3,
  // which tilts the deployment to one part of the front.
  for (int i = 0; i < 5; ++i) ++z.weights[static_cast<size_t>(Random() % 3)];
  return z;
}

void InitialZoneScoring() {
  const AICommander& commander = TheCommander();
  // Must come before the cell loop, since FactsOf and the bonus switch read these draws. The
  // assignment replaces the whole state, including the bonus allowance.
  for (int s = 0; s < 2; ++s) ZoneSides[static_cast<size_t>(s)] = DrawZoneSide(BasePosture(s), commander.operationFlag);
  const ZoneSpread spread = DrawZoneSpread();
  const int aiSide = commander.aiSide;
  for (int i = 0; i < CellCount(); ++i) {
    ZoneCell& z = ZoneCells[static_cast<size_t>(i)];
    const int h = z.holder;
    if (!IsSide(h)) continue;
    const GridPos cell = CellOfIndex(i);
    // The other side's cells keep weight 0; the tilt toward a flank applies to the computer side
    // alone.
    int weight = 0;
    if (h == aiSide) {
      const GridPos& centre = commander.zoneCentre[static_cast<size_t>(h)];
      const int dir = AdvanceDirection(h);
      weight = centre.CellsLeftBeyond(cell, dir)    ? spread.weights[0]
               : centre.CellsRightBeyond(cell, dir) ? spread.weights[1]
                                                    : spread.weights[2];
    }
    const GridCell* grid = CellAt(cell);
    // Difficult ground starts 50 lower in every category. With spread 6 and weight 2, the base
    // then lies between -48 and -43.
    const int difficult = grid && grid->difficultAny ? 50 : 0;
    for (int k = 0; k < kZoneScoreCategories; ++k)
      z.scores[static_cast<size_t>(k)] = static_cast<int16_t>(Random() % spread.spread + weight - difficult);
    const CellFacts facts = FactsOf(z, cell, h);
    for (const ScheduleRow& row : kSchedule) {
      const int v = ConditionValue(row.condition, facts);
      // A condition that fails and a term of 0 both mean that the row adds nothing.
      if (v == 0) continue;
      for (int k = 0; k < kZoneScoreCategories; ++k) Add(z, k, v * row.row.amounts[static_cast<size_t>(k)]);
    }
    if (ZoneSides[static_cast<size_t>(h)].bonusSwitch && facts.features > 0) {
      // The count lives in three bits: the bonus never grows past what the
      // count can take back (ClearCellBonuses).
      const int bonus = std::min(facts.features + 2, 7);
      // The bonus is kept in bits 1 to 3 of the flags: 3 feature tiles give 5, stored as 10, and
      // from 5 tiles on it stays at 7. The other flag bits must be preserved.
      z.flags = (z.flags & ~(7 << 1)) | (bonus << 1);
      for (int k : {kZoneGeneral, kZoneClass6, kZoneClass2, kZoneClasses14To16}) Add(z, k, bonus);
    }
  }
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l)) {
    if (!l->position) continue;
    const GridPos& at = *l->position;
    if (IsSide(l->owner)) {
      // The holder is drawn by its own radii and the opponent by its radii for foreign locations.
      // Since AdjustZoneScores touches just the given side's cells, each side is pulled within its
      // own zone.
      const int h = l->owner, o = 1 - h;
      const LocationPull own = PullOf(BasePosture(h)), other = PullOf(BasePosture(o));
      AdjustRings(22, h, at, own.ownRadii, own.ownAmount);
      AdjustRings(22, o, at, other.otherRadii, other.otherAmount);
    } else {
      // A location without a holder attracts both sides as if the other one held it.
      for (int s = 0; s < 2; ++s) {
        const LocationPull pull = PullOf(BasePosture(s));
        AdjustRings(22, s, at, pull.otherRadii, pull.otherAmount);
      }
    }
  }
}

// --- Score changes -------------------------------------------------------------

void AdjustZoneScores(int category, int side, const GridPos& centre, int radius, int amount, int includeCentre) {
  // Radius 0 is the centre cell alone and radius r a square of 2r + 1 cells a side.
  if (!centre.HasCell() || radius < 0) return;
  for (int dr = -radius; dr <= radius; ++dr)
    for (int dc = -radius; dc <= radius; ++dc) {
      if (dc == 0 && dr == 0 && !includeCentre) continue;
      const int column = centre.column + dc, row = centre.row + dr;
      // Columns have to be checked before the index is formed, or a cell past the right edge would
      // wrap onto the start of the next row.
      if (column < 0 || column >= GridColumns || row < 0 || row >= GridRows) continue;
      const size_t index = static_cast<size_t>(row * GridColumns + column);
      if (index >= ZoneCells.size()) continue;
      ZoneCell& z = ZoneCells[index];
      if (z.holder != side) continue;
      AdjustCategory(z, category, amount);
      // Counts the plain amount once per call, even where AdjustCategory adds it to several scores
      // or to none.
      z.adjustTotal = static_cast<int16_t>(z.adjustTotal + amount);
    }
}

void UseZoneCell(ZoneCell& zone, const GridPos& position) {
  // Makes a chosen cell unattractive for the next choice. With 5 feature tiles and a bonus of 7,
  // class 5 loses 15, the general score 15 + 7 = 22 and the heavier categories 100. Any change
  // here must be matched in RestoreGunCell.
  const int a = UseAmount(FeatureCount(position));
  for (int k : {kZoneClass5, kZoneClass2, kZoneClass7And20, kZoneClass17}) Add(zone, k, -a);
  for (int k : {kZoneClasses11To13, kZoneClasses14To16, kZoneClasses8To10, kZoneClass18, kZoneClass19})
    Add(zone, k, -100);
  for (int k : {kZoneGeneral, kZoneClass6}) Add(zone, k, -(a + ZoneBonusCount(zone)));
}

void ClearCellBonuses(int side) {
  for (ZoneCell& z : ZoneCells) {
    if (z.holder != side) continue;
    // Wiping the count together with the scores makes a second call for the same side harmless:
    // the bonus then reads 0.
    const int bonus = ZoneBonusCount(z);
    Add(z, kZoneGeneral, -bonus);
    Add(z, kZoneClass6, -bonus);
    z.flags &= ~(7 << 1);
  }
}

// --- Objective choice ------------------------------------------------------------

int CommanderCellBonus(int dir, int e, int role, const GridPos& centre, const GridPos& cell, bool near) {
  // Orders outside 0 to 8, such as the 255 of a team without a group, leave the cell's own score
  // to decide.
  if (e < 0 || e > 8) return 0;
  const int d = cell.CellDistance(centre);
  // Order 3 favours ground that is not ahead of the centre: 2 cells away it is worth 20, or -20 if
  // ahead, and the gap stays wide with distance.
  if (e == 3) {
    const bool ahead = centre.TileAhead(cell, dir);
    if (d <= 2) return ahead ? -20 : 20;
    if (d <= 4) return ahead ? -30 : 10;
    return ahead ? -50 : 0;
  }
  // Order 7 wants cells close by and ahead; at 3 or 4 cells it settles for the depth band, and
  // beyond that the cell is strongly disfavoured.
  if (e == 7) {
    if (d > 4) return -40;
    if (d >= 3) return centre.CellInDepthBand(cell, dir) ? 10 : -20;
    return centre.TileAhead(cell, dir) ? 20 : -10;
  }
  // With few cells to choose from, the centre gains 50 and its neighbours stay neutral, while -100
  // all but rules out the rest.
  if (near) return d == 0 ? 50 : d == 1 ? 0 : -100;
  const int r = d > 2 ? -100 : 0;
  // A member's place beside the centre: the next cell that way, close cells
  // on that side within the band, then a little farther.
  const auto place = [d, r](bool next, bool band, bool toward) {
    // The tests run from best to worst. At distance 3 a cell within the band gets 10 on the wanted
    // side but -100 on the other; at distance 2 the same two cases give 20 and 0.
    if (d == 0) return 0;
    if (next) return 50;
    if (d <= 2 && band && toward) return 20;
    if (d > 3 || !band) return r;
    return toward ? 10 : r;
  };
  // Roles 0, 2, 3 and 4 each take one side of the centre, and role 1 stays around it, judged by
  // distance alone. SubPositionByDirection keeps the same assignment within a cell.
  switch (role) {
    case 0:
      return place(centre.IsBehindBy(cell, dir, 1), centre.CellInLateralBand(cell, dir), centre.TileAhead(cell, dir));
    case 1: return d == 0 ? 50 : d == 1 ? 20 : d == 2 ? 10 : d == 3 ? 0 : d == 4 ? -10 : -100;
    case 2:
      return place(centre.IsRightOfBy(cell, dir, 1), centre.CellInDepthBand(cell, dir), centre.TileOnLeft(cell, dir));
    case 3:
      return place(centre.IsLeftOfBy(cell, dir, 1), centre.CellInDepthBand(cell, dir), centre.TileOnRight(cell, dir));
    case 4:
      return place(centre.IsAheadBy(cell, dir, 1), centre.CellInLateralBand(cell, dir), centre.TileBehind(cell, dir));
    default: return 0;
  }
}

int SubPositionByClass(const GridPos& cell, int criterion) {
  // Without feature tiles there is nothing to seek or avoid, so no particular sub-position is
  // needed.
  if (FeatureCount(cell) == 0) return -1;
  // Vehicles and heavy weapons keep off feature tiles, the others seek them.
  const bool avoid = (criterion >= 7 && criterion <= 13) || (criterion >= 18 && criterion <= 20);
  // The first match wins, so the list is an order of preference: the middle, then 0, 4, 2, 6, then
  // the rest. Sub-position 7 is tried last, and -1 is the fallback when nothing fits.
  for (int p : {-1, 0, 4, 2, 6, 1, 3, 5})
    if ((cell.NeighbourFeatureValue(p) >= 0) != avoid) return p;
  return (cell.NeighbourFeatureValue(7) >= 0) != avoid ? 7 : -1;
}

int SubPositionByDirection(const GridPos& cell, int side, int criterion, int classGroup, int dir, int role,
                           const GridPos& centre) {
  const GridCell* grid = CellAt(cell);
  const bool validDir = dir >= 0 && dir <= 7;
  int t = 255;
  // In the centre cell itself the role decides which way to lean: with direction 2, role 0 aims at
  // 2, role 2 at 0, role 3 at 4 and role 4 at 6. From another cell the aim is toward the centre.
  if (cell.SameCell(centre) && centre.HasCell()) {
    if (validDir) {
      switch (role) {
        case 0: t = dir; break;
        case 2: t = (dir + 6) % 8; break;
        case 3: t = (dir + 2) % 8; break;
        case 4: t = (dir + 4) % 8; break;
        default: break;
      }
    }
  } else if (centre.HasCell()) {
    t = cell.DirectionTo(centre);
  }
  if (t > 7) t = 255;
  const int opposite = validDir ? (dir + 4) % 8 : 255;
  const int group = classGroup >= 0 && classGroup < kClassGroups ? classGroup : 0;
  // Wider than the test in SubPositionByClass: classes 14 to 16 are barred from feature tiles here
  // as well.
  const bool featureShy = criterion >= 7 && criterion <= 20 && criterion != 17;
  // Starts just below the -1000 of an excluded place, so that with all nine excluded the middle,
  // -1, is still chosen. Ties keep the earlier sub-position.
  int best = -1001, chosen = -1;
  for (int p = -1; p <= 7; ++p) {
    int m = 0;
    // The aimed sub-position gets 50 and those beside it 25, while the three away from the advance
    // lose 25. Adding 7 modulo 8 steps back by one, so direction 0 has 7 and 1 as neighbours.
    if (t != 255 && p == t) m = 50;
    else if (t != 255 && (p == (t + 7) % 8 || p == (t + 1) % 8)) m = 25;
    else if (opposite != 255 && (p == opposite || p == (opposite + 7) % 8 || p == (opposite + 1) % 8)) m = -25;
    int score;
    // The grid's arrays keep the middle, -1, at index 0.
    const int index = p + 1;
    if (!grid || grid->moveCost[index][group] == kImpassableCost || (grid->flagWord & kCellThreatSuppressed)) {
      score = -1000;
    } else if (cell.NeighbourFeatureValue(p) < 0) {
      // Less exposed ground scores higher: an exposure of 58 adds (128 - 58) / 7 = 10. A feature
      // tile counts a flat 15 for the classes that may use it.
      score = m + (128 - grid->exposure[index][group]) / 7;
    } else {
      score = featureShy ? -1000 : m + 15;
    }
    GridPos at(cell);
    at.SetSubPosition(p);
    // A place already taken by a unit of the same side is excluded; the loop stops as soon as that
    // is known.
    for (const TeamControl* c = FirstTeamControl(); c && score > -1000; c = c->nextAll)
      if (c->side == side && c->position && c->position->SameCell(at) && c->position->subPosition == p) score = -1000;
    if (score > best) {
      best = score;
      chosen = p;
    }
  }
  return chosen >= -1 && chosen <= 7 ? chosen : -1;
}

void ChooseObjectiveCell(TeamControl* teamControl, int criterion, int side, GridPos& out, int useCommander,
                         int spreadBias) {
  // The caller can tell failure by the missing cell: it stays that way when the side holds no cell
  // that scores above -1000.
  out.Invalidate();
  AICommander& commander = TheCommander();
  const bool weighted = useCommander != 0 && teamControl;
  int e = 255, role = 255, dir = 255;
  GridPos centre;
  bool near = false;
  if (weighted) {
    const int g = teamControl->commanderGroup;
    const bool grouped = IsSide(side) && g <= 4;
    // The group index has to be in range before it is used; otherwise the order stays 255 and the
    // commander's bonus is 0.
    if (grouped) {
      const AIGroup& group = commander.groups[static_cast<size_t>(kGroupsPerSide * side + g)];
      e = Unsigned(group.order);
      centre.Assign(&group.centre);
    }
    role = commander.RoleOfTeam(teamControl);
    dir = AdvanceDirection(side);
    const int held = IsSide(side) ? TheSectorTally().heldCells[side] : 0;
    // Set for a small zone: fewer than 15 held cells, or fewer than 20 under orders 4 to 8. The
    // count comes from the sector tally, so it reflects the last Build.
    near = !IsSide(side) || held < 15 || (e >= 4 && e <= 8 && held < 20);
  }
  const int category = ZoneCategoryOfClass(criterion);
  // A score of -1000 or less cannot win, and among equals the lowest index does.
  int best = -1000, winner = -1;
  for (int i = 0; i < CellCount(); ++i) {
    const ZoneCell& z = ZoneCells[static_cast<size_t>(i)];
    if (z.holder != side || !IsSide(side)) continue;
    int value = z.scores[static_cast<size_t>(category)];
    if (weighted) value += CommanderCellBonus(dir, e, role, centre, CellOfIndex(i), near);
    if (value > best) {
      best = value;
      winner = i;
    }
  }
  if (winner >= 0) out = CellOfIndex(winner);
  ZoneCell* z = winner >= 0 ? &ZoneCells[static_cast<size_t>(winner)] : nullptr;
  int sub = -1;
  // Free choices and orders 3 and 7 use the cell up at once and pick the place by class. The
  // remaining orders also look at the role and at the other units in the cell.
  if (z && (!weighted || e == 3 || e == 7)) {
    UseZoneCell(*z, out);
    if (!weighted) {
      // The flag limits the change to the surroundings to the first such choice of a cell.
      if (!(z->flags & kZoneObjectivePlaced)) {
        // Positive values push later choices away, negative ones draw them in. A bias of 2 with
        // aggression 3 gives n = 3, so the cell and its neighbours lose 3, the next ring 2 and the
        // third 1.
        const int n = spreadBias + ZoneSides[static_cast<size_t>(side)].aggression - 2;
        for (int r = 1; r <= n; ++r) AdjustZoneScores(22, side, out, r, -1, 1);
        for (int r = 1; r <= -n; ++r) AdjustZoneScores(22, side, out, r, 1, 1);
        z->flags |= kZoneObjectivePlaced;
      }
      sub = SubPositionByClass(out, criterion);
    } else {
      sub = SubPositionByClass(out, criterion);
    }
  } else {
    // In a small zone the cell keeps its scores, so that several teams can share it.
    if (z && !near) UseZoneCell(*z, out);
    if (!weighted) sub = SubPositionByClass(out, criterion);
    else sub = SubPositionByDirection(out, side, criterion, ClassGroupOfClass(criterion), dir, role, centre);
  }
  out.SetSubPosition(sub);
}

// --- Battle-start placement -------------------------------------------------------

namespace {

int LeaderRating(const TeamControl* c) { return c && c->team ? c->team->commandLevel : 0; }
bool HasValidPosition(const TeamControl* c) { return c->position && c->position->HasCell(); }
// An existing position object is reused, so pointers to it stay good while its contents change.
void SetPosition(TeamControl* c, const GridPos& cell) {
  if (!c->position) c->position = std::make_unique<GridPos>();
  c->position->Assign(&cell);
}
TeamControl* FirstSideTeam(int side) {
  for (TeamControl* c = FirstTeamControl(); c; c = c->nextAll)
    if (c->commandsTeam && c->side == side) return c;
  return nullptr;
}

// Command teams are drawn toward weakly led, low-morale teams.
void SupportPull(const TeamControl* c, int side) {
  const GridPos& at = *c->position;
  // A leader rating of 1 raises the command scores over 2 rings and a morale rating of 1 over 4.
  // Good ratings bring the radius to zero or below, and nothing happens.
  AdjustRings(17, side, at, 3 - LeaderRating(c), 1);
  const int morale = c->team ? BattleDataOps().attributeRating(c->team->menMorale) : 0;
  AdjustRings(17, side, at, 2 * (3 - morale), 1);
}

void BonusCheck(const GridPos& cell, int side) {
  const ZoneCell* z = ZoneAt(cell);
  if (!z || ZoneBonusCount(*z) == 0 || !IsSide(side)) return;
  ZoneSideState& s = ZoneSides[static_cast<size_t>(side)];
  // The allowance counts the teams that may land on bonus cells: drawn as 2, the first lowers it
  // to 1 and the second clears the side's bonuses. Drawn as 0 it drops below zero and skips the
  // clearing.
  if (s.bonusAllowance == 1) ClearCellBonuses(side);
  --s.bonusAllowance;
}

// A refused gun cell gets its scores back for the next attempt (the gun
// score only half of what it lost, so another cell is tried first).
void RestoreGunCell(const GridPos& cell) {
  ZoneCell* z = ZoneAt(cell);
  if (!z) return;
  // Repeats UseZoneCell's amounts with the sign turned round. The bonus count is still in the
  // flags, so the same value is given back.
  const int m = UseAmount(FeatureCount(cell));
  for (int k : {kZoneClass5, kZoneClass2, kZoneClass7And20, kZoneClass17}) Add(*z, k, m);
  for (int k : {kZoneClasses11To13, kZoneClasses8To10, kZoneClass18, kZoneClass19}) Add(*z, k, 100);
  Add(*z, kZoneClasses14To16, 50);
  for (int k : {kZoneGeneral, kZoneClass6}) Add(*z, k, m + ZoneBonusCount(*z));
}

void ChooseInto(TeamControl* c, int side, int flag) {
  GridPos cell;
  ChooseObjectiveCell(c, c->teamClass, side, cell, flag, LeaderRating(c));
  SetPosition(c, cell);
}

// Handles classes 14 to 16 that have no position yet. Each of up to ten cells is tried with a real
// placement, as a gun needs a field of fire that the scores do not show.
void PlaceGuns(int side) {
  for (TeamControl* c = FirstSideTeam(side); c; c = c->nextInSideTeams) {
    if (c->teamClass < 14 || c->teamClass > 16 || HasValidPosition(c)) continue;
    int flag = 0;
    for (int attempt = 1; attempt <= 10; ++attempt) {
      flag = TheCommander().HasGroupObjective(c) ? 1 : 0;
      GridPos cell;
      ChooseObjectiveCell(c, c->teamClass, side, cell, flag, LeaderRating(c));
      // Set before the trial, so after ten refusals the gun still has the last cell as its
      // position. That cell's scores are not restored, which the test below takes care of.
      SetPosition(c, cell);
      if (PlaceTeamAtCell(c, side, cell)) break;
      if (attempt < 10) RestoreGunCell(cell);
    }
    if (HasValidPosition(c) && flag == 0) {
      // Makes the 5 by 5 cells around the gun, without its own, better for class 6.
      // PlaceOtherTeams takes the same 2 points off again.
      AdjustZoneScores(6, side, *c->position, 2, 2, 0);
      SupportPull(c, side);
    }
  }
}

void PlaceOtherTeams(int side) {
  for (TeamControl* c = FirstSideTeam(side); c; c = c->nextInSideTeams) {
    // Guns and command teams have passes of their own before and after this one.
    if (c->teamClass >= 14 && c->teamClass <= 19) continue;
    const int flag = TheCommander().HasGroupObjective(c) ? 1 : 0;
    // A team that already has a position keeps it but still goes through the pull and the bonus
    // check below.
    if (!HasValidPosition(c)) ChooseInto(c, side, flag);
    if (!HasValidPosition(c)) continue;
    if (c->teamClass == 6 && flag == 0) {
      // The scout claims the guns' watch nearby: their field of fire no
      // longer keeps other teams away.
      for (TeamControl* gun = FirstSideTeam(side); gun; gun = gun->nextInSideTeams) {
        if (gun->teamClass < 14 || gun->teamClass > 16 || !(gun->state & kControlGunWatch) ||
            !HasValidPosition(gun) || gun->position->CellDistance(*c->position) > 2)
          continue;
        // The exact reverse of the change in PlaceGuns. Clearing the flag afterwards keeps a
        // second scout nearby from subtracting it again.
        AdjustZoneScores(6, side, *gun->position, 2, -2, 0);
        gun->state &= ~kControlGunWatch;
      }
    }
    if (flag == 0) SupportPull(c, side);
    BonusCheck(*c->position, side);
  }
}

// Runs after the other teams, because their SupportPull calls have raised the command scores by
// then.
void PlaceCommandTeams(int side) {
  for (TeamControl* c = FirstSideTeam(side); c; c = c->nextInSideTeams) {
    if (c->teamClass < 17 || c->teamClass > 19) continue;
    const int flag = TheCommander().HasGroupObjective(c) ? 1 : 0;
    if (!HasValidPosition(c)) ChooseInto(c, side, flag);
    if (!HasValidPosition(c)) continue;
    // Keeps command teams apart: a leader rating of 3 lowers the command scores over 6 rings
    // around the team.
    if (flag == 0) AdjustRings(17, side, *c->position, 2 * LeaderRating(c), -1);
    BonusCheck(*c->position, side);
  }
}

// The name of the side's objective group k: its text, the letter of the
// group in place of the text's eighth character.
std::string ObjectiveGroupName(int side, int k) {
  std::string name = ShellOps().resString(side == 0 ? 32303 : 32305);
  if (k == 0) return name;
  // Group 0 keeps the text unchanged, so letters run from B for group 1 to O for group 14. A text
  // of fewer than eight characters has the letter appended.
  const char letter = static_cast<char>('A' + k);
  if (name.size() >= 8) name[7] = letter;
  else name.push_back(letter);
  return name;
}

void PlaceObjectiveGroups(int side) {
  for (int k = 0; k < 15; ++k) {
    GridPos cell;
    // Class 1 reads the general category, and the bias of 2 cancels the 2 subtracted in
    // ChooseObjectiveCell, so the aggression alone sets how many rings are pushed off.
    ChooseObjectiveCell(nullptr, 1, side, cell, 0, 2);
    if (!cell.HasCell()) return;  // a side that holds no cell has no objectives
    BonusCheck(cell, side);
    TeamControl* group = CreateTeamControl(ObjectiveGroupName(side, k).c_str(), side, &cell, nullptr, 0, 1, 0);
    if (!group) continue;
    SetPosition(group, cell);
    GridCell_SetAllAlerts(side, cell, 3);
    group->sightFlags |= kSightObjectiveGroup;
  }
}

}  // namespace

// Tests a gun position by really moving the team there and counting the points it can see. On
// false the control's own position is left as it was.
bool PlaceTeamAtCell(TeamControl* teamControl, int side, const GridPos& cell) {
  Team* team = teamControl ? teamControl->team : nullptr;
  if (!team || !cell.HasCell() || cell.tileIndex < 0) return false;
  const BattleDataServices& data = BattleDataOps();
  if (data.orderTeamMove(team, cell.tileIndex, 5, 0) != 1) return false;
  // Where a gun here would have to fire: ahead of the side's advance, and
  // out to both flanks.
  const int dir = AdvanceDirection(side);
  static constexpr int kPoints[7][3] = {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {2, 2, 0}, {2, 0, 2}, {4, 2, 0}, {4, 0, 2}};
  std::vector<GridPos> points;
  for (const auto& [ahead, left, right] : kPoints) {
    GridPos p(cell);
    p.ShiftCellsAhead(dir, ahead);
    p.ShiftCellsLeft(dir, left);
    p.ShiftCellsRight(dir, right);
    // Points off the map are dropped and those falling on the same tile count once, so near an
    // edge fewer than seven may remain; four must still be in sight.
    if (!p.HasCell() || p.tileIndex < 0) continue;
    const bool seen = std::any_of(points.begin(), points.end(),
                                  [&](const GridPos& q) { return q.tileIndex == p.tileIndex; });
    if (!seen) points.push_back(p);
  }
  int inSight = 0;
  for (const GridPos& p : points)
    if (data.teamSeesPoint(team, p.tileIndex, p.subCell)) ++inSight;
  // The trial must not keep ground occupied, so it is vacated before either outcome is returned.
  data.vacateTeamCells(team);
  if (inSight <= 3) return false;
  GridPos at;
  // The place is read from the team itself, not from the cell that was asked for.
  at.SetTileIndex(team->position.tile, team->position.subCell);
  SetPosition(teamControl, at);
  return true;
}

void PlaceTeamsAndObjectives() {
  InitialZoneScoring();
  // Drawn only now, because InitialZoneScoring overwrites the whole side state. The chances are
  // 10, 50, 30 and 10 in 100 for 0, 1, 2 and 3.
  for (ZoneSideState& s : ZoneSides) {
    const int x = Random() % 100;
    s.bonusAllowance = static_cast<int8_t>(x < 10 ? 0 : x < 60 ? 1 : x < 90 ? 2 : 3);
  }
  // Guns choose first while the scores are fresh, the other teams then settle around them, and
  // command teams follow the pull both have left. Objective groups take what remains.
  for (int side = 0; side < 2; ++side) {
    PlaceGuns(side);
    PlaceOtherTeams(side);
    PlaceCommandTeams(side);
  }
  for (int side = 0; side < 2; ++side) PlaceObjectiveGroups(side);
}

// --- Sector tally ------------------------------------------------------------------

namespace {

// The sector of a cell held by x (0, 1; other: unheld) in the tally built
// for `side`: its lateral band and, for a held cell, its depth band; false
// when a band is undefined.
bool SectorOf(const GridPos& cell, int x, int side, int& l, int& d) {
  // The lateral band is measured along the advance of the side the tally is for, the depth band
  // along the holder's own advance. Unheld cells always have depth 0.
  const AICommander& commander = TheCommander();
  const GridPos& centre = commander.zoneCentre[static_cast<size_t>(IsSide(x) ? x : 2)];
  if (!centre.HasCell()) return false;
  l = centre.LateralZone(cell, AdvanceDirection(side));
  d = IsSide(x) ? centre.DepthZone(cell, AdvanceDirection(x)) : 0;
  return l <= 2 && d <= 2;
}

void CountCells(SectorTally& t, int side) {
  for (int i = 0; i < CellCount(); ++i) {
    const int x = ZoneCells[static_cast<size_t>(i)].holder;
    GridPos cell;
    cell.InitCellOnly(i % GridColumns, i / GridColumns);
    const GridCell* grid = CellAt(cell);
    int l = 0, d = 0;
    // A cell without a sector is left out altogether, so heldCells can be smaller than the number
    // of cells the side holds.
    if (!grid || !SectorOf(cell, x, side, l, d)) continue;
    const int features = FeatureCount(cell);
    int32_t* exposure;
    int32_t* moveCost;
    if (IsSide(x)) {
      ++t.heldCells[x];
      ++t.cells[l][d][x];
      t.features[l][d][x] += features;
      exposure = t.exposure[l][d][x];
      moveCost = t.moveCost[l][d][x];
    } else {
      ++t.unheldCells[l];
      t.unheldFeatures[l] += features;
      exposure = t.unheldExposure[l];
      moveCost = t.unheldMoveCost[l];
    }
    for (int g = 0; g < kClassGroups; ++g) {
      exposure[g] += grid->exposureMean[static_cast<size_t>(g)];
      moveCost[g] += grid->moveCostMean[static_cast<size_t>(g)];
    }
  }
}

// Sums of groups 0..3 and features become means over the sector's cells; a
// sector without cells has every mean 0.
void AverageSector(int32_t cells, int32_t* exposure, int32_t* moveCost, int32_t& features) {
  // Entry 4 is only set to zero here; AverageGroups fills it from the four means, so it has to run
  // afterwards. A sum of 37 over 5 cells becomes 7.
  for (int g = 0; g < 5; ++g) {
    exposure[g] = cells > 0 && g < 4 ? exposure[g] / cells : 0;
    moveCost[g] = cells > 0 && g < 4 ? moveCost[g] / cells : 0;
  }
  features = cells > 0 ? features / cells : 0;
}
void AverageCells(SectorTally& t) {
  for (int l = 0; l < 3; ++l) {
    for (int d = 0; d < 3; ++d)
      for (int x = 0; x < 2; ++x)
        AverageSector(t.cells[l][d][x], t.exposure[l][d][x], t.moveCost[l][d][x], t.features[l][d][x]);
    AverageSector(t.unheldCells[l], t.unheldExposure[l], t.unheldMoveCost[l], t.unheldFeatures[l]);
  }
}

void AverageGroups(SectorTally& t) {
  // A plain mean of the four class groups, each already averaged over its cells.
  const auto mean = [](int32_t* v) { v[4] = (v[0] + v[1] + v[2] + v[3]) / 4; };
  for (int l = 0; l < 3; ++l) {
    for (int d = 0; d < 3; ++d)
      for (int x = 0; x < 2; ++x) {
        mean(t.exposure[l][d][x]);
        mean(t.moveCost[l][d][x]);
      }
    mean(t.unheldExposure[l]);
    mean(t.unheldMoveCost[l]);
  }
}

void CountLocations(SectorTally& t, int side) {
  for (const BattleLocation* loc = NextBattleLocation(nullptr); loc; loc = NextBattleLocation(loc)) {
    if (!loc->position) continue;
    // The holder of the zone cell decides here, not the owner stored with the location.
    const int x = ZoneHolderOfCell(CellIndexOf(*loc->position));
    int l = 0, d = 0;
    if (!SectorOf(*loc->position, x, side, l, d)) continue;
    if (IsSide(x)) {
      ++t.locations[l][d][x];
      t.locationPoints[l][d][x] += loc->points;
    } else {
      ++t.unheldLocations[l];
      t.unheldLocationPoints[l] += loc->points;
    }
  }
}

bool Band(int v) { return v >= 0 && v <= 2; }
bool Entry(int k) { return k >= 0 && k <= 4; }

// The three shapes of query: per sector (an unheld cell's band for holder
// x other than 0 or 1), per lateral band (for unheld cells every cell of
// the band) and per depth band (for unheld cells the sum over all bands,
// from -1). Counts and sums add up; means are averaged over the sectors.
using SectorCounts = int32_t[3][3][2];
int32_t SectorCount(const SectorCounts& held, const int32_t (&unheld)[3], int l, int d, int x) {
  if (!Band(l) || !Band(d)) return -1;
  return IsSide(x) ? held[l][d][x] : unheld[l];
}
int32_t LateralCount(const SectorCounts& held, const int32_t (&unheld)[3], int l, int x) {
  if (!Band(l)) return -1;
  // For a held x the three depth bands are added up. For unheld it is the whole band: 4 unheld
  // cells with 3 of side 0 and 4 of side 1 give 11.
  int32_t sum = IsSide(x) ? 0 : unheld[l];
  for (int d = 0; d < 3; ++d) sum += IsSide(x) ? held[l][d][x] : held[l][d][0] + held[l][d][1];
  return sum;
}
int32_t DepthCount(const SectorCounts& held, const int32_t (&unheld)[3], int d, int x) {
  if (!Band(d)) return -1;
  int32_t sum = IsSide(x) ? 0 : -1;
  for (int l = 0; l < 3; ++l) sum += IsSide(x) ? held[l][d][x] : unheld[l];
  return sum;
}

using SectorMeans = int32_t[3][3][2][5];
using BandMeans = int32_t[3][5];
int32_t SectorMean(const SectorMeans& held, const BandMeans& unheld, int l, int d, int x, int k) {
  if (!Band(l) || !Band(d) || !Entry(k)) return -1;
  return IsSide(x) ? held[l][d][x][k] : unheld[l][k];
}
int32_t LateralMean(const SectorMeans& held, const BandMeans& unheld, int l, int x, int k) {
  if (!Band(l) || !Entry(k)) return -1;
  // Sectors weigh the same whatever their size, and an empty one counts as 0: means of 30, 0 and
  // 60 give 30.
  if (IsSide(x)) return (held[l][0][x][k] + held[l][1][x][k] + held[l][2][x][k]) / 3;
  int32_t sum = unheld[l][k];
  for (int d = 0; d < 3; ++d) sum += held[l][d][0][k] + held[l][d][1][k];
  return sum / 7;  // one unheld and six held sectors
}
int32_t DepthMean(const SectorMeans& held, const BandMeans& unheld, int d, int x, int k) {
  if (!Band(d) || !Entry(k)) return -1;
  if (IsSide(x)) return (held[0][d][x][k] + held[1][d][x][k] + held[2][d][x][k]) / 3;
  return (-1 + unheld[0][k] + unheld[1][k] + unheld[2][k]) / 3;
}

}  // namespace

void SectorTally::Build(int side) {
  // Cleared first, as the counting adds to what is there. The steps that follow must keep their
  // order: sums, means per sector, then the mean over the groups. For an invalid side the tally
  // stays empty and built is not set.
  Clear();
  if (!IsSide(side)) return;
  CountCells(*this, side);
  AverageCells(*this);
  AverageGroups(*this);
  CountLocations(*this, side);
  built = 1;
}

// In these queries l is the lateral band, d the depth band and x the holder, anything but 0 or 1
// meaning unheld. A band outside 0 to 2 returns -1, which callers must not add to a sum.
int32_t SectorTally::Cells(int l, int d, int x) const { return SectorCount(cells, unheldCells, l, d, x); }
int32_t SectorTally::LateralCells(int l, int x) const { return LateralCount(cells, unheldCells, l, x); }
int32_t SectorTally::DepthCells(int d, int x) const { return DepthCount(cells, unheldCells, d, x); }
// Entry k is a class group from 0 to 3, or 4 for the mean over them; other values return -1.
int32_t SectorTally::Exposure(int l, int d, int x, int k) const {
  return SectorMean(exposure, unheldExposure, l, d, x, k);
}
int32_t SectorTally::LateralExposure(int l, int x, int k) const {
  return LateralMean(exposure, unheldExposure, l, x, k);
}
int32_t SectorTally::DepthExposure(int d, int x, int k) const { return DepthMean(exposure, unheldExposure, d, x, k); }
int32_t SectorTally::MoveCost(int l, int d, int x, int k) const {
  return SectorMean(moveCost, unheldMoveCost, l, d, x, k);
}
int32_t SectorTally::LateralMoveCost(int l, int x, int k) const {
  return LateralMean(moveCost, unheldMoveCost, l, x, k);
}
int32_t SectorTally::DepthMoveCost(int d, int x, int k) const { return DepthMean(moveCost, unheldMoveCost, d, x, k); }
int32_t SectorTally::Locations(int l, int d, int x) const {
  return SectorCount(locations, unheldLocations, l, d, x);
}
int32_t SectorTally::LateralLocations(int l, int x) const { return LateralCount(locations, unheldLocations, l, x); }
int32_t SectorTally::LocationPoints(int l, int d, int x) const {
  return SectorCount(locationPoints, unheldLocationPoints, l, d, x);
}
int32_t SectorTally::LateralLocationPoints(int l, int x) const {
  return LateralCount(locationPoints, unheldLocationPoints, l, x);
}
int32_t SectorTally::DepthLocationPoints(int d, int x) const {
  return DepthCount(locationPoints, unheldLocationPoints, d, x);
}

}  // namespace hf4
