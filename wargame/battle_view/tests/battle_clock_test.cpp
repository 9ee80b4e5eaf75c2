// The battle clock's own arithmetic: step period and tolerance by game
// speed, the draw-rate cap that slow and fast steps move, the draw rate
// that frame times move, the frame share, and due times across the wrap of
// the millisecond counter.
#include <gtest/gtest.h>

#include <cstdint>

#include "wargame/battle_view/battle_clock.h"

namespace hf4 {
namespace battle_clock_checks {

TEST(BattleClock, PeriodAndToleranceFollowTheGameSpeedAndAnUnknownSpeedIsClamped) {
  struct Case {
    int setting;
    uint32_t period, tolerance;
  } const cases[] = {{0, 100, 2}, {1, 200, 4}, {2, 400, 8}, {-3, 100, 2}, {7, 400, 8}};
  for (const Case& c : cases) {
    const BattleClock clock(TimeScaleOfSpeedSetting(c.setting), 1, 0, false);
    EXPECT_EQ(clock.period, c.period) << c.setting;
    EXPECT_EQ(clock.tolerance, c.tolerance) << c.setting;
  }
  // Outside a battle the base is 5: a step of the slowest speed lasts 500 ms.
  EXPECT_EQ(BattleClock(1.0f, 5, 0, false).period, 500u);
  BattleClock clock(1.0f, 1, 0, false);
  clock.UpdateTimeScale(2.0f, 1);
  EXPECT_EQ(clock.period, 200u);
  EXPECT_EQ(clock.tolerance, 4u);
}

// One measured step of `duration` ms beginning when it is due.
void Step(BattleClock& clock, uint32_t duration) {
  const uint32_t start = clock.nextDue;
  clock.BeginStep(start);
  clock.EndStep(start + duration);
}

TEST(BattleClock, OnlyStepsOutsideTheToleranceMoveTheRateCap) {
  struct Case {
    uint32_t duration;
    int32_t cap, rate, budget;
  } const cases[] = {
      {405, 9, 9, 1000 / 9 - 2},  // starts at cap 9, rate 9
      {392, 9, 9, 1000 / 9 - 2},  // the tolerance's lower edge
      {408, 9, 9, 1000 / 9 - 2},  // and its upper edge
      {409, 8, 8, 1000 / 8 - 2},  // slow: the cap drops and pulls the rate down
      {391, 10, 10, 98},          // fast: the cap rises and the rate follows it
  };
  for (const Case& c : cases) {
    BattleClock clock(TimeScaleOfSpeedSetting(2), 1, 1000, false);
    clock.rateCap = clock.drawRate = 9;
    clock.frameBudget = 1000 / 9 - 2;
    Step(clock, c.duration);
    EXPECT_EQ(clock.rateCap, c.cap) << c.duration;
    EXPECT_EQ(clock.drawRate, c.rate) << c.duration;
    EXPECT_EQ(clock.frameBudget, c.budget) << c.duration;
    EXPECT_EQ(clock.stepDuration, c.duration);
  }
  // A slow step leaves a draw rate already below the new cap alone.
  BattleClock clock(1.0f, 1, 0, false);
  clock.drawRate = 4;
  Step(clock, 150);
  EXPECT_EQ(clock.rateCap, 9);
  EXPECT_EQ(clock.drawRate, 4);
}

TEST(BattleClock, TheRateCapStaysBetweenThreeAndTen) {
  BattleClock clock(1.0f, 1, 0, false);
  for (int i = 0; i < 20; ++i) Step(clock, 500);
  EXPECT_EQ(clock.rateCap, 3);
  EXPECT_EQ(clock.drawRate, 3);
  EXPECT_EQ(clock.frameBudget, 1000 / 3 - 2);
  for (int i = 0; i < 20; ++i) Step(clock, 10);
  EXPECT_EQ(clock.rateCap, 10);
  EXPECT_EQ(clock.drawRate, 10);
  EXPECT_EQ(clock.frameBudget, 98);
}

TEST(BattleClock, FrameTimesMoveTheDrawRateWithinTheCap) {
  struct Case {
    const char* what;
    int32_t rate, cap;
    uint32_t elapsed;
    int32_t newRate;
  } const cases[] = {
      {"a frame of 400 ms would ask for fewer than 3 draws", 10, 10, 400, 10},
      {"a frame of 900 ms too", 10, 10, 900, 10},
      {"a slow frame sets 1000 / elapsed - 1", 10, 10, 200, 4},
      {"a slow frame within the cap", 10, 3, 150, 3},
      {"a frame that takes the budget changes nothing", 10, 10, 98, 10},
      {"a fast frame within 1000 / cap adds one draw", 5, 10, 90, 6},
      {"a fast frame adds at most up to the cap", 8, 8, 60, 8},
      {"a frame under budget but over 1000 / cap changes nothing", 5, 10, 150, 5},
  };
  for (const Case& c : cases) {
    BattleClock clock(1.0f, 1, 0, false);
    clock.drawRate = c.rate;
    clock.rateCap = c.cap;
    clock.frameBudget = 1000 / c.rate - 2;
    clock.AdaptDrawRate(c.elapsed);
    EXPECT_EQ(clock.drawRate, c.newRate) << c.what;
    EXPECT_EQ(clock.frameBudget, 1000 / c.newRate - 2) << c.what;
    EXPECT_EQ(clock.previousDrawRate, 10) << c.what;  // only a step's end moves it
  }
  // A network client, whose clock never steps, takes the old rate at once.
  BattleClock client(1.0f, 1, 0, true);
  client.AdaptDrawRate(200);
  EXPECT_EQ(client.previousDrawRate, 10);
  client.AdaptDrawRate(250);
  EXPECT_EQ(client.previousDrawRate, 4);
  EXPECT_EQ(client.drawRate, 3);
}

TEST(BattleClock, TheFrameShareIsDefinedFromTheStartAndShrinksWithLateness) {
  BattleClock fresh(2.0f, 1, 0, false);
  EXPECT_FLOAT_EQ(fresh.FrameShareOfStep(), 0.5f);  // 10 / (2 x 10), before any step
  BattleClock clock(1.0f, 1, 0, false);
  clock.nextDue = 1000;
  clock.BeginStep(1050);  // 50 ms late
  clock.EndStep(1200);    // 150 ms long: slow, the cap and rate drop to 9
  EXPECT_EQ(clock.lateness, 50u);
  EXPECT_EQ(clock.previousDrawRate, 10);
  EXPECT_FLOAT_EQ(clock.FrameShareOfStep(), 1.0f * 100.0f / 200.0f);
  clock.BeginStep(clock.nextDue);
  clock.EndStep(clock.nextDue + 40);
  EXPECT_EQ(clock.lateness, 0u);
  EXPECT_FLOAT_EQ(clock.FrameShareOfStep(), 10.0f / 9.0f);
  // A client's share follows the draw rate alone.
  BattleClock client(1.0f, 1, 0, true);
  client.stepDuration = 900;
  EXPECT_FLOAT_EQ(client.FrameShareOfStep(), 1.0f);
}

TEST(BattleClock, ALateStepIsNotMadeUpAndACancelledMeasureLeavesTheDueTime) {
  BattleClock clock(1.0f, 1, 500, false);
  EXPECT_TRUE(clock.IsDue(500));
  EXPECT_FALSE(clock.IsDue(499));
  clock.BeginStep(750);  // 250 ms late
  clock.EndStep(760);
  EXPECT_EQ(clock.nextDue, 850u);  // counted from the step's start, once
  EXPECT_FALSE(clock.IsDue(849));
  clock.BeginStep(850);
  clock.CancelStepMeasure();
  clock.EndStep(2000);
  EXPECT_EQ(clock.nextDue, 850u);
  EXPECT_EQ(clock.stepDuration, 10u);
  EXPECT_EQ(clock.lateness, 0u);
}

TEST(BattleClock, StepsKeepComingAcrossTheWrapOfTheMillisecondCounter) {
  uint32_t now = 0xFFFFFF00u;
  BattleClock clock(1.0f, 1, now, false);
  int steps = 0;
  for (int pass = 0; pass < 100; ++pass, now += 10) {
    if (!clock.IsDue(now)) continue;
    clock.BeginStep(now);
    clock.EndStep(now + 5);
    ++steps;
  }
  EXPECT_EQ(steps, 10);  // 1000 ms at one step each 100 ms
  EXPECT_LT(clock.nextDue, 0x1000u);
}

}  // namespace battle_clock_checks
}  // namespace hf4
