// The sound output device: 16-bit signed samples, interleaved by channel,
// pulled from the program through a callback.
//
// The SDL device calls the callback on its own audio thread; the null device
// (headless back end, or wherever no sound card is wanted) calls it only when
// asked to run, and keeps what it produced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace plat {

struct AudioFormat {
  int rate = 22050;  // frames per second
  int channels = 2;  // 1 or 2
};

// Fills `samples` (frames x channels values) completely.
using AudioPull = std::function<void(std::span<int16_t> samples)>;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;  // closes: the callback is never called afterwards
  virtual void Start() = 0;          // begins pulling
  virtual void Stop() = 0;           // stops; on return no pull is running
  virtual bool started() const = 0;
  const AudioFormat& format() const { return format_; }

 protected:
  explicit AudioDevice(const AudioFormat& format) : format_(format) {}
  AudioFormat format_;
};

// A device without a sound card: Run pulls on demand and records the output.
class NullAudioDevice final : public AudioDevice {
 public:
  NullAudioDevice(const AudioFormat& format, AudioPull pull);
  void Start() override;
  void Stop() override;
  bool started() const override;

  // Pulls `frames` frames when started (nothing otherwise) and appends them to
  // the recording. Returns the number of frames pulled.
  size_t Run(size_t frames);
  std::vector<int16_t> TakeRecorded();  // every sample so far; clears them

 private:
  AudioPull pull_;
  mutable std::recursive_mutex mutex_;  // a pull may stop its own device
  bool started_ = false;
  std::vector<int16_t> recorded_;
};

// Opens the output device of the active back end (headless: a null device
// that tests run through headless::RunAudio). nullptr and `error` when the
// format is unsupported or no device can be opened.
std::unique_ptr<AudioDevice> OpenAudioDevice(const AudioFormat& format, AudioPull pull,
                                             std::string* error = nullptr);

}  // namespace plat
