// ks2voicepeer: one end of a voice chat over the voice library, for the
// two-process loopback tests (and for listening to voice by hand).
//
//   ks2voicepeer talk   SERVER_PORT LISTENER_PORT MS
//   ks2voicepeer listen SERVER_PORT OWN_PORT MS OUT.wav [mute|break]
//
// talk: runs the voice server on 127.0.0.1:SERVER_PORT with two players,
// slot 1 (itself) and slot 2 (the listener at LISTENER_PORT), records a
// 440 Hz test tone and, once the listener can be reached, talks to it for MS
// milliseconds (after two seconds at most), then waits a second for what
// comes back. listen: a client
// on OWN_PORT as slot 2 that writes what it plays (16000 Hz mono) to OUT.wav
// for MS milliseconds; with "mute" it mutes slot 1 first, with "break" it
// breaks off the talker half a second after it starts hearing him. Both print
// every message as "message TYPE VALUE COUNT"; the exit code is 0 unless
// something could not start.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "platform/core/socket.h"
#include "platform/voxline/voice_codec.h"
#include "platform/voxline/voxline.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_mutex;
std::vector<int> g_types;
bool g_reached = false;

void OnMessage(int32_t type, intptr_t value, int32_t count) {
  std::lock_guard lock(g_mutex);
  g_types.push_back(type);
  if (type == 11 || type == 12) {
    const auto* list = reinterpret_cast<const int32_t*>(value);
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) listed |= list[i] == 2 || list[i] == 1;
    g_reached = type == 12 ? listed : !listed;
    value = 0;
  }
  std::printf("message %d %ld %d\n", type, static_cast<long>(value), count);
  std::fflush(stdout);
}

bool Seen(int type) {
  std::lock_guard lock(g_mutex);
  for (int t : g_types)
    if (t == type) return true;
  return false;
}

bool Reached() {
  std::lock_guard lock(g_mutex);
  return g_reached;
}

std::vector<uint8_t> Wav(const std::vector<int16_t>& samples) {
  plat::ByteWriter w;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  w.Bytes("RIFF", 4), w.u32(36 + bytes), w.Bytes("WAVEfmt ", 8), w.u32(16), w.u16(1), w.u16(1);
  w.u32(plat::voice::kRate), w.u32(plat::voice::kRate * 2), w.u16(2), w.u16(16);
  w.Bytes("data", 4), w.u32(bytes);
  for (int16_t s : samples) w.i16(s);
  return w.bytes();
}

int Usage() {
  std::fprintf(stderr,
               "usage: ks2voicepeer talk SERVER_PORT LISTENER_PORT MS\n"
               "       ks2voicepeer listen SERVER_PORT OWN_PORT MS OUT.wav [mute|break]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string role = argv[1];
  const uint16_t serverPort = static_cast<uint16_t>(std::atoi(argv[2]));
  uint16_t otherPort = static_cast<uint16_t>(std::atoi(argv[3]));
  const int ms = std::atoi(argv[4]);
  if ((role != "talk" && role != "listen") || (role == "listen" && argc < 6)) return Usage();
  const std::string mode = argc > 6 ? argv[6] : "";

  plat::UseTestAudioInput(std::make_shared<plat::TestAudioSource>());
  std::atomic<plat::NullAudioDevice*> played{nullptr};
  plat::VoxlineOptions options;
  options.bindIp = plat::kLoopbackIp;
  options.openOutput = [&played](const plat::AudioFormat& f, plat::AudioPull pull) -> std::unique_ptr<plat::AudioDevice> {
    auto device = std::make_unique<plat::NullAudioDevice>(f, std::move(pull));
    played.store(device.get());
    return device;
  };
  std::unique_ptr<plat::VoiceLibrary> voice = plat::MakeVoxline(options);
  const plat::NullAudioDevice programOutput({22050, 2}, [](std::span<int16_t>) {});
  voice->RegisterMessageCallback(OnMessage);

  if (role == "talk") {
    plat::VoiceServerRecord record;
    uint16_t port = serverPort;
    uint16_t own = 0;
    if (voice->ServerInit2(&record, &port) != 1 || port != serverPort) return std::puts("server failed"), 1;
    if (voice->ClientInit2(0, 0, 0, &own, &programOutput) != 1) return std::puts("client failed"), 1;
    std::printf("server %u client %u\n", port, own);
    std::fflush(stdout);
    voice->AddPlayer(1, plat::kLoopbackIp, own);
    voice->AddPlayer(2, plat::kLoopbackIp, otherPort);
    voice->RegisterServer(record.address, port);
    voice->RegisterClient(1);
    // A listener that muted us never shows as reachable: after two seconds
    // we talk all the same. Once reached, the listener's own first datagrams
    // (a mute) get half a second to land.
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (!Reached() && Clock::now() < giveUp) {
      voice->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int32_t two = 2;
    voice->PlayerSendAudio(&two, 1);
    const auto stop = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < stop) {
      voice->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    voice->StopAudio();
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
      voice->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    voice->Poll();
    voice->Shutdown();
    return 0;
  }

  uint16_t own = otherPort;
  if (voice->ClientInit2(0, 0, 0, &own, &programOutput) != 1 || own != otherPort) return std::puts("client failed"), 1;
  voice->RegisterServer(static_cast<int32_t>(plat::kLoopbackIp), serverPort);
  voice->RegisterClient(2);
  std::vector<int16_t> heard;
  bool muted = false, broken = false;
  Clock::time_point hearingSince{};
  const auto stop = Clock::now() + std::chrono::milliseconds(ms);
  auto due = Clock::now();
  while (Clock::now() < stop) {
    voice->Poll();
    // The mute goes out with every pass of the first two seconds, so it is
    // at the server before this client is first seen there.
    if (mode == "mute" && !muted) {
      const int32_t one = 1;
      voice->MutePlayers(&one, 1);
      muted = Clock::now() > stop - std::chrono::milliseconds(ms - 2000);
    }
    if (Seen(1) && hearingSince == Clock::time_point{}) hearingSince = Clock::now();
    if (mode == "break" && !broken && hearingSince != Clock::time_point{} &&
        Clock::now() - hearingSince > std::chrono::milliseconds(500)) {
      voice->Break();
      broken = true;
    }
    // The output is played at the real pace, 20 ms at a time.
    due += std::chrono::milliseconds(20);
    if (plat::NullAudioDevice* device = played.load()) {
      device->Run(plat::voice::kFrameSamples);
      const std::vector<int16_t> got = device->TakeRecorded();
      heard.insert(heard.end(), got.begin(), got.end());
    }
    std::this_thread::sleep_until(due);
  }
  voice->Poll();
  voice->Shutdown();
  if (!plat::WriteFileAtomic(argv[5], Wav(heard))) return std::puts("cannot write the output"), 1;
  std::printf("heard %zu samples\n", heard.size());
  return 0;
}
