/*
 * Mixes 8-bit samples on a set of channels, plus one queued stereo stream, into 16-bit stereo
 * frames. Start requests are written to pending_ and follow-up sounds to pendingNext_; Mix copies
 * them to live_ and next_ before it mixes. When a live sample ends, the channel's next_ record
 * takes over, which is either silence or a loop that then follows itself. The stream takes its
 * buffers from queue_ instead. The entry points lock mutex_, and the helpers they call rely on
 * that lock being held.
 */
#include "shooter/system/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ks2 {

namespace {

constexpr int32_t kUnitStep = 0x400;         // one source sample per frame
// Silence on the stream passes at four samples per frame, so its end, where a newly queued buffer
// is taken up, comes round sooner.
constexpr int32_t kStreamSilenceStep = 0x1000;
constexpr int32_t kStreamStep = 0x800;       // one stereo pair per frame
constexpr int32_t kEcho1Line1 = 4096, kEcho1Line2 = 3585;
constexpr int32_t kEcho2Line1 = 2048, kEcho2Line2 = 1793;
constexpr int32_t kSmoothWindow = 32;

// Over directions 0 to 64 the right factor falls from 64 to 0 and the left one takes the rest of
// 127; direction 32 gives right 37 and left 90.
std::array<PanFactors, 256> BuildPanTable() {
  std::array<PanFactors, 256> table{};
  const double pi = std::acos(-1.0);
  for (int d = 0; d <= 64; ++d) {
    const double a = d * 2.0 * pi / 256.0;
    const auto right = static_cast<int32_t>(std::floor(63.5 * (1.0 - std::tan(a / 2.0)) + 0.5));
    table[static_cast<size_t>(d)] = {right, 127 - right};
  }
  // Directions 65 to 127 mirror 63 down to 1 with the right factor negated, so 96 gets right -37
  // and left 90.
  for (int d = 65; d <= 127; ++d) {
    const PanFactors f = table[static_cast<size_t>(128 - d)];
    table[static_cast<size_t>(d)] = {-f.right, f.left};
  }
  table[128] = {-63, 64};
  // The other half turn swaps the sides of its mirror image: 192 reads entry 64 and gets right 127
  // and left 0.
  for (int d = 129; d <= 255; ++d) {
    const PanFactors f = table[static_cast<size_t>(256 - d)];
    table[static_cast<size_t>(d)] = {f.left, f.right};
  }
  return table;
}

// 22.10 step of a pitch (16.16, 0 = 1.0) on a sample of base step b (4.28).
int32_t StepOf(uint32_t pitch, uint32_t baseStep) {
  const uint64_t p = pitch == 0 ? 0x10000u : pitch;
  // A 16.16 times a 4.28 number has 44 fraction bits, and the shift leaves 10. Pitch 1.0 on a base
  // step of 0x10000000 gives 2^44 >> 34 = 0x400, one source sample per frame.
  return static_cast<int32_t>((p * baseStep) >> 34);
}

int32_t Gain(int32_t factor, int32_t volume, int32_t level, int32_t attenuation) {
  // Volumes and shifts from callers and sample files are kept inside the
  // ranges the law is made for, so no product or shift can overflow.
  const int64_t v = std::clamp(volume, 0, 255);
  const int shift = 16 + std::clamp(attenuation, 0, 40);
  // Factor 64 at volume 255 and level 255 gives 4161600 >> 16 = 63, and an attenuation of 1 makes
  // that 31. Negative products round down, away from zero.
  return static_cast<int32_t>((factor * v * level) >> shift);
}

// The cost of changing from the current gains to a candidate: the distance
// over the sides whose sign would flip (zero counts as positive).
int32_t PolarityCost(int32_t currentLeft, int32_t currentRight, int32_t left, int32_t right) {
  int32_t cost = 0;
  if ((currentLeft < 0) != (left < 0)) cost += std::abs(currentLeft - left);
  if ((currentRight < 0) != (right < 0)) cost += std::abs(currentRight - right);
  return cost;
}

int32_t Clip(int32_t v) { return std::clamp(v, -32767, 32767); }

// Adds the step; true when the position passes the sample's end (the carry
// of the unsigned add, as a position counting up toward zero gives it).
bool Advance(MixChannel& c) {
  const auto before = static_cast<uint32_t>(c.position);
  const uint32_t after = before + static_cast<uint32_t>(c.step);
  c.position = static_cast<int32_t>(after);
  // Position -1024 is 0xFFFFFC00 unsigned; a step of 0x400 takes it to 0, which is below the old
  // value, so the end is reported. A position of -1 therefore ends at the next frame for a step of
  // 1 or more, while a step of 0 does not end.
  return after < before;
}

// The reservation belongs to the channel and must outlast the sounds on it. The active and changed
// marks are left for the caller to set.
void CopyFields(MixChannel& to, const MixChannel& from) {
  const uint8_t active = to.active, reserved = to.reserved, changed = to.changed;
  to = from;
  to.active = active;
  to.reserved = reserved;
  to.changed = changed;
}

// Volume 255 is halved to 127, and a shift of 1 then leaves 63.
int32_t StreamGain(int32_t volume, int shift) { return (volume >> 1) >> std::clamp(shift, 0, 31); }

}  // namespace

const std::array<PanFactors, 256>& mix_PanTable() {
  static const std::array<PanFactors, 256> table = BuildPanTable();
  return table;
}

SoftMixer::SoftMixer() {
  // 128 is the zero level of the unsigned samples, since MixFrames subtracts it.
  silence_.fill(128);
  ResetLocked();
}

// Silence is an ordinary sample with zero gains, so the mixing loop needs no test for idle
// channels. SetChannelLoop recognises it by its end address. The play id and the active, reserved
// and changed marks are left as they were.
void SoftMixer::MakeSilence(MixChannel& r) const {
  r.end = silence_.data() + silence_.size();
  r.length = static_cast<uint32_t>(silence_.size());
  r.position = -(static_cast<int32_t>(silence_.size()) - 1) * 1024;
  r.step = r.targetStep = kUnitStep;
  r.stepChange = 0;
  r.leftGain = r.rightGain = 0;
  r.baseStep = 0;
  r.direction = r.volume = r.attenuation = 0;
  r.randomStart = 0;
}

bool SoftMixer::Playable(const MixSample* sample) {
  // A start position that is not negative would never carry and the channel
  // would read on past the sample: fewer than two samples play nothing, and
  // more than the 22.10 position can count are refused.
  return sample != nullptr && sample->count >= 2 && sample->count <= kMixMaxSamples;
}

// The sample must have passed Playable. The caller sets active afterwards, and ids for starts and
// loops come from the same counter.
void SoftMixer::FillRequest(MixChannel& r, const MixSample* sample, int32_t direction, int32_t volume,
                            uint32_t pitch) {
  const uint32_t n = sample->count;
  r.attenuation = sample->attenuation;
  r.direction = direction;
  r.volume = volume;
  // The cast wraps the direction into the table's 256 entries, so -64 reads entry 192.
  const PanFactors f = mix_PanTable()[static_cast<uint8_t>(direction)];
  r.leftGain = Gain(f.left, volume, mixerLevel_, r.attenuation);
  r.rightGain = Gain(f.right, volume, mixerLevel_, r.attenuation);
  r.end = mix_SampleData(sample) + n;
  r.length = n;
  r.position = -static_cast<int32_t>(n - 1) * 1024;
  r.baseStep = sample->baseStep;
  r.step = r.targetStep = StepOf(pitch, sample->baseStep);
  r.stepChange = 0;
  r.randomStart = 0;
  r.playId = nextId_++;
}

uint32_t SoftMixer::PlaySample(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch) {
  std::lock_guard lock(mutex_);
  if (!Playable(sample)) return 0;
  int channel = -1;
  // A loop runs with active at 0, so its channel counts as free here unless it is reserved. The
  // loop stays in next_ and comes back when the new sample ends.
  for (int c = 0; c < kMixChannels && channel < 0; ++c)
    if (!live_[c].reserved && !live_[c].active && !pending_[c].active) channel = c;
  // Failing that, the first channel whose live volume is lower gives way; an equal volume does
  // not. A start still pending is left alone, because its id has already been handed out.
  for (int c = 0; c < kMixChannels && channel < 0; ++c)
    if (!live_[c].reserved && !pending_[c].active && live_[c].volume < volume) channel = c;
  if (channel < 0) return 0;
  MixChannel& r = pending_[static_cast<size_t>(channel)];
  FillRequest(r, sample, direction, volume, pitch);
  r.active = 1;
  return r.playId;
}

// Neither the reservation nor the live sound is looked at, so this is how a reserved channel gets
// its samples. The call is refused while an earlier start still waits for Mix.
uint32_t SoftMixer::PlaySampleOnChannel(int channel, const MixSample* sample, int32_t direction, int32_t volume,
                                        uint32_t pitch) {
  std::lock_guard lock(mutex_);
  if (channel < 0 || channel >= kMixChannels || !Playable(sample)) return 0;
  MixChannel& r = pending_[static_cast<size_t>(channel)];
  if (r.active) return 0;
  FillRequest(r, sample, direction, volume, pitch);
  r.active = 1;
  return r.playId;
}

// The loop goes into pendingNext_, so a sample already playing finishes its pass first. It repeats
// because EndOfSample copies next_ without using it up.
uint32_t SoftMixer::SetChannelLoop(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch,
                                   int channel) {
  std::lock_guard lock(mutex_);
  if (channel < 0 || channel >= kMixChannels || !Playable(sample)) return 0;
  const auto c = static_cast<size_t>(channel);
  MixChannel& r = pendingNext_[c];
  r.active = 0;
  FillRequest(r, sample, direction, volume, pitch);
  r.randomStart = 1;
  r.active = 1;
  // A channel playing silence starts the loop at its next frame.
  if (live_[c].end == silence_.data() + silence_.size()) live_[c].position = -1;
  return r.playId;
}

// A value of -1 keeps the current setting. The pitch is 64 bits wide so that -1 stays distinct
// from the 32-bit pitch 0xFFFFFFFF.
void SoftMixer::Regain(MixChannel& r, int32_t direction, int32_t volume, int64_t pitch, bool stepAtOnce) {
  if (direction != -1) r.direction = direction;
  if (volume != -1) r.volume = volume;
  const PanFactors f = mix_PanTable()[static_cast<uint8_t>(r.direction)];
  const int32_t left = Gain(f.left, r.volume, mixerLevel_, r.attenuation);
  const int32_t right = Gain(f.right, r.volume, mixerLevel_, r.attenuation);
  // Turning both signs keeps the relation between the sides but can avoid a jump through zero.
  // From left -40, right 20 to left 45, right 10 costs 85 as it stands and 30 negated, so -45 and
  // -10 are used. A tie keeps the signs.
  const bool negate =
      PolarityCost(r.leftGain, r.rightGain, left, right) > PolarityCost(r.leftGain, r.rightGain, -left, -right);
  r.leftGain = negate ? -left : left;
  r.rightGain = negate ? -right : right;
  if (pitch != -1) {
    r.targetStep = StepOf(static_cast<uint32_t>(pitch), r.baseStep);
    if (stepAtOnce) r.step = r.targetStep;
  }
}

uint32_t SoftMixer::UpdateVoice(uint32_t id, int32_t direction, int32_t volume, int64_t pitch) {
  std::lock_guard lock(mutex_);
  for (int c = 0; c < kMixChannels; ++c) {
    MixChannel& live = live_[static_cast<size_t>(c)];
    if (live.playId != id) continue;
    live.changed = 1;
    // The live step is not moved here: the changed mark makes the next Mix glide to it. The copy
    // in next_ is not sounding yet and takes the new step at once.
    Regain(live, direction, volume, pitch, false);
    for (MixChannel& next : next_) {
      if (next.playId != id) continue;
      Regain(next, direction, volume, pitch, true);
      break;
    }
    return id;
  }
  // A voice whose start is still pending is acknowledged but keeps the settings it was requested
  // with.
  for (const MixChannel& p : pending_)
    if (p.active && p.playId == id) return id;
  return 0;
}

// A loop that still waits in pendingNext_ or next_ behind another sound is not reported as
// playing.
int SoftMixer::IsVoicePlaying(uint32_t id) {
  std::lock_guard lock(mutex_);
  for (int c = 0; c < kMixChannels; ++c)
    if (live_[c].playId == id || (pending_[c].active && pending_[c].playId == id)) return 1;
  return 0;
}

int SoftMixer::CountSampleUses(const MixSample* sample) {
  std::lock_guard lock(mutex_);
  if (sample == nullptr) return 0;
  // Channel records keep no sample pointer, so a use is recognised by the end address of the data.
  // Loops are not counted, since they run with active at 0 and the next_ records are not searched.
  const uint8_t* end = mix_SampleData(sample) + sample->count;
  int uses = 0;
  for (int c = 0; c < kMixChannels; ++c) {
    if (live_[c].active && live_[c].end == end) ++uses;
    if (pending_[c].active && pending_[c].end == end) ++uses;
  }
  return uses;
}

void SoftMixer::StopVoice(uint32_t id) {
  std::lock_guard lock(mutex_);
  // The silence keeps the request record's play id, so the voice counts as
  // playing until the silence has played out.
  auto silence = [this](MixChannel& r) {
    const uint32_t keep = r.playId;
    MakeSilence(r);
    r.playId = keep;
    r.active = 1;
  };
  for (int c = 0; c < kMixChannels; ++c) {
    const auto i = static_cast<size_t>(c);
    // The silence arrives as a pending start, so the voice is cut when the next Mix picks it up. A
    // loop also needs silence as its follow-up, or EndOfSample would bring it back.
    if (live_[i].playId == id) silence(pending_[i]);
    if (next_[i].playId == id) {
      silence(pending_[i]);
      silence(pendingNext_[i]);
      live_[i].position = -1;
      next_[i].position = -1;
    }
  }
}

// The mark is set in live_ directly, without waiting for Mix, and CopyFields carries it across
// later starts.
void SoftMixer::ReserveChannel(int channel, int flag) {
  std::lock_guard lock(mutex_);
  if (channel < 0 || channel >= kMixChannels) return;
  live_[static_cast<size_t>(channel)].reserved = flag ? 1 : 0;
}

void SoftMixer::StopAll() {
  std::lock_guard lock(mutex_);
  busy_ = true;
  ResetLocked();
  busy_ = false;
}

void SoftMixer::Reset() {
  std::lock_guard lock(mutex_);
  ResetLocked();
}

// The id counter, the random generator, the mixer level and the stream volume are not touched, so
// ids from before a reset are not handed out again right after it.
void SoftMixer::ResetLocked() {
  for (int c = 0; c < kMixChannels; ++c) {
    const auto i = static_cast<size_t>(c);
    live_[i] = MixChannel{};
    pending_[i] = MixChannel{};
    next_[i] = MixChannel{};
    pendingNext_[i] = MixChannel{};
    MakeSilence(live_[i]);
    MakeSilence(next_[i]);
    MakeSilence(pendingNext_[i]);
  }
  for (MixChannel& slot : queue_) slot = MixChannel{};
  head_ = tail_ = 0;
  stream_ = MixChannel{};
  MakeSilence(stream_);
  stream_.step = stream_.targetStep = kStreamSilenceStep;
  previousLeft_ = previousRight_ = 0;
  ResetEffectLocked();
}

void SoftMixer::ResetEffectLocked() {
  effect_ = 0;
  routine_ = Routine::None;
  line1_.fill(0);
  line2_.fill(0);
  position1_ = position2_ = 0;
  length1_ = length2_ = 0;
  feedbackShift_ = 2;
  smoothShift_ = 7;
}

void SoftMixer::SetEffect(int effect, int level) {
  std::lock_guard lock(mutex_);
  if (effect < 0 || effect > 3) return;
  // Choosing the effect already running changes its level alone and keeps the delay lines, so the
  // sound goes on without a break. A new effect must start from cleared lines and positions, which
  // the routines use in different ways.
  if (effect != effect_) {
    line1_.fill(0);
    line2_.fill(0);
    position1_ = position2_ = 0;
    effect_ = effect;
    routine_ = effect == 0 ? Routine::None : effect == 3 ? Routine::Smooth : Routine::CrossEcho;
    length1_ = effect == 1 ? kEcho1Line1 : effect == 2 ? kEcho2Line1 : effect == 3 ? kSmoothWindow : 0;
    length2_ = effect == 1 ? kEcho1Line2 : effect == 2 ? kEcho2Line2 : 0;
  }
  level = std::clamp(level, 0, 3);
  // A higher level means a smaller shift and a stronger effect: 9 down to 6 here, 5 down to 2 for
  // the echoes.
  if (effect == 3) smoothShift_ = 9 - level;
  if (effect == 1 || effect == 2) feedbackShift_ = 5 - level;
}

void SoftMixer::SetStreamVolume(int32_t volume) {
  std::lock_guard lock(mutex_);
  // The buffer now playing is a copy in stream_ and keeps its gains; the new volume is heard from
  // the next buffer on.
  streamVolume_ = std::clamp(volume, 0, 255);
  for (MixChannel& slot : queue_) {
    // The shifts are kept in the direction and volume fields of a slot.
    slot.leftGain = StreamGain(streamVolume_, slot.direction);
    slot.rightGain = StreamGain(streamVolume_, slot.volume);
  }
}

void SoftMixer::SetMixerLevel(int32_t level) {
  std::lock_guard lock(mutex_);
  // Gains are worked out when a sound is requested or updated, so sounds already playing keep the
  // old level until then.
  mixerLevel_ = std::clamp(level, 0, 255);
}

void SoftMixer::StreamReset() {
  std::lock_guard lock(mutex_);
  busy_ = true;
  for (MixChannel& slot : queue_) slot.active = 0;
  MakeSilence(stream_);
  stream_.step = stream_.targetStep = kStreamSilenceStep;
  head_ = tail_ = 0;
  busy_ = false;
}

int SoftMixer::QueueStreamBuffer(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift) {
  std::lock_guard lock(mutex_);
  // Under one stereo pair the start position would not be negative.
  if (data == nullptr || bytes < 2 || bytes > kMixMaxSamples) return 0;
  // Asking for three free slots in a row keeps tail_ from catching up with head_, so equal
  // positions can only mean an empty queue.
  for (int k = 0; k < 3; ++k)
    if (queue_[static_cast<size_t>((tail_ + k) % kMixQueueSlots)].active) return 0;
  MixChannel& slot = queue_[static_cast<size_t>(tail_)];
  slot = MixChannel{};
  // The data is not copied: the caller must keep the buffer until it has been played.
  slot.end = data + bytes;
  slot.length = bytes;
  slot.position = -static_cast<int32_t>(bytes - 1) * 1024;
  slot.step = slot.targetStep = kStreamStep;
  slot.direction = leftShift;
  slot.volume = rightShift;
  slot.leftGain = StreamGain(streamVolume_, leftShift);
  slot.rightGain = StreamGain(streamVolume_, rightShift);
  slot.active = 1;
  tail_ = (tail_ + 1) % kMixQueueSlots;
  return 1;
}

int SoftMixer::StreamQueueCount() {
  std::lock_guard lock(mutex_);
  // The added slot count keeps the difference from going negative once tail_ has wrapped. The
  // buffer being played has left the queue and is not counted, though its memory is still being
  // read.
  return (tail_ - head_ + kMixQueueSlots) % kMixQueueSlots;
}

void SoftMixer::EndOfSample(int channel) {
  const auto c = static_cast<size_t>(channel);
  MixChannel& live = live_[c];
  MixChannel& next = next_[c];
  CopyFields(live, next);
  live.active = 0;
  // Cleared so that only the first pass of a loop starts at a random place; later passes start at
  // the beginning.
  next.randomStart = 0;
  if (live.randomStart) {
    generator_ = ((generator_ << 11) | (generator_ >> 21)) + generator_ + 1;
    // A random start up to 255 samples in; one that would reach the end of a
    // short loop starts it at its beginning instead.
    const int64_t moved = int64_t{live.position} + (generator_ & 0x3fc00);
    if (moved < 0) live.position = static_cast<int32_t>(moved);
  }
}

void SoftMixer::TakeStreamHead() {
  MixChannel& slot = queue_[static_cast<size_t>(head_)];
  if (slot.active) {
    // Cleared before the copy, which frees the slot for QueueStreamBuffer while stream_ plays from
    // its own record.
    slot.active = 0;
    stream_ = slot;
    head_ = (head_ + 1) % kMixQueueSlots;
  } else {
    MakeSilence(stream_);
    stream_.step = stream_.targetStep = kStreamSilenceStep;
  }
}

void SoftMixer::RunEffect(int32_t& left, int32_t& right) {
  switch (routine_) {
    case Routine::None:
      return;
    case Routine::CrossEcho: {
      const int32_t a = line2_[static_cast<size_t>(position2_)];
      left += a;
      line2_[static_cast<size_t>(position2_)] = (a + right) >> feedbackShift_;
      const int32_t b = line1_[static_cast<size_t>(position1_)];
      right += b;
      line1_[static_cast<size_t>(position1_)] = (b + left) >> feedbackShift_;
      position2_ = position2_ == 0 ? length2_ - 1 : position2_ - 1;
      // Masking -1 with 4095 gives 4095, so the position wraps from the front to the back of the
      // line.
      position1_ = (position1_ - 1) & (length1_ - 1);
      return;
    }
    case Routine::Smooth: {
      // This routine uses position1_ as the running sum of the last 32 frames and position2_ as
      // the place in the window. The sum stays right only if it is cleared together with the line.
      int32_t& sum = position1_;
      int32_t& p = position2_;
      const int32_t both = left + right;
      sum = sum - line1_[static_cast<size_t>(p)] + both;
      line1_[static_cast<size_t>(p)] = both;
      p = (p + 1) & (kSmoothWindow - 1);
      left += sum >> smoothShift_;
      right += sum >> smoothShift_;
      return;
    }
  }
}

void SoftMixer::MixFrames(int16_t* out, int frames) {
  for (int f = 0; f < frames; ++f) {
    // A quarter of the previous output, after effect and clipping, is carried into the next frame,
    // which softens quick changes. A steady input of 300 comes out as 300, 375, 393, 398 and then
    // 399.
    int32_t left = previousLeft_ >> 2;
    int32_t right = previousRight_ >> 2;

    if (Advance(stream_)) TakeStreamHead();
    {
      // Clearing the low bit lands on the left byte of a pair: position -1024 gives -1, then -2,
      // so the last two bytes are read. Pairs are counted from the end, so the buffer needs an
      // even length.
      const int32_t pair = (stream_.position >> 10) & ~1;
      const uint8_t* p = stream_.end + pair;
      left += (p[0] - 128) * stream_.leftGain;
      right += (p[1] - 128) * stream_.rightGain;
    }

    for (int c = 0; c < kMixChannels; ++c) {
      MixChannel& ch = live_[static_cast<size_t>(c)];
      if (Advance(ch)) EndOfSample(c);
      // The shift rounds down, so any position from -1024 to -1 reads the last sample and a
      // negative position stays inside the data.
      const int32_t s = ch.end[ch.position >> 10] - 128;
      left += s * mix_AppliedGain(ch.leftGain);
      right += s * mix_AppliedGain(ch.rightGain);
    }

    RunEffect(left, right);
    left = Clip(left);
    right = Clip(right);
    out[2 * f] = static_cast<int16_t>(left);
    out[2 * f + 1] = static_cast<int16_t>(right);
    previousLeft_ = left;
    previousRight_ = right;
  }
}

void SoftMixer::Mix(int16_t* out, int frames) {
  std::lock_guard lock(mutex_);
  if (frames <= 0) return;
  for (int c = 0; c < kMixChannels; ++c) {
    const auto i = static_cast<size_t>(c);
    MixChannel& live = live_[i];
    if (live.changed) {
      // A pitch change is spread over the quarters of this call. From 0x400 to 0x600 each adds
      // 0x80: the quarters run at 0x400, 0x480, 0x500 and 0x580, and the step ends at 0x600.
      live.stepChange = (live.targetStep - live.step) >> 2;
      live.changed = 0;
    } else {
      live.stepChange = 0;
    }
    // This comes after the glide is set up, so a new start replaces the whole record, with a step
    // change of 0.
    if (pending_[i].active) {
      CopyFields(live, pending_[i]);
      live.active = 1;
      live.changed = 0;
      pending_[i].active = 0;
    }
    if (pendingNext_[i].active) {
      CopyFields(next_[i], pendingNext_[i]);
      pendingNext_[i].active = 0;
    }
  }
  if (busy_) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    return;
  }
  // 256 frames are split into 65, 65, 65 and 61. Very short calls run out before the fourth part
  // and make fewer of the step changes.
  const int quarter = (frames + 4) / 4;
  int remaining = frames;
  for (int q = 0; q < 4 && remaining > 0; ++q) {
    const int n = q == 3 ? remaining : std::min(quarter, remaining);
    MixFrames(out, n);
    out += 2 * n;
    remaining -= n;
    for (MixChannel& live : live_) live.step += live.stepChange;
  }
}

// This and the getters below return copies taken under the lock, so the caller sees one consistent
// record; at() throws for a channel out of range.
MixChannel SoftMixer::Live(int channel) {
  std::lock_guard lock(mutex_);
  return live_.at(static_cast<size_t>(channel));
}
MixChannel SoftMixer::Next(int channel) {
  std::lock_guard lock(mutex_);
  return next_.at(static_cast<size_t>(channel));
}
MixChannel SoftMixer::PendingStart(int channel) {
  std::lock_guard lock(mutex_);
  return pending_.at(static_cast<size_t>(channel));
}
MixChannel SoftMixer::Stream() {
  std::lock_guard lock(mutex_);
  return stream_;
}
int SoftMixer::Effect() {
  std::lock_guard lock(mutex_);
  return effect_;
}
uint32_t SoftMixer::GeneratorState() {
  std::lock_guard lock(mutex_);
  return generator_;
}

}  // namespace ks2
