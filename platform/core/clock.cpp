/*
 * Forwards time queries and sleeps to the active back end and keeps no clock state here, while a
 * timer owns the driver that back end started.
 */
#include "platform/core/clock.h"

#include "platform/backends/backend.h"

namespace plat {

uint32_t ClockMs() { return detail::ActiveBackend().Ms(); }
uint64_t CounterTicks() { return detail::ActiveBackend().Counter(); }
uint64_t CounterFrequency() { return detail::ActiveBackend().CounterFrequency(); }
void SleepMs(uint32_t ms) { detail::ActiveBackend().Sleep(ms); }

// A period of 0 becomes 1 ms, so the back end is never asked for a zero interval.
PeriodicTimer::PeriodicTimer(uint32_t periodMs, std::function<void()> tick)
    : driver_(detail::ActiveBackend().StartTimer(periodMs == 0 ? 1 : periodMs, std::move(tick))) {}

PeriodicTimer::PeriodicTimer() = default;
PeriodicTimer::~PeriodicTimer() { Stop(); }
PeriodicTimer::PeriodicTimer(PeriodicTimer&&) noexcept = default;

PeriodicTimer& PeriodicTimer::operator=(PeriodicTimer&& other) noexcept {
  if (this != &other) {
    Stop();
    driver_ = std::move(other.driver_);
  }
  return *this;
}

void PeriodicTimer::Stop() {
  // Dropping the driver makes a second Stop, or the destructor after it, do nothing.
  if (driver_ != nullptr) {
    driver_->Stop();
    driver_.reset();
  }
}

}  // namespace plat
