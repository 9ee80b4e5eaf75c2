// The sound input device: 16-bit signed mono samples pushed to the program
// through a callback, on the device's own thread.
//
// The SDL back end records from the system's capture device; the headless
// back end has none. A test source (a generated tone or a file of samples),
// once put in place, serves every open on either back end, so tests and the
// voice peer can talk without a microphone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace plat {

// Receives `samples` (frames x channels values) as they are recorded.
using AudioPush = std::function<void(std::span<const int16_t> samples)>;

class AudioInput {
 public:
  virtual ~AudioInput() = default;  // closes: the callback is never called afterwards
  virtual void Start() = 0;
  virtual void Stop() = 0;  // on return no push is running
  const AudioFormat& format() const { return format_; }

 protected:
  explicit AudioInput(const AudioFormat& format) : format_(format) {}
  AudioFormat format_;
};

// What a test source plays: a sine tone of `toneHz` at `amplitude`, or when
// `samples` is not empty those samples (mono, at the opened rate) over and
// over. Pushes come in `chunkMs` pieces paced by the real clock.
struct TestAudioSource {
  double toneHz = 440.0;
  int amplitude = 8000;
  std::vector<int16_t> samples;
  int chunkMs = 20;
};
// A test source that plays a file: a 16-bit PCM mono WAV file, or raw
// 16-bit little-endian mono samples. nullptr and `error` for anything else.
std::shared_ptr<TestAudioSource> TestAudioSourceFromFile(const std::string& path, std::string* error = nullptr);

// Puts a test source in place of every input device (nullptr: the devices
// again).
void UseTestAudioInput(std::shared_ptr<const TestAudioSource> source);

// The names of the recording devices (empty without any, or headless).
std::vector<std::string> AudioInputNames();
// Opens recording device `device` (an index into AudioInputNames; -1 the
// system's default) for mono 16-bit input. nullptr and `error` when there
// is no such device or it cannot be opened.
std::unique_ptr<AudioInput> OpenAudioInput(const AudioFormat& format, AudioPush push, int device = -1,
                                           std::string* error = nullptr);

}  // namespace plat
