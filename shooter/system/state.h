// The state runner: every screen of the front end and the in-mission game
// loop is a StateRecord; state_Run runs one at a time with a fixed 16 ms
// logic step measured by the system tick count, draws once per pass with a
// step, waits while no step is due and moves to the state the finished one
// named.
#pragma once

#include <cstdint>

namespace ks2 {

struct StateRecord {
  char name[32];
  void (*enter)();
  int32_t (*tick)();  // non-zero ends the state; null ends it at once
  void (*draw)();
  void (*leave)();
};

inline constexpr uint32_t kStateStepMs = 16;

void state_Run(StateRecord* first);
StateRecord* state_SetNext(StateRecord* state);
StateRecord* state_GetNext();
// The state being run (null outside state_Run).
StateRecord* state_GetCurrent();
// The accumulated frame time in milliseconds, cleared by reading.
uint32_t state_TakeFrameTime();

// The runner's clock: the system tick count in milliseconds and a wait of at
// most the given milliseconds, until the next step is due (the system's own
// ends early for a window event or a posted message, and the runner looks at
// the clock again). Null restores the system's own; tests give a virtual
// clock.
struct StateClock {
  uint32_t (*tickCount)();
  void (*wait)(uint32_t msLeft);
};
void state_SetClock(const StateClock* clock);

}  // namespace ks2
