/*
 * Works out which grid cells see each other by standing real teams on them, and writes the result
 * as one file. GenerateVisibilityFile picks four test teams and takes each cell as viewer for four
 * light and heavy pairings; ComputeCellVisibility then walks outward in rings and TestCellPair
 * settles each pair by the cheapest rule that applies. The kCellUnseen marks in the grid's state
 * words belong to one viewer and one pairing and are wiped before the next. Rings must run from
 * near to far and pairings from light to heavy, because later decisions read the earlier results.
 */
#include "wargame/tasks/visibility_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/task_neighbours.h"

namespace hf4 {
namespace {

VisibilityStats g_stats;

bool IsHeavyKind(int32_t kind) { return kind >= 33 && kind <= 35; }

// Row-major number, also the bit position in every bitset: with 20 columns, column 3 of row 2 is
// cell 43.
int CellNumber(const GridPos& p) { return p.row * GridColumns + p.column; }

// Cell 43 is bit 3 of byte 5. Numbers outside the bitset are ignored, so callers need no range
// check of their own.
void PutBit(CellBitset& bits, int cell, bool set) {
  if (cell < 0 || static_cast<size_t>(cell) / 8 >= bits.size()) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (cell % 8));
  uint8_t& byte = bits[static_cast<size_t>(cell) / 8];
  byte = set ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

bool HasFeatures(const GridPos& cell) {
  GridPos centre;
  centre.InitCell(cell.column, cell.row, -1);
  return centre.CellFeatureMax() != -1;
}

// False for a cell off the grid as well, which is why IsShadowedCell asks CellAt separately.
bool Unseen(int column, int row) {
  const GridCell* cell = CellAt(column, row);
  return cell && (cell->stateWord & kCellUnseen);
}

int Sign(int v) { return (v > 0) - (v < 0); }

void Yield() { CombatOps().simulationYieldPoint(); }

// Where a test team stands once moved to one cell's tile facing one way:
// the move's answer, the team's point and stance (all the team line of
// sight reads of it). A generation run moves each test team to each cell
// and facing once, alone on the map, and keeps the answer; every pair test
// after that only stands the two teams on their kept points and looks.
struct TestPlacement {
  int8_t result = -1;  // -1: not moved there yet
  uint8_t stance = 0;
  MapPoint position;
};

// One slot per test team, cell and facing, indexed in that order. It holds the Team pointers it
// was built with, so those teams must outlive it.
class PlacementMemo {
 public:
  explicit PlacementMemo(const VisibilityTestTeams& teams)
      : teams_{teams.lightViewer, teams.heavyViewer, teams.lightTarget, teams.heavyTarget},
        places_(teams_.size() * GridCells.size() * 8) {}

  // Null means a team that is not one of the four or a cell off the grid. The direction is used as
  // an index unchecked and must be 0 to 7, which TestTeamsSeeAcross makes sure of.
  const TestPlacement* Place(Team* team, const GridPos& cell, int direction) {
    const auto which = std::find(teams_.begin(), teams_.end(), team);
    const int number = CellNumber(cell);
    if (which == teams_.end() || number < 0 || static_cast<size_t>(number) >= GridCells.size()) return nullptr;
    TestPlacement& p = places_[(static_cast<size_t>(which - teams_.begin()) * GridCells.size() +
                                static_cast<size_t>(number)) * 8 + static_cast<size_t>(direction)];
    if (p.result < 0) {
      team->facing = static_cast<uint8_t>(direction);
      GridPos at;
      at.InitCell(cell.column, cell.row, direction);
      const BattleDataServices& data = BattleDataOps();
      // A refused move is stored as 0, not left at -1, so the same hopeless placement is not tried
      // again for every later pair.
      p.result = data.orderTeamMove(team, at.tileIndex, 5, 0) == 1 ? 1 : 0;
      p.position = team->position;
      p.stance = team->stance;
      // Whatever the move occupied, kept or fallen back on, is given up:
      // the next move of either team finds the ground as the map has it.
      data.vacateTeamCells(team);
      ++g_stats.placements;
    }
    return &p;
  }

 private:
  std::array<Team*, 4> teams_;
  std::vector<TestPlacement> places_;
};

// Set only while a MemoScope lives. When null, TestTeamsSeeAcross moves the teams itself for each
// pair.
PlacementMemo* g_memo = nullptr;

// Ties g_memo to the run, so that each way out of GenerateVisibilityFile clears it. Copying is
// barred because g_memo points at the member of one particular object.
class MemoScope {
 public:
  explicit MemoScope(const VisibilityTestTeams& teams) : memo_(teams) { g_memo = &memo_; }
  ~MemoScope() { g_memo = nullptr; }
  MemoScope(const MemoScope&) = delete;
  MemoScope& operator=(const MemoScope&) = delete;

 private:
  PlacementMemo memo_;
};

bool SeeFromKeptPlacements(const GridPos& viewer, const GridPos& target, int d, Team* viewerTeam,
                           Team* targetTeam) {
  const TestPlacement* v = g_memo->Place(viewerTeam, viewer, d);
  if (!v || v->result != 1) return false;
  const TestPlacement* t = g_memo->Place(targetTeam, target, (d + 4) % 8);
  if (!t || t->result != 1) return false;
  // A remembered placement moves nothing, so both teams may still carry the point and stance of
  // another pair. They have to be written back before the line of sight is asked for.
  viewerTeam->position = v->position;
  viewerTeam->stance = v->stance;
  targetTeam->position = t->position;
  targetTeam->stance = t->stance;
  int16_t first = -1, end = -1;
  return BattleDataOps().teamLineOfSight(viewerTeam, targetTeam, first, end) != 0;
}

}  // namespace

VisibilityStats& VisibilityGenerationStats() { return g_stats; }

// Side 0 supplies the viewers and side 1 the targets, in each case the first light and the first
// heavy team of the roster. If one of the four is missing the result is false, though the others
// may already be filled in.
bool FindVisibilityTestTeams(VisibilityTestTeams& teams) {
  teams = VisibilityTestTeams{};
  for (int side = 0; side < 2; ++side) {
    Team*& light = side == 0 ? teams.lightViewer : teams.lightTarget;
    Team*& heavy = side == 0 ? teams.heavyViewer : teams.heavyTarget;
    // The walk ends at the first free slot, or at the roster's end.
    for (int i = 0;; ++i) {
      Team* team = BattleDataOps().team(side, i);
      if (!team || team->kind == -1) break;
      if (IsHeavyKind(team->kind)) {
        if (!heavy) heavy = team;
      } else if (!light) {
        light = team;
      }
    }
  }
  return teams.lightViewer && teams.heavyViewer && teams.lightTarget && teams.heavyTarget;
}

std::string VisibilityProgressText(int row, int column) {
  const MapHeader& map = BattleDataOps().map();
  char text[96];
  // Rows and columns are coarse cells of three tiles. On a map of 60 by 30 tiles, row 2, column 4
  // gives 60 * 2 / 3 + 4 = 44 out of 30 * 20 / 3 = 200.
  std::snprintf(text, sizeof text, "Row %d, Column %d - %d out of %d", row, column, map.columns * row / 3 + column,
                map.rows * (map.columns / 3) / 3);
  return text;
}

bool GenerateVisibilityFile(std::string_view path) {
  g_stats = VisibilityStats{};
  VisibilityTestTeams t;
  if (!FindVisibilityTestTeams(t)) return false;
  // All bitsets are emptied before the walk, not viewer by viewer, since an earlier viewer already
  // writes mirrored bits into the sets of cells still to come.
  for (GridCell& cell : GridCells)
    for (CellBitset& bits : cell.visibility) bits = NewCellBitset();
  const MemoScope memo(t);
  for (int row = 0; row < GridRows; ++row) {
    Yield();
    for (int column = 0; column < GridColumns; ++column) {
      GridPos v;
      v.InitCellOnly(column, row);
      GridCell& cell = *CellAt(column, row);
      // In a cell with features the light team stands in for the heavy one; the results still go
      // into the heavy viewer's sets 2 and 3.
      Team* heavyViewer = HasFeatures(v) ? t.lightViewer : t.heavyViewer;
      // The set index is 2 * a + b, with a for a heavy viewer and b for a heavy target. This order
      // matters: SeenAtLighterPairing reads set 0 for the later pairings, and sets 1 and 2 for the
      // last.
      ComputeCellVisibility(v, cell.visibility[0], 0, 0, t.lightViewer, t.lightTarget, t.lightTarget);
      ComputeCellVisibility(v, cell.visibility[1], 0, 1, t.lightViewer, t.heavyTarget, t.lightTarget);
      ComputeCellVisibility(v, cell.visibility[2], 1, 0, heavyViewer, t.lightTarget, t.lightTarget);
      ComputeCellVisibility(v, cell.visibility[3], 1, 1, heavyViewer, t.heavyTarget, t.lightTarget);
    }
  }
  Yield();
  // The whole file is made before anything on disk changes.
  std::vector<uint8_t> bytes;
  bytes.reserve(GridCells.size() * 4 * static_cast<size_t>(CellBitsetBytes()));
  for (const GridCell& cell : GridCells)
    for (const CellBitset& bits : cell.visibility) bytes.insert(bytes.end(), bits.begin(), bits.end());
  const std::string name(path);
  const std::string kept = name + ".old";
  // The contents are not used, only whether the read worked: with no readable file at the path,
  // the copy is skipped and the write goes ahead.
  std::vector<uint8_t> old;
  // The file it replaces is kept; without that copy nothing is replaced.
  if (ShellOps().readWholeFile(name.c_str(), old) && !ShellOps().copyFile(name.c_str(), kept.c_str())) return false;
  const bool written = ShellOps().writeFileAtomic(name.c_str(), bytes.data(), bytes.size());
  Yield();
  return written;
}

void ComputeCellVisibility(const GridPos& viewer, CellBitset& bitset, int a, int b, Team* viewerTeam,
                           Team* targetTeam, Team* featureTargetTeam) {
  for (GridCell& cell : GridCells) cell.stateWord &= ~kCellUnseen;
  const int column = viewer.column, row = viewer.row;
  // The distance to the farthest edge, so the rings cover the whole grid. On a 20 by 10 grid a
  // viewer at column 2, row 5 needs max(5, 2, 4, 17) = 17 rings.
  const int reach = std::max({row, column, GridRows - 1 - row, GridColumns - 1 - column});
  PutBit(bitset, CellNumber(viewer), true);
  const auto visit = [&](int x, int y) {
    if (!CellAt(x, y)) return;
    GridPos other;
    other.InitCellOnly(x, y);
    TestCellPair(bitset, viewer, other, a, b, viewerTeam, HasFeatures(other) ? featureTargetTeam : targetTeam);
  };
  // Ring h is finished before ring h + 1 starts, because IsShadowedCell judges a cell by the marks
  // of its neighbours one ring further in.
  for (int h = 1; h <= reach; ++h) {
    for (int x = column - h; x <= column + h; ++x) {
      visit(x, row - h);
      visit(x, row + h);
    }
    // One row shorter at either end, as the corners were already visited with the top and bottom
    // rows.
    for (int y = row - h + 1; y <= row + h - 1; ++y) {
      visit(column - h, y);
      visit(column + h, y);
    }
  }
  ShellOps().drawCalcProgress(VisibilityProgressText(row, column).c_str());
  Yield();
}

bool TestCellPair(CellBitset& bitset, const GridPos& viewer, const GridPos& other, int a, int b, Team* viewerTeam,
                  Team* targetTeam) {
  ++g_stats.pairs;
  // Only a positive answer is mirrored. A pair that failed from one end is tried again when the
  // other cell is the viewer, so success from either end sets the bits for both.
  if (BitsetHas(bitset, CellNumber(other))) {
    ++g_stats.mirrored;
    return true;
  }
  // Neighbouring cells count as seen without a test, even where a team could not be placed.
  if (viewer.CellDistance(other) <= 1) {
    ++g_stats.neighbours;
  } else if (SeenAtLighterPairing(viewer, other, a, b)) {
    ++g_stats.lighter;
  } else if (IsShadowedCell(viewer, other)) {
    ++g_stats.shadowed;
    if (GridCell* cell = CellAt(other)) cell->stateWord |= kCellUnseen;
    return false;
  } else {
    ++g_stats.tested;
    if (!TestTeamsSeeAcross(viewer, other, viewerTeam, targetTeam)) {
      if (GridCell* cell = CellAt(other)) cell->stateWord |= kCellUnseen;
      return false;
    }
  }
  SetVisibilityBits(viewer, other, true, a, b);
  return true;
}

// Whatever a lighter pairing sees, a heavier one is taken to see too. Pairing 0/0 has nothing
// lighter; 1/1 also looks at 0/1 and 1/0.
bool SeenAtLighterPairing(const GridPos& viewer, const GridPos& target, int a, int b) {
  if (a == 0 && b == 0) return false;
  const GridCell* cell = CellAt(viewer);
  if (!cell) return false;
  const int t = CellNumber(target);
  if (BitsetHas(cell->visibility[0], t)) return true;
  return a == 1 && b == 1 && (BitsetHas(cell->visibility[1], t) || BitsetHas(cell->visibility[2], t));
}

// A cell is shadowed when its neighbours toward the viewer are all marked unseen. From viewer
// (5,5), target (8,5) depends on (7,5) alone, while (8,6) depends on (7,6) and (7,5), and one
// unmarked cell of the two is enough to have it tested.
bool IsShadowedCell(const GridPos& viewer, const GridPos& target) {
  if (viewer.CellDistance(target) <= 1) return false;
  const int dc = viewer.column - target.column, dr = viewer.row - target.row;
  const int sc = Sign(dc), sr = Sign(dr);
  const int tc = target.column, tr = target.row;
  int near[2][2] = {{tc + sc, tr + sr}, {-1, -1}};
  int count = 1;
  if (std::abs(dc) == std::abs(dr)) {
    // The diagonal neighbour alone.
  } else if (dc == 0) {
    near[0][0] = tc;
  } else if (dr == 0) {
    near[0][1] = tr;
  } else if (std::abs(dc) < std::abs(dr)) {
    near[0][0] = tc;
    near[0][1] = tr + sr;
    near[1][0] = tc + sc;
    near[1][1] = tr + sr;
    count = 2;
  } else {
    near[0][0] = tc + sc;
    near[0][1] = tr;
    near[1][0] = tc + sc;
    near[1][1] = tr + sr;
    count = 2;
  }
  for (int i = 0; i < count; ++i)
    if (CellAt(near[i][0], near[i][1]) && !Unseen(near[i][0], near[i][1])) return false;
  return true;
}

// The target faces back at the viewer: direction 1 on one side means 5 on the other. Without a
// memo both teams are really moved, and each exit after a successful move vacates what was
// occupied, so the next pair finds the ground free.
bool TestTeamsSeeAcross(const GridPos& viewer, const GridPos& target, Team* viewerTeam, Team* targetTeam) {
  if (!viewerTeam || !targetTeam) return false;
  GridPos v, t;
  v.InitCellOnly(viewer.column, viewer.row);
  t.InitCellOnly(target.column, target.row);
  const int d = v.DirectionTo(t);
  if (d < 0 || d > 7) return false;
  if (g_memo) return SeeFromKeptPlacements(viewer, target, d, viewerTeam, targetTeam);
  viewerTeam->facing = static_cast<uint8_t>(d);
  targetTeam->facing = static_cast<uint8_t>((d + 4) % 8);
  // The two tiles of the cells that face each other.
  v.InitCell(viewer.column, viewer.row, d);
  t.InitCell(target.column, target.row, (d + 4) % 8);
  const BattleDataServices& data = BattleDataOps();
  if (data.orderTeamMove(viewerTeam, v.tileIndex, 5, 0) != 1) return false;
  if (data.orderTeamMove(targetTeam, t.tileIndex, 5, 0) != 1) {
    data.vacateTeamCells(viewerTeam);
    return false;
  }
  int16_t first = -1, end = -1;
  const bool seen = data.teamLineOfSight(viewerTeam, targetTeam, first, end) != 0;
  data.vacateTeamCells(viewerTeam);
  data.vacateTeamCells(targetTeam);
  return seen;
}

void SetVisibilityBits(const GridPos& viewer, const GridPos& target, bool set, int a, int b) {
  GridCell* v = CellAt(viewer);
  GridCell* t = CellAt(target);
  if (!v || !t || a < 0 || a > 1 || b < 0 || b > 1) return;
  PutBit(v->visibility[static_cast<size_t>(2 * a + b)], CellNumber(target), set);
  // The roles swap for the way back: a light viewer seeing a heavy target sets bit sets 1 here and
  // 2 at the target.
  PutBit(t->visibility[static_cast<size_t>(2 * b + a)], CellNumber(viewer), set);
}

}  // namespace hf4
