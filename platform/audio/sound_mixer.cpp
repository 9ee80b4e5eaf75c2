/*
 * Mixes playing buffers and queued streams into the 16-bit stereo blocks that the output device
 * asks for. Source bytes are converted to the output rate ahead of time, so the mixing loop only
 * scales and adds. The mixer keeps plain pointers to playing buffers and open streams; these
 * objects add and remove themselves under its mutex, which Mix holds throughout. A second mutex
 * guards the device alone, so closing can wait for a running callback without blocking it.
 */
#include "platform/audio/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

namespace {

// Dividing by 2000 combines hundredths of a decibel with the 20 of the amplitude law: -600 gives
// 10^-0.3, about 0.501.
float DbGain(int hundredths) { return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f); }

int16_t Clip(float v) {
  return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

}  // namespace

bool IsMixableFormat(const WaveFormat& f) {
  // The block alignment must agree with the other fields because the converter steps through the
  // bytes by it.
  return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.samplesPerSec >= 4000 && f.samplesPerSec <= 48000 && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

std::vector<int16_t> ConvertToStereo16(const WaveFormat& f, std::span<const uint8_t> bytes, int outRate) {
  if (!IsMixableFormat(f) || outRate <= 0) return {};
  const size_t frames = bytes.size() / f.blockAlign;
  std::vector<int16_t> in(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = bytes.data() + i * f.blockAlign;
    for (int c = 0; c < 2; ++c) {
      const int ch = f.channels == 1 ? 0 : c;
      int16_t v;
      if (f.bitsPerSample == 8) {
        // Unsigned 8-bit silence is 128, so 0 becomes -32768 and 255 becomes 32512.
        v = static_cast<int16_t>((p[ch] - 128) * 256);
      } else {
        v = static_cast<int16_t>(static_cast<uint16_t>(p[ch * 2] | (p[ch * 2 + 1] << 8)));
      }
      in[i * 2 + c] = v;
    }
  }
  if (static_cast<int>(f.samplesPerSec) == outRate || frames == 0) return in;
  // Widened to 64 bits before the multiplication. 100 frames at 11025 Hz become 200 at 22050 Hz.
  const size_t outFrames = static_cast<size_t>(static_cast<uint64_t>(frames) * outRate / f.samplesPerSec);
  std::vector<int16_t> out(outFrames * 2);
  const double step = static_cast<double>(f.samplesPerSec) / outRate;
  for (size_t o = 0; o < outFrames; ++o) {
    // Computed from the frame number rather than summed, so rounding errors do not build up. At
    // half the output rate, output frame 3 lies at 1.5, midway between input frames 1 and 2.
    const double at = o * step;
    const size_t i = static_cast<size_t>(at);
    // The last input frame has no successor and is blended with itself.
    const size_t j = std::min(i + 1, frames - 1);
    const double t = at - static_cast<double>(i);
    for (int c = 0; c < 2; ++c)
      out[o * 2 + c] = static_cast<int16_t>(std::lround(in[i * 2 + c] * (1.0 - t) + in[j * 2 + c] * t));
  }
  return out;
}

// SoundBuffer

SoundBuffer::SoundBuffer(SoundMixer& mixer, const WaveFormat& format, size_t length,
                         std::shared_ptr<Samples> samples)
    : mixer_(mixer), format_(format), length_(length), samples_(std::move(samples)) {}

// Takes the pointer out of the mixer's playing list, so Mix cannot reach a destroyed buffer.
SoundBuffer::~SoundBuffer() { Stop(); }

MixResult SoundBuffer::Lock(size_t offset, size_t length, std::span<uint8_t>* out) {
  std::lock_guard lock(mixer_.mutex_);
  if (locked_) return MixResult::Locked;
  if (samples_->lost) return MixResult::BufferLost;
  // An offset past the end gives length 0 here and is refused by the next test, which subtracts
  // rather than adds so that a large length cannot overflow.
  if (length == 0) length = length_ - std::min(offset, length_);
  if (offset >= length_ || length > length_ - offset) return MixResult::BadParameter;
  locked_ = true;
  *out = std::span<uint8_t>(samples_->raw).subspan(offset, length);
  return MixResult::Ok;
}

MixResult SoundBuffer::Unlock() {
  // Converted outside the lock: only the locker touches the raw bytes.
  {
    std::lock_guard lock(mixer_.mutex_);
    if (!locked_) return MixResult::BadParameter;
  }
  // The whole buffer is converted, even when only part of it was locked.
  std::vector<int16_t> pcm = ConvertToStereo16(format_, samples_->raw, kMixRate);
  // Mix reads pcm under this mutex, so the swap falls between two mixes. The old samples are freed
  // after the lock is released, as pcm was declared before it.
  std::lock_guard lock(mixer_.mutex_);
  locked_ = false;
  // A playing copy keeps a position inside the new samples.
  samples_->pcm.swap(pcm);
  return MixResult::Ok;
}

MixResult SoundBuffer::Play(bool looping) {
  std::lock_guard lock(mixer_.mutex_);
  if (samples_->lost) return MixResult::BufferLost;
  looping_ = looping;
  // A buffer already playing is not listed twice; only its looping flag changes. The position is
  // left alone, so playing after Stop resumes where it stopped.
  if (!playing_) {
    playing_ = true;
    mixer_.playing_.push_back(this);
  }
  return MixResult::Ok;
}

MixResult SoundBuffer::Stop() {
  std::lock_guard lock(mixer_.mutex_);
  if (playing_) {
    playing_ = false;
    std::erase(mixer_.playing_, this);
  }
  return MixResult::Ok;
}

MixResult SoundBuffer::SetCurrentPosition(size_t byteOffset) {
  std::lock_guard lock(mixer_.mutex_);
  if (byteOffset > length_) return MixResult::BadParameter;
  // The position counts frames at the output rate, not source bytes: byte 100 of 8-bit mono at
  // 11025 Hz becomes frame 200. An offset equal to the length is accepted and means the end.
  position_ = static_cast<size_t>(static_cast<uint64_t>(byteOffset / format_.blockAlign) * kMixRate /
                                  format_.samplesPerSec);
  return MixResult::Ok;
}

uint32_t SoundBuffer::GetStatus() const {
  std::lock_guard lock(mixer_.mutex_);
  uint32_t status = 0;
  if (playing_) status |= kPlaying | (looping_ ? kLooping : 0u);
  if (samples_->lost) status |= kLost;
  return status;
}

// Callers hold the mixer's mutex. Panning only lowers the far side: a pan of 1000 leaves the right
// alone and scales the left by about 0.316. The extreme volume and pan values give exact silence
// instead of a tiny gain.
void SoundBuffer::ApplyGains() {
  const float g = volume_ <= kMinVolume ? 0.0f : DbGain(volume_);
  gainLeft_ = g * (pan_ > 0 ? (pan_ >= kMaxPan ? 0.0f : DbGain(-pan_)) : 1.0f);
  gainRight_ = g * (pan_ < 0 ? (pan_ <= -kMaxPan ? 0.0f : DbGain(pan_)) : 1.0f);
}

MixResult SoundBuffer::SetVolume(int v) {
  if (v > 0 || v < kMinVolume) return MixResult::BadParameter;
  std::lock_guard lock(mixer_.mutex_);
  volume_ = v;
  ApplyGains();
  return MixResult::Ok;
}

MixResult SoundBuffer::SetPan(int pan) {
  if (pan < -kMaxPan || pan > kMaxPan) return MixResult::BadParameter;
  std::lock_guard lock(mixer_.mutex_);
  pan_ = pan;
  ApplyGains();
  return MixResult::Ok;
}

int SoundBuffer::volume() const {
  std::lock_guard lock(mixer_.mutex_);
  return volume_;
}

int SoundBuffer::pan() const {
  std::lock_guard lock(mixer_.mutex_);
  return pan_;
}

void SoundBuffer::MarkLost() {
  std::lock_guard lock(mixer_.mutex_);
  samples_->lost = true;
  // Walks a copy because erasing from the live list would shift the entries under the loop. Every
  // buffer sharing these samples is stopped, duplicates included.
  for (SoundBuffer* b : std::vector<SoundBuffer*>(mixer_.playing_))
    if (b->samples_ == samples_) {
      b->playing_ = false;
      std::erase(mixer_.playing_, b);
    }
}

MixResult SoundBuffer::Restore() {
  std::lock_guard lock(mixer_.mutex_);
  if (samples_->lost) {
    samples_->lost = false;
    // Both forms are silenced directly, keeping their sizes, so no conversion is needed. Playback
    // does not resume by itself.
    std::fill(samples_->raw.begin(), samples_->raw.end(), format_.bitsPerSample == 8 ? 128 : 0);
    std::fill(samples_->pcm.begin(), samples_->pcm.end(), int16_t{0});
  }
  return MixResult::Ok;
}

// SoundStream

SoundStream::~SoundStream() {
  std::lock_guard lock(mixer_.mutex_);
  std::erase(mixer_.streams_, this);
}

void SoundStream::Push(std::span<const int16_t> samples) {
  std::lock_guard lock(mixer_.mutex_);
  // An odd last sample is dropped, as it would swap left and right for everything queued after it.
  queued_.insert(queued_.end(), samples.begin(), samples.end() - static_cast<ptrdiff_t>(samples.size() % 2));
}

size_t SoundStream::QueuedFrames() const {
  std::lock_guard lock(mixer_.mutex_);
  return queued_.size() / 2;
}

void SoundStream::Clear() {
  std::lock_guard lock(mixer_.mutex_);
  queued_.clear();
}

void SoundStream::SetPaused(bool paused) {
  std::lock_guard lock(mixer_.mutex_);
  paused_ = paused;
}

// SoundMixer

SoundMixer::~SoundMixer() { Close(); }

bool SoundMixer::Open(std::string* error) {
  std::lock_guard lock(deviceMutex_);
  if (device_) return true;
  device_ = OpenAudioDevice({kMixRate, 2}, [this](std::span<int16_t> out) { Mix(out); }, error);
  if (!device_) return false;
  device_->Start();
  return true;
}

void SoundMixer::Close() {
  // Moved out under the lock but stopped after it is released, so IsOpen and Open are not held up
  // while Stop waits.
  std::unique_ptr<AudioDevice> device;
  {
    std::lock_guard lock(deviceMutex_);
    device = std::move(device_);
  }
  if (device) device->Stop();  // waits for a running pull
}

bool SoundMixer::IsOpen() const {
  std::lock_guard lock(deviceMutex_);
  return device_ != nullptr;
}

MixResult SoundMixer::CreateBuffer(const WaveFormat& format, size_t length, std::unique_ptr<SoundBuffer>* out) {
  out->reset();
  if (!IsMixableFormat(format)) return MixResult::BadFormat;
  if (length < format.blockAlign || length > (size_t{1} << 28)) return MixResult::BadParameter;
  if (!IsOpen()) return MixResult::NotStarted;
  auto samples = std::make_shared<SoundBuffer::Samples>();
  samples->raw.assign(length, format.bitsPerSample == 8 ? 128 : 0);
  // Converting the silence gives pcm its proper length, so an unfilled buffer still plays for its
  // full time.
  samples->pcm = ConvertToStereo16(format, samples->raw, kMixRate);
  out->reset(new SoundBuffer(*this, format, length, std::move(samples)));
  return MixResult::Ok;
}

MixResult SoundMixer::DuplicateBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>* out) {
  // Must come before mutex_ is taken: a buffer still held here is destroyed, and its destructor
  // locks the same non-recursive mutex.
  out->reset();
  if (&source.mixer_ != this) return MixResult::BadParameter;
  if (!IsOpen()) return MixResult::NotStarted;
  std::lock_guard lock(mutex_);
  if (source.samples_->lost) return MixResult::BufferLost;
  auto* copy = new SoundBuffer(*this, source.format_, source.length_, source.samples_);
  copy->volume_ = source.volume_;
  copy->pan_ = source.pan_;
  // The gains are derived values, so they are recomputed from the copied volume and pan.
  copy->ApplyGains();
  out->reset(copy);
  return MixResult::Ok;
}

std::unique_ptr<SoundStream> SoundMixer::OpenStream() {
  std::unique_ptr<SoundStream> stream(new SoundStream(*this));
  std::lock_guard lock(mutex_);
  streams_.push_back(stream.get());
  return stream;
}

void SoundMixer::Mix(std::span<int16_t> samples) {
  std::lock_guard lock(mutex_);
  const size_t frames = samples.size() / 2;
  // Sums are kept in float so that loud sources may exceed the 16-bit range in between; clipping
  // happens once, at the end.
  accumulator_.assign(frames * 2, 0.0f);
  float* acc = accumulator_.data();
  // The index advances only when the buffer stays listed, since an erase moves the next one into
  // the same slot.
  for (size_t n = 0; n < playing_.size();) {
    SoundBuffer* b = playing_[n];
    const std::vector<int16_t>& pcm = b->samples_->pcm;
    const size_t total = pcm.size() / 2;
    size_t pos = std::min(b->position_, total);
    size_t f = 0;
    while (f < frames) {
      if (pos >= total) {
        // The test for an empty pcm prevents an endless loop when a looping buffer has nothing to
        // play.
        if (!b->looping_ || total == 0) break;
        pos = 0;
      }
      // One run reaches to the end of the output or of the samples, whichever is nearer. A looping
      // buffer of 100 frames fills 250 as runs of 100, 100 and 50, and is left at frame 50.
      const size_t run = std::min(frames - f, total - pos);
      const int16_t* src = pcm.data() + pos * 2;
      float* dst = acc + f * 2;
      const float gl = b->gainLeft_, gr = b->gainRight_;
      for (size_t i = 0; i < run; ++i) {
        dst[i * 2] += src[i * 2] * gl;
        dst[i * 2 + 1] += src[i * 2 + 1] * gr;
      }
      f += run;
      pos += run;
    }
    if (pos >= total && !b->looping_) {
      // Played out: stopped at its start, as a static buffer rewinds.
      b->position_ = 0;
      // Done by hand because Stop would lock the mutex already held here.
      b->playing_ = false;
      playing_.erase(playing_.begin() + static_cast<ptrdiff_t>(n));
      continue;
    }
    b->position_ = pos;
    ++n;
  }
  for (SoundStream* s : streams_) {
    if (s->paused_) continue;
    // A queue shorter than the request adds what it has, and the rest of the block gets nothing
    // from it.
    const size_t take = std::min(s->queued_.size(), frames * 2);
    for (size_t i = 0; i < take; ++i) acc[i] += s->queued_[i];
    s->queued_.erase(s->queued_.begin(), s->queued_.begin() + static_cast<ptrdiff_t>(take));
  }
  for (size_t i = 0; i < frames * 2; ++i) samples[i] = Clip(acc[i]);
}

}  // namespace plat
