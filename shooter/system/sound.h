// The shooter's sound output: one 16-bit stereo stream at 22050 Hz fed by the
// software mixer (mixer.h), and the entry points every sound user calls.
//
// Two ways to the device. The ring path keeps a 17640-byte ring (0.2 s) that
// the device's pull copies from, at the ring's volume, while a 100 ms mixing
// timer writes into the part the device has just taken. The queued path keeps
// three buffers queued for the device; each one the device uses up comes back
// to the window as MM_WOM_DONE and is refilled there. The ring path is the
// default; the queued path serves a device that only emulates a ring.
//
// Every entry point tests the output's active flag first and does nothing
// (returning 0) while it is clear, so a machine without sound runs silent.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/audio_device.h"
#include "shooter/system/mixer.h"

namespace ks2 {

inline constexpr uint32_t kSoundRate = 22050;
inline constexpr uint32_t kSoundRingBytes = 17640;    // ring path: 0.2 s
inline constexpr uint32_t kSoundWaveBytes = 88200;    // queued path: one buffer, 1 s
inline constexpr uint32_t kSoundFillUnitBytes = 8820;  // one tenth of a second
inline constexpr uint32_t kSoundMixPeriodMs = 100;

// The device as the output opens it; tests put a fake in its place.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;  // closes: no pull runs afterwards
  // A device that only emulates a ring in software; the output then takes
  // the queued path.
  virtual bool Emulated() const = 0;
  // Starts pulling (again); false when the device refuses to play.
  virtual bool Play() = 0;
  // The platform's device behind it, if any.
  virtual const plat::AudioDevice* Platform() const { return nullptr; }
};
// Opens the device for 16-bit stereo at 22050 Hz pulling through `pull`;
// null when there is none.
using SoundDeviceOpener = std::unique_ptr<SoundDevice> (*)(plat::AudioPull pull);
// Null: the platform's output device (never emulated).
void snd_SetDeviceOpener(SoundDeviceOpener opener);

// The output's state, as tests and the volume controls see it.
struct AudioOutputState {
  int32_t active = 0;
  int32_t directSound = 0;     // 1: the ring path
  int32_t mixBufferSize = 0;   // ring bytes, or the queued path's refill bytes
  int32_t framesPerMix = 0;    // queued path
  int32_t lastPlayPosition = 0;
  int32_t ringVolume = 0;      // hundredths of a decibel, 0 full, -10000 silent
  bool ringExists = false;
  bool waveOpen = false;
  int32_t nextBuffer = 0;      // 1..3
};
AudioOutputState snd_OutputState();
// The platform's output device the ring path plays through, or null (no
// output, the queued path, or a test's fake device).
const plat::AudioDevice* snd_PlatformDevice();

// Output.
void snd_Init();
// 1: ring path only, waiting up to 3 s for a device; 2: queued path only;
// any other value: the ring path unless the device is missing or emulated.
void snd_Open(int mode);
void snd_Shutdown();
void snd_OnWaveDone(uint32_t message, uint64_t wParam, int64_t lParam);
void snd_SetMasterVolume(int32_t volume);
void snd_SetWaveFill(int32_t tenths);
int snd_IsActive();
// The mixing timer's callback and one mixing pass of the ring path.
void snd_MixTimerProc(uint32_t userValue);
void snd_MixPass();

// Sound users.
uint32_t snd_PlaySample(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch);
uint32_t snd_PlaySampleOnChannel(int channel, const MixSample* sample, int32_t direction, int32_t volume,
                                 uint32_t pitch);
uint32_t snd_SetChannelLoop(const MixSample* sample, int32_t direction, int32_t volume, uint32_t pitch,
                            int channel);
uint32_t snd_UpdateVoice(uint32_t id, int32_t direction, int32_t volume, int64_t pitch);
int snd_IsVoicePlaying(uint32_t id);
int snd_CountSampleUses(const MixSample* sample);
void snd_StopVoice(uint32_t id);
void snd_ReserveChannel(int channel, int flag);
void snd_StopAll();
void snd_SetEffect(int effect, int level);
void snd_SetStreamVolume(int32_t volume);

// The output and the music.
void snd_MixerReset();
void snd_Mix(int16_t* out, int frames);
void snd_StreamReset();
int snd_QueueStreamBuffer(const uint8_t* data, uint32_t bytes, int leftShift, int rightShift);
int snd_StreamQueueCount();

// The program's one mixer (for tests and the benchmark).
SoftMixer& snd_Mixer();
// Closes whatever is open and forgets it, output inactive: for tests.
void snd_ResetOutput();

}  // namespace ks2
