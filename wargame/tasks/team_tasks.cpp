#include "wargame/tasks/team_tasks.h"

#include "wargame/tasks/team_control.h"

namespace hf4 {

CellEntry::~CellEntry() {
  // One entry after the other, so a long list never recurses.
  while (next) next = std::move(next->next);
}

TeamTask::~TeamTask() {
  while (next) next = std::move(next->next);
}

void FreeTeamTask(TeamTask* task) {
  // The chain behind it first, one task after the other; each movement step
  // gives its owner's step count back.
  for (TeamTask* t = task; t; t = t->next.get())
    if (t->kind == kTaskMoveStep && t->owner && t->owner->moveStepCount > 0) --t->owner->moveStepCount;
  delete task;
}

TeamControl* TeamTask_GetOwner(const TeamTask* task) { return task ? task->owner : nullptr; }
TeamControl* TeamTask_GetTargetTeam(const TeamTask* task) { return task ? task->targetTeam : nullptr; }
int TeamTask_GetKind(const TeamTask* task) { return task ? task->kind : 0; }
int TeamTask_GetTargetSubPosition(const TeamTask* task) {
  return task && task->target ? task->target->subPosition : 255;
}
bool TeamTask_IsValid(const TeamTask* task) { return task && (task->flags & kTaskLive); }
int TeamTask_GetTargetDirection(const TeamTask* task) { return task ? task->targetDirection : 255; }
int TeamTask_IsAutomatic(const TeamTask* task) { return task ? task->automatic : 1; }
int TeamTask_GetStance(const TeamTask* task) { return task ? task->stance : 3; }
int TeamTask_GetMoveMode(const TeamTask* task) { return task ? task->moveMode : 3; }
bool TeamTask_IsFromMoveOrder(const TeamTask* task) { return task && (task->flags & kTaskFromMoveOrder); }
int TeamTask_IsSmoke(const TeamTask* task) { return task ? task->smoke : 0; }
int TeamTask_GetFacing(const TeamTask* task) { return task && task->facing <= 7 ? task->facing : 255; }

}  // namespace hf4
