// Where a side's command groups stand and go under its first plan: the
// plan's main target sector on the 3 x 3 sector grid, a sector of the own
// zone for each group, then an anchor cell in the own zone for every group
// and an objective cell for the groups 0..3 whose order leads somewhere.
// Bands and sides keep "none" as 255 in the working sectors; a band outside
// 0..2 is read as the middle band.
#include <algorithm>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/sector_figures.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

namespace {

constexpr int kNone = 255;
constexpr int kMain = GroupSectors::kMain;

bool IsSide(int side) { return side == 0 || side == 1; }
size_t At(int i) { return static_cast<size_t>(i); }
int Band(int b) { return b >= 0 && b <= 2 ? b : 1; }
// Swaps the two flanks and leaves everything else alone, so the middle band 1 and "none" come back
// unchanged; a plan whose main lateral is 1 therefore gets no opposite flank from it.
int Mirror(int e) { return e == 0 ? 2 : e == 2 ? 0 : e; }
// Stops at 2, the rear band. A "none" of 255 would also come out as 2, which is why callers pass a
// depth already within 0..2.
int Deeper(int d) { return std::min(d + 1, 2); }
// The cast through uint8_t turns a negative order into a large number (-1 reads as 255), so it
// lands in the default branches instead of matching a low order.
int Order(const AIGroup& g) { return static_cast<uint8_t>(g.order); }

void Set(GroupSectors& s, int k, int lateral, int depth, int side) {
  s.lateral[At(k)] = static_cast<uint8_t>(lateral);
  s.depth[At(k)] = static_cast<uint8_t>(depth);
  s.side[At(k)] = static_cast<uint8_t>(side);
}

// The main target: the unheld cells of a lateral band.
void Unheld(GroupSectors& s, int lateral) { Set(s, kMain, lateral, kNone, kNone); }

// The fall-back target of lateral band e: its unheld cells when there are
// enough, else the enemy's cells in the band's first depth band that holds some.
void FallBack(const SectorFigures& f, GroupSectors& s, int o, int e) {
  // Three unheld cells are enough to settle on them; below that the target moves to the zone of
  // side o.
  if (f.U(e) >= 3) return Unheld(s, e);
  int depth = 0;
  // Depth 1 is also the answer when no band holds 3 cells. Counts 2, 1, 5 from front to rear give
  // depth 2; counts 2, 1, 2 give depth 1.
  if (f.C(e, 0, o) <= 2) depth = f.C(e, 1, o) > 2 || f.C(e, 2, o) < 3 ? 1 : 2;
  Set(s, kMain, e, depth, o);
}

// The depth band of the enemy's cells in lateral band e a direct attack
// aims at (plan kinds 14..17).
int AttackDepth(const SectorFigures& f, int o, int e, int p, bool rearNeedsPosture) {
  // The first three tests ask for enough cells, enough posture and a large enough P value
  // together. With p = 1 and counts 4, 3, 0 the front band fails on p > 1, so the middle band is
  // taken if its P is 51 or more.
  if (f.C(e, 0, o) > 2 && p > 1 && f.P(e, 0, o) > 0) return 0;
  if (f.C(e, 1, o) >= 3 && p >= 1 && f.P(e, 1, o) >= 51) return 1;
  if (f.C(e, 2, o) > 2 && (!rearNeedsPosture || p > 0) && f.P(e, 2, o) > 50) return 2;
  // When no band passes in full, the cell counts alone decide: the front band with 3 cells, then
  // the rear band if the middle has fewer than 3, otherwise the middle band.
  if (f.C(e, 0, o) > 2) return 0;
  return f.C(e, 1, o) < 3 && f.C(e, 2, o) > 2 ? 2 : 1;
}

// The own sector of lowest X / 10 + 5d - 2 (locations) among those where the
// side holds 3 cells or more, depth bands outer; only values below 100 win.
// `deepLocations` counts the locations from the sector's depth band back.
bool BestOwnSector(const SectorFigures& f, int s, bool deepLocations, int& lateral, int& depth) {
  int best = 100;
  bool found = false;
  for (int d = 0; d < 3; ++d)
    for (int l = 0; l < 3; ++l) {
      if (f.C(l, d, s) < 3) continue;
      int locations = f.N(l, d, s);
      if (deepLocations)
        for (int e = d + 1; e < 3; ++e) locations += f.N(l, e, s);
      // Lower is better: locations pull the value down and each band of depth adds 5. X = 240,
      // depth 1 and 3 locations give 24 + 5 - 6 = 23. The strict comparison below leaves a tie
      // with the sector scanned first, so front bands and low laterals win ties.
      const int value = f.X(l, d, s) / 10 + 5 * d - 2 * locations;
      if (value < best) {
        best = value;
        lateral = l;
        depth = d;
        found = true;
      }
    }
  // On false, lateral and depth are left untouched, so the caller has to supply its own default.
  return found;
}

// Groups 1..3 split into the main body and the held-back groups, each in order.
struct Split {
  int main[3], held[3];
  int mains = 0, helds = 0;
};
// The two lists together always hold exactly the three groups 1..3. Groups 0 and 4 never appear in
// them and are placed separately by each plan kind.
Split SplitGroups(const AIGroup* g) {
  Split split{};
  for (int k = 1; k <= 3; ++k) {
    if (g[k].held) split.held[split.helds++] = k;
    else split.main[split.mains++] = k;
  }
  return split;
}

// Sector value of a ranked lateral band at depth c (kinds 1, 6, 7, 9).
int RankValue(const SectorFigures& f, int s, int l, int c) {
  const int v = f.X(l, c, s) / 10 - 2 * f.N(l, c, s);
  return v > 100 ? 99 : v;
}

// A cell of the grid by index with its centre tile.
GridPos CellByIndex(int index) {
  GridPos cell;
  // Undoes index = row * GridColumns + column, the numbering that the zone lookups by cell index
  // share.
  cell.InitCell(index % GridColumns, index / GridColumns, -1);
  return cell;
}

// The cost that keeps later groups away from an earlier group's centre.
int SpreadPenalty(int cells) {
  // Indexed by distance in cells; from 7 cells on there is no charge. At 0 or 1 cells the 256
  // outweighs the 128 charged for leaving the sector, so with other costs equal a group leaves its
  // sector rather than stand next to an earlier one. At 2 cells the two charges are equal.
  static constexpr int kPenalty[7] = {256, 256, 128, 97, 64, 33, 13};
  return cells >= 0 && cells <= 6 ? kPenalty[cells] : 0;
}

// Narrows a sector with 3 or fewer cells of the side to the middle bands.
void WidenThinSector(const SectorFigures& f, int x, int& l, int& d) {
  if (f.C(l, d, x) > 3) return;
  // a is the middle lateral at the same depth, b the same lateral at middle depth, and the fuller
  // one wins, with ties going to the depth move. For sector (0, 2), a = 5 and b = 4 give (1, 2),
  // while a = b = 5 gives (0, 1). If both are thin the centre sector is taken without looking at
  // its count.
  const int a = f.C(1, d, x), b = f.C(l, 1, x);
  if (a <= 3 && b <= 3) l = d = 1;
  else if (b >= a) d = 1;
  else l = 1;
}

}  // namespace

int GroupClassGroup(const AIGroup& group) {
  // The lowest class group present wins, so a mixed group is judged by that one alone when its
  // objective position is chosen.
  for (int w = 1; w <= 3; ++w)
    if (group.classPresent[At(w)]) return w;
  return 0;
}

// Returns a position from -1 upward, or -2 when the cell or class group is invalid or no slot is
// passable. Since -1 is a real position, callers must test for less than -1, not for a negative
// result.
int CheapestCellPosition(int column, int row, int classGroup) {
  const GridCell* cell = CellAt(column, row);
  if (!cell || classGroup < 0 || classGroup >= kClassGroups) return -2;
  int best = -2;
  int32_t bestCost = 0;
  for (int slot = 0; slot < kCellPositions; ++slot) {
    const int32_t move = cell->moveCost[slot][classGroup];
    // Impassable slots are dropped before exposure is added, because the marker value must not
    // enter the sum as if it were a cost.
    if (move == kImpassableCost) continue;
    const int32_t cost = move + cell->exposure[slot][classGroup];
    if (best == -2 || cost < bestCost) {
      // Slots are numbered one above positions: slot 0 is position -1. On equal cost the lower
      // slot stays.
      best = slot - 1;
      bestCost = cost;
    }
  }
  return best;
}

void AICommander::ChooseGroupSectors(int side, int other) {
  // Only the side the commander leads places its groups: its groups are
  // the ones that step, and the battle-start placement weighs the group
  // objectives of its teams alone.
  if (!IsSide(side) || !IsSide(other) || side != aiSide) return;
  // The four steps share this one local record and must run in this order. The plan step reads the
  // main sector and may fill in its lateral band, the anchor step narrows the group sectors, and
  // the objective step reads both and measures order 2 from the fresh anchors.
  GroupSectors sectors;
  ChooseMainSector(side, other, sectors);
  ChooseGroupSectorsByPlan(side, other, sectors);
  PlaceGroupAnchors(side, sectors);
  PlaceGroupObjectives(side, other, sectors);
}

// Writes only the kMain entry. Plan kinds 0..8 pick a sector of the own side, kinds 9..17 one of
// the enemy's or the unheld cells, and an unknown kind leaves the target at "none" throughout.
void AICommander::ChooseMainSector(int side, int other, GroupSectors& sectors) {
  if (!IsSide(side)) return;
  const SectorFigures f{TheSectorTally()};
  const int s = side, o = other;
  const int p = static_cast<uint8_t>(posture[At(side)]);
  GroupSectors& m = sectors;
  Set(m, kMain, 1, kNone, s);
  // Searches from the front twice, first for a band with 3 cells, then for one with any. Counts 1,
  // 0, 4 give depth 2, counts 1, 0, 2 give depth 0, and an empty zone gives the middle band.
  const auto firstDepth = [&](auto cells) {
    for (int d = 0; d < 3; ++d)
      if (cells(d) >= 3) return d;
    for (int d = 0; d < 3; ++d)
      if (cells(d) >= 1) return d;
    return 1;
  };
  switch (static_cast<uint8_t>(planKind[At(side)])) {
    case 0:
    case 8:
      Set(m, kMain, 1, 1, s);
      break;
    case 1:
    case 7:
      // The lateral band stays "none" here because ChooseGroupSectorsByPlan ranks the laterals for
      // kinds 1, 6, 7 and 9 and writes the best one back.
      Set(m, kMain, kNone, firstDepth([&](int d) { return f.DC(d, s); }), s);
      break;
    case 2:
    case 3:
    case 5: {
      int l = 1, d = 1;
      // Kind 5 also counts the locations behind each sector, which favours sectors that cover more
      // of them. Without a qualifying sector the centre one is used.
      if (!BestOwnSector(f, s, planKind[At(side)] == 5, l, d)) l = d = 1;
      Set(m, kMain, l, d, s);
      break;
    }
    case 4: {
      int e = 1, best = 0;
      // A flag instead of a starting limit of 100 lets a lateral band win at any value, as long as
      // it holds 3 cells. If none does, the middle band stays.
      bool found = false;
      for (int l = 0; l < 3; ++l) {
        if (f.LC(l, s) < 3) continue;
        const int v = f.LX(l, s) / 10 - 2 * f.LN(l, s);
        if (!found || v < best) {
          found = true;
          best = v;
          e = l;
        }
      }
      Set(m, kMain, e, firstDepth([&](int d) { return f.C(e, d, s); }), s);
      break;
    }
    case 6: {
      int depth = 2;
      if (f.DC(2, s) < 3 && f.DP(2, s) < 100) {
        depth = 1;
      } else {
        // Compares the growth of DX from middle to rear (a) with that from front to middle (b). DX
        // of 100, 150, 300 gives a = 15 and b = 5, so the middle band is chosen; 100, 300, 350
        // gives a = 5 and b = 20, so the rear band stays.
        const int a = (f.DX(2, s) - f.DX(1, s)) / 10, b = (f.DX(1, s) - f.DX(0, s)) / 10;
        if (b < a || (b == a && f.DP(1, s) > 0)) depth = 1;
      }
      Set(m, kMain, kNone, depth, s);
      break;
    }
    case 9:
      if (f.UAll() >= 3 && p >= 2 && f.DPAll() >= 101) Set(m, kMain, kNone, kNone, kNone);
      else Set(m, kMain, kNone, (f.DC(0, o) >= 3 && p >= 1 && f.DP(0, o) > 100) || f.DC(1, o) < 3 ? 0 : 1, o);
      break;
    case 10:
    case 11:
      // The posture p gates the choices: unheld cells need 2, the enemy's front band 1, and the
      // enemy's middle band is tried only at 0. Whatever fails these tests goes to FallBack, which
      // ignores posture.
      if (f.U(1) >= 3 && p >= 2 && f.UP(1) >= 51) Unheld(m, 1);
      else if (f.C(1, 0, o) >= 3 && p >= 1 && f.P(1, 0, o) >= 51) Set(m, kMain, 1, 0, o);
      else if (f.C(1, 1, o) >= 3 && p == 0 && f.P(1, 1, o) >= 51) Set(m, kMain, 1, 1, o);
      else FallBack(f, m, o, 1);
      break;
    case 12:
    case 13: {
      // Rates a flank, lower being better; 100 marks one that does not qualify. LN = 4, LX = 200,
      // UX = 100 and UN = 3 give 8 + 20 + 10 + 6 = 44. Equal ratings, including 100 on both
      // flanks, send the attack to the middle band.
      const auto h = [&](int b) {
        return f.U(b) >= 1 && f.LC(b, o) >= 3 ? 2 * f.LN(b, o) + f.LX(b, o) / 10 + f.UX(b) / 10 + 2 * f.UN(b) : 100;
      };
      const int h0 = h(0), h2 = h(2);
      const int e = h0 < h2 ? 0 : h2 < h0 ? 2 : 1;
      if (f.U(e) >= 3 && p >= 2 && f.UP(e) >= 51) Unheld(m, e);
      else if (f.C(e, 0, o) >= 3 && p >= 1 && f.P(e, 0, o) >= 51) Set(m, kMain, e, 0, o);
      else if (f.C(e, 1, o) >= 3 && f.P(e, 1, o) >= 51) Set(m, kMain, e, 1, o);
      else FallBack(f, m, o, e);
      break;
    }
    case 14:
    case 15:
    case 16: {
      const auto k = [&](int b) { return f.LC(b, o) >= 3 ? f.LX(b, o) / 10 + 2 * f.LN(b, o) : 100; };
      const int k0 = k(0), k2 = k(2);
      const int e = k0 < k2 ? 0 : k2 < k0 ? 2 : 1;
      // With false the rear band may be chosen at posture 0 as well; kind 17 passes true and so
      // needs a posture above 0 for it.
      Set(m, kMain, e, AttackDepth(f, o, e, p, false), o);
      break;
    }
    case 17:
      Set(m, kMain, 1, AttackDepth(f, o, 1, p, true), o);
      break;
    default:
      Set(m, kMain, kNone, kNone, kNone);
      break;
  }
}

void AICommander::ChooseGroupSectorsByPlan(int side, int /*other*/, GroupSectors& sectors) {
  if (!IsSide(side)) return;
  const SectorFigures f{TheSectorTally()};
  const int s = side;
  const AIGroup* g = &groups[At(kGroupsPerSide * side)];
  // Holds only for a count of exactly 1; with 0 or with 2 and more, group 0 stays level with the
  // others.
  const bool m = ordersSevenCount[At(side)] == 1;
  const Split split = SplitGroups(g);
  const int kind = static_cast<uint8_t>(planKind[At(side)]);
  const int mainLateral = sectors.lateral[kMain], mainDepth = sectors.depth[kMain];
  const auto own = [&](int k, int lateral, int depth) { Set(sectors, k, lateral, depth, s); };
  // Group 0 stands one band further forward when it got order 7.
  const auto front = [&](int depth) { return m && depth > 0 ? depth - 1 : depth; };
  switch (kind) {
    case 1:
    case 6:
    case 7:
    case 9: {
      // For kind 9 the main depth is a band of the enemy's zone or "none", so it says nothing
      // about the own zone and the own bands are fixed at 0 and 1.
      const int c = kind == 9 ? 0 : Band(mainDepth);
      const int c2 = kind == 9 ? 1 : Deeper(c);
      int ranked[3], count = 0;
      // Asks for 3 cells if some lateral has them, else for 1. With counts 3, 2, 0 only lateral 0
      // is ranked and the thin one drops out.
      const int least = [&] {
        for (int l = 0; l < 3; ++l)
          if (f.C(l, c, s) >= 3) return 3;
        return 1;
      }();
      for (int l = 0; l < 3; ++l)
        if (f.C(l, c, s) >= least) ranked[count++] = l;
      std::stable_sort(ranked, ranked + count,
                       [&](int a, int b) { return RankValue(f, s, a, c) < RankValue(f, s, b, c); });
      int best = 1, second = 1, rest = 1;
      if (count >= 1) best = second = rest = ranked[0];
      if (count >= 2) {
        second = ranked[1];
        // The laterals 0, 1 and 2 add up to 3, so this yields the one left over: best 2 and second
        // 0 leave 1. It may be an unranked lateral; the loop at the end moves a group out of it if
        // it holds no own cell.
        rest = 3 - best - second;
      }
      own(0, best, front(c));
      // The held groups run through the laterals in reverse, so with two or more ranked laterals
      // the three groups always cover all three bands. Two main groups take best and second, and
      // the one held group takes rest, a band deeper where there is one.
      const int mainLaterals[3] = {best, second, rest}, heldLaterals[3] = {rest, second, best};
      for (int i = 0; i < split.mains; ++i) own(split.main[i], mainLaterals[i], c);
      for (int i = 0; i < split.helds; ++i) own(split.held[i], heldLaterals[i], c2);
      own(4, best, c2);
      // Replaces the "none" left by ChooseMainSector, since PlaceGroupObjectives compares each
      // group's lateral with this one for orders 6 and 7.
      sectors.lateral[kMain] = static_cast<uint8_t>(best);
      break;
    }
    case 2:
    case 5: {
      // A main sector on a flank sends the held groups to the middle, the opposite flank and then
      // the same flank. A main sector in the middle has no opposite side, so the order of the two
      // flanks is drawn at random.
      int flank = mainLateral, x = 1, y = 1;
      if (flank == 1 || flank > 2) {
        flank = 1;
        x = RandomFlank();
        y = Mirror(x);
      } else {
        x = Mirror(flank);
      }
      const int e = Band(mainDepth);
      own(0, flank, front(e));
      for (int i = 0; i < split.mains; ++i) own(split.main[i], flank, e);
      const int heldLaterals[3] = {y, x, flank};
      for (int i = 0; i < split.helds; ++i) own(split.held[i], heldLaterals[i], Deeper(e));
      own(4, flank, Deeper(e));
      break;
    }
    case 3: {
      // The three best own sectors, each found below the one before
      // (ties keep the scan order).
      struct Sector {
        int l = 255, d = 255;
      } best[3];
      int values[3] = {100, 100, 100};
      for (int d = 0; d < 3; ++d)
        for (int l = 0; l < 3; ++l) {
          if (f.C(l, d, s) < 3) continue;
          const int v = f.X(l, d, s) / 10 + 5 * d - 2 * f.N(l, d, s);
          // Inserts the sector at the first rank it beats and shifts the rest down. Values 20, 30,
          // 100 and a new 25 become 20, 25, 30. Starting at 100 keeps out any sector rated 100 or
          // more.
          for (int rank = 0; rank < 3; ++rank) {
            if (v >= values[rank]) continue;
            for (int j = 2; j > rank; --j) {
              best[j] = best[j - 1];
              values[j] = values[j - 1];
            }
            best[rank] = {l, d};
            values[rank] = v;
            break;
          }
        }
      // Empty ranks still hold 255. With no sector at all the centre is used, and missing second
      // or third sectors repeat the best.
      if (best[0].l > 2) best[0] = {1, 1};
      for (int j = 1; j < 3; ++j)
        if (best[j].l > 2) best[j] = best[0];
      // The others never stand in a band further forward than the best.
      for (int j = 1; j < 3; ++j)
        if (best[j].d < best[0].d) std::swap(best[j], best[0]);
      own(0, best[0].l, front(best[0].d));
      const Sector turn[4] = {best[0], best[1], best[2], best[0]};
      // Group 0 normally uses up the best sector, so the others start at the second. When it is
      // sent forward, they start at the best one again. Three groups advance next to 3 at most
      // while indexing, so turn is never overrun.
      int next = m ? 0 : 1;
      for (int i = 0; i < split.mains; ++i, ++next) own(split.main[i], turn[next % 4].l, turn[next % 4].d);
      for (int i = 0; i < split.helds; ++i, ++next) own(split.held[i], turn[next % 4].l, turn[next % 4].d);
      own(4, best[0].l, Deeper(best[0].d));
      break;
    }
    case 4: {
      const int flank = Band(mainLateral), e = Band(mainDepth), e2 = Deeper(e);
      const int other = flank == 1 ? RandomFlank() : 1;
      own(0, flank, front(e));
      // A second main group stands one band behind the first and third, giving this plan depth on
      // a single lateral.
      for (int i = 0; i < split.mains; ++i) own(split.main[i], flank, i == 1 ? e2 : e);
      for (int i = 0; i < split.helds; ++i) own(split.held[i], i == 0 ? other : flank, i == 0 ? e2 : 2);
      own(4, flank, e2);
      break;
    }
    case 10:
    case 11: {
      int base = 0, support = 1;
      // Without an own cell in the front middle sector the whole layout moves back a band. Support
      // then takes the rear band if it holds a cell there, otherwise it shares the middle band
      // with the base.
      if (f.C(1, 0, s) < 1) {
        base = 1;
        support = f.C(1, 2, s) >= 1 ? 2 : 1;
      }
      const auto rating = [&](int b) {
        if (kind == 10) return f.C(b, base, s) >= 1 ? f.X(b, base, s) / 10 - 2 * f.N(b, base, s) : 100;
        const bool taken = b == 0 ? f.C(0, base, s) >= 1 : f.C(2, base, s) >= 3;
        int r = taken ? f.X(b, base, s) / 10 + 2 * f.N(b, base, s) : 100;
        if (b == 0 ? f.U(0) > 0 : f.U(2) > 2) r += 2 * f.UN(b) + f.UX(b) / 10;
        return r;
      };
      const int r0 = rating(0), r2 = rating(2);
      int x, y;
      // x becomes the better flank and y the other one, but a y rated 100 is replaced by the
      // middle band. If both are at 100 all groups go to the middle; any other tie is broken at
      // random.
      if (r0 < r2) {
        x = 0;
        y = r2 == 100 ? 1 : 2;
      } else if (r2 < r0) {
        x = 2;
        y = r0 == 100 ? 1 : 0;
      } else if (r0 == 100) {
        x = y = 1;
      } else {
        x = RandomFlank();
        y = Mirror(x);
      }
      const int heldLaterals10[3] = {x, y, 1}, mainLaterals10[3] = {x, y, 1};
      const int heldLaterals11[3] = {1, y, x}, mainLaterals11[3] = {y, 1, x};
      const bool ten = kind == 10;
      own(0, ten ? 1 : y, base);
      for (int i = 0; i < split.helds; ++i) own(split.held[i], ten ? heldLaterals10[i] : heldLaterals11[i], support);
      int turn = 0;
      for (int i = 0; i < split.mains; ++i) {
        const int k = split.main[i];
        // Groups with order 4 have a fixed lateral and do not use up a turn, so the remaining main
        // groups still begin at the first entry of their list.
        if (Order(g[k]) == 4) {
          own(k, ten ? 1 : x, base);
        } else {
          own(k, ten ? mainLaterals10[turn % 3] : mainLaterals11[turn % 3], base);
          ++turn;
        }
      }
      own(4, 1, support);
      break;
    }
    case 12:
    case 14: {
      const int e = Band(mainLateral);
      // gl and fl are the two laterals other than the target e. With e = 0, kind 12 gives gl = 2
      // and fl = 1, kind 14 the reverse. With e = 1 both are 1 and every group ends up in the
      // middle.
      const int gl = kind == 12 ? Mirror(e) : 1, fl = kind == 12 ? 1 : Mirror(e);
      int base = 0, support = 1;
      if (f.C(1, 0, s) < 1) {
        base = 1;
        support = f.C(1, 2, s) >= 1 ? 2 : 1;
      }
      own(0, m ? e : gl, base);
      const int heldLaterals[3] = {gl, fl, e};
      for (int i = 0; i < split.helds; ++i) own(split.held[i], heldLaterals[i], support);
      const int others[3] = {gl, fl, e};
      int turn = 0, fives = 0;
      for (int i = 0; i < split.mains; ++i) {
        const int k = split.main[i];
        // Groups with order 5 go opposite the target. In kind 14 the second of them goes to fl:
        // with e = 0 two such groups stand in laterals 0 and 2.
        if (Order(g[k]) == 5) own(k, kind == 14 && fives++ == 1 ? fl : e, base);
        else own(k, others[turn++ % 3], base);
      }
      own(4, fl, support);
      break;
    }
    case 13:
    case 15:
    case 16: {
      const int e = Band(mainLateral), fl = Mirror(e);
      int base = 0, support = 1;
      // Here the target's lateral, not the middle one, decides whether the layout moves back a
      // band.
      if (f.C(e, 0, s) < 1) {
        base = 1;
        support = f.C(e, 2, s) >= 1 ? 2 : 1;
      }
      own(0, fl, base);
      const int heldLaterals[3] = {e, fl, 1};
      for (int i = 0; i < split.helds; ++i) own(split.held[i], heldLaterals[i], support);
      for (int i = 0; i < split.mains; ++i) own(split.main[i], Order(g[split.main[i]]) == 5 ? e : fl, base);
      own(4, e, support);
      break;
    }
    case 17: {
      const int e = RandomFlank(), l = Mirror(e);
      int base = 0, support = 1;
      if (f.C(1, 0, s) < 1) {
        base = 1;
        support = f.C(1, 2, s) >= 1 ? 2 : 1;
      }
      own(0, 1, base);
      for (int i = 0; i < split.mains; ++i) own(split.main[i], 1, base);
      // The first held group joins the main body in the middle; the second and third cover the two
      // flanks from the support band.
      for (int i = 0; i < split.helds; ++i) {
        if (i == 0) own(split.held[i], 1, base);
        else own(split.held[i], i == 1 ? e : i == 2 ? l : 1, support);
      }
      own(4, 1, support);
      break;
    }
    // Kinds 0 and 8 and unknown kinds assign nothing, so the groups keep the values GroupSectors
    // starts with and pass through the loop below.
    default:
      break;
  }
  // A group whose sector holds no own cell moves toward the middle bands.
  for (int k = 0; k < kGroupsPerSide; ++k) {
    const int l = Band(sectors.lateral[At(k)]), d = Band(sectors.depth[At(k)]);
    if (f.C(l, d, s) >= 1) continue;
    // Looks one step sideways and one step in depth and takes the fuller neighbour, sideways on a
    // tie. For an empty sector (0, 2), a = 2 and b = 5 give (0, 1). If both are empty the group
    // goes to the centre sector, whether or not that holds a cell.
    const int a = f.C(1, d, s), b = f.C(l, 1, s);
    int nl = l, nd = d;
    if (a > 0 && b < 1) nl = 1;
    else if (b < 1) nl = nd = 1;
    else if (a >= b) nl = 1;
    else nd = 1;
    Set(sectors, k, nl, nd, s);
  }
}

void AICommander::PlaceGroupAnchors(int side, GroupSectors& sectors) {
  if (!IsSide(side)) return;
  const SectorFigures f{TheSectorTally()};
  const int dir = static_cast<uint8_t>(advanceDirection[At(side)]);
  const GridPos& zone = zoneCentre[At(side)];
  const int cells = GridColumns * GridRows;
  AIGroup* g = &groups[At(kGroupsPerSide * side)];
  // Groups must be placed in rising order, because each of groups 1..3 is pushed away from the
  // centres already set for those before it. Group 4 is placed without regard to the others.
  for (int k = 0; k < kGroupsPerSide; ++k) {
    AIGroup& group = g[k];
    // An order outside 0..8 is costed like order 0; the group's stored order does not change.
    const int order = Order(group) <= 8 ? Order(group) : 0;
    int l = Band(sectors.lateral[At(k)]), d = Band(sectors.depth[At(k)]);
    WidenThinSector(f, side, l, d);
    sectors.lateral[At(k)] = static_cast<uint8_t>(l);
    sectors.depth[At(k)] = static_cast<uint8_t>(d);
    int best = -1;
    int32_t bestCost = 0;
    for (int index = 0; index < cells; ++index) {
      // Holding the cell is a hard condition, while the sector only costs 128 below. A group can
      // thus end up outside its sector, but not outside its own zone.
      if (ZoneHolderOfCell(index) != side) continue;
      const GridPos cell = CellByIndex(index);
      const int lateral = zone.LateralZone(cell, dir);
      int32_t cost = AreaExposure(cell);
      if (lateral != l || zone.DepthZone(cell, dir) != d) cost += 128;
      const auto zv = [&](int a, int b, int c) { return ZoneVisibilityScore(index, a, b, c); };
      const int32_t zd = ZoneEnemyDistanceOfCell(index);
      switch (order) {
        case 0: cost += -2 * cell.VictoryValueNear(1) + zv(-1, -1, 1); break;
        case 1: cost += -cell.VictoryValueBehind(dir) - cell.VictoryValueNear(1) + zv(0, 1, 1); break;
        case 2: cost += -2 * cell.VictoryValueBehind(dir) + zv(0, -1, 0); break;
        case 3: cost += zv(-1, -1, -1); break;
        case 4:
        case 8: cost += 5 * zd - cell.VictoryValueNear(1); break;
        case 5:
          cost += 5 * zd + (lateral == 1 ? 5 * (GridRows + GridColumns) : 5 * cell.CellsToEdge(dir, lateral));
          // In the middle lateral the charge is flat, so only flank cells gain from lying nearer
          // the edge.
          break;
        default: cost += 10 * zd; break;
      }
      if (k >= 1 && k <= 3)
        for (int j = 0; j < k; ++j)
          if (Order(g[j]) != 3 && Order(g[j]) != 7 && g[j].centre.HasCell())
            cost += SpreadPenalty(g[j].centre.CellDistance(cell));
      if (best < 0 || cost < bestCost) {
        best = index;
        bestCost = cost;
      }
    }
    // A side that holds no cell leaves the group's earlier anchor and centre as they were.
    if (best < 0) continue;
    group.anchor = CellByIndex(best);
    group.centre = group.anchor;
  }
}

void AICommander::PlaceGroupObjectives(int side, int other, GroupSectors& sectors) {
  if (!IsSide(side) || !IsSide(other)) return;
  const SectorFigures f{TheSectorTally()};
  const int s = side, o = other;
  const int kind = static_cast<uint8_t>(planKind[At(side)]);
  const int dir = static_cast<uint8_t>(advanceDirection[At(side)]);
  int target = sectors.side[kMain];
  if (target >= 2 && target <= 254) target = s;
  const int mainLateral = Band(sectors.lateral[kMain]);
  int mainDepth = sectors.depth[kMain];
  // A target in a held zone needs a depth, so "none" becomes the front band. For unheld cells it
  // stays "none", as they have no depth bands.
  if (mainDepth > 2 && target != kNone) mainDepth = 0;
  const int cells = GridColumns * GridRows;
  AIGroup* g = &groups[At(kGroupsPerSide * side)];
  for (int k = 0; k < 4; ++k) {
    AIGroup& group = g[k];
    const int order = Order(group);
    const int groupLateral = sectors.lateral[At(k)];
    // By default a group goes straight ahead: the target's zone and depth, but the group's own
    // lateral band.
    int x = target, l = groupLateral, d = mainDepth;
    // Beyond the main target's depth band, or the enemy's front band.
    const auto beyond = [&] {
      d = mainDepth == 2 ? 2 : mainDepth + 1;
      if (target != o) {
        x = o;
        d = 0;
      }
    };
    switch (order) {
      case 2:
        x = s;
        d = Deeper(Band(sectors.depth[At(k)]));
        break;
      case 4:
      case 5:
        if (kind == 11 && order == 4) l = 1;
        if (kind == 15 && order == 4) beyond();
        break;
      case 6:
      case 7:
        // Off the main lateral, or with a kind below 8, the group aims one band short of the main
        // target. In front of depth 0 lies no band, so the unheld cells are taken, and the lateral
        // "none" is then read as the middle.
        if (Band(groupLateral) != mainLateral || kind < 8) {
          d = mainDepth - 1;
          if (d < 0) x = l = d = kNone;
        } else {
          beyond();
        }
        break;
      case 8:
        x = kNone;
        d = kNone;
        break;
      default:
        // Continues the group loop, so a group with any other order keeps the objective it had.
        continue;
    }
    const bool unheld = !IsSide(x);
    if (unheld) {
      l = Band(l);
      // With 3 or fewer unheld cells in the lateral, the middle lateral's unheld cells serve if
      // they outnumber the enemy's front cells here: a = 5 and b = 4 move l to 1. Otherwise the
      // objective passes to the enemy's zone.
      if (f.U(l) <= 3) {
        const int a = f.U(1), b = f.C(l, 0, o);
        if (a > 3 || b > 3) {
          if (b < a) {
            l = 1;
          } else {
            d = 1;
            x = o;
          }
        } else {
          l = d = 1;
          x = o;
        }
      }
    } else {
      l = Band(l);
      d = Band(d);
      WidenThinSector(f, x, l, d);
    }
    // Has to be worked out again, since the step above may have turned an unheld target into one
    // in the enemy's zone.
    const bool toUnheld = !IsSide(x);
    const GridPos& zone = zoneCentre[At(toUnheld ? 2 : x)];
    const int depthDir = toUnheld ? dir : static_cast<uint8_t>(advanceDirection[At(x)]);
    int best = -1;
    int32_t bestCost = 0;
    for (int index = 0; index < cells; ++index) {
      if (ZoneHolderOfCell(index) != (toUnheld ? kNone : x)) continue;
      const GridPos cell = CellByIndex(index);
      int32_t cost = AreaExposure(cell);
      const bool inside = zone.LateralZone(cell, dir) == l && (toUnheld || zone.DepthZone(cell, depthDir) == Band(d));
      if (!inside) cost += 128;
      switch (order) {
        case 2:
          // The distance from the anchor keeps the objective close to where the group stands,
          // which is why the anchors have to be placed first.
          cost += group.anchor.CellDistance(cell) - cell.VictoryValueBehind(dir) - cell.VictoryValueNear(1);
          break;
        case 4:
        case 5: cost += -cell.VictoryValueNear(1) - cell.VictoryValueNear(0); break;
        case 6:
        case 7: cost += ZoneVisibilityScore(index, 0, -1, -1) - cell.VictoryValueNear(1); break;
        default: cost += ZoneVisibilityScore(index, 0, -1, 0); break;
      }
      if (best < 0 || cost < bestCost) {
        best = index;
        bestCost = cost;
      }
    }
    if (best < 0) continue;
    const int column = best % GridColumns, row = best / GridColumns;
    const int position = CheapestCellPosition(column, row, GroupClassGroup(group));
    // The old objective goes before the position is tested, so a group whose best cell has no
    // passable position ends up with none instead of a stale one.
    group.ClearObjective();
    if (position < -1) {
      // A cell with no passable position: the group keeps its order and
      // gets its objective when the order is renewed.
      group.order = static_cast<int8_t>(order);
      continue;
    }
    GridPos cell;
    cell.InitCell(column, row, position);
    group.SetObjective(order, cell);
  }
}

}  // namespace hf4
