// The task state machine: what a team does after something happened to the
// task it carries out. Steps of a chain are consumed one per done event, the
// last step of a move order turns the order into its defend or hide order,
// fire tasks end on their own events, and wait, defend and hide tasks stay
// until their time runs out. Every task not handed back is freed here.
#include <cstdint>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {
namespace {

constexpr int kProgressCode = 25;


// Frees the task (with its chain) and whichever slot of its owner held it.
void Discard(TeamControl& t, TeamTask* task) {
  if (t.moveTask.get() == task) FreeTeamTask(t.moveTask.release());
  else if (t.task.get() == task) FreeTeamTask(t.task.release());
  else FreeTeamTask(task);
}

// Puts R into the emptied moveTask slot (a slot refilled meanwhile is freed first).
TeamTask* InstallMoveTask(TeamControl& t, TeamTask* r) {
  if (t.moveTask.get() != r) t.moveTask.reset(r);
  return r;
}

// The common ending: the vehicle's loss ends the order, the task goes and R
// takes its place.
TeamTask* FinishWith(TeamControl& t, TeamTask* task, int event, TeamTask* r) {
  if (event == 23) TeamControl_EndOrder(&t, 23);
  Discard(t, task);
  return InstallMoveTask(t, r);
}

// Ends the order, frees the task and leaves the team without a move task.
TeamTask* EndOrderAndDrop(TeamControl& t, TeamTask* task, int code) {
  TeamControl_EndOrder(&t, code);
  Discard(t, task);
  return InstallMoveTask(t, nullptr);
}

bool SamePlace(const GridPos& a, const GridPos& b) {
  return a.column == b.column && a.row == b.row && a.subPosition == b.subPosition && a.subCell == b.subCell;
}

int OrderKind(const TeamControl& t) { return t.task ? t.task->kind : -1; }

// A short hide where the team stands, after it broke off by itself.
TeamTask* BreakOffHide(TeamControl& t) {
  TeamTask* hide = NewHideTask(&t, 1, ChooseFacing(&t));
  if (hide) hide->timeLimit = 1;
  return hide;
}

// The order ends unless it is a defend order; an out-of-reach event is
// reported as such, anything else as cancelled.
TeamTask* EndUnlessDefending(TeamControl& t, TeamTask* task, int event) {
  if (t.task && t.task->kind != kTaskDefend) TeamControl_EndOrder(&t, event == 3 || event == 6 ? event : 2);
  return FinishWith(t, task, event, nullptr);
}

// Tile offset (0..2, 0..2) inside a cell of each sub-position: the centre
// first, then sub-positions 0..7.
constexpr int8_t kSubOffset[9][2] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};

int SubPositionOfOffset(int x, int y) {
  for (int i = 0; i < 9; ++i)
    if (kSubOffset[i][0] == x && kSubOffset[i][1] == y) return i - 1;
  return -2;
}

// The move order's target reached: its defend or hide order follows in the
// `task` slot. True when the order was turned over.
bool ArriveAtOrderTarget(TeamControl& t, const TeamTask& step) {
  TeamTask* order = t.task.get();
  if (!order || order->kind != kTaskMoveOrder || !order->target || !step.target ||
      !SamePlace(*step.target, *order->target))
    return false;
  TeamTask* follow;
  if (order->arrivalKind == kTaskHide) {
    follow = NewHideTask(&t, order->timeLimit, order->facing <= 7 ? order->facing : ChooseFacing(&t));
    if (follow && t.position) *follow->target = *t.position;
  } else {
    follow = NewDefendTask(&t, order->facing, 1);
  }
  FreeTeamRouteRequest(&t);
  FinishTeamTask(order, 0);
  if (t.task.get() == order) FreeTeamTask(t.task.release());
  t.task.reset(follow);
  return true;
}

// A computer team's last step that ended one tile short inside a neighbour
// cell carries on one tile further in its direction of travel; true when the
// step was turned so.
bool CarryOnIntoCell(TeamControl& t, TeamTask& step) {
  if (!t.position || !step.target || step.target->SameCell(*t.position) ||
      step.target->CellDistance(*t.position) > 1)
    return false;
  const int d = t.position->DirectionTo(*step.target);
  if (d < 0 || d > 7) return false;
  const int sub = step.target->subPosition;
  const int slot = sub >= 0 && sub <= 7 ? sub + 1 : 0;
  const int x = kSubOffset[slot][0] + kGridStepColumn[d], y = kSubOffset[slot][1] + kGridStepRow[d];
  if (x < 0 || x > 2 || y < 0 || y > 2) return false;
  step.target->SetSubPosition(SubPositionOfOffset(x, y));
  step.flags |= kTaskHandOver;
  return true;
}

// What follows any movement step: a computer plan near its target moves to
// its last stage, and a step of a move order sets the team down on its point.
TeamTask* AfterStep(TeamControl& t, TeamTask* step, int event, bool arrived) {
  TeamTask* plan = t.task.get();
  if (plan && plan->kind == kTaskComputerPlan && plan->target && t.position && plan->target->WithinTiles(*t.position, 2)) {
    plan->candidateCursor = nullptr;
    plan->stage = 6;
    AICommander& c = TheCommander();
    const int side = t.side;
    if (side == c.aiSide && (side == 0 || side == 1)) {
      const int kind = c.planKind[static_cast<size_t>(side)];
      const int g = t.commanderGroup;
      if (kind >= 1 && kind <= 17 && kind != 8 && g <= 4) {
        AIGroup& group = c.groups[static_cast<size_t>(kGroupsPerSide * side + g)];
        const int m = group.IndexOfMember(&t);
        if (group.state >= 0 && group.state <= 8 && group.state != 7 && m >= 0 && m <= 3 && m < group.memberCount)
          group.memberDone[static_cast<size_t>(m)] = 1;
      }
    }
  }
  if (!(step->flags & kTaskFromMoveOrder) || event != 0) return FinishWith(t, step, event, nullptr);
  if (step->target && t.position && !SamePlace(*t.position, *step->target) && (t.controlMode == 0 || !arrived)) {
    t.position->Assign(step->target.get());
    t.state |= 1u << 17;
  }
  return FinishWith(t, step, event, nullptr);
}

TeamTask* AdvanceMoveStep(TeamControl& t, TeamTask* step, int event) {
  switch (event) {
    case 0: {
      if (step->next) {
        if (step->reportProgress == 1) ReportTaskOutcome(step, kProgressCode);
        TeamTask* next = step->next.release();
        Discard(t, step);
        return InstallMoveTask(t, next);
      }
      const bool arrived = ArriveAtOrderTarget(t, *step);
      const TeamTask* plan = t.task.get();
      if (t.classGroup != 0 || !plan || plan->kind != kTaskComputerPlan || (step->flags & kTaskFromMoveOrder) ||
          (plan->target && step->target && step->target->SameCell(*plan->target)))
        return AfterStep(t, step, event, arrived);
      if (CarryOnIntoCell(t, *step)) return nullptr;
      return AfterStep(t, step, event, arrived);
    }
    case 1:
      if (OrderKind(t) == kTaskMoveOrder || OrderKind(t) == kTaskComputerPlan) {
        FreeTeamRouteRequest(&t);
        return EndOrderAndDrop(t, step, 2);
      }
      return AfterStep(t, step, event, false);
    case 4: {
      if (t.side != TheCommander().aiSide) {
        FreeTeamRouteRequest(&t);
        TeamControl_EndOrder(&t, 4);
        return AfterStep(t, step, event, false);
      }
      TeamControl* enemy = FindEngageTarget(&t, 1, 0);
      TeamTask* follow = enemy ? NewEngageTask(&t, enemy) : NewHoldTask(&t);
      if (follow) follow->timeLimit = 3;
      Discard(t, step);
      return InstallMoveTask(t, follow);
    }
    case 10: {
      TeamTask* r = ReplanMove(&t);
      if (r) {
        if (!t.moveTask) return InstallMoveTask(t, r);
        Discard(t, step);
        return InstallMoveTask(t, r);
      }
      FreeTeamRouteRequest(&t);
      return EndOrderAndDrop(t, step, 10);
    }
    case 14:
    case 15:
      if (step->automatic) return FinishWith(t, step, event, BreakOffHide(t));
      TeamControl_EndOrder(&t, event);
      return FinishWith(t, step, event, nullptr);
    default:
      return AfterStep(t, step, event, false);
  }
}

TeamTask* AdvanceStandingTask(TeamControl& t, TeamTask* task, int event) {
  if (event == 0) {
    if (task->automatic && PlannerTurn() - task->createdTurn >= task->timeLimit) return FinishWith(t, task, event, nullptr);
    return InstallMoveTask(t, task);
  }
  if (event == 14 || event == 15) {
    if (task->automatic) {
      task->timeLimit = 1;
      return nullptr;
    }
    TeamControl_EndOrder(&t, event);
  }
  return FinishWith(t, task, event, nullptr);
}

TeamTask* AdvanceAttackTeam(TeamControl& t, TeamTask* task, int event) {
  const bool automatic = task->automatic != 0;
  const int order = OrderKind(t);
  if (event == 4) return task;
  if (event == 3 && !automatic && (order == kTaskAttackPosition || order == kTaskFireOrder))
    return EndOrderAndDrop(t, task, 3);
  if (event == 18 && (order == kTaskDefend || order == kTaskFireOrder)) return EndOrderAndDrop(t, task, 18);
  if (event == 14 || event == 15) return FinishWith(t, task, event, BreakOffHide(t));
  const bool engageable = (t.sightFlags & kSightEngageable) != 0;
  if (event == 3) {
    if ((t.controlMode == 0 || order == kTaskDefend) && task->target && t.position) {
      const int w = WeightedCellDistance(*task->target, *t.position);
      const int d = task->target->DirectionTo(*t.position);
      if (d >= 0 && d <= 7 && GridCell_GetReach(*task->target, d) >= w) GridCell_SetReach(*task->target, d, w - 1);
    }
    return engageable ? EndUnlessDefending(t, task, event) : FinishWith(t, task, event, nullptr);
  }
  if (event == 0) {
    if (task->VolleyCount() == 0)
      return engageable ? EndUnlessDefending(t, task, event) : FinishWith(t, task, event, nullptr);
    return automatic ? FinishWith(t, task, event, nullptr) : EndUnlessDefending(t, task, event);
  }
  return automatic ? FinishWith(t, task, event, nullptr) : EndUnlessDefending(t, task, event);
}

TeamTask* AdvanceAttackPosition(TeamControl& t, TeamTask* task, int event) {
  const int order = OrderKind(t);
  if (event == 4) return task;
  if (!task->automatic && event == 3 && (order == kTaskAttackPosition || order == kTaskFireOrder))
    return EndOrderAndDrop(t, task, 3);
  t.sightFlags = TeamCanLaySmoke(&t) ? t.sightFlags | kSightFireSupport : t.sightFlags & ~kSightFireSupport;
  if ((event == 18 || event == 19) &&
      (order == kTaskAttackPosition || order == kTaskDefend || order == kTaskFireOrder)) {
    TeamControl_EndOrder(&t, event);
    return FinishWith(t, task, event, nullptr);
  }
  if (event == 14 || event == 15) return FinishWith(t, task, event, BreakOffHide(t));
  if (event == 3) {
    if (task->target) NewCellEntry(t.blockedCells, *task->target);
    Discard(t, task);
    return InstallMoveTask(t, nullptr);
  }
  if (task->smoke && event == 0 && task->target)
    if (GridCell* cell = CellAt(*task->target)) cell->stateWord = (cell->stateWord | 0xAu) & ~0x14u;
  return FinishWith(t, task, event, nullptr);
}

void NoteAdvancedTask(const TeamTask& task, int event) {
  std::vector<AdvancedTaskNote>& notes = AdvancedTaskNotes();
  // A battle's worth of events is never needed: the oldest half goes.
  if (notes.size() >= 256) notes.erase(notes.begin(), notes.begin() + 128);
  notes.push_back({task.ownerId, task.kind, event});
}

}  // namespace

int16_t teamRemovalGuard = 0;

std::vector<AdvancedTaskNote>& AdvancedTaskNotes() {
  static std::vector<AdvancedTaskNote> notes;
  return notes;
}

TeamTask* AdvanceTask(TeamTask* task, int event) {
  if (!task) return nullptr;
  NoteAdvancedTask(*task, event);
  TeamControl* owner = task->owner;
  if (!(task->flags & kTaskLive)) {
    if (owner) Discard(*owner, task);
    else FreeTeamTask(task);
    return nullptr;
  }
  if (!owner) return nullptr;
  TeamControl& t = *owner;
  if (TeamControl* linked = task->linkedTeam) {
    if (linked == &t) return nullptr;
    task->linkedTeam = nullptr;
    TeamControl_EndMoveTask(linked, 2);
  }
  t.state &= ~(1u << 17);
  if (event == 21) {
    if (teamRemovalGuard) return nullptr;
    teamRemovalGuard = 1;
    TeamControl_Remove(&t);
    teamRemovalGuard = 0;
    return nullptr;
  }
  const int kind = task->kind;
  if (kind == kTaskNone || kind == kTaskMoveOrder || kind == kTaskComputerPlan || kind == kTaskFireOrder ||
      kind < 0 || kind > kTaskLastKind)
    return nullptr;
  // Only what the team carries out now moves on: a task held elsewhere (its
  // order slot, or none) is left to its holder.
  if (t.moveTask.get() != task) return nullptr;
  switch (kind) {
    case kTaskMoveStep: return AdvanceMoveStep(t, task, event);
    case kTaskWait:
    case kTaskDefend:
    case kTaskHide: return AdvanceStandingTask(t, task, event);
    case kTaskAttackTeam: return AdvanceAttackTeam(t, task, event);
    case kTaskAttackPosition: return AdvanceAttackPosition(t, task, event);
    default: return FinishWith(t, task, event, nullptr);
  }
}

}  // namespace hf4
