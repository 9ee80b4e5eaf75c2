// The software mixer: sixteen sample channels and one stereo stream mixed
// into 16-bit stereo frames at 22050 Hz, with the pan and volume laws and a
// small per-frame effect stage (two cross echoes and a smoothing filter).
//
// Sound users never touch the channels: a request fills a per-channel request
// record and raises its pending flag; the next mixing call takes the requests
// over before it mixes. One mutex covers the take-over and the mixing, and
// every request takes it too, so a request made on the window thread while the
// timer thread mixes is seen whole at the next call, and a reset or a stream
// reset returns only once no mixing call is reading the old records.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace ks2 {

// A sample in the mixer's own format, which is also a sound file format:
// this header, then `count` unsigned 8-bit mono samples (128 = silence).
struct MixSample {
  char marker[4];       // "SAMP"
  uint32_t count;       // samples
  uint32_t baseStep;    // rate relative to 22050 Hz, 4.28 fixed point
  uint8_t attenuation;  // extra right shift of the channel gains
  uint8_t converted;    // 1 when made from a WAVE file; not read here
  uint8_t unused[2];
};
static_assert(sizeof(MixSample) == 16);

inline const uint8_t* mix_SampleData(const MixSample* sample) {
  return reinterpret_cast<const uint8_t*>(sample) + sizeof(MixSample);
}

// The longest sample a channel can play: its start position, -(n - 1) x 1024,
// must fit the 22.10 position.
inline constexpr uint32_t kMixMaxSamples = (1u << 21) + 1;
inline constexpr int kMixChannels = 16;
inline constexpr int kMixQueueSlots = 16;
inline constexpr int kMixDelayEntries = 8192;
inline constexpr uint32_t kMixStartOffsetSeed = 0xd1cface0;

// One channel's record; request records have the same layout.
struct MixChannel {
  const uint8_t* end = nullptr;  // the byte after the sample's last
  uint32_t length = 0;           // samples
  int32_t step = 0;              // 22.10: samples per output frame
  int32_t position = 0;          // 22.10, negative: distance of the next sample from the end
  uint32_t playId = 0;
  uint32_t baseStep = 0;  // 4.28
  int32_t direction = 0;  // 0..255
  int32_t volume = 0;     // 0..255
  int32_t attenuation = 0;
  int32_t leftGain = 0;
  int32_t rightGain = 0;
  uint8_t randomStart = 0;
  int32_t targetStep = 0;
  int32_t stepChange = 0;  // added after each quarter of a mixing call
  uint8_t active = 0;      // request records: the pending flag
  uint8_t reserved = 0;
  uint8_t changed = 0;
};

// One pan-table entry: the factors of the right and the left side.
struct PanFactors {
  int32_t right, left;
};
// Direction 0 straight ahead, 64 a quarter turn to the left, 128 behind, 192
// to the right; in the rear half the far side is phase-inverted.
const std::array<PanFactors, 256>& mix_PanTable();

// The gain as the mixer applies it: its five most significant bits.
inline int32_t mix_AppliedGain(int32_t g) {
  const int32_t magnitude = g < 0 ? -g : g;
  const int k = magnitude < 32 ? 0 : magnitude < 64 ? 1 : magnitude < 128 ? 2 : 3;
  return (g >> k) * (1 << k);
}

class SoftMixer {
 public:
  SoftMixer();
  SoftMixer(const SoftMixer&) = delete;
  SoftMixer& operator=(const SoftMixer&) = delete;

  // Play requests: a play id, or 0 when refused (no channel, a null sample,
  // or one too short or too long to play).
  uint32_t PlaySample(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch);
  uint32_t PlaySampleOnChannel(int channel, const MixSample* sample, int32_t direction, int32_t volume,
                               uint32_t pitch);
  uint32_t SetChannelLoop(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch,
                          int channel);
  // -1 keeps the direction, volume or pitch; a pitch of 0 means 1.0.
  uint32_t UpdateVoice(uint32_t id, int32_t direction, int32_t volume, int64_t pitch);
  int IsVoicePlaying(uint32_t id);
  int CountSampleUses(const MixSample* sample);
  void StopVoice(uint32_t id);
  void ReserveChannel(int channel, int flag);
  // The whole mixer back to silence, reservations and effect included.
  void StopAll();
  void SetEffect(int effect, int level);
  void SetStreamVolume(int32_t volume);
  void SetMixerLevel(int32_t level);

  // What the output and the music use.
  void Reset();  // as StopAll, without the busy flag
  void Mix(int16_t* out, int frames);
  void StreamReset();
  int QueueStreamBuffer(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift);
  int StreamQueueCount();

  // For tests: copies of the records under the mixer's lock.
  MixChannel Live(int channel);
  MixChannel Next(int channel);
  MixChannel PendingStart(int channel);
  MixChannel Stream();
  int Effect();
  uint32_t GeneratorState();

 private:
  enum class Routine : uint8_t { None, CrossEcho, Smooth };

  void ResetLocked();
  void ResetEffectLocked();
  void FillRequest(MixChannel& r, const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch);
  void Regain(MixChannel& r, int32_t direction, int32_t volume, int64_t pitch, bool stepAtOnce);
  void EndOfSample(int channel);
  void TakeStreamHead();
  void MixFrames(int16_t* out, int frames);
  void RunEffect(int32_t& left, int32_t& right);
  static bool Playable(const MixSample* sample);
  void MakeSilence(MixChannel& r) const;

  std::mutex mutex_;
  std::array<MixChannel, kMixChannels> live_{};
  std::array<MixChannel, kMixChannels> pending_{};
  std::array<MixChannel, kMixChannels> next_{};
  std::array<MixChannel, kMixChannels> pendingNext_{};
  MixChannel stream_{};
  std::array<MixChannel, kMixQueueSlots> queue_{};
  int head_ = 0, tail_ = 0;
  std::array<uint8_t, 1024> silence_{};
  uint32_t nextId_ = 1;
  bool busy_ = false;
  int32_t previousLeft_ = 0, previousRight_ = 0;

  int effect_ = 0;
  Routine routine_ = Routine::None;
  std::array<int32_t, kMixDelayEntries> line1_{};
  std::array<int32_t, kMixDelayEntries> line2_{};
  int32_t position1_ = 0;  // effect 3: the running sum
  int32_t position2_ = 0;  // effect 3: the window position
  int32_t length1_ = 0, length2_ = 0;
  int feedbackShift_ = 2;
  int smoothShift_ = 7;

  uint32_t generator_ = kMixStartOffsetSeed;
  int32_t mixerLevel_ = 255;
  int32_t streamVolume_ = 255;
};

}  // namespace ks2
