/*
 * Loads sound bank files and plays their entries on a table of channels, each of which can hold
 * one mixer buffer. InitSound opens the device and the menu banks. PlayBankSound then picks a
 * channel, fills it from a bank or duplicates a playing buffer, and hands it to StartChannel,
 * which sets volume and pan and plays it. Failures end in Fatal, whose sticky flag makes
 * PlayBankSound refuse further work. The movie stream hangs on the same device and is guarded by
 * its own mutex, because two threads touch it.
 */
#include "wargame/shell/sound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/core/bytes.h"
#include "platform/core/main_queue.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"

namespace hf4 {

namespace {

constexpr int kSettingGerVox = 17;
constexpr uint32_t kResultBufferLost = 0x88780096;

// Indexed by SoundBankNumber; a null slot means that bank is not loaded.
std::array<std::unique_ptr<SoundBank>, 4> g_banks;
std::array<SoundChannel, kSoundChannelCount> g_channels;
// The device: the mixer with its output open. "Primary" is the mixer taking
// buffers at the output format.
std::unique_ptr<plat::SoundMixer> g_device;
bool g_primary = false;
// Set when InitSound cannot create a device. From then on InitSound and ReopenSoundDevice give up
// at once, until ResetSoundForTest clears it.
bool g_disabled = false;
// Remembers that a probe has run, so that the following InitSound(false) keeps the device the
// probe opened instead of making a second one.
bool g_probed = false;
bool g_unloaded = false;
// Atomic because Fatal can run on either thread. Only ResetSoundForTest clears it.
std::atomic<bool> g_fatalTaken{false};
SoundServices g_services;
std::mutex g_threadIdMutex;
std::thread::id g_soundThreadId;
// The movie's sound track: a stream input of the device, made again whenever
// the device is. The window thread pushes while the sound thread may close
// and reopen the device.
std::mutex g_movieSoundMutex;
std::unique_ptr<plat::SoundStream> g_movieSound;
// Kept apart from the stream, so that a pause outlives the stream and is applied to the next one
// in CreateDevice.
bool g_movieSoundPaused = false;

// A default id means no sound thread is registered. The caller then counts as the window thread,
// and OnWindowThread runs its work in place.
bool OnSoundThread() {
  std::lock_guard lock(g_threadIdMutex);
  return g_soundThreadId != std::thread::id() && g_soundThreadId == std::this_thread::get_id();
}

// Runs `work` on the window thread: at once there, posted from the sound
// thread (which goes on without waiting).
void OnWindowThread(std::function<void()> work) {
  if (OnSoundThread()) {
    WindowThreadQueue().Post(std::move(work));
  } else {
    work();
  }
}

// The fatal path with `text`; callers stop what they were doing.
void Fatal(std::string_view text) {
  // Set before the message goes out: on the sound thread the message is only queued and this
  // function returns, so the flag is what stops further playing.
  g_fatalTaken = true;
  if (g_services.fatal) {
    g_services.fatal(text);
  } else {
    // The text is copied into a string because the view may be gone by the time the posted work
    // runs.
    OnWindowThread([message = std::string(text)] { FatalError(message); });
  }
}

void FatalResult(plat::MixResult result) { Fatal(SoundErrorText(SoundResultCode(result))); }

void DeviceAlert(bool probe) {
  if (g_services.deviceAlert) {
    g_services.deviceAlert(probe);
    return;
  }
  // Needed only here, since on the sound thread the box is merely queued and sounds could
  // otherwise be requested before it is shown.
  if (OnSoundThread()) {
    // The settings are off at once; the box follows on the window thread.
    ChangeSettingsTogether([] {
      SetSetting(kSetPlaySounds, 0);
      SetSetting(kSetPlayMusic, 0);
      SetSetting(kSetPlayVideos, 0);
    });
  }
  OnWindowThread([probe] { ShowSoundDeviceAlert(probe); });
}

void Warning(std::string_view text) {
  if (g_services.warning) {
    g_services.warning(text);
  } else {
    OnWindowThread([message = std::string(text)] { ShowErrorWarning(message); });
  }
}

// Joins the local effects folder and the file name. A trailing backslash is stripped first because
// one is added below.
std::string BankPath(const char* name) {
  if (g_services.bankPath) return g_services.bankPath(name);
  const FolderId* folder = GetProgramFolder(ProgramFolder::LocalEffects);
  std::string path = folder ? GetFolderPath(folder->index) : std::string();
  StripTrailingBackslash(path);
  return path + "\\" + name;
}

// Frees the buffer and marks the channel free through kFreeChannelSound. The old record may stay,
// because it is not read while hasPanVolume is false.
void ResetChannel(int index) {
  SoundChannel& c = g_channels[static_cast<size_t>(index)];
  c.buffer.reset();
  c.sound = kFreeChannelSound;
  c.looping = false;
  c.hasPanVolume = false;
  c.bank = 0;
}

void ResetAllChannels() {
  for (int i = 0; i < kSoundChannelCount; ++i) ResetChannel(i);
}

// Numbers outside 1 to 3 fall back to the effects bank, so BankOf(7) gives g_banks[0], where
// GetSoundBank(7) gives null. The result is null when the slot is empty.
SoundBank* BankOf(int bank) { return g_banks[static_cast<size_t>(bank >= 1 && bank <= 3 ? bank : 0)].get(); }

void CloseBank(int bank) { g_banks[static_cast<size_t>(bank)].reset(); }

// Stores the result even when opening failed, which leaves the slot null. The new file is opened
// before the old bank is dropped, so callers that replace a bank close it first.
SoundBank* OpenBank(int bank, const char* name) {
  g_banks[static_cast<size_t>(bank)] = OpenSoundBank(bank, name);
  return g_banks[static_cast<size_t>(bank)].get();
}

const char* SecondVoiceBankName() { return GetSetting(kSettingGerVox) == 1 ? "GGerVox.sfx" : "EGerVox.sfx"; }

// The new device is opened before anything is replaced, so a failure leaves g_device as it was.
bool CreateDevice(std::string* error) {
  auto device = std::make_unique<plat::SoundMixer>();
  if (!device->Open(error)) return false;
  // Held during the swap so that a push from the window thread sees either the old stream, or
  // none, or the finished new one.
  std::lock_guard lock(g_movieSoundMutex);
  g_movieSound.reset();  // before the device it belongs to
  g_device = std::move(device);
  g_movieSound = g_device->OpenStream();
  g_movieSound->SetPaused(g_movieSoundPaused);
  return true;
}

bool SetUpPrimaryBuffer() {
  // The mixer mixes at 22050 Hz, 16-bit stereo from the moment it opened.
  g_primary = g_device != nullptr && g_device->IsOpen();
  return g_primary;
}

// Drops the stream before the device it came from. Channel buffers are not touched here, and
// neither are the banks.
void ReleaseDevice() {
  g_primary = false;
  {
    std::lock_guard lock(g_movieSoundMutex);
    g_movieSound.reset();
  }
  g_device.reset();
}

// Copies the entry's sample into the whole buffer; false after the fatal path.
bool FillBuffer(plat::SoundBuffer& buffer, const SoundBank& bank, int sound) {
  std::span<uint8_t> block;
  if (plat::MixResult r = buffer.Lock(0, buffer.length(), &block); r != plat::MixResult::Ok) {
    FatalResult(r);
    return false;
  }
  const std::span<const uint8_t> data = bank.GetSoundData(static_cast<uint32_t>(sound));
  // The buffer is created with the entry's length, so both sizes normally match; the smaller one
  // bounds the copy if they differ.
  std::memcpy(block.data(), data.data(), std::min(block.size(), data.size()));
  buffer.Unlock();
  return true;
}

// Expects a loaded bank and a sound number within it, which PlayBankSound has checked. On failure
// the channel's other fields are left unset, and the caller resets the channel.
bool CreateChannelFromBank(int bank, int sound, int index, const SoundRecord* record, bool looping) {
  SoundChannel& c = g_channels[static_cast<size_t>(index)];
  const SoundBank* b = BankOf(bank);
  const SoundBankEntry& entry = b->entries[static_cast<size_t>(sound)];
  if (plat::MixResult r = g_device->CreateBuffer(entry.format, entry.length, &c.buffer); r != plat::MixResult::Ok) {
    FatalResult(r);
    return false;
  }
  if (!FillBuffer(*c.buffer, *b, sound)) {
    c.buffer.reset();
    return false;
  }
  c.sound = sound;
  c.looping = looping;
  c.bank = bank;
  c.hasPanVolume = record != nullptr;
  if (record) c.record = *record;
  return true;
}

// Makes the new buffer from the source channel's buffer, without reading the bank. Unlike
// CreateChannelFromBank, a failure here returns false without taking the fatal path.
bool DuplicateChannel(int sound, int source, int index, const SoundRecord* record, bool looping) {
  SoundChannel& from = g_channels[static_cast<size_t>(source)];
  SoundChannel& c = g_channels[static_cast<size_t>(index)];
  if (g_device->DuplicateBuffer(*from.buffer, &c.buffer) != plat::MixResult::Ok) return false;
  c.sound = sound;
  c.looping = looping;
  c.bank = from.bank;
  c.hasPanVolume = record != nullptr;
  if (record) c.record = *record;
  return true;
}

plat::MixResult PlayChannelBuffer(SoundChannel& c) {
  if (g_services.beforePlay) g_services.beforePlay(*c.buffer);
  return c.buffer->Play(c.looping);
}

// Restores a lost buffer and copies its sample in again; false after the
// fatal path.
bool RestoreAndRefill(SoundChannel& c) {
  if (plat::MixResult r = c.buffer->Restore(); r != plat::MixResult::Ok) {
    FatalResult(r);
    return false;
  }
  const SoundBank* bank = BankOf(c.bank);
  // The bank may have been closed or replaced since the channel was filled, because loading banks
  // does not reset channels. The number is therefore checked again before the sample is read.
  if (!bank || static_cast<uint32_t>(c.sound) >= bank->entryCount) {
    FatalResult(plat::MixResult::BufferLost);
    return false;
  }
  return FillBuffer(*c.buffer, *bank, c.sound);
}

void StartChannel(int index) {
  SoundChannel& c = g_channels[static_cast<size_t>(index)];
  if (!g_device || !c.buffer) return;
  // Without a record the buffer keeps the volume and pan it has. With one, both are clamped to the
  // mixer's range, so a positive volume becomes 0, which is full.
  if (c.hasPanVolume) {
    c.buffer->SetVolume(std::clamp(c.record.volume, plat::kMinVolume, 0));
    c.buffer->SetPan(std::clamp(c.record.pan, -plat::kMaxPan, plat::kMaxPan));
  }
  plat::MixResult r = PlayChannelBuffer(c);
  // A lost buffer is restored, refilled and played again, twice at most.
  for (int replay = 0; r == plat::MixResult::BufferLost && replay < 2; ++replay) {
    if (!RestoreAndRefill(c)) return;
    r = PlayChannelBuffer(c);
  }
  if (r == plat::MixResult::BufferLost) {
    if (!RestoreAndRefill(c)) return;
  }
  // Takes any remaining failure to the fatal path. A buffer lost on the first play and on both
  // replays also ends here, since r still holds BufferLost.
  if (r != plat::MixResult::Ok) FatalResult(r);
}

}  // namespace

bool ParseSoundBank(std::span<const uint8_t> file, std::vector<SoundBankEntry>* entries, std::string* why) {
  entries->clear();
  plat::ByteReader r(file);
  const uint32_t count = r.u32();
  if (r.failed() || file.size() < kSoundBankHeaderSize) {
    *why = "shorter than its header";
    return false;
  }
  // Dividing the room left avoids the overflow that multiplying the count could cause. A 100-byte
  // file has (100 - 16) / 28 = 3 entries at most, so a count of 4 is refused.
  if (count > (file.size() - kSoundBankHeaderSize) / kSoundBankEntrySize) {
    *why = "entry table runs past the end";
    return false;
  }
  // Jumps over the header bytes that follow the count.
  r.Seek(kSoundBankHeaderSize);
  entries->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    SoundBankEntry& e = (*entries)[i];
    e.length = r.u32();
    e.offset = r.u32();
    e.format.formatTag = r.u16();
    e.format.channels = r.u16();
    e.format.samplesPerSec = r.u32();
    e.format.avgBytesPerSec = r.u32();
    e.format.blockAlign = r.u16();
    e.format.bitsPerSample = r.u16();
    r.u16();  // extra size
    // Brings the bytes read for this entry to 28, so that the reader stands on the next one.
    r.Skip(2);
    // The sum is made in 64 bits because 32 would wrap: offset 0xFFFFFFF0 plus length 0x20 would
    // become 0x10 and pass. Data ending exactly at the end of the file is accepted.
    if (static_cast<uint64_t>(e.offset) + e.length > file.size()) {
      *why = "entry " + std::to_string(i) + " lies outside the file";
      entries->clear();
      return false;
    }
  }
  return r.ok();
}

// The range needs no check of its own, since ParseSoundBank refused entries outside the file. The
// span points into the mapping, so it is valid only while the bank stays open.
std::span<const uint8_t> SoundBank::GetSoundData(uint32_t index) const {
  if (index >= entries.size()) return {};
  return file.bytes().subspan(entries[index].offset, entries[index].length);
}

std::unique_ptr<SoundBank> OpenSoundBank(int bankNumber, const char* name) {
  auto bank = std::make_unique<SoundBank>();
  bank->bankNumber = bankNumber;
  bank->path = BankPath(name);
  if (!bank->file.Open(bank->path, plat::MappedFile::Access::ReadOnly)) {
    Fatal(GetResString(30652));
    return nullptr;
  }
  std::string why;
  // A damaged entry table is refused as the file failing to open.
  if (!ParseSoundBank(bank->file.bytes(), &bank->entries, &why)) {
    Fatal(GetResString(30652));
    return nullptr;
  }
  // Sound numbers are checked against entryCount before entries is indexed, so the two must agree.
  bank->entryCount = static_cast<uint32_t>(bank->entries.size());
  return bank;
}

SoundBank* LoadFirstVoiceBank() {
  CloseBank(kFirstVoiceBank);
  return OpenBank(kFirstVoiceBank, "ERusVox.sfx");
}

// The file name is chosen from the setting at each load, so a changed setting takes effect when
// the bank is loaded again.
SoundBank* LoadSecondVoiceBank() {
  CloseBank(kSecondVoiceBank);
  return OpenBank(kSecondVoiceBank, SecondVoiceBankName());
}

// Swaps the music for both voice banks and keeps an effects bank that is already open. It stops at
// the first file that fails and returns null. Channels are not reset; their buffers hold copies of
// the samples and do not depend on the mapping.
SoundBank* LoadBattleSoundBanks() {
  CloseBank(kMusicBank);
  if (!g_banks[kEffectsBank] && !OpenBank(kEffectsBank, "Sound.sfx")) return nullptr;
  CloseBank(kFirstVoiceBank);
  CloseBank(kSecondVoiceBank);
  if (!OpenBank(kFirstVoiceBank, "ERusVox.sfx")) return nullptr;
  return OpenBank(kSecondVoiceBank, SecondVoiceBankName());
}

// The reverse of LoadBattleSoundBanks: voices go, music comes, and banks already open are kept.
// The result is null when the music bank could not be opened.
SoundBank* LoadMenuSoundBanks() {
  CloseBank(kFirstVoiceBank);
  CloseBank(kSecondVoiceBank);
  if (!g_banks[kEffectsBank] && !OpenBank(kEffectsBank, "Sound.sfx")) return nullptr;
  if (!g_banks[kMusicBank]) OpenBank(kMusicBank, "Music.sfx");
  return g_banks[kMusicBank].get();
}

void UnloadSoundBanks() {
  if (g_unloaded) return;
  g_unloaded = true;
  for (int bank = 0; bank < 4; ++bank) CloseBank(bank);
}

SoundBank* GetSoundBank(int bank) { return bank >= 0 && bank < 4 ? g_banks[static_cast<size_t>(bank)].get() : nullptr; }

// InitSound(true) opens the device and returns false even on success, so its result does not tell
// whether the probe worked. A later InitSound(false) sees g_probed, skips the opening, and goes on
// to load the menu banks.
bool InitSound(bool probe) {
  if (g_disabled) return false;
  const bool probedBefore = g_probed;
  if (probe) g_probed = true;
  if (probe || !probedBefore) {
    ResetAllChannels();
    // Choosing the platform's audio back end cannot fail; creating the
    // device opens its output.
    if (!CreateDevice(nullptr)) {
      DeviceAlert(probe);
      ReleaseDevice();
      g_disabled = true;
      return false;
    }
    if (probe) return false;
  }
  if (SetUpPrimaryBuffer()) {
    LoadMenuSoundBanks();
    // The loader's result is not needed, because a bank that fails to open has set the fatal flag.
    return !g_fatalTaken;
  }
  // Reached when the device is missing or not open. g_disabled stays false on this path, so
  // ReopenSoundDevice may still try again.
  DeviceAlert(probe);
  ReleaseDevice();
  return false;
}

// Does nothing when a device exists, so callers may use it just to make sure there is one. If
// reopening fails, sounds, music and videos are switched off together and a warning is given.
bool ReopenSoundDevice() {
  if (g_disabled) return false;
  if (g_device) return true;
  if (CreateDevice(nullptr) && SetUpPrimaryBuffer()) return true;
  ChangeSettingsTogether([] {
    SetSetting(kSetPlaySounds, 0);
    SetSetting(kSetPlayMusic, 0);
    SetSetting(kSetPlayVideos, 0);
  });
  ResetAllChannels();
  ReleaseDevice();
  Warning(GetResString(30371));
  return false;
}

// Channels are emptied before the device goes, as their buffers were made by it. Banks stay open,
// so after a reopen the sounds are filled from them again.
bool CloseSoundDevice() {
  if (!g_device) return true;
  for (int i = 0; i < kSoundChannelCount; ++i) {
    if (g_channels[static_cast<size_t>(i)].buffer) g_channels[static_cast<size_t>(i)].buffer->Stop();
    ResetChannel(i);
  }
  ReleaseDevice();
  return true;
}

void ShutdownSound() {
  ResetAllChannels();
  ReleaseDevice();
  UnloadSoundBanks();
}

// Chooses a channel in this order: an idle one that already holds the sound, which is replayed
// without copying; a free one; then the lowest one that is not playing. When all are playing, the
// sound is dropped and the result is false.
bool PlayBankSound(int bank, int sound, const SoundRecord* record, bool looping) {
  const SoundBank* b = BankOf(bank);
  // A bank that is not loaded or a number past its entries is not played.
  if (!g_device || g_fatalTaken || !b || sound < 0 || static_cast<uint32_t>(sound) >= b->entryCount) return false;
  int freeChannel = -1, playing = -1, idle = -1;
  for (int i = 0; i < kSoundChannelCount; ++i) {
    const SoundChannel& c = g_channels[static_cast<size_t>(i)];
    // Later matches overwrite earlier ones, so the highest free channel wins: with the whole table
    // free, the first sound goes to channel 35.
    if (c.sound == kFreeChannelSound) freeChannel = i;
    if (c.sound == sound && c.bank == bank && c.buffer) {
      if (c.buffer->GetStatus() & plat::SoundBuffer::kPlaying) {
        playing = i;
      } else {
        idle = i;
      }
    }
  }
  // Voices, music and looped sounds never play twice at a time.
  if (playing >= 0 && (bank != kEffectsBank || looping)) return false;
  int channel = idle;
  if (channel >= 0) {
    SoundChannel& c = g_channels[static_cast<size_t>(channel)];
    c.hasPanVolume = record != nullptr;
    if (record) c.record = *record;
  } else {
    channel = freeChannel;
    if (channel < 0) {
      for (int i = 0; i < kSoundChannelCount && channel < 0; ++i)
        if (const auto& b = g_channels[static_cast<size_t>(i)].buffer; !b || !(b->GetStatus() & plat::SoundBuffer::kPlaying))
          channel = i;
      if (channel < 0) return false;
    }
    SoundChannel& c = g_channels[static_cast<size_t>(channel)];
    if (c.sound != kFreeChannelSound && (c.sound != sound || c.bank != bank)) ResetChannel(channel);
    c.buffer.reset();
    // A sound still playing here is an unlooped effect, since the check above turned the rest
    // away. It is duplicated so that both can be heard at once.
    const bool filled = playing >= 0 ? DuplicateChannel(sound, playing, channel, record, looping)
                                     : CreateChannelFromBank(bank, sound, channel, record, looping);
    if (!filled) {
      // Leaves the channel free rather than half filled, so that later searches do not take it for
      // this sound.
      ResetChannel(channel);
      return false;
    }
  }
  StartChannel(channel);
  // StartChannel returns nothing; its failures show only in the fatal flag.
  return !g_fatalTaken;
}

// Releases the first matching channel only. That is enough for music, which PlayBankSound never
// starts twice at a time.
void FreeBankSound(int bank, int sound) {
  for (int i = 0; i < kSoundChannelCount; ++i) {
    SoundChannel& c = g_channels[static_cast<size_t>(i)];
    if (c.sound == sound && c.bank == bank) {
      if (c.buffer) c.buffer->Stop();
      ResetChannel(i);
      return;
    }
  }
}

// Keeps the channel filled, unlike FreeBankSound, so the next PlayBankSound of this sound can
// replay it as idle.
void StopBankSound(int bank, int sound) {
  for (SoundChannel& c : g_channels) {
    if (c.sound == sound && c.bank == bank) {
      if (c.buffer) c.buffer->Stop();
      return;
    }
  }
}

void StopAllChannels() {
  for (SoundChannel& c : g_channels)
    if (c.buffer) c.buffer->Stop();
}

void FreeAllChannels() { ResetAllChannels(); }

// Maps each result to a code listed in SoundErrorText: BadFormat gives 0x88780064, whose text says
// that the WAVE format is not supported. A value outside the enum gets the undetermined error.
uint32_t SoundResultCode(plat::MixResult result) {
  switch (result) {
    case plat::MixResult::Ok:
      return 0;
    case plat::MixResult::BadFormat:
      return 0x88780064;
    case plat::MixResult::BadParameter:
      return 0x80070057;
    case plat::MixResult::BufferLost:
      return kResultBufferLost;
    case plat::MixResult::NotStarted:
      return 0x887800AA;
    case plat::MixResult::Locked:
      return 0x88780032;
  }
  return 0x80004005;
}

const char* SoundErrorText(uint32_t result) {
  struct Text {
    uint32_t result;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {0, "No Sound Error"},
      {0x80004001, "The function called is not supported at this time."},
      {0x80004005, "An undetermined error occured inside the DSound subsystem."},
      {0x80040110, "This object does not support aggregation."},
      {0x8007000E, "The DSound subsystem couldn't allocate sufficient memory."},
      {0x80070057, "An invalid parameter was passed to the returning function."},
      {0x8878000A, "The call failed because resources were already being used by another caller."},
      {0x8878001E, "The control (vol,pan,etc.) requested by the caller is not available."},
      {0x88780032, "This call is not valid for the current state of this object."},
      {0x88780046, "The caller does not have the priority level required for the function to succeed."},
      {0x88780064, "The specified WAVE format is not supported."},
      {0x88780078, "No sound driver is available for use."},
      {0x88780082, "This object is already initialized."},
      {0x88780096, "The buffer memory has been lost, and must be Restored."},
      {0x887800A0, "Another app has a higher priority level, preventing this call from."},
      {0x887800AA, "Direct Sound has not been initialized."},
  };
  for (const Text& t : kTexts)
    if (t.result == result) return t.text;
  return "Unknown Sound Error.";
}

void SetSoundThreadId(std::thread::id id) {
  std::lock_guard lock(g_threadIdMutex);
  g_soundThreadId = id;
}

// Replaced without a lock while either thread may read it, so call this before the sound thread
// starts.
void SetSoundServices(SoundServices services) { g_services = std::move(services); }
bool SoundFatalTaken() { return g_fatalTaken; }
// The index is not checked and must lie between 0 and 35.
const SoundChannel& GetSoundChannel(int index) { return g_channels[static_cast<size_t>(index)]; }
plat::SoundMixer* GetSoundMixer() { return g_device.get(); }

void PushMovieSound(std::span<const int16_t> samples) {
  std::lock_guard lock(g_movieSoundMutex);
  // The lock is held through the push, so the sound thread cannot destroy the stream halfway.
  if (g_movieSound) g_movieSound->Push(samples);
}

size_t QueuedMovieSound() {
  std::lock_guard lock(g_movieSoundMutex);
  return g_movieSound ? g_movieSound->QueuedFrames() : 0;
}

void PauseMovieSound(bool paused) {
  std::lock_guard lock(g_movieSoundMutex);
  g_movieSoundPaused = paused;
  if (g_movieSound) g_movieSound->SetPaused(paused);
}

void ClearMovieSound() {
  std::lock_guard lock(g_movieSoundMutex);
  if (g_movieSound) g_movieSound->Clear();
}

// The services, the sound thread id and the movie's pause state are kept.
void ResetSoundForTest() {
  ResetAllChannels();
  ReleaseDevice();
  for (auto& bank : g_banks) bank.reset();
  g_disabled = g_probed = g_unloaded = false;
  g_fatalTaken = false;
}

}  // namespace hf4
