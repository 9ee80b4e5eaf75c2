// Time for both programs: a monotonic millisecond clock, a high-resolution
// counter, sleeping and periodic timers.
//
// Every call goes to the active back end (platform/video/backend.h). On the
// SDL back end these are the machine's monotonic clock and a timer thread; on
// the headless back end they read and drive a virtual clock that only moves
// when a test advances it, when the program sleeps or when it polls an empty
// event queue, so whole-program runs are reproducible to the millisecond.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// Milliseconds of the monotonic clock; wraps after 2^32 like a tick count.
uint32_t ClockMs();

// The high-resolution counter and its ticks per second (never 0).
uint64_t CounterTicks();
uint64_t CounterFrequency();

// Blocks the calling thread (headless: advances the virtual clock instead,
// firing the periodic timers that fall due on the way).
void SleepMs(uint32_t ms);

namespace detail { class TimerDriver; }

// Calls `tick` every `periodMs` milliseconds until stopped or destroyed.
// On the SDL back end the calls come from a timer thread of their own; on the
// headless back end from the thread that advances the virtual clock, in
// deadline order. After Stop() returns no call is running or will start
// (Stop from inside `tick` only prevents further calls).
class PeriodicTimer {
 public:
  PeriodicTimer();  // not running
  PeriodicTimer(uint32_t periodMs, std::function<void()> tick);
  ~PeriodicTimer();
  PeriodicTimer(PeriodicTimer&&) noexcept;
  PeriodicTimer& operator=(PeriodicTimer&&) noexcept;

  void Stop();
  bool running() const { return driver_ != nullptr; }

 private:
  std::unique_ptr<detail::TimerDriver> driver_;
};

}  // namespace plat
