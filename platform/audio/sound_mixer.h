// A software mixer of static sound buffers over the sound output device.
//
// The mixer owns the output device (22050 Hz, 16-bit, stereo). A buffer is
// made from a PCM wave format and a byte length, filled through Lock and
// Unlock (the bytes are converted once, at Unlock, to 16-bit stereo at the
// output rate), then played once or looped at its own volume and pan. A
// duplicate shares the samples and keeps its own position, volume and pan.
// A stream input beside the buffers takes 16-bit stereo samples at the output
// rate pushed from any thread; it can be paused and cleared.
//
// Every call may come from any thread; mixing runs on the output's thread
// (or in Mix, for tests and the null device) under the mixer's lock.
// Buffers and streams must be released before their mixer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace plat {

enum class MixResult {
  Ok,
  BadFormat,     // not 8/16-bit PCM of 1 or 2 channels at 4000-48000 Hz
  BadParameter,  // a length, offset or value outside what is allowed
  BufferLost,    // the buffer's memory was lost: Restore and refill it
  NotStarted,    // the mixer's output is not open
  Locked,        // the buffer is locked
};

// The fixed part of a wave format, as stored beside PCM samples.
struct WaveFormat {
  uint16_t formatTag = 1;  // 1: PCM
  uint16_t channels = 2;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 88200;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

bool IsMixableFormat(const WaveFormat& format);

// Converts PCM bytes of `format` to 16-bit stereo at `outRate` (8-bit
// unsigned to signed 16, mono to both channels, linear interpolation of the
// rate). A trailing partial frame is dropped.
std::vector<int16_t> ConvertToStereo16(const WaveFormat& format, std::span<const uint8_t> bytes, int outRate);

inline constexpr int kMixRate = 22050;
inline constexpr int kMinVolume = -10000;  // hundredths of a decibel
inline constexpr int kMaxPan = 10000;

class SoundMixer;

class SoundBuffer {
 public:
  enum Status : uint32_t { kPlaying = 1, kLost = 2, kLooping = 4 };
  ~SoundBuffer();  // stops it
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // The raw bytes from `offset` for `length` (0: to the end) to fill.
  MixResult Lock(size_t offset, size_t length, std::span<uint8_t>* out);
  // Converts the filled bytes for playing.
  MixResult Unlock();
  MixResult Play(bool looping);
  MixResult Stop();
  MixResult SetCurrentPosition(size_t byteOffset);
  uint32_t GetStatus() const;
  MixResult SetVolume(int hundredthsDb);  // 0 .. -10000
  MixResult SetPan(int pan);              // -10000 .. 10000
  int volume() const;
  int pan() const;
  size_t length() const { return length_; }
  const WaveFormat& format() const { return format_; }

  // The buffer's memory is lost (as when another program took the device):
  // it stops, and Play reports BufferLost until Restore.
  void MarkLost();
  // Makes the memory usable again; its contents are silence until refilled.
  MixResult Restore();

 private:
  friend class SoundMixer;
  struct Samples {
    std::vector<uint8_t> raw;
    std::vector<int16_t> pcm;  // stereo at the mixing rate
    bool lost = false;
  };
  SoundBuffer(SoundMixer& mixer, const WaveFormat& format, size_t length, std::shared_ptr<Samples> samples);
  void ApplyGains();

  SoundMixer& mixer_;
  WaveFormat format_;
  size_t length_;
  std::shared_ptr<Samples> samples_;
  bool locked_ = false;
  bool playing_ = false;
  bool looping_ = false;
  size_t position_ = 0;  // frame of pcm
  int volume_ = 0;
  int pan_ = 0;
  float gainLeft_ = 1.0f;
  float gainRight_ = 1.0f;
};

class SoundStream {
 public:
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;
  // 16-bit stereo samples (frames x 2) at the mixing rate; any thread.
  void Push(std::span<const int16_t> samples);
  size_t QueuedFrames() const;
  void Clear();
  // A paused stream keeps what is queued and gives nothing to the mix.
  void SetPaused(bool paused);

 private:
  friend class SoundMixer;
  explicit SoundStream(SoundMixer& mixer) : mixer_(mixer) {}
  SoundMixer& mixer_;
  std::deque<int16_t> queued_;
  bool paused_ = false;
};

class SoundMixer {
 public:
  SoundMixer() = default;
  ~SoundMixer();  // closes the output
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // Opens the output device at 22050 Hz, 16-bit stereo, and starts pulling.
  // False and `error` when no output can be opened.
  bool Open(std::string* error = nullptr);
  void Close();
  bool IsOpen() const;

  // A stopped buffer of `length` bytes (at least one frame) of `format`,
  // silent until filled.
  MixResult CreateBuffer(const WaveFormat& format, size_t length, std::unique_ptr<SoundBuffer>* out);
  // A stopped buffer sharing `source`'s samples, at its volume and pan.
  MixResult DuplicateBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>* out);
  std::unique_ptr<SoundStream> OpenStream();

  // Mixes `samples` (frames x 2) from every playing buffer and stream.
  void Mix(std::span<int16_t> samples);

 private:
  friend class SoundBuffer;
  friend class SoundStream;
  mutable std::mutex mutex_;  // everything below but the device
  std::vector<SoundBuffer*> playing_;
  std::vector<SoundStream*> streams_;
  std::vector<float> accumulator_;
  mutable std::mutex deviceMutex_;  // never held while mixing
  std::unique_ptr<AudioDevice> device_;
};

}  // namespace plat
