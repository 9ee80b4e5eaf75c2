// One 100 ms mixing call of the shooter's mixer (2205 frames) with all 16
// channels playing, the stream queue fed and the smoothing effect on: budget
// 0.5 ms a call. The call allocates nothing (the counter below checks it).
// The outside reference, sox mixing the same 16 samples at their pitches and
// the stream (resampled to the output rate beforehand, scaled by their
// volumes in the mix, without the smoothing effect), gives the "ratio"
// counter: our time over sox's for the same 100 ms of sound.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/support/allocation_count.h"
#include "bench/support/sox_mix.h"
#include "shooter/system/mixer.h"

namespace {

std::vector<uint8_t> MakeSample(uint32_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(sizeof(ks2::MixSample) + n);
  ks2::MixSample header{};
  std::memcpy(header.marker, "SAMP", 4);
  header.count = n;
  header.baseStep = 0x10000000;
  std::memcpy(bytes.data(), &header, sizeof header);
  for (uint32_t i = 0; i < n; ++i) bytes[sizeof header + i] = static_cast<uint8_t>((i * seed) >> 3);
  return bytes;
}

constexpr uint32_t kSampleFrames = 200000;
constexpr int32_t kVolume = 200;
uint32_t SampleSeed(int c) { return 7 + static_cast<uint32_t>(c); }
uint32_t ChannelPitch(int c) { return 0x8000 + 0x1000 * static_cast<uint32_t>(c); }  // 16.16, 1.0 = 0x10000

std::vector<uint8_t> StreamBuffer() {  // 2205 frames of 16-bit stereo
  std::vector<uint8_t> stream(8820);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 13);
  return stream;
}

// The same sounds for sox: each sample at its channel's pitch (its base
// step is 1.0 at 22050 Hz), and the stream as it is.
std::vector<bench::SoxInput> SoxInputs() {
  std::vector<bench::SoxInput> inputs;
  for (int c = 0; c < 16; ++c) {
    const std::vector<uint8_t> bytes = MakeSample(kSampleFrames, SampleSeed(c));
    std::vector<int16_t> stereo;
    for (size_t i = sizeof(ks2::MixSample); i < bytes.size(); ++i)
      stereo.insert(stereo.end(), 2, static_cast<int16_t>((bytes[i] - 128) * 256));
    inputs.push_back({bench::LoopToStereo(stereo, ChannelPitch(c) / 65536.0, 1.0, 1.0), kVolume / 256.0});
  }
  const std::vector<uint8_t> bytes = StreamBuffer();
  std::vector<int16_t> stream(bytes.size() / 2);
  std::memcpy(stream.data(), bytes.data(), bytes.size());
  inputs.push_back({bench::LoopToStereo(stream, 1.0, 1.0, 1.0), 1.0});
  return inputs;
}

void BM_MixOneTimerPeriod(benchmark::State& state) {
  ks2::SoftMixer mixer;
  mixer.SetEffect(3, 1);
  std::vector<std::vector<uint8_t>> samples;
  for (int c = 0; c < 16; ++c) samples.push_back(MakeSample(kSampleFrames, SampleSeed(c)));
  for (int c = 0; c < 16; ++c)
    mixer.SetChannelLoop(reinterpret_cast<const ks2::MixSample*>(samples[static_cast<size_t>(c)].data()),
                         c * 16, kVolume, ChannelPitch(c), c);
  const std::vector<uint8_t> stream = StreamBuffer();
  std::vector<int16_t> out(2205 * 2);
  uint64_t allocations = 0;
  std::chrono::steady_clock::duration mixing{};
  for (auto _ : state) {
    state.PauseTiming();
    while (mixer.StreamQueueCount() < 4) mixer.QueueStreamBuffer(stream.data(), 8820, 0, 1);
    const uint64_t before = bench::AllocationCount();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    mixer.Mix(out.data(), 2205);
    mixing += std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(out.data());
    allocations += bench::AllocationCount() - before;
  }
  if (allocations != 0) state.SkipWithError("the mixing call allocated");
  static const std::vector<bench::SoxInput> inputs = SoxInputs();
  const std::string note = bench::ReportAgainstSox(
      state, inputs, 0.1, std::chrono::duration<double>(mixing).count() / static_cast<double>(state.iterations()));
  if (!note.empty()) state.SetLabel(note);
}
BENCHMARK(BM_MixOneTimerPeriod)->Unit(benchmark::kMicrosecond);

}  // namespace
