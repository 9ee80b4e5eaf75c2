/*
 * Checks how AdvanceTask reacts to an event sent to a team's task. A team record has two slots:
 * moveTask holds the work in hand, which may be a chain linked through next, and task holds the
 * order behind it. The tests fill the slots by hand, call AdvanceTask with a task and an event
 * number, then look at the returned pointer, the slots and the codes collected by the fake battle.
 * Planner, TheCommander and teamRemovalGuard live outside the record, so they are set before the
 * call that depends on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace task_machine_checks {
namespace {

// A 30 x 30 map (10 x 10 cells) of open ground, four teams a side; side 0 is the player's.
struct Battle : OpenGroundBattle {
  Battle() : OpenGroundBattle(30, 30, 4) {}
};
GridPos Tile(int x, int y) { return OpenGroundBattle::Tile(x, y); }

// Builds one task with fixed arguments, so that limits expected in the table can be traced here:
// the defend task gets 5 turns. The caller owns the result and puts it into a slot. Kinds without
// a case, such as 7, go through NewTeamTask.
TeamTask* MakeTask(TeamControl* t, int kind) {
  switch (kind) {
    case kTaskMoveStep: return NewMovementStep(t, Tile(10, 10), 2, 0, 1, 0);
    case kTaskWait: return NewWaitTask(t, 3);
    case kTaskAttackTeam: return NewAttackTeamTask(t, t);
    case kTaskAttackPosition: return NewAttackPositionTask(t, Tile(20, 20), 0);
    case kTaskDefend: return NewDefendTask(t, 2, 5);
    case kTaskHide: return NewHideTask(t, 5, 2);
    case kTaskMoveOrder: return NewMoveOrderTask(t, 6, 6, 0, -1, 0, 1, 5);
    case kTaskFireOrder: return NewTargetOrderTask(t, 6, 6, -1, nullptr, 5);
    default: return NewTeamTask(t, kind);
  }
}

// Sends one event per row to the task in the move slot. Tasks are made at turn 10, so a defend
// task with limit 5 is kept at turn 14 and ends at turn 15, while a player's defend task stays
// even at turn 40.
TEST(AdvanceTaskTest, FollowUpByKindEventOrderAndControlMode) {
  // Both markers are negative so that they cannot be taken for a task kind or a report code; 0 is
  // itself a code, reported when a move order arrives.
  constexpr int kNone = -1, kSame = -2;
  struct Row {
    const char* what;
    int kind, automatic, event, order, control, turn;
    int returned;  // kSame, kNone or the kind of a new task
    int moveAfter, limitAfter, report, orderAfter;
  } rows[] = {
      {"a player's hide breaks off", kTaskHide, 0, 15, kTaskHide, 1, 0, kNone, kNone, 0, 15, kNone},
      {"an automatic hide breaks off", kTaskHide, 1, 15, kNone, 0, 0, kNone, kTaskHide, 1, kNone, kNone},
      {"a defend task before its time", kTaskDefend, 1, 0, kNone, 0, 14, kSame, kTaskDefend, 5, kNone, kNone},
      {"a defend task at its time", kTaskDefend, 1, 0, kNone, 0, 15, kNone, kNone, 0, kNone, kNone},
      {"a player's defend task stays", kTaskDefend, 0, 0, kNone, 1, 40, kSame, kTaskDefend, 5, kNone, kNone},
      {"a fire task interrupted", kTaskAttackPosition, 1, 4, kNone, 0, 0, kSame, kTaskAttackPosition, 6, kNone, kNone},
      {"an attack interrupted", kTaskAttackTeam, 1, 4, kNone, 0, 0, kSame, kTaskAttackTeam, 6, kNone, kNone},
      {"a step whose vehicle was abandoned", kTaskMoveStep, 1, 23, kTaskMoveOrder, 1, 0, kNone, kNone, 0, 23, kNone},
      {"a wait cancelled", kTaskWait, 1, 2, kNone, 0, 0, kNone, kNone, 0, kNone, kNone},
      {"a player's attack out of reach", kTaskAttackTeam, 0, 3, kTaskFireOrder, 1, 0, kNone, kNone, 0, 3, kNone},
      {"a defender that cannot fire", kTaskAttackTeam, 1, 18, kTaskDefend, 1, 0, kNone, kNone, 0, 18, kNone},
      {"an attack done with no volley", kTaskAttackTeam, 1, 0, kTaskFireOrder, 1, 0, kNone, kNone, 0, 2, kNone},
      {"a defender's attack done", kTaskAttackTeam, 1, 0, kTaskDefend, 1, 0, kNone, kNone, 0, kNone, kTaskDefend},
      {"a failed step of a move order", kTaskMoveStep, 1, 1, kTaskMoveOrder, 1, 0, kNone, kNone, 0, 2, kNone},
      {"a failed step without order", kTaskMoveStep, 1, 1, kNone, 0, 0, kNone, kNone, 0, kNone, kNone},
      {"a player's step breaks off", kTaskMoveStep, 0, 14, kTaskMoveOrder, 1, 0, kNone, kNone, 0, 14, kNone},
      {"an automatic step breaks off", kTaskMoveStep, 1, 14, kNone, 0, 0, kTaskHide, kTaskHide, 1, kNone, kNone},
      {"a human team's step interrupted", kTaskMoveStep, 0, 4, kTaskMoveOrder, 1, 0, kNone, kNone, 0, 4, kNone},
      {"a fire task that cannot reach", kTaskAttackPosition, 1, 3, kNone, 0, 0, kNone, kNone, 0, kNone, kNone},
      {"a reserved kind is done at once", 7, 1, 0, kNone, 0, 0, kNone, kNone, 0, kNone, kNone},
  };
  for (const Row& row : rows) {
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);
    t->controlMode = row.control;
    Planner.turn = 10;
    if (row.order != kNone) t->task.reset(MakeTask(t, row.order));
    t->moveTask.reset(MakeTask(t, row.kind));
    TeamTask* task = t->moveTask.get();
    task->automatic = row.automatic;
    Planner.turn = static_cast<int16_t>(row.turn);
    TeamTask* r = AdvanceTask(task, row.event);
    if (row.returned == kSame) {
      EXPECT_EQ(r, task) << row.what;
    } else if (row.returned == kNone) {
      EXPECT_EQ(r, nullptr) << row.what;
    } else {
      EXPECT_EQ(TeamTask_GetKind(r), row.returned) << row.what;
    }
    if (row.returned != kNone) {
      EXPECT_EQ(r, t->moveTask.get()) << row.what;
    }
    // The slot is checked apart from the return value, since null does not mean an empty slot: the
    // automatic hide that breaks off returns null yet leaves a new hide with limit 1.
    EXPECT_EQ(t->moveTask ? t->moveTask->kind : kNone, row.moveAfter) << row.what;
    if (t->moveTask) {
      EXPECT_EQ(t->moveTask->timeLimit, row.limitAfter) << row.what;
    }
    EXPECT_EQ(b.Codes(), row.report == kNone ? std::vector<int>{} : std::vector<int>{row.report}) << row.what;
    EXPECT_EQ(t->task ? t->task->kind : kNone, row.orderAfter) << row.what;
  }
}

// Finishes a chain of three steps one by one with event 0. When the last step ends, the move order
// gives way to the task its arrivalKind asks for: a defend task with limit 1 for kind 0, a hide
// with limit 3000 for kTaskHide.
TEST(AdvanceTaskTest, AChainIsConsumedStepByStepAndArrivalTurnsTheOrder) {
  struct Case {
    int arrivalKind;
    int followKind, followLimit;
  } cases[] = {{0, kTaskDefend, 1}, {kTaskHide, kTaskHide, 3000}};
  for (const Case& c : cases) {
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);
    t->controlMode = 1;
    TeamTask* order = NewMoveOrderTask(t, 5, 1, 0, -1, 0, 1, 5);
    order->arrivalKind = c.arrivalKind;
    order->timeLimit = 0;
    t->task.reset(order);
    const GridPos targets[3] = {Tile(7, 4), Tile(10, 4), *order->target};
    TeamTask* steps[3];
    for (int i = 0; i < 3; ++i) {
      // The last argument turns on the progress report, here for the first step alone, so code 25
      // is expected just once.
      steps[i] = NewMovementStep(t, targets[i], 2, 0, 1, i == 0 ? 1 : 0);
      steps[i]->flags |= kTaskFromMoveOrder;
    }
    // Each step owns the one after it, so linking starts at the tail and the move slot ends up
    // owning the whole chain.
    steps[1]->next.reset(steps[2]);
    steps[0]->next.reset(steps[1]);
    t->moveTask.reset(steps[0]);
    EXPECT_EQ(AdvanceTask(steps[0], 0), steps[1]);
    EXPECT_EQ(AdvanceTask(steps[1], 0), steps[2]);
    EXPECT_EQ(t->moveStepCount, 1);
    EXPECT_EQ(AdvanceTask(steps[2], 0), nullptr);
    EXPECT_EQ(t->moveTask, nullptr);
    EXPECT_EQ(t->moveStepCount, 0);
    // Progress at the first step's waypoint, then the order's arrival.
    ASSERT_EQ(b.battle.taskReports.size(), 2u);
    EXPECT_EQ(b.battle.taskReports[0], std::make_pair(steps[0], 25));
    EXPECT_EQ(b.battle.taskReports[1], std::make_pair(order, 0));
    ASSERT_NE(t->task, nullptr);
    EXPECT_EQ(t->task->kind, c.followKind);
    EXPECT_EQ(t->task->timeLimit, c.followLimit);
  }
}

// Cells are 3 x 3 tiles, so cell (2, 1) has its west edge at x = 6 and its centre at x = 7. On
// reaching the edge tile the step is not dropped but aimed anew at the centre.
TEST(AdvanceTaskTest, AComputerTeamsLastStepCarriesOnOneTileIntoTheCell) {
  Battle b;
  TeamControl* t = b.Record(1, 1, 4, 4);  // the centre of cell (1, 1)
  TeamTask* plan = NewComputerPlanTask(t);
  plan->target->InitCell(8, 8, -1);
  t->task.reset(plan);
  GridPos edge;
  edge.InitCell(2, 1, 6);  // the west edge tile of the cell to the east
  t->moveTask.reset(NewMovementStep(t, edge, 2, 0, 0, 0));
  TeamTask* step = t->moveTask.get();
  step->flags &= ~kTaskHandOver;
  // Null comes back although the same step stays in the slot, so a caller must look at moveTask to
  // learn whether work is left.
  EXPECT_EQ(AdvanceTask(step, 0), nullptr);
  ASSERT_EQ(t->moveTask.get(), step);
  EXPECT_EQ(step->target->subPosition, -1);  // one tile east: the cell's centre
  EXPECT_EQ(step->target->tileX, 7);
  EXPECT_NE(step->flags & kTaskHandOver, 0u);
}

TEST(AdvanceTaskTest, AnInterruptedComputerStepHoldsOrEngages) {
  Battle b;
  // Makes the team's side the computer's. In the table above, event 4 ends a human team's step and
  // its order is reported; here a hide with limit 3 takes the step's place and nothing is
  // reported.
  TheCommander().aiSide = 1;
  TeamControl* t = b.Record(1, 1, 4, 4);
  t->moveTask.reset(MakeTask(t, kTaskMoveStep));
  TeamTask* r = AdvanceTask(t->moveTask.get(), 4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, t->moveTask.get());
  EXPECT_EQ(r->kind, kTaskHide);  // infantry holds hidden
  EXPECT_EQ(r->timeLimit, 3);
  EXPECT_TRUE(b.battle.taskReports.empty());
}

TEST(AdvanceTaskTest, TeamRemovalIsGuardedAgainstReEntry) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  const int16_t id = t->id;
  t->task.reset(MakeTask(t, kTaskMoveOrder));
  t->moveTask.reset(MakeTask(t, kTaskMoveStep));
  // While the guard is set, event 21 leaves the record and its step untouched. The guard is a
  // global, so it goes back to 0 before the second call, which does remove the team.
  teamRemovalGuard = 1;
  EXPECT_EQ(AdvanceTask(t->moveTask.get(), 21), nullptr);
  teamRemovalGuard = 0;
  EXPECT_EQ(FindTeamControlById(id), t);
  EXPECT_NE(t->moveTask, nullptr);
  // The team gone: removed once, its order reported once.
  EXPECT_EQ(AdvanceTask(t->moveTask.get(), 21), nullptr);
  EXPECT_EQ(FindTeamControlById(id), nullptr);
  EXPECT_EQ(b.Codes(), std::vector<int>{21});
  EXPECT_EQ(teamRemovalGuard, 0);
}

// Here the removal comes first and sends event 21 to the step itself. A single report of 21 shows
// that the order is not ended twice.
TEST(AdvanceTaskTest, RemovingATeamEndsItsStepWithoutRemovingItAgain) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  t->task.reset(MakeTask(t, kTaskMoveOrder));
  t->moveTask.reset(MakeTask(t, kTaskMoveStep));
  TeamControl_Remove(t);  // the step's team-gone event must not free the record under the removal
  EXPECT_EQ(CountTeamControls(), 0);
  EXPECT_EQ(b.Codes(), std::vector<int>{21});
  EXPECT_EQ(AdvancedTaskNotes().back().event, 21);
}

// Event 10 blocks step a while the team stands at (4, 4). Step a is replaced by newly planned
// steps up to the place of x, and x and z stay behind them as the same objects.
TEST(AdvanceTaskTest, ABlockedChainIsReplannedOntoItsOldTail) {
  Battle b;
  TeamControl* t = b.Record(0, 1, 4, 4);
  t->task.reset(MakeTask(t, kTaskMoveOrder));
  TeamTask* a = NewMovementStep(t, Tile(7, 4), 2, 0, 1, 0);
  TeamTask* x = NewMovementStep(t, Tile(16, 13), 2, 0, 1, 1);
  TeamTask* z = NewMovementStep(t, Tile(19, 19), 2, 0, 1, 0);
  x->next.reset(z);
  a->next.reset(x);
  t->moveTask.reset(a);
  TeamTask* head = AdvanceTask(a, 10);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head, t->moveTask.get());
  // The new chain begins where the team stands, as a planned chain does.
  EXPECT_EQ(head->target->PlaceKey(), t->position->PlaceKey());
  EXPECT_EQ(head->reportProgress, 0);
  ASSERT_NE(head->next, nullptr);
  EXPECT_NE(head->next->target->PlaceKey(), t->position->PlaceKey());
  int steps = 0;
  const TeamTask* last = nullptr;
  // The walk ends at x by address, so a copy of x would not do; the null check stops it if x is no
  // longer linked.
  for (const TeamTask* s = head; s != x; s = s->next.get()) {
    ASSERT_NE(s, nullptr) << "the new chain leads to the old waypoint step";
    EXPECT_EQ(s->owner, t);
    last = s;
    ++steps;
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->target->PlaceKey(), x->target->PlaceKey());
  EXPECT_EQ(x->next.get(), z);
  EXPECT_EQ(t->moveStepCount, steps + 2);
  EXPECT_TRUE(b.battle.taskReports.empty());

  // Without a way round, the order ends as blocked.
  t->position->Invalidate();
  // An invalid position gives the planner no place to start from. The whole chain goes, x and z
  // included, so the step pointers above must not be followed after this call.
  EXPECT_EQ(AdvanceTask(head, 10), nullptr);
  EXPECT_EQ(t->moveTask, nullptr);
  EXPECT_EQ(t->moveStepCount, 0);
  EXPECT_EQ(b.Codes(), std::vector<int>{10});
}

// A defend, hide or wait task that the team is not carrying out (its order
// slot's) is left to its holder: freeing it would leave the slot dangling.
TEST(AdvanceTaskTest, AStandingTaskOutsideTheMoveSlotIsLeftAlone) {
  // Event 2 clears a wait from the move slot, as the table above shows. Here the task sits in the
  // order slot with a movement step beside it, and neither slot may change.
  for (int kind : {kTaskDefend, kTaskHide, kTaskWait}) {
    Battle b;
    TeamControl* t = b.Record(0, 1, 4, 4);
    t->task.reset(MakeTask(t, kind));
    t->moveTask.reset(MakeTask(t, kTaskMoveStep));
    TeamTask* step = t->moveTask.get();
    EXPECT_EQ(AdvanceTask(t->task.get(), 2), nullptr) << kind;
    ASSERT_NE(t->task, nullptr) << kind;
    EXPECT_EQ(t->task->kind, kind);
    EXPECT_EQ(t->moveTask.get(), step) << kind;
    EXPECT_TRUE(b.battle.taskReports.empty());
  }
}

// The supporter's finished smoke task reaches the mover through linkedTeam and ends its defend
// task, so one call empties the move slots of two teams.
TEST(AdvanceTaskTest, SmokeFiredMarksTheCellAndALinkedSupporterIsReleased) {
  Battle b;
  TeamControl* mover = b.Record(1, 1, 4, 4);
  TeamControl* supporter = b.Record(1, 1, 10, 10);
  mover->moveTask.reset(NewDefendTask(mover, 2, 1));
  TeamTask* smoke = NewAttackPositionTask(supporter, Tile(13, 13), 1);
  smoke->linkedTeam = mover;
  supporter->moveTask.reset(smoke);
  GridCell* cell = CellAt(Tile(13, 13));
  // Other bits are set beforehand to show that the old state is replaced, not added to: 0x14 has
  // bits 2 and 4, the expected 0xA has bits 1 and 3.
  cell->stateWord = 0x14;
  EXPECT_EQ(AdvanceTask(smoke, 0), nullptr);
  EXPECT_EQ(mover->moveTask, nullptr);  // the mover's hold ended with the smoke
  EXPECT_EQ(supporter->moveTask, nullptr);
  EXPECT_EQ(cell->stateWord, 0xAu);
}

}  // namespace
}  // namespace task_machine_checks
}  // namespace hf4::testing
