// Least bodies of the rules the battle tick, the battle start and the change
// hooks call before those rules are built: each keeps a battle running
// (no effect, a neutral answer, Rest).
#include <algorithm>
#include <cstdio>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/team_status.h"

namespace hf4 {

// Stand-in: team status updates; a team in action has its men, command and
// cohesion recounted and its TeamControl synced, nothing more.
void TeamStatusUpdate(Operation*, Team* team) {
  if (!team || !TeamInAction(*team)) return;
  UpdateTeamStatus(team);
  UpdateTeamCommand(team);
  UpdateTeamCohesion(team);
  SyncTeamControl(team);
}
// Stand-in: team status updates; placement's alert update changes nothing.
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
// Stand-in: damage rules; an explosion is only written to the combat log (and shown to a check's hook).
int Explode(WeaponInstance*, int, int kind, int, int tile, int subCell, int mode, Soldier*, int& hits, int32_t, int) {
  hits = 0;
  char line[80];
  std::snprintf(line, sizeof line, "Explosion kind %d at %d/%d mode %d", kind, tile, subCell, mode);
  SetTraceLine(line);
  CombatLogWrite();
  if (Fakes().explode) Fakes().explode(kind, tile, subCell, mode);
  return 0;
}
// Stand-in: the delayed-effect rings hold nothing yet.
void RunDueDamage() {}
void RunDueSounds() {}
// Stand-in: spotting; threat directions are the fired-on ones, else the front ones, else the enemy's edge.
uint8_t ThreatDirections(const Team* team, const Team*, int) {
  if (!team) return 0;
  if (team->firedOnDirections) return team->firedOnDirections;
  int front = 0;
  const uint8_t mask = FindFrontDirections(team, front);
  return mask ? mask : static_cast<uint8_t>(1u << (SideEdgeDirection[static_cast<size_t>((team->side & 1) ^ 1)] & 7));
}

}  // namespace hf4
