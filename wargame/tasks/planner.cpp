// The planner: once per battle-clock step it reviews every battle team's
// movement task, plans a new task chain for at most a given number of teams
// (the two sides in turn), hands fresh chains to the combat layer and keeps
// its picture of the enemy (who is seen, and last-known-position groups of
// those that dropped out of sight).
#include <algorithm>
#include <cstdint>
#include <limits>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {
namespace {

constexpr uint32_t kWasSeen = 1u << 1;        // state bit 1: seen in the previous pass
constexpr uint32_t kWasIdentified = 1u << 2;  // state bit 2: identified in the previous pass
// PlannerTick clears this bit on the battle teams when the turn number changes.
constexpr uint32_t kTurnMark = 1u << 15;
constexpr uint32_t kRoleTwoWeapon = 1u << 23;  // sightFlags: a weapon of role 2
constexpr int kGiveUpText = 32001;
constexpr int kSightingGroupText = 32027;
// Both limits are in battle-clock units. A turn is 100 units, so 1200 is the last 12 turns and
// 3000 the last 30.
constexpr int32_t kNearEnd = 1200;
constexpr int32_t kLateEnd = 3000;

// The nextAll list also holds records that command no team, so the walk skips to the first one
// that does; callers then go on by nextTeam.
TeamControl* FirstBattleTeam() {
  TeamControl* r = FirstTeamControl();
  while (r && !r->commandsTeam) r = r->nextAll;
  return r;
}
TeamControl* FirstOfSide(int side) {
  TeamControl* r = FirstTeamControl();
  while (r && !(r->commandsTeam && r->side == side)) r = r->nextAll;
  return r;
}


// Counted in turns of 100 clock units, so a task made in turn 10 has age 3 in turn 13.
int Age(const TeamTask* task) { return PlannerTurn() - task->createdTurn; }
bool VehicleClass(int c) { return (c >= 11 && c <= 13) || c == 19; }
bool HumanUnfixed(const TeamControl* t) { return t->playerSide == 1 && !(t->state & kControlFixed); }
void PostGiveUp(const TeamControl* t) { PostTeamControlMessage(ShellOps().resString(kGiveUpText), t, 3); }

// Every computer team's order and chain end, as when the battle nears its end.
void CancelComputerTasks() {
  for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) {
    if (t->controlMode != 0) continue;
    TeamControl_EndOrder(t, 2);
    TeamControl_EndMoveTask(t, 2);
  }
}

// The end windows: the computer re-plans once as the end comes within reach.
void CheckEndWindows() {
  // An end time of 0 means that no end is set, and both latches stay clear. Each latch lets its
  // window act once on entry; should the remaining time rise above the limit again, the latch
  // clears and the window can act a second time.
  const int32_t end = CombatOps().battleEndTime();
  const int32_t left = end - CombatOps().battleTime();
  if (end != 0 && left <= kNearEnd) {
    if (!Planner.endWindowNear) {
      CancelComputerTasks();
      TheCommander().FlagGroupsForReplan();
      Planner.endWindowNear = 1;
    }
  } else {
    Planner.endWindowNear = 0;
  }
  if (end != 0 && left <= kLateEnd) {
    if (!Planner.endWindowLate) {
      // With 1000 units left at first sight both windows open in one call, and the near one has
      // already cancelled the tasks. With 2500 left only this window opens, so it has to cancel
      // them itself.
      if (!Planner.endWindowNear) CancelComputerTasks();
      TheCommander().FlagGroupsForReplan();
      Planner.endWindowLate = 1;
    }
  } else {
    Planner.endWindowLate = 0;
  }
}

// Looks at both sides and disregards the planned flag, so it answers whether another planning
// round is worth starting, not which team comes next.
bool AnyTeamToPlan() {
  for (const TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam)
    if ((t->state & kControlActive) && !t->moveTask) return true;
  return false;
}

// The team fights on its own against a better target it can hit.
bool ShouldRetarget(const TeamControl* t, const TeamTask* h) {
  if (!TeamMayRetarget(t)) return false;
  const int c = t->teamClass;
  const TeamControl* target = h->kind == kTaskAttackTeam ? h->targetTeam : nullptr;
  // These classes look for a vehicle while moving or while attacking something that is not a
  // vehicle; an attack on a vehicle is left to run.
  if (c == 4 || (c >= 14 && c <= 16))
    return (h->kind == kTaskMoveStep || (target && !VehicleClass(target->teamClass))) && CanHitVisibleVehicle(t);
  if (VehicleClass(c)) {
    // For vehicles a current target counts as weak if its class is no armour threat and its threat
    // to this team rates below 26. Both positions must exist before they are dereferenced for the
    // rating.
    const bool weakTarget =
        target && !IsArmourThreatClass(target->teamClass) && target->position && t->position &&
        TeamThreatAt(target, target->teamClass, *target->position, t, t->teamClass, *t->position) < 26;
    return (h->kind == kTaskMoveStep || weakTarget) && CanHitVisibleArmourThreat(t);
  }
  return false;
}

// Replaces the movement chain on the spot instead of waiting for a planning round. The new task
// engages the found enemy or, with none found, holds, and its limit of 3 turns soon returns a
// computer team to normal planning. The planned flag makes PickTeamToPlan pass the team over for
// the rest of the round.
void Retarget(TeamControl* t) {
  TeamControl_EndMoveTask(t, 17);
  TeamControl* enemy = FindEngageTarget(t, 1, 0);
  TeamTask* task = enemy ? NewEngageTask(t, enemy) : NewHoldTask(t);
  if (!task) return;
  task->timeLimit = 3;
  t->moveTask.reset(task);
  TeamControl_SetPlannedFlag(t, true);
}

// The review of one team's movement task.
void ReviewTeam(TeamControl* t) {
  // In game mode 4 a true answer here drops order and chain, and none of the rules below run for
  // the team.
  if (CampaignOps().gameMode() == 4 && OrderOps().bootCampCheckTeamAction(t)) {
    TeamControl_EndOrder(t, 0);
    TeamControl_EndMoveTask(t, 5);
    return;
  }
  TeamTask* h = t->moveTask.get();
  if (!h) return;
  // A team without mobility cannot carry out a move step; its other kinds of task go on.
  if (t->mobility == 0 && h->kind == kTaskMoveStep) return TeamControl_EndMoveTask(t, 10);
  if (h->kind == kTaskAttackTeam) {
    // The attack follows its target: the stored position is overwritten once the target stands at
    // a different place.
    TeamControl* target = h->targetTeam;
    if (target && target->position && h->target && target->position->PlaceKey() != h->target->PlaceKey())
      *h->target = *target->position;
    // An automatic attack that has fired no volley gets two turns of grace: made in turn 10, it
    // ends in turn 13.
    if (h->automatic && h->VolleyCount() == 0 && Age(h) > 2) return TeamControl_EndMoveTask(t, 2);
    int reliable = 0;
    // A computer team whose target is out of sight, or rates 0 against its settings, fires for one
    // turn at the place where the target stands instead. The new task is built before the old
    // chain ends; if none could be made, the team is left without a chain and can be planned
    // afresh.
    if (target && target->position && t->controlMode == 0 &&
        (!(target->sightFlags & kSightSeen) ||
         (target->commandsTeam && TeamRatingAgainstSettings(target, reliable) == 0))) {
      TeamTask* fire = NewAttackPositionTask(t, *target->position, 0);
      if (fire) {
        fire->timeLimit = 1;
        const int sub = ChooseFireSubPosition(t, target);
        if (sub != fire->target->subPosition) fire->target->SetSubPosition(sub);
      }
      TeamControl_EndMoveTask(t, 2);
      t->moveTask.reset(fire);
      return;
    }
  }
  const int volleys = h->VolleyCount();
  if ((t->sightFlags & kRoleTwoWeapon) && h->kind == kTaskAttackPosition && volleys >= 3 && t->controlMode == 0)
    return TeamControl_EndMoveTask(t, 0);
  // Class 5 gives up after four volleys whoever controls it. For a player's team that is not fixed
  // this also posts the message and ends a fire order, which would otherwise lead to the same
  // attack again.
  if (t->teamClass == 5 && (h->kind == kTaskAttackTeam || h->kind == kTaskAttackPosition) && volleys >= 4) {
    TeamControl_EndMoveTask(t, 0);
    if (HumanUnfixed(t)) {
      PostGiveUp(t);
      if (t->task && t->task->kind == kTaskFireOrder) TeamControl_EndOrder(t, 2);
    }
    return;
  }
  const bool noFirepower = !(t->sightFlags & kSightFireSupport);
  if (h->kind == kTaskAttackPosition && h->smoke && noFirepower) return TeamControl_EndMoveTask(t, 19);
  // Time limits bind computer teams only. This test precedes the retarget test, so an expired
  // chain ends before a better target is considered.
  if (t->controlMode == 0 && Age(h) >= h->timeLimit) return TeamControl_EndMoveTask(t, 5);
  if (ShouldRetarget(t, h)) return Retarget(t);
  TeamTask* c = t->task.get();
  if (!c) return;
  if (c->kind == kTaskAttackPosition && c->smoke && noFirepower) {
    TeamControl_EndMoveTask(t, 2);
    TeamControl_EndOrder(t, 2);
    return;
  }
  // The order has its own copy of the target position, so it must be moved along with the target
  // as the movement task's was above.
  if (h->kind == kTaskAttackTeam && c->kind == kTaskFireOrder && h->targetTeam && h->targetTeam->position && c->target)
    *c->target = *h->targetTeam->position;
  // Computer teams have already left at three volleys, so this concerns the others. The fire order
  // stays and the count restarts at 0, which makes the message come again after four more volleys.
  if ((t->sightFlags & kRoleTwoWeapon) && h->kind == kTaskAttackPosition && volleys >= 4 && c->kind == kTaskFireOrder) {
    h->SetVolleyCount(0);
    PostGiveUp(t);
    return;
  }
  if (t->controlMode == 0 && Age(c) >= c->timeLimit) TeamControl_EndOrder(t, 2);
}

// The kind-6 leader of the side: the one computer-planned team whose plan
// is made next.
void ChooseKind6Leader(int side) {
  // The mark kControlPlanLeader names the leader between calls. With more than one mark on the
  // side nothing is changed. A leader whose group changed loses the mark to the first candidate,
  // and a side without a leader marks its first active computer-plan team.
  int leaders = 0;
  TeamControl* leader = nullptr;
  for (TeamControl* t = FirstOfSide(side); t; t = t->nextInSideTeams)
    if (t->state & kControlPlanLeader) {
      if (!leader) leader = t;
      ++leaders;
    }
  if (leaders > 1) return;
  if (leader && (leader->state & kControlGroupChanged)) {
    leader->state &= ~kControlPlanLeader;
    leader = NextKind6Candidate(nullptr, side);
  } else if (!leader) {
    for (TeamControl* t = FirstOfSide(side); t && !leader; t = t->nextInSideTeams)
      if ((t->state & kControlActive) && !(t->state & kControlGroupChanged) && t->task &&
          t->task->kind == kTaskComputerPlan) {
        leader = t;
        t->state |= kControlPlanLeader;
      }
  }
  // A leader that already has a chain or is planned passes the mark to the next candidate,
  // wrapping round to the first. If it is the side's sole candidate, the wrap gives the mark
  // straight back to it.
  if (leader && (leader->moveTask || (leader->state & kControlPlanned))) {
    leader->state &= ~kControlPlanLeader;
    if (!NextKind6Candidate(leader, side)) NextKind6Candidate(nullptr, side);
  }
}

// A player's idle team may act on its own once its take-over delay is past.
void ConsiderTakeOver(TeamControl* t) {
  if (t->controlMode == 0 || CampaignOps().initiativeAid(t->side) || (t->teamClass >= 17 && t->teamClass <= 19))
    return;
  const TeamTask* h = t->moveTask.get();
  const bool attacking = h && (h->kind == kTaskAttackTeam || h->kind == kTaskAttackPosition);
  const int16_t turn = PlannerTurn();
  // A threatening enemy or an attack in progress restarts the waiting time, so the delay counts
  // quiet turns.
  if (FindThreateningEnemy(t) || attacking) {
    t->orderTime = turn;
    return;
  }
  const TeamTask* c = t->task.get();
  if ((c && (c->kind == kTaskMoveOrder || c->kind == kTaskFireOrder)) || (t->state & kControlTakenOver) ||
      (t->team && t->team->commandLevel < t->team->commandValue))
    return;
  // With orderTime 10 and a delay of 5, turn 15 still waits and turn 16 is the first that may go
  // on.
  if (t->takeOverDelay + t->orderTime >= turn) return;
  // The random number must fall below menExperience, so more experienced men take over more
  // readily. Order and chain are both dropped, and the team is planned as a computer team from
  // here on.
  if (t->team && CombatOps().triangularRandom() < t->team->menExperience) {
    t->controlMode = 0;
    t->state |= kControlTakenOver;
    TeamControl_EndMoveTask(t, 2);
    TeamControl_EndOrder(t, 2);
  }
  // Success or not, the clock restarts 0 to 9 turns ahead of now, which spreads the next attempts
  // of different teams over time.
  t->orderTime = static_cast<int16_t>(turn + ShellOps().randomNumber() % 10);
}

void FlipSide() { Planner.sideToggle = static_cast<uint8_t>(Planner.sideToggle == 0 ? 1 : 0); }

// A checkpoint's counter difference, kept to what the statistics can hold.
int32_t Clamped(uint64_t ticks) {
  return static_cast<int32_t>(std::min<uint64_t>(ticks, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void PlannerTick(int maxTeams) {
  Planner.checkpoint = ShellOps().counterTicks();
  Planner.accumulatedTicks = 0;
  ++Planner.callCount;
  const int16_t oldTurn = Planner.turn;
  // Several ticks can share one turn: clock values 12300 to 12399 all give turn 123. Work that
  // belongs to a turn rather than to a tick hangs on turnChanged.
  Planner.turn = static_cast<int16_t>(CombatOps().battleTime() / 100);
  const bool turnChanged = Planner.turn != oldTurn;
  if (turnChanged)
    for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) t->state &= ~kTurnMark;
  CheckEndWindows();
  AICommander& commander = TheCommander();
  if (turnChanged) {
    // The barrage is tried when the air strike is not ready or its draw fails. With both ready a
    // turn has about a 10% chance of an air strike and 9% (0.9 x 0.1) of a barrage.
    if (commander.airReady && ShellOps().randomNumber() % 100 < 10) commander.TryAirStrike();
    else if (commander.artilleryReady && ShellOps().randomNumber() % 100 < 10) commander.TryBarrage();
  }
  // The existing tasks are gone through before planning, so a team whose chain ends here can get a
  // new one within the same tick.
  ReviewTeamTasks();
  PlannerYield();
  for (int i = 0; i < maxTeams; ++i) {
    // A group step that reports work takes the rest of the tick and passes the turn to the other
    // side, so no team is planned after it.
    if (CampaignOps().gameMode() != 4 && commander.StepGroups(Planner.sideToggle)) {
      FlipSide();
      break;
    }
    if (!AnyTeamToPlan()) break;
    PlannerYield();
    // Rebuilding the threat map uses up one of the maxTeams rounds in place of a team.
    if (threatMapDirty) {
      BuildThreatMap();
    } else if (TeamControl* team = PickTeamToPlan()) {
      // The flag stays on the head of the chain until TakeFlaggedMoveTask collects it.
      if (TeamTask* head = PlanNextTask(team)) head->flags |= kTaskHandOver;
    }
    PlannerYield();
  }
  const uint64_t ticks = Planner.accumulatedTicks + (ShellOps().counterTicks() - Planner.checkpoint);
  Planner.lastTicks = Clamped(ticks);
  Planner.totalTicks = Clamped(static_cast<uint64_t>(Planner.totalTicks) + static_cast<uint64_t>(Planner.lastTicks));
  // The count goes up before the division, so from a count of 0 the first mean divides by 1. At
  // the largest value it stops rather than wrapping.
  if (Planner.calls < std::numeric_limits<int32_t>::max()) ++Planner.calls;
  Planner.meanTicks = Planner.totalTicks / Planner.calls;
}

void ReviewTeamTasks() {
  for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) ReviewTeam(t);
  TheCommander().CheckGroupProgress();
}

// Works through one side per call. Teams passed over get the planned flag, so later calls go on
// behind them. Once no team is left the flags are cleared for a new round, and either way the
// other side comes next.
TeamControl* PickTeamToPlan() {
  const int side = Planner.sideToggle;
  for (TeamControl* t = FirstOfSide(side); t; t = t->nextInSideTeams)
    if (!t->task) t->controlMode = t->playerSide;
  ChooseKind6Leader(side);
  for (TeamControl* t = FirstOfSide(side); t; t = t->nextInSideTeams) {
    if (!(t->state & kControlActive) || (t->state & (kControlPlanned | kControlGroupChanged))) continue;
    // This comes before the chain test because a take-over ends the team's chain, which makes it
    // eligible at once.
    ConsiderTakeOver(t);
    if (!t->moveTask && (!t->task || t->task->kind != kTaskComputerPlan || (t->state & kControlPlanLeader))) {
      FlipSide();
      return t;
    }
    TeamControl_SetPlannedFlag(t, true);
  }
  for (TeamControl* t = FirstOfSide(side); t; t = t->nextInSideTeams) {
    TeamControl_SetPlannedFlag(t, false);
    const int c = t->team ? BattleDataOps().teamPlannerClass(t->team) : 0;
    // Computer teams of planner class 1 or 4 sit out the coming round. A record without a team
    // counts as class 0 and stays active.
    TeamControl_SetActive(t, !(t->controlMode == 0 && (c == 1 || c == 4)));
  }
  FlipSide();
  return nullptr;
}

TeamTask* PlanNextTask(TeamControl* record) {
  if (!record || record->moveTask) return nullptr;
  RefreshWeaponRanges(record);
  // A team without an order gets a default one. Under player control that is a defend order,
  // except that class group 0 hides during turns 0 and 1; a computer team gets a computer plan.
  if (!record->task) {
    TeamTask* task;
    if (record->controlMode == 1)
      task = record->classGroup != 0 || PlannerTurn() > 1 ? NewDefendTask(record, 255, 1000)
                                                          : NewHideTask(record, 1000, 255);
    else
      task = NewComputerPlanTask(record);
    if (!task) return nullptr;
    record->task.reset(task);
  }
  // An automatic order goes on for planner classes 0, 2 and 3. Classes 1 and 4 lose it and are
  // marked planned, while the remaining classes lose it without the mark and so can be picked
  // again in this round.
  if (record->task->automatic) {
    const int c = record->team ? BattleDataOps().teamPlannerClass(record->team) : 0;
    if (c == 1 || c == 4) {
      TeamControl_EndOrder(record, 2);
      TeamControl_SetPlannedFlag(record, true);
      return nullptr;
    }
    if (c != 0 && c != 2 && c != 3) {
      TeamControl_EndOrder(record, 2);
      return nullptr;
    }
  }
  TeamTask* result;
  switch (record->task->kind) {
    case kTaskMoveOrder: result = PlanMoveOrderSteps(record); break;
    case kTaskWait: result = StepForWaitOrder(record); break;
    case kTaskAttackTeam: result = StepForAttackTeamOrder(record); break;
    case kTaskAttackPosition: result = StepForAttackPositionOrder(record); break;
    case kTaskComputerPlan: result = RunComputerPlan(record); break;
    case kTaskDefend: result = StepForDefendOrder(record); break;
    case kTaskHide: result = StepForHideOrder(record); break;
    case kTaskFireOrder: result = StepForFireOrder(record); break;
    default: TeamControl_EndOrder(record, 2); return nullptr;
  }
  if (!record->moveTask) {
    record->moveTask.reset(result);
    return result;
  }
  // A chain came to the team while it was planned (a supporter's smoke task).
  TeamControl_SetPlannedFlag(record, true);
  // When the result is the very chain the team now owns it must not be freed, as moveTask still
  // holds it.
  if (result && result != record->moveTask.get()) FreeTeamTask(result);
  return nullptr;
}

// Besides finding the team this sets its leader mark, which is why callers may ignore the result.
// A null `after` starts at the side's first team.
TeamControl* NextKind6Candidate(const TeamControl* after, int side) {
  TeamControl* t = after ? after->nextInSideTeams : FirstOfSide(side);
  for (; t; t = t->nextInSideTeams)
    if ((t->state & kControlActive) && !(t->state & kControlGroupChanged) && t->task &&
        t->task->kind == kTaskComputerPlan) {
      t->state |= kControlPlanLeader;
      return t;
    }
  return nullptr;
}

// Gives one chain per call and clears its flag, so a caller repeats until null. The chain still
// belongs to the team.
TeamTask* TakeFlaggedMoveTask() {
  for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam)
    if (TeamTask* head = t->moveTask.get(); head && (head->flags & kTaskHandOver)) {
      head->flags &= ~kTaskHandOver;
      return head;
    }
  return nullptr;
}

// Fills entries from index 1 and leaves entry 0 untouched. The array needs room for
// kRouteWaypoints entries, as the highest index written is kRouteWaypoints - 1. Copying stops at
// the first task that is not a move step or has no target.
int TeamControl_CopyRoute(const TeamControl* record, Waypoint* entries) {
  if (!record || !entries || !record->moveTask || record->moveTask->kind != kTaskMoveStep) return 0;
  int n = 0;
  for (const TeamTask* s = record->moveTask.get(); s && n < kRouteWaypoints - 1; s = s->next.get()) {
    if (s->kind != kTaskMoveStep || !s->target) break;
    entries[++n] = Waypoint{s->target->tileIndex, s->target->subCell, s->reportProgress};
  }
  return n;
}

void UpdateSightings() {
  // Saves the last pass before the sighting tests overwrite it: bits 0 and 1 of sightFlags move to
  // state bits 1 and 2, and bits 3 to 6 are cleared. Flags of 3 give 6.
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    r->state = (r->state & ~0x7Eu) | (r->sightFlags & 3u) << 1;
  for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) {
    int identified = 0;
    const int seen = SightingTest(t, identified);
    // The low three bits of the result are kept in state bits 7 to 9, so a result of 5 is stored
    // as 0x280.
    t->state = (t->state & ~(7u << 7)) | static_cast<uint32_t>(seen & 7) << 7;
    t->sightFlags = (t->sightFlags & ~(kSightSeen | kSightIdentified)) | (seen ? kSightSeen : 0u) |
                    (identified ? kSightIdentified : 0u);
    if (seen && !(t->state & kWasSeen)) RetargetFireTasks();
  }
  // Needs a loop of its own: the test for a standing record reads the new seen flags of other
  // teams, which are complete only after the first loop.
  for (TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) {
    if ((t->sightFlags & kSightSeen) || !(t->state & kWasSeen) || !t->position || !t->position->HasCell()) continue;
    bool standing = false;
    for (const TeamControl* r = FirstTeamControl(); r && !standing; r = r->nextAll)
      standing = r != t && r->side == t->side && (!r->commandsTeam || (r->sightFlags & kSightSeen)) && r->position &&
                 r->position->SameCell(*t->position);
    if (standing) continue;
    const bool known = (t->state & kWasIdentified) != 0;
    // A team that was seen but not identified leaves a group of class 1 and none of its figures.
    // An identified one passes on its class and, below, its strength, cohesion and ammunition.
    TeamControl* g = CreateTeamControl(ShellOps().resString(kSightingGroupText + static_cast<uint32_t>(t->side)),
                                       t->side, t->position.get(), nullptr, 0, known ? t->teamClass : 1, 0);
    if (!g || !known) continue;
    g->maxStrength = t->maxStrength;
    g->maxEffectiveStrength = t->maxEffectiveStrength;
    g->strength = t->strength;
    g->effectiveStrength = t->effectiveStrength;
    g->cohesion = t->cohesion;
    g->ammoLevel = t->ammoLevel;
    g->ableToAct = t->ableToAct;
    g->menCount = t->menCount;
  }
  for (const TeamControl* t = FirstBattleTeam(); t; t = t->nextTeam) {
    if (!(t->sightFlags & kSightSeen) || !t->position) continue;
    const int d = t->position->subPosition;
    if (d < 0 || d > 7) continue;
    // Alerts the facing direction and its two neighbours on the ring of eight: a facing of 0
    // alerts 0, 7 and 1.
    for (int k : {d, (d + 7) % 8, (d + 1) % 8}) GridCell_SetAlert(t->side, *t->position, k, 3);
  }
}

// A group goes once an opposing team can see its cell and the cover there toward that team is
// below 52, since a unit at that place would then be in plain view. The walk merely marks groups;
// dissolving them waits until it is over, so no record vanishes under it.
void PruneSightingGroups() {
  SetRemovalFlagOnAll(false);
  for (TeamControl* g = TeamControl_NextGroup(nullptr); g; g = TeamControl_NextGroup(g)) {
    if (!g->position || !g->position->HasCell()) continue;
    for (const TeamControl* o = FirstBattleTeam(); o && !(g->state & kControlRemoval); o = o->nextTeam) {
      if (o->side == g->side || !o->position || !o->position->HasCell()) continue;
      // Packs both weight classes into 0 to 3: a heavy observer adds 2 and a heavy group adds 1.
      const int pairing = static_cast<int>(2 * (o->heavyClass != 0) + (g->heavyClass != 0));
      if (CellSeesCell(*o->position, *g->position, pairing) &&
          PositionCover(g->teamClass, *g->position, g->position->DirectionTo(*o->position)) < 52)
        g->state |= kControlRemoval;
    }
  }
  while (TeamControl* r = TeamControl_NextFlagged(nullptr)) TeamControl_Dissolve(r);
}

}  // namespace hf4
