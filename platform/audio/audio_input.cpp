#include "platform/audio/audio_input.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "platform/backends/backend.h"

namespace plat {

namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<const TestAudioSource>& Source() {
  static std::shared_ptr<const TestAudioSource> source;
  return source;
}

// Plays a test source on a thread of its own, one chunk per chunkMs of the
// real clock, as a capture device would.
class TestAudioInput final : public AudioInput {
 public:
  TestAudioInput(const AudioFormat& format, AudioPush push, std::shared_ptr<const TestAudioSource> source)
      : AudioInput(format), push_(std::move(push)), source_(std::move(source)) {}
  ~TestAudioInput() override { Stop(); }

  void Start() override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() override {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
  }

 private:
  void Run() {
    const int chunkMs = std::max(1, source_->chunkMs);
    const size_t frames = static_cast<size_t>(format_.rate) * static_cast<size_t>(chunkMs) / 1000;
    const size_t channels = static_cast<size_t>(std::max(1, format_.channels));
    std::vector<int16_t> chunk(frames * channels);
    auto due = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
      for (size_t i = 0; i < frames; ++i, ++position_) {
        int16_t v = 0;
        if (!source_->samples.empty()) {
          v = source_->samples[position_ % source_->samples.size()];
        } else {
          const double t = static_cast<double>(position_) / format_.rate;
          v = static_cast<int16_t>(source_->amplitude * std::sin(2.0 * std::numbers::pi * source_->toneHz * t));
        }
        for (size_t c = 0; c < channels; ++c) chunk[i * channels + c] = v;
      }
      lock.unlock();
      push_(chunk);
      lock.lock();
      due += std::chrono::milliseconds(chunkMs);
      wake_.wait_until(lock, due, [this] { return stop_; });
    }
  }

  AudioPush push_;
  std::shared_ptr<const TestAudioSource> source_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  uint64_t position_ = 0;
  std::thread thread_;
};

}  // namespace

void UseTestAudioInput(std::shared_ptr<const TestAudioSource> source) {
  std::lock_guard lock(SourceMutex());
  Source() = std::move(source);
}

std::vector<std::string> AudioInputNames() {
  {
    std::lock_guard lock(SourceMutex());
    if (Source()) return {"test source"};
  }
  return detail::ActiveBackend().AudioInputNames();
}

std::unique_ptr<AudioInput> OpenAudioInput(const AudioFormat& format, AudioPush push, int device,
                                           std::string* error) {
  std::shared_ptr<const TestAudioSource> source;
  {
    std::lock_guard lock(SourceMutex());
    source = Source();
  }
  if (source) {
    if (device > 0) {
      if (error != nullptr) *error = "no such recording device";
      return nullptr;
    }
    return std::make_unique<TestAudioInput>(format, std::move(push), std::move(source));
  }
  return detail::ActiveBackend().OpenAudioInput(format, std::move(push), device, error);
}

}  // namespace plat
