// The system timer (a periodic timer that counts its calls while the window
// has focus) and the system tick count the state runner measures time by.
#pragma once

#include <atomic>
#include <cstdint>

namespace ks2 {

struct TimerBlock {
  uint32_t resolution = 0;  // ms
  // Written by the timer's callback, read by the game loop on the window
  // thread.
  std::atomic<int32_t> tickCount{0};
  int32_t ticksPerCallback = 0;
  uint32_t startTime = 0;   // ms at sys_InitRecord
  int32_t running = 0;
};
extern TimerBlock sys_Timer;

// Timer block reset, focus, mouse state, start time, crash-dump defaults.
void sys_InitRecord();
void sys_StartTimer();
void sys_StopTimer();
// One timer callback: counts ticksPerCallback while the window has focus.
void sys_TimerTick();

// Milliseconds of the system clock (wrapping like a tick count).
uint32_t sys_GetTickCount();
void sys_Sleep(uint32_t ms);

}  // namespace ks2
