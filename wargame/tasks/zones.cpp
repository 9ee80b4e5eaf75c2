#include "wargame/tasks/zones.h"

#include "wargame/tasks/team_control.h"

namespace hf4 {

std::vector<ZoneCell> ZoneCells;

void FreeZoneCells() {
  ZoneCells.clear();
  ZoneCells.shrink_to_fit();
}

SectorTally& TheSectorTally() {
  static SectorTally tally;
  return tally;
}

// Stand-in: zone cells wait for the planner's zone issue; the side holds no
// cell, so the objective is the invalid position.
void ChooseObjectiveCell(TeamControl*, int, int, GridPos& out, int, int) { out.Invalidate(); }

}  // namespace hf4
