// The wargame's per-frame utilities: ClockMs (called many times a frame;
// budget: under 100 ns a call on the SDL back end) and the generator every
// battle rule draws from (budget: under 10 ns a draw, no 64-bit arithmetic).
#include <benchmark/benchmark.h>

#include "platform/video/backend.h"
#include "wargame/shell/utilities.h"

namespace {

void BM_ClockMs(benchmark::State& state) {
  plat::UseBackend(plat::BackendKind::Sdl);
  for (auto _ : state) benchmark::DoNotOptimize(hf4::ClockMs());
}
BENCHMARK(BM_ClockMs);

void BM_RandomNumber(benchmark::State& state) {
  hf4::SetRandomState(12345);
  for (auto _ : state) benchmark::DoNotOptimize(hf4::RandomNumber());
}
BENCHMARK(BM_RandomNumber);

void BM_RandomUpTo(benchmark::State& state) {
  hf4::SetRandomState(12345);
  for (auto _ : state) benchmark::DoNotOptimize(hf4::RandomUpTo(99));
}
BENCHMARK(BM_RandomUpTo);

}  // namespace
