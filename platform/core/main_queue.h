// Work handed to the thread that owns the window: other threads post it, the
// owning thread runs what is pending at its next tick.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

class MainQueue {
 public:
  MainQueue() = default;
  // `onPost` runs after each Post, on the posting thread: it wakes the
  // owning thread when that waits for its next event.
  explicit MainQueue(std::function<void()> onPost) : onPost_(std::move(onPost)) {}

  // Any thread.
  void Post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(work));
    }
    if (onPost_) onPost_();
  }

  // The owning thread: runs the work posted before this call, in the order
  // it was posted, outside the lock (so work may post more, which runs at the
  // next call). Returns how much ran.
  size_t RunPending() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
    }
    for (auto& work : batch) work();
    return batch.size();
  }

  bool HasPending() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
  }

 private:
  const std::function<void()> onPost_;
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace plat
