// At most one picture per display refresh reaches the screen. A picture
// offered sooner than one refresh after the last one shown waits (a later
// offer replaces it) and goes up once its refresh has come: a program that
// presents faster than the display can show costs no more than the display
// shows, and the last picture it presented is never lost. Times are
// wrapping millisecond counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace plat::detail {

class PresentPacer {
 public:
  // The refresh interval; a display that reports no rate counts as 60 Hz.
  static uint32_t IntervalFor(int refreshHz) { return refreshHz > 0 ? std::max(1, 1000 / refreshHz) : 1000 / 60; }
  void SetInterval(uint32_t intervalMs) { interval_ = std::max<uint32_t>(intervalMs, 1); }

  // A new picture is ready at `nowMs`: true when it is to be shown now,
  // false when it waits for its refresh.
  bool Offer(uint32_t nowMs) {
    waiting_ = true;
    return Due(nowMs);
  }
  // True (once) when a waiting picture's refresh has come: show it now.
  bool Due(uint32_t nowMs) {
    if (!waiting_ || (shown_ && nowMs - last_ < interval_)) return false;
    waiting_ = false;
    shown_ = true;
    last_ = nowMs;
    return true;
  }
  // Milliseconds until the waiting picture is due; nullopt when none waits.
  std::optional<uint32_t> Left(uint32_t nowMs) const {
    if (!waiting_) return std::nullopt;
    if (!shown_ || nowMs - last_ >= interval_) return 0u;
    return interval_ - (nowMs - last_);
  }

 private:
  uint32_t interval_ = 1000 / 60;
  uint32_t last_ = 0;
  bool shown_ = false;
  bool waiting_ = false;
};

}  // namespace plat::detail
