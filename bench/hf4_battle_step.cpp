// One battle clock step of the full-roster demo scenario (fifteen squads a
// side on the 74 x 74 demo map), from the seeded headless battle harness.
//   Battle step: budget 2 ms on one core (mean and p99 reported).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/harness/battle_harness.h"

namespace {


// The demo data set in a folder of its own, with the resource library the
// build made; empty when it cannot be written.
const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-battle");
  return root;
}

void BM_BattleStep(benchmark::State& state) {
  if (DataSet().empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  hf4::harness::HarnessOptions options;
  options.steps = 1 << 30;
  std::vector<double> times;
  std::string out, err;
  auto session = std::make_unique<hf4::harness::BattleSession>();
  const std::string scenario = DataSet() + "/Scenarios/fullroster.txt";
  if (session->Open(scenario, options, out, err) != 0) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bool goesOn = session->Step();
    const auto stop = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    if (!goesOn) {
      // The battle ended at its time limit: start it again untimed.
      state.PauseTiming();
      session->Finish(out, err);
      session = std::make_unique<hf4::harness::BattleSession>();
      session->Open(scenario, options, out, err);
      state.ResumeTiming();
    }
  }
  session->Finish(out, err);
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    state.counters["mean_us"] = sum / static_cast<double>(times.size());
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
}
BENCHMARK(BM_BattleStep)->Unit(benchmark::kMicrosecond);

}  // namespace
