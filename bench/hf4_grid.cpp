// The wargame's grid cells: computing the large demo map's visibility file
// with the real team moves and line of sight (budget 10 s), with how many
// pair tests the mirrored bits, neighbours, lighter pairings and shadows
// saved and how many team moves were made (each test team once per cell and
// facing); and a battle start's grid load, cells built and file read (budget
// 5 ms).
#include <benchmark/benchmark.h>

#include "bench/hf4_demo_battle.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/visibility_table.h"

namespace {

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-grid");
  return root;
}

void BM_GenerateVisibilityFile(benchmark::State& state) {
  if (DataSet().empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  for (auto _ : state) {
    std::string err;
    if (!demo::WriteMapVisibility(DataSet() + "/Program", "Valley", {}, err)) {
      state.SkipWithError(err.c_str());
      return;
    }
  }
  const hf4::VisibilityStats& s = hf4::VisibilityGenerationStats();
  state.counters["pairs"] = static_cast<double>(s.pairs);
  state.counters["tested"] = static_cast<double>(s.tested);
  state.counters["team_moves"] = static_cast<double>(s.placements);
  state.counters["saved_mirrored"] = static_cast<double>(s.mirrored);
  state.counters["saved_neighbours"] = static_cast<double>(s.neighbours);
  state.counters["saved_lighter"] = static_cast<double>(s.lighter);
  state.counters["saved_shadowed"] = static_cast<double>(s.shadowed);
}
BENCHMARK(BM_GenerateVisibilityFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadVisibilityFile(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  const std::string base = DataSet() + "/Program/Maps/Valley";
  for (auto _ : state)
    if (!hf4::LoadVisibilityFile(base)) state.SkipWithError("Valley.los cannot be read");
}
BENCHMARK(BM_LoadVisibilityFile)->Unit(benchmark::kMillisecond);

}  // namespace
