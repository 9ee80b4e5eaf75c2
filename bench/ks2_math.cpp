// The shooter's fixed-point hot paths: 10^7 mat_TransformPoint (budget
// 30 ms a run) and math_SinCos over a sweep of angles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "shooter/system/math.h"

namespace {

// Both benchmarks build the sine table before the timed loop, then feed varied inputs to one
// fixed-point routine and accumulate results so the calls cannot be optimised away.
void BM_TransformPoint10M(benchmark::State& state) {
  ks2::math_InitSineTable();
  ks2::Mat34 m;
  ks2::mat_FromPlacement(m, ks2::Placement{0x123456, -0x654321, 0x10000, 0x12345678, 0x0FEDCBA9, 0x33333333});
  std::vector<ks2::Vec3> points(1024);
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {int32_t(i * 0x1357), int32_t(i * -0x2468), int32_t(i * 0x0F0F)};
  for (auto _ : state) {
    ks2::Vec3 out, sum;
    // Integer division gives 9765 rounds of 1024 points, so a run makes 9,999,360 transforms.
    for (int round = 0; round < 10'000'000 / 1024; ++round) {
      for (const ks2::Vec3& p : points) {
        ks2::mat_TransformPoint(m, p, &out);
        sum.x += out.x;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TransformPoint10M)->Unit(benchmark::kMillisecond);

void BM_SinCos(benchmark::State& state) {
  ks2::math_InitSineTable();
  uint32_t angle = 0;
  int32_t total = 0;
  for (auto _ : state) {
    int32_t s, c;
    ks2::math_SinCos(angle, &s, &c);
    total += s ^ c;
    // Unsigned arithmetic wraps, and because the step is odd, every 32-bit angle comes up once
    // before any repeats.
    angle += 0x9E3779B9u;
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_SinCos);

}  // namespace
