/*
 * Carries the software mixer's output to an audio device by one of two paths, and gives the rest
 * of the program its calls into the mixer. On the ring path the device pulls from SoundRing while
 * a periodic timer runs snd_MixPass to refill what was played. On the queue path three buffers go
 * round, and MM_WOM_DONE messages make snd_OnWaveDone mix and queue the next one. snd_Open chooses
 * the path and records it in `active` and `directSound` of the single shared Output. The device
 * must be closed before the memory it pulls from is freed.
 */
#include "shooter/system/sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <utility>

#include "platform/core/clock.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/mem.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/system/winmsg.h"

namespace ks2 {

namespace {

// A failed open is tried again every 50 ms for up to 3 seconds on the queue path and in mode 1;
// the default mode tries the ring device once.
constexpr uint32_t kOpenPatienceMs = 3000;
constexpr uint32_t kOpenRetryPauseMs = 50;
constexpr int kCloseAttempts = 10000;
constexpr int kWaveBuffers = 3;

// The platform's device behind the seam.
class PlatformSoundDevice final : public SoundDevice {
 public:
  explicit PlatformSoundDevice(std::unique_ptr<plat::AudioDevice> device) : device_(std::move(device)) {}
  bool Emulated() const override { return false; }
  // WriteWave calls this before every buffer, so a device that is already running must not be
  // started again.
  bool Play() override {
    if (!device_->started()) device_->Start();
    return true;
  }
  const plat::AudioDevice* Platform() const override { return device_.get(); }

 private:
  std::unique_ptr<plat::AudioDevice> device_;
};

std::unique_ptr<SoundDevice> OpenPlatformDevice(plat::AudioPull pull) {
  auto device = plat::OpenAudioDevice({static_cast<int>(kSoundRate), 2}, std::move(pull));
  if (!device) return nullptr;
  return std::make_unique<PlatformSoundDevice>(std::move(device));
}

// The ring the device plays from. The pull and the mixing pass take the same
// lock, so the device never reads a part the pass is writing.
class SoundRing {
 public:
  ~SoundRing() { Free(); }

  // False when the memory cannot be had.
  bool Create() {
    std::lock_guard lock(mutex_);
    if (samples_ == nullptr)
      samples_ = static_cast<int16_t*>(sys_HeapAlloc(kSoundRingBytes, alignof(int16_t)));
    if (samples_ != nullptr) std::memset(samples_, 0, kSoundRingBytes);
    taken_ = 0;
    playing_ = false;
    SetVolumeLocked(0);
    return samples_ != nullptr;
  }
  void Free() {
    std::lock_guard lock(mutex_);
    std::free(samples_);
    samples_ = nullptr;
    taken_ = 0;
    playing_ = false;
    SetVolumeLocked(0);
  }
  bool exists() {
    std::lock_guard lock(mutex_);
    return samples_ != nullptr;
  }
  void Play() {
    std::lock_guard lock(mutex_);
    playing_ = true;
  }
  void SetVolume(int32_t hundredthsDb) {
    std::lock_guard lock(mutex_);
    SetVolumeLocked(hundredthsDb);
  }
  int32_t volume() {
    std::lock_guard lock(mutex_);
    return volume_;
  }

  // The device's side: copies from the play cursor at the ring's volume.
  void Pull(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    // Before Play, or without memory, the device gets silence and the cursor stays where it is.
    if (samples_ == nullptr || !playing_) {
      std::fill(out.begin(), out.end(), int16_t{0});
      return;
    }
    constexpr uint64_t kSamples = kSoundRingBytes / 2;
    uint64_t at = (taken_ / 2) % kSamples;
    for (int16_t& s : out) {
      const int16_t v = samples_[at];
      // At volume 0 the samples pass unchanged. Otherwise the scaled value is rounded back to 16
      // bits, which fits as long as the volume is not above 0; snd_SetMasterVolume keeps to
      // -10000..0.
      s = volume_ == 0 ? v : static_cast<int16_t>(std::lround(v * gain_));
      at = at + 1 == kSamples ? 0 : at + 1;
    }
    taken_ += out.size() * 2;
  }

  // The mixing pass: runs `write` with the ring's samples and the play
  // cursor (bytes into the ring) under the ring's lock.
  template <class F>
  void Write(F write) {
    // The lock is held while `write` runs, so it must not call back into this class: the mutex is
    // not recursive.
    std::lock_guard lock(mutex_);
    if (samples_ == nullptr) return;
    write(samples_, static_cast<int32_t>(taken_ % kSoundRingBytes));
  }

 private:
  // Volumes are hundredths of a decibel: -2000 gives a gain of 0.1, and -10000 or less gives exact
  // silence. The caller holds the lock.
  void SetVolumeLocked(int32_t hundredthsDb) {
    volume_ = hundredthsDb;
    gain_ = hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
  }

  std::mutex mutex_;
  int16_t* samples_ = nullptr;
  uint64_t taken_ = 0;  // bytes the device has taken
  bool playing_ = false;
  int32_t volume_ = 0;
  double gain_ = 1.0;
};

// The buffers queued for the device, played in order. A buffer used up goes
// back to the window as MM_WOM_DONE; with none queued the device plays
// silence.
class WaveQueue {
 public:
  // False when the buffer is already queued or the queue is full.
  bool Write(const int16_t* data, uint32_t bytes, int user) {
    std::lock_guard lock(mutex_);
    if (count_ == kWaveBuffers || IsQueuedLocked(user)) return false;
    // Only the pointer is kept, so the buffer must stay allocated until it has been played or
    // Reset runs. The length is cut to whole stereo frames and counted in samples: 10 bytes make
    // 4.
    entries_[(first_ + count_) % kWaveBuffers] = {data, bytes / 4 * 2, user};
    ++count_;
    return true;
  }
  bool IsQueued(int user) {
    std::lock_guard lock(mutex_);
    return IsQueuedLocked(user);
  }
  // Drops the queued buffers without posting MM_WOM_DONE for them.
  void Reset() {
    std::lock_guard lock(mutex_);
    count_ = 0;
    first_ = 0;
    offset_ = 0;
  }

  // A buffer may span several calls and a call several buffers. With 1000-sample buffers and calls
  // for 600, the first call takes 600, and the second takes the remaining 400 and then 200 of the
  // next buffer.
  void Pull(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    size_t i = 0;
    while (i < out.size() && count_ > 0) {
      const Entry& e = entries_[first_];
      const size_t n = std::min(out.size() - i, static_cast<size_t>(e.samples - offset_));
      std::copy_n(e.data + offset_, n, out.data() + i);
      i += n;
      offset_ += static_cast<uint32_t>(n);
      if (offset_ == e.samples) {
        // Posted, not handled on the spot, because snd_OnWaveDone calls IsQueued, which takes the
        // mutex held here. The entry leaves the queue before the lock is released, so the handler
        // no longer finds it queued.
        sys_PostMessage(MM_WOM_DONE, 0, e.user);
        first_ = (first_ + 1) % kWaveBuffers;
        --count_;
        offset_ = 0;
      }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), int16_t{0});
  }

 private:
  struct Entry {
    const int16_t* data = nullptr;
    uint32_t samples = 0;
    int user = 0;
  };
  bool IsQueuedLocked(int user) const {
    for (int k = 0; k < count_; ++k)
      if (entries_[(first_ + k) % kWaveBuffers].user == user) return true;
    return false;
  }

  std::mutex mutex_;
  Entry entries_[kWaveBuffers];
  int first_ = 0, count_ = 0;
  uint32_t offset_ = 0;  // samples of the first entry already played
};

struct Output {
  std::atomic<int32_t> active{0};
  std::atomic<int32_t> directSound{0};
  int32_t mixBufferSize = 0;
  int32_t framesPerMix = 0;
  std::atomic<int32_t> lastPlayPosition{0};  // written by the mixing pass
  // Buffers are numbered 1 to 3, so buffers[n - 1] is the memory of number n.
  int32_t nextBuffer = 1;
  int16_t* buffers[kWaveBuffers] = {};
  bool shuttingDown = false;
  SoundDeviceOpener opener = OpenPlatformDevice;
  SoftMixer mixer;
  SoundRing ring;
  WaveQueue wave;
  plat::PeriodicTimer timer;
  std::unique_ptr<SoundDevice> device;  // last: closed before what it pulls from
  bool waveOpen = false;
};

Output& O() {
  static Output output;
  return output;
}

void CloseDevice() {
  Output& o = O();
  o.timer.Stop();
  o.device.reset();
  o.waveOpen = false;
}

void FreeWaveBuffers() {
  Output& o = O();
  for (int16_t*& buffer : o.buffers) {
    if (buffer != nullptr) mem_FreeSysMem(buffer);
    buffer = nullptr;
  }
}

void StartMixTimer() {
  // The start time goes along so that snd_MixTimerProc can ignore a timer made under an earlier
  // one.
  const uint32_t stamp = sys_Timer.startTime;
  O().timer = plat::PeriodicTimer(kSoundMixPeriodMs, [stamp] { snd_MixTimerProc(stamp); });
}

void SetUpRing() {
  Output& o = O();
  o.mixBufferSize = static_cast<int32_t>(kSoundRingBytes);
  // Without the ring's memory the output still counts as active; passes and
  // volume changes then do nothing.
  if (!o.ring.Create()) return;
  o.mixer.Reset();
  o.lastPlayPosition = 0;
  snd_MixPass();
  snd_MixPass();
  StartMixTimer();
  o.ring.SetVolume(0);
  o.ring.Play();
  o.device->Play();
}

std::unique_ptr<SoundDevice> OpenRingDevice() {
  return O().opener([](std::span<int16_t> out) { O().ring.Pull(out); });
}

[[noreturn]] void WaveFatal(const char* text) {
  sys_ShowBox("Audio Error", text, BoxIcon::None, true);
  CloseDevice();
  O().wave.Reset();
  O().active = 0;
  sys_Abort();
}

bool WriteWave(int n, uint32_t bytes) {
  Output& o = O();
  if (!o.device || !o.device->Play()) return false;
  return o.wave.Write(o.buffers[n - 1], bytes, n);
}

bool SetUpWave() {
  Output& o = O();
  const uint32_t first = sys_GetTickCount();
  for (;;) {
    o.device = o.opener([](std::span<int16_t> out) { O().wave.Pull(out); });
    if (o.device || sys_GetTickCount() - first >= kOpenPatienceMs) break;
    sys_Sleep(kOpenRetryPauseMs);
  }
  if (!o.device) return false;
  // snd_SetWaveFill does nothing while waveOpen is false, so this has to come before that call.
  o.waveOpen = true;
  o.wave.Reset();
  o.mixBufferSize = static_cast<int32_t>(kSoundWaveBytes);
  o.framesPerMix = static_cast<int32_t>(kSoundWaveBytes / 4);
  static const char* const kTags[kWaveBuffers] = {"Audio buffer 1", "Audio buffer 2", "Audio buffer 3"};
  for (int k = 0; k < kWaveBuffers; ++k) {
    o.buffers[k] = static_cast<int16_t*>(mem_GetSysMem(kSoundWaveBytes, kTags[k]));
    if (o.buffers[k] != nullptr) std::memset(o.buffers[k], 0, kSoundWaveBytes);
  }
  // A buffer the pool could not give is the one way preparing one fails.
  for (int16_t* buffer : o.buffers) {
    if (buffer == nullptr) {
      FreeWaveBuffers();
      WaveFatal("Could not prep audio");
    }
  }
  // Later refills start at one unit, while the three writes below still queue whole buffers of
  // silence.
  snd_SetWaveFill(1);
  o.mixer.Reset();
  o.nextBuffer = 1;
  if (!WriteWave(1, kSoundWaveBytes)) {
    // Nothing was queued when the first write failed, so the device, still open here, has no
    // pointer into the freed memory.
    FreeWaveBuffers();
    WaveFatal("Could not play audio");
  }
  WriteWave(2, kSoundWaveBytes);
  WriteWave(3, kSoundWaveBytes);
  return true;
}

}  // namespace

// Takes effect at the next snd_Open. Null brings back the platform's device, as snd_ResetOutput
// does.
void snd_SetDeviceOpener(SoundDeviceOpener opener) { O().opener = opener ? opener : OpenPlatformDevice; }

const plat::AudioDevice* snd_PlatformDevice() {
  Output& o = O();
  return o.active && o.directSound && o.device ? o.device->Platform() : nullptr;
}

AudioOutputState snd_OutputState() {
  Output& o = O();
  AudioOutputState s;
  s.active = o.active;
  s.directSound = o.directSound;
  s.mixBufferSize = o.mixBufferSize;
  s.framesPerMix = o.framesPerMix;
  s.lastPlayPosition = o.lastPlayPosition;
  s.ringVolume = o.ring.volume();
  s.ringExists = o.ring.exists();
  s.waveOpen = o.waveOpen;
  s.nextBuffer = o.nextBuffer;
  return s;
}

void snd_Init() { snd_Open(0); }

// Mode 1 takes only the ring and leaves the output inactive if no device opens in time. Mode 2
// takes only the queue. Other values try the ring and fall back to the queue when no device opens
// or the device reports itself as emulated.
void snd_Open(int mode) {
  Output& o = O();
  o.active = 0;
  o.directSound = 0;
  // The program opens once; whatever an earlier open left is closed first.
  CloseDevice();
  o.ring.Free();
  FreeWaveBuffers();
  o.mixer.SetMixerLevel(255);
  o.mixer.SetStreamVolume(255);
  if (mode == 1) {
    const uint32_t first = sys_GetTickCount();
    for (;;) {
      o.device = OpenRingDevice();
      if (o.device || sys_GetTickCount() - first >= kOpenPatienceMs) break;
      sys_Sleep(kOpenRetryPauseMs);
    }
    if (!o.device) return;
    SetUpRing();
    // Set before `active`, so a thread that sees `active` also sees which path is in use.
    o.directSound = 1;
    o.active = 1;
    return;
  }
  if (mode != 2) {
    o.device = OpenRingDevice();
    if (o.device && !o.device->Emulated()) {
      SetUpRing();
      o.directSound = 1;
      o.active = 1;
      return;
    }
    // This device pulls from the ring; SetUpWave opens another that pulls from the queue.
    o.device.reset();
  }
  if (SetUpWave()) o.active = 1;
}

void snd_Shutdown() {
  Output& o = O();
  // The queued path pumps the window's messages while it closes, and a
  // message can end the program again from inside; that inner call does
  // nothing.
  if (!o.active || o.shuttingDown) return;
  o.shuttingDown = true;
  if (o.directSound) {
    o.timer.Stop();
  } else {
    o.wave.Reset();
    for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
      sys_PumpMessages();
      CloseDevice();
      if (!o.device) break;
    }
    // The pump above can run snd_OnWaveDone, which may queue a buffer again, so the memory is
    // freed only once the device is closed.
    FreeWaveBuffers();
  }
  o.active = 0;
  o.shuttingDown = false;
}

void snd_OnWaveDone(uint32_t message, uint64_t, int64_t) {
  Output& o = O();
  if (message != MM_WOM_DONE || !o.active || o.directSound || !o.waveOpen) return;
  // The buffer number in the message is not looked at: buffers are refilled strictly in turn, 1,
  // 2, 3, 1.
  const int n = o.nextBuffer;
  // Buffers come back in the order they were written; one still queued is
  // never written over.
  if (o.wave.IsQueued(n)) return;
  o.mixer.Mix(o.buffers[n - 1], o.framesPerMix);
  WriteWave(n, static_cast<uint32_t>(o.mixBufferSize));
  o.nextBuffer = n % kWaveBuffers + 1;
}

void snd_SetWaveFill(int32_t tenths) {
  Output& o = O();
  if (!o.waveOpen || tenths <= 0) return;
  if (tenths > 10) tenths = 10;
  // Bytes and frames change together, at four bytes a frame, so snd_OnWaveDone queues exactly what
  // it mixed. The next refill uses the new size.
  o.mixBufferSize = tenths * static_cast<int32_t>(kSoundFillUnitBytes);
  o.framesPerMix = tenths * static_cast<int32_t>(kSoundFillUnitBytes / 4);
}

void snd_SetMasterVolume(int32_t volume) {
  Output& o = O();
  if (!o.active || !o.directSound || !o.ring.exists()) return;
  volume = std::clamp(volume, 0, 255);
  // Maps 0..255 evenly onto -10000..0 hundredths of a decibel: 255 gives 0, 128 gives -4980 (about
  // -50 dB) and 0 gives silence.
  o.ring.SetVolume((volume - 255) * 10000 / 255);
}

int snd_IsActive() { return O().active; }

void snd_MixTimerProc(uint32_t userValue) {
  if (O().active && userValue == sys_Timer.startTime) snd_MixPass();
}

void snd_MixPass() {
  Output& o = O();
  if (!o.active) return;
  o.ring.Write([&o](int16_t* ring, int32_t play) {
    // Refills the stretch the device has taken since the last pass, to be heard when the cursor
    // comes round again. Going from byte 1000 to 1400 mixes 100 frames starting at sample 500.
    // Passes must come more than once a lap: after exactly one lap the cursor seems not to have
    // moved and nothing is mixed.
    const int32_t last = o.lastPlayPosition;
    if (play > last) {
      o.mixer.Mix(ring + last / 2, (play - last) / 4);
    } else if (play < last) {
      // The cursor wrapped: the tail of the ring first, then its head.
      o.mixer.Mix(ring + last / 2, (static_cast<int32_t>(kSoundRingBytes) - last) / 4);
      o.mixer.Mix(ring, play / 4);
    }
    o.lastPlayPosition = play;
  });
}

// --- Entry points for sound users -----------------------------------------------

uint32_t snd_PlaySample(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch) {
  // With no active output the mixer is left alone and the caller gets 0, the same as for a sound
  // that has no voice id.
  return snd_IsActive() ? O().mixer.PlaySample(sample, direction, volume, pitch) : 0;
}

uint32_t snd_PlaySampleOnChannel(int channel, const MixSample* sample, int32_t direction, int32_t volume,
                                 uint32_t pitch) {
  return snd_IsActive() ? O().mixer.PlaySampleOnChannel(channel, sample, direction, volume, pitch) : 0;
}

uint32_t snd_SetChannelLoop(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch,
                            int channel) {
  return snd_IsActive() ? O().mixer.SetChannelLoop(sample, direction, volume, pitch, channel) : 0;
}

uint32_t snd_UpdateVoice(uint32_t id, int32_t direction, int32_t volume, int64_t pitch) {
  return snd_IsActive() ? O().mixer.UpdateVoice(id, direction, volume, pitch) : 0;
}

int snd_IsVoicePlaying(uint32_t id) { return snd_IsActive() ? O().mixer.IsVoicePlaying(id) : 0; }

int snd_CountSampleUses(const MixSample* sample) {
  return snd_IsActive() ? O().mixer.CountSampleUses(sample) : 0;
}

void snd_StopVoice(uint32_t id) {
  if (snd_IsActive()) O().mixer.StopVoice(id);
}

void snd_ReserveChannel(int channel, int flag) {
  if (snd_IsActive()) O().mixer.ReserveChannel(channel, flag);
}

void snd_StopAll() {
  if (snd_IsActive()) O().mixer.StopAll();
}

void snd_SetEffect(int effect, int level) {
  if (snd_IsActive()) O().mixer.SetEffect(effect, level);
}

void snd_SetStreamVolume(int32_t volume) {
  if (snd_IsActive()) O().mixer.SetStreamVolume(volume);
}

// Unlike the calls above, this one, snd_Mix and snd_Mixer reach the mixer even with no output
// open.
void snd_MixerReset() { O().mixer.Reset(); }

void snd_Mix(int16_t* out, int frames) { O().mixer.Mix(out, frames); }

void snd_StreamReset() {
  if (snd_IsActive()) O().mixer.StreamReset();
}

int snd_QueueStreamBuffer(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift) {
  return snd_IsActive() ? O().mixer.QueueStreamBuffer(data, bytes, leftShift, rightShift) : 0;
}

int snd_StreamQueueCount() { return snd_IsActive() ? O().mixer.StreamQueueCount() : 0; }

SoftMixer& snd_Mixer() { return O().mixer; }

// Unlike snd_Shutdown, this runs whether or not the output is active and also puts the opener and
// the counters back to their starting values. The device goes first, as it pulls from the queue
// and the ring.
void snd_ResetOutput() {
  Output& o = O();
  o.active = 0;
  o.directSound = 0;
  CloseDevice();
  o.wave.Reset();
  o.ring.Free();
  FreeWaveBuffers();
  o.mixBufferSize = o.framesPerMix = 0;
  o.lastPlayPosition = 0;
  o.nextBuffer = 1;
  o.shuttingDown = false;
  o.opener = OpenPlatformDevice;
  o.mixer.Reset();
}

}  // namespace ks2
