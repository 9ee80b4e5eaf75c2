/*
 * Checks the small services beneath the orders: degree arithmetic, messages and reports passed on
 * to the battle, the sight rating and the planner's time keeping. The angle tests are plain tables
 * that need no battle. The service tests share a fixture with one team and its record, and change
 * single fields to see when a call goes quiet. The yield tests work on the Planner global and
 * reset it at the end, so that no checkpoint reaches a later test.
 */
#include "wargame/tasks/order_services.h"

#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "wargame/shell/system_glue.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {

TEST(AngleHelpersTest, AddAndMeasureDegrees) {
  // A sum is brought back into 0 to 359, as 350 + 20 = 370 gives 10. Input out of range yields 0
  // and not a wrapped sum: 359 - 361 = -2 would wrap to 358, and -1 + 5 would be 4.
  const struct {
    int angle, offset, expected;
  } adds[] = {{350, 20, 10}, {10, -20, 350}, {359, 361, 0}, {359, -361, 0}, {360, 1, 0},
              {-1, 5, 0},    {0, 360, 0},    {0, -360, 0},  {180, 0, 180}};
  for (const auto& c : adds) EXPECT_EQ(AddDegrees(c.angle, c.offset), c.expected) << c.angle << " " << c.offset;
  // Measured clockwise from the first angle to the second, so swapping 350 and 10 turns 20 into
  // 340. The 400 is no valid angle and gives 0.
  EXPECT_EQ(DegreesClockwise(350, 10), 20);
  EXPECT_EQ(DegreesClockwise(10, 350), 340);
  EXPECT_EQ(DegreesClockwise(10, 10), 0);
  EXPECT_EQ(DegreesClockwise(400, 10), 0);
}

TEST(AngleHelpersTest, WidenArc) {
  // The arc runs clockwise, and the end nearer to the angle moves out to it. Angle 100 lies 10
  // past the end of 30 to 90 but 290 before its start, so the arc becomes 30 to 100, 70 wide.
  // Angle 180 is 170 from both ends of 350 to 10. An invalid angle or bound replaces the arc with
  // 0 to 180.
  const struct {
    int angle, from, to, width, newFrom, newTo;
  } cases[] = {
      {100, 30, 90, 70, 30, 100},   // nearer the end
      {20, 30, 90, 70, 20, 90},     // nearer the start
      {60, 30, 90, 60, 30, 90},     // inside
      {5, 350, 10, 20, 350, 10},    // inside an arc across north
      {180, 350, 10, 190, 180, 10},  // a tie moves the start
      {400, 30, 90, 180, 0, 180},  // invalid angle
      {10, 30, 360, 180, 0, 180},
  };
  for (const auto& c : cases) {
    // Both bounds are changed in place, so each row works on its own copies.
    int16_t from = static_cast<int16_t>(c.from), to = static_cast<int16_t>(c.to);
    EXPECT_EQ(WidenArc(c.angle, from, to), c.width) << c.angle;
    EXPECT_EQ(from, c.newFrom) << c.angle;
    EXPECT_EQ(to, c.newTo) << c.angle;
  }
}

TEST(AngleHelpersTest, DegreesToDirection) {
  // Each direction covers 45 degrees around its heading, such as 23 to 67 for direction 1, and
  // direction 0 joins 338 to 359 with 0 to 22. Out of range gives 255.
  const int limits[][2] = {{0, 0},   {22, 0},  {23, 1},  {67, 1},  {68, 2},  {112, 2}, {113, 3}, {157, 3},
                           {158, 4}, {202, 4}, {203, 5}, {247, 5}, {248, 6}, {292, 6}, {293, 7}, {337, 7},
                           {338, 0}, {359, 0}, {360, 255}, {-1, 255}};
  for (const auto& l : limits) EXPECT_EQ(DegreesToDirection(l[0]), l[1]) << l[0];
}

class OrderServicesTest : public ::testing::Test {
 protected:
  OrderServicesTest() {
    team.side = 0;
    control.team = &team;
    control.commandsTeam = 1;
    control.side = 0;
  }
  // Declared first, so the fake battle exists before the team and the record are built and
  // outlives them.
  FakeBattleScope scope;
  Team team;
  TeamControl control;
};

TEST_F(OrderServicesTest, MessagesGoOnlyToThePlayersOwnTeams) {
  // Kinds 1, 3 and 5 are logged one lower, while 0, 6 and -4 all become -1 but are still posted.
  const struct {
    int kind, k;
  } kinds[] = {{0, -1}, {1, 0}, {3, 2}, {5, 4}, {6, -1}, {-4, -1}};
  for (const auto& c : kinds) PostTeamControlMessage("Moving", &control, c.kind);
  ASSERT_EQ(scope.battle.logLines.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(scope.battle.logLines[i], (LogLine{&team, "Moving", kinds[i].k}));
  scope.battle.logLines.clear();
  scope.battle.playerSide = 1;  // the other side's team
  PostTeamControlMessage("x", &control, 1);
  scope.battle.playerSide = 0;
  // Each condition is restored before the next is broken, so a message that stays out has a single
  // cause.
  control.state |= kControlFixed;
  PostTeamControlMessage("x", &control, 1);
  control.state = 0;
  control.commandsTeam = 0;  // a planner group
  PostTeamControlMessage("x", &control, 1);
  PostTeamControlMessage("x", nullptr, 1);
  EXPECT_TRUE(scope.battle.logLines.empty());
}

TEST_F(OrderServicesTest, OutcomesTaskLinksAndSightRatings) {
  TeamTask task;
  EXPECT_EQ(ReportTaskOutcome(&task, 25), 0);
  ASSERT_EQ(scope.battle.taskReports.size(), 1u);
  EXPECT_EQ(scope.battle.taskReports[0], std::make_pair(&task, 25));

  team.currentTask = &task;
  ClearTeamTaskLink(nullptr);
  TeamControl group;
  // A null record and a record without a team both leave the link alone; only the record that
  // belongs to the team clears it.
  ClearTeamTaskLink(&group);
  EXPECT_EQ(team.currentTask, &task);
  ClearTeamTaskLink(&control);
  EXPECT_EQ(team.currentTask, nullptr);

  // Levels up to 254 come back unchanged, but only 2 to 127 count as reliable.
  const struct {
    int level, result, reliable;
  } levels[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {127, 127, 1}, {128, 128, 0}, {254, 254, 0}};
  for (const auto& c : levels) {
    team.spottedLevel = static_cast<uint8_t>(c.level);
    // The 9 is neither 0 nor 1, so an output that was not written would show.
    int reliable = 9;
    EXPECT_EQ(TeamRatingAgainstSettings(&control, reliable), c.result) << c.level;
    EXPECT_EQ(reliable, c.reliable) << c.level;
  }
  int reliable = 9;
  EXPECT_EQ(TeamRatingAgainstSettings(&group, reliable), 0);  // no team: 255
  EXPECT_EQ(reliable, 0);
  scope.battle.options[9] = 1;  // side 0's see-enemy aid
  // The team's level is still 254 from the loop, so the 4 and the reliable mark come from the aid
  // alone.
  EXPECT_EQ(TeamRatingAgainstSettings(&control, reliable), 4);
  EXPECT_EQ(reliable, 1);
}

// The checkpoint on the program's own counter (the headless back end's
// virtual clock, microseconds), across the counter's low 32 bits wrapping.
TEST(PlannerYieldTest, ElapsedTicksAcrossALow32BitWrap) {
  plat::UseBackend(plat::BackendKind::Headless);
  const uint64_t wrap = uint64_t{1} << 32;
  const uint64_t now = ReadPerformanceCounter().counter;
  // Advance takes milliseconds, the counter runs in microseconds. The division drops up to 999, so
  // the clock stops 3000 to 3999 before the wrap, and the 7000 ticks added later are sure to cross
  // it.
  const uint64_t toNearWrap = now < wrap - 3000 ? (wrap - 3000 - now) / 1000 : 0;
  plat::headless::Advance(static_cast<uint32_t>(toNearWrap));
  Planner = PlannerState{};
  PlannerYield();  // first checkpoint
  // The first yield only serves to set the checkpoint; what it added is dropped so that the sum
  // covers just the next 7 ms.
  Planner.accumulatedTicks = 0;
  plat::headless::Advance(7);  // 7000 ticks, past 2^32
  PlannerYield();
  EXPECT_GE(Planner.checkpoint, wrap);
  EXPECT_EQ(Planner.accumulatedTicks, 7000u);
  Planner = PlannerState{};
}

TEST(PlannerYieldTest, TimeInTheYieldPointIsLeftOut) {
  FakeBattleScope scope;
  scope.battle.counter = 1000;
  scope.battle.counterStep = 50;  // every reading moves the counter on
  Planner.checkpoint = 900;
  Planner.accumulatedTicks = 0;
  PlannerYield();
  // The counter is read twice. The first reading, 1000, closes the span since 900; the second,
  // 1050, becomes the new checkpoint, so the 50 ticks between them are not charged to the planner.
  EXPECT_EQ(Planner.accumulatedTicks, 100u);
  EXPECT_EQ(Planner.checkpoint, 1050u);
  EXPECT_EQ(scope.battle.yields, 1);
  Planner = PlannerState{};
}

}  // namespace
}  // namespace hf4::testing
