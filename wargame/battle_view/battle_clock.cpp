/*
 * Times the simulation steps and lets the draw rate follow the load. BeginStep and EndStep bracket
 * one step; EndStep compares its duration with the period, moves rateCap by at most one and sets
 * the next due time. AdaptDrawRate moves drawRate below that cap from frame times, and
 * FrameShareOfStep turns the rate into sprite movement.
 */
#include "wargame/battle_view/battle_clock.h"

#include <algorithm>

namespace hf4 {

int BattleClockBase = 5;

float TimeScaleOfSpeedSetting(int setting) {
  switch (std::clamp(setting, 0, 2)) {
    case 0: return 1.0f;
    case 1: return 2.0f;
    default: return 4.0f;
  }
}

BattleClock::BattleClock(float newSpeed, int newBase, uint32_t now, bool client)
    : nextDue(now), networkClient(client) {
  UpdateTimeScale(newSpeed, newBase);
}

void BattleClock::UpdateTimeScale(float newSpeed, int newBase) {
  speed = newSpeed;
  base = newBase;
  period = static_cast<uint32_t>(speed * static_cast<float>(base * 100));
  tolerance = static_cast<uint32_t>(static_cast<double>(period) * 0.02);
}

void BattleClock::BeginStep(uint32_t now) {
  stepStart = now;
  inStep = true;
}

namespace {
int32_t BudgetOfRate(int32_t rate) { return 1000 / rate - 2; }
}  // namespace

void BattleClock::EndStep(uint32_t now) {
  lateness = 0;
  if (!inStep) return;
  stepDuration = now - stepStart;
  // Signed, so that a step begun before its due time counts as zero lateness and not as a huge
  // unsigned number.
  const int32_t late = static_cast<int32_t>(stepStart - nextDue);
  lateness = late > 0 ? static_cast<uint32_t>(late) : 0;
  previousDrawRate = drawRate;
  if (stepDuration > period + tolerance) {
    if (rateCap > minRate) {
      --rateCap;
      if (rateCap < drawRate) {
        drawRate = rateCap;
        frameBudget = BudgetOfRate(drawRate);
      }
    }
  } else if (stepDuration < period - tolerance && rateCap < maxRate) {
    ++rateCap;
    drawRate = rateCap;
    frameBudget = BudgetOfRate(drawRate);
  }
  // Counted from the step's start, not from the old nextDue, so a late step shifts the schedule
  // instead of causing a burst of catch-up steps.
  nextDue = stepStart + period;
  inStep = false;
}

void BattleClock::AdaptDrawRate(uint32_t elapsed) {
  const auto budget = static_cast<uint32_t>(std::max(frameBudget, 0));
  int32_t rate = 0;
  // elapsed is at least 1 here, so the division cannot be by zero; 150 ms gives 6 - 1 = 5.
  if (elapsed > budget) {
    rate = static_cast<int32_t>(1000 / elapsed) - 1;
  } else if (elapsed == budget) {
    return;
  } else {
    if (elapsed > static_cast<uint32_t>(1000 / rateCap)) return;
    rate = drawRate + 1;
  }
  if (rate < 3) return;
  rate = std::min(rate, rateCap);
  if (networkClient) previousDrawRate = drawRate;
  drawRate = rate;
  frameBudget = BudgetOfRate(rate);
}

float BattleClock::FrameShareOfStep() const {
  float share = 10.0f / (speed * static_cast<float>(previousDrawRate));
  if (networkClient) return share;
  const uint32_t measured = (stepDuration == 0 ? 1 : stepDuration) + lateness;
  const auto basePeriod = static_cast<uint32_t>(base * 100);
  if (measured > basePeriod) share *= static_cast<float>(basePeriod) / static_cast<float>(measured);
  return share;
}

}  // namespace hf4
