/*
 * Counts the time played in ticks: a periodic platform timer calls back into an atomic counter,
 * which stands still while the window lacks focus. sys_InitRecord has to run before
 * sys_StartTimer, because the step added per callback is 0 until then.
 */
#include "shooter/system/timer.h"

#include <memory>

#include "platform/core/clock.h"
#include "shooter/system/input.h"
#include "shooter/system/sysmgr.h"

namespace ks2 {

TimerBlock sys_Timer;

namespace {
std::unique_ptr<plat::PeriodicTimer> g_timer;
}  // namespace

uint32_t sys_GetTickCount() { return plat::ClockMs(); }

void sys_Sleep(uint32_t ms) { plat::SleepMs(ms); }

void sys_InitRecord() {
  // Must precede the resets: sys_StopTimer returns at once when running is 0.
  sys_StopTimer();
  sys_Timer.resolution = 0;
  sys_Timer.tickCount.store(0);
  sys_Timer.running = 0;
  SysMgr.focused.store(1);
  sys_Timer.ticksPerCallback = 1;
  mouse_ResetState();
  sys_Timer.startTime = plat::ClockMs();
  SysMgr.dumpFileName = nullptr;
  SysMgr.dumpStackWords = 64;
  SysMgr.dumpEnabled = 1;
}

void sys_TimerTick() {
  if (!SysMgr.focused.load()) return;
  sys_Timer.tickCount.fetch_add(sys_Timer.ticksPerCallback);
}

void sys_StartTimer() {
  sys_Timer.resolution = 1;
  // Unset or negative periods become 50 ms, 20 callbacks a second.
  const uint32_t period = SysMgr.timerPeriod > 0 ? static_cast<uint32_t>(SysMgr.timerPeriod) : 50;
  g_timer = std::make_unique<plat::PeriodicTimer>(period, [] { sys_TimerTick(); });
  sys_Timer.running = 1;
}

void sys_StopTimer() {
  if (!SysMgr.timerEnabled || !sys_Timer.running) return;
  if (g_timer) g_timer->Stop();
  g_timer.reset();
  sys_Timer.running = 0;
}

}  // namespace ks2
