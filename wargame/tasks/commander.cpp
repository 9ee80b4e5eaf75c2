/*
 * Keeps the shared state that the computer's planning reads: both sides' postures and plans, and
 * the command groups, stored in one array with five to a side. A team and its group are linked
 * both ways, by the pointer in the group and by the team's own commanderGroup byte, where 255
 * means no group, so leaving and resetting must change both. Construction and destruction go
 * through the same reset that ends a battle.
 */
#include "wargame/tasks/commander.h"

#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

void AIGroup::Reset() {
  for (TeamControl*& member : members) {
    // The member is written to here, so a team must leave its group before it is destroyed; this
    // holds for the reset in the commander's destructor too.
    if (member) member->commanderGroup = 255;
    member = nullptr;
  }
  id = -1;
  memberCount = 0;
  roles = {-1, -1, -1, -1};
  classPresent = {};
  anchor.Assign(nullptr);
  centre.Assign(nullptr);
  order = -1;
  objective.reset();
  replan = 0;
  routeStep = nullptr;
  route.reset();
  state = -1;
  waypoint.reset();
  needsOrders = 0;
  stepStamp = -1;
  countdown = -1;
  memberDone = {};
  held = 0;
}

int AIGroup::IndexOfMember(const TeamControl* teamControl) const {
  if (!teamControl) return 255;
  for (int i = 0; i < memberCount && i < kGroupMembers; ++i)
    if (members[i] == teamControl) return i;
  return 255;
}

bool AIGroup::RemoveMember(TeamControl* teamControl) {
  const int index = IndexOfMember(teamControl);
  if (index == 255) {
    RecountClasses();
    return false;
  }
  // The three member arrays share one index and close up together, which keeps the filled slots in
  // front: with index 1, slots 2 and 3 move to 1 and 2, and slot 3 is cleared.
  for (int i = index; i + 1 < kGroupMembers; ++i) {
    members[i] = members[i + 1];
    roles[i] = roles[i + 1];
    memberDone[i] = memberDone[i + 1];
  }
  members[kGroupMembers - 1] = nullptr;
  roles[kGroupMembers - 1] = -1;
  memberDone[kGroupMembers - 1] = 0;
  --memberCount;
  TeamControl_ClearCommanderGroup(teamControl);
  RecountClasses();
  return true;
}

AICommander::AICommander() {
  // Constructed with the four bytes 250 and no plan kind permitted; Reset
  // then gives the battle's starting values.
  Reset();
}

AICommander::~AICommander() { Reset(); }

void AICommander::ResetGroups() {
  for (AIGroup& group : groups) group.Reset();
  reservesReleased = {};
  ordersSevenCount = {};
  mainGroupCount = {};
  heldGroupCount = {};
}

void AICommander::Reset() {
  aiSide = otherSide = leadingSide = -1;
  basePosture = posture = startPosture = lowestPosture = {-1, -1};
  newBattleFlag = 0;
  planKind = {-1, -1};
  planChanged = 0;
  operationFlag = 1;
  mapIndex = -1;
  battleRole = {-1, -1};
  for (PlanPermissions& p : permissions) {
    p.doctrineByte = p.planTempo = p.postureBias = p.planBoldness = 0;
    p.permitted.fill(1);
  }
  battleGroupIndex = {-1, -1};
  victoryPoints.Reset();
  for (SideTally& t : startTally) t.Reset();
  for (SideTally& t : currentTally) t.Reset();
  advanceDirection = {-1, -1};
  for (GridPos& centre : zoneCentre) centre.Assign(nullptr);
  phase = previousPhase = -1;
  ResetGroups();
  replanPeriod = 1000;
  airAvailable = airReady = 0;
  airStamp = -10;
  artilleryAvailable = artilleryReady = 0;
  artilleryStamp = -10;
}

bool AICommander::SetAdvanceDirection(int side, int direction) {
  if (side != 0 && side != 1) return false;
  const bool valid = direction >= 0 && direction <= 7;
  // An invalid direction is stored as -1, so a failed call also wipes the direction set before.
  advanceDirection[side] = static_cast<int8_t>(valid ? direction : -1);
  return valid;
}

bool AICommander::RemoveFromGroup(TeamControl* teamControl) {
  if (!teamControl || teamControl->commanderGroup > 4 || (teamControl->side != 0 && teamControl->side != 1))
    return false;
  // Side 1 with group 2 gives index 5 * 1 + 2 = 7.
  return groups[kGroupsPerSide * teamControl->side + teamControl->commanderGroup].RemoveMember(teamControl);
}

AICommander& TheCommander() {
  static AICommander commander;
  return commander;
}

int AICommander_GetSide() { return TheCommander().aiSide; }

void AICommander_NoteAirSupport(int side) {
  AICommander& c = TheCommander();
  if (side == c.aiSide) c.airAvailable = 1;
}

void AICommander_NoteArtilleryReady(int side) {
  AICommander& c = TheCommander();
  if (side == c.aiSide) c.artilleryAvailable = 1;
}

}  // namespace hf4
