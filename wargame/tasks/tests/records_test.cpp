#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::testing {
namespace {

TEST(TeamControlRecordTest, AccessorsKeepTheirRanges) {
  TeamControl r;
  TeamControl_SetClass(&r, 9);
  TeamControl_SetMaxStrength(&r, 300, 300);
  TeamControl_SetStrength(&r, 300, 150);
  EXPECT_EQ(TeamControl_GetStrength(&r), 200);  // two thirds for gun classes
  EXPECT_EQ(TeamControl_GetEffectiveStrength(&r), 100);
  TeamControl_SetMaxStrength(&r, 3001, 10);
  EXPECT_EQ(TeamControl_GetMaxStrength(&r), 200);
  TeamControl_SetStrength(&r, 400, 10);  // above the maximum once scaled
  EXPECT_EQ(TeamControl_GetStrength(&r), 200);
  TeamControl heavy;
  TeamControl_SetClass(&heavy, 14);
  TeamControl_SetMaxStrength(&heavy, 300, 300);
  TeamControl_SetStrength(&heavy, 300, 300);
  EXPECT_EQ(TeamControl_GetStrength(&heavy), 300);

  TeamControl_SetCohesion(&r, 129);
  EXPECT_EQ(TeamControl_IsAbleToAct(&r), 1);
  TeamControl_SetCohesion(&r, 128);
  EXPECT_EQ(TeamControl_IsAbleToAct(&r), 0);
  r.state |= kControlGroupChanged;
  TeamControl_SetCohesion(&r, 400);
  EXPECT_EQ(TeamControl_IsAbleToAct(&r), 0);
  TeamControl_SetCohesion(&r, 513);
  EXPECT_EQ(TeamControl_GetCohesion(&r), 400);
  TeamControl_SetMenCount(&r, 14);
  EXPECT_EQ(TeamControl_GetMenCount(&r), 10);
  TeamControl_SetMenCount(&r, -2);
  EXPECT_EQ(TeamControl_GetMenCount(&r), 0);
  TeamControl_SetFacing(&r, 8);
  EXPECT_EQ(r.facing, 254);
  TeamControl_SetFacing(&r, 255);
  EXPECT_EQ(r.facing, 255);
  r.state = 1u << 16;
  TeamControl_SetRejoinPending(&r, 1);
  EXPECT_EQ(r.state, 0u);
  TeamControl_SetRejoinPending(&r, 2);
  EXPECT_EQ(r.rejoinPending, 1);
  r.state = kControlFixed;
  TeamControl_SetControlMode(&r, 0);
  EXPECT_EQ(r.controlMode, 0);  // the fixed record keeps its mode
  r.controlMode = 1;
  TeamControl_SetControlMode(&r, 0);
  EXPECT_EQ(r.controlMode, 1);

  // A null record gives the neutral values.
  EXPECT_EQ(TeamControl_GetSide(nullptr), 255);
  EXPECT_EQ(TeamControl_GetCellColumn(nullptr), 255);
  EXPECT_EQ(TeamControl_GetTileIndex(nullptr), -1);
  EXPECT_EQ(TeamControl_GetTask(nullptr), nullptr);
  EXPECT_EQ(TeamTask_GetMoveMode(nullptr), 3);
  EXPECT_EQ(TeamTask_IsAutomatic(nullptr), 1);
  EXPECT_EQ(TeamTask_GetTargetSubPosition(nullptr), 255);
  TeamTask task;
  task.facing = 254;
  EXPECT_EQ(TeamTask_GetFacing(&task), 255);
}

TEST(TeamTaskRecordTest, FreeingAChainGivesTheStepsBack) {
  TeamControl owner;
  owner.moveStepCount = 3;
  auto* head = new TeamTask;
  head->kind = kTaskMoveStep;
  head->owner = &owner;
  head->next = std::make_unique<TeamTask>();
  head->next->kind = kTaskWait;
  head->next->owner = &owner;
  head->next->next = std::make_unique<TeamTask>();
  head->next->next->kind = kTaskMoveStep;
  head->next->next->owner = &owner;
  head->candidates = std::make_unique<CellEntry>();
  head->target = std::make_unique<GridPos>();
  head->target->next = new GridPos;
  FreeTeamTask(head);
  EXPECT_EQ(owner.moveStepCount, 1);
  FreeTeamTask(nullptr);
}

TEST(TeamTaskRecordTest, PlayerOrdersOfAnOrderKindAreInstalled) {
  TeamControl r;
  auto* wrong = new TeamTask;
  wrong->kind = kTaskMoveStep;
  TeamControl_SetPlayerOrder(&r, wrong);
  EXPECT_EQ(r.task, nullptr);
  delete wrong;
  auto* order = new TeamTask;
  order->kind = kTaskMoveOrder;
  TeamControl_SetPlayerOrder(&r, order);
  EXPECT_EQ(r.task.get(), order);
  EXPECT_EQ(order->automatic, 0);
}

}  // namespace
}  // namespace hf4::testing
