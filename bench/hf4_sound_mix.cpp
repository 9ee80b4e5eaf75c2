// One second of the wargame's sound output (22050 Hz stereo, mixed in 100 ms
// calls, the most the output buffer holds) from 36 playing buffers of mixed
// formats, 8- and 16-bit, mono and stereo, 11025 and 22050 Hz, at their own
// volumes and pans: budget 10 ms, and within 3x of the reference measured
// beside it (summing 36 pre-scaled 16-bit streams with clipping). The outside
// reference, sox mixing the same 36 sounds (converted to the output format
// and panned beforehand, scaled by their volumes in the mix), gives the
// "ratio" counter: our time over sox's for the same second of sound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/sox_mix.h"
#include "platform/audio/sound_mixer.h"
#include "platform/video/backend.h"
#include "tools/lib/hf4_sfx_writer.h"

namespace {

constexpr int kBuffers = 36;
constexpr size_t kCallFrames = plat::kMixRate / 10;
static_assert(plat::kMixRate == bench::kSoxRate);

demo::SfxEntry BufferSound(int i) {
  static const plat::WaveFormat formats[] = {
      demo::PcmFormat(1, 11025, 8), demo::PcmFormat(2, 22050, 16),
      demo::PcmFormat(1, 22050, 16), demo::PcmFormat(2, 11025, 8)};
  return demo::ToneEntry(formats[i % 4], 200 + 37 * i, 50, 0.7 + 0.05 * i);
}
int BufferVolume(int i) { return -100 * (i % 10); }
int BufferPan(int i) { return -5000 + 300 * i; }

// The same sounds for sox: looped at the output format, the pan's
// attenuation (hundredths of a decibel on the side away from it) applied.
std::vector<bench::SoxInput> SoxInputs() {
  const auto gain = [](int hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); };
  std::vector<bench::SoxInput> inputs;
  for (int i = 0; i < kBuffers; ++i) {
    const demo::SfxEntry e = BufferSound(i);
    const int pan = std::clamp(BufferPan(i), -plat::kMaxPan, plat::kMaxPan);
    inputs.push_back({bench::LoopToStereo(plat::ConvertToStereo16(e.format, e.data, plat::kMixRate), 1.0,
                                          gain(-std::max(pan, 0)), gain(std::min(pan, 0))),
                      gain(BufferVolume(i))});
  }
  return inputs;
}

void BM_MixOneSecondOf36Buffers(benchmark::State &state) {
  plat::UseBackend(plat::BackendKind::Headless);
  plat::SoundMixer mixer;
  if (!mixer.Open()) {
    state.SkipWithError("no sound output");
    return;
  }
  std::vector<std::unique_ptr<plat::SoundBuffer>> buffers;
  for (int i = 0; i < kBuffers; ++i) {
    const demo::SfxEntry e = BufferSound(i);
    std::unique_ptr<plat::SoundBuffer> b;
    std::span<uint8_t> block;
    if (mixer.CreateBuffer(e.format, e.data.size(), &b) !=
            plat::MixResult::Ok ||
        b->Lock(0, 0, &block) != plat::MixResult::Ok) {
      state.SkipWithError("cannot make a buffer");
      return;
    }
    std::copy(e.data.begin(), e.data.end(), block.begin());
    b->Unlock();
    b->SetVolume(BufferVolume(i));
    b->SetPan(BufferPan(i));
    b->Play(true);
    buffers.push_back(std::move(b));
  }
  std::vector<int16_t> out(kCallFrames * 2);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int call = 0; call < 10; ++call) {
      mixer.Mix(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
  static const std::vector<bench::SoxInput> inputs = SoxInputs();
  const std::string note = bench::ReportAgainstSox(state, inputs, 1.0, ours);
  state.SetLabel("ms budget 10, within 3x of the reference" + (note.empty() ? "" : "; " + note));
}
BENCHMARK(BM_MixOneSecondOf36Buffers)->Unit(benchmark::kMillisecond);

// The reference: 36 streams already at the output format and volume, summed
// in 32 bits and clipped, in the same 100 ms calls.
void BM_ReferenceSum36Streams(benchmark::State &state) {
  std::vector<std::vector<int16_t>> streams(
      kBuffers, std::vector<int16_t>(plat::kMixRate * 2));
  for (int i = 0; i < kBuffers; ++i)
    for (size_t s = 0; s < streams[static_cast<size_t>(i)].size(); ++s)
      streams[static_cast<size_t>(i)][s] =
          static_cast<int16_t>((s * (7 + i)) % 16000 - 8000);
  std::vector<int32_t> acc(kCallFrames * 2);
  std::vector<int16_t> out(kCallFrames * 2);
  for (auto _ : state) {
    for (size_t call = 0; call < 10; ++call) {
      std::fill(acc.begin(), acc.end(), 0);
      for (const std::vector<int16_t> &s : streams) {
        const int16_t *src = s.data() + call * out.size();
        for (size_t i = 0; i < acc.size(); ++i)
          acc[i] += src[i];
      }
      for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_ReferenceSum36Streams)->Unit(benchmark::kMillisecond);

} // namespace
