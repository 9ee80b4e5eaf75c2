// The battle clock: when the next simulation step is due, how long the last
// one took, and the two rates that follow the machine: how often the battle
// view is drawn and what share of a step each drawn frame moves the sprites.
// Window thread only. One clock per battle, made by StartBattleSimulation
// and deleted by the battle's teardown (battle_lifecycle.h).
#pragma once

#include <cstdint>

namespace hf4 {

// The program-wide period base: 5 at start, 1 once a battle is set up, so
// that in a battle a step lasts 100, 200 or 400 ms by the game speed.
extern int BattleClockBase;

// The time scale of a "GameSpeed" setting: 1, 2 or 4; a setting outside
// 0..2 is taken as the nearest of them.
float TimeScaleOfSpeedSetting(int setting);

struct BattleClock {
  // `speed` is the time scale (1, 2 or 4); `now` the clock's creation time,
  // at which the first step is due. A network client's clock adapts its
  // draw rate without stepping.
  BattleClock(float speed, int base, uint32_t now, bool networkClient);

  // Milliseconds between drawn frames: 1000 / drawRate - 2.
  int32_t frameBudget = 98;
  // The battle pump expires on-map message lines this often (ms).
  int32_t lineExpiryInterval = 1500;
  int32_t pumpInterval = 1000;
  int32_t rateCap = 10;
  int32_t drawRate = 10;
  // drawRate as the last step left it; the frame share divides by it, so
  // it starts at drawRate rather than at nothing.
  int32_t previousDrawRate = 10;
  int32_t minRate = 3;
  int32_t maxRate = 10;
  uint32_t period = 0;     // ms between steps
  uint32_t tolerance = 0;  // 2 % of the period, whole ms
  uint32_t stepStart = 0;
  uint32_t stepDuration = 0;
  uint32_t lateness = 0;
  uint32_t nextDue = 0;
  bool inStep = false;
  float speed = 1.0f;
  int base = 1;
  bool networkClient = false;

  // Whether a step is due at `now`. Compared by the signed difference, so
  // the clock keeps its pace across the millisecond counter's wrap.
  bool IsDue(uint32_t now) const { return static_cast<int32_t>(now - nextDue) >= 0; }
  // A step begins being measured.
  void BeginStep(uint32_t now);
  // Measures the step, adapts rateCap and drawRate, sets the next due time.
  void EndStep(uint32_t now);
  // A step cut short by a stop or a suspension is not measured; nextDue
  // stays, so the next step is due at once when the clock runs again.
  void CancelStepMeasure() { inStep = false; }
  // The last frame took `elapsed` ms: the draw rate follows.
  void AdaptDrawRate(uint32_t elapsed);
  // The share of a step that one drawn frame advances the moving sprites.
  float FrameShareOfStep() const;
  // The period and tolerance of a new time scale.
  void UpdateTimeScale(float newSpeed, int newBase);
};

}  // namespace hf4
