// Least bodies of the rules that team strength, action completion and the
// soldier action primitives call before those rules are built: each keeps
// a battle running, and checks may put a fake in its place (Fakes()).
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/fire_resolution.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/movement_decisions.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/team_routes.h"

namespace hf4 {

StandInFakes& Fakes() {
  static StandInFakes fakes;
  return fakes;
}

// Stand-in: spotting's matrix, which nothing fills yet.
std::array<std::vector<SpottingRow>, 2> SpottingMatrix;
// Stand-in: fire resolution; the shots hit nothing.
void FireWeapon(Soldier* soldier, int slot, int rounds) {
  if (Fakes().fireWeapon) Fakes().fireWeapon(soldier, slot, rounds);
}
// Stand-in: team routes; the last leg is the one at the route's end.
bool TeamOnFinalLeg(const Team* team) {
  if (Fakes().teamOnFinalLeg) return Fakes().teamOnFinalLeg(team);
  return team && team->routeIndex >= team->routeLength - 1;
}
// Stand-in: movement decisions; no enemy is near.
int CheckNearEnemy(Soldier* soldier) {
  if (Fakes().checkNearEnemy) return Fakes().checkNearEnemy(soldier);
  return 0;
}
// Stand-in: team routes; the team falls back where it stands.
int FallBackPoint(Team* team, int tile, uint8_t avoidMask) {
  if (Fakes().fallBackPoint) return Fakes().fallBackPoint(team, tile, avoidMask);
  return tile;
}
// Stand-in: team routes; no route is planned.
void PlanTeamRoute(Team* team, int targetTile) {
  if (Fakes().planTeamRoute) Fakes().planTeamRoute(team, targetTile);
}

}  // namespace hf4
