// The sound banks and the sound device: four memory-mapped banks of PCM
// entries, the software mixer standing for the device, and 36 playback
// channels each holding one buffer filled from a bank entry.
//
// Everything here runs on the sound thread, except the start-up probe
// (InitSound(true)) and UnloadSoundBanks, which the window thread calls while
// the sound thread does not run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/sound_mixer.h"
#include "platform/core/mapped_file.h"

namespace hf4 {

// Pan (-10000 left .. 10000 right), volume (hundredths of a decibel, 0 full)
// and frequency (always 22050, never applied).
struct SoundRecord {
  int32_t pan = 0;
  int32_t volume = 0;
  int32_t frequency = 22050;
  bool operator==(const SoundRecord&) const = default;
};

inline constexpr int kSoundChannelCount = 36;
inline constexpr int32_t kFreeChannelSound = 60000;
enum SoundBankNumber : int { kEffectsBank = 0, kFirstVoiceBank = 1, kSecondVoiceBank = 2, kMusicBank = 3 };

// A bank file: u32 entry count, 12 unread bytes, then 28-byte entries
// (length, data offset, an 18-byte wave format, 2 bytes padding).
struct SoundBankEntry {
  uint32_t length = 0;
  uint32_t offset = 0;
  plat::WaveFormat format;
};
inline constexpr size_t kSoundBankHeaderSize = 16;
inline constexpr size_t kSoundBankEntrySize = 28;
// Reads and checks the entry table: it and every entry's data lie inside the
// file. False and `why` otherwise.
bool ParseSoundBank(std::span<const uint8_t> file, std::vector<SoundBankEntry>* entries, std::string* why);

struct SoundBank {
  int32_t bankNumber = 0;
  std::string path;
  plat::MappedFile file;
  uint32_t entryCount = 0;
  std::vector<SoundBankEntry> entries;
  std::span<const uint8_t> GetSoundData(uint32_t index) const;
};

struct SoundChannel {
  std::unique_ptr<plat::SoundBuffer> buffer;
  int32_t sound = kFreeChannelSound;
  SoundRecord record;
  bool looping = false;
  bool hasPanVolume = false;
  int32_t bank = 0;
};

// Opens a bank from the local effects folder; failures take the fatal path
// (null then, where the fatal path returns).
std::unique_ptr<SoundBank> OpenSoundBank(int bankNumber, const char* name);
SoundBank* LoadFirstVoiceBank();
SoundBank* LoadSecondVoiceBank();
SoundBank* LoadBattleSoundBanks();
SoundBank* LoadMenuSoundBanks();
void UnloadSoundBanks();
// The loaded bank (null when none).
SoundBank* GetSoundBank(int bank);

bool InitSound(bool probe);
bool ReopenSoundDevice();
bool CloseSoundDevice();
void ShutdownSound();
bool PlayBankSound(int bank, int sound, const SoundRecord* record, bool looping);
void FreeBankSound(int bank, int sound);
void StopBankSound(int bank, int sound);
void StopAllChannels();
void FreeAllChannels();

// The result codes of the sound device as the error texts know them.
uint32_t SoundResultCode(plat::MixResult result);
const char* SoundErrorText(uint32_t result);

// What the sound layer calls outside itself. Members left empty use the
// program's own: FatalError, ShowSoundDeviceAlert, ShowErrorWarning, the
// local effects folder. Tests record them instead.
struct SoundServices {
  std::function<void(std::string_view text)> fatal;
  std::function<int(bool probe)> deviceAlert;
  std::function<void(std::string_view text)> warning;
  std::function<std::string(const char* name)> bankPath;
  // Called before each Play of a channel's buffer (tests lose buffers here).
  std::function<void(plat::SoundBuffer& buffer)> beforePlay;
};
void SetSoundServices(SoundServices services);
// The sound thread (none: no thread). On it the fatal path, the device alert
// and the warning are handed to the window thread (WindowThreadQueue).
void SetSoundThreadId(std::thread::id id);
// Set once the fatal path was taken: nothing more is played.
bool SoundFatalTaken();
// The channel table and the mixer (tests).
const SoundChannel& GetSoundChannel(int index);
plat::SoundMixer* GetSoundMixer();

// The movie's sound track, beside the channels: 16-bit stereo at 22050 Hz,
// pushed from the window thread. Without a device nothing is queued and what
// is pushed is dropped. A paused track keeps what is queued.
void PushMovieSound(std::span<const int16_t> samples);
size_t QueuedMovieSound();
void PauseMovieSound(bool paused);
void ClearMovieSound();
// Forgets every device flag, channel and bank (tests).
void ResetSoundForTest();

}  // namespace hf4
