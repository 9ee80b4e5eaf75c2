/*
 * Hands out recording devices, either from the active back end or from a process-wide test source
 * that takes their place while one is set. That source sits behind a mutex, and each open copies
 * its shared pointer, so a device keeps playing what it was opened with after the source is
 * replaced. The test device produces samples on its own thread, and its mutex guards the stop flag
 * and the thread handle. A file is decoded whole into memory to make such a source.
 */
#include "platform/audio/audio_input.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "platform/backends/backend.h"
#include "platform/core/bytes.h"
#include "platform/core/paths.h"

namespace plat {

namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}
// Returns a reference to the shared slot, so callers hold SourceMutex for as long as they use it.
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

  // Does nothing while a thread is held. position_ is not reset, so a restart continues where the
  // last run ended.
  void Start() override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  // The handle is moved out under the lock but joined after its release: Run needs mutex_ to see
  // stop_ and leave, so joining with it held would deadlock.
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
    // At 22050 frames per second and 20 ms this gives 441 frames.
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
      // Unlocked during the push so that Stop can set stop_ meanwhile; its join then waits for the
      // callback to return.
      lock.unlock();
      push_(chunk);
      lock.lock();
      // Counts from the previous deadline, not from now, so callback time does not add up: with 20
      // ms chunks, a 7 ms push leaves a 13 ms wait.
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

std::shared_ptr<TestAudioSource> TestAudioSourceFromFile(const std::string& path, std::string* error) {
  auto fail = [error](const char* why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
  if (!bytes) return fail("cannot read the file");
  std::span<const uint8_t> pcm(*bytes);
  if (bytes->size() >= 12 && std::equal(bytes->begin(), bytes->begin() + 4, "RIFF") &&
      std::equal(bytes->begin() + 8, bytes->begin() + 12, "WAVE")) {
    ByteReader r(*bytes);
    r.Skip(12);
    bool format = false;
    // Cleared so that a RIFF file without a data chunk is refused, not played as raw samples.
    pcm = {};
    while (r.ok() && r.remaining() >= 8) {
      const uint32_t id = r.u32be(), size = r.u32();
      const std::span<const uint8_t> chunk = r.Span(size);
      if (r.failed()) return fail("a chunk runs past the file");
      // Chunks are padded to even length: a size of 5 takes 6 bytes.
      if (size & 1) r.Skip(1);
      if (id == 0x666d7420) {  // "fmt "
        ByteReader f(chunk);
        const uint16_t tag = f.u16(), channels = f.u16();
        f.Skip(10);
        const uint16_t bits = f.u16();
        if (f.failed() || tag != 1 || channels != 1 || bits != 16) return fail("not 16-bit PCM mono");
        format = true;
      } else if (id == 0x64617461) {  // "data"
        // The search ends here, so a format chunk placed after the data is not seen and the file
        // is refused.
        pcm = chunk;
        break;
      }
    }
    if (!format || pcm.empty()) return fail("no format or no samples");
  }
  if (pcm.size() < 2) return fail("no samples");
  auto source = std::make_shared<TestAudioSource>();
  ByteReader r(pcm);
  // An odd last byte is dropped: 5 bytes give 2 samples.
  source->samples.resize(pcm.size() / 2);
  for (int16_t& v : source->samples) v = r.i16();
  return source;
}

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
    // The test source counts as one device, so 0 and the default -1 both open it.
    if (device > 0) {
      if (error != nullptr) *error = "no such recording device";
      return nullptr;
    }
    return std::make_unique<TestAudioInput>(format, std::move(push), std::move(source));
  }
  return detail::ActiveBackend().OpenAudioInput(format, std::move(push), device, error);
}

}  // namespace plat
