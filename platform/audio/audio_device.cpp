#include "platform/audio/audio_device.h"

#include <utility>

namespace plat {

NullAudioDevice::NullAudioDevice(const AudioFormat& format, AudioPull pull)
    : AudioDevice(format), pull_(std::move(pull)) {}

void NullAudioDevice::Start() {
  std::lock_guard lock(mutex_);
  started_ = true;
}

void NullAudioDevice::Stop() {
  std::lock_guard lock(mutex_);
  started_ = false;
}

bool NullAudioDevice::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

size_t NullAudioDevice::Run(size_t frames) {
  // The lock is held through the pull, as a sound card's thread would hold
  // its device: Stop() returns only once no pull is running.
  std::lock_guard lock(mutex_);
  if (!started_ || frames == 0) return 0;
  size_t first = recorded_.size();
  recorded_.resize(first + frames * static_cast<size_t>(format_.channels), 0);
  pull_(std::span<int16_t>(recorded_).subspan(first));
  return frames;
}

std::vector<int16_t> NullAudioDevice::TakeRecorded() {
  std::lock_guard lock(mutex_);
  return std::exchange(recorded_, {});
}

}  // namespace plat
