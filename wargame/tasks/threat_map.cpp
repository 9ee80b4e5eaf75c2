// The grid's dynamic values: each cell's threat to infantry and vehicles from
// the units that can see it, and the periodic pass every 100 battle ticks that
// drives the side commander, lets fire alerts die down and prunes planner
// groups.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {
namespace {

// The four 7-bit threat values of GridCell::threatWord: side 1 and side 0
// against infantry, side 1 and side 0 against vehicles.
constexpr uint32_t kThreatBits = 0x0FFFFFFFu;
constexpr int kInfantryShift[2] = {7, 0};
constexpr int kVehicleShift[2] = {21, 14};
// The observer counter of state bits 20-22.
constexpr int kCounterShift = 20;
constexpr uint32_t kCounterMask = 7u << kCounterShift;

// A chance is stored in 7 bits: 128 and more would wrap to the lowest values
// and read as safe ground, so the stored value stops at 127.
uint32_t Stored(int chance) { return static_cast<uint32_t>(std::clamp(chance, 0, 127)); }

int ThreatAt(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0x7Fu); }
void PutThreat(uint32_t& word, int shift, int chance) {
  word = (word & ~(0x7Fu << shift)) | Stored(chance) << shift;
}

GridPos CellCentre(int index) {
  GridPos p;
  p.InitCell(index % GridColumns, index / GridColumns, -1);
  return p;
}

bool VisibleFrom(const TeamControl& u, const GridPos& cell) {
  return u.position && CellSeesCell(*u.position, cell, static_cast<int>(2 * (u.heavyClass != 0) + 1));
}

// (7 x larger + 3 x smaller) / 7 over the cell differences.
int ObserverDistance(const GridPos& a, const GridPos& b) {
  const int dc = std::abs(a.column - b.column), dr = std::abs(a.row - b.row);
  return (7 * std::max(dc, dr) + 3 * std::min(dc, dr)) / 7;
}

// The pass changes nothing of the battle, so the combat code may keep each
// unit's estimates by range while it runs.
class HeldFireEstimates {
 public:
  HeldFireEstimates() { Hold(true); }
  ~HeldFireEstimates() { Hold(false); }
  HeldFireEstimates(const HeldFireEstimates&) = delete;
  HeldFireEstimates& operator=(const HeldFireEstimates&) = delete;

 private:
  static void Hold(bool hold) {
    if (CombatOps().holdFireEstimates) CombatOps().holdFireEstimates(hold);
  }
};

}  // namespace

int BuildThreatMap() {
  const HeldFireEstimates held;
  const int cells = static_cast<int>(GridCells.size());
  for (GridCell& c : GridCells) {
    uint32_t word = c.threatWord & ~kThreatBits;
    const uint32_t infantry = Stored(c.exposureMean[0]), vehicles = Stored(c.exposureMean[1]);
    word |= infantry | infantry << 7 | vehicles << 14 | vehicles << 21;
    c.threatWord = word;
  }
  // The pass runs unit by unit; every cell still takes its units in list order.
  static std::vector<uint8_t> groupReached;
  groupReached.assign(static_cast<size_t>(cells), 0);
  std::vector<GridPos> centres;
  centres.reserve(static_cast<size_t>(cells));
  for (int i = 0; i < cells; ++i) centres.push_back(CellCentre(i));
  for (const TeamControl* u = FirstTeamControl(); u; u = u->nextAll) {
    if ((u->commandsTeam && !(u->sightFlags & kSightSeen)) || !u->position || !u->position->HasCell()) continue;
    if (u->side != 0 && u->side != 1) continue;
    const bool group = !u->commandsTeam;
    const bool onFeature = u->position->FeatureValue() >= 0;
    const bool holdsFire = (u->sightFlags & kSightObjectiveGroup) && u->teamClass == 4;
    for (int i = 0; i < cells; ++i) {
      if (group && groupReached[static_cast<size_t>(i)]) continue;
      const GridPos& centre = centres[static_cast<size_t>(i)];
      uint32_t& word = GridCells[static_cast<size_t>(i)].threatWord;
      const int infantry = kInfantryShift[u->side], vehicles = kVehicleShift[u->side];
      // Chances only grow as they combine: a value that already reads 127
      // keeps it whatever the unit adds, so its estimate is not asked for
      // (a planner group's always is: it bars the groups after it).
      const bool infantryFull = ThreatAt(word, infantry) == 127, vehiclesFull = ThreatAt(word, vehicles) == 127;
      if (!group && infantryFull && vehiclesFull) continue;
      if (!VisibleFrom(*u, centre)) continue;
      if (group || !infantryFull) {
        int w = holdsFire ? 0 : TeamThreatAt(u, u->teamClass, *u->position, nullptr, 1, centre);
        if (group) {
          w /= 2;
          if (w == 0) continue;
          groupReached[static_cast<size_t>(i)] = 1;
        }
        if (onFeature) w /= 2;
        PutThreat(word, infantry, CombineChances(w, ThreatAt(word, infantry)));
      }
      if (vehiclesFull) continue;
      const int v = TeamThreatAt(u, u->teamClass, *u->position, nullptr, 12, centre);
      PutThreat(word, vehicles, CombineChances(v, ThreatAt(word, vehicles)));
    }
  }
  for (GridCell& c : GridCells)
    if (c.flagWord & kCellThreatSuppressed) c.threatWord &= ~kThreatBits;
  threatMapDirty = 0;
  return 1;
}

void DecayFireAlerts(const GridPos& cell, int side) {
  GridCell* here = CellAt(cell);
  if (!here || (side != 0 && side != 1)) return;
  const auto enemiesInView = [&](auto&& each) {
    for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
      if (e->side != side && VisibleFrom(*e, cell) && each(*e)) return;
  };
  if (cell.CellFeatureMax() == -1) {
    enemiesInView([&](const TeamControl&) {
      GridCell_DecayAlert(side, cell, 255);
      return false;
    });
    return;
  }
  for (int i = 0; i < 8; ++i) {
    if (!GridCell_HasAlert(side, cell, i)) continue;
    enemiesInView([&](const TeamControl& e) {
      const int d = cell.DirectionTo(*e.position);
      if (d != i && d != (i + 7) % 8 && d != (i + 1) % 8) return false;
      GridCell_DecayAlert(side, cell, i);
      return true;
    });
  }
}

void UpdateGridAndCommander() {
  if (CampaignOps().gameMode() != 4) TheCommander().Tick();
  const int cells = static_cast<int>(GridCells.size());
  for (int i = 0; i < cells; ++i) {
    if (GridCells[static_cast<size_t>(i)].fireAlert == 0) continue;
    GridPos cell;
    cell.InitCellOnly(i % GridColumns, i / GridColumns);
    DecayFireAlerts(cell, 0);
    DecayFireAlerts(cell, 1);
  }
  UpdateSightings();
  SetRemovalFlagOnAll(false);
  for (TeamControl* g = TeamControl_NextGroup(nullptr); g; g = TeamControl_NextGroup(g)) {
    if (!g->position || !g->position->HasCell()) continue;
    for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll)
      if (f != g && f->side == g->side && (f->sightFlags & kSightSeen) && f->position && f->position->SameCell(*g->position))
        g->state |= kControlRemoval;
    for (TeamControl* s = FirstTeamControl(); s; s = s->nextAll) {
      if (s->side == g->side || !s->position || !s->position->HasCell()) continue;
      const int pairing = static_cast<int>(2 * (s->heavyClass != 0) + (g->heavyClass != 0));
      if (!CellSeesCell(*s->position, *g->position, pairing) || ObserverDistance(*s->position, *g->position) > 6)
        continue;
      const uint32_t before = (s->state & kCounterMask) >> kCounterShift;
      s->state = (s->state & ~kCounterMask) | ((before + 1) & 7u) << kCounterShift;
      if (before == 5 || before == 6) g->state |= kControlRemoval;
    }
  }
  while (TeamControl* r = TeamControl_NextFlagged(nullptr)) TeamControl_Dissolve(r);
}

}  // namespace hf4
