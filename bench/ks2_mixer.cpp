// One 100 ms mixing call of the shooter's mixer (2205 frames) with all 16
// channels playing, the stream queue fed and the smoothing effect on: budget
// 0.5 ms a call. The call allocates nothing (the counter below checks it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "shooter/system/mixer.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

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

void BM_MixOneTimerPeriod(benchmark::State& state) {
  ks2::SoftMixer mixer;
  mixer.SetEffect(3, 1);
  std::vector<std::vector<uint8_t>> samples;
  for (uint32_t c = 0; c < 16; ++c) samples.push_back(MakeSample(200000, 7 + c));
  for (int c = 0; c < 16; ++c)
    mixer.SetChannelLoop(reinterpret_cast<const ks2::MixSample*>(samples[static_cast<size_t>(c)].data()),
                         c * 16, 200, 0x8000 + 0x1000 * static_cast<uint32_t>(c), c);
  std::vector<uint8_t> stream(8820);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 13);
  std::vector<int16_t> out(2205 * 2);
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    while (mixer.StreamQueueCount() < 4) mixer.QueueStreamBuffer(stream.data(), 8820, 0, 1);
    const uint64_t before = g_allocations.load();
    state.ResumeTiming();
    mixer.Mix(out.data(), 2205);
    benchmark::DoNotOptimize(out.data());
    allocations += g_allocations.load() - before;
  }
  if (allocations != 0) state.SkipWithError("the mixing call allocated");
}
BENCHMARK(BM_MixOneTimerPeriod)->Unit(benchmark::kMicrosecond);

}  // namespace

// The counting allocator: every new of the program passes here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
