#include "shooter/system/state.h"

#include "shooter/menus/menusnd.h"
#include "shooter/system/music.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"

namespace ks2 {

namespace {

StateRecord* g_current = nullptr;
StateRecord* g_pending = nullptr;
uint32_t g_frameTime = 0;

const StateClock kSystemClock{sys_GetTickCount, sys_WaitMessage};
const StateClock* g_clock = &kSystemClock;

}  // namespace

void state_SetClock(const StateClock* clock) { g_clock = clock ? clock : &kSystemClock; }

StateRecord* state_SetNext(StateRecord* state) {
  g_pending = state;
  return state;
}

StateRecord* state_GetNext() { return g_pending; }

StateRecord* state_GetCurrent() { return g_current; }

uint32_t state_TakeFrameTime() {
  const uint32_t t = g_frameTime;
  g_frameTime = 0;
  return t;
}

void state_Run(StateRecord* first) {
  // The first pass of the first state ticks at once; the accumulator then
  // carries over from each state into the next.
  uint32_t accumulator = kStateStepMs;
  g_current = first;
  g_pending = nullptr;
  while (g_current) {
    StateRecord* state = g_current;
    int32_t result = 0;
    if (state->enter) state->enter();
    uint32_t t = g_clock->tickCount();
    while (state->tick) {
      const uint32_t now = g_clock->tickCount();
      accumulator += now - t;  // unsigned: a wrap of the tick count is harmless
      t = now;
      if (accumulator < kStateStepMs) {
        // Nothing is due before the next step: wait for it instead of
        // spinning (the window's events are taken at the steps).
        g_clock->wait(kStateStepMs - accumulator);
      } else {
        while (accumulator >= kStateStepMs) {
          result = state->tick();
          if (result != 0) break;  // the ending tick's time stays in the carry
          accumulator -= kStateStepMs;
        }
        if (state->draw && result == 0) state->draw();
        if (menumusic_IsPlaying()) {
          menumusic_SelectCue();
          music_Tick();
        }
        g_frameTime += g_clock->tickCount() - now;
      }
      if (result != 0) break;
    }
    if (state->leave) state->leave();
    g_current = g_pending;
    g_pending = nullptr;
  }
}

}  // namespace ks2
