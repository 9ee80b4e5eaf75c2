// Voice chat: coding and decoding one 20 ms frame of speech-like sound
// (budget 0.2 ms each, on the recording and playback threads), and one
// client step's von_UpdateNames over the 1024 slots with all 256 organics in
// use as players (budget 0.1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/voxline/voice_codec.h"
#include "shooter/menus/settings.h"
#include "shooter/net/voice.h"
#include "shooter/world/world.h"

namespace {

// Two tones under a slow swell, so the coder has something to work at.
std::vector<int16_t> Frame(int index) {
  std::vector<int16_t> frame(plat::voice::kFrameSamples);
  for (int i = 0; i < plat::voice::kFrameSamples; ++i) {
    const double t = static_cast<double>(index * plat::voice::kFrameSamples + i) / plat::voice::kRate;
    const double swell = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t);
    frame[static_cast<size_t>(i)] = static_cast<int16_t>(
        swell * (6000 * std::sin(2 * std::numbers::pi * 220 * t) + 3000 * std::sin(2 * std::numbers::pi * 1330 * t)));
  }
  return frame;
}

void BM_VoiceCodeFrame(benchmark::State& state) {
  plat::voice::Encoder encoder;
  std::vector<std::vector<int16_t>> frames;
  for (int i = 0; i < 50; ++i) frames.push_back(Frame(i));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Code(frames[i++ % frames.size()]));
}
BENCHMARK(BM_VoiceCodeFrame)->Unit(benchmark::kMicrosecond);

void BM_VoiceDecodeFrame(benchmark::State& state) {
  plat::voice::Encoder encoder;
  plat::voice::Decoder decoder;
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < 50; ++i) packets.push_back(encoder.Code(Frame(i)));
  std::vector<int16_t> out(plat::voice::kFrameSamples);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(packets[i++ % packets.size()], out));
}
BENCHMARK(BM_VoiceDecodeFrame)->Unit(benchmark::kMicrosecond);

// Nothing queued in the library: the step is the names over the slot map.
plat::NullVoiceLibrary g_quiet;

void BM_VoiceUpdateNames(benchmark::State& state) {
  using namespace ks2;
  world_Reset();
  ks2::von_Services.library = []() -> plat::VoiceLibrary& { return g_quiet; };
  settings_Values.von_enabled = 1;
  DCB* organics = world_Table(kOrganics);
  for (int i = 0; i < 256; ++i) {
    organics[i].itemIndex = 1;
    organics[i].flags = kDcbPlayer;
    organics[i].playerSlot = static_cast<uint8_t>(255 - i);
    std::snprintf(organics[i].name, sizeof organics[i].name, "Player %d", i);
  }
  world_Tables.count[kOrganics] = 256;
  for (auto _ : state) {
    von_UpdateNames();
    benchmark::ClobberMemory();
  }
  von_ResetServices();
  world_Reset();
}
BENCHMARK(BM_VoiceUpdateNames)->Unit(benchmark::kMicrosecond);

}  // namespace
