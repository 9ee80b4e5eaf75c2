// Least bodies of the rules the battle tick, the battle start and the change
// hooks call before those rules are built: each keeps a battle running
// (no effect, a neutral answer, Rest).
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/soldier_decisions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_orders.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/team_status.h"

namespace hf4 {

// Stand-in: soldier decisions; every slot rests for 10 units.
void DecideSoldierAction(Soldier* soldier, int slot) {
  if (!soldier) return;
  ActionSlot& a = slot == 0 ? soldier->legAction : soldier->handAction;
  a.code = 1;
  a.duration = 10;
}
// Stand-in: soldier decisions keep no counter yet.
void ResetDecisionCounter() {}
// Stand-in: team order execution; the team's orders count as taken up, the step is not complete.
int ExecuteTeamOrder(Operation*, Team* team) {
  if (team) {
    team->executingOrder = team->givenOrder;
    team->currentOrder = team->givenOrder;
  }
  return 0;
}
// Stand-in: team status updates; the team's men, command and cohesion are
// recounted and its TeamControl synced, nothing more.
void TeamStatusUpdate(Operation*, Team* team) {
  if (!team) return;
  UpdateTeamStatus(team);
  UpdateTeamCommand(team);
  UpdateTeamCohesion(team);
  SyncTeamControl(team);
}
void TeamAlertUpdate(Team*) {}
// Stand-in: soldier morale changes nothing; no message is throttled.
void SoldierStatusUpdate(Operation*, Soldier*) {}
void ResetMoraleMessageTimes() {}
// Stand-in: spotting keeps no rows; no team sees another.
int UpdateSpotting(int, int) { return 0; }
int AllocateSpotting() { return 1; }
void UpdateArmourStatus() {}
// Stand-in: damage rules; no blast is queued, so none is due.
void RunDueDelayedBlasts(int32_t) {}
void ClearDelayedBlasts() {}
int Explode(WeaponInstance*, int, int, int, int, int, int, Soldier*, int& hits, int32_t, int) {
  hits = 0;
  return 0;
}
// Stand-in: the delayed-effect rings hold nothing yet.
void RunDueDamage() {}
void RunDueSounds() {}
namespace {
// A vehicle goes to the first sub-cell of the tile, from the given one on,
// where it can stand facing the team's way.
bool PlaceTeamVehicle(Vehicle& v, int tile, int subCell, int direction) {
  for (int i = 0; i < 16; ++i) {
    const int sub = (subCell + i) % 16;
    uint8_t blocked = 0;
    int16_t cost = 0;
    if (!VehicleCanStandAt(&v, tile, sub, direction, blocked, cost)) continue;
    if (IsValidTile(v.position.tile) && v.position.subCell <= 15) VacateSubCell(v.position.tile, v.position.subCell, 3);
    v.position = FinePoint{static_cast<int16_t>(tile), static_cast<uint8_t>(sub), 5, 5};
    v.nextPoint = v.position;
    OccupySubCell(tile, sub, 3, v.side & 1);
    for (Mount& m : v.mounts) m.facing = m.wantedFacing = static_cast<int16_t>(direction * 16);
    return true;
  }
  return false;
}
}  // namespace

// Stand-in: team placement; the team's men stand on the tile's free sub-cells
// from the given one on, a vehicle only where it can stand, and the move is taken.
int OrderTeamMove(Team* team, int tile, int subCell, int) {
  if (!team || !IsValidTile(tile)) return 0;
  Vehicle* vehicle = IsVehicleBorne(*team) ? TeamVehicle(*team) : nullptr;
  if (vehicle && !PlaceTeamVehicle(*vehicle, tile, subCell >= 0 && subCell < 16 ? subCell : 5, team->facing & 7))
    return 0;
  uint8_t cursor = 0;
  int sub = subCell >= 0 && subCell < 16 ? subCell : 5;
  while (Soldier* s = NextTeamSoldier(*team, cursor)) {
    s->tile = static_cast<int16_t>(tile);
    s->subCell = static_cast<uint8_t>(sub);
    sub = (sub + 1) % 16;
  }
  team->position = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell >= 0 && subCell < 16 ? subCell : 5)};
  if (vehicle) {
    team->position.subCell = vehicle->position.subCell;
    UpdateVehicleAndCrew(vehicle);
  }
  team->destination = team->position;
  return 1;
}

}  // namespace hf4
