// The shooter's pools on a mission-load pattern: 10,000 allocations and
// 10,000 frees with 5,000 blocks live throughout the churn (budget 50 ms a
// run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "shooter/system/mem.h"

namespace {

void BM_PoolsMissionLoad(benchmark::State& state) {
  ks2::MemPool pool;
  if (!pool.Init(0x3400000)) {
    state.SkipWithError("no pool");
    return;
  }
  for (auto _ : state) {
    uint32_t seed = 1;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    std::vector<void*> live;
    live.reserve(5000);
    for (int i = 0; i < 5000; ++i) live.push_back(pool.Alloc(64 + next() % 4096, 16, "mission"));
    // The churn: each round frees a random live block and takes a new one.
    for (int i = 0; i < 5000; ++i) {
      const size_t k = next() % live.size();
      pool.Free(live[k]);
      live[k] = pool.Alloc(64 + next() % 4096, (next() & 1) ? 16 : 32, "mission");
    }
    for (void* p : live) pool.Free(p);
    benchmark::DoNotOptimize(live.data());
  }
}
BENCHMARK(BM_PoolsMissionLoad)->Unit(benchmark::kMillisecond);

}  // namespace
