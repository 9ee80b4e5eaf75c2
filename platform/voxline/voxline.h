// The voice library: a voice server inside the hosting program and a voice
// client in every player's, talking over UDP (docs/ks2-voice.md), with Opus
// coded 20 ms frames recorded from the audio input and played through a
// voice output beside the program's own mix.
//
// Its callbacks are never called on the library's threads: the network and
// audio threads queue them under a lock, and Poll delivers them on the
// caller's (the window's) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_input.h"

namespace plat {

// type, value, count. Types 11 and 12 pass a list: `value` points to `count`
// int32 slot numbers, valid during the call.
using VoiceMessageCallback = void (*)(int32_t type, intptr_t value, int32_t count);
using VoiceVuCallback = void (*)(int32_t level);  // input level 0..255, once per recorded frame

// What the voice server tells the clients (client message 83): the address
// the server is reached at.
struct VoiceServerRecord {
  int32_t address = 0;  // IPv4, host byte order
  int32_t clientId = 0;
};

inline constexpr int kVoiceRecordingInProgress = 10000;
inline constexpr int kVoiceNoRecordingDevice = 10001;
inline constexpr int kVoiceRecordingError = 10002;

// Its calls come from one thread, the program's.
class VoiceLibrary {
 public:
  virtual ~VoiceLibrary() = default;
  // Server.
  virtual void SetSkyrookPort(int32_t a, int32_t b) = 0;  // kept; no lobby endpoint is needed
  // Opens the server on *port (0: any free port, written back); 1 when it runs.
  virtual int ServerInit2(VoiceServerRecord* record, uint16_t* port) = 0;
  virtual void Shutdown() = 0;  // server, client and playback
  // The player of `slot` talks from `ip` (host order) and UDP port `voiceId`;
  // the server takes that slot's datagrams from there only.
  virtual void AddPlayer(int32_t slot, uint32_t ip, int32_t voiceId) = 0;
  virtual void RemovePlayer(int32_t slot, int32_t unused) = 0;
  // Client. `output` is the program's audio output: without one, or without
  // an audio input, the client does not start. 1 when it runs; *port gets
  // its UDP port.
  virtual int ClientInit2(int32_t a, int32_t b, int32_t c, uint16_t* port, const AudioDevice* output) = 0;
  virtual void SetAudioGain(int32_t gain) = 0;  // 0..255, 127 leaves the level as recorded
  virtual void EnableVoxRecording(int32_t on) = 0;
  virtual void SetVoxThreshold(int32_t level) = 0;  // 0..255 against the input level
  virtual void RegisterServer(int32_t address, int32_t port) = 0;
  virtual void RegisterClient(int32_t id) = 0;
  virtual void RegisterMessageCallback(VoiceMessageCallback callback) = 0;
  virtual void RegisterVuCallback(VoiceVuCallback callback) = 0;
  virtual void MutePlayers(const int32_t* slots, int32_t count) = 0;
  virtual void UnMutePlayers(const int32_t* slots, int32_t count) = 0;
  virtual void PlayerSendAudio(const int32_t* recipients, int32_t count) = 0;
  virtual void StopAudio() = 0;
  virtual void VoxPlayerSendAudio(const int32_t* recipients, int32_t count) = 0;
  virtual void VoxStopAudio() = 0;
  virtual void Break() = 0;
  virtual void KeepAlive() = 0;  // a registration datagram to the server now
  // The options page's audio set-up.
  virtual int HasAudioDevice(const AudioDevice* output) = 0;
  // Records about five seconds with level callbacks, then plays them back;
  // `done` is called (on Poll) at the end.
  virtual int StartMeteredRecording(void (*done)()) = 0;
  virtual int PlaybackInit(const AudioDevice* output) = 0;
  virtual void PlaybackShutdown() = 0;
  virtual void SelectMic(int32_t index) = 0;  // 1 the system's default, 2.. the devices in order
  virtual void SetPlaybackVolume(int32_t volume) = 0;  // 0..100
  virtual void EnableFullDuplex(int32_t on) = 0;       // off: nothing is sent while a voice is heard
  // Delivers the queued callbacks on the calling thread.
  virtual void Poll() = 0;
};

// A library without devices that does nothing: the base of tests' fakes.
class NullVoiceLibrary : public VoiceLibrary {
 public:
  void SetSkyrookPort(int32_t, int32_t) override {}
  int ServerInit2(VoiceServerRecord*, uint16_t*) override { return 0; }
  void Shutdown() override {}
  void AddPlayer(int32_t, uint32_t, int32_t) override {}
  void RemovePlayer(int32_t, int32_t) override {}
  int ClientInit2(int32_t, int32_t, int32_t, uint16_t*, const AudioDevice*) override { return 0; }
  void SetAudioGain(int32_t) override {}
  void EnableVoxRecording(int32_t) override {}
  void SetVoxThreshold(int32_t) override {}
  void RegisterServer(int32_t, int32_t) override {}
  void RegisterClient(int32_t) override {}
  void RegisterMessageCallback(VoiceMessageCallback) override {}
  void RegisterVuCallback(VoiceVuCallback) override {}
  void MutePlayers(const int32_t*, int32_t) override {}
  void UnMutePlayers(const int32_t*, int32_t) override {}
  void PlayerSendAudio(const int32_t*, int32_t) override {}
  void StopAudio() override {}
  void VoxPlayerSendAudio(const int32_t*, int32_t) override {}
  void VoxStopAudio() override {}
  void Break() override {}
  void KeepAlive() override {}
  int HasAudioDevice(const AudioDevice*) override { return 0; }
  int StartMeteredRecording(void (*)()) override { return 0; }
  int PlaybackInit(const AudioDevice*) override { return 0; }
  void PlaybackShutdown() override {}
  void SelectMic(int32_t) override {}
  void SetPlaybackVolume(int32_t) override {}
  void EnableFullDuplex(int32_t) override {}
  void Poll() override {}
};

// How the library reaches the audio devices and the network; tests and the
// voice peer replace the audio ends.
struct VoxlineOptions {
  std::function<std::unique_ptr<AudioDevice>(const AudioFormat&, AudioPull)> openOutput;
  std::function<std::unique_ptr<AudioInput>(const AudioFormat&, AudioPush, int device)> openInput;
  uint32_t bindIp = 0;  // the address the sockets bind to (0: every address)
  uint32_t receiveTimeoutMs = 1000;  // a talker silent this long has ended
  uint32_t serverTimeoutMs = 10000;  // a server silent this long is gone
};

std::unique_ptr<VoiceLibrary> MakeVoxline(VoxlineOptions options = {});
// The program's one instance.
VoiceLibrary& DefaultVoxline();

}  // namespace plat
