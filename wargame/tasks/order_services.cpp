/*
 * Does compass arithmetic in whole degrees, hands task outcomes and messages on to the order
 * layer, and times long planner loops. The angle routines reject input outside 0..359 instead of
 * wrapping it, and WidenArc relies on DegreesClockwise for its choice and its result. The timing
 * routine keeps its running total and checkpoint in the shared Planner.
 */
#include "wargame/tasks/order_services.h"

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {
namespace {

bool ValidAngle(int angle) { return angle >= 0 && angle <= 359; }

}  // namespace

int16_t AddDegrees(int angle, int offset) {
  // A single correction is enough because the offset stays within one full turn: 350 + 20 gives
  // 370, then 10.
  if (!ValidAngle(angle) || offset < -360 || offset > 360) return 0;
  int sum = angle + offset;
  if (sum >= 360) sum -= 360;
  else if (sum < 0) sum += 360;
  return static_cast<int16_t>(sum);
}

int16_t DegreesClockwise(int from, int to) {
  if (!ValidAngle(from) || !ValidAngle(to)) return 0;
  return static_cast<int16_t>(to < from ? to - from + 360 : to - from);
}

int16_t WidenArc(int angle, int16_t& from, int16_t& to) {
  if (!ValidAngle(angle) || !ValidAngle(from) || !ValidAngle(to)) {
    from = 0;
    to = 180;
    return 180;
  }
  const bool inside = to > from ? (from <= angle && angle <= to) : (angle >= from || angle <= to);
  if (!inside) {
    // Moves whichever end gives the narrower arc: for 10..50 and angle 100, 310 > 90, so `to`
    // becomes 100 and the width 90.
    if (DegreesClockwise(angle, to) > DegreesClockwise(from, angle)) to = static_cast<int16_t>(angle);
    else from = static_cast<int16_t>(angle);
  }
  return DegreesClockwise(from, to);
}

int DegreesToDirection(int degrees) {
  if (!ValidAngle(degrees)) return 255;
  // Direction 0 lies on both sides of 0 degrees, so 338..359 join 0..22; 337 still gives 359 / 45
  // = 7.
  if (degrees >= 338) return 0;
  return (degrees + 22) / 45;
}

int ReportTaskOutcome(TeamTask* task, int code) { return OrderOps().completeTaskOrder(task, code); }

void PostTeamControlMessage(const char* text, const TeamControl* teamControl, int kind) {
  if (!teamControl || !teamControl->commandsTeam || !teamControl->team) return;
  if (teamControl->side != CampaignOps().playerSide() || (teamControl->state & kControlFixed)) return;
  OrderOps().postTeamLogMessage(teamControl->team, text, kind >= 1 && kind <= 5 ? kind - 1 : -1);
}

void ClearTeamTaskLink(const TeamControl* teamControl) {
  if (teamControl && teamControl->team) teamControl->team->currentTask = nullptr;
}

int TeamRatingAgainstSettings(const TeamControl* teamControl, int& reliable) {
  const SettingsOptions options = CampaignOps().optionBytes();
  const int level = CombatOps().teamSightLevel(options.data(), teamControl);
  if (level == 0 || level == 255) {
    reliable = 0;
    return 0;
  }
  // Levels 1 and 128..254 are still returned, but flagged as not reliable.
  reliable = level >= 2 && level <= 127 ? 1 : 0;
  return level;
}

void PlannerYield() {
  // Elapsed ticks are taken in 64 bits, so a wrap of the counter's low 32
  // bits between two checkpoints still gives the true difference.
  Planner.accumulatedTicks += ShellOps().counterTicks() - Planner.checkpoint;
  CombatOps().simulationYieldPoint();
  // Taken again after the yield, so time spent inside it is not added.
  Planner.checkpoint = ShellOps().counterTicks();
}

}  // namespace hf4
